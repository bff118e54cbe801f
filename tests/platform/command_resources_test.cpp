#include "platform/command_resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MenuTemplate, NestedPopupsAndCommandSearch) {
  nv::TMenuTemplate menu;
  std::string error;
  ASSERT_TRUE(nv::ParseMenuTemplate("# comment\r\nmenu\t7\npopup\t&View\nitem\t1\tOne\\tF1\n"
                                    "popup\tZoom\nitem\t40270\t8%\nseparator\nend\nitem\t2\tTwo\n"
                                    "end\npopup\t&Window\nitem\t2\tAgain\nend\n",
                                    menu, &error))
      << error;
  EXPECT_EQ(menu.id, 7u);
  ASSERT_EQ(menu.root.items.size(), 2u);
  const nv::TMenuItem& view = menu.root.items[0];
  EXPECT_EQ(view.text, "&View");
  ASSERT_EQ(view.items.size(), 3u);
  EXPECT_EQ(view.items[0].text, "One\tF1");
  EXPECT_EQ(view.items[1].items[1].kind, nv::TMenuItem::kSeparator);
  // Searched in order, into each popup before the items after it.
  EXPECT_EQ(menu.root.FindCommand(2), &view.items[2]);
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
  ASSERT_TRUE(nv::ParseToolBarTemplate("toolbar\t500\t65\nbutton\t57600\t512\nseparator\n", bar,
                                       &error));
  EXPECT_EQ(bar.id, 500u);
  EXPECT_EQ(bar.title, 65u);
  ASSERT_EQ(bar.buttons.size(), 2u);
  EXPECT_EQ(bar.buttons[0].command, 57600u);
  EXPECT_EQ(bar.buttons[0].bitmap, 512u);
  EXPECT_EQ(bar.buttons[1].command, 0u);
  EXPECT_FALSE(nv::ParseToolBarTemplate("toolbar\t500\t65\nbutton\t0\t1\n", bar, &error));
  EXPECT_EQ(error, "line 2: expected: button <command> <bitmap> or separator");

  nv::TAcceleratorTable keys;
  ASSERT_TRUE(nv::ParseAcceleratorTable("accelerators\t9\nkey\tCtrl+W\t32899\n", keys, &error));
  ASSERT_EQ(keys.keys.size(), 1u);
  EXPECT_EQ(keys.keys[0].keys, "Ctrl+W");
  EXPECT_EQ(keys.keys[0].command, 32899u);
  EXPECT_FALSE(nv::ParseAcceleratorTable("accelerators\t9\nkey\t\t1\n", keys, &error));
}

// The shipped resources load, and the zoom menu holds the sixteen zoom
// commands.
TEST(CommandResources, ShippedOnesLoad) {
  std::string error;
  const nv::TMenuTemplate* zoom = nv::LoadMenuTemplate(130, &error);
  ASSERT_NE(zoom, nullptr) << error;
  const nv::TMenuItem* popup = zoom->root.FindPopupContaining(40270);
  ASSERT_NE(popup, nullptr);
  for (uint32_t id = 40270; id <= 40285; ++id) EXPECT_NE(popup->FindCommand(id), nullptr) << id;
  ASSERT_NE(nv::LoadMenuTemplate(128, &error), nullptr) << error;
  ASSERT_NE(nv::LoadAcceleratorTable(128, &error), nullptr) << error;
  for (uint32_t bar : {500u, 502u, 503u, 504u, 505u, 506u, 507u})
    EXPECT_NE(nv::LoadToolBarTemplate(bar, &error), nullptr) << bar << " " << error;
  EXPECT_EQ(nv::LoadToolBarTemplate(500)->buttons.size(), 17u);
  EXPECT_EQ(nv::LoadMenuTemplate(4242), nullptr);
}

}  // namespace
