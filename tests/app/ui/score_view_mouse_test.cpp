// Mouse events replayed on an offscreen score window reach the editor: a
// click with a note tool inserts a note, a band selects what the Delete
// command then removes, and a drag whose button goes up outside the window
// still closes its step. Each edit is one undo step back to the bytes of
// the start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/notevander4_doc.h"
#include "app/ui/score_view.h"
#include "dialogs/ui/note_properties_dlg.h"
#include "dialogs/ui/object_property_dlgs.h"
#include "editor/in_place_text_editor.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/playback/midi_playback.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_clipboard.h"
#include "model/score_types.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/item_pools.h"
#include "notation/note_chunk.h"
#include "notation/palette_tools.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "render/page_breaking.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"
#include "support/modal_window.h"
#include "support/note_builder.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
namespace mode = nv::edit_mode;

const fs::path kMouseFixture = fs::path(NV_TEST_DATA_DIR) / "vaz" / "golden-staves-530.vaz";
constexpr int kMouseQuarterTool = nv::kToolQuarterNote;
constexpr int kMouseLegatoTool = nv::kToolLegato;
constexpr int kMouseTextTool = nv::kToolText;
constexpr int kMouseLyricTool = nv::kToolLyric;
constexpr int kMouseTieTool = nv::kToolTie;

class ScoreViewMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    nv::test::QtApp<QApplication>();
    layout::InstallPageLayout();
    // A main window of an earlier test may have left its palette bars with
    // the program's palette set; these tests run without bars.
    palettes().SetWindows(nullptr);
    savedMode = palettes().GetModeFlags();
    Open(File());
  }
  virtual fs::path File() const { return kMouseFixture; }
  // The file in a window of 900 x 700, the current staff line in its
  // middle; start holds its bytes.
  void Open(const fs::path& file) {
    ASSERT_TRUE(document.OnOpenDocument(file.string()));
    view = std::make_unique<CNotevander4View>(document);
    view->resize(900, 700);
    view->show();
    view->OnInitialUpdate();
    context = view->GetEditContext();
    ASSERT_NE(context, nullptr);
    // Without a running program the editor takes the test's clipboard.
    context->SetClipboard(&clipboard);
    ASSERT_TRUE(context->EnsurePositionCurrent());
    // The current staff line in the middle of the window.
    const CRect staff = context->GetStaffLineRect(context->GetCurrentStaffLine());
    view->ScrollToPoint(staff.left - 40, staff.top - 200, 2);
    QApplication::processEvents();
    start = nv::test::SaveBytes(*document.GetScore());
  }
  void TearDown() override {
    palettes().ClearSelection(true);
    palettes().SetModeFlags(~0u, savedMode);
  }
  static nv::CPaletteSet& palettes() { return nv::ThePaletteSet(); }
  // A device point of the editor as a point of the viewport.
  QPoint InViewport(CPoint device) const {
    const CPoint scroll = view->GetScrollPosition();
    return {device.x - scroll.x, device.y - scroll.y};
  }
  // What the window system sends the viewport.
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = view->viewport();
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, modifiers);
    QApplication::sendEvent(target, &event);
  }
  void Press(QPoint at) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
  void Move(QPoint at, Qt::MouseButtons held = Qt::LeftButton) {
    Send(QEvent::MouseMove, at, Qt::NoButton, held);
  }
  void Release(QPoint at) { Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
  void Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent event(type, key, modifiers, text);
    QApplication::sendEvent(view.get(), &event);
    QApplication::processEvents();
  }
  void Tap(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    Key(QEvent::KeyPress, key, modifiers, text);
    Key(QEvent::KeyRelease, key, modifiers, text);
  }
  // A point over the staff's middle line that touches nothing.
  QPoint FreePointOnStaff() {
    const CRect staff = Staff();
    const int y = (staff.top + staff.bottom) / 2;
    for (int x = staff.left + staff.Width() / 3; x < staff.right; x += 7) {
      Move(InViewport({x, y}), Qt::NoButton);
      if (!context->GetTouchedItem() && context->GetCurrentStaffLine()) return InViewport({x, y});
    }
    return {};
  }
  // Whether the view keeps the key from the main window's accelerators.
  bool ViewTakesShortcut(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent event(QEvent::ShortcutOverride, key, modifiers, text);
    event.ignore();
    QApplication::sendEvent(view.get(), &event);
    return event.isAccepted();
  }
  std::string BoxText() const {
    const InPlaceTextEditor* box = context->GetTextBox();
    return box && !box->GetTextBlock().lines.empty() ? box->GetTextBlock().lines[0] : "";
  }
  // A viewport point near the given one where the pointer touches an
  // object of the tag, with the current mode and tool; null when none.
  QPoint TouchingNear(QPoint near, ChunkTag tag) {
    for (int dx = 0; dx < 80; dx += 1)
      for (int dy = 0; dy < 24; dy += 2)
        for (const QPoint at : {near + QPoint(dx, dy), near + QPoint(-dx, dy),
                                near + QPoint(dx, -dy), near + QPoint(-dx, -dy)}) {
          Move(at, Qt::NoButton);
          if (context->GetTouchedItem() && context->GetTouchedItem()->chunk &&
              context->GetTouchedItem()->chunk->GetTag() == tag)
            return at;
        }
    return {};
  }
  CRect Staff() const { return context->GetStaffLineRect(context->GetCurrentStaffLine()); }
  int Steps() { return document.GetUndoHistory().CountUndoSteps(); }
  std::string LastStep() {
    const auto names = document.GetUndoHistory().GetNameList(nv::kUndoCommandId);
    return names.empty() ? "" : names.front();
  }
  // The edit made one step; undone, the score is the file as it was.
  void ExpectOneStepBackToTheStart(int stepsBefore, const std::string& name) {
    EXPECT_EQ(Steps(), stepsBefore + 1);
    EXPECT_EQ(LastStep(), name);
    EXPECT_NE(nv::test::SaveBytes(*document.GetScore()), start);
    EXPECT_TRUE(view->OnCommand(nv::kUndoCommandId));
    EXPECT_EQ(nv::test::SaveBytes(*document.GetScore()), start);
  }

  CScoreClipboard clipboard;
  CNotevander4Doc document;
  std::unique_ptr<CNotevander4View> view;
  CScoreEditContext* context = nullptr;
  uint32_t savedMode = 0;
  nv::test::Bytes start;
};

TEST_F(ScoreViewMouse, AClickWithTheQuarterToolInsertsANote) {
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  palettes().SelectTool(kMouseQuarterTool);
  // A place of the staff's middle line that touches nothing yet.
  const CRect staff = Staff();
  const int y = (staff.top + staff.bottom) / 2;
  QPoint free;
  for (int x = staff.left + staff.Width() / 3; x < staff.right && free.isNull(); x += 7) {
    Move(InViewport({x, y}), Qt::NoButton);
    if (!context->GetTouchedItem() && context->GetCurrentStaffLine()) free = InViewport({x, y});
  }
  ASSERT_FALSE(free.isNull());
  ASSERT_EQ(palettes().FindSelectedTool(nv::kToolBreveNote, nv::kToolHundredTwentyEighthNote),
            kMouseQuarterTool);
  const int steps = Steps();
  Press(free);
  Release(free);
  ExpectOneStepBackToTheStart(steps, "Insert note");
}

TEST_F(ScoreViewMouse, ABandSelectsAndDeleteRemovesTheSelection) {
  palettes().SetModeFlags(mode::kModeMask, mode::kSelect);
  palettes().ClearSelection(true);
  const CRect staff = Staff();
  Press(InViewport({staff.left + 10, staff.top - 30}));
  Move(InViewport({staff.left + 300, staff.bottom + 30}));
  EXPECT_EQ(context->GetDragState(), CScoreEditContext::kSelectDrag);
  EXPECT_FALSE(context->GetRubberBand().IsRectEmpty());
  Release(InViewport({staff.left + 300, staff.bottom + 30}));
  EXPECT_EQ(context->GetDragState(), CScoreEditContext::kNoDrag);
  EXPECT_TRUE(context->GetRubberBand().IsRectEmpty());
  const int steps = Steps();
  context->DeleteSelection();
  ExpectOneStepBackToTheStart(steps, "Delete selection");
}

TEST_F(ScoreViewMouse, ATempoDragReleasedOutsideTheWindowClosesItsStep) {
  context->ShowTempoController();
  ASSERT_TRUE(context->IsOverController());
  const CRect staff = Staff();
  const int steps = Steps();
  Press(InViewport({staff.left + staff.Width() * 2 / 3, staff.top + 4}));
  EXPECT_EQ(context->GetDragState(), CScoreEditContext::kTempoDrag);
  EXPECT_GT(document.GetOperationManager()->GetDepth(), 0);
  Move(InViewport({staff.left + staff.Width() / 2, staff.top + 4}));
  Release(QPoint(-30, -30));
  EXPECT_EQ(document.GetOperationManager()->GetDepth(), 0);
  EXPECT_EQ(context->GetDragState(), CScoreEditContext::kNoDrag);
  ExpectOneStepBackToTheStart(steps, "Edit tempo");
}

TEST_F(ScoreViewMouse, KeysSwitchToolsAndModesAndShiftDigitsPickRests) {
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  // D twice: dots inserted, then deleted.
  Tap(Qt::Key_D, Qt::NoModifier, "d");
  EXPECT_EQ(palettes().GetCurrentTool(), nv::kToolDot);
  EXPECT_EQ(palettes().GetModeFlags() & mode::kModeMask, mode::kInsert);
  Tap(Qt::Key_D, Qt::NoModifier, "d");
  EXPECT_EQ(palettes().GetModeFlags() & mode::kModeMask, mode::kDeleteByGroup);
  // Ctrl+4 does nothing; Ctrl+3 is the sharp.
  Tap(Qt::Key_4, Qt::ControlModifier);
  EXPECT_EQ(palettes().GetCurrentTool(), nv::kToolDot);
  Tap(Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(palettes().GetCurrentTool(), nv::kToolSharp);
  // Shift held: Nudge for the while; Shift+3 the quarter rest, kept when
  // Shift comes up.
  Key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_EQ(palettes().GetModeFlags() & (mode::kModeMask | mode::kTemporary),
            mode::kNudge | mode::kTemporary);
  Key(QEvent::KeyPress, Qt::Key_3, Qt::ShiftModifier, "#");
  EXPECT_EQ(palettes().GetModeFlags() & mode::kTemporary, mode::kTemporary);
  Key(QEvent::KeyPress, Qt::Key_7, Qt::ShiftModifier, "&");
  Key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  EXPECT_EQ(palettes().GetCurrentTool(), nv::kToolQuarterRest);
  EXPECT_EQ(palettes().GetModeFlags() & (mode::kModeMask | mode::kTemporary), mode::kInsert);
}

// The view is the editor's host: the editor's messages reach the message
// box, and a note just written sounds through its MIDI twin.
TEST_F(ScoreViewMouse, TheEditorsMessagesShowAndANewNoteSounds) {
  std::vector<std::string> shown;
  const MessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& text, unsigned) {
    shown.push_back(text);
    return IDOK;
  });
  EXPECT_TRUE(view->OnCommand(63546));  // Apply auto beaming, nothing selected
  SetMessageBoxHandler(previous);
  EXPECT_EQ(shown, std::vector<std::string>{"Please select measures first."});

  CMidiPlayback playback;
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  palettes().SelectTool(kMouseQuarterTool);
  const QPoint free = FreePointOnStaff();
  ASSERT_FALSE(free.isNull());
  Press(free);
  Release(free);
  EXPECT_TRUE(playback.IsPreviewSounding());
  EXPECT_GT(playback.GetPreviewMilliseconds(), 0) << "for the note's length";
  playback.StopPreview();
}

// The staff lock: with Caps Lock on, or while a tool chosen with Shift is
// held, the pointer keeps to the current staff; a plain move over another
// staff takes that one. Shift held through the moves keeps its Nudge.
TEST_F(ScoreViewMouse, CapsLockAndAHeldShiftKeepThePointerOnTheCurrentStaff) {
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  const CStaffLineLayout* home = context->GetCurrentStaffLine();
  const CSystemLineLayout* line = context->GetCurrentLine();
  ASSERT_NE(line, nullptr);
  const CStaffLineLayout* other = nullptr;
  for (const auto& staffLine : line->GetStaffLines())
    if (staffLine.get() != home) other = staffLine.get();
  ASSERT_NE(other, nullptr) << "the fixture's line needs two staves";
  auto middleOf = [&](const CStaffLineLayout* staffLine) {
    const CRect rect = context->GetStaffLineRect(staffLine);
    return InViewport({rect.left + rect.Width() / 2, (rect.top + rect.bottom) / 2});
  };
  auto moveTo = [&](const CStaffLineLayout* staffLine, Qt::KeyboardModifiers modifiers) {
    Send(QEvent::MouseMove, middleOf(staffLine), Qt::NoButton, Qt::NoButton, modifiers);
  };

  moveTo(other, Qt::NoModifier);
  EXPECT_EQ(context->GetCurrentStaffLine(), other);
  moveTo(home, Qt::NoModifier);
  ASSERT_EQ(context->GetCurrentStaffLine(), home);

  Tap(Qt::Key_CapsLock, Qt::NoModifier);
  moveTo(other, Qt::NoModifier);
  EXPECT_EQ(context->GetCurrentStaffLine(), home) << "Caps Lock on";
  Tap(Qt::Key_CapsLock, Qt::NoModifier);
  moveTo(other, Qt::NoModifier);
  EXPECT_EQ(context->GetCurrentStaffLine(), other) << "Caps Lock off again";
  moveTo(home, Qt::NoModifier);

  Key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  moveTo(other, Qt::ShiftModifier);
  EXPECT_EQ(context->GetCurrentStaffLine(), home) << "Shift held";
  EXPECT_EQ(palettes().GetModeFlags() & (mode::kModeMask | mode::kTemporary),
            mode::kNudge | mode::kTemporary);
  Key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  moveTo(other, Qt::NoModifier);
  EXPECT_EQ(context->GetCurrentStaffLine(), other) << "Shift up";
  EXPECT_EQ(palettes().GetModeFlags() & (mode::kModeMask | mode::kTemporary), mode::kInsert);
}

// The text tool opens a box where it clicks; while it is open the view
// takes every key from the accelerators, the typing lands in the box, the
// page still paints, and Escape writes it back as one step.
TEST_F(ScoreViewMouse, TheTextToolOpensABoxThatTakesTheTyping) {
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  palettes().SelectTool(kMouseTextTool);
  ASSERT_EQ(palettes().GetCurrentTool(), kMouseTextTool);
  const QPoint free = FreePointOnStaff();
  ASSERT_FALSE(free.isNull());
  EXPECT_FALSE(ViewTakesShortcut(Qt::Key_A, Qt::NoModifier, "a"));
  const int steps = Steps();
  Press(free);
  Release(free);
  ASSERT_TRUE(context->HasTextBox());
  EXPECT_EQ(context->GetTextBoxKind(), CScoreEditContext::kNewTextBox);
  EXPECT_TRUE(ViewTakesShortcut(Qt::Key_A, Qt::NoModifier, "a"));
  EXPECT_TRUE(ViewTakesShortcut(Qt::Key_Z, Qt::ControlModifier));
  Tap(Qt::Key_P, Qt::ShiftModifier, "P");
  Tap(Qt::Key_P, Qt::NoModifier, "p");
  Tap(Qt::Key_X, Qt::NoModifier, "x");
  EXPECT_EQ(BoxText(), "Ppx");
  // Backspace is a key, not a character typed.
  Tap(Qt::Key_Backspace, Qt::NoModifier, "\b");
  EXPECT_EQ(BoxText(), "Pp");
  EXPECT_FALSE(view->grab().isNull());
  EXPECT_EQ(Steps(), steps);
  Tap(Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_FALSE(context->HasTextBox());
  EXPECT_FALSE(ViewTakesShortcut(Qt::Key_A, Qt::NoModifier, "a"));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_TRUE(view->OnCommand(nv::kUndoCommandId));
  EXPECT_EQ(nv::test::SaveBytes(*document.GetScore()), start);
}

// A staff hidden in its line takes no text: the click opens no box there,
// and the same click opens one once a measure of the staff shows again.
TEST_F(ScoreViewMouse, TheTextToolPassesOverAStaffHiddenInItsLine) {
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  palettes().SelectTool(kMouseTextTool);
  const QPoint free = FreePointOnStaff();
  ASSERT_FALSE(free.isNull());
  const CStaffLineLayout* staffLine = context->GetCurrentStaffLine();
  ASSERT_NE(staffLine, nullptr);
  ASSERT_FALSE(IsLayoutEntryFlagged(*staffLine));
  const std::vector<CMeasure*> measures = staffLine->GetMeasures();
  for (CMeasure* measure : measures) measure->SetShown(false);
  EXPECT_TRUE(IsLayoutEntryFlagged(*staffLine));
  const int steps = Steps();
  Press(free);
  Release(free);
  EXPECT_FALSE(context->HasTextBox());
  EXPECT_EQ(Steps(), steps);
  measures.front()->SetShown(true);
  Move(free, Qt::NoButton);
  Press(free);
  Release(free);
  EXPECT_TRUE(context->HasTextBox());
  for (CMeasure* measure : measures) measure->SetShown(true);
  Tap(Qt::Key_Escape, Qt::NoModifier, "\x1b");
}

// A click outside the open box closes it and goes on as a click; a new
// tool writes the box back too.
TEST_F(ScoreViewMouse, AClickElsewhereOrANewToolClosesTheBox) {
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  palettes().SelectTool(kMouseTextTool);
  const QPoint free = FreePointOnStaff();
  ASSERT_FALSE(free.isNull());
  Press(free);
  Release(free);
  ASSERT_TRUE(context->HasTextBox());
  Tap(Qt::Key_Q, Qt::NoModifier, "q");
  // Well right of the box: it closes and a new one opens at the click.
  const QPoint farOff = free + QPoint(200, 0);
  Press(farOff);
  Release(farOff);
  EXPECT_TRUE(context->HasTextBox());
  EXPECT_EQ(BoxText(), "");
  Tap(Qt::Key_R, Qt::NoModifier, "r");
  EXPECT_TRUE(view->OnCommand(kMouseQuarterTool));
  EXPECT_FALSE(context->HasTextBox());
}

// A note inserted with a click is touched by the Lyric tool where it
// stands: the click opens the verse's box on its event, and the typed
// syllable is one step of its own.
TEST_F(ScoreViewMouse, TheLyricToolTouchesAFreshNoteAndTypesItsSyllable) {
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  palettes().SelectTool(kMouseQuarterTool);
  const QPoint free = FreePointOnStaff();
  ASSERT_FALSE(free.isNull());
  Press(free);
  Release(free);
  const int steps = Steps();
  const nv::test::Bytes withNote = nv::test::SaveBytes(*document.GetScore());
  ASSERT_NE(withNote, start);
  EXPECT_TRUE(view->OnCommand(kMouseLyricTool));
  // The note stands where the spacing put it, on a line the window has not
  // drawn since: the pointer reaches the line first.
  Move(free, Qt::NoButton);
  const TDisplayListItem* fresh = nullptr;
  for (int32_t index : context->GetCurrentStaffLine()->GetChunkItems())
    if (const TDisplayListItem* item = context->GetCurrentStaffLine()->GetItem(index);
        item->chunk && item->chunk->GetTag() == tags::kVerticalEvent)
      fresh = item;
  ASSERT_NE(fresh, nullptr);
  const QPoint onNote = InViewport(context->GetItemRect(*fresh).CenterPoint());
  Move(onNote, Qt::NoButton);
  ASSERT_NE(context->GetTouchedItem(), nullptr);
  ASSERT_NE(context->GetTouchedItem()->chunk, nullptr);
  EXPECT_EQ(context->GetTouchedItem()->chunk->GetTag(), tags::kVerticalEvent);
  Press(onNote);
  Release(onNote);
  ASSERT_TRUE(context->HasTextBox());
  EXPECT_EQ(context->GetTextBoxKind(), CScoreEditContext::kFirstLyricBox);
  Tap(Qt::Key_L, Qt::NoModifier, "l");
  Tap(Qt::Key_A, Qt::NoModifier, "a");
  Tap(Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_FALSE(context->HasTextBox());
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStep(), "Set lyric");
  EXPECT_TRUE(view->OnCommand(nv::kUndoCommandId));
  EXPECT_EQ(nv::test::SaveBytes(*document.GetScore()), withNote);
}

// A Ctrl-click takes the tool of the object it touches (here in Delete
// mode, which touches any object) and edits nothing.
TEST_F(ScoreViewMouse, ACtrlClickPicksTheToolOfTheTouchedObject) {
  palettes().SetModeFlags(mode::kModeMask, mode::kDeleteByGroup);
  palettes().ClearSelection(true);
  ASSERT_EQ(palettes().GetCurrentTool(), 0);
  const CRect staff = Staff();
  QPoint onObject;
  CChunk* chunk = nullptr;
  for (int y = staff.top; y < staff.bottom && !chunk; y += 2)
    for (int x = staff.left; x < staff.right && !chunk; x += 2) {
      onObject = InViewport({x, y});
      Send(QEvent::MouseMove, onObject, Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
      if (context->GetTouchedItem()) chunk = context->GetTouchedItem()->chunk;
    }
  ASSERT_NE(chunk, nullptr);
  ASSERT_NE(chunk->GetToolId(), 0);
  const int steps = Steps();
  Send(QEvent::MouseButtonPress, onObject, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
  Send(QEvent::MouseButtonRelease, onObject, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
  EXPECT_TRUE(palettes().IsToolSelected(chunk->GetToolId()));
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(nv::test::SaveBytes(*document.GetScore()), start);
}

// Paste arms its mode at once; Paste Replace after it leaves only its own
// mode armed, as the next click pastes.
TEST_F(ScoreViewMouse, PasteReplaceAfterPasteLeavesOnlyReplaceArmed) {
  const uint32_t paste = mode::kPasteInsert | mode::kPasteReplace;
  EXPECT_TRUE(view->OnCommand(CScoreEditContext::kPasteCommand));
  EXPECT_EQ(palettes().GetModeFlags() & paste, mode::kPasteInsert);
  EXPECT_TRUE(view->OnCommand(57639));
  EXPECT_EQ(palettes().GetModeFlags() & paste, mode::kPasteReplace);
  EXPECT_EQ(palettes().GetModeFlags() & mode::kModeMask & ~paste, 0u);
}

// In Properties mode a click on a note's head or stem opens the note's
// property dialog, on the staff beside it the staff's.
TEST_F(ScoreViewMouse, APropertiesClickOnANoteOpensTheNotesProperties) {
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  palettes().SelectTool(kMouseQuarterTool);
  const QPoint free = FreePointOnStaff();
  ASSERT_FALSE(free.isNull());
  Press(free);
  Release(free);
  const int steps = Steps();
  palettes().ClearSelection(true);
  palettes().SetModeFlags(mode::kModeMask, mode::kProperties);
  const QPoint head = TouchingNear(free, tags::kNote);
  const QPoint stem = TouchingNear(free, tags::kStem);
  const QPoint beside = FreePointOnStaff();
  const struct {
    const char* name;
    QPoint at;
    bool note;
  } cases[] = {{"head", head, true}, {"stem", stem, true}, {"staff", beside, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.at.isNull());
    std::string opened;
    nv::test::WhenModal<QDialog>([&](QDialog& dialog) {
      opened = dynamic_cast<CStemPropDlg*>(&dialog)    ? "note"
               : dynamic_cast<CStaffPropDlg*>(&dialog) ? "staff"
                                                       : "other";
      dialog.reject();
    });
    Move(c.at, Qt::NoButton);
    Press(c.at);
    Release(c.at);
    EXPECT_EQ(opened, c.note ? "note" : "staff");
  }
  // Dialogs cancelled: nothing changed.
  EXPECT_EQ(Steps(), steps);
}

// Paste pastes at the next click only: the click after it inserts with the
// tool the palette shows again.
TEST_F(ScoreViewMouse, APasteTakesOneClickAndTheToolComesBack) {
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  palettes().SelectTool(kMouseQuarterTool);
  const QPoint first = FreePointOnStaff();
  ASSERT_FALSE(first.isNull());
  Press(first);
  Release(first);
  const CRect staff = Staff();
  palettes().SetModeFlags(mode::kModeMask, mode::kSelect);
  Press(InViewport({staff.left + 10, staff.top - 30}));
  Move(InViewport({staff.right - 10, staff.bottom + 30}));
  Release(InViewport({staff.right - 10, staff.bottom + 30}));
  ASSERT_TRUE(view->OnCommand(CScoreEditContext::kCopyCommand));
  ASSERT_TRUE(clipboard.HasContent());
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  ASSERT_TRUE(view->OnCommand(CScoreEditContext::kPasteCommand));
  ASSERT_EQ(palettes().GetModeFlags() & mode::kModeMask, mode::kPasteInsert);
  int steps = Steps();
  const QPoint free = FreePointOnStaff();
  Press(free);
  Release(free);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStep(), "Paste");
  EXPECT_EQ(palettes().GetModeFlags() & mode::kModeMask, mode::kInsert);
  EXPECT_EQ(palettes().GetCurrentTool(), kMouseQuarterTool);
  steps = Steps();
  const QPoint next = FreePointOnStaff();
  Press(next);
  Release(next);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStep(), "Insert note");
}

// A barline inserted with a click into a bar that is overfull and carries
// a hairpin and lyrics, between two of its notes and after its last one:
// each is one step that leaves the bytes of its golden file, and undo
// gives the file back.
class ScoreViewMouseOverfull : public ScoreViewMouse {
 protected:
  fs::path File() const override {
    return fs::path(NV_TEST_DATA_DIR) / "vaz" / "overfull-bar-with-hairpin.vaz";
  }
};

TEST_F(ScoreViewMouseOverfull, ABarlineSplitsAnOverfullBarWithAHairpin) {
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  palettes().SelectTool(nv::kToolBarline);  // "Barline"
  const CStaffLineLayout* staffLine = context->GetCurrentStaffLine();
  ASSERT_NE(staffLine, nullptr);
  // The device x ranges of the second bar's events, left to right.
  std::vector<CRect> events;
  for (int32_t index : staffLine->GetChunkItems()) {
    const TDisplayListItem* item = staffLine->GetItem(index);
    if (!item->chunk || item->chunk->GetTag() != tags::kVerticalEvent) continue;
    const CMeasure* measure = static_cast<const CMeasureChunk*>(item->chunk)->GetMeasure();
    if (measure && measure->GetBar()->GetIndex() == 1)
      events.push_back(context->GetItemRect(*item));
  }
  ASSERT_EQ(events.size(), 9u);
  std::sort(events.begin(), events.end(),
            [](const CRect& a, const CRect& b) { return a.left < b.left; });
  const CRect staff = Staff();
  const int y = (staff.top + staff.bottom) / 2;
  // After the half note (the fourth event), after the last quarter and
  // after the last note.
  const struct {
    const char* name;
    int x;
  } clicks[] = {
      {"barline-after-half-note", (events[3].right + events[4].left) / 2},
      {"barline-after-last-quarter", (events[7].right + events[8].left) / 2},
      {"barline-after-last-note", events[8].right + 4},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.name);
    const QPoint at = InViewport({c.x, y});
    Move(at, Qt::NoButton);
    const int steps = Steps();
    Press(at);
    Release(at);
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStep(), "Insert barline");
    const nv::test::Bytes edited = nv::test::SaveBytes(*document.GetScore());
    const fs::path golden =
        fs::path(NV_TEST_DATA_DIR) / "vaz" / (std::string("replay-") + c.name + ".vaz");
    if (std::getenv("NV_UPDATE_GOLDEN_VAZ"))
      ASSERT_TRUE(nv::WriteFileAtomically(golden, edited.data(), edited.size()));
    EXPECT_EQ(nv::test::FirstDifference(edited, nv::test::ReadFileBytes(golden)), "") << golden;
    // The window shows the new bar.
    EXPECT_FALSE(view->grab().isNull());
    EXPECT_TRUE(view->OnCommand(nv::kUndoCommandId));
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*document.GetScore()), start), "");
  }
}

// Replays of what a user does in the window, one after the other on the
// fixture: each leaves the bytes of its golden file, and undoing its steps
// gives the file as it was.
TEST_F(ScoreViewMouse, ReplaysLeaveTheirGoldenFilesAndUndoGoesBack) {
  const CRect staff = Staff();
  const auto insertWith = [&](int tool) {
    palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
    palettes().ClearSelection(true);
    if (tool) palettes().SelectTool(tool);
  };
  const auto band = [&](int fromX, int toX) {
    palettes().SetModeFlags(mode::kModeMask, mode::kSelect);
    palettes().ClearSelection(true);
    Press(InViewport({staff.left + fromX, staff.top - 30}));
    Move(InViewport({staff.left + toX, staff.bottom + 30}));
    Release(InViewport({staff.left + toX, staff.bottom + 30}));
  };
  const auto click = [&](QPoint at) {
    ASSERT_FALSE(at.isNull());
    Press(at);
    Release(at);
  };
  const struct Replay {
    const char* name;
    int steps;
    std::function<void()> run;
  } replays[] = {
      {"quarter-note", 1,
       [&] {
         insertWith(kMouseQuarterTool);
         click(FreePointOnStaff());
       }},
      // Shift held, Shift+3 takes the quarter rest, kept after Shift.
      {"shift-3-rest", 1,
       [&] {
         insertWith(0);
         Key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
         Key(QEvent::KeyPress, Qt::Key_3, Qt::ShiftModifier, "#");
         Key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
         ASSERT_EQ(palettes().GetCurrentTool(), nv::kToolQuarterRest);
         click(FreePointOnStaff());
       }},
      // The first bars cleared take the staves' name events along; the
      // staves keep their names all the same.
      {"band-delete", 1,
       [&] {
         const auto names = [&] {
           std::vector<std::string> all;
           for (const CPart* part : document.GetScore()->GetParts())
             for (const CStaff* staff : part->GetSystemManager()->GetStaves())
               all.push_back(staff->GetName());
           return all;
         };
         const std::vector<std::string> before = names();
         ASSERT_NE(std::find(before.begin(), before.end(), "Violine"), before.end());
         band(10, 300);
         EXPECT_TRUE(view->OnCommand(CScoreEditContext::kDeleteCommand));
         EXPECT_EQ(names(), before);
       }},
      // The tempo graph dragged, released outside the window.
      {"tempo-drag", 1,
       [&] {
         context->ShowTempoController();
         Press(InViewport({staff.left + staff.Width() * 2 / 3, staff.top + 4}));
         Move(InViewport({staff.left + staff.Width() / 2, staff.top + 4}));
         Release(QPoint(-30, -30));
         EXPECT_EQ(document.GetOperationManager()->GetDepth(), 0);
         context->SetControllerDisplay(CScoreEditContext::kInvisible);
       }},
      // Two notes clicked in, then a band drawn over them with the Legato
      // tool slurs them.
      {"legato-slur", 3,
       [&] {
         insertWith(kMouseQuarterTool);
         click(FreePointOnStaff());
         click(FreePointOnStaff());
         insertWith(kMouseLegatoTool);
         Press(InViewport({staff.left + 10, staff.top + 2}));
         Move(InViewport({staff.right - 10, staff.bottom - 2}));
         Release(InViewport({staff.right - 10, staff.bottom - 2}));
       }},
      // A note clicked in; D takes the Dot tool and a click dots the note;
      // D again turns to deleting, and the next click takes the dot away.
      {"d-twice", 3,
       [&] {
         insertWith(kMouseQuarterTool);
         const QPoint free = FreePointOnStaff();
         click(free);
         Tap(Qt::Key_D, Qt::NoModifier, "d");
         // The new note, wherever the spacing put it near the click.
         QPoint at;
         for (int dx = 0; dx < 60 && at.isNull(); dx += 2)
           for (int x : {free.x() - dx, free.x() + dx}) {
             Move(QPoint(x, free.y()), Qt::NoButton);
             if (context->GetTouchedItem()) {
               at = QPoint(x, free.y());
               break;
             }
           }
         ASSERT_FALSE(at.isNull());
         click(at);
         EXPECT_EQ(LastStep(), "Change number of dots");
         Tap(Qt::Key_D, Qt::NoModifier, "d");
         ASSERT_EQ(palettes().GetModeFlags() & mode::kModeMask, mode::kDeleteByGroup);
         Move(at, Qt::NoButton);
         click(at);
       }},
      // A note clicked in; Ctrl+3 takes the sharp, and a click on the head
      // writes the sharp before it.
      {"sharp-on-head", 2,
       [&] {
         insertWith(kMouseQuarterTool);
         const QPoint free = FreePointOnStaff();
         click(free);
         Tap(Qt::Key_3, Qt::ControlModifier);
         ASSERT_EQ(palettes().GetCurrentTool(), nv::kToolSharp);
         click(TouchingNear(free, tags::kNote));
         EXPECT_EQ(LastStep(), "Insert accidental");
       }},
      // Two notes on one line; the Tie tool clicked on the first head ties
      // it to the second.
      {"tie-on-head", 3,
       [&] {
         insertWith(kMouseQuarterTool);
         const QPoint free = FreePointOnStaff();
         click(free);
         click(FreePointOnStaff());
         insertWith(kMouseTieTool);
         click(TouchingNear(free, tags::kNote));
         EXPECT_EQ(LastStep(), "Insert tie");
       }},
      // A note clicked in and the line banded and copied (empty bars are
      // left out of a copy); Paste, then Paste Replace, and a click near
      // the line's end replaces the bar there by the copy.
      {"paste-replace", 2,
       [&] {
         insertWith(kMouseQuarterTool);
         click(FreePointOnStaff());
         band(10, staff.Width() - 10);
         EXPECT_TRUE(view->OnCommand(CScoreEditContext::kCopyCommand));
         ASSERT_TRUE(clipboard.HasContent());
         EXPECT_TRUE(view->OnCommand(CScoreEditContext::kPasteCommand));
         EXPECT_TRUE(view->OnCommand(57639));
         ASSERT_EQ(palettes().GetModeFlags() & mode::kModeMask, mode::kPasteReplace);
         const int y = (staff.top + staff.bottom) / 2;
         QPoint at;
         for (int x = staff.right - 15; x > staff.left && at.isNull(); x -= 7) {
           Move(InViewport({x, y}), Qt::NoButton);
           if (!context->GetTouchedItem()) at = InViewport({x, y});
         }
         click(at);
         EXPECT_EQ(LastStep(), "Paste");
       }},
      // A note clicked in; the Staccato tool clicked on its head marks the
      // note, as a click on its stem does.
      {"staccato-on-head", 2,
       [&] {
         insertWith(kMouseQuarterTool);
         const QPoint free = FreePointOnStaff();
         click(free);
         insertWith(nv::kToolStaccato);  // "Staccato"
         const QPoint head = TouchingNear(free, tags::kNote);
         ASSERT_FALSE(head.isNull());
         click(head);
         EXPECT_EQ(LastStep(), "Change articulation");
       }},
  };
  for (const Replay& replay : replays) {
    SCOPED_TRACE(replay.name);
    const int steps = Steps();
    replay.run();
    ASSERT_EQ(Steps(), steps + replay.steps);
    const nv::test::Bytes edited = nv::test::SaveBytes(*document.GetScore());
    const fs::path golden =
        fs::path(NV_TEST_DATA_DIR) / "vaz" / (std::string("replay-") + replay.name + ".vaz");
    if (std::getenv("NV_UPDATE_GOLDEN_VAZ"))
      ASSERT_TRUE(nv::WriteFileAtomically(golden, edited.data(), edited.size()));
    EXPECT_EQ(nv::test::FirstDifference(edited, nv::test::ReadFileBytes(golden)), "") << golden;
    for (int i = 0; i < replay.steps; ++i) EXPECT_TRUE(view->OnCommand(nv::kUndoCommandId));
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*document.GetScore()), start), "");
  }
}

namespace {

// Every note head of the score.
std::vector<CNoteChunk*> AllNotes(const CScore& score) {
  std::vector<CNoteChunk*> notes;
  for (const CPart* part : score.GetParts())
    for (const CSystem* bar : part->GetSystemManager()->GetSystems())
      for (int staff = 0; staff < part->GetSystemManager()->GetStaffCount(); ++staff)
        if (const CMeasure* measure = bar->GetMeasure(staff))
          for (const CMeasureChunk* chunk : measure->GetChunks())
            if (chunk->GetTag() == tags::kVerticalEvent)
              static_cast<const CVerticalEventChunk*>(chunk)->CollectNoteHeads(notes);
  return notes;
}

// Pixels of the highlight colour (green, antialiased) in a rectangle of
// the image.
int HighlightPixels(const QImage& image, const CRect& rect) {
  int count = 0;
  for (int y = std::max(0, rect.top); y <= std::min(image.height() - 1, rect.bottom); ++y)
    for (int x = std::max(0, rect.left); x <= std::min(image.width() - 1, rect.right); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.green() > 100 && c.red() < 90 && c.blue() < 90) ++count;
    }
  return count;
}

}  // namespace

// A note that playback sounds is drawn in the highlight colour with the
// note tied to it, whichever of the two playback names, while a note of
// its own is not; when it stops, all go back. A note entered after the
// last layout gets its display item first.
TEST_F(ScoreViewMouse, PlayedNotesShowInTheHighlightColourWithTheirTieChain) {
  palettes().SetModeFlags(mode::kModeMask, mode::kInsert);
  palettes().ClearSelection(true);
  palettes().SelectTool(kMouseQuarterTool);
  // Three notes on the middle line, clicked in from the right so that the
  // spacing of one does not move the next click's place.
  // Close enough that the bar's beats lie apart.
  for (int i = 0; i < 4; ++i) view->ZoomIn();
  view->ScrollToPoint(Staff().left - 40, Staff().top - 150, 2);
  QApplication::processEvents();
  const CRect staff = Staff();
  const int y = (staff.top + staff.bottom) / 2;
  std::vector<CNoteChunk*> notes;
  for (int percent : {85, 60, 35}) {
    const std::vector<CNoteChunk*> before = AllNotes(*document.GetScore());
    const QPoint at = InViewport({staff.left + staff.Width() * percent / 100, y});
    Move(at, Qt::NoButton);
    ASSERT_EQ(context->GetTouchedItem(), nullptr) << percent;
    Press(at);
    Release(at);
    for (CNoteChunk* note : AllNotes(*document.GetScore()))
      if (std::find(before.begin(), before.end(), note) == before.end())
        notes.insert(notes.begin(), note);
    ASSERT_EQ(notes.size(), static_cast<size_t>(percent == 85 ? 1 : percent == 60 ? 2 : 3));
  }
  CNoteChunk* first = notes[0];
  CNoteChunk* second = notes[1];
  CNoteChunk* alone = notes[2];
  // The pointer away from the notes: none is the touched one.
  Move(QPoint(2, 2), Qt::NoButton);
  context->TieNote(*first, false, false);
  ASSERT_EQ(first->GetNextTiedNote(), second);
  ASSERT_EQ(alone->GetPrevTiedNote(), nullptr);
  QApplication::processEvents();
  // Where each head stands in the viewport now.
  const auto lit = [&](CNoteChunk* note) {
    const TDisplayListItem* item = note->GetFirstDisplayItem();
    if (!item) return -1;
    const CRect rect = context->GetItemRect(*item);
    const QPoint topLeft = InViewport({rect.left, rect.top});
    const CRect shown(topLeft.x(), topLeft.y(), topLeft.x() + rect.Width(),
                      topLeft.y() + rect.Height());
    return HighlightPixels(view->viewport()->grab().toImage(), shown);
  };
  for (CNoteChunk* note : {first, second, alone}) EXPECT_EQ(lit(note), 0);
  for (CNoteChunk* named : {second, first}) {
    TNoteHighlight played{named, true};
    document.UpdateAllViews(nullptr, kHintPlayHighlight, &played);
    EXPECT_TRUE(first->CScoreObject::IsMarked());
    EXPECT_TRUE(second->CScoreObject::IsMarked());
    EXPECT_FALSE(alone->CScoreObject::IsMarked());
    EXPECT_GT(lit(first), 0);
    EXPECT_GT(lit(second), 0);
    EXPECT_EQ(lit(alone), 0);
    played.on = false;
    document.UpdateAllViews(nullptr, kHintPlayHighlight, &played);
    for (CNoteChunk* note : {first, second, alone}) {
      EXPECT_FALSE(note->CScoreObject::IsMarked());
      EXPECT_EQ(lit(note), 0);
    }
  }

  // Entered without a layout since: the lines are laid out again for it.
  CStemChunk* stem = alone->GetStem();
  ASSERT_NE(stem, nullptr);
  COperationManager direct{&document, nullptr, &document.GetIdCounter()};
  CNoteChunk* fresh = InsertNoteHeadWithUndo(direct, stem, nv::test::Own(6));
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(fresh->GetFirstDisplayItem(), nullptr);
  TNoteHighlight played{fresh, true};
  document.UpdateAllViews(nullptr, kHintPlayHighlight, &played);
  ASSERT_NE(fresh->GetFirstDisplayItem(), nullptr);
  EXPECT_TRUE(fresh->CScoreObject::IsMarked());
  played.on = false;
  document.UpdateAllViews(nullptr, kHintPlayHighlight, &played);
}

// A right-click zoom-out about a point leaves that point where it was in
// the window.
TEST_F(ScoreViewMouse, ZoomingOutAboutAPointKeepsItInPlace) {
  const double before = view->GetZoom();
  view->ScrollToPoint(100, 600, 2);
  const CPoint scroll = view->GetScrollPosition();
  ASSERT_GT(scroll.y, 300);
  const CPoint device(scroll.x + 300, scroll.y + 200);
  context->EndRightDrag(device, CScoreEditContext::kZoomOutDrag);
  const double after = view->GetZoom();
  EXPECT_NEAR(after, before * 0.7071, before * 0.01);
  const double layoutY = device.y * 100.0 / before;
  EXPECT_NEAR(layoutY * after * 0.01 - view->GetScrollPosition().y, 200, 2);
}

// A right click in Zoom mode zooms out half a step about the point where
// the button went down; a right band in Select mode selects the bars it
// spans, whole.
TEST_F(ScoreViewMouse, TheRightButtonZoomsOutOrSelectsWholeBars) {
  palettes().SetModeFlags(mode::kModeMask, mode::kZoom);
  const double before = view->GetZoom();
  const QPoint at(300, 200);
  // Far enough down that the zoomed-out view can keep the point in place.
  view->ScrollToPoint(100, 600, 2);
  const CPoint scroll = view->GetScrollPosition();
  ASSERT_GT(scroll.y, 300);
  const double layoutY = (scroll.y + at.y()) * 100.0 / before;
  Send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
  Send(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  const double after = view->GetZoom();
  EXPECT_NEAR(after, before * 0.7071, before * 0.01);
  EXPECT_NEAR(layoutY * after * 0.01 - view->GetScrollPosition().y, at.y(), 2);

  palettes().SetModeFlags(mode::kModeMask, mode::kSelect);
  const CRect staff = Staff();
  Send(QEvent::MouseButtonPress, InViewport({staff.left + 5, staff.top - 20}), Qt::RightButton,
       Qt::RightButton);
  Move(InViewport({staff.left + 40, staff.bottom + 20}), Qt::RightButton);
  EXPECT_EQ(context->GetDragState(), CScoreEditContext::kSelectPartDrag);
  Send(QEvent::MouseButtonRelease, InViewport({staff.left + 40, staff.bottom + 20}),
       Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(context->GetDragState(), CScoreEditContext::kNoDrag);
  EXPECT_TRUE(context->GetRubberBand().IsRectEmpty());
  ASSERT_NE(context->GetSelection(), nullptr);
  ASSERT_FALSE(context->GetSelection()->GetMeasures().empty());
  for (CMeasure* measure : context->GetSelection()->GetMeasures())
    EXPECT_TRUE(measure->IsWholeSelected());
  EXPECT_EQ(document.GetOperationManager()->GetDepth(), 0);
}

// Select All marks every bar of the part; Delete then empties them as one
// step.
TEST_F(ScoreViewMouse, SelectAllMarksEveryBarAndDeleteEmptiesThem) {
  constexpr uint32_t kSelectAllCommand = 57642;
  constexpr uint32_t kDeleteCommand = 57632;
  EXPECT_TRUE(view->OnCommand(kSelectAllCommand));
  TListTriple* selection = context->GetSelection();
  ASSERT_NE(selection, nullptr);
  const CSystemManager* bars = context->GetCurrentPart()->GetSystemManager();
  EXPECT_EQ(selection->GetMeasures().size(),
            static_cast<size_t>(bars->GetSystemCount() * bars->GetStaffCount()));
  EXPECT_FALSE(view->grab().isNull());
  const int steps = Steps();
  EXPECT_TRUE(view->OnCommand(kDeleteCommand));
  ExpectOneStepBackToTheStart(steps, "Delete selection");
}

}  // namespace
