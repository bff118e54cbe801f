// Page setup, the print preview's margin handles and "Format Score": the
// dialogs' answers, one undo step each, the values the workers write and
// the units the formatting dialog shows.
#include "editor/page_settings_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/score_edit_view.h"
#include "editor_command_fixture.h"
#include "history/undo_history.h"
#include "notation/tempo_mark_chunk.h"
#include "platform/progress.h"
#include "platform/string_ids.h"
#include "worker_host.h"

namespace {

// Each Run method copies the incoming form before the edit callback touches it, so shownSetup and
// shownFormat hold what the command offered, not what the test answered. An empty callback leaves
// the form as it came, and the answer is returned whether or not the form was edited.
class ScriptedPageDialogs : public IPageSettingsDialogs {
 public:
  PageSetupResult RunPageSetup(TPageSetupForm& form) override {
    shownSetup = form;
    if (editSetup) editSetup(form);
    return setupAnswer;
  }
  bool RunFormatScore(TFormatScoreForm& form) override {
    shownFormat = form;
    if (editFormat) editFormat(form);
    return formatAnswer;
  }
  PageSetupResult setupAnswer = kOk;
  std::function<void(TPageSetupForm&)> editSetup;
  TPageSetupForm shownSetup;
  bool formatAnswer = true;
  std::function<void(TFormatScoreForm&)> editFormat;
  TFormatScoreForm shownFormat;
};

// Six bars of two staves, three to a line, and a second part.
class PageSettings : public nv::test::EditorCommandTest {
 public:
  PageSettings() {
    part = MakePart(2, std::vector<int32_t>(6, 20000));
    other = MakePart(1, std::vector<int32_t>(2, 20000));
    RelayoutAll();
  }
  CSystem& Bar(int bar) { return *part->GetSystemManager()->GetSystem(bar); }
  TStructurePosition At(int line = 0, int staffLine = 0) {
    const CScorePageLayout* page = Pages(*part)[0].get();
    CSystemLineLayout* l = page->GetLines()[static_cast<size_t>(line)].get();
    return {part, page, l, l->GetStaffLines()[static_cast<size_t>(staffLine)].get()};
  }
  int Steps() { return doc.GetUndoHistory().CountUndoSteps(); }
  std::string LastStepName() {
    return doc.GetUndoHistory().GetNameList(nv::kUndoCommandId).front();
  }
  // Takes the format of position 0, makes it 3600 units (one centimetre, as the formatting dialog
  // converts) wider and gives it to all positions, so the paper is the same whichever position a
  // page has.
  static void WiderPaper(TPageSetupForm& form) {
    TPageFormat format = form.formats.GetPositionFormat(0);
    format.width += 3600;
    for (int i = 0; i < TPageFormatList::kPositionCount; ++i)
      form.formats.SetPositionFormat(i, format);
  }

  CPart* part = nullptr;
  CPart* other = nullptr;
  ScriptedPageDialogs dialogs;
  nv::test::CWorkerHost host;
};

// The return value does not say whether something changed: Cancel returns true without a step,
// while Apply changes the part and returns false. The worker host has to run once for a change and
// not at all for Cancel.
TEST_F(PageSettings, OkApplyAndCancelOfThePageSetup) {
  dialogs.editSetup = WiderPaper;
  const int32_t width = part->GetPageFormats().GetPositionFormat(0).width;
  struct Case {
    IPageSettingsDialogs::PageSetupResult answer;
    bool result;
    bool changes;
  };
  const Case cases[] = {{IPageSettingsDialogs::kOk, true, true},
                        {IPageSettingsDialogs::kApply, false, true},
                        {IPageSettingsDialogs::kCancel, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    dialogs.setupAnswer = c.answer;
    host.runs = 0;
    if (c.changes) {
      CheckOneStep("page setup", [&] {
        EXPECT_EQ(EditPageSettings(manager(), score(), At(), dialogs, &host), c.result);
        EXPECT_EQ(part->GetPageFormats().GetPositionFormat(0).width, width + 3600);
      });
      EXPECT_EQ(host.runs, 1);
    } else {
      const int steps = Steps();
      EXPECT_EQ(EditPageSettings(manager(), score(), At(), dialogs, &host), c.result);
      EXPECT_EQ(Steps(), steps);
      EXPECT_EQ(host.runs, 0);
    }
    EXPECT_EQ(dialogs.shownSetup.partCount, 2);
    // Also holds for the two cases that changed the paper, since CheckOneStep ends with the step
    // undone; each case thus starts from the same width.
    EXPECT_EQ(part->GetPageFormats().GetPositionFormat(0).width, width);
  }
}

TEST_F(PageSettings, AllScorePartsTakeTheNewFormats) {
  const int32_t width = part->GetPageFormats().GetPositionFormat(0).width;
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all);
    dialogs.editSetup = [all](TPageSetupForm& form) {
      WiderPaper(form);
      form.allParts = all;
    };
    // Set to 1 first so that the 0 below can only come from the command.
    score().SetParam(0, 1);
    ASSERT_TRUE(EditPageSettings(manager(), score(), At(), dialogs, nullptr));
    EXPECT_EQ(part->GetPageFormats().GetPositionFormat(0).width, width + 3600);
    EXPECT_EQ(other->GetPageFormats().GetPositionFormat(0).width, all ? width + 3600 : width);
    EXPECT_EQ(score().GetParam(0), 0);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(PageSettings, MarginHandlesMoveTheRecognisedPagesOffsets) {
  const int steps = Steps();
  manager().Begin(IDS_CHANGE_POSITION);
  // With no recognised page there is nothing to hold the offset, so the bracket of Begin and End
  // closes empty and adds no step.
  MoveTopMargin(manager(), At(), At().page->topMargin + 500);
  manager().End();
  EXPECT_EQ(Steps(), steps) << "no recognised pages";

  TPageFormatList formats = part->GetPageFormats();
  formats.AddRecognizedPage(formats.GetPositionFormat(0));
  part->GetPageFormats() = formats;
  RelayoutAll();
  CheckOneStep("top margin", [&] {
    manager().Begin(IDS_CHANGE_POSITION);
    // The handle's place is a page coordinate and the stored offset is its distance from the
    // format's margin: topMargin + 500 gives extraTop 500.
    MoveTopMargin(manager(), At(), At().page->topMargin + 500);
    manager().End();
    EXPECT_EQ(part->GetPageFormats().GetRecognizedPages()[0].extraTop, 500);
  });
  CheckOneStep("bottom margin", [&] {
    const CScorePageLayout& page = *At().page;
    manager().Begin(IDS_CHANGE_POSITION);
    // Measured from the lower edge upwards: a handle 700 above the bottom margin gives extraBottom
    // 700, so the offset grows as the handle moves up.
    MoveBottomMargin(manager(), At(), page.height - page.bottomMargin - 700);
    manager().End();
    EXPECT_EQ(part->GetPageFormats().GetRecognizedPages()[0].extraBottom, 700);
  });
}

// 3600 units are 1 cm; an inch is 2.54 times that, 9144 units, and 3600 / 9144 = 0.3937 is shown
// rounded to 0.394. The position lies in the second line, yet the indent shown is that of bar 0.
TEST_F(PageSettings, FormatScoreShowsLengthsInTheChosenUnit) {
  Bar(0).SetParam(CSystem::kParamLeftIndent, 3600);
  RelayoutAll();
  struct Case {
    bool centimetres;
    double indent;
  };
  for (const Case c : {Case{true, 1.0}, Case{false, 0.394}}) {
    SCOPED_TRACE(c.centimetres);
    const TFormatScoreForm form = InitialFormatScoreForm(At(1), c.centimetres);
    EXPECT_DOUBLE_EQ(form.firstIndent, c.indent);
    EXPECT_EQ(form.barsPerLine, 3);
  }
}

TEST_F(PageSettings, FormatScoreWritesTheDialogsValues) {
  dialogs.editFormat = [](TFormatScoreForm& form) {
    form.setupIndents = true;
    form.firstIndent = 1.5;
    form.setupSpacing = true;
    form.overStaff = 0.25;
    form.belowStaff = 0.5;
    form.betweenSystems = 1.0;
    form.setBarsPerLine = true;
    form.barsPerLine = 2;
  };
  Bar(2).SetParam(CSystem::kParamLeftIndent, 700);
  Bar(2).SetParam(CSystem::kParamSecondOffset, 700);
  score().SetParam(0, 1);
  RelayoutAll();
  CheckOneStep("format score", [&] {
    ASSERT_TRUE(FormatScore(manager(), At(), dialogs, &host, true));
    // 1.5 cm times 3600 is 5400 and goes to the first bar, while the 700s set in bar 2 are cleared
    // to 0. The spacing values follow the same rule: 1.0 gives 3600, 0.25 gives 900 and 0.5 gives
    // 1800.
    EXPECT_EQ(Bar(0).GetParam(CSystem::kParamLeftIndent), 5400);
    EXPECT_EQ(Bar(2).GetParam(CSystem::kParamLeftIndent), 0);
    EXPECT_EQ(Bar(2).GetParam(CSystem::kParamSecondOffset), 0);
    EXPECT_EQ(Bar(4).GetParam(CSystem::kParamSystemSpacing), 3600);
    EXPECT_EQ(Bar(4).GetMeasure(1)->GetParam(CMeasure::kParamTopDistance), 900);
    EXPECT_EQ(Bar(4).GetMeasure(1)->GetParam(CMeasure::kParamBottomDistance), 1800);
    EXPECT_EQ(score().GetParam(0), 0);
  });
  EXPECT_EQ(host.runs, 1);
  // Inches, truncated toward zero.
  EXPECT_EQ(FormatScoreWorker(manager(), *part, {true, 0.33333}, false, nullptr), 0);
  // 0.33333 times 9144 is 3047.97, and the fraction is dropped.
  EXPECT_EQ(Bar(0).GetParam(CSystem::kParamLeftIndent), 3047);

  // Two bars to a line.
  TFormatScoreForm bars;
  bars.setBarsPerLine = true;
  bars.barsPerLine = 2;
  FormatScoreWorker(manager(), *part, bars, true, nullptr);
  RelayoutAll();
  EXPECT_EQ(LineStarts(*part)[0], (std::vector<int>{0, 2, 4}));

  dialogs.formatAnswer = false;
  const int steps = Steps();
  // Declining returns false here, unlike the Cancel of the page setup, which returns true.
  EXPECT_FALSE(FormatScore(manager(), At(), dialogs, &host, true));
  EXPECT_EQ(Steps(), steps);
}

// Two events of the first bar at velocities 40 and 100, metronome marks
// at 60 and 180 in the second bar.
class ControllerCommands : public PageSettings {
 public:
  ControllerCommands() {
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    CMeasure& first = *Bar(0).GetMeasure(0);
    soft = nv::test::AddChord(direct, first, 0, 0, 4, {{2}, {4}})->GetNotes();
    loud = nv::test::AddChord(direct, first, 0x4000, 0, 4, {{6}})->GetNotes();
    for (CNoteChunk* head : soft) head->SetVelocity(40);
    for (CNoteChunk* head : loud) head->SetVelocity(100);
    CMeasure& second = *Bar(1).GetMeasure(0);
    for (const auto& [position, tempo] : {std::pair{0x1000, 60}, std::pair{0x5000, 180}}) {
      CTempoMarkChunk* mark =
          InsertTempoMarkWithUndo(direct, &second, position, direct.NewObjectId());
      mark->SetTempo({4, 0, tempo}, true);
      marks.push_back(mark);
    }
    RelayoutAll();
  }
  std::vector<CNoteChunk*> soft, loud;
  std::vector<CTempoMarkChunk*> marks;
};

TEST_F(ControllerCommands, VelocitiesAndTempiAreDrawnTogether) {
  struct Case {
    int32_t command;
    int32_t soft, loud;
  };
  // The values close in on 70, halfway between 40 and 100, and not on 60, the mean of the three
  // heads. The four commands take 20, 40, 60 and 80 percent of the distance of 30: 40 + 6 = 46 and
  // 100 - 6 = 94 for 33140. Each row counts from 40 and 100, as CheckOneStep undoes the row
  // before.
  for (const Case c :
       {Case{33140, 46, 94}, Case{33141, 52, 88}, Case{33142, 58, 82}, Case{33143, 64, 76}}) {
    SCOPED_TRACE(c.command);
    CheckOneStep("velocities", [&] {
      EXPECT_TRUE(NormalizeVelocityControllers(manager(), score(), c.command));
      EXPECT_EQ(LastStepName(), "Change velocity");
      for (CNoteChunk* head : soft) EXPECT_EQ(head->GetVelocity(), c.soft);
      EXPECT_EQ(loud[0]->GetVelocity(), c.loud);
    });
  }
  CheckOneStep("tempi", [&] {
    // The factor is the share of the way to the middle: 60 and 180 lie 60 away from 120, and 0.2
    // of that is 12.
    EXPECT_TRUE(NormalizeTempoControllers(manager(), score(), 0.2));
    EXPECT_EQ(LastStepName(), "Edit tempo");
    EXPECT_EQ(marks[0]->GetTempo().beatsPerMinute, 72);
    EXPECT_EQ(marks[1]->GetTempo().beatsPerMinute, 168);
  });
  const int steps = Steps();
  EXPECT_FALSE(NormalizeVelocityControllers(manager(), score(), 33139));
  EXPECT_FALSE(NormalizeTempoControllers(manager(), score(), 1.0));
  EXPECT_FALSE(NormalizeTempoControllers(manager(), score(), 0.0));
  EXPECT_EQ(Steps(), steps);
}

TEST_F(ControllerCommands, ResettingGivesEveryNoteTheDefaultVelocityOnce) {
  CheckOneStep("reset", [&] {
    EXPECT_TRUE(ResetVelocityControllers(manager(), score()));
    for (CNoteChunk* head : soft) EXPECT_EQ(head->GetVelocity(), 85);
  });
  // CheckOneStep left the velocities undone, so this call still has work to do; the next finds
  // each note at the default, returns false and adds no step.
  ASSERT_TRUE(ResetVelocityControllers(manager(), score()));
  const int steps = Steps();
  EXPECT_FALSE(ResetVelocityControllers(manager(), score()));
  EXPECT_EQ(Steps(), steps);
}

}  // namespace
