// Text and lyrics typed into the score through the edit context's box:
// what each key and character writes, that every syllable and text is one
// undo step, and that an untouched box writes nothing.
//   NV_UPDATE_GOLDEN_VAZ=1 build/tests/editor_tests --gtest_filter='TextEntry*'
// stores the golden score again.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/clipboard_commands.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "editor_command_fixture.h"
#include "model/measure.h"
#include "model/score_clipboard.h"
#include "notation/text_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/draw/clipboard.h"
#include "platform/draw/dc.h"
#include "platform/file_io.h"
#include "render/display_list.h"
#include "render/staff_line_layout.h"
#include "support/qt_app.h"
#include "support/quiet_edit_view.h"

namespace {

using nv::test::AddChord;
using nv::test::Bytes;
using nv::test::FirstDifference;
using nv::test::SaveBytes;

// Duration codes grow as the notes get shorter: 3 is a half, 4 a quarter.
constexpr int32_t kEntryQuarter = 4;
constexpr int32_t kEntryHalf = 3;

// What the box asks of the window: timers and repaints.
class CTimerView : public nv::test::CQuietEditView {
 public:
  CTimerView() { visible = {0, 0, 1600, 1200}; }
  void RepaintOverlay() override { ++repaints; }
  // No timer runs. The request is only noted as id and milliseconds, and a test delivers the ticks
  // itself by calling OnTimer.
  void StartTimer(int id, int milliseconds) override { timers.emplace_back(id, milliseconds); }
  void StopTimer(int id) override { stopped.push_back(id); }

  std::vector<std::pair<int, int>> timers;
  // Stops are kept apart from starts, so a test can tell a timer that was started again from one
  // that was ended.
  std::vector<int> stopped;
  int repaints = 0;
};

// One staff, two bars on one line: four quarters in bar 0, two halves in
// bar 1 (six events, e0 to e5).
class TextEntry : public nv::test::EditorCommandTest {
 public:
  TextEntry() {
    part = MakePart(1, {24000, 24000});
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    for (MeasurePos at : {0, 0x2000, 0x4000, 0x6000})
      AddChord(direct, Measure(0), at, 0, kEntryQuarter, {{4}});
    for (MeasurePos at : {0, 0x4000}) AddChord(direct, Measure(1), at, 0, kEntryHalf, {{6}});
    RelayoutAll();
    // The context is made after the layout, and it needs palettes, zoom and a current position
    // before a test opens a box. It is handed pointers to the view and the palettes, which must
    // outlive it: as the last member it is destroyed first.
    context = std::make_unique<CScoreEditContext>(score(), manager(), &view);
    context->SetPalettes(&palettes);
    context->SetZoom(100.0);
    context->EnsurePositionCurrent();
  }
  CMeasure& Measure(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  // Numbers the events through both bars, 0 to 3 in the first and 4 and 5 in the second. The list
  // is gathered on each call because an undo can replace the chunks.
  std::vector<CVerticalEventChunk*> Events() {
    std::vector<CVerticalEventChunk*> events;
    for (int bar = 0; bar < 2; ++bar)
      for (CMeasureChunk* chunk : Measure(bar).GetChunks())
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) events.push_back(event);
    return events;
  }
  // The lyric box of the verse on event n.
  void OpenLyric(size_t n, int verse = 0) {
    CVerticalEventChunk* event = Events().at(n);
    // A box opens on an item of the display list, so the event must already be laid out. A failed
    // ASSERT leaves only this helper, not the test that called it.
    TDisplayListItem* item = context->FindItemOf(*event);
    ASSERT_NE(item, nullptr);
    // The box kind carries the verse: the first lyric kind plus a verse counted from 0, so 7 is
    // the eighth verse.
    ASSERT_TRUE(context->OpenLyricBox(item, CScoreEditContext::kFirstLyricBox + verse));
  }
  void Type(const std::string& text) {
    // One OnChar for each byte. The cast keeps a byte above 127 from arriving as a negative
    // number, but such text would still come in pieces, so the strings here are plain ASCII.
    for (char c : text) context->OnChar(static_cast<unsigned char>(c));
  }
  // The event the box stands on; -1 without a box.
  int BoxEvent() {
    if (!context->HasTextBox() || !context->GetTouchedItem()) return -1;
    const std::vector<CVerticalEventChunk*> events = Events();
    // Compares chunk pointers, so a box on something other than an event, such as free text, also
    // gives -1.
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i] == context->GetTouchedItem()->chunk) return static_cast<int>(i);
    return -1;
  }
  // Each event's syllable of the verse as text and separator ("" none).
  std::vector<std::string> Syllables(int verse = 0) {
    std::vector<std::string> out;
    for (CVerticalEventChunk* event : Events()) {
      // A syllable "Hel" ended by a hyphen reads "Hel|-", one ended by a space "lo| ". An empty
      // lyric gives "" without the bar, which keeps it apart from a syllable that has only a
      // separator.
      const TLyric lyric = event->GetLyric(verse);
      out.push_back(lyric.empty ? "" : lyric.text + "|" + lyric.separator);
    }
    return out;
  }

  CPart* part = nullptr;
  nv::CPaletteSet palettes;
  CTimerView view;
  std::unique_ptr<CScoreEditContext> context;
};

TEST_F(TextEntry, ALyricLineTypedAcrossTheEventsIsOneStepPerSyllable) {
  const Bytes before = SaveBytes(score());
  const int steps = CountSteps();
  OpenLyric(0);
  // Hyphen, space, extender over the next event, a hyphen syllable alone,
  // then Escape.
  Type("Hel-lo la_-end");
  EXPECT_EQ(BoxEvent(), 5);
  // Key 27 closes the box and writes it: "end" is stored with a space as its separator, not thrown
  // away.
  context->OnKeyDown(27, false);
  EXPECT_FALSE(context->HasTextBox());
  EXPECT_EQ(Syllables(),
            (std::vector<std::string>{"Hel|-", "lo| ", "la|_", "_|_", "-|-", "end| "}));
  // Six events are filled in five steps. The underscore after "la" writes event 2 and the extender
  // on event 3 together and moves the box on to event 4, where the lone hyphen becomes a syllable
  // of its own.
  EXPECT_EQ(CountSteps(), steps + 5);
  EXPECT_EQ(LastStepName(), "Set lyric");

  const Bytes typed = SaveBytes(score());
  const std::filesystem::path golden =
      std::filesystem::path(NV_TEST_DATA_DIR) / "vaz" / "typed-lyric-line.vaz";
  // When the variable is set, the file is written before it is compared, so such a run checks the
  // score against itself. Only a run without it tests the stored bytes.
  if (std::getenv("NV_UPDATE_GOLDEN_VAZ"))
    ASSERT_TRUE(nv::WriteFileAtomically(golden, typed.data(), typed.size()));
  EXPECT_EQ(FirstDifference(typed, nv::test::ReadFileBytes(golden)), "") << golden;

  // Five undos must lead back to the bytes taken before the first key, and five redos to those of
  // the typed line. The counts follow the number of steps, not the number of events.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(FirstDifference(SaveBytes(score()), before), "") << "undo";
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(doc.GetUndoHistory().Redo());
  EXPECT_EQ(FirstDifference(SaveBytes(score()), typed), "") << "redo";
}

TEST_F(TextEntry, SyllableEndsAndNavigationKeys) {
  struct TCase {
    const char* name;
    // Before the box opens on event 2: syllables already there.
    std::vector<std::string> existing;
    std::function<void(TextEntry&)> keys;
    std::vector<std::string> syllables;
    int boxEvent;  // -1: the box closed
    int boxKind;
  };
  // Makes a case's action out of a single key press. The code is captured by value because the
  // returned lambda is called long after this one has ended.
  const auto key = [](int k) { return [k](TextEntry& t) { t.context->OnKeyDown(k, false); }; };
  const int verse1 = CScoreEditContext::kFirstLyricBox;
  // Backspace and Left both go from the start of event 2 back to event 1 but differ in what they
  // leave there: Backspace turns the "-" after "fa" into a space, joining nothing, while Left
  // changes nothing. An underscore after text skips an event, so "la_" ends on 4, but in an empty
  // box it fills just that event and ends on 3.
  const std::vector<TCase> cases = {
      {"lo then space",
       {},
       [](TextEntry& t) { t.Type("lo "); },
       {"", "", "lo| ", "", "", ""},
       3,
       verse1},
      {"hyphen into an empty box",
       {},
       [](TextEntry& t) { t.Type("-"); },
       {"", "", "-|-", "", "", ""},
       3,
       verse1},
      {"underscore into an empty box",
       {},
       [](TextEntry& t) { t.Type("_"); },
       {"", "", "_|_", "", "", ""},
       3,
       verse1},
      {"la then underscore",
       {},
       [](TextEntry& t) { t.Type("la_"); },
       {"", "", "la|_", "_|_", "", ""},
       4,
       verse1},
      {"tab passes an untouched syllable",
       {"", "", "so|-"},
       [](TextEntry& t) { t.Type("\t"); },
       {"", "", "so|-", "", "", ""},
       3,
       verse1},
      {"backspace at the start",
       {"", "fa|-", "so| "},
       key(InPlaceTextEditor::kBack),
       {"", "fa| ", "so| ", "", "", ""},
       1,
       verse1},
      {"left at the start keeps the separator",
       {"", "fa|-"},
       key(InPlaceTextEditor::kLeft),
       {"", "fa|-", "", "", "", ""},
       1,
       verse1},
      {"right at the end",
       {"", "", "mi| "},
       [](TextEntry& t) {
         // Right leaves the box only from the end of the syllable, so the caret is put there
         // first; otherwise the key would just move within "mi".
         t.context->OnKeyDown(InPlaceTextEditor::kEnd, false);
         t.context->OnKeyDown(InPlaceTextEditor::kRight, false);
       },
       {"", "", "mi| ", "", "", ""},
       3,
       verse1},
      {"down opens the next verse",
       {},
       key(InPlaceTextEditor::kDown),
       {"", "", "", "", "", ""},
       2,
       verse1 + 1},
      {"up on the first verse stays",
       {},
       key(InPlaceTextEditor::kUp),
       {"", "", "", "", "", ""},
       2,
       verse1},
      {"return opens the next verse at the line's start",
       {},
       [](TextEntry& t) {
         // Return writes "re" with a space and goes down a verse and back to event 0, unlike Down,
         // which stays on the same event.
         t.Type("re");
         t.context->OnKeyDown(InPlaceTextEditor::kReturn, false);
       },
       {"", "", "re| ", "", "", ""},
       0,
       verse1 + 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes before = SaveBytes(score());
    const std::vector<CVerticalEventChunk*> events = Events();
    // Takes "fa|-" apart: the length is 4, so the first 2 characters are the text and the last one
    // is the separator. A list shorter than six leaves the other events without a syllable. These
    // lyrics are set directly, not through the manager, and make no step.
    for (size_t i = 0; i < c.existing.size(); ++i)
      if (!c.existing[i].empty())
        events[i]->SetLyric(
            TLyric(c.existing[i].substr(0, c.existing[i].size() - 2), c.existing[i].back(), 0), 0);
    RelayoutAll();
    context->EnsurePositionCurrent();
    OpenLyric(2);
    c.keys(*this);
    EXPECT_EQ(Syllables(), c.syllables);
    EXPECT_EQ(BoxEvent(), c.boxEvent);
    // A closed box reports kind 0, whatever kind the case names.
    EXPECT_EQ(context->GetTextBoxKind(), c.boxEvent < 0 ? 0 : c.boxKind);
    context->CloseTextBox(true);
    // First everything the keys and the closing wrote is undone, down to an empty history; then
    // the syllables set directly are cleared, which undo knows nothing of. This order gives each
    // case the same start, and the comparison of bytes proves it. It also relies on the chords of
    // the constructor not being in the history.
    while (doc.GetUndoHistory().Undo()) {
    }
    for (CVerticalEventChunk* event : Events()) event->SetLyrics({});
    RelayoutAll();
    context->EnsurePositionCurrent();
    EXPECT_EQ(FirstDifference(SaveBytes(score()), before), "");
  }
}

TEST_F(TextEntry, ReturnOnTheLastVerseOpensNothingAndAnUntouchedBoxWritesNothing) {
  const int steps = CountSteps();
  const Bytes before = SaveBytes(score());
  // Verse 7 is the last one, so Return has nowhere to go and only closes the box. The key still
  // counts as handled, and since nothing was typed no step is made.
  OpenLyric(1, 7);
  EXPECT_TRUE(context->OnKeyDown(InPlaceTextEditor::kReturn, false));
  EXPECT_FALSE(context->HasTextBox());
  EXPECT_EQ(CountSteps(), steps);
  OpenLyric(1, 7);
  Type("ah");
  EXPECT_TRUE(context->OnKeyDown(InPlaceTextEditor::kReturn, false));
  EXPECT_FALSE(context->HasTextBox());
  EXPECT_EQ(Syllables(7), (std::vector<std::string>{"", "ah| ", "", "", "", ""}));
  // With text in it the same Return writes the syllable before closing, in exactly one step.
  EXPECT_EQ(CountSteps(), steps + 1);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(FirstDifference(SaveBytes(score()), before), "");
}

TEST_F(TextEntry, TheCaretBlinksOnTimerThreeAndKeysRestartIt) {
  OpenLyric(0);
  ASSERT_FALSE(view.timers.empty());
  EXPECT_EQ(view.timers.back(), std::make_pair(3, 500));
  EXPECT_TRUE(context->IsCaretShown());
  context->OnTimer(3);
  EXPECT_FALSE(context->IsCaretShown());
  context->OnTimer(3);
  EXPECT_TRUE(context->IsCaretShown());
  // The third tick hides the caret again: shown, hidden, shown, hidden. Without it the check after
  // the Home key would pass even if the key did not bring the caret back.
  context->OnTimer(3);
  const size_t started = view.timers.size();
  context->OnKeyDown(InPlaceTextEditor::kHome, false);
  EXPECT_EQ(view.timers.size(), started + 1);
  EXPECT_TRUE(context->IsCaretShown());
  context->OnKeyDown(27, false);
  // Exactly one stop in the whole test: the key started timer 3 again without stopping it, and
  // only closing the box ended it.
  EXPECT_EQ(view.stopped, std::vector<int>{3});
  // Without a box nothing is taken.
  EXPECT_FALSE(context->OnKeyDown(InPlaceTextEditor::kHome, false));
  EXPECT_FALSE(context->OnChar('a'));
  EXPECT_FALSE(context->OnTextBoxCommand(57634));
}

TEST_F(TextEntry, FreeTextIsInsertedChangedAndDeletedAsOneStepEach) {
  // A place 300 to the right of the staff's left edge and 40 above its top line, in device units
  // and turned into score units by the current zoom. It hits the free space over the staff, not a
  // note.
  const TScaledPoint point = [&] {
    TScaledPoint p;
    const CRect staff = context->GetStaffLineRect(context->GetCurrentStaffLine());
    p.SetFromDevice({staff.left + 300, staff.top - 40}, context->GetZoom());
    return p;
  }();
  const int steps = CountSteps();
  // An empty new box inserts nothing.
  context->OpenTextBoxAt(point);
  context->CloseTextBox(true);
  EXPECT_EQ(CountSteps(), steps);

  CheckNamedStep("new text", "Insert text", [&] {
    context->OpenTextBoxAt(point);
    Type("Allegro");
    // In free text Return starts a new line; in a lyric box the same key moves on to the next
    // verse.
    context->OnKeyDown(InPlaceTextEditor::kReturn, false);
    Type("molto");
    context->CloseTextBox(true);
  });
  // The named check leaves its step undone, so the text is brought back before the next part can
  // change it. The chunk is then searched for by its type, since no pointer to it was kept.
  ASSERT_TRUE(doc.GetUndoHistory().Redo());
  RelayoutAll();
  context->EnsurePositionCurrent();
  CTextChunk* text = nullptr;
  for (CMeasureChunk* chunk : Measure(0).GetChunks())
    if (auto* found = dynamic_cast<CTextChunk*>(chunk)) text = found;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetTextBlock().lines, (std::vector<std::string>{"Allegro", "molto"}));
  ASSERT_NE(context->FindItemOf(*text), nullptr);

  CheckOneStep("text changed", [&] {
    context->OpenTextBoxOnText({0, 0}, context->FindItemOf(*text));
    // The chunk is marked as being edited for as long as its box is open, and the mark must be
    // gone after closing.
    EXPECT_TRUE(text->IsEditing());
    // Page Down and then End put the caret behind the last line wherever opening the box left it,
    // so the "!" lands after "molto".
    context->OnKeyDown(InPlaceTextEditor::kPageDown, false);
    context->OnKeyDown(InPlaceTextEditor::kEnd, false);
    Type("!");
    context->CloseTextBox(true);
    EXPECT_FALSE(text->IsEditing());
    EXPECT_EQ(text->GetTextBlock().lines.back(), "molto!");
  });
  RelayoutAll();
  context->EnsurePositionCurrent();
  CheckOneStep("text emptied", [&] {
    context->OpenTextBoxOnText({0, 0}, context->FindItemOf(*text));
    // True as the second argument extends the selection while the caret moves. Command 57632 then
    // removes what is selected. Closing an existing text that was emptied is a step, whereas
    // closing a new box that stayed empty was none.
    context->OnKeyDown(InPlaceTextEditor::kPageUp, true);
    context->OnKeyDown(InPlaceTextEditor::kHome, true);
    context->OnTextBoxCommand(57632);
    context->CloseTextBox(true);
  });
}

TEST_F(TextEntry, EditCommandsInABoxUseTheTextClipboard) {
  const int steps = CountSteps();
  OpenLyric(0);
  Type("Glo");
  // From behind the last letter, an extending Home selects all of "Glo", which is what the first
  // command then puts on the clipboard. The second one also takes it out of the box.
  context->OnKeyDown(InPlaceTextEditor::kHome, true);
  EXPECT_TRUE(context->OnTextBoxCommand(57634));
  EXPECT_EQ(nv::GetClipboardText(), "Glo");
  EXPECT_TRUE(context->OnTextBoxCommand(57635));
  EXPECT_EQ(context->GetTextBox()->GetTextBlock().lines[0], "");
  // The carriage return and line feed together count as one break, so the pasted text makes two
  // lines, not three, even in a lyric box.
  nv::PutClipboardText("ri\r\na");
  EXPECT_TRUE(context->OnTextBoxCommand(57637));
  EXPECT_EQ(context->GetTextBox()->GetTextBlock().lines, (std::vector<std::string>{"ri", "a"}));
  // Commands the box does not know go on to the view.
  EXPECT_FALSE(context->OnTextBoxCommand(32807));
  // Typing, cutting and pasting change only the box. The score gets no step as long as the box is
  // open.
  EXPECT_EQ(CountSteps(), steps);

  // The menu's Copy, Cut and Delete meet the box, not the selected notes:
  // the score clipboard keeps what it held.
  CScoreClipboard clipboard;
  context->SetClipboard(&clipboard);
  for (CVerticalEventChunk* event : Events())
    if (CDurationChunk* voice = event->GetVoiceChunk(0)) voice->Select();
  // Fills the score clipboard with all the notes while the box is still open. The notes stay
  // selected, so a command that went past the box would have something to copy, cut or delete.
  ASSERT_TRUE(CopySelectionToClipboard(score(), clipboard));
  // Pointer and bytes are both kept: the one shows that the contents were not replaced, the other
  // that they were not altered.
  const CPart* held = clipboard.GetPart();
  const Bytes heldBytes = SaveBytes(*clipboard.GetScore());
  // The caret stands behind the pasted "a" on the second line, and Home goes to the start of that
  // line only, so "ri" is not selected.
  context->OnKeyDown(InPlaceTextEditor::kHome, true);
  context->CopySelection();
  EXPECT_EQ(nv::GetClipboardText(), "a");
  context->CutSelection();
  context->DeleteSelection();
  EXPECT_EQ(clipboard.GetPart(), held);
  EXPECT_EQ(FirstDifference(SaveBytes(*clipboard.GetScore()), heldBytes), "");
  // All six events are still there although their notes were selected when Cut and Delete ran.
  EXPECT_EQ(Events().size(), 6u);
  EXPECT_EQ(CountSteps(), steps);
}

// A right click in the box runs the text-style dialog over it, the box
// parked meanwhile, and the chosen style becomes the box's; a right click
// outside writes the box back.
TEST_F(TextEntry, ARightClickInTheBoxChoosesItsStyleAndOutsideClosesIt) {
  nv::test::QtApp<QGuiApplication>();
  QImage page(4000, 4000, QImage::Format_RGB32);
  CDC dc(&page);
  TScaledPoint point;
  const CRect staff = context->GetStaffLineRect(context->GetCurrentStaffLine());
  point.SetFromDevice({staff.left + 300, staff.top - 40}, context->GetZoom());
  bool parkedWhileRunning = false;
  int offered = -1;
  bool fixed = false;
  // Stands in for the dialog: it notes what the form offers and the state of the context while it
  // runs, then picks style 2 and returns true for accepted. During the call the context must
  // report a parked box and no open one.
  context->SetTextStyleDialog([&](CTextStylesForm& form, const std::string&) {
    parkedWhileRunning = context->HasParkedTextBox() && !context->HasTextBox();
    offered = form.GetCurrent();
    fixed = form.IsFixedStyle();
    form.SetCurrent(2);
    return true;
  });

  context->OpenTextBoxAt(point);
  Type("Allegro");
  // The box is drawn once before its rectangle is read, and the click is aimed at the middle of
  // that rectangle. The lyric box further down follows the same order.
  context->DrawTextBox(dc);
  const CRect box = context->GetTextBox()->GetRect();
  EXPECT_TRUE(context->TextBoxRightClick(box.CenterPoint()));
  EXPECT_TRUE(parkedWhileRunning);
  EXPECT_EQ(offered, 0);
  EXPECT_FALSE(fixed);
  ASSERT_TRUE(context->HasTextBox());
  EXPECT_FALSE(context->HasParkedTextBox());
  // The box is open again with the chosen style and the typed text unharmed. So far this lives in
  // the box alone; the step comes with the click outside.
  EXPECT_EQ(context->GetTextBox()->GetTextBlock().style, 2);
  EXPECT_EQ(context->GetTextBox()->GetTextBlock().lines[0], "Allegro");
  const int steps = CountSteps();
  // A point 300 beyond the lower right corner is outside. The click is taken, closes the box and
  // writes the text as one insert step that already carries style 2.
  EXPECT_TRUE(context->TextBoxRightClick({box.right + 300, box.bottom + 300}));
  EXPECT_FALSE(context->HasTextBox());
  EXPECT_EQ(CountSteps(), steps + 1);
  EXPECT_EQ(LastStepName(), "Insert text");
  CTextChunk* text = nullptr;
  for (CMeasureChunk* chunk : Measure(0).GetChunks())
    if (auto* found = dynamic_cast<CTextChunk*>(chunk)) text = found;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetTextBlock().style, 2);
  // Written back, the text was measured for the layout.
  EXPECT_GT(text->GetTextWidth(), 0);

  // A lyric box offers its style fixed.
  OpenLyric(0);
  context->DrawTextBox(dc);
  EXPECT_TRUE(context->TextBoxRightClick(context->GetTextBox()->GetRect().CenterPoint()));
  EXPECT_TRUE(fixed);
  // Passes in either of two cases: the click was not taken, or it was taken and the box is closed.
  // It fails only when a click outside is taken and leaves the box open.
  EXPECT_FALSE(context->TextBoxRightClick({0, 0}) && context->HasTextBox());
}

TEST_F(TextEntry, TheOpenBoxDrawsItsTextSelectionAndCaretOverThePage) {
  // Fonts are measured and drawn through the GUI application.
  nv::test::QtApp<QGuiApplication>();
  // About 100 % on the screen.
  context->SetZoom(5.0);
  context->EnsurePositionCurrent();
  OpenLyric(1);
  Type("Hallo");
  // Two extending steps to the left from the end of "Hallo" select "lo", the two letters looked
  // for in grey below.
  context->OnKeyDown(InPlaceTextEditor::kLeft, true);
  context->OnKeyDown(InPlaceTextEditor::kLeft, true);
  const CRect staff = context->GetStaffLineRect(context->GetCurrentStaffLine());
  const CRect area(staff.left - 40, staff.top - 60, staff.left + 860, staff.bottom + 300);
  QImage page(area.Width(), area.Height(), QImage::Format_RGB32);
  page.fill(Qt::white);
  CDC dc(&page);
  // Moves the upper left corner of the area to pixel (0, 0), since the image is only as large as
  // the area. For the same reason the pixel loop subtracts the area's corner from each point.
  dc.SetViewportOrg(-area.left, -area.top);
  // The page goes first and the box over it; the other way round the page would paint across the
  // box.
  context->Draw(dc, area);
  context->DrawTextBox(dc);
  if (const char* folder = std::getenv("NV_DIALOG_SHOTS"))
    page.save(QString::fromStdString((std::filesystem::path(folder) / "text_box.png").string()));

  // Inside the box: dark text and the grey of the two selected letters.
  const CRect box = context->GetTextBox()->GetRect();
  ASSERT_FALSE(box.IsRectEmpty());
  int dark = 0;
  int grey = 0;
  // Counts pixels instead of comparing pictures, because the shape of the letters depends on the
  // installed fonts. Dark means a grey value under 80, while the selection must have exactly its
  // own grey. More than 10 of each is enough to show that both were drawn.
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      const QRgb pixel = page.pixel(x - area.left, y - area.top);
      dark += qGray(pixel) < 80 ? 1 : 0;
      grey += pixel == qRgb(0xAA, 0xAA, 0xAA) ? 1 : 0;
    }
  EXPECT_GT(dark, 10);
  EXPECT_GT(grey, 10);
  // The syllable under the box is not drawn twice: the event's verse is
  // the edited one.
  EXPECT_EQ(Events()[1]->GetEditedVerse(), 0);
  // The caret inverts: drawn twice it leaves the picture as it was.
  InPlaceTextEditor caret = *context->GetTextBox();
  // Works on a copy of the editor, which leaves the open box as it is, and compares with a copy of
  // the image taken after the text was drawn. The first DrawCaret must change the picture, the
  // second restore it pixel for pixel.
  const QImage before = page.copy();
  caret.DrawCaret(dc, score().GetTextStyles());
  EXPECT_NE(page, before);
  caret.DrawCaret(dc, score().GetTextStyles());
  EXPECT_EQ(page, before);
  context->OnKeyDown(27, false);
  // -1 means that no verse is being edited. Were the mark to stay after closing, the event would
  // go on leaving out this syllable when it is drawn.
  EXPECT_EQ(Events()[1]->GetEditedVerse(), -1);
}

}  // namespace
