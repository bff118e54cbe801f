#pragma once
// A measure chunk together with everything it owns (an event with its stems,
// rests, note heads and arpeggio), inserted or deleted as one atom from its
// VAZ records. A paste uses it to bring a copied event over whole: the
// records carry every value, so undo and redo give back the same objects
// under the same ids. The chunk is addressed from its measure (levels 0 to 3)
// with its id at level 4.
#include <cstdint>
#include <vector>

#include "history/score_atom_operation.h"
#include "model/score_object.h"

class CMeasure;
class CMeasureChunk;

// The records of the chunk and of what it owns, the chunk's first.
std::vector<uint8_t> WriteChunkRecords(const CMeasureChunk& chunk);
// Builds the objects of the records and links them among themselves;
// references to objects outside the records stay unset. Answers the first
// record's object, which must be a measure chunk (the others then belong to
// it), and appends every object made to `made`; null (and nothing left
// allocated) when the records cannot be read.
CMeasureChunk* BuildChunkFromRecords(const std::vector<uint8_t>& records, ScoreObjectList& made);
// Frees what BuildChunkFromRecords made and no measure took: each object
// lets go of its links first, so that every one is freed once.
void FreeBuiltObjects(ScoreObjectList& made);

class COpMeasureChunkRecordsIns : public CScoreAtomOperation {
 public:
  // The records' first object must carry the id.
  COpMeasureChunkRecordsIns(CMeasure* measure, ObjectId id, std::vector<uint8_t> records);
  COpMeasureChunkRecordsIns(CScore* score, const IdPath& ids, std::vector<uint8_t> records,
                            int rank);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  std::vector<uint8_t> m_records;
  int m_rank = -1;
};

// Writes the chunk's records, then deletes it with what it owns.
class COpMeasureChunkRecordsDel : public CScoreAtomOperation {
 public:
  explicit COpMeasureChunkRecordsDel(CMeasureChunk* chunk);
  COpMeasureChunkRecordsDel(CScore* score, const IdPath& ids);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  std::vector<uint8_t> m_records;
  int m_rank = -1;
};
