// The drum set canvas: links by drag, unlinking, defaults, completeness,
// the boxes hit and the key a Shift+click sounds.
#include "midi/viewmodels/drum_set_model.h"

#include <gtest/gtest.h>

namespace {

constexpr CSize kPicture{135, 376};

CPoint Centre(const TDrumField& field) {
  return {(field.box.left + field.box.right) / 2, (field.box.top + field.box.bottom) / 2};
}

TEST(DrumSet, LinkingADrumTakesItFromItsOldPosition) {
  CDrumSetModel model;
  model.Init(TPercussionMap(), kPicture);
  ASSERT_EQ(model.GetMap().keys[6], 38);
  const TDrumField* snare = model.FindDrum(38);
  ASSERT_TRUE(snare);
  ASSERT_TRUE(model.FinishDrag(model.GetPositions()[3], *snare)) << "either direction";
  EXPECT_EQ(model.GetMap().keys[3], 38);
  EXPECT_EQ(model.GetMap().keys[6], 0);
  EXPECT_EQ(model.GetPositions()[6].key, 0);
  EXPECT_FALSE(model.IsComplete());
  EXPECT_FALSE(model.FinishDrag(*snare, *model.FindDrum(36))) << "two drums";

  model.Unlink(3);
  EXPECT_EQ(model.GetMap().keys[3], 0);
  model.ResetToDefaults();
  EXPECT_EQ(model.GetMap().keys, TPercussionMap::kDefaultKeys);
  EXPECT_TRUE(model.IsComplete());
}

TEST(DrumSet, BoxesHitsAndPreviewKeys) {
  CDrumSetModel model;
  TPercussionMap map;
  map.keys[10] = 0;
  model.Init(map, kPicture);
  EXPECT_EQ(model.GetDrums().size(), 47u);
  EXPECT_EQ(model.GetPositions().size(), 25u);
  EXPECT_EQ(model.GetPictureRect().left, (460 - 135) / 2);
  // Key 35 lowest on the right, key 60 lowest on the left.
  EXPECT_EQ(model.FindDrum(35)->box.bottom, model.GetPictureRect().bottom - 2);
  EXPECT_EQ(model.FindDrum(35)->box.left, 358);
  EXPECT_EQ(model.FindDrum(60)->box.bottom, 364);
  EXPECT_EQ(model.FindDrum(36)->box.bottom, model.FindDrum(35)->box.bottom - 15);
  // Every box is hit at its centre, and boxes do not overlap.
  for (const auto* list : {&model.GetDrums(), &model.GetPositions()})
    for (const TDrumField& field : *list) EXPECT_EQ(model.HitTest(Centre(field)), &field);
  EXPECT_EQ(model.PreviewKeyAt(Centre(model.GetPositions()[7])), 42);
  EXPECT_EQ(model.PreviewKeyAt(Centre(model.GetPositions()[10])), 0) << "a position without drum";
  EXPECT_EQ(model.PreviewKeyAt(CPoint{230, 2}), -1) << "off the boxes";
  // A line joins the nearer side of a position to a drum.
  const auto [from, to] = ClosestLinkPoints(model.GetPositions()[7], *model.FindDrum(42));
  EXPECT_EQ(from.x, model.GetPositions()[7].box.right);
  EXPECT_EQ(to.x, 358);
}

}  // namespace
