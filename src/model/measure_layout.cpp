/*
 * Beams one measure afresh or spaces one bar afresh, passing the caller's operation manager to
 * each step that changes the score.
 */
#include "model/measure_layout.h"

#include <algorithm>
#include <vector>

#include "model/measure.h"
#include "model/system.h"
#include "notation/beam_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/stem_chunk.h"

void TMeasureLayout::Refresh(CMeasure& measure, COperationManager& manager) {
  // A beam reaching into a neighbouring measure is that measure's as much
  // as this one's: it stays.
  std::vector<CBeamChunkData*> own;
  for (CMeasureChunk* chunk : measure.GetChunks()) {
    auto* segment = dynamic_cast<CBeamChunk*>(chunk);
    CBeamChunkData* beam = segment ? segment->GetBeam() : nullptr;
    // One beam can own several segments in the measure, so it is listed once and deleted once;
    // segments without a beam are skipped.
    if (!beam || std::find(own.begin(), own.end(), beam) != own.end()) continue;
    const auto& stems = beam->GetStems();
    // A beam with no stems passes this test too.
    if (std::all_of(stems.begin(), stems.end(),
                    [&measure](const CStemChunk* stem) { return stem->GetMeasure() == &measure; }))
      own.push_back(beam);
  }
  for (CBeamChunkData* beam : own) beam->DeleteWithUndo(manager);
  measure.AutoBeam(manager);
}

void TMeasureLayout::RunStaffPass(CSystem& bar, COperationManager& manager) {
  bar.UpdateSpacing(manager);
}
