// Automatic beaming of a measure's voices by the beat groups of its time
// signature, and the copying of another measure's beams onto this one.
#include <algorithm>
#include <array>
#include <tuple>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/score_types.h"
#include "notation/beam_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/midi_spelling.h"
#include "notation/stem_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {
// An eighth is the longest value a beam joins.
constexpr int32_t kLongestBeamableCode = 5;

// A stem without an event counts as standing at time 0, so it falls into the first beam group.
ScoreTime BeamedStemTime(const CStemChunk* stem) {
  const CVerticalEventChunk* ve = stem->GetVe();
  return ve ? ve->GetTime() : 0;
}
}  // namespace

// The voices are indexed by slot, and each lists its stems in the order of m_chunks. Grace notes
// are left out at both levels, event and stem, so no beam made from these lists takes one in.
std::array<std::vector<CStemChunk*>, 4> CMeasure::CollectVoiceStems() const {
  static_assert(CVerticalEventChunk::kVoiceCount == 4);
  std::array<std::vector<CStemChunk*>, 4> voices;
  for (CMeasureChunk* chunk : m_chunks) {
    auto* ve = dynamic_cast<CVerticalEventChunk*>(chunk);
    if (!ve || ve->IsGrace()) continue;
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
      if (auto* stem = dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(slot)))
        if (!stem->IsGrace()) voices[slot].push_back(stem);
  }
  return voices;
}

void CMeasure::RemoveTrivialBeams(COperationManager& manager) {
  // The beams are gathered first and deleted afterwards, so that no deletion happens while
  // m_chunks is being walked. Several segments can lead to the same beam, hence the search that
  // keeps it from being listed, and deleted, twice.
  std::vector<CBeamChunkData*> trivial;
  for (CMeasureChunk* chunk : m_chunks) {
    auto* segment = dynamic_cast<CBeamChunk*>(chunk);
    CBeamChunkData* beam = segment ? segment->GetBeam() : nullptr;
    if (beam && beam->GetStems().size() <= 1 &&
        std::find(trivial.begin(), trivial.end(), beam) == trivial.end())
      trivial.push_back(beam);
  }
  for (CBeamChunkData* beam : trivial) beam->DeleteWithUndo(manager);
}

void CMeasure::BeamStems(COperationManager& manager, const std::vector<CStemChunk*>& stems) {
  // Callers may pass whatever run they have: an empty or single one ends here, before a beam is
  // created.
  if (stems.size() < 2) return;
  CBeamChunkData* beam = CreateBeamWithUndo(manager, GetStaff());
  if (!beam) return;
  for (CStemChunk* stem : stems) beam->AssociateStemWithUndo(manager, stem);
  beam->AlignStems(manager);
}

// Splits the stems into runs at each value too long for a beam and beams every run by itself.
// Codes grow as values get shorter: 5, 5, 4, 6, 6 gives one beam for the first two stems and
// another for the last two. A stem that already has a beam keeps it and joins no run.
void CMeasure::BeamGroup(COperationManager& manager, const std::vector<CStemChunk*>& stems) {
  std::vector<CStemChunk*> run;
  for (CStemChunk* stem : stems) {
    if (stem->GetDurationCode() < kLongestBeamableCode) {
      BeamStems(manager, run);
      run.clear();
    } else if (!stem->GetBeam()) {
      run.push_back(stem);
    }
  }
  // The last run has no longer value after it to close it.
  BeamStems(manager, run);
}

void CMeasure::AutoBeamVoices(COperationManager& manager) {
  // Without a time signature the measure is beamed as 4/4 with a quarter beat.
  int32_t numerator = 4;
  int32_t denominator = 4;
  ScoreTime beat = kQuarterTime;
  if (const CTimeSignatureChunk* signature = GetTimeSignature()) {
    std::tie(numerator, denominator) = signature->GetFraction();
    beat = signature->GetBeatLength();
  }
  const int64_t groupLength = int64_t{GetBeamGroupBeats(numerator, denominator)} * beat;
  // The length divides the stem times below, so zero must not get through.
  if (groupLength <= 0) return;
  for (const std::vector<CStemChunk*>& voice : CollectVoiceStems()) {
    if (voice.size() < 2) continue;
    std::vector<CStemChunk*> group;
    int64_t groupIndex = 0;
    for (CStemChunk* stem : voice) {
      // Groups are counted from time 0, not from the voice's first stem. With a group of one
      // quarter, stems at 0, 1/2, 1 and 3/2 quarters get the indexes 0, 0, 1, 1 and form two
      // groups.
      const int64_t index = BeamedStemTime(stem) / groupLength;
      if (!group.empty() && index != groupIndex) {
        BeamGroup(manager, group);
        group.clear();
      }
      groupIndex = index;
      group.push_back(stem);
    }
    BeamGroup(manager, group);
  }
}

// Trivial beams must go first: BeamGroup passes over stems that have a beam, so a stem alone under
// one would stay unbeamed.
void CMeasure::AutoBeam(COperationManager& manager) {
  RemoveTrivialBeams(manager);
  AutoBeamVoices(manager);
}

// The spans carry only a slot and two times, no chunks of the source, which is what lets them be
// applied to another measure.
void CMeasure::RebeamFrom(COperationManager& manager, const CMeasure& source) {
  RebeamSpans(manager, source.CollectBeamSpans());
}

std::vector<CMeasure::TBeamSpan> CMeasure::CollectBeamSpans() const {
  std::vector<TBeamSpan> spans;
  const auto voices = CollectVoiceStems();
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
    for (const CStemChunk* first : voices[static_cast<size_t>(slot)]) {
      // Testing for the first stem records each beam once, however many stems it joins.
      const CBeamChunkData* beam = first->GetBeam();
      // A beam on into the next bar has no span in this one.
      if (beam && beam->GetFirstStem() == first && beam->GetLastStem()->GetMeasure() == this)
        spans.push_back({slot, BeamedStemTime(first), BeamedStemTime(beam->GetLastStem())});
    }
  return spans;
}

// Both ends of a span count: one from 0 to a quarter takes in stems at 0, an eighth and a quarter.
// Stems are matched by time alone, and BeamGroup still breaks the beam at longer values this
// measure may have there.
void CMeasure::RebeamSpans(COperationManager& manager, const std::vector<TBeamSpan>& spans) {
  const auto ours = CollectVoiceStems();
  for (const TBeamSpan& span : spans) {
    if (span.slot < 0 || span.slot >= CVerticalEventChunk::kVoiceCount) continue;
    std::vector<CStemChunk*> group;
    for (CStemChunk* stem : ours[static_cast<size_t>(span.slot)]) {
      const ScoreTime time = BeamedStemTime(stem);
      if (time >= span.from && time <= span.to) group.push_back(stem);
    }
    BeamGroup(manager, group);
  }
}
