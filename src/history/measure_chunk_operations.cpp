/*
 * Changes the chunks of a measure through atoms that can be undone. The value atoms read the old
 * value from the chunk in their constructor and write either value through Set. The structural
 * atoms insert, delete or re-home a chunk, and Invert builds the opposite atom from id paths, a
 * recipe and a rank, so they outlast the objects they name. Execute has to run before Invert where
 * a rank is involved, because the rank is read from the live measure just before the chunk leaves
 * it. Moves also bring sorting, pitches or clefs, timing and spanners up to date, in that order.
 */
#include "history/measure_chunk_operations.h"

#include <algorithm>
#include <array>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/staff.h"
#include "notation/gliss_chunk_data.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/measure_chunk.h"
#include "notation/midi_chunk.h"
#include "notation/note_chunk.h"
#include "notation/pedal_chunk_data.h"
#include "notation/simple_measure_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace {

// Indexes into the id path and the resolved target path alike: the same level holds an object's id
// in one and its pointer in the other.
constexpr int kChunkOpMeasureLevel = 3;
constexpr int kChunkOpChunkLevel = 4;
// The chunk is looked up one level below the measure.
constexpr int kChunkOpDepth = 1;

using MeasureChunkCreator = CMeasureChunk* (*)(ObjectId id, int32_t subtype);

// Takes the subtype only to fit the MeasureChunkCreator signature, so that one table can hold both
// kinds of factory; the value is dropped, and a "text" chunk comes out the same whatever subtype
// is passed.
template <typename T>
CMeasureChunk* NewMeasureChunk(ObjectId id, int32_t /*subtype*/) {
  return new T(id);
}

template <typename T>
CMeasureChunk* NewMeasureChunkOfType(ObjectId id, int32_t subtype) {
  return new T(id, subtype);
}

// Pairs a tag with the factory for its class. The class must have a constructor that matches the
// template chosen: id alone, or id and subtype.
struct TMeasureChunkKind {
  ChunkTag tag;
  MeasureChunkCreator create;
};

// The kinds that undo can re-create.
constexpr std::array<TMeasureChunkKind, 11> kMeasureChunkKinds = {{
    {MakeTag("bend"), &NewMeasureChunk<CPitchBendChunk>},
    {MakeTag("chpr"), &NewMeasureChunk<CChanPressureChunk>},
    {MakeTag("ctrl"), &NewMeasureChunk<CControlEvChunk>},
    {MakeTag("kepr"), &NewMeasureChunk<CKeyPressureChunk>},
    {MakeTag("meta"), &NewMeasureChunkOfType<CMetaEvChunk>},
    {MakeTag("pchg"), &NewMeasureChunk<CProgramChangeChunk>},
    {MakeTag("ped^"), &NewMeasureChunk<CLongPedalStepChunk>},
    {MakeTag("sysx"), &NewMeasureChunkOfType<CSysExEvChunk>},
    {MakeTag("temk"), &NewMeasureChunk<CTempoMarkChunk>},
    {MakeTag("text"), &NewMeasureChunk<CTextChunk>},
    {MakeTag("vert"), &NewMeasureChunk<CVerticalEventChunk>},
}};
// If the array size is raised without adding a row, the missing entries are filled with a null
// create, which would only crash when a lookup reached it. This turns that slip into a compile
// error.
static_assert(std::all_of(kMeasureChunkKinds.begin(), kMeasureChunkKinds.end(),
                          [](const TMeasureChunkKind& kind) { return kind.create != nullptr; }),
              "every kind undo re-creates makes an object");

// The tag check comes before the static_cast, which verifies nothing itself. Null and chunks of
// other families both come out as null, so callers need a single test.
CMeasureChunk* AsMeasureChunk(CChunk* chunk) {
  return chunk && chunk->IsMeasureChunk() ? static_cast<CMeasureChunk*>(chunk) : nullptr;
}

}  // namespace

// Searches the table for the tag and fails without allocating anything when the tag is not listed.
// The position is set before attaching, so the measure receives the chunk with its final position.
bool CreateMeasureChunk(ChunkTag tag, ObjectId id, CMeasure* measure, MeasurePos position,
                        int32_t subtype) {
  if (!measure) return false;
  for (const TMeasureChunkKind& kind : kMeasureChunkKinds) {
    if (kind.tag != tag) continue;
    CMeasureChunk* chunk = kind.create(id, subtype);
    chunk->SetPosition(position);
    chunk->AttachToMeasure(measure);
    return true;
  }
  return false;
}

// The true passed to DetachFromMeasure makes it delete the chunk as well, so the caller's pointer
// is dead after a successful call. COpMeasureChunkChangeMeasure passes false there because it goes
// on using the chunk.
bool DeleteMeasureChunk(CMeasureChunk* chunk) {
  if (!chunk || !chunk->GetMeasure()) return false;
  return chunk->DetachFromMeasure(chunk->GetMeasure(), true, nullptr);
}

int RankOfMeasureChunk(const CMeasureChunk* chunk) {
  CMeasure* measure = chunk ? chunk->GetMeasure() : nullptr;
  return measure ? measure->GetRankAtPosition(chunk) : -1;
}

// Runs after the chunk is attached, since it looks for the id in the measure's own list. It
// returns straight after the move because reordering that list would disturb the loop over it. An
// unknown id changes nothing.
void RestoreMeasureChunkRank(CMeasure* measure, ObjectId id, int rank) {
  if (!measure || rank < 0) return;
  for (CMeasureChunk* chunk : measure->GetChunks())
    if (chunk->GetId() == id) {
      measure->MoveToRankAtPosition(chunk, rank);
      return;
    }
}

bool InsertMeasureChunkUndoable(COperationManager& manager, CMeasure* measure, ChunkTag tag,
                                MeasurePos position, ObjectId id, int32_t subtype) {
  if (manager.GetHistory())
    return manager.Apply(new COpMeasureChunkIns(measure, tag, position, id, subtype));
  return CreateMeasureChunk(tag, id, measure, position, subtype);
}

// ---------------------------------------------------------------- values

COpHideChunk::COpHideChunk(CMeasureChunk* chunk, bool hidden)
    : TValueAtom(chunk && chunk->IsHidden(), hidden) {
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kChunkOpDepth);
}

// Works on the plain CChunk, as hiding needs neither the measure nor a new layout of it.
bool COpHideChunk::Set(bool hidden) {
  CChunk* chunk = TargetChunk(kChunkOpChunkLevel);
  if (!chunk) return false;
  chunk->SetHidden(hidden);
  return true;
}

// The old position is read here, so the atom has to be built before the chunk is moved; otherwise
// undo would lead back to the new place.
COpMeasureChunkMove::COpMeasureChunkMove(CMeasureChunk* chunk, MeasurePos position)
    : TValueAtom(chunk ? chunk->GetPosition() : 0, position) {
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kChunkOpDepth);
  SetMergeKey(nv::kMergeMeasureChunkMove);
}

namespace {

// A spanner's segments and covered elements follow its end markers, on
// undo and redo too. An event that moves changes what the spanners with a
// marker in its measure cover: the moves of one step may run in any order
// (moves of one chunk merge into its first), so each spanner is collected
// again after each of them.
void RebuildSpannersAfterMove(CMeasureChunk& chunk, const CMeasure& measure,
                              const CMeasure* leftMeasure = nullptr) {
  // An end marker affects just the spanner it belongs to, so the search through the measures below
  // is skipped.
  if (chunk.IsLongChunkEnd()) {
    if (CLongChunkData* spanner = static_cast<CLongChunkEnd&>(chunk).GetData())
      spanner->RebuildSegments();
    return;
  }
  if (chunk.GetTag() != tags::kVerticalEvent) return;
  // Rebuilding replaces segments in the measures' lists.
  std::vector<CLongChunkData*> spanners;
  // The ties and glissandi of the event's heads run from measure to
  // measure with it when it changes measure.
  if (leftMeasure) {
    std::vector<CNoteChunk*> heads;
    static_cast<const CVerticalEventChunk&>(chunk).CollectNoteHeads(heads);
    for (const CNoteChunk* head : heads)
      for (CLongChunkData* link : {static_cast<CLongChunkData*>(head->GetTieIn()),
                                   static_cast<CLongChunkData*>(head->GetTieOut()),
                                   static_cast<CLongChunkData*>(head->GetGlissIn()),
                                   static_cast<CLongChunkData*>(head->GetGlissOut())})
        if (link && std::find(spanners.begin(), spanners.end(), link) == spanners.end())
          spanners.push_back(link);
  }
  // After a change of measure both measures are searched, because spanners with a marker in the
  // one left behind covered the event too. For a move within one measure leftMeasure is null and
  // skipped.
  for (const CMeasure* each : {&measure, leftMeasure}) {
    if (!each) continue;
    for (const CMeasureChunk* other : each->GetChunks()) {
      if (!other->IsLongChunkEnd()) continue;
      CLongChunkData* spanner = static_cast<const CLongChunkEnd*>(other)->GetData();
      // A spanner with both markers in the searched measures turns up twice, and may already be
      // listed as a tie or glissando; the search keeps it to one rebuild.
      if (spanner && std::find(spanners.begin(), spanners.end(), spanner) == spanners.end())
        spanners.push_back(spanner);
    }
  }
  for (CLongChunkData* spanner : spanners) spanner->RebuildSegments();
}

}  // namespace

bool COpMeasureChunkMove::Set(MeasurePos position) {
  CMeasureChunk* chunk = AsMeasureChunk(TargetChunk(kChunkOpChunkLevel));
  CMeasure* measure = chunk ? chunk->GetMeasure() : nullptr;
  if (!measure) return false;
  chunk->SetPosition(position);
  // The list has to follow the new position before clefs, pitches, timing and spanners are worked
  // out from it.
  measure->SortChunks();
  // A clef that moves changes the clef in effect around it.
  if (chunk->GetTag() == tags::kClef && measure->GetStaff())
    measure->GetStaff()->RelinkClefs();
  else
    measure->UpdatePitches();
  measure->ComputeTiming(false);
  RebuildSpannersAfterMove(*chunk, *measure);
  return true;
}

COpMeasureChunkSetUncommonName::COpMeasureChunkSetUncommonName(CMeasureChunk* chunk,
                                                               const std::string& text)
    : TValueAtom(chunk ? chunk->GetUncommonName() : std::string(), text) {
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kChunkOpDepth);
}

bool COpMeasureChunkSetUncommonName::Set(const std::string& text) {
  CMeasureChunk* chunk = AsMeasureChunk(TargetChunk(kChunkOpChunkLevel));
  if (!chunk) return false;
  chunk->SetUncommonName(text);
  return true;
}

// A chunk without a position word keeps 0 as its old value. That 0 is never written, since Set
// makes the same cast and fails for such a chunk.
COpMeasureChunkSimplePosPitch::COpMeasureChunkSimplePosPitch(CMeasureChunk* chunk,
                                                             uint32_t positionWord)
    : TValueAtom(0, positionWord) {
  if (const auto* simple = dynamic_cast<const CMeasureSimplePosChunk*>(chunk))
    m_oldValue = simple->GetPositionWord();
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kChunkOpDepth);
  SetMergeKey(nv::kMergeBasePitch);
}

bool COpMeasureChunkSimplePosPitch::Set(uint32_t positionWord) {
  auto* chunk = dynamic_cast<CMeasureSimplePosChunk*>(TargetChunk(kChunkOpChunkLevel));
  if (!chunk) return false;
  chunk->SetPositionWord(positionWord);
  return true;
}

// ---------------------------------------------------------------- change of measure

COpMeasureChunkChangeMeasure::COpMeasureChunkChangeMeasure(CMeasureChunk* chunk,
                                                           CMeasure* destination) {
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetPathFromMeasure(destination, m_destinationIds, m_destination);
  SetDepth(kChunkOpDepth);
}

// Used for inverses: it holds ids alone, and Execute looks up both paths when it runs.
COpMeasureChunkChangeMeasure::COpMeasureChunkChangeMeasure(CScore* score, const IdPath& ids,
                                                           const IdPath& destination, int rank)
    : m_destinationIds(destination), m_rank(rank) {
  SetTargetPath(score, ids, kChunkOpDepth);
}

bool COpMeasureChunkChangeMeasure::Execute() {
  // Both paths are resolved and checked before anything is changed, so a failure leaves the chunk
  // in its measure.
  if (!EnsureResolved()) return false;
  if (!Resolve(GetScore(), m_destinationIds, m_destination)) return false;
  CMeasureChunk* chunk = AsMeasureChunk(TargetChunk(kChunkOpChunkLevel));
  auto* destination = static_cast<CMeasure*>(m_destination[kChunkOpMeasureLevel]);
  CMeasure* source = chunk ? chunk->GetMeasure() : nullptr;
  if (!source || !destination || destination == source) return false;
  // Undone, the chunk goes back among the chunks of its position where it
  // stood: the order of equal positions decides what a spanner covers.
  m_sourceRank = RankOfMeasureChunk(chunk);
  chunk->DetachFromMeasure(source, false, nullptr);
  chunk->AttachToMeasure(destination);
  RestoreMeasureChunkRank(destination, chunk->GetId(), m_rank);
  // As after a move: a clef changes the clef in effect around it, an event
  // takes the one in effect where it now stands.
  if (chunk->GetTag() == tags::kClef && destination->GetStaff()) {
    destination->GetStaff()->RelinkClefs();
  } else {
    // Both measures are refreshed, as one lost a chunk and the other gained it.
    source->UpdatePitches();
    destination->UpdatePitches();
  }
  source->ComputeTiming(false);
  destination->ComputeTiming(false);
  RebuildSpannersAfterMove(*chunk, *destination, source);
  // The chunk's path now runs through its new measure.
  ReleaseTargets();
  return true;
}

// Swaps the measures while the chunk's id stays at level 4. With target 1,5,2,40,900 and
// destination 1,6,2,41,0 the inverse targets 1,6,2,41,900 and goes to 1,5,2,40,0, with the rank
// that Execute noted.
std::unique_ptr<COperation> COpMeasureChunkChangeMeasure::Invert() {
  IdPath moved = m_destinationIds;
  moved[kChunkOpChunkLevel] = m_targetIds[kChunkOpChunkLevel];
  IdPath back = m_targetIds;
  back[kChunkOpChunkLevel] = 0;
  return std::make_unique<COpMeasureChunkChangeMeasure>(GetScore(), moved, back, m_sourceRank);
}

// ---------------------------------------------------------------- insert and delete

COpMeasureChunkIns::COpMeasureChunkIns(CMeasure* measure, ChunkTag tag, MeasurePos position,
                                       ObjectId id, int32_t subtype)
    : m_recipe{tag, position, subtype} {
  SetPathFromMeasure(measure, m_targetIds, m_targets);
  // The id names a chunk that does not exist yet, so the lookup depth is not extended to it as in
  // the other atoms; Execute needs the measure alone.
  m_targetIds[kChunkOpChunkLevel] = id;
}

COpMeasureChunkIns::COpMeasureChunkIns(CScore* score, const IdPath& ids,
                                       const TMeasureChunkRecipe& recipe)
    : m_recipe(recipe) {
  SetScore(score);
  m_targetIds = ids;
}

bool COpMeasureChunkIns::Execute() {
  if (!EnsureResolved() || !TargetMeasure()) return false;
  // An object of that id in the measure already is never doubled.
  if (TargetMeasure()->FindChunkById(m_targetIds[kChunkOpChunkLevel])) return false;
  if (m_recipe.simple) {
    CSimpleMeasureChunk* chunk =
        CreateSimpleMeasureChunk(m_recipe.tag, m_targetIds[kChunkOpChunkLevel], m_recipe.subtype);
    if (!chunk) return false;
    chunk->SetPosition(m_recipe.position);
    chunk->AttachToMeasure(TargetMeasure());
  } else if (!CreateMeasureChunk(m_recipe.tag, m_targetIds[kChunkOpChunkLevel], TargetMeasure(),
                                 m_recipe.position, m_recipe.subtype)) {
    return false;
  }
  // Attaching comes first, then the rank. A fresh insertion carries -1 and stays where attaching
  // put it.
  RestoreMeasureChunkRank(TargetMeasure(), m_targetIds[kChunkOpChunkLevel], m_recipe.rank);
  return true;
}

std::unique_ptr<COperation> COpMeasureChunkIns::Invert() {
  return std::make_unique<COpMeasureChunkDel>(GetScore(), m_targetIds, m_recipe);
}

// The recipe is copied while the chunk is alive, because Invert runs when it is gone.
COpMeasureChunkDel::COpMeasureChunkDel(CMeasureChunk* chunk) {
  if (chunk) m_recipe = {chunk->GetTag(), chunk->GetPosition(), chunk->GetSubtype()};
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kChunkOpDepth);
}

COpMeasureChunkDel::COpMeasureChunkDel(CScore* score, const IdPath& ids,
                                       const TMeasureChunkRecipe& recipe)
    : m_recipe(recipe) {
  SetTargetPath(score, ids, kChunkOpDepth);
}

bool COpMeasureChunkDel::Execute() {
  if (!EnsureResolved()) return false;
  CMeasureChunk* chunk = AsMeasureChunk(TargetChunk(kChunkOpChunkLevel));
  // The rank must be read before the deletion. A chunk of rank 0 that shared its position would
  // otherwise come back behind the others on undo.
  m_recipe.rank = RankOfMeasureChunk(chunk);
  if (!DeleteMeasureChunk(chunk)) return false;
  // The resolved path still points at the deleted chunk; dropping it forces a fresh lookup by id
  // next time.
  ReleaseTargets();
  return true;
}

std::unique_ptr<COperation> COpMeasureChunkDel::Invert() {
  return std::make_unique<COpMeasureChunkIns>(GetScore(), m_targetIds, m_recipe);
}
