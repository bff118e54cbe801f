/*
 * Inserts, deletes and changes clefs, which are found by id below their measure. An insertion
 * builds a new chunk from id, position and rank alone. A deletion learns the rank only while it
 * runs, so its inverse must be made after Execute to put the clef back in its old place among the
 * measure's chunks.
 */
#include "history/clef_operations.h"

#include "history/measure_chunk_operations.h"
#include "model/measure.h"
#include "model/staff.h"
#include "notation/clef_chunk.h"

namespace {
constexpr int kClefLevel = 4;
// The clef is looked up one level below its measure.
constexpr int kClefDepth = 1;

// The tag is checked before the static cast, so an id that leads to another sort of chunk counts
// as not found.
CClefChunk* TargetClef(CChunk* chunk) {
  return chunk && chunk->GetTag() == tags::kClef ? static_cast<CClefChunk*>(chunk) : nullptr;
}
}  // namespace

COpClefIns::COpClefIns(CMeasure* measure, MeasurePos position, ObjectId id) : m_position(position) {
  SetPathFromMeasure(measure, m_targetIds, m_targets);
  m_targetIds[kClefLevel] = id;
}

COpClefIns::COpClefIns(CScore* score, const IdPath& ids, MeasurePos position, int rank)
    : m_position(position), m_rank(rank) {
  SetScore(score);
  m_targetIds = ids;
}

bool COpClefIns::Execute() {
  if (!EnsureResolved() || !TargetMeasure()) return false;
  const ObjectId id = m_targetIds[kClefLevel];
  // An id already in use in the measure is refused, because later lookups could not tell the two
  // chunks apart.
  if (TargetMeasure()->FindChunkById(id)) return false;
  auto* clef = new CClefChunk(id);
  // Set before attaching, so that the measure and the staff meet the clef at its final position.
  clef->SetPosition(m_position);
  // The measure lists it and the staff links its clefs anew.
  clef->AttachToMeasure(TargetMeasure());
  RestoreMeasureChunkRank(TargetMeasure(), id, m_rank);
  return true;
}

std::unique_ptr<COperation> COpClefIns::Invert() {
  // The rank is left out, as the deletion reads it from the live clef.
  return std::make_unique<COpClefDel>(GetScore(), m_targetIds, m_position);
}

COpClefDel::COpClefDel(CClefChunk* clef) : m_position(clef ? clef->GetPosition() : 0) {
  SetPathFromMeasureChunk(clef, m_targetIds, m_targets);
  SetDepth(kClefDepth);
}

COpClefDel::COpClefDel(CScore* score, const IdPath& ids, MeasurePos position)
    : m_position(position) {
  SetTargetPath(score, ids, kClefDepth);
}

bool COpClefDel::Execute() {
  if (!EnsureResolved()) return false;
  CClefChunk* clef = TargetClef(TargetChunk(kClefLevel));
  if (!clef || !clef->GetMeasure()) return false;
  // Must be read while the measure still lists the clef.
  m_rank = RankOfMeasureChunk(clef);
  clef->DetachFromMeasure(clef->GetMeasure(), true, nullptr);
  ReleaseTargets();
  return true;
}

std::unique_ptr<COperation> COpClefDel::Invert() {
  return std::make_unique<COpClefIns>(GetScore(), m_targetIds, m_position, m_rank);
}

// A null clef counts as treble for the old value.
COpClefChg::COpClefChg(CClefChunk* clef, int32_t kind)
    : TValueAtom(clef ? clef->GetKind() : CClefChunk::kTreble, kind) {
  SetPathFromMeasureChunk(clef, m_targetIds, m_targets);
  SetDepth(kClefDepth);
}

bool COpClefChg::Set(int32_t kind) {
  CClefChunk* clef = TargetClef(TargetChunk(kClefLevel));
  if (!clef) return false;
  clef->SetKind(kind);
  // The events under the clef read their pitches anew.
  if (CMeasure* measure = clef->GetMeasure(); measure && measure->GetStaff())
    measure->GetStaff()->RelinkClefs();
  return true;
}
