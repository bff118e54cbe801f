/*
 * Checks the parsers that turn tab-separated text into menu trees, tool bars, key tables and icon
 * tables, first on short inline texts and then on the resources under NV_RESOURCE_DIR. The inline
 * cases pin the parsed values and the exact error messages. The directory walk near the end
 * gathers the command numbers used by the resource files, then looks up a text for each and an
 * icon for those on a tool bar. A file added to those directories is picked up without a change
 * here, as long as its stem is the number its loader takes.
 */
#include "platform/command_resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

TEST(MenuTemplate, NestedPopupsAndCommandSearch) {
  nv::TMenuTemplate menu;
  std::string error;
  // The text mixes a \r\n line end with plain \n and opens with a comment line, so the parser has
  // to accept both. The caption of command 1 holds a backslash and a t, not a tab: a real tab
  // would split the field in two. The parser turns it into a tab afterwards.
  ASSERT_TRUE(
      nv::ParseMenuTemplate("# comment\r\nmenu\t7\npopup\t&View\nitem\t1\tOne\\tF1\n"
                            "popup\tZoom\nitem\t40270\t8%\nseparator\nend\nitem\t2\tTwo\n"
                            "end\npopup\t&Window\nitem\t2\tAgain\nend\n",
                            menu, &error))
      << error;
  EXPECT_EQ(menu.id, 7u);
  ASSERT_EQ(menu.root.items.size(), 2u);
  const nv::TMenuItem& view = menu.root.items[0];
  EXPECT_EQ(view.text, "&View");
  // Zoom counts as one item of View, whatever it holds: command 1, Zoom and command 2 make three.
  ASSERT_EQ(view.items.size(), 3u);
  EXPECT_EQ(view.items[0].text, "One\tF1");
  EXPECT_EQ(view.items[1].items[1].kind, nv::TMenuItem::kSeparator);
  // Searched in order, into each popup before the items after it.
  EXPECT_EQ(menu.root.FindCommand(2), &view.items[2]);
  // The popup that directly holds the command is returned, so 40270 gives Zoom and not View, which
  // holds it one level higher. The result points into the parsed tree, hence the comparison by
  // address.
  EXPECT_EQ(menu.root.FindPopupContaining(40270), &view.items[1]);
  EXPECT_EQ(menu.root.FindPopupContaining(99), nullptr);
}

TEST(MenuTemplate, MalformedTextIsRefusedWithItsLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "empty menu"},
      {"popup\tA\n", "line 1: expected: menu <id>"},
      {"menu\t1\npopup\tA\n", "popup without end"},
      {"menu\t1\nend\n", "line 2: end without popup"},
      {"menu\t1\nitem\tx\tA\n", "line 2: unknown or incomplete entry \"item\""},
      {"menu\t1\nitem\t5\n", "line 2: unknown or incomplete entry \"item\""},
  };
  // Messages are compared whole. An empty text and a popup left open at the end carry no line
  // number. A bad id and a missing caption are reported like an unknown word, quoting the first
  // field.
  for (const auto& c : cases) {
    nv::TMenuTemplate menu;
    std::string error;
    EXPECT_FALSE(nv::ParseMenuTemplate(c.text, menu, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ToolBarAndKeys, ParsedInOrder) {
  nv::TToolBarTemplate bar;
  std::string error;
  ASSERT_TRUE(
      nv::ParseToolBarTemplate("toolbar\t500\t65\nbutton\t57600\t512\nseparator\n", bar, &error));
  EXPECT_EQ(bar.id, 500u);
  EXPECT_EQ(bar.title, 65u);
  // A separator takes a place in the same list as the buttons, stored with command 0.
  ASSERT_EQ(bar.buttons.size(), 2u);
  EXPECT_EQ(bar.buttons[0].command, 57600u);
  EXPECT_EQ(bar.buttons[0].bitmap, 512u);
  EXPECT_EQ(bar.buttons[1].command, 0u);
  // Since command 0 marks a separator, a button line may not use it.
  EXPECT_FALSE(nv::ParseToolBarTemplate("toolbar\t500\t65\nbutton\t0\t1\n", bar, &error));
  EXPECT_EQ(error, "line 2: expected: button <command> <bitmap> or separator");

  nv::TAcceleratorTable keys;
  ASSERT_TRUE(nv::ParseAcceleratorTable("accelerators\t9\nkey\tCtrl+W\t32899\n", keys, &error));
  ASSERT_EQ(keys.keys.size(), 1u);
  EXPECT_EQ(keys.keys[0].keys, "Ctrl+W");
  EXPECT_EQ(keys.keys[0].command, 32899u);
  // The empty field between the two tabs is the key name; the line is refused although its command
  // is valid.
  EXPECT_FALSE(nv::ParseAcceleratorTable("accelerators\t9\nkey\t\t1\n", keys, &error));
}

// The shipped resources load, and the zoom menu holds the sixteen zoom
// commands.
TEST(CommandResources, ShippedOnesLoad) {
  std::string error;
  const nv::TMenuTemplate* zoom = nv::LoadMenuTemplate(130, &error);
  ASSERT_NE(zoom, nullptr) << error;
  // Finding the popup through one of its commands keeps the test independent of where it stands in
  // menu 130. The loop then searches this popup alone, so a zoom command moved elsewhere in the
  // menu fails.
  const nv::TMenuItem* popup = zoom->root.FindPopupContaining(40270);
  ASSERT_NE(popup, nullptr);
  for (uint32_t id = 40270; id <= 40285; ++id) EXPECT_NE(popup->FindCommand(id), nullptr) << id;
  ASSERT_NE(nv::LoadMenuTemplate(128, &error), nullptr) << error;
  ASSERT_NE(nv::LoadAcceleratorTable(128, &error), nullptr) << error;
  for (uint32_t bar : {500u, 502u, 503u, 504u, 505u, 506u, 507u})
    EXPECT_NE(nv::LoadToolBarTemplate(bar, &error), nullptr) << bar << " " << error;
  // The 17 includes separators, as they are entries of the same list.
  EXPECT_EQ(nv::LoadToolBarTemplate(500)->buttons.size(), 17u);
  EXPECT_EQ(nv::LoadMenuTemplate(4242), nullptr);
}

TEST(CommandText, NameIsTheFirstLineAndTheToolTipTheSecond) {
  // The last case sets two rules apart: without a line break the whole text serves as name and
  // tool tip, but a break with nothing after it leaves the tool tip empty.
  const struct {
    const char* text;
    const char* name;
    const char* toolTip;
  } cases[] = {
      {"Open an existing document\nOpen (Ctrl+O)", "Open an existing document", "Open (Ctrl+O)"},
      {"Treble Clef", "Treble Clef", "Treble Clef"},
      {"", "", ""},
      {"Name\n", "Name", ""},
  };
  for (const auto& c : cases) {
    const nv::TCommandText text = nv::SplitCommandText(c.text);
    EXPECT_EQ(text.name, c.name) << c.text;
    EXPECT_EQ(text.toolTip, c.toolTip) << c.text;
  }
}

TEST(CommandIconTable, ParsedAndMalformedLinesRefused) {
  nv::TCommandIconTable table;
  std::string error;
  ASSERT_TRUE(
      nv::ParseCommandIconTable("# icons\n57600\tdocument-new\n33207\thand.svg\n", table, &error))
      << error;
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at(33207), "hand.svg");
  // A line needs exactly two fields and a command other than 0. A repeated command is reported at
  // its second line, not its first.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"57600\n", "line 1: expected: <command> <icon>"},
      {"0\tx.svg\n", "line 1: expected: <command> <icon>"},
      {"57600\tdocument-new\textra\n", "line 1: expected: <command> <icon>"},
      {"1\ta.svg\n1\tb.svg\n", "line 2: command 1 has two icons"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(nv::ParseCommandIconTable(c.text, table, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// Every command of the shipped menus, tool bars and key tables has a name
// and a tool tip, and every tool bar command an icon: a button must never
// fall back to showing a number.
TEST(CommandResources, EveryCommandHasANameAndEveryButtonAnIcon) {
  namespace fs = std::filesystem;
  const fs::path resources(NV_RESOURCE_DIR);
  // Sets, because the same command may stand in several resources. Buttons are kept apart since
  // only they must have an icon.
  std::set<uint32_t> commands, buttons;
  const auto id = [](const fs::path& file) {
    // Only leading digits of the stem are read; a stem that starts with no number makes std::stoul
    // throw, which fails the test.
    return static_cast<uint32_t>(std::stoul(file.stem()));
  };
  std::string error;
  for (const auto& entry : fs::directory_iterator(resources / "menus")) {
    // Score Structure's own menus carry the dialog's control ids, which no
    // status bar names.
    constexpr uint32_t kDialogMenu = 132;
    if (id(entry.path()) == kDialogMenu) continue;
    const nv::TMenuTemplate* menu = nv::LoadMenuTemplate(id(entry.path()), &error);
    ASSERT_NE(menu, nullptr) << error;
    // Walks the tree with a stack instead of recursion: popups are pushed for later, commands
    // collected, separators ignored. The visiting order does not matter, as the results go into a
    // set.
    std::vector<const nv::TMenuItem*> open{&menu->root};
    while (!open.empty()) {
      const nv::TMenuItem* popup = open.back();
      open.pop_back();
      for (const nv::TMenuItem& item : popup->items) {
        if (item.kind == nv::TMenuItem::kPopup) open.push_back(&item);
        if (item.kind == nv::TMenuItem::kCommand) commands.insert(item.command);
      }
    }
  }
  for (const auto& entry : fs::directory_iterator(resources / "toolbars")) {
    const nv::TToolBarTemplate* bar = nv::LoadToolBarTemplate(id(entry.path()), &error);
    ASSERT_NE(bar, nullptr) << error;
    // Separators would otherwise enter the set as command 0 and be asked for a name and an icon.
    for (const nv::TToolBarButton& button : bar->buttons)
      if (button.command != 0) buttons.insert(button.command);
  }
  for (const auto& entry : fs::directory_iterator(resources / "accelerators")) {
    const nv::TAcceleratorTable* keys = nv::LoadAcceleratorTable(id(entry.path()), &error);
    ASSERT_NE(keys, nullptr) << error;
    for (const nv::TAccelerator& key : keys->keys) commands.insert(key.command);
  }
  commands.insert(buttons.begin(), buttons.end());
  // Keeps the loops below from passing on nothing when the directories hold few or no resources.
  ASSERT_GT(commands.size(), 100u);
  for (uint32_t command : commands) {
    const nv::TCommandText text = nv::LoadCommandText(command);
    EXPECT_FALSE(text.name.empty()) << "command " << command << " has no name";
    EXPECT_FALSE(text.toolTip.empty()) << "command " << command << " has no tool tip";
  }
  const nv::TCommandIconTable& icons = nv::LoadCommandIconTable(&error);
  ASSERT_FALSE(icons.empty()) << error;
  for (uint32_t command : buttons) {
    const auto icon = icons.find(command);
    // This must stop the test, not just record a failure, because the iterator is dereferenced
    // next.
    ASSERT_NE(icon, icons.end()) << "button " << command << " has no icon";
    // Only names ending in .svg refer to a file in the icons directory. Others, such as
    // document-new, are accepted without a lookup.
    if (icon->second.ends_with(".svg"))
      EXPECT_TRUE(fs::is_regular_file(resources / "icons" / icon->second)) << icon->second;
  }
  // The palettes' context menu holds the Palettes popup.
  const nv::TMenuTemplate* palettes = nv::LoadMenuTemplate(129, &error);
  ASSERT_NE(palettes, nullptr) << error;
  EXPECT_NE(palettes->root.FindPopupContaining(16384), nullptr);
}

}  // namespace
