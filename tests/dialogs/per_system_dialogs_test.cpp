// The per-system dialogs without their windows: the question before a move
// and the navigation buttons, the list's cells, the System Manager's part
// records, capabilities and applying, and the Spacing dialog's units and
// live preview; over laid-out parts on Letter pages, each apply checked to
// be one undo step that gives the saved bytes back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../editor/editor_command_fixture.h"
#include "dialogs/instrument_templates_form.h"
#include "dialogs/part_records.h"
#include "dialogs/per_system_session.h"
#include "dialogs/relink_model.h"
#include "dialogs/scroll_list_cells.h"
#include "dialogs/spacing_model.h"
#include "dialogs/system_manager_model.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "model/instrument_names.h"
#include "model/instrument_templates.h"
#include "notation/clef_chunk.h"
#include "notation/slur_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/checked_message_box.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "support/note_builder.h"
#include "support/quiet_edit_view.h"
#include "support/score_skeleton.h"
#include "support/test_support.h"

namespace {

using nv::test::AddChord;
using nv::test::SaveBytes;

using CQuietView = nv::test::CQuietEditView;

// Answers the checked message boxes and the plain ones with scripts, and
// keeps what they were asked.
struct TScriptedBoxes {
  int answer = IDCANCEL;
  int tick = 0;
  std::vector<std::string> asked;
  std::vector<std::string> messages;
  CheckedMessageBoxDialog oldChecked;
  MessageBoxHandler oldPlain;
  // Both handlers capture this object's address, so it must stay in place while they are
  // installed. The handlers found at construction are kept and put back by the destructor, which
  // lets one test's script end with its scope.
  TScriptedBoxes() {
    oldChecked = SetCheckedMessageBoxDialog([this](TCheckedMessageBoxRequest& request) {
      asked.push_back(request.message);
      // The members are read when a box is asked for, not when the handler is installed, so a test
      // can change the answer and the tick between two questions.
      request.checkState = tick;
      return answer;
    });
    oldPlain = SetMessageBoxHandler([this](const std::string& text, unsigned) {
      messages.push_back(text);
      return IDOK;
    });
  }
  ~TScriptedBoxes() {
    SetCheckedMessageBoxDialog(oldChecked);
    SetMessageBoxHandler(oldPlain);
  }
};

// The session of a dialog that counts its applies and reloads.
class CCountingSession : public CPerSystemSession {
 public:
  using CPerSystemSession::CPerSystemSession;
  // Clears the pending flag as well as counting, so that a session asked again after an apply has
  // nothing left to ask about.
  void ApplyChanges() override {
    ++applied;
    SetPending(false);
  }
  void Refresh() override { ++refreshed; }
  int applied = 0;
  int refreshed = 0;
};

TEST(PerSystemSession, PendingEditsBeforeAMoveFollowPreferenceAndAnswer) {
  struct Case {
    const char* name;
    int32_t preference;
    bool pending;
    int answer;
    int tick;
    bool moves, applies, asks;
    int32_t preferenceAfter;
  };
  // Preference 0 asks, 1 applies and 2 discards. A ticked Yes stores 1 and a ticked No stores 2,
  // but a ticked Cancel leaves 0, since a cancelled move must not be remembered. The rows that
  // expect no question carry IDCANCEL, so a box shown by mistake would also block the move and
  // fail the row.
  const Case cases[] = {
      {"nothing pending", 0, false, IDCANCEL, 0, true, false, false, 0},
      {"remembered apply", 1, true, IDCANCEL, 0, true, true, false, 1},
      {"remembered discard", 2, true, IDCANCEL, 0, true, false, false, 2},
      {"asked, apply", 0, true, IDYES, 0, true, true, true, 0},
      {"asked, apply for good", 0, true, IDYES, 1, true, true, true, 1},
      {"asked, discard", 0, true, IDNO, 0, true, false, true, 0},
      {"asked, discard for good", 0, true, IDNO, 1, true, false, true, 2},
      {"asked, cancel", 0, true, IDCANCEL, 1, false, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New settings for each row: a ticked answer writes the preference, which would otherwise
    // carry over into the next row.
    nv::test::TScratchFolder scratch{"per_system"};
    nv::CProfileStore store(scratch.dir / "settings.ini");
    IPropertiesOwner settings(store);
    DefineProgramPreferencesTree(settings);
    settings.SetPrefInt(nv::opt::kPrevNextButtonAction, c.preference);
    TScriptedBoxes boxes;
    boxes.answer = c.answer;
    boxes.tick = c.tick;
    CCountingSession session(&settings);
    session.SetPending(c.pending);
    EXPECT_EQ(session.QueryApplyChanges(), c.moves);
    EXPECT_EQ(session.applied, c.applies ? 1 : 0);
    EXPECT_EQ(boxes.asked.size(), c.asks ? 1u : 0u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves its remainder open.
    if (c.asks) EXPECT_EQ(boxes.asked[0].rfind("Some changes were done.", 0), 0u);
    EXPECT_EQ(settings.GetPrefInt(nv::opt::kPrevNextButtonAction), c.preferenceAfter);
    // A discard drops the edits: the next question finds none.
    if (c.answer == IDNO && c.asks) EXPECT_FALSE(session.IsPending());
  }
}

// Two parts: the first of two staves over nine bars in three lines, the
// second of one staff over three bars in one line.
class PerSystemTest : public nv::test::EditorCommandTest {
 public:
  // The score is laid out before the edit context is built on it, and the position is resolved
  // last, because the current line exists only once the bars have been broken into lines. The part
  // with two staves is made first and so has part index 0.
  PerSystemTest() : store(scratch.dir / "settings.ini"), settings(store) {
    DefineProgramPreferencesTree(settings);
    part = MakePart(2, std::vector<int32_t>(9, 21000));
    other = MakePart(1, std::vector<int32_t>(3, 21000));
    part->GetSystemManager()->GetStaff(0)->SetName("Flute");
    part->GetSystemManager()->GetStaff(1)->SetName("Oboe");
    RelayoutAll();
    editor = std::make_unique<CScoreEditContext>(score(), manager(), &view);
    editor->ResolveCurrentPosition();
  }
  // Looks the measure up again on each call, so tests can use it after an undo or a relink has put
  // another measure object at that place.
  CMeasure& M(int bar, int staff) {
    return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }

  // The order of these members matters. They are initialised from top to bottom, and the store
  // needs the folder just as the settings need the store. They are destroyed in reverse, so the
  // edit context goes before the view and the settings it was given.
  nv::test::TScratchFolder scratch{"per_system"};
  nv::CProfileStore store;
  IPropertiesOwner settings;
  CQuietView view;
  CPart* part = nullptr;
  CPart* other = nullptr;
  std::unique_ptr<CScoreEditContext> editor;
};

TEST_F(PerSystemTest, NavigationButtonsFollowEveryMove) {
  // The steps below count on three lines that begin at bars 0, 3 and 6; another layout would make
  // their line numbers meaningless, so the test stops here if it differs.
  ASSERT_EQ(LineStarts(*part), (std::vector<std::vector<int>>{{0, 3, 6}}));
  CEditContextNavigator navigator(*editor);
  CCountingSession session(&settings);
  session.SetNavigator(&navigator);
  using Enabling = std::array<bool, kSystemMoveCount>;
  // previous part, page, system; next system, page, part
  EXPECT_EQ(session.NavigationEnabling(true), (Enabling{false, false, false, true, true, true}));
  EXPECT_EQ(session.NavigationEnabling(false), Enabling{});
  struct Step {
    TSystemMove move;
    int part, line;
    Enabling after;
  };
  const Step steps[] = {
      {TSystemMove::kNextSystem, 0, 1, {false, false, true, true, true, true}},
      {TSystemMove::kNextSystem, 0, 2, {false, false, true, true, true, true}},
      {TSystemMove::kNextPart, 1, 0, {true, true, true, false, false, false}},
      {TSystemMove::kPreviousSystem, 0, 2, {false, false, true, true, true, true}},
      {TSystemMove::kNextSystem, 1, 0, {true, true, true, false, false, false}},
  };
  int refreshes = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.move));
    session.Navigate(step.move);
    EXPECT_EQ(session.refreshed, ++refreshes);
    EXPECT_EQ(editor->GetCurrentPartIndex(), step.part);
    EXPECT_EQ(editor->GetCurrentLineIndex(), step.line);
    EXPECT_EQ(session.NavigationEnabling(true), step.after);
  }
}

TEST(ScrollListCells, ColumnsCellsAndTheEditorsPlace) {
  const std::vector<int> tabs = {20, 110, 150};
  struct Case {
    int x, column;
  };
  // A tab stop belongs to the column on its right: x = 19 is still column 0 and x = 20 is column
  // 1. Past the last stop, at 150, the final column has no end, so 4000 is column 3 too.
  for (const Case c : {Case{0, 0}, {19, 0}, {20, 1}, {149, 2}, {150, 3}, {4000, 3}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(ListColumnAt(tabs, c.x), c.column);
  }
  // Tab stops count from the row's left edge, not from the window's. With the row starting at 10,
  // the stop at 20 ends column 0 at 30 and the stop at 150 starts column 3 at 160.
  const CRect row(10, 40, 400, 56);
  // Beside the last tab stop the last column runs to the row's right edge.
  EXPECT_EQ(ListCellRect(tabs, 3, row), CRect(160, 40, 400, 56));
  EXPECT_EQ(ListCellRect(tabs, 0, row), CRect(10, 40, 30, 56));
  EXPECT_EQ(ListCellRect(tabs, 2, row), CRect(120, 40, 160, 56));
  // The editor is 2 pixels larger than the cell on the left, top and bottom, but ends 3 pixels
  // before its right edge: 160 becomes 157.
  EXPECT_EQ(ListEditorRect(CRect(120, 40, 160, 56)), CRect(118, 38, 157, 58));
  // Without tab stops the whole row is one column.
  EXPECT_EQ(ListColumnAt({}, 500), 0);
}

TEST(ScrollListCells, TextsTooWideEndInAnEllipsis) {
  // Every byte is 5 pixels wide, so a two-byte character is 10.
  const auto extent = [](std::string_view text) { return static_cast<int>(text.size()) * 5; };
  struct Case {
    const char* text;
    int width;
    const char* shown;
  };
  // The ellipsis takes 15 pixels. At width 40 that leaves 25, room for the five letters of
  // "Violo"; at 39 it leaves 24 and the fifth letter no longer fits. A width above zero that is
  // too small for the ellipsis still shows it whole, and only width 0 gives an empty text.
  const Case cases[] = {
      {"Violin", 30, "Violin"},
      {"Violoncello", 40, "Violo..."},
      {"Violoncello", 39, "Viol..."},
      {"Violoncello", 16, "..."},  // narrower than "..." itself
      {"Violoncello", 3, "..."},
      {"Violoncello", 0, ""},
      {"\xc3\x89tude", 30, "\xc3\x89tude"},
      {"\xc3\x89tude", 29, "\xc3\x89..."},  // never half of a character
      {"\xc3\x89tude", 24, "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + std::string(" in ") + std::to_string(c.width));
    EXPECT_EQ(CutListText(c.text, c.width, extent), c.shown);
  }
}

TEST(ScrollListCells, InkOfACell) {
  const TListCellStyle black{0, true}, red{255, true}, greyRow{0, false}, greyColumn{0, false};
  struct Case {
    const char* name;
    int flags;
    bool listEnabled;
    TListCellStyle row, column;
    bool selected;
    TListInk ink;
  };
  // The rows differ from "plain" in one or two inputs, so a failure points at one rule. A disabled
  // list overrides everything else. Selection replaces black with the highlight ink, but a red row
  // keeps its colour. Adding 8 to the flags (0x1D) keeps the colour of a selected cell, and adding
  // 2 (0x17) lets an enabled column make up for a disabled row.
  const Case cases[] = {
      {"disabled list", 0x15, false, black, black, false, {TListInk::kGrayText, 0}},
      {"plain", 0x15, true, black, black, false, {TListInk::kColour, 0}},
      {"selected", 0x15, true, black, black, true, {TListInk::kHighlightText, 0}},
      {"selected keeps colour", 0x1D, true, black, black, true, {TListInk::kColour, 0}},
      {"row colour wins when selected", 0x15, true, red, black, true, {TListInk::kColour, 255}},
      {"column colour without bit 1", 0x10, true, red, black, false, {TListInk::kColour, 0}},
      {"disabled row, both needed", 0x15, true, greyRow, black, false, {TListInk::kGrayText, 0}},
      {"disabled row, either enough", 0x17, true, greyRow, black, false, {TListInk::kColour, 0}},
      {"disabled column", 0x15, true, black, greyColumn, false, {TListInk::kGrayText, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListCellInk(c.flags, c.listEnabled, c.row, c.column, c.selected), c.ink);
  }
  // Whether a disabled row is drawn as selected depends on the flags: not with 0x15, but with
  // 0x10. The third call has an enabled row and still answers no, because its second argument is
  // false.
  EXPECT_FALSE(IsListRowDrawnSelected(0x15, true, true, greyRow));
  EXPECT_TRUE(IsListRowDrawnSelected(0x10, true, true, greyRow));
  EXPECT_FALSE(IsListRowDrawnSelected(0x10, false, true, black));
}

// ---------------------------------------------------------------- part records

TEST_F(PerSystemTest, PartRecordsKeepNormalOrderAndChooseNames) {
  CSystemManager& bars = *part->GetSystemManager();
  bars.InsertStaff(0, CStaff::kOssiaBelow, 1)->CreateMeasuresForAllBars();  // never listed
  // Position 3 counts the ossia just inserted at 1, so the staves are now Flute, ossia, Oboe and
  // the new one. The records skip the ossia, which is why record 1 is "Oboe" although that staff
  // stands at position 2.
  bars.InsertStaff(0, CStaff::kNormal, 3)->CreateMeasuresForAllBars();
  bars.GetStaff(3)->SetName("flute");
  TPartRecordList list;
  list.BuildFromPart(*part);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list[1].name, "Oboe");
  EXPECT_TRUE(list.IsFirstOccurrence(1));
  EXPECT_FALSE(list.IsFirstOccurrence(2));  // "flute" after "Flute"

  TPartRecordList line;
  line.BuildFromPart(*part);
  line.BuildFromPart(*part);  // rebuilding starts afresh
  EXPECT_EQ(line.GetCount(), 3);

  // Inserting by normal index keeps the ascending order; a present index
  // answers its record.
  TPartRecordList sparse;
  sparse.BuildFromPart(*part);
  EXPECT_EQ(sparse.InsertByNormalIndex(1), 1);
  // The part has normal staves 0 to 2, so index 7 names none and is refused with -1.
  EXPECT_EQ(sparse.InsertByNormalIndex(7), -1);

  CInstrumentTemplates templates = CInstrumentTemplates::MakeEmpty();
  const int harp = templates.AddDefault();
  templates.GetTemplate(harp).SetName("Harp");
  templates.GetTemplate(harp).SetAbbreviation("Hp.");
  templates.GetTemplate(harp).program = 46;
  // The abbreviation comes before the name in this call. The program 73 set next, for voice 2
  // only, lets the test see that single voices are copied too.
  list.SetNames(0, "Fl.", "Flute");
  list.SetVoiceProgram(0, 2, 73);
  list[0].templateIndex = 5;
  // Another row's name in another case copies its facts.
  EXPECT_TRUE(list.ChooseName(1, "FLUTE", templates));
  EXPECT_EQ(list[1].name, "Flute");
  EXPECT_EQ(list[1].abbreviation, "Fl.");
  EXPECT_EQ(list[1].templateIndex, 5);
  EXPECT_EQ(list[1].programs[2], 73);
  // A name found among the templates brings its abbreviation and sets the four voices to the
  // template's one program, whereas a name taken from another row copies that row's programs voice
  // by voice. The row takes the stored spelling "Harp", not the typed one.
  EXPECT_TRUE(list.ChooseName(2, "harp", templates));
  EXPECT_EQ(list[2].name, "Harp");
  EXPECT_EQ(list[2].abbreviation, "Hp.");
  EXPECT_EQ(list[2].programs, (std::array<int32_t, 4>{46, 46, 46, 46}));
  EXPECT_FALSE(list.ChooseName(2, "Tuba", templates));
  // Ignoring case has to work beyond ASCII: the two names begin with the two-byte forms of a
  // capital and a small accented E.
  EXPECT_TRUE(SamePartName("\xc3\x89tude", "\xc3\xa9TUDE"));
  EXPECT_FALSE(SamePartName("Flute", "Flutes"));
}

// ---------------------------------------------------------------- System Manager

TEST(SystemManagerCapabilities, TableWithTheScopesOverrides) {
  struct Case {
    int32_t controlling, scope;
    bool staff, voice, names, insert, remove;
  };
  // In "Active", names open up once the scope is the part or wider, and staff visibility closes
  // for the super system. In "Super" neither kind of visibility can be changed, while names,
  // inserting and removing are open even for the system scope.
  const Case cases[] = {
      {kSmActive, kSmScopeSystem, true, true, false, false, false},
      {kSmActive, kSmScopeSystemOn, true, true, false, false, false},
      {kSmActive, kSmScopePart, true, true, true, false, false},
      {kSmActive, kSmScopeAll, true, true, true, false, false},
      {kSmActive, kSmScopeSuperSystem, false, true, true, false, false},
      {kSmSuper, kSmScopeSystem, false, false, true, true, true},
      {kSmSuper, kSmScopeSuperSystem, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.controlling) + "/" + std::to_string(c.scope));
    const TSystemManagerCapabilities caps = SystemManagerCapabilities(c.controlling, c.scope);
    EXPECT_EQ(caps.staffVisibility, c.staff);
    EXPECT_EQ(caps.voiceVisibility, c.voice);
    EXPECT_EQ(caps.names, c.names);
    EXPECT_EQ(caps.insertAbove && caps.insertBelow, c.insert);
    EXPECT_EQ(caps.remove, c.remove);
    EXPECT_TRUE(caps.voiceColumns && caps.voicesBox);
  }
}

TEST(SystemManagerNames, AbbreviationOfATypedName) {
  // Up to 15 characters stay as they are; a longer name becomes its first 14 and a full stop.
  // "Contrabassoon 12" has 16, and its 14th is the space, hence the space before the stop. The
  // last case has 15 characters in 30 bytes and is kept whole, so characters are counted and not
  // bytes.
  EXPECT_EQ(AbbreviationOfName("Violin"), "Violin");
  EXPECT_EQ(AbbreviationOfName("Contrabassoon 12"), "Contrabassoon .");  // 16 characters
  EXPECT_EQ(AbbreviationOfName("Bass Clarinet in Bb"), "Bass Clarinet .");
  EXPECT_EQ(AbbreviationOfName("Twentycharacters1234"), "Twentycharacte.");
  EXPECT_EQ(AbbreviationOfName("\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89"
                               "\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89"),
            "\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89"
            "\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89");  // 15 kept
}

class SystemManagerTest : public PerSystemTest {
 public:
  // The data loss warning is switched off so that applying does not stop for a question; the test
  // that needs the question turns it on again. The rows are computed from the loaded model, so
  // LoadModel has to come first.
  SystemManagerTest() : model(*editor, &settings) {
    settings.SetPrefBool(nv::opt::kWarnDataLoss, false);
    model.LoadModel(true);
    model.ComputeRows();
  }
  CSystemManagerModel model;
};

TEST_F(SystemManagerTest, RowsFlagsAndButtons) {
  ASSERT_EQ(model.GetRowCount(), 3);
  EXPECT_EQ(model.GetFirstRow(), 0);
  // The rows cover the whole score, but records exist only for staves of the current part. Row 2
  // belongs to the other part and so has no record, which RecordOfRow reports as -1.
  EXPECT_EQ(model.GetRowFlags(2) & kSmRowOtherPart, kSmRowOtherPart);
  EXPECT_EQ(model.RecordOfRow(2), -1);
  EXPECT_EQ(model.GetRowFlags(0) & kSmRowChecked, kSmRowChecked);
  EXPECT_EQ(model.RowText(0).substr(0, 7), "\tFlute\t");
  EXPECT_EQ(model.RowText(2), "\tPiano\tPiano\t\t\t\t");  // other parts show no programs
  // Active: no inserting or removing; Super: both, while another staff of
  // the part stays checked.
  EXPECT_FALSE(model.CanInsert(0));
  EXPECT_FALSE(model.CanRemove(0));
  model.SetControlling(kSmSuper);
  EXPECT_TRUE(model.CanInsert(0));
  EXPECT_TRUE(model.CanRemove(0));
  EXPECT_FALSE(model.CanInsert(2));  // another part's row
  EXPECT_EQ(model.GetRowFlags(0) & kSmRowNoStaffBox, kSmRowNoStaffBox);
  model.SetControlling(kSmActive);
  model.SetStaffInSystem(1, false);
  EXPECT_EQ(model.GetRowFlags(1) & kSmRowChecked, 0);
  EXPECT_TRUE(model.IsSomethingHidden());
  model.SetControlling(kSmSuper);
  // Unchecking was a check mark too: both staves stay checked in "Super".
  EXPECT_TRUE(model.CanRemove(0));
}

TEST_F(SystemManagerTest, CommittedNamesAndTheirAbbreviations) {
  model.SetScope(kSmScopeAll);
  const std::vector<std::string> items = model.NameEditorItems();
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[0], "Add New Part...");
  EXPECT_EQ(items[1], "Flute");
  // Gives record 0 a program before its name is chosen for record 1, so that the copied 40 shows
  // that the programs come along with the name.
  model.CommitVoice(0, 1, 40);
  // Blanks around the typed text are dropped and case is ignored, so this finds "Flute" and takes
  // that spelling.
  model.CommitName(1, "  flute ", items);  // another row's, in another case
  EXPECT_EQ(model.GetPartList()[1].name, "Flute");
  EXPECT_EQ(model.GetPartList()[1].programs[1], 40);
  // This name matches no entry, so it is kept as typed and the abbreviation is derived from it: 20
  // characters are cut to "A twenty char " and a full stop.
  model.CommitName(0, "A twenty char name!!", items);
  EXPECT_EQ(model.GetPartList()[0].name, "A twenty char name!!");
  EXPECT_EQ(model.GetPartList()[0].abbreviation, "A twenty char .");
  EXPECT_TRUE(model.IsPending());
  // Committing a name or a program also switches on the matching apply flag, so the user need not
  // tick it.
  EXPECT_TRUE(model.applyNames && model.applyVoices);
}

TEST_F(SystemManagerTest, EachScopeIsOneUndoStep) {
  // The second staff's first voice plays transposed; applying names lets it
  // follow the staff again, inside the step.
  CStaff* oboe = part->GetSystemManager()->GetStaff(1);
  TStaffVoiceRecord setup = oboe->GetVoiceRecord(0);
  setup.transposition = -2;
  oboe->SetVoiceRecord(0, setup);
  struct Case {
    const char* name;
    int32_t scope;
    bool visibility;
    int staves;          // after the apply
    int hiddenMeasures;  // of the second staff
  };
  // The position is on the first line, bars 0 to 2. "System" therefore hides the second staff in 3
  // bars, and "System +", which runs on to the end of the part, in 9. "All" does not hide the
  // unchecked staff but deletes it, leaving one. The last two rows hide nothing, one because of
  // its scope and one because visibility is not applied.
  const Case cases[] = {
      {"System", kSmScopeSystem, true, 2, 3},
      {"System +", kSmScopeSystemOn, true, 2, 9},
      {"Score \\ Part", kSmScopePart, true, 2, 9},
      {"All", kSmScopeAll, true, 1, 0},
      {"Super System writes no visibility", kSmScopeSuperSystem, true, 2, 0},
      {"names only", kSmScopePart, false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.LoadModel(true);
    model.ComputeRows();
    model.SetScope(c.scope);
    model.CommitName(1, "Clarinet", model.NameEditorItems());
    model.SetStaffInSystem(1, false);
    // The flag is a plain field that a test can set against the scope, so the clamp is called
    // after it to bring the flags back to what the scope allows.
    model.applyVisibility = c.visibility;
    model.ClampApplyFlags();
    CheckNamedStep(c.name, "System manager changes", [&] {
      // Inside a lambda a failed ASSERT leaves the lambda only, not the test, so the loop still
      // goes on to the remaining scopes.
      ASSERT_EQ(model.ApplyEdits(true), CSystemManagerModel::kApplyDone);
      const CSystemManager& bars = *part->GetSystemManager();
      EXPECT_EQ(bars.GetStaffCount(), c.staves);
      // After "All" the second staff no longer exists, and looking up its measures or names would
      // reach past the last staff.
      if (c.staves == 2) {
        int hidden = 0;
        for (int b = 0; b < 9; ++b) hidden += M(b, 1).IsShown() ? 0 : 1;
        EXPECT_EQ(hidden, c.hiddenMeasures);
        // "System" and "System +" in "Active" write no names.
        const bool names = c.scope != kSmScopeSystem && c.scope != kSmScopeSystemOn;
        EXPECT_EQ(bars.GetStaff(1)->GetDisplayName(), names ? "Clarinet" : "Oboe");
        EXPECT_EQ(bars.GetStaff(1)->GetVoiceRecord(0).transposition,
                  names ? TStaffVoiceRecord::kNoTransposition : -2);
      }
    });
    editor->ResolveCurrentPosition();
    // The step has been undone by now. The transposition must be back at -2, which shows that
    // clearing it belonged to the same step as the names.
    EXPECT_EQ(part->GetSystemManager()->GetStaff(1)->GetVoiceRecord(0).transposition, -2);
  }
}

// Voice 2 of the first staff plays in every bar beside voice 1; its box is
// unticked over the second line (bars 3 to 5), and each scope hides it in
// its bars only, as one step.
TEST_F(SystemManagerTest, UntickedVoicesAreHiddenByScope) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  std::vector<CStemChunk*> first, second;
  for (int b = 0; b < 9; ++b) {
    first.push_back(AddChord(direct, M(b, 0), 0, 0, 4, {{2}}));
    second.push_back(AddChord(direct, M(b, 0), 0, 1, 4, {{6}}));
  }
  RelayoutAll();
  editor->ResolveCurrentPosition();
  // Moves to the second line so that the scopes can be told apart at both ends: "System" covers
  // bars 3 to 5, "System +" runs from 3 to 8, and the part scopes also reach back to bar 0.
  editor->GoNextSystem();
  struct Case {
    const char* name;
    int32_t scope;
    int firstHidden, lastHidden;
  };
  const Case cases[] = {
      {"System", kSmScopeSystem, 3, 5},
      {"System +", kSmScopeSystemOn, 3, 8},
      {"Score \\ Part", kSmScopePart, 0, 8},
      {"All", kSmScopeAll, 0, 8},
  };
  for (const Case& c : cases) {
    model.LoadModel(true);
    model.ComputeRows();
    model.SetScope(c.scope);
    ASSERT_TRUE(model.IsVoicePresent(0, 1));
    model.SetVoiceShown(0, 1, false);
    model.applyVisibility = true;
    CheckNamedStep(c.name, "System manager changes", [&] {
      ASSERT_EQ(model.ApplyEdits(true), CSystemManagerModel::kApplyDone);
      for (int b = 0; b < 9; ++b) {
        SCOPED_TRACE(b);
        // Both chords start at the same place in the bar and share its first vertical event, so
        // one lookup gives both voices. Voice 0 has to stay visible in bars where voice 1 is
        // hidden.
        const CVerticalEventChunk* ve = M(b, 0).GetNextVerticalEvent(nullptr);
        ASSERT_NE(ve, nullptr);
        EXPECT_FALSE(ve->GetVoiceChunk(0)->IsHidden());
        EXPECT_EQ(ve->GetVoiceChunk(1)->IsHidden(), b >= c.firstHidden && b <= c.lastHidden);
      }
    });
    editor->ResolveCurrentPosition();
    // Undo restores the score, while the tick lives in the model, so it is set back before the
    // next scope is tried.
    model.SetVoiceShown(0, 1, true);
  }
}

// "All" keeps a staff whose music starts late with its opening clef and
// key moved to its first bar, which it then shows; the staff "Super" lists
// as checked is one in the line or with a marked measure.
TEST_F(SystemManagerTest, AllGivesAKeptStaffItsOpeningSigns) {
  CStaff* flute = part->GetSystemManager()->GetStaff(0);
  // Sets up a staff whose music starts late: it is hidden on the first line and has no clef at the
  // start of its bars, except for the bass clef added to bar 3 below. The inner loop runs until a
  // bar has no such clef left, as removing one may uncover another.
  for (int b = 0; b < 3; ++b) M(b, 0).SetShown(false);
  for (int b = 0; b < 9; ++b)
    while (CClefChunk* clef = M(b, 0).GetClefAtStart()) {
      M(b, 0).RemoveChunk(clef, true, nullptr);
    }
  nv::test::AddClef(M(3, 0), 0, CClefChunk::kBass);
  // The clefs were changed directly on the measures, so the links that tell each bar which clef is
  // in force must be rebuilt before the layout uses them.
  flute->RebuildClefLinks();
  RelayoutAll();
  editor->ResolveCurrentPosition();
  model.LoadModel(true);
  EXPECT_FALSE(model.IsChecked(0));  // not in the first line
  // The mark on bar 5 lies outside the current line, yet it is enough to have the staff listed as
  // checked. The model takes this in when it loads, hence the second load.
  M(5, 0).SetFlag();
  model.LoadModel(true);
  EXPECT_TRUE(model.IsChecked(0));
  M(5, 0).ClearFlag();

  editor->GoNextSystem();
  model.LoadModel(true);
  model.ComputeRows();
  model.SetScope(kSmScopeAll);
  model.SetStaffInSystem(1, false);
  model.applyVisibility = true;
  CheckNamedStep("All", "System manager changes", [&] {
    ASSERT_EQ(model.ApplyEdits(true), CSystemManagerModel::kApplyDone);
    ASSERT_EQ(part->GetSystemManager()->GetStaffCount(), 1);
    // Bar 0 takes over the bass clef and bar 3 gives it up, so the clef is moved and not copied.
    // Bar 2 has no clef of its own and must now refer to the one in bar 0.
    ASSERT_NE(M(0, 0).GetClefAtStart(), nullptr);
    EXPECT_EQ(M(0, 0).GetClefAtStart()->GetKind(), CClefChunk::kBass);
    EXPECT_EQ(M(3, 0).GetClefAtStart(), nullptr);
    EXPECT_EQ(M(2, 0).GetStartClef(), M(0, 0).GetClefAtStart());
    for (int b = 0; b < 9; ++b) EXPECT_TRUE(M(b, 0).IsShown()) << b;
  });
}

TEST_F(SystemManagerTest, InsertAndRemoveAreOneStepEach) {
  model.SetControlling(kSmSuper);
  struct Case {
    const char* name;
    const char* step;
    std::function<bool()> edit;
    std::vector<std::string> names;  // of the part's staves after
  };
  // Each row starts from Flute and Oboe again, because the step before it has been undone. The
  // second argument chooses below over above, and row -1 stands for no selection, which puts the
  // new staff last. A new staff is called "Piano" until it is renamed.
  const Case cases[] = {
      {"above the second",
       "Create staff",
       [&] { return model.InsertStaff(1, false); },
       {"Flute", "Piano", "Oboe"}},
      {"below, no selection",
       "Create staff",
       [&] { return model.InsertStaff(-1, true); },
       {"Flute", "Oboe", "Piano"}},
      {"remove the first", "Delete staff", [&] { return model.RemoveStaff(0); }, {"Oboe"}},
  };
  for (const Case& c : cases) {
    CheckNamedStep(c.name, c.step, [&] {
      ASSERT_TRUE(c.edit());
      std::vector<std::string> names;
      for (CStaff* staff : part->GetSystemManager()->GetStaves())
        names.push_back(staff->GetDisplayName());
      EXPECT_EQ(names, c.names);
      // The model must already count the changed staves at the end of its own edit, without being
      // loaded again.
      EXPECT_EQ(model.GetCount(), static_cast<int>(c.names.size()));
    });
    editor->ResolveCurrentPosition();
    // The undo went past the model, which still lists the staves of the undone edit, so it is
    // loaded again before the next row.
    model.LoadModel(true);
    model.ComputeRows();
  }
  EXPECT_FALSE(model.InsertStaff(2, false));  // another part's row
}

TEST_F(SystemManagerTest, VisibilityNeedsACheckedStaffAndMayOfferANewDocument) {
  TScriptedBoxes boxes;
  model.SetScope(kSmScopeSystem);
  model.applyVisibility = true;
  model.SetStaffInSystem(0, false);
  model.SetStaffInSystem(1, false);
  const nv::test::Bytes before = SaveBytes(score());
  // With both staves unchecked the apply is refused, and the dialog stays open with a message
  // instead of hiding the whole line.
  EXPECT_EQ(model.ApplyEdits(true), CSystemManagerModel::kApplyStay);
  EXPECT_EQ(model.GetMessage(), "At least one staff must be checked to apply visibility.");
  model.SetStaffInSystem(0, true);
  settings.SetPrefBool(nv::opt::kWarnDataLoss, true);
  boxes.answer = IDCANCEL;
  EXPECT_EQ(model.ApplyEdits(true), CSystemManagerModel::kApplyStay);
  boxes.answer = IDYES;  // "OK-New"
  // This answer only reports that the user wants a new document. The score must not have changed
  // and no undo step may exist; writing to the copy is a separate call, ApplyToNewPart.
  EXPECT_EQ(model.ApplyEdits(true), CSystemManagerModel::kApplyToNew);
  EXPECT_EQ(boxes.asked.size(), 2u);
  EXPECT_EQ(SaveBytes(score()), before);
  EXPECT_EQ(CountSteps(), 0);
  // Ticked "do not display": no question the next time.
  boxes.tick = 1;
  // The tick counts together with an answer that goes ahead: the edits are applied here, and the
  // preference is then found switched off.
  boxes.answer = IDNO;  // "OK"
  EXPECT_EQ(model.ApplyEdits(true), CSystemManagerModel::kApplyDone);
  EXPECT_FALSE(settings.GetPrefBool(nv::opt::kWarnDataLoss));
}

// The copy's bars have unequal widths; after the apply each line's bars
// share its new width in their old proportions. Voice 2 of the first
// staff, unticked, is hidden in the copy.
TEST_F(SystemManagerTest, ApplyToNewPartWritesOneStepOfTheOtherDocument) {
  nv::test::CTestDocument other;
  other.SetScore(std::make_unique<CScore>());
  CPart* copy = nv::test::AddPart(*other.GetScore(), 2, 3);
  // Widths in the ratio 1 : 2 : 3 make six shares. After the apply, bar b should have b + 1 sixths
  // of the line, which the loop near the end checks with a tolerance of 2 for rounding.
  const int32_t widths[] = {10000, 20000, 30000};
  COperationManager direct(&other, nullptr, &other.GetIdCounter());
  for (int b = 0; b < 3; ++b) {
    CSystem& bar = *copy->GetSystemManager()->GetSystem(b);
    bar.SetWidth(widths[b]);
    AddChord(direct, *bar.GetMeasure(0), 0, 0, 4, {{2}});
    AddChord(direct, *bar.GetMeasure(0), 0, 1, 4, {{6}});
  }
  other.GetScore()->RelayoutParts(nullptr);
  model.SetScope(kSmScopeAll);
  model.CommitName(0, "Piccolo", model.NameEditorItems());
  model.SetStaffInSystem(1, false);
  model.SetVoiceShown(0, 1, false);
  model.applyVisibility = true;
  const nv::test::Bytes before = SaveBytes(*other.GetScore());
  // The edits come from a model built on this test's score but are written to the other document,
  // so both are saved beforehand: one must not change at all, the other must return to its bytes
  // on undo.
  const nv::test::Bytes here = SaveBytes(score());
  model.ApplyToNewPart(*other.GetOperationManager(), *copy);
  const CSystemManager& bars = *copy->GetSystemManager();
  ASSERT_EQ(bars.GetStaffCount(), 1);
  EXPECT_EQ(bars.GetStaff(0)->GetDisplayName(), "Piccolo");
  // The copy gets default distances as well. In the Spacing dialog's first unit 2743 is shown as
  // 3.0 and 457 as 0.50, while 1.0 is stored as 914.
  EXPECT_EQ(bars.GetSystem(0)->GetParam(CSystem::kParamSystemSpacing), 914);
  EXPECT_EQ(bars.GetSystem(2)->GetMeasure(0)->GetParam(CMeasure::kParamTopDistance), 2743);
  EXPECT_EQ(bars.GetSystem(2)->GetMeasure(0)->GetParam(CMeasure::kParamLineDistance), 457);
  for (int b = 0; b < 3; ++b) {
    const CVerticalEventChunk* ve = bars.GetSystem(b)->GetMeasure(0)->GetNextVerticalEvent(nullptr);
    ASSERT_NE(ve, nullptr);
    EXPECT_FALSE(ve->GetVoiceChunk(0)->IsHidden()) << b;
    EXPECT_TRUE(ve->GetVoiceChunk(1)->IsHidden()) << b;
  }
  const IPartPages& pages = *copy->GetLayoutPages();
  const auto lines = pages.GetLineBars();
  ASSERT_EQ(lines.size(), 1u);
  const int32_t lineWidth = pages.GetContentWidthOfBar(lines[0].front());
  const int32_t unit = lineWidth / 6;
  for (int b = 0; b < 3; ++b)
    EXPECT_NEAR(bars.GetSystem(b)->GetStoredWidth(), unit * (b + 1), 2) << b;
  EXPECT_EQ(SaveBytes(score()), here);  // the original stays as it was
  // The step must land in the history of the document that was changed, so undo is called there
  // and not through this fixture's manager.
  EXPECT_EQ(other.GetUndoHistory().CountUndoSteps(), 1);
  ASSERT_TRUE(other.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(SaveBytes(*other.GetScore()), before), "");
}

TEST_F(SystemManagerTest, VoiceEntriesForEveryStaffOfALargePart) {
  CSystemManager& bars = *part->GetSystemManager();
  // Appends staves at the end until there are 103, giving each its measures straight away, since
  // the layout below expects a measure for each staff in each bar.
  while (bars.GetStaffCount() < 103)
    bars.InsertStaff(0, CStaff::kNormal, bars.GetStaffCount())->CreateMeasuresForAllBars();
  RelayoutAll();
  editor->ResolveCurrentPosition();
  model.LoadModel(true);
  ASSERT_EQ(model.GetCount(), 103);
  EXPECT_TRUE(model.IsVoiceShown(102, 3));
  // Clears the last voice of the last staff and then looks at the same voice one staff above, so
  // entries that ran out or were shared between staves would show up.
  model.SetVoiceShown(102, 3, false);
  EXPECT_FALSE(model.IsVoiceShown(102, 3));
  EXPECT_TRUE(model.IsVoiceShown(101, 3));
}

// ---------------------------------------------------------------- Spacing

TEST(SpacingUnits, ShownAndStoredValues) {
  const double tenths = SpacingUnitFactor(0);
  EXPECT_EQ(SpacingUnitFactor(1), 360.0);
  // The first unit is a little over 914 stored steps, so 2743 comes out just under 3 and needs
  // rounding to tenths to be shown as 3.0. The second argument of RoundSpacing is the number of
  // steps in one unit: 10 keeps one decimal, 100 keeps two.
  EXPECT_EQ(FormatSpacing(kSpacingTop, RoundSpacing(ShownSpacing(2743, tenths), 10)), "3.0");
  EXPECT_EQ(StoredSpacing(3.0, tenths), 2743);
  EXPECT_EQ(StoredSpacing(-1.0, tenths), -914);  // toward zero
  EXPECT_EQ(std::trunc(-2.7 + 0.5), -2.0);
  // Adding a half and cutting toward zero does not round negative offsets to the nearest number:
  // -2.7 becomes -2.2 and then -2, not -3.
  EXPECT_EQ(FormatSpacing(kSpacingOffset, std::trunc(-2.7 + 0.5)), "-2");
  EXPECT_EQ(FormatSpacing(kSpacingLine, RoundSpacing(1.234, 100)), "1.23");
  struct Case {
    TSpacingField field;
    double typed, kept;
  };
  // Each field has limits of its own. The line distance may go down to 0.01 but the top distance
  // only to 0.1; 12.5 for the system spacing is brought down to 10, and an offset of -4000 up to
  // -3200. A value within the limits passes unchanged.
  for (const Case c : {Case{kSpacingLine, 0.0, 0.01},
                       {kSpacingTop, -5.0, 0.1},
                       {kSpacingSystem, 12.5, 10.0},
                       {kSpacingOffset, -4000, -3200},
                       {kSpacingLine, 2.5, 2.5}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ClampSpacing(c.field, c.typed), c.kept);
  }
  // The line distance spins by 0.01 between 0.01 and 10.00.
  EXPECT_EQ(StepSpacingSpin(kSpacingLine, 1, -1), 1);
  // The spin control counts in hundredths, so 250 stands for 2.50, and at either limit a further
  // step leaves the number where it is.
  EXPECT_EQ(StepSpacingSpin(kSpacingLine, 250, 1), 251);
  EXPECT_EQ(StepSpacingSpin(kSpacingLine, 1000, 1), 1000);
}

class SpacingTest : public PerSystemTest {
 public:
  // Writes the distances explicitly, so that the rows start from 3.0, 3.0 and 0.50 whatever a new
  // measure holds, then lays the parts out again because these values change the height of the
  // lines.
  SpacingTest() {
    for (int b = 0; b < 9; ++b)
      for (int s = 0; s < 2; ++s) {
        M(b, s).SetParam(CMeasure::kParamTopDistance, 2743);
        M(b, s).SetParam(CMeasure::kParamBottomDistance, 2743);
        M(b, s).SetParam(CMeasure::kParamLineDistance, 457);
      }
    RelayoutAll();
    editor->ResolveCurrentPosition();
  }
};

TEST_F(SpacingTest, PreviewIsOneStepAndCancelGivesTheBytesBack) {
  const nv::test::Bytes before = SaveBytes(score());
  {
    CSpacingSession session(*editor, &settings);
    session.Refresh();
    ASSERT_EQ(session.GetRows().size(), 2u);
    EXPECT_EQ(session.RowTexts()[0], "1.\tFlute\tPiano\t3.0\t3.0\t0.50");
    session.EditRow(1, 4.0, 3.0, 0.0);  // a line distance of 0 is kept at 0.01
    // A second edit of a row replaces the first instead of adding to it. 5.0 is stored as 4572 and
    // 0.6 as 548, cut off and not rounded up.
    session.EditRow(1, 5.0, 3.0, 0.6);  // applied again from the start
    EXPECT_EQ(M(0, 1).GetParam(CMeasure::kParamTopDistance), 4572);
    EXPECT_EQ(M(0, 1).GetParam(CMeasure::kParamLineDistance), 548);
    // Bar 3 opens the next line and keeps its old distance, as an edit is previewed in the current
    // system only.
    EXPECT_EQ(M(3, 1).GetParam(CMeasure::kParamTopDistance), 2743);
    // Editing another row keeps the first row's edit.
    session.EditRow(0, 2.0, 3.0, 0.5);
    EXPECT_EQ(M(0, 0).GetParam(CMeasure::kParamTopDistance), 1828);
    EXPECT_EQ(M(0, 1).GetParam(CMeasure::kParamTopDistance), 4572);
    EXPECT_EQ(session.RowTexts()[1], "2.\tOboe\tPiano\t5.0\t3.0\t0.60");
    // The edits were already written into the score as a live preview, so cancelling has to take
    // them back. The bytes are compared after the block, when the session itself has been
    // destroyed too.
    session.Cancel();
  }
  EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), before), "");
  EXPECT_EQ(CountSteps(), 0);

  struct Case {
    const char* name;
    std::function<void(CSpacingSession&)> edit;
  };
  const Case cases[] = {
      {"edit", [](CSpacingSession& s) { s.EditRow(0, 2.0, 3.0, 0.5); }},
      {"system spacing typed",
       [](CSpacingSession& s) {
         // The system spacing belongs to no row, so it is set as a field and needs an explicit
         // Apply, whereas EditRow applies itself.
         s.systemSpacing = 99.0;
         s.Apply(false);
       }},
      {"copy to the next systems",
       [](CSpacingSession& s) {
         s.EditRow(0, 2.0, 3.0, 0.5);
         s.CopyTo(false);
       }},
      {"copy to all systems",
       [](CSpacingSession& s) {
         s.EditRow(0, 2.0, 3.0, 0.5);
         s.CopyTo(true);
       }},
  };
  for (const Case& c : cases) {
    CheckNamedStep(c.name, "Change spacing", [&] {
      CSpacingSession session(*editor, &settings);
      session.Refresh();
      c.edit(session);
      // The previews, and any copying to other systems, become a single undo step only with this
      // call; the session must still exist when it is made.
      session.Commit();
    });
    editor->ResolveCurrentPosition();
  }
}

// ---------------------------------------------------------------- Re-link parts

// A third normal staff, hidden everywhere but in bar 7.
class RelinkTest : public PerSystemTest {
 public:
  // The model is created before the third staff exists, so it is reloaded once the staff has been
  // added, hidden and laid out.
  RelinkTest() : model(*editor) {
    CSystemManager& bars = *part->GetSystemManager();
    bars.InsertStaff(0, CStaff::kNormal, 2)->CreateMeasuresForAllBars();
    for (int b = 0; b < 9; ++b) M(b, 2).SetShown(b == 7);
    RelayoutAll();
    editor->ResolveCurrentPosition();
    model.Reload();
  }
  // Per bar, the ids of the measures on the three staves.
  std::vector<std::array<ObjectId, 3>> MeasureIds() {
    // Object ids identify the measures themselves, so a test can tell a measure that moved to
    // another staff from one whose contents were rewritten in place.
    std::vector<std::array<ObjectId, 3>> ids;
    for (int b = 0; b < 9; ++b) ids.push_back({M(b, 0).GetId(), M(b, 1).GetId(), M(b, 2).GetId()});
    return ids;
  }
  CRelinkModel model;
};

TEST_F(RelinkTest, TickedCountMustMatchTheShownStaves) {
  // Two staves are shown on the current line, so two must be ticked. Ticking the third as well
  // gives one too many, and ticking none leaves two missing; the message states the difference and
  // its direction. A refused relink changes neither the score nor the history.
  EXPECT_EQ(model.GetRequired(), 2);
  EXPECT_EQ(model.GetStaffCount(), 3);
  EXPECT_TRUE(model.IsLinked(0) && model.IsLinked(1) && !model.IsLinked(2));
  EXPECT_EQ(model.RowText(0), "Flute\tPiano");
  const nv::test::Bytes before = SaveBytes(score());
  model.SetLinked(2, true);
  EXPECT_FALSE(model.Relink(kRelinkSystem));
  EXPECT_EQ(model.GetMessage(),
            "You cannot change number of parts in system.\nPlease uncheck 1 part(s).");
  model.SetLinked(0, false);
  model.SetLinked(1, false);
  model.SetLinked(2, false);
  EXPECT_FALSE(model.Relink(kRelinkSystem));
  EXPECT_EQ(model.GetMessage(),
            "You cannot change number of parts in system.\nPlease check 2 part(s).");
  EXPECT_EQ(SaveBytes(score()), before);
  EXPECT_EQ(CountSteps(), 0);
}

TEST_F(RelinkTest, MusicMovesOntoTheTickedStavesInOneStep) {
  // Taken once for both scopes, which works because the first relink is undone before the second
  // begins.
  const auto ids = MeasureIds();
  struct Case {
    const char* name;
    int32_t scope;
    int lastBar;  // the last bar relinked
  };
  // "System" ends with the first line, at bar 2. "System +" goes on past it but stops at bar 6,
  // because bar 7 shows the third staff as well and so has a different set of staves.
  for (const Case c : {Case{"System", kRelinkSystem, 2}, Case{"System +", kRelinkSystemOn, 6}}) {
    CheckNamedStep(c.name, "Relink parts", [&] {
      model.Reload();
      model.SetLinked(0, false);
      model.SetLinked(2, true);
      ASSERT_TRUE(model.Relink(c.scope));
      const auto after = MeasureIds();
      for (int b = 0; b < 9; ++b) {
        SCOPED_TRACE(b);
        const auto& was = ids[static_cast<size_t>(b)];
        // The ticked staves are 1 and 2, and they receive the shown measures in their old order:
        // the first staff's go to staff 1, the second staff's to staff 2. The hidden measure of
        // staff 2 takes the free place on staff 0, so nothing is lost and staff 0 is hidden in
        // those bars.
        const auto expected =
            b <= c.lastBar ? std::array<ObjectId, 3>{was[2], was[0], was[1]} : was;
        EXPECT_EQ(after[static_cast<size_t>(b)], expected);
        if (b <= c.lastBar) EXPECT_FALSE(M(b, 0).IsShown());
      }
    });
    editor->ResolveCurrentPosition();
  }
}

// A slur over the first two bars of the first staff follows its measures
// onto the second staff; an ossia staff that shows no segment goes; one
// undo step brings both back.
TEST_F(RelinkTest, SpannersFollowTheirMeasuresAndEmptyOssiasGo) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CSystemManager& bars = *part->GetSystemManager();
  // The slur needs a chord to hold on to at both ends, so bars 0 and 1 are filled before it is
  // created.
  AddChord(direct, M(0, 0), 0, 0, 4, {{2}});
  AddChord(direct, M(1, 0), 0, 0, 4, {{4}});
  ASSERT_NE(CreateSlurWithUndo(direct, &M(0, 0), 0, &M(1, 0), 0), nullptr);
  bars.InsertStaff(0, CStaff::kOssiaBelow, 3)->CreateMeasuresForAllBars();
  for (int b = 0; b < 9; ++b) M(b, 3).SetShown(false);
  RelayoutAll();
  editor->ResolveCurrentPosition();
  CheckNamedStep("relink", "Relink parts", [&] {
    model.Reload();
    model.SetLinked(0, false);
    model.SetLinked(2, true);
    ASSERT_TRUE(model.Relink(kRelinkSystem));
    ASSERT_EQ(bars.GetStaffCount(), 3);
    for (const CStaff* staff : bars.GetStaves()) EXPECT_TRUE(staff->IsNormal());
    EXPECT_TRUE(bars.GetStaff(0)->GetSpanners().empty());
    ASSERT_EQ(bars.GetStaff(1)->GetSpanners().size(), 1u);
    // Moving the slur to the other staff's list is not enough: the slur's own reference to its
    // staff has to follow, or the two would disagree.
    EXPECT_EQ(bars.GetStaff(1)->GetSpanners()[0]->GetStaff(), bars.GetStaff(1));
  });
  EXPECT_EQ(bars.GetStaffCount(), 4);
  EXPECT_EQ(bars.GetStaff(0)->GetSpanners().size(), 1u);
}

TEST_F(RelinkTest, MergingNeedsEqualBarCounts) {
  editor->GoNextSystem();
  editor->GoNextSystem();  // the last line of the part
  const nv::test::Bytes before = SaveBytes(score());
  // The argument chooses the next line (true) or the previous one (false). Forward, the bar counts
  // differ and the merge is refused with a message and no change.
  EXPECT_FALSE(model.Merge(true));
  EXPECT_EQ(model.GetMessage().rfind("Numbers of barlines in systems aren't equal", 0), 0u);
  EXPECT_EQ(SaveBytes(score()), before);
  EXPECT_EQ(CountSteps(), 0);
  CheckNamedStep("merge with the previous line", "Merge systems", [&] {
    ASSERT_TRUE(model.Merge(false));
    // Two lines of three bars are laid together into one, so 9 bars become 6.
    EXPECT_EQ(part->GetSystemManager()->GetSystemCount(), 6);
  });
}

// ---------------------------------------------------------------- templates

// A table of a piano and a drum template.
CInstrumentTemplates TwoTemplates() {
  CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
  table.AddDefault();
  const int drums = table.AddDefault();
  table.GetTemplate(drums).SetName("Drums");
  table.GetTemplate(drums).drum = 1;
  table.GetTemplate(drums).program = 38;
  table.GetTemplate(drums).color = 0x00ff00;
  return table;
}

TEST(InstrumentTemplatesForm, AddingEditingAndClosing) {
  nv::test::TScratchFolder scratch{"per_system"};
  CInstrumentTemplatesForm form(TwoTemplates(), scratch.dir / "instemp.def",
                                scratch.dir / "instemp.dat");
  EXPECT_EQ(form.CellText(1, 2), GetDrumName(38, form.GetTable().GetDrumScheme()));
  EXPECT_EQ(form.CellText(1, 3), "");
  EXPECT_EQ(form.CellText(0, 3), "0");
  // A drum template's instrument cell offers drum names; its transposition
  // cannot be edited.
  EXPECT_EQ(form.BeginEdit(1, 2), CInstrumentTemplatesForm::kDrumList);
  EXPECT_EQ(form.EditorEntries()[38], GetDrumName(38, form.GetTable().GetDrumScheme()));
  form.EndEdit();
  EXPECT_EQ(form.BeginEdit(1, 3), CInstrumentTemplatesForm::kNoEditor);
  EXPECT_EQ(form.BeginEdit(0, 3), CInstrumentTemplatesForm::kTranspositionList);
  // The list runs downwards through the transpositions with 0 at entry 24, so an entry is 24 minus
  // the transposition: 24 - (-2) = 26.
  EXPECT_EQ(form.editIndex, 24);
  form.editIndex = 26;  // "-2"
  EXPECT_EQ(form.EditorEntries()[26], "-2");
  // A scheme change stores the edit first.
  form.SetInstrumentScheme(4);
  // Changing the scheme replaces the instrument names, so the open edit is closed first and its
  // value, -2, is stored instead of being dropped.
  EXPECT_EQ(form.GetEditor(), CInstrumentTemplatesForm::kNoEditor);
  EXPECT_EQ(form.GetTable().GetTemplate(0).transposition, -2);
  EXPECT_EQ(form.CellText(0, 2), GetInstrumentName(0, 4));

  const int added = form.Add();
  ASSERT_EQ(added, 2);
  // A reference into the form's table, read before the table is changed any further.
  const TInstrumentTemplate& piano = form.GetTable().GetTemplate(added);
  EXPECT_EQ(piano.Name(), "Piano");
  EXPECT_EQ(piano.Abbreviation(), "Pia");
  EXPECT_EQ(piano.program, 0);
  EXPECT_EQ(piano.drum, 0);
  EXPECT_EQ(form.GetRowColour(added), 0u);
  EXPECT_EQ(form.GetEditor(), CInstrumentTemplatesForm::kTextEditor);
  EXPECT_EQ(form.GetEditColumn(), 0);
  EXPECT_FALSE(form.CanAdd());  // not while editing
  form.editText = "Harpsichord";
  // OK and Cancel close only when no edit is open.
  EXPECT_FALSE(form.Accept(false));
  EXPECT_FALSE(form.Cancel());
  EXPECT_EQ(form.GetTable().GetTemplate(added).Name(), "Piano");
  EXPECT_TRUE(form.Cancel());
  form.BeginEdit(added, 0);
  form.editText = "A name much longer than twenty-five";
  form.CommitEdit();
  // A name is cut to 25 characters, here in the middle of the last word.
  EXPECT_EQ(form.GetTable().GetTemplate(added).Name(), "A name much longer than t");
  form.SetRowColour(added, 0x123456);
  // Accepting writes the table to the user's file and, with true, also records the selected
  // template as the chosen one. The file read back below holds the two original templates and the
  // added one.
  EXPECT_TRUE(form.Accept(true));
  EXPECT_TRUE(form.HasChosenTemplate());
  EXPECT_EQ(form.GetChosenName(), "A name much longer than t");
  EXPECT_EQ(form.GetTable().GetTemplate(added).color, 0x123456u);
  CInstrumentTemplates saved = CInstrumentTemplates::MakeEmpty();
  ASSERT_TRUE(saved.ReadText(scratch.dir / "instemp.def"));
  EXPECT_EQ(saved.GetCount(), 3);
}

TEST(InstrumentTemplatesForm, FullTableAndTheDefaultFiles) {
  nv::test::TScratchFolder scratch{"per_system"};
  CInstrumentTemplates full = CInstrumentTemplates::MakeEmpty();
  // AddDefault answers with a negative index once the table is full, which ends the loop at 256
  // templates.
  while (full.AddDefault() >= 0) {
  }
  ASSERT_EQ(full.GetCount(), 256);
  CInstrumentTemplatesForm form(full, scratch.dir / "instemp.def", scratch.dir / "instemp.dat");
  EXPECT_FALSE(form.CanAdd());
  EXPECT_EQ(form.Add(), -1);
  EXPECT_EQ(form.GetRowCount(), 256);

  // "Default" without the user's file reads the factory's and writes it as
  // the user's; templates beyond the file's count go.
  ASSERT_TRUE(TwoTemplates().WriteText(scratch.dir / "instemp.dat"));
  // Row 200 will not exist in the two-row table about to be loaded, so the selection has to fall
  // back to row 0.
  form.selectedRow = 200;
  form.LoadDefault();
  EXPECT_EQ(form.GetRowCount(), 2);
  EXPECT_EQ(form.selectedRow, 0);
  EXPECT_EQ(form.GetRowColour(1), 0x00ff00u);
  EXPECT_TRUE(std::filesystem::exists(scratch.dir / "instemp.def"));
  // With a user's file of one template in place, "Default" reads that one and gives one row.
  // ResetDefault passes over it and returns to the factory's two, so the row count tells which
  // file was used.
  CInstrumentTemplates user = CInstrumentTemplates::MakeEmpty();
  user.AddDefault();
  ASSERT_TRUE(user.WriteText(scratch.dir / "instemp.def"));
  form.LoadDefault();
  EXPECT_EQ(form.GetRowCount(), 1);
  form.ResetDefault();
  EXPECT_EQ(form.GetRowCount(), 2);
}

TEST_F(PerSystemTest, TemplateTableIsOneStep) {
  CheckNamedStep("templates", "Change score voices", [&] {
    CInstrumentTemplatesForm form(score().GetInstrumentTable(), scratch.dir / "u",
                                  scratch.dir / "f");
    form.Add();
    // Adding a template opens its name for editing, and Accept refuses while an edit is open, so
    // the edit is committed first.
    form.CommitEdit();
    ASSERT_TRUE(form.Accept(false));
    // The form works on a table of its own. The score changes only here, through the operation
    // manager, which is what makes the whole table a single undo step.
    ApplyTemplateTable(manager(), score(), form.GetTable());
  });
}

}  // namespace
