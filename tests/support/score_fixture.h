#pragma once
// Building, saving, loading and checking scores of parts, staves and bars in
// the tests of the score layer. Header-only.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "platform/progress.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace nv::test {

using Bytes = std::vector<uint8_t>;

// The score as a file holds it.
inline Bytes SaveBytes(const CScore& score) {
  CVazWriter writer;
  score.Write(writer);
  return writer.Bytes();
}

// A new score of the document loaded from the bytes; null when the load
// fails.
inline std::unique_ptr<CScore> LoadBytes(IScoreDocument& document, Bytes bytes) {
  auto score = std::make_unique<CScore>();
  CVazReader reader(std::move(bytes), &document);
  CNullProgress progress;
  if (!score->OpenFromBuffer(&document, reader, progress).Loaded()) return nullptr;
  return score;
}

// Where two saved files first differ: the record (tag and id, as read from
// the first) holding the first differing byte; empty when they are equal.
inline std::string FirstDifference(const Bytes& a, const Bytes& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  if (at == a.size() && at == b.size()) return {};
  std::string where = "offset " + std::to_string(at);
  for (size_t record = 6; record + 10 <= a.size();) {
    const size_t length = (size_t{a[record + 4]} << 8) | a[record + 5];
    if (length < 10) break;
    if (at < record + length) {
      const ObjectId id = (ObjectId{a[record + 6]} << 24) | (ObjectId{a[record + 7]} << 16) |
                          (ObjectId{a[record + 8]} << 8) | a[record + 9];
      where += " in \"" +
               std::string(a.begin() + static_cast<long>(record),
                           a.begin() + static_cast<long>(record) + 4) +
               "\" " + std::to_string(id) + " at body byte " +
               std::to_string(static_cast<long>(at) - static_cast<long>(record) - 10);
      break;
    }
    record += length;
  }
  return where + " (sizes " + std::to_string(a.size()) + ", " + std::to_string(b.size()) + ")";
}

// Loads the bytes into a fresh document and saves them again. A load gives
// every object a fresh id in record order, so a file that went through this
// once comes out of it unchanged.
template <typename Document>
Bytes Resave(const Bytes& bytes) {
  Document document;
  auto score = LoadBytes(document, bytes);
  EXPECT_TRUE(score);
  return score ? SaveBytes(*score) : Bytes();
}

// Something of every barline of a part, from left to right.
template <typename F>
auto EachBarline(const CSystemManager& manager, F of) {
  std::vector<decltype(of(*static_cast<const CBarlineChunk*>(nullptr)))> values;
  std::vector<const CBarlineChunk*> barlines;
  if (const CSystem* first = manager.GetFirstSystem()) barlines.push_back(first->GetBarline(true));
  for (const CSystem* bar : manager.GetSystems()) barlines.push_back(bar->GetBarline(false));
  for (const CBarlineChunk* barline : barlines) values.push_back(barline ? of(*barline) : 0);
  return values;
}

inline std::vector<ObjectId> BarlineIds(const CSystemManager& manager) {
  return EachBarline(manager, [](const CBarlineChunk& b) { return b.GetId(); });
}

// The bar numbers the barlines carry.
inline std::vector<int32_t> BarNumbers(const CSystemManager& manager) {
  return EachBarline(manager, [](const CBarlineChunk& b) { return b.GetNumber(); });
}

// Every link between the part's staves, bars, measures and barlines agrees
// with the invariants of the system manager.
inline void ExpectConsistent(const CSystemManager& manager) {
  const int staves = manager.GetStaffCount();
  const int bars = manager.GetSystemCount();
  for (int j = 0; j < staves; ++j) {
    const CStaff* staff = manager.GetStaff(j);
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->GetIndex(), j);
    EXPECT_EQ(staff->GetSystemManager(), &manager);
    EXPECT_EQ(staff->GetMeasureSlotCount(), bars) << "staff " << j;
  }
  for (int i = 0; i < bars; ++i) {
    const CSystem* bar = manager.GetSystem(i);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetIndex(), i);
    EXPECT_EQ(bar->GetSystemManager(), &manager);
    EXPECT_EQ(bar->GetSlotCount(), staves) << "bar " << i;
    for (int j = 0; j < staves; ++j) {
      const CMeasure* measure = bar->GetMeasure(j);
      EXPECT_EQ(measure, manager.GetStaff(j)->GetMeasure(i)) << "bar " << i << " staff " << j;
      if (!measure) continue;
      EXPECT_EQ(measure->GetBar(), bar);
      EXPECT_EQ(measure->GetStaff(), manager.GetStaff(j));
    }
    const CBarlineChunk* start = bar->GetBarline(true);
    const CBarlineChunk* end = bar->GetBarline(false);
    ASSERT_NE(start, nullptr) << "bar " << i;
    ASSERT_NE(end, nullptr) << "bar " << i;
    EXPECT_NE(start, end);
    EXPECT_EQ(start->GetBarAfter(), bar);
    EXPECT_EQ(end->GetBarBefore(), bar);
    EXPECT_EQ(start->GetBarBefore(), manager.GetSystem(i - 1));
    EXPECT_EQ(end->GetBarAfter(), manager.GetSystem(i + 1));
    if (i > 0) {
      EXPECT_EQ(start, manager.GetSystem(i - 1)->GetBarline(false));
    }
    EXPECT_EQ(start->GetPart(), manager.GetPart());
    EXPECT_EQ(end->GetPart(), manager.GetPart());
  }
}

// A test with a document holding an empty score.
class ScoreTest : public ::testing::Test {
 public:
  ScoreTest() { doc.SetScore(std::make_unique<CScore>()); }
  CScore& score() { return *doc.GetScore(); }

  // Runs the edit as one step: it changes the saved bytes, undone it gives
  // the bytes from before, redone the edited ones; it is undone at the end.
  void CheckUndoRedo(const char* name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    const Bytes before = SaveBytes(score());
    doc.GetOperationManager()->Begin(1);
    edit();
    doc.GetOperationManager()->End();
    const Bytes edited = SaveBytes(score());
    EXPECT_NE(edited, before);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(FirstDifference(SaveBytes(score()), before), "") << "undo";
    ASSERT_TRUE(doc.GetUndoHistory().Redo());
    EXPECT_EQ(FirstDifference(SaveBytes(score()), edited), "") << "redo";
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }

  CTestDocument doc;
};

}  // namespace nv::test
