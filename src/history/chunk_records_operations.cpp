/*
 * Turns a measure chunk into records and back, and so inserts or deletes it with all it owns in
 * one step. Deletion writes the records and notes the chunk's rank just before removing it, and
 * its Invert hands both to an insertion. That Invert therefore needs a finished Execute: before it
 * the records are empty and the rank is -1.
 */
#include "history/chunk_records_operations.h"

#include <memory>
#include <utility>

#include "history/measure_chunk_operations.h"
#include "model/measure.h"
#include "notation/measure_chunk.h"
#include "vazfile/chunk_factory.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
constexpr int kRecordsChunkLevel = 4;
constexpr int kRecordsChunkDepth = 1;
}  // namespace

std::vector<uint8_t> WriteChunkRecords(const CMeasureChunk& chunk) {
  CVazWriter writer;
  chunk.Write(writer);
  return writer.Bytes();
}

CMeasureChunk* BuildChunkFromRecords(const std::vector<uint8_t>& records, ScoreObjectList& made) {
  CVazReader reader(records, nullptr);
  ScoreObjectList objects;
  // A failed read may already have made some objects, so they are freed before giving up.
  if (!CreateChunksFromStream(objects, reader) || objects.empty()) {
    DeleteObjects(objects);
    return nullptr;
  }
  auto* root = dynamic_cast<CMeasureChunk*>(objects.front());
  if (!root) {
    DeleteObjects(objects);
    return nullptr;
  }
  // Linking goes first, while the objects still hold the references that the next step releases.
  LinkObjects(objects);
  for (CScoreObject* object : objects) object->ReleaseReferences();
  // The caller's list grows only on success and keeps its earlier entries; after a null answer
  // there is nothing to free.
  made.insert(made.end(), objects.begin(), objects.end());
  return root;
}

void FreeBuiltObjects(ScoreObjectList& made) {
  for (CScoreObject* object : made)
    if (object) object->ForgetLinks();
  DeleteObjects(made);
}

// ---------------------------------------------------------------- insert

COpMeasureChunkRecordsIns::COpMeasureChunkRecordsIns(CMeasure* measure, ObjectId id,
                                                     std::vector<uint8_t> records)
    : m_records(std::move(records)) {
  SetPathFromMeasure(measure, m_targetIds, m_targets);
  m_targetIds[kRecordsChunkLevel] = id;
}

COpMeasureChunkRecordsIns::COpMeasureChunkRecordsIns(CScore* score, const IdPath& ids,
                                                     std::vector<uint8_t> records, int rank)
    : m_records(std::move(records)), m_rank(rank) {
  SetTargetPath(score, ids, 0);
}

bool COpMeasureChunkRecordsIns::Execute() {
  if (!EnsureResolved() || !TargetMeasure()) return false;
  CMeasure* measure = TargetMeasure();
  const ObjectId id = m_targetIds[kRecordsChunkLevel];
  if (measure->FindChunkById(id)) return false;
  ScoreObjectList made;
  CMeasureChunk* chunk = BuildChunkFromRecords(m_records, made);
  if (!chunk) return false;
  // The id inside the records must equal the one in the path, or the inverse would look for a
  // chunk that is not there. Until the attach succeeds the built objects belong to this method,
  // which is why both failures free them.
  if (chunk->GetId() != id || !chunk->AttachToMeasure(measure)) {
    FreeBuiltObjects(made);
    return false;
  }
  // Runs for every built object, not just the root, and only once the root stands in its measure.
  for (CScoreObject* object : made) object->AfterLoad();
  RestoreMeasureChunkRank(measure, id, m_rank);
  measure->MarkMidiChanged();
  return true;
}

std::unique_ptr<COperation> COpMeasureChunkRecordsIns::Invert() {
  // No records are passed on: the deletion writes them afresh from the chunk as it is then.
  return std::make_unique<COpMeasureChunkRecordsDel>(GetScore(), m_targetIds);
}

// ---------------------------------------------------------------- delete

COpMeasureChunkRecordsDel::COpMeasureChunkRecordsDel(CMeasureChunk* chunk) {
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kRecordsChunkDepth);
}

COpMeasureChunkRecordsDel::COpMeasureChunkRecordsDel(CScore* score, const IdPath& ids) {
  SetTargetPath(score, ids, kRecordsChunkDepth);
}

bool COpMeasureChunkRecordsDel::Execute() {
  if (!EnsureResolved()) return false;
  auto* chunk = dynamic_cast<CMeasureChunk*>(TargetChunk(kRecordsChunkLevel));
  if (!chunk) return false;
  // Fetched before the deletion, since the chunk can no longer be asked afterwards.
  CMeasure* measure = chunk->GetMeasure();
  m_records = WriteChunkRecords(*chunk);
  m_rank = RankOfMeasureChunk(chunk);
  if (!DeleteMeasureChunk(chunk)) return false;
  if (measure) measure->MarkMidiChanged();
  // The resolved pointers lead to a deleted chunk; dropping them makes a later run start from the
  // ids again.
  ReleaseTargets();
  return true;
}

std::unique_ptr<COperation> COpMeasureChunkRecordsDel::Invert() {
  return std::make_unique<COpMeasureChunkRecordsIns>(GetScore(), m_targetIds, m_records, m_rank);
}
