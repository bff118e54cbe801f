// Bars: widths, the measure queries across staves, parameters, and the time
// signature in effect, from edit to file and back.
#include <gtest/gtest.h>

#include <vector>

#include "history/operation_manager.h"
#include "notation/time_signature_chunk.h"
#include "support/score_fixture.h"

namespace {

using nv::test::AddPart;
using nv::test::LoadBytes;
using nv::test::SaveBytes;

// Adds an operation manager without history to the fixture. Signature passes on the null of a
// failed insertion, so a caller must check the result before relying on it.
class SystemTest : public nv::test::ScoreTest {
 public:
  // Edits made at once, without undo.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};

  // A signature written at the bar, governing it and the bars after it
  // that shared its signature.
  CTimeSignatureChunk* Signature(CSystem* bar, int32_t numerator, int32_t denominator) {
    CTimeSignatureChunk* signature = InsertTimeSignatureWithUndo(direct, bar, direct.NewObjectId());
    if (signature) signature->Set(numerator, denominator, true);
    return signature;
  }
};

// A bar's total width includes the following bars for as long as the barline between them forbids
// a break. With widths 100, 200, 300 and 400 and no break after the first two, bar 0 gives 100 +
// 200 + 300 = 600 and bar 1 gives 500. The page break after bar 2 ends the run.
TEST_F(SystemTest, TotalWidthRunsOnWhileABarMayNotEndALine) {
  CSystemManager& m = *AddPart(score(), 1, 4)->GetSystemManager();
  for (int i = 0; i < 4; ++i) m.GetSystem(i)->SetWidth(100 * (i + 1));
  m.GetSystem(0)->GetBarline(false)->SetParam(CBarlineChunk::kParamBreak, CSystem::kBreakNever);
  m.GetSystem(1)->GetBarline(false)->SetParam(CBarlineChunk::kParamBreak, CSystem::kBreakNever);
  m.GetSystem(2)->GetBarline(false)->SetParam(CBarlineChunk::kParamBreak, CSystem::kBreakPage);
  EXPECT_EQ(m.GetSystem(0)->GetTotalWidth(), 600);
  EXPECT_EQ(m.GetSystem(1)->GetTotalWidth(), 500);
  EXPECT_EQ(m.GetSystem(2)->GetTotalWidth(), 300);
  // The start side reads the same shared barlines: bar 1 is joined because bar 0's end forbids a
  // break, and bar 3 begins a page because bar 2's end asks for one.
  EXPECT_TRUE(m.GetSystem(1)->StartsJoined());
  EXPECT_TRUE(m.GetSystem(3)->StartsWithPageBreak());
  EXPECT_FALSE(m.GetSystem(0)->StartsJoined());

  CSystem* bar = m.GetSystem(3);
  // Scaling works from the stored width and changes only the current one. The second call
  // therefore gives 400 * -0.999 = -399.6, cut to -399, and not a share of the 500 left by the
  // first call. SetWidth, in contrast, raises anything too small to 1.
  bar->ScaleWidth(1.25);
  EXPECT_EQ(bar->GetCurrentWidth(), 500);
  EXPECT_EQ(bar->GetStoredWidth(), 400);
  bar->ScaleWidth(-0.999);
  EXPECT_EQ(bar->GetCurrentWidth(), -399);  // truncated toward zero
  bar->SetWidth(-7);
  EXPECT_EQ(bar->GetStoredWidth(), 1);
}

// Neighbours are searched among shown measures, so hidden slot 2 is stepped over both ways: from 1
// down to 3 and from 3 up to 1. Ossia staves are valid answers there. The edges of the bar give
// null.
TEST_F(SystemTest, MeasureQueriesSkipHiddenMeasuresAndOssiaStaves) {
  // Slots: 0 normal, 1 ossia above, 2 normal (hidden), 3 ossia below, 4 normal.
  CSystemManager& m = *AddPart(score(), {0, 1, 0, 2, 0}, 1)->GetSystemManager();
  CSystem* bar = m.GetSystem(0);
  for (int i = 0; i < 5; ++i) bar->GetMeasure(i)->SetShown(i != 2);
  CMeasure* top = bar->GetMeasure(0);
  EXPECT_EQ(bar->GetMeasureBelowOf(top, false), bar->GetMeasure(1));
  EXPECT_EQ(bar->GetMeasureBelowOf(bar->GetMeasure(1), true), bar->GetMeasure(3));
  EXPECT_EQ(bar->GetMeasureAboveOf(bar->GetMeasure(3), true), bar->GetMeasure(1));
  EXPECT_EQ(bar->GetMeasureAboveOf(top, false), nullptr);
  EXPECT_EQ(bar->GetMeasureBelowOf(bar->GetMeasure(4), false), nullptr);
  int slot = -1;
  // Counting normal measures ignores visibility: number 1 is slot 2 even though it is hidden. A
  // miss leaves the slot at 5, the slot count. CountShownNormalMeasures does leave hidden ones out
  // and finds slots 0 and 4.
  EXPECT_EQ(bar->GetNormalMeasure(1, &slot), bar->GetMeasure(2));
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(bar->GetNormalMeasure(3, &slot), nullptr);
  EXPECT_EQ(slot, 5);
  EXPECT_EQ(bar->CountShownNormalMeasures(), 2);
  EXPECT_EQ(bar->GetMeasureStaff(3), m.GetStaff(3));
  EXPECT_EQ(bar->FindFirstShownMeasure(), top);
  EXPECT_EQ(bar->FindLastShownMeasure(), bar->GetMeasure(4));

  // Now slots 0, 1 and 3 are shown, so the search from 3 succeeds at once and the one from 4 finds
  // nothing.
  bar->GetMeasure(4)->SetShown(false);
  EXPECT_TRUE(bar->HasShownMeasureFrom(3));
  EXPECT_FALSE(bar->HasShownMeasureFrom(4));
  // Deliberately shorter than the bar has slots: AddShownStaves has to extend it from two entries
  // to five.
  std::vector<bool> shown(2, false);
  bar->AddShownStaves(shown);
  EXPECT_EQ(shown, (std::vector<bool>{true, true, false, true, false}));
  for (int i = 0; i < 5; ++i) bar->GetMeasure(i)->SetShown(false);
  EXPECT_TRUE(bar->IsAllHidden());
  EXPECT_EQ(bar->FindFirstShownMeasure(), nullptr);
  std::vector<CMeasure*> collected;
  // Slot 3 is hidden by now and is collected all the same; this query goes by staff only.
  bar->CollectStaffMeasures(collected, 3);
  EXPECT_EQ(collected, std::vector<CMeasure*>{bar->GetMeasure(3)});
}

// The nominal length parameter is a flag, so 7 is read back as 1. The top offset keeps its sign.
// Indexes without a parameter, here 6 and -1, ignore the write and read as 0.
TEST_F(SystemTest, ParametersByIndex) {
  CSystem bar(1);
  bar.SetParam(CSystem::kParamNominalLength, 7);
  EXPECT_EQ(bar.GetParam(CSystem::kParamNominalLength), 1);
  bar.SetParam(CSystem::kParamNominalLength, 0);
  EXPECT_FALSE(bar.GetUseNominalLength());
  bar.SetParam(CSystem::kParamTopOffset, -12);
  EXPECT_EQ(bar.GetParam(CSystem::kParamTopOffset), -12);
  bar.SetParam(6, 5);
  bar.SetParam(-1, 5);
  EXPECT_EQ(bar.GetParam(6), 0);
  EXPECT_EQ(bar.GetParam(-1), 0);
}

// Times are in units where a whole note is 0x2a000 and a quarter 0xa800. A stored denominator of 0
// makes the fraction repeat the numerator, so 4 reads as 4/4 and 2 as 2/2 with a half-note beat.
// With both values 0 the fraction stays 0/0, while bar and beat fall back to a whole note, which
// avoids a division by zero.
TEST_F(SystemTest, TimeSignatureValues) {
  struct Case {
    int32_t numerator;
    int32_t denominator;
    std::pair<int32_t, int32_t> fraction;
    ScoreTime bar;
    ScoreTime beat;
  };
  const Case cases[] = {
      {4, 0, {4, 4}, 0x2a000, 0xa800},
      {2, 0, {2, 2}, 0x2a000, 0x15000},
      {6, 8, {6, 8}, 6 * 0x2a000 / 8, 0x2a000 / 8},
      {5, 4, {5, 4}, 5 * 0xa800, 0xa800},
      {0, 0, {0, 0}, 0x2a000, 0x2a000},
  };
  for (const Case& c : cases) {
    // Labels the case with one number, for example 608 for 6/8.
    SCOPED_TRACE(c.numerator * 100 + c.denominator);
    CTimeSignatureChunk signature(1);
    signature.Set(c.numerator, c.denominator, false);
    EXPECT_EQ(signature.GetFraction(), c.fraction);
    EXPECT_EQ(signature.GetBarLength(), c.bar);
    EXPECT_EQ(signature.GetBeatLength(), c.beat);
  }
  // A 6/8 bar lasts three quarters of a 4/4 bar.
  EXPECT_EQ(cases[2].bar * 4, cases[0].bar * 3);
}

// A signature keeps the list of bars it governs, and the first of them owns it, that is, writes
// it. The test follows this list and the owner through insertions, a reordering and the removal of
// the owner.
TEST_F(SystemTest, NewBarsJoinTheSignatureBeforeThemAndOwnershipMovesOn) {
  CSystemManager& m = *AddPart(score(), 1, 3)->GetSystemManager();
  CTimeSignatureChunk* signature = Signature(m.GetSystem(0), 3, 4);
  ASSERT_NE(signature, nullptr);
  EXPECT_EQ(signature->GetBars().size(), 3u);
  CSystem* added = m.InsertBar(1, CSystem::kDefaultWidth, CBarlineChunk::kSingle);
  EXPECT_EQ(added->GetTimeSignature(), signature);
  EXPECT_EQ(signature->GetBars()[1], added);
  // Listed in bar order wherever they join: at the end, and after a list
  // that a load left unsorted.
  m.InsertBar(m.GetSystemCount(), CSystem::kDefaultWidth, CBarlineChunk::kSingle);
  EXPECT_EQ(signature->GetBars(), m.GetSystems());
  // This is the bar added above. Detaching and attaching it again puts it at the end of the list,
  // out of bar order, and the next insertion has to sort the list again.
  CSystem* second = m.GetSystem(1);
  signature->DetachSystem(second, false);
  signature->AttachSystem(second, false);
  EXPECT_EQ(signature->GetBars().back(), second);
  m.InsertBar(m.GetSystemCount(), CSystem::kDefaultWidth, CBarlineChunk::kSingle);
  EXPECT_EQ(signature->GetBars(), m.GetSystems());
  // Only the owner holds the written signature: it does not count as empty and reserves space for
  // the sign, while a bar that merely shares the signature reserves none.
  EXPECT_TRUE(m.GetSystem(0)->OwnsTimeSignature());
  EXPECT_FALSE(m.GetSystem(0)->IsEmpty());
  EXPECT_TRUE(added->IsEmpty());
  EXPECT_EQ(m.GetSystem(0)->GetTimeSignatureSpace(10), 20);
  EXPECT_EQ(added->GetTimeSignatureSpace(10), 0);
  // The owner goes: the next bar writes the signature now.
  m.GetSystem(0)->Remove(true, nullptr);
  // The added bar was second, so with the owner gone it is both the first bar of the part and the
  // new owner.
  EXPECT_TRUE(added->OwnsTimeSignature());
  EXPECT_TRUE(added->IsFirstSystem());
  // A bar made at the front has no bar before it to take a signature from.
  CSystem* front = m.InsertBar(0, CSystem::kDefaultWidth, CBarlineChunk::kSingle);
  EXPECT_EQ(front->GetTimeSignature(), nullptr);
}

// Bars 0 and 1 are in 3/4 and bars 2 and 3 in the second signature, whose denominator is stored as
// 0. Saving must keep that 0 and not the 2 of the resulting fraction.
TEST_F(SystemTest, SignaturesAreWrittenByTheirFirstBarAndNamedByEvery) {
  CSystemManager& m = *AddPart(score(), 2, 4)->GetSystemManager();
  // Gives the staves name events, which appear as the two meta records in the first bar further
  // down.
  nv::test::NameStaves(score());
  CTimeSignatureChunk* first = Signature(m.GetSystem(0), 3, 4);
  CTimeSignatureChunk* second = Signature(m.GetSystem(2), 2, 0);
  second->SetHidden(true);
  // A bar that lost its signature is written without one ...
  first->DetachSystem(m.GetSystem(1), false);
  const nv::test::Bytes bytes = SaveBytes(score());

  // ... and takes the one before it after a load.
  auto loaded = LoadBytes(doc, bytes);
  ASSERT_TRUE(loaded);
  const CSystemManager& back = *loaded->GetParts()[0]->GetSystemManager();
  const CTimeSignatureChunk* firstBack = back.GetSystem(0)->GetTimeSignature();
  const CTimeSignatureChunk* secondBack = back.GetSystem(3)->GetTimeSignature();
  ASSERT_TRUE(firstBack && secondBack);
  EXPECT_EQ(back.GetSystem(1)->GetTimeSignature(), firstBack);
  EXPECT_EQ(back.GetSystem(2)->GetTimeSignature(), secondBack);
  EXPECT_EQ(firstBack->GetFraction(), (std::pair<int32_t, int32_t>{3, 4}));
  EXPECT_EQ(secondBack->GetStoredDenominator(), 0);
  EXPECT_TRUE(secondBack->IsHidden());
  EXPECT_TRUE(back.GetSystem(2)->OwnsTimeSignature());
  EXPECT_EQ(firstBack->GetBars(), (std::vector<CSystem*>{back.GetSystem(0), back.GetSystem(1)}));
  EXPECT_EQ(secondBack->GetBars(), (std::vector<CSystem*>{back.GetSystem(2), back.GetSystem(3)}));

  // Each signature is written once, after its first bar's measures (and the
  // staves' name events, which their first measures hold).
  std::vector<std::string> tags;
  // Reads only the record headers and jumps from one record's end to the next, so the tags come
  // out in file order without the contents being interpreted.
  CVazReader reader(bytes, nullptr);
  ASSERT_TRUE(reader.ReadHeader());
  while (!reader.AtEnd()) {
    TVazRecordHeader header;
    ASSERT_EQ(reader.ReadRecordHeader(header), VazFrameError::kNone);
    tags.push_back(TagToString(header.tag));
    reader.SetPosition(header.End());
  }
  // The first brln opens the part, and each bar then closes with its own. A tmsg record appears in
  // the first and third bar only; the other two bars refer to a signature already written.
  const std::vector<std::string> expected = {"scor", "part", "staf", "staf", "brln", "syst", "meas",
                                             "meta", "meas", "meta", "tmsg", "brln", "syst", "meas",
                                             "meas", "brln", "syst", "meas", "meas", "tmsg", "brln",
                                             "syst", "meas", "meas", "brln"};
  EXPECT_EQ(tags, expected);
  // Once loaded, the score saves and loads as it is.
  const nv::test::Bytes once = nv::test::Resave<nv::test::CTestDocument>(bytes);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(once), once), "");
}

// Id 60 stands in a measure slot and in the signature field, so linking offers the same object for
// both. The bar must still appear only once in the signature's list.
TEST_F(SystemTest, ABarNamingItsSignatureTwiceIsListedOnce) {
  // A damaged file names the signature in a measure slot as well: the link
  // hands it to the bar twice.
  CSystem bar(5);
  bar.AppendLegacyMeasureId(60);
  bar.SetLegacyTimeSignatureId(60);
  CTimeSignatureChunk signature(60);
  LinkObjects({&bar, &signature});
  EXPECT_EQ(bar.GetTimeSignature(), &signature);
  EXPECT_EQ(signature.GetBars(), std::vector<CSystem*>{&bar});
}

// Ids are collected first and resolved to objects later by Link. The groups come out in a fixed
// order whatever the order of the calls: measure 31 joins 30 in the first group although a barline
// id was set in between, and an id that was never set reads as 0.
TEST_F(SystemTest, TheConverterBuildsBarsAndStavesFromIds) {
  CSystem bar(5);
  bar.AppendLegacyMeasureId(30);
  bar.SetLegacyBarlineId(false, 41);
  bar.AppendLegacyMeasureId(31);
  bar.SetLegacyTimeSignatureId(60);
  const auto& groups = bar.ReferenceGroups();
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0], (std::vector<ObjectId>{30, 31}));
  EXPECT_EQ(groups[1], std::vector<ObjectId>{0});
  EXPECT_EQ(groups[2], (std::vector<ObjectId>{0, 41}));
  EXPECT_EQ(groups[3], std::vector<ObjectId>{60});
  EXPECT_EQ(bar.GetSlotCount(), 2);
  CMeasure measure(31);
  // Link finds the place by id: 31 was the second measure id, so the measure lands in slot 1.
  bar.Link(&measure);
  EXPECT_EQ(bar.GetMeasure(1), &measure);
  // The measure is a local declared after the bar and is destroyed before it, so it is taken out
  // of the bar's slot again.
  bar.TakeMeasure(1);

  CStaff staff(6);
  // The spanner id is given before the part id and still lands in the last group, with the part in
  // the first.
  staff.AppendLegacySpannerId(70);
  staff.SetLegacyPartId(1);
  staff.AppendLegacyMeasureId(31);
  ASSERT_EQ(staff.ReferenceGroups().size(), 3u);
  EXPECT_EQ(staff.ReferenceGroups()[0], std::vector<ObjectId>{1});
  EXPECT_EQ(staff.ReferenceGroups()[2], std::vector<ObjectId>{70});
  staff.Link(&measure);
  EXPECT_EQ(staff.GetMeasure(0), &measure);
}

}  // namespace
