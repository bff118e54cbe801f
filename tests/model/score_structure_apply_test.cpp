// Building a new score from structure records: sources copied one after
// another into one staff, ossia staves made and filled, only the chosen
// voices, inserted parts as hidden bars, the spacing every bar gets, and
// sources that come out of it as they went in.
#include "model/score_structure_apply.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "model/instrument_templates.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "support/score_fixture.h"
#include "support/structure_sources.h"

namespace {

using nv::test::Bytes;
using nv::test::CTestDocument;

// The two sources differ in length, so the place where the flute follows the violins is plain: 12
// bars and then 8 make 20.
constexpr int kQuartetBars = 12;
constexpr int kWindsBars = 8;

// Every event's voice 0 head steps and which other voices it holds, per bar
// of the staff: "bar:step[+v]".
std::string Voices(const CStaff& staff) {
  std::string text;
  for (int bar = 0; bar < staff.GetMeasureSlotCount(); ++bar) {
    const CMeasure* measure = staff.GetMeasure(bar);
    if (!measure) continue;
    for (const CMeasureChunk* chunk : measure->GetChunks()) {
      if (chunk->GetTag() != tags::kVerticalEvent) continue;
      const auto* event = static_cast<const CVerticalEventChunk*>(chunk);
      text += " " + std::to_string(bar) + ":";
      for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
        const CDurationChunk* voice = event->GetVoiceChunk(v);
        if (!voice) continue;
        if (v > 0) text += "+" + std::to_string(v);
        if (voice->GetTag() == tags::kStem)
          for (const CNoteChunk* note : static_cast<const CStemChunk*>(voice)->GetNotes())
            text += std::to_string(static_cast<int32_t>(note->GetPitch() & 0xFFFF) -
                                   static_cast<int32_t>(kBottomLineStep));
      }
    }
  }
  return text;
}

// What Voices gives for a run of bars with one head each, rising a step per bar: Expected(12, 8,
// 20) runs from " 12:20" to " 19:27".
std::string Expected(int firstBar, int count, int firstStep) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += " " + std::to_string(firstBar + i) + ":" + std::to_string(firstStep + i);
  return text;
}

// A source document of one part (AddStructureSourcePart).
struct TSourceDocument {
  TSourceDocument(const char* name, const std::vector<int32_t>& kinds, int bars, int firstStep) {
    doc.SetScore(std::make_unique<CScore>());
    // This manager has no undo history, so building the source leaves no steps in its document.
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    nv::test::AddStructureSourcePart(*doc.GetScore(), direct, name, kinds, bars, firstStep);
  }
  CPart& Part() { return *doc.GetScore()->GetParts()[0]; }
  // Counts normal staves only. In the quartet 0 is the first violin staff, although the ossia
  // staff stands before it.
  CStaff& Normal(int n) { return *Part().GetSystemManager()->GetNormalStaff(n); }

  CTestDocument doc;
};

// The first three lists run in parallel: entry i of each together names one source by document,
// part and staff. The voices apply to all the sources of the record.
CScrStrucPart PartRecord(std::vector<IScoreDocument*> documents, std::vector<int32_t> parts,
                         std::vector<int32_t> staves, std::vector<int> voices) {
  CScrStrucPart record;
  record.sourceDocuments = std::move(documents);
  record.sourceParts = std::move(parts);
  record.sourceStaves = std::move(staves);
  for (int v : voices) {
    CScrStrucVoice& voice = record.voices.emplace_back();
    // The entry is already in the list, so its own index is the size minus one.
    voice.index = static_cast<int32_t>(record.voices.size()) - 1;
    voice.voice = v;
  }
  return record;
}

class ScoreStructureApply : public ::testing::Test {
 protected:
  ScoreStructureApply() {
    // A template of the quartet's own, on its first violin staff: the
    // built staff takes it from the first source only.
    CInstrumentTemplates& table = quartet.doc.GetScore()->GetInstrumentTable();
    const int gamba = table.AddDefault();
    table.GetTemplate(gamba).SetName("Gamba");
    quartet.Normal(0).SetTemplate(gamba);
    target.SetScore(std::make_unique<CScore>());
  }

  // The record of the new document: the quartet's first violins followed
  // by the flute (voice 0 only), the quartet's cello, and an inserted part.
  CScrStrucDoc Record() {
    CScrStrucDoc record;
    record.name = "Arrangement";
    const auto scorePart = [&record](const char* name, CScrStrucPart part) {
      CScrStrucScorePart& added = record.scoreParts.emplace_back();
      added.index = static_cast<int32_t>(record.scoreParts.size()) - 1;
      added.name = name;
      added.parts.push_back(std::move(part));
    };
    // Staff numbers here count normal staves, so the quartet's cello in the next line is 1, not 2.
    // For the flute the list names part 0 and staff 0 of the second document.
    scorePart("Melody", PartRecord({&quartet.doc, &winds.doc}, {0, 0}, {0, 0}, {0}));
    scorePart("Bass", PartRecord({&quartet.doc}, {0}, {1}, {0, 1}));
    // An inserted part has no source: a null document, -1 for part and staff, and no voices.
    scorePart("Extra", PartRecord({nullptr}, {-1}, {-1}, {}));
    return record;
  }

  // The quartet's heads start at step 0 and the winds' at 20, so a step tells which source a bar
  // came from.
  TSourceDocument quartet{
      "Quartet", {CStaff::kOssiaAbove, CStaff::kNormal, CStaff::kNormal}, kQuartetBars, 0};
  TSourceDocument winds{"Winds", {CStaff::kNormal}, kWindsBars, 20};
  CTestDocument target;
};

TEST_F(ScoreStructureApply, SourcesFollowOneAnotherAndInsertedPartsAreHiddenBars) {
  CScoreStructure4 structure;
  structure.SetCurrentRecord(Record());
  ASSERT_EQ(structure.Apply(&target), 1);
  const CScore& score = *target.GetScore();
  ASSERT_EQ(score.GetPartCount(), 3);
  EXPECT_EQ(score.GetParts()[0]->GetName(), "Melody");
  EXPECT_EQ(score.GetParts()[1]->GetName(), "Bass");
  EXPECT_EQ(score.GetParts()[2]->GetName(), "Extra");

  // Melody: the ossia staff above the violins is made and filled; the
  // violins fill bars 0-11 and the flute bars 12-19, voice 0 only.
  const CSystemManager& melody = *score.GetParts()[0]->GetSystemManager();
  ASSERT_EQ(melody.GetStaffCount(), 2);
  EXPECT_EQ(melody.GetStaff(0)->GetKind(), CStaff::kOssiaAbove);
  ASSERT_EQ(melody.GetSystemCount(), kQuartetBars + kWindsBars);
  nv::test::ExpectConsistent(melody);
  // Bar 12 carries on with the flute's first step, 20. Any voice other than 0 would show as a "+v"
  // in the text.
  EXPECT_EQ(Voices(*melody.GetStaff(1)),
            Expected(0, kQuartetBars, 0) + Expected(kQuartetBars, kWindsBars, 20));
  // The ossia's one event keeps its bar, since the quartet is the first source and starts at bar
  // 0.
  EXPECT_EQ(Voices(*melody.GetStaff(0)), " 2:-3");
  const CInstrumentTemplates& table = score.GetInstrumentTable();
  // The index must be valid before the table is asked for it, so this check ends the test if no
  // template was set.
  ASSERT_GE(melody.GetStaff(1)->GetTemplate(), 0);
  EXPECT_EQ(table.GetTemplate(melody.GetStaff(1)->GetTemplate()).Name(), "Gamba");

  // Bass: both voices of the cello.
  const CSystemManager& bass = *score.GetParts()[1]->GetSystemManager();
  ASSERT_EQ(bass.GetStaffCount(), 1);
  std::string both;
  // Each bar has two events, one with voice 0 at the step of its bar number and one with voice 1
  // alone: " 0:0 0:+1 1:1 1:+1" and so on.
  for (int bar = 0; bar < kQuartetBars; ++bar)
    both +=
        " " + std::to_string(bar) + ":" + std::to_string(bar) + " " + std::to_string(bar) + ":+1";
  EXPECT_EQ(Voices(*bass.GetStaff(0)), both);

  // Extra: one hidden bar.
  const CSystemManager& extra = *score.GetParts()[2]->GetSystemManager();
  ASSERT_EQ(extra.GetSystemCount(), 1);
  ASSERT_EQ(extra.GetStaffCount(), 1);
  EXPECT_FALSE(extra.GetStaff(0)->GetMeasure(0)->IsShown());

  // The hidden bar of the inserted part is held to the same spacing as the filled ones.
  for (const CPart* part : score.GetParts())
    for (const CSystem* bar : part->GetSystemManager()->GetSystems()) {
      EXPECT_EQ(bar->GetParam(CSystem::kParamSystemSpacing), 914);
      for (int slot = 0; slot < bar->GetSlotCount(); ++slot) {
        const CMeasure* measure = bar->GetMeasure(slot);
        EXPECT_EQ(measure->GetParam(CMeasure::kParamTopDistance), 2743);
        EXPECT_EQ(measure->GetParam(CMeasure::kParamBottomDistance), 2743);
        EXPECT_EQ(measure->GetParam(CMeasure::kParamLineDistance), 457);
      }
    }
}

// The application runs the build on a worker under its progress dialog.
int RunOnWorker(const std::function<int(IProgress&)>& body) {
  int result = 0;
  std::thread worker([&] {
    CNullProgress progress;
    result = body(progress);
  });
  worker.join();
  return result;
}

TEST_F(ScoreStructureApply, SourcesComeOutAsTheyWentIn) {
  // What a build must leave alone in a source: its saved bytes, its modified flag and its number
  // of undo steps.
  struct TState {
    Bytes bytes;
    bool modified;
    int undoSteps;
  };
  const auto stateOf = [](CTestDocument& doc) {
    return TState{nv::test::SaveBytes(*doc.GetScore()), doc.IsModified(),
                  doc.GetUndoHistory().CountUndoSteps()};
  };
  const TState quartetBefore = stateOf(quartet.doc), windsBefore = stateOf(winds.doc);
  CScoreStructure4 structure;
  structure.SetCurrentRecord(Record());
  ASSERT_EQ(structure.Apply(&target, RunOnWorker), 1);
  EXPECT_EQ(target.GetScore()->GetPartCount(), 3);
  for (auto [doc, before] :
       {std::pair{&quartet.doc, quartetBefore}, std::pair{&winds.doc, windsBefore}}) {
    const TState after = stateOf(*doc);
    EXPECT_EQ(nv::test::FirstDifference(after.bytes, before.bytes), "");
    EXPECT_EQ(after.modified, before.modified);
    EXPECT_EQ(after.undoSteps, before.undoSteps);
    // Depth 0 means that no operation was left open on the source.
    EXPECT_EQ(doc->GetOperationManager()->GetDepth(), 0);
  }
}

TEST_F(ScoreStructureApply, OneCurrentStructureMakesOneDocumentPerRecordUntilOneFails) {
  EXPECT_EQ(CScoreStructure4::GetCurrent(), nullptr);
  {
    CScoreStructure4 structure;
    CTestDocument withoutScore;
    // A null document and one that was given no score are both turned down with 0.
    EXPECT_EQ(structure.Apply(nullptr), 0);
    EXPECT_EQ(structure.Apply(&withoutScore), 0);
  }
  std::vector<std::string> made;
  {
    CScoreStructure4 structure;
    EXPECT_EQ(CScoreStructure4::GetCurrent(), &structure);
    std::vector<CScrStrucDoc> targets(3);
    for (size_t i = 0; i < targets.size(); ++i) targets[i].name = "doc" + std::to_string(i);
    // Each record is made current before the callback runs. The callback returns true for "doc0"
    // and false for "doc1", so the run stops there: one success is counted, two names are noted
    // and "doc2" is never reached.
    const int count = structure.SetCurrentDocument(targets, [&] {
      made.push_back(CScoreStructure4::GetCurrent()->GetCurrentRecord().name);
      return made.size() < 2;
    });
    EXPECT_EQ(count, 1);
  }
  EXPECT_EQ(made, (std::vector<std::string>{"doc0", "doc1"}));
  // The current structure is the one alive in the block above; once it is destroyed there is none.
  EXPECT_EQ(CScoreStructure4::GetCurrent(), nullptr);
}

}  // namespace
