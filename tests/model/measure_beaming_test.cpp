// Automatic beaming of a measure by the beat groups of its time signature,
// and beams copied over from another measure by time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "notation/beam_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "support/score_fixture.h"

namespace {

// A note: its start in sixteenths from the bar start, its length in 1/512
// whole notes, its voice.
struct TNote {
  int sixteenths;
  uint32_t length;
  int voice = 0;
};
constexpr uint32_t k16th = 32, k8th = 64, kDotted8th = 96, k4th = 128;

class MeasureBeaming : public nv::test::ScoreTest {
 public:
  MeasureBeaming() {
    part = nv::test::AddPart(score(), 1, 10);
    first = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    second = first->GetNextMeasure();
  }

  // Writes the notes into the measure of a bar of numerator/denominator (no
  // time signature for 0/0); answers their stems.
  std::vector<CStemChunk*> Write(CMeasure& measure, int numerator, int denominator,
                                 const std::vector<TNote>& notes) {
    if (numerator > 0) measure.GetBar()->ChangeTimeSignature(direct, numerator, denominator);
    const double barSixteenths = numerator > 0 ? 16.0 * numerator / denominator : 16.0;
    std::vector<CStemChunk*> stems;
    for (const TNote& note : notes) {
      CNoteChunk* head = measure.InsertNoteAtTime(direct, 60, note.sixteenths / barSixteenths,
                                                  note.length, note.voice);
      EXPECT_NE(head, nullptr) << "at " << note.sixteenths;
      stems.push_back(head ? head->GetStem() : nullptr);
    }
    measure.ComputeTiming(false);
    return stems;
  }

  // One letter per stem, shared by the stems of one beam; '-' unbeamed.
  static std::string Beams(const std::vector<CStemChunk*>& stems) {
    std::map<const CBeamChunkData*, char> letters;
    std::string text;
    for (const CStemChunk* stem : stems) {
      const CBeamChunkData* beam = stem ? stem->GetBeam() : nullptr;
      if (!beam) {
        text += '-';
        continue;
      }
      auto [at, added] = letters.emplace(beam, static_cast<char>('A' + letters.size()));
      text += at->second;
    }
    return text;
  }

  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CPart* part = nullptr;
  CMeasure* first = nullptr;
  CMeasure* second = nullptr;
};

TEST_F(MeasureBeaming, GroupsFollowTheTimeSignature) {
  struct Case {
    const char* name;
    int numerator, denominator;
    std::vector<TNote> notes;
    const char* beams;
  };
  const Case cases[] = {
      {"no signature: a quarter each",
       0,
       0,
       {{0, k8th}, {2, k8th}, {4, k8th}, {6, k8th}, {8, k8th}, {10, k8th}, {12, k4th}},
       "AABBCC-"},
      {"4/4 by quarters",
       4,
       4,
       {{0, k8th}, {2, k8th}, {4, k8th}, {6, k8th}, {8, k8th}, {10, k8th}, {12, k8th}, {14, k8th}},
       "AABBCCDD"},
      {"6/8 by dotted quarters",
       6,
       8,
       {{0, k8th}, {2, k8th}, {4, k8th}, {6, k8th}, {8, k8th}, {10, k8th}},
       "AAABBB"},
      {"2/2 by halves",
       2,
       2,
       {{0, k8th}, {2, k8th}, {4, k8th}, {6, k8th}, {8, k4th}, {12, k4th}},
       "AAAA--"},
      {"a quarter breaks the run in its group",
       6,
       8,
       {{0, k8th}, {2, k8th}, {4, k4th}, {8, k8th}, {10, k8th}},
       "AA-BB"},
      {"a lone eighth stays unbeamed", 3, 4, {{0, k8th}, {2, k4th}, {6, k4th}, {10, k8th}}, "----"},
      {"sixteenths and dotted eighths",
       2,
       4,
       {{0, kDotted8th}, {3, k16th}, {4, k16th}, {5, k16th}, {6, k8th}},
       "AABBB"},
      {"voices are beamed apart",
       2,
       4,
       {{0, k8th, 0}, {2, k8th, 0}, {0, k8th, 1}, {2, k8th, 1}, {4, k4th, 1}},
       "AABB-"},
  };
  // One bar per case; the case without a signature comes first.
  int bar = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMeasure& measure = *part->GetSystemManager()->GetSystem(bar++)->GetMeasure(0);
    const std::vector<CStemChunk*> stems = Write(measure, c.numerator, c.denominator, c.notes);
    measure.AutoBeam(direct);
    EXPECT_EQ(Beams(stems), c.beams);
  }
}

TEST_F(MeasureBeaming, TrivialBeamsGoAndTheStepUndoes) {
  const std::vector<CStemChunk*> stems =
      Write(*first, 4, 4, {{0, k8th}, {2, k8th}, {4, k4th}, {8, k4th}, {12, k4th}});
  // A beam over the first eighth alone is trivial: it goes, and the eighth
  // is beamed with its neighbour.
  CBeamChunkData* lone = CreateBeamWithUndo(direct, first->GetStaff());
  ASSERT_NE(lone, nullptr);
  lone->AssociateStemWithUndo(direct, stems[0]);
  ASSERT_EQ(Beams(stems), "A----");
  CheckUndoRedo("auto beam", [&] { first->AutoBeam(*doc.GetOperationManager()); });
  // Undone at the end of the check: the lone beam is back.
  EXPECT_EQ(Beams(stems), "A----");
  first->AutoBeam(direct);
  EXPECT_EQ(Beams(stems), "AA---");
  EXPECT_EQ(stems[0]->GetBeam()->GetStems().size(), 2u);
}

TEST_F(MeasureBeaming, RebeamFromCopiesTheSourceBeamsByTime) {
  const std::vector<TNote> eighths = {{0, k8th}, {2, k8th},  {4, k8th}, {6, k8th},
                                      {8, k8th}, {10, k8th}, {12, k4th}};
  const std::vector<CStemChunk*> source = Write(*first, 4, 4, eighths);
  const std::vector<CStemChunk*> target = Write(*second, 0, 0, eighths);
  // The source beams four eighths across two beats, then two.
  first->BeamStems(direct, {source[0], source[1], source[2], source[3]});
  first->BeamStems(direct, {source[4], source[5]});
  // An already beamed target stem stays in its beam.
  second->BeamStems(direct, {target[4], target[5]});
  second->RebeamFrom(direct, *first);
  EXPECT_EQ(Beams(target), "AAAABB-");
}

}  // namespace
