// Barlines with their ending marks and jump symbols: the kind that follows
// the ending marks, every barline and jump edit undone and redone through
// the saved bytes, and jumps surviving a save and a load.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "history/barline_operations.h"
#include "notation/clef_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/time_signature_chunk.h"
#include "structure_edit_fixture.h"

namespace {

class BarlineEdit : public nv::test::StructureEdit {
 public:
  BarlineEdit() {
    // Bar 1 starts with a segno and ends with a D.S. al Fine.
    middle = A().GetSystem(1)->GetBarline(true);
    segno = AddJump(*middle, CJumpChunk::kSegno);
    segno->SetPlacement(0x8801200, 40);
    AddJump(*A().GetSystem(1)->GetBarline(false), CJumpChunk::kDalSegnoAlFine);
    nv::test::NameStaves(score());
  }
  CJumpChunk* AddJump(CBarlineChunk& barline, int32_t kind) {
    auto* jump = new CJumpChunk(doc.GetIdCounter().NewId(), kind);
    jump->AttachToBarline(&barline);
    return jump;
  }

  CBarlineChunk* middle = nullptr;
  CJumpChunk* segno = nullptr;
};

TEST_F(BarlineEdit, TheKindFollowsTheEndingMarks) {
  struct Case {
    int32_t kind;
    int32_t mask;
    bool endsEnding;
    int32_t expected;
  };
  const Case cases[] = {
      {CBarlineChunk::kSingle, 0x01, false, CBarlineChunk::kSingle},
      {CBarlineChunk::kDouble, 0x01, false, CBarlineChunk::kSingle},
      {CBarlineChunk::kDouble, 0, true, CBarlineChunk::kFinal},
      {CBarlineChunk::kSingle, 0, true, CBarlineChunk::kFinal},
      {CBarlineChunk::kLeftRepeat, 0, true, CBarlineChunk::kLeftRepeat},
      {CBarlineChunk::kSingle, 0x02, true, CBarlineChunk::kRightRepeat},
      {CBarlineChunk::kDoubleRepeat, 0, false, CBarlineChunk::kDoubleRepeat},
  };
  CBarlineChunk* barline = A().GetSystem(2)->GetBarline(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << c.kind << " mask " << c.mask << " end " << c.endsEnding);
    barline->SetParam(CBarlineChunk::kParamKind, c.kind);
    barline->SetEndingMask(0);
    barline->SetEndsEnding(false);
    manager().Begin(1);
    barline->SetEndingMaskWithUndo(manager(), c.mask);
    barline->SetEndingEndWithUndo(manager(), c.endsEnding);
    manager().End();
    EXPECT_EQ(barline->GetKind(), c.expected);
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(barline->GetKind(), c.kind);
  }
}

TEST_F(BarlineEdit, BarlineAndJumpEditsAreUndone) {
  COperationManager& op = manager();
  CBarlineChunk* end = A().GetSystem(2)->GetBarline(false);
  Check("start an ending", [&] { middle->SetEndingMaskWithUndo(op, 0x03); });
  Check("end an ending", [&] { end->SetEndingEndWithUndo(op, true); });
  Check("repeat count", [&] { middle->SetParamWithUndo(op, CBarlineChunk::kParamRepeatCount, 5); });
  Check("insert a jump", [&] { segno->CopyToWithUndo(*end, op); });
  Check("hide a jump", [&] { segno->HideWithUndo(op, true); });
  Check("move a jump", [&] { segno->SetPositionWithUndo(op, 0x8800400, -30); });
  // Undo makes the jump anew: the old pointer is not used after this.
  Check("delete a jump", [&] { segno->DeleteWithUndo(op); });
  Check("delete every jump", [&] { A().GetSystem(1)->GetBarline(false)->DeleteJumpsWithUndo(op); });
  Check("copy a barline", [&] { middle->CopyPropertiesTo(*end, op); });
}

TEST_F(BarlineEdit, RemovingABarlineMergesItsBars) {
  EXPECT_FALSE(A().GetSystem(0)->GetBarline(true)->MergeBarsWithUndo(manager(), false));
  middle->SetEndingMask(1);
  const int32_t width = A().GetSystem(0)->GetStoredWidth() + A().GetSystem(1)->GetStoredWidth();
  CheckUndoRedo([&] { EXPECT_TRUE(middle->MergeBarsWithUndo(manager(), false)); });
  // Undo made the barline anew.
  middle = A().GetSystem(1)->GetBarline(true);
  manager().Begin(1);
  ASSERT_TRUE(middle->MergeBarsWithUndo(manager(), false));
  manager().End();
  EXPECT_EQ(A().GetSystemCount(), 2);
  EXPECT_EQ(A().GetSystem(0)->GetStoredWidth(), width);
  // The bar after's end barline with its jump now ends the merged bar.
  EXPECT_TRUE(A().GetSystem(0)->GetBarline(false)->HasJump(CJumpChunk::kDalSegnoAlFine));
}

TEST_F(BarlineEdit, DragsOfAJumpFoldIntoOneMove) {
  manager().Begin(1);
  for (int32_t x : {10, 20, 30}) segno->SetPositionWithUndo(manager(), 0x8800000 + x, x);
  manager().End();
  EXPECT_EQ(segno->GetXOffset(), 30);
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(segno->GetPositionWord(), 0x8801200u);
  EXPECT_EQ(segno->GetXOffset(), 40);
}

TEST_F(BarlineEdit, JumpsSurviveASaveAndALoad) {
  const auto bytes = nv::test::SaveBytes(score());
  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, bytes);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->GetUnreadRecords().empty());
  const CSystemManager& m = *loaded->GetParts()[0]->GetSystemManager();
  const CBarlineChunk* barline = m.GetSystem(1)->GetBarline(true);
  ASSERT_EQ(barline->GetJumps().size(), 1u);
  const CJumpChunk* jump = barline->GetJump(0);
  EXPECT_EQ(jump->GetBarline(), barline);
  EXPECT_EQ(jump->GetKind(), CJumpChunk::kSegno);
  EXPECT_EQ(jump->GetPositionWord(), 0x8801200u);
  EXPECT_EQ(jump->GetXOffset(), 40);
  EXPECT_TRUE(m.GetSystem(1)->GetBarline(false)->HasJump(CJumpChunk::kDalSegnoAlFine));
  // A load numbers the objects anew; from then on the bytes stay.
  const auto resaved = nv::test::SaveBytes(*loaded);
  EXPECT_EQ(nv::test::Resave<nv::test::CTestDocument>(resaved), resaved);
}

TEST_F(BarlineEdit, ABarlineGoingTakesItsJumpsAlong) {
  // Bar 1 goes with its start barline and the segno there; undo brings
  // both back.
  CheckUndoRedo([&] { A().GetSystem(1)->Delete(manager()); });
}

// The records of each tag in a saved file.
std::map<std::string, int> CountRecords(const nv::test::Bytes& bytes) {
  std::map<std::string, int> counts;
  for (size_t record = 6; record + 10 <= bytes.size();) {
    const size_t length = (size_t{bytes[record + 4]} << 8) | bytes[record + 5];
    if (length < 10) break;
    ++counts[std::string(bytes.begin() + static_cast<long>(record),
                         bytes.begin() + static_cast<long>(record) + 4)];
    record += length;
  }
  return counts;
}

TEST_F(BarlineEdit, SignChangesAndRepeatsRoundTrip) {
  // Staff 2 of part A: bass clef, a treble clef inside bar 1, keys in bars
  // 0 and 2; time signatures in bars 0 and 2; a repeat with two endings.
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  nv::test::AddClef(M(0, 2), 0, CClefChunk::kBass);
  nv::test::AddClef(M(1, 2), 0x4000, CClefChunk::kTreble);
  M(0, 2).ChangeKeySignature(direct, 2, CKeySignatureChunk::kSharps, false);
  M(2, 2).ChangeKeySignature(direct, 3, CKeySignatureChunk::kFlats, false);
  A().GetSystem(0)->ChangeTimeSignature(direct, 3, 4);
  A().GetSystem(2)->ChangeTimeSignature(direct, 6, 8);
  A().GetSystem(0)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind,
                                               CBarlineChunk::kLeftRepeat);
  middle->SetEndingMask(0x01);
  middle->SetParam(CBarlineChunk::kParamRepeatCount, 3);
  CBarlineChunk* second = A().GetSystem(2)->GetBarline(true);
  second->SetEndingMask(0x02);
  second->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kRightRepeat);
  A().GetSystem(2)->GetBarline(false)->SetEndsEnding(true);

  const auto saved = nv::test::SaveBytes(score());
  // Each signature is written once, by the measure or bar it starts in.
  const auto counts = CountRecords(saved);
  EXPECT_EQ(counts.at("kysg"), 2);
  EXPECT_EQ(counts.at("tmsg"), 2);
  EXPECT_EQ(counts.at("repe"), 2);
  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, saved);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->GetUnreadRecords().empty());
  const CSystemManager& m = *loaded->GetParts()[0]->GetSystemManager();
  // The signatures govern the measures and bars after them.
  const CKeySignatureChunk* key = m.GetSystem(0)->GetMeasure(2)->GetKeySignature();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetMeasures().size(), 2u);
  EXPECT_EQ(m.GetSystem(1)->GetMeasure(2)->GetKeySignature(), key);
  EXPECT_EQ(m.GetSystem(2)->GetMeasure(2)->GetKeySignature()->GetCount(), 3);
  EXPECT_EQ(m.GetSystem(1)->GetTimeSignature(), m.GetSystem(0)->GetTimeSignature());
  EXPECT_EQ(m.GetSystem(1)->GetTimeSignature()->GetBars().size(), 2u);
  EXPECT_EQ(m.GetSystem(2)->GetTimeSignature()->GetBarLength(), 6 * kWholeTime / 8);
  EXPECT_EQ(m.GetSystem(1)->GetBarline(true)->GetParam(CBarlineChunk::kParamRepeatCount), 3);
  EXPECT_EQ(m.GetSystem(2)->GetBarline(true)->FindEndingEnd(), m.GetSystem(2)->GetBarline(false));
  // A load numbers the objects anew; from then on the bytes stay the same.
  const auto resaved = nv::test::SaveBytes(*loaded);
  EXPECT_EQ(CountRecords(resaved), counts);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(resaved), resaved),
            "");
}

}  // namespace
