// The rulers' guides of the current line and the handles that move them:
// each release is one undo step, the guides stand where the handles put
// them, and the spaces and spacings keep their limits.
#include "editor/layout_handles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/score_edit_view.h"
#include "editor_command_fixture.h"
#include "platform/progress.h"
#include "worker_host.h"

namespace {

// Six bars of two staves, three to a line; the upper staff keeps 100 below
// it and the lower 100 above it.
class LayoutHandles : public nv::test::EditorCommandTest {
 public:
  // The distances are kept per measure, so they are written into all six bars of both staves. The
  // two values of 100 together make up the gap of 200 that the staff-top test splits anew. The
  // layout is made again afterwards because the guides are read from it.
  LayoutHandles() {
    part = MakePart(2, std::vector<int32_t>(6, 20000));
    for (int bar = 0; bar < 6; ++bar) {
      M(bar, 0).SetParam(CMeasure::kParamBottomDistance, 100);
      M(bar, 1).SetParam(CMeasure::kParamTopDistance, 100);
    }
    RelayoutAll();
  }
  CMeasure& M(int bar, int staff) {
    return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  // Looked up afresh for each call, so that no test keeps a line or staff pointer across a new
  // layout. Only the first page is used.
  TStructurePosition At(int line, int staffLine = 0) {
    const CScorePageLayout* page = Pages(*part)[0].get();
    CSystemLineLayout* l = page->GetLines()[static_cast<size_t>(line)].get();
    return {part, page, l, l->GetStaffLines()[static_cast<size_t>(staffLine)].get()};
  }
  // The guide of the code on the line, as the rulers get it.
  int32_t Guide(int line, int32_t code, const TGuideOptions& options = {}) {
    // Both rulers' lists are searched, so a test need not know which one holds a code. A missing
    // guide fails the test but still returns 0, and the test runs on.
    std::vector<TRulerGuide> vertical, horizontal;
    CollectGuides(At(line), options, vertical, horizontal);
    for (const auto* list : {&vertical, &horizontal})
      for (const TRulerGuide& guide : *list)
        if (guide.code == code) return guide.position;
    ADD_FAILURE() << "no guide " << code;
    return 0;
  }

  CPart* part = nullptr;
};

TEST_F(LayoutHandles, EachIsOneStepThatUndoAndRedoGiveBack) {
  ASSERT_EQ(LineStarts(*part), (std::vector<std::vector<int>>{{0, 3}}));
  // In the staff codes the staff index is added to the base: 1280 and 1281 are the tops of the
  // upper and lower staff, 1536 and 1537 belong to their sizes.
  const int32_t codes[] = {256, 512, 768, 1024, 1280, 1281, 1536, 1537, 1793};
  for (const int32_t code : codes)
    CheckOneStep(std::to_string(code), [&] {
      // The target is 400 away from where the guide stands, because CheckOneStep demands that the
      // saved bytes change.
      EXPECT_TRUE(MoveRulerHandle(manager(), At(0), code, Guide(0, code) + 400));
    });
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  // 1282 would be the top of a third staff, which this part does not have. A refused handle
  // returns false and must not leave an empty undo step, hence the count below.
  EXPECT_FALSE(MoveRulerHandle(manager(), At(0), 1282, 5000));
  EXPECT_FALSE(MoveRulerHandle(manager(), At(0), 3072, 5000));
  EXPECT_FALSE(MoveRulerHandle(manager(), At(0), 257, 5000));
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps);
}

TEST_F(LayoutHandles, AGuideFollowsItsHandle) {
  for (const int32_t code : {256, 512, 768, 1024, 1280, 1281, 1536, 1793}) {
    SCOPED_TRACE(code);
    // Taken before the move, since the guide itself is what moves.
    const int32_t target = Guide(0, code) + 360;
    ASSERT_TRUE(MoveRulerHandle(manager(), At(0), code, target));
    // A staff's size moves its bottom by four line spacings.
    EXPECT_NEAR(Guide(0, code), target, code == 1536 ? 4 : 0);
    // Undo brings back the score but the guides come from the layout, so it is made again before
    // the next code is measured.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    RelayoutAll();
  }
}

TEST_F(LayoutHandles, TheStaffTopSplitsTheNewGapBetweenBothStaves) {
  // The gap grows from 100 + 100 to 400, and each staff takes half, 200.
  ASSERT_TRUE(MoveRulerHandle(manager(), At(0), 1281, Guide(0, 1281) + 200));
  EXPECT_EQ(M(0, 0).GetParam(CMeasure::kParamBottomDistance), 200);
  EXPECT_EQ(M(0, 1).GetParam(CMeasure::kParamTopDistance), 200);
  // The second line keeps its spaces.
  EXPECT_EQ(M(3, 1).GetParam(CMeasure::kParamTopDistance), 100);
}

TEST_F(LayoutHandles, SpacesAndSpacingsKeepTheirLimits) {
  struct Case {
    const char* name;
    int32_t code;
    int32_t offsetFromStaffTop;
    int staff;
    int param;
    int32_t expected;
  };
  // The staff is four spacings high, so an offset of 4 asks for a spacing of 1, which is raised to
  // 2, while 1200 asks for 300 and is kept. A bottom space that would turn negative, as with 10
  // below the top of the lower staff, becomes 0.
  const Case cases[] = {
      {"a staff top dragged far up", 1281, -100000, 1, CMeasure::kParamTopDistance, 0},
      {"a line spacing of one", 1536, 4, 0, CMeasure::kParamLineDistance, 2},
      {"a line spacing of 300", 1536, 1200, 0, CMeasure::kParamLineDistance, 300},
      {"the last bottom space above the staff's bottom", 1793, 10, 1,
       CMeasure::kParamBottomDistance, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The code 1280 plus the staff index gives that staff's top, from which the offset of the case
    // is measured.
    const int32_t top = Guide(0, 1280 + c.staff);
    ASSERT_TRUE(MoveRulerHandle(manager(), At(0), c.code, top + c.offsetFromStaffTop));
    EXPECT_EQ(M(0, c.staff).GetParam(c.param), c.expected);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    RelayoutAll();
  }
}

TEST_F(LayoutHandles, TheStartOffsetGuideFollowsTheOption) {
  struct Case {
    int32_t option;
    bool onSecondLine;
  };
  // Options 0 and 2 show the guide on both lines, option 1 on the first line alone.
  for (const Case c : {Case{0, true}, Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.option);
    TGuideOptions options;
    options.startOffsetGuides = c.option;
    for (int line = 0; line < 2; ++line) {
      std::vector<TRulerGuide> vertical, horizontal;
      CollectGuides(At(line), options, vertical, horizontal);
      const bool shown = std::any_of(horizontal.begin(), horizontal.end(),
                                     [](const TRulerGuide& g) { return g.code == 768; });
      EXPECT_EQ(shown, line == 0 || c.onSecondLine) << line;
      // Two horizontal guides are there in any case; the start offset is the third.
      EXPECT_EQ(horizontal.size(), shown ? 3u : 2u);
      // The line's top, each staff's top and bottom, and the last staff's
      // space below.
      EXPECT_EQ(vertical.size(), 6u);
    }
  }
  // A made-up guide is put in first, so that a list which was cleared can be told from one which
  // was left alone.
  std::vector<TRulerGuide> vertical{{1, 1, false, false}}, horizontal;
  TGuideOptions hidden;
  // With this bit in the mode word the call empties the list, unlike the image pane case below,
  // which returns with the old entry still in it.
  hidden.modeWord = 0x800;
  CollectGuides(At(0), hidden, vertical, horizontal);
  EXPECT_TRUE(vertical.empty());
  vertical = {{1, 1, false, false}};
  TGuideOptions image;
  image.imagePane = true;
  CollectGuides(At(0), image, vertical, horizontal);
  EXPECT_EQ(vertical.size(), 1u) << "the image pane keeps the lists";
}

TEST_F(LayoutHandles, LayoutChangesDropTheRecognisedLayoutUnlessReformattingIsMinimized) {
  nv::test::CWorkerHost host;
  struct Case {
    const char* name;
    int32_t code;
    bool minimize;
    bool kept;
    int hostRuns;
  };
  const Case cases[] = {
      {"line top", 1024, false, false, 0},
      {"line left edge", 256, false, false, 1},
      {"line right edge, minimized", 512, true, true, 1},
      {"start offset", 768, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parameter 0 of the score is the mark that a layout change drops. It is set for each case,
    // and undo has to bring it back to 1.
    score().SetParam(0, 1);
    // The host counts over its whole life, so the counter starts again for each case.
    host.runs = 0;
    ASSERT_TRUE(
        MoveRulerHandle(manager(), At(0), c.code, Guide(0, c.code) + 500, {c.minimize, &host}));
    EXPECT_EQ(score().GetParam(0) != 0, c.kept);
    EXPECT_EQ(host.runs, c.hostRuns);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(score().GetParam(0), 1);
    RelayoutAll();
  }
}

TEST_F(LayoutHandles, MinimizedReformattingKeepsTheOtherLinesProportions) {
  // Bar 4 stands on the second line, while the handle moves the left edge of the first.
  const int32_t before = M(4, 0).GetBarWidth();
  ASSERT_TRUE(MoveRulerHandle(manager(), At(0), 256, Guide(0, 256) + 3000, {true, nullptr}));
  RelayoutAll();
  EXPECT_EQ(LineStarts(*part), (std::vector<std::vector<int>>{{0, 3}}));
  EXPECT_EQ(M(4, 0).GetBarWidth(), before);
}

}  // namespace
