// Every command a menu, tool bar, palette or key of the main window offers
// reaches a handler where it is offered: in each kind of active window
// (none, score, image, MIDI) every shown command is taken by a handler or
// waits, greyed, for a window of the kind whose own resources hold it; and
// every command is taken somewhere. The few commands this system does not
// offer are hidden. (The Score Structure dialog's menu is its own.)
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <set>

#include "app/command_reach.h"
#include "app/notevander4_doc.h"
#include "app/ui/child_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/palette_bars.h"
#include "imaging/image_doc.h"
#include "imaging/image_ops.h"
#include "imaging/ui/image_frame.h"
#include "midi/ui/midi_frame.h"
#include "options/option_ids.h"
#include "platform/command_resources.h"
#include "platform/ui/main_wnd.h"
#include "render/page_breaking.h"
#include "support/document_app.h"
#include "support/qt_app.h"

namespace {
namespace fs = std::filesystem;

const fs::path kScore = fs::path(NV_TEST_DATA_DIR) / "vaz" / "golden-staves-530.vaz";
constexpr uint32_t kMenus[] = {128, 129, 130, 22502};
constexpr uint32_t kFirstBar = 500, kLastBar = 507;
constexpr uint32_t kAccelerators = 128;
constexpr uint32_t kContextMenu = 22502;

void AddMenuCommands(const nv::TMenuItem& popup, std::set<uint32_t>& out) {
  for (const nv::TMenuItem& item : popup.items) {
    if (item.kind == nv::TMenuItem::kCommand) out.insert(item.command);
    if (item.kind == nv::TMenuItem::kPopup) AddMenuCommands(item, out);
  }
}

void AddBoxCommands(const CNVToolBox& box, std::set<uint32_t>& out) {
  for (const CNVToolBoxBtn* button : box.GetButtons()) {
    if (button->GetCommandId() > 0) out.insert(static_cast<uint32_t>(button->GetCommandId()));
    if (button->GetFlyout()) AddBoxCommands(*button->GetFlyout(), out);
  }
}

std::set<uint32_t> AcceleratorCommands() {
  std::set<uint32_t> out;
  if (const nv::TAcceleratorTable* keys = nv::LoadAcceleratorTable(kAccelerators))
    for (const nv::TAccelerator& key : keys->keys) out.insert(key.command);
  return out;
}

std::set<uint32_t> PaletteCommands(const CMainFrame& frame) {
  std::set<uint32_t> out;
  for (int i = 0; i < nv::kPaletteCount; ++i)
    if (const CNVToolBox* box = frame.GetPalettes()->GetPalette(i)) AddBoxCommands(*box, out);
  return out;
}

// Every command of every resource of the main window.
std::set<uint32_t> AllCommands(const CMainFrame& frame) {
  std::set<uint32_t> out = AcceleratorCommands();
  for (uint32_t id : kMenus)
    if (const nv::TMenuTemplate* menu = nv::LoadMenuTemplate(id)) AddMenuCommands(menu->root, out);
  for (uint32_t id = kFirstBar; id <= kLastBar; ++id)
    if (const nv::TToolBarTemplate* bar = nv::LoadToolBarTemplate(id))
      for (const nv::TToolBarButton& button : bar->buttons)
        if (button.command) out.insert(button.command);
  out.merge(PaletteCommands(frame));
  return out;
}

void AddShownActions(const QList<QAction*>& actions, std::set<uint32_t>& out) {
  for (QAction* action : actions) {
    if (!action->isVisible()) continue;
    if (action->menu())
      AddShownActions(action->menu()->actions(), out);
    else if (action->data().isValid())
      out.insert(action->data().toUInt());
  }
}

// What the main window shows now: its menus and shown bars. (A key that
// no handler of the active window takes does nothing and shows nothing.)
std::set<uint32_t> ShownCommands(CMainFrame& frame) {
  std::set<uint32_t> out;
  AddShownActions(frame.menuBar()->actions(), out);
  for (int bar = 0; bar < nv::kMainBarCount; ++bar)
    if (QToolBar* toolBar = frame.GetBar(static_cast<nv::MainBar>(bar));
        toolBar && toolBar->isVisible())
      AddShownActions(toolBar->actions(), out);
  return out;
}

std::string Describe(uint32_t command) {
  return std::to_string(command) + " " + nv::LoadCommandText(command).name;
}

struct CommandTableTest : nv::test::DocumentAppTest {
  CommandTableTest() : DocumentAppTest("command_table") {
    layout::InstallPageLayout();
    AfxSetMainWnd(&frame_);
    frame_.resize(1000, 800);
    frame_.show();
    EXPECT_TRUE(score_.OnOpenDocument(kScore.string()));
    TImage* page = nv::CreateBilevelImage(100, 200);
    image_.AddPage(&page);
  }
  ~CommandTableTest() override {
    frame_.CloseWindowsOf(image_);
    frame_.CloseWindowsOf(score_);
    AfxSetMainWnd(nullptr);
  }

  nv::CommandReach Reach(uint32_t command) {
    QAction action;
    return frame_.UpdateCommandUI(action, command);
  }
  bool Enabled(uint32_t command) {
    QAction action;
    return frame_.UpdateCommandUI(action, command) == nv::CommandReach::kHandled &&
           action.isEnabled();
  }

  // The widgets need the application object first.
  bool qt_ = (nv::test::QtApp<QApplication>(), true);
  CMainFrame frame_;
  CNotevander4Doc score_;
  CImageDoc image_;
};

TEST_F(CommandTableTest, EveryCommandReachesAHandlerWhereItIsOffered) {
  const std::set<uint32_t> all = AllCommands(frame_);
  std::set<uint32_t> taken;
  const auto check = [&](const std::string& context, const std::set<uint32_t>& shown) {
    SCOPED_TRACE(context);
    for (uint32_t command : shown)
      EXPECT_NE(Reach(command), nv::CommandReach::kUnhandled) << Describe(command);
    for (uint32_t command : all)
      if (Reach(command) == nv::CommandReach::kHandled) taken.insert(command);
  };
  check("no window", ShownCommands(frame_));
  frame_.OpenScoreWindow(score_);
  std::set<uint32_t> scoreCommands = ShownCommands(frame_);
  scoreCommands.merge(PaletteCommands(frame_));
  if (const nv::TMenuTemplate* menu = nv::LoadMenuTemplate(kContextMenu))
    AddMenuCommands(menu->root, scoreCommands);
  check("score window", scoreCommands);
  nv::OpenImageWindow(image_)->OnActivated();
  check("image window", ShownCommands(frame_));
  auto* piano = new CMidiFrame(score_);
  frame_.AddDocumentWindow(piano);
  piano->InitialUpdate(nullptr, nullptr);
  check("piano roll", ShownCommands(frame_));

  // Each command is taken in some kind of window, unless it is not offered.
  for (uint32_t command : all)
    if (nv::IsCommandOffered(command))
      EXPECT_TRUE(taken.count(command)) << "nobody takes " << Describe(command);
}

// What a new user starts with works without any document, and the score
// window's own ways.
TEST_F(CommandTableTest, TheFirstStepsAreEnabled) {
  const uint32_t withoutDocument[] = {57600, 32923, 32913, 32863, 57601, 32914,
                                      63528, 63530, 32899, 34103, 57664};
  for (uint32_t command : withoutDocument) EXPECT_TRUE(Enabled(command)) << Describe(command);
  // The recent score of the task window, once there is one.
  app_.SetSettingString(nv::opt::kLastScoreFile, "");
  EXPECT_FALSE(Enabled(63529));
  app_.SetSettingString(nv::opt::kLastScoreFile, kScore.string());
  EXPECT_TRUE(Enabled(63529));

  frame_.OpenScoreWindow(score_);
  const uint32_t inScoreWindow[] = {57600, 32863, 149, 63545, 63546, 1171, 1172, 1173, 32851};
  for (uint32_t command : inScoreWindow) EXPECT_TRUE(Enabled(command)) << Describe(command);
}

// A help link whose string holds no web address is hidden everywhere,
// never shown greyed, and has no key.
TEST_F(CommandTableTest, HelpLinksWithoutAnAddressAreHidden) {
  for (const nv::THelpLink& link : nv::kHelpLinks) {
    SCOPED_TRACE(Describe(link.command));
    ASSERT_TRUE(nv::HelpLinkAddress(link.command).empty());
    EXPECT_FALSE(nv::IsCommandOffered(link.command));
    EXPECT_FALSE(ShownCommands(frame_).count(link.command));
    frame_.OpenScoreWindow(score_);
    EXPECT_FALSE(ShownCommands(frame_).count(link.command));
    frame_.CloseWindowsOf(score_);
  }
  EXPECT_TRUE(nv::IsCommandOffered(335));  // the manual on this computer
}

}  // namespace
