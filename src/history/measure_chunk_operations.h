#pragma once
// Undoable changes of the chunks that stand in measures: visibility,
// position, measure, custom text and position word; inserting and deleting
// them. A chunk is addressed from its measure (levels 0 to 3) with its own
// id at level 4.
#include <string>

#include "history/value_atom.h"

class CMeasure;
class CMeasureChunk;
class COperationManager;

// Creates a measure chunk of the kind the tag names under the id at the
// position of the measure (the subtype is the constructor's kind for the
// kinds that take one); false for a tag of another kind.
bool CreateMeasureChunk(ChunkTag tag, ObjectId id, CMeasure* measure, MeasurePos position,
                        int32_t subtype);
// Detaches the chunk from its measure and deletes it.
bool DeleteMeasureChunk(CMeasureChunk* chunk);
// The place of the chunk among the chunks at its position in its measure,
// which a deleting atom keeps (-1 without a measure) ...
int RankOfMeasureChunk(const CMeasureChunk* chunk);
// ... and the re-creating atom gives back to the chunk of the id, so that
// undo restores the order of chunks at equal positions (-1: left as added).
void RestoreMeasureChunkRank(CMeasure* measure, ObjectId id, int rank);
// What the undoable insertions call: with an undo history a
// COpMeasureChunkIns, without one CreateMeasureChunk directly.
bool InsertMeasureChunkUndoable(COperationManager& manager, CMeasure* measure, ChunkTag tag,
                                MeasurePos position, ObjectId id, int32_t subtype);

class COpHideChunk : public TValueAtom<COpHideChunk, bool> {
 public:
  COpHideChunk(CMeasureChunk* chunk, bool hidden);
  COpHideChunk(const COpHideChunk& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(bool hidden);
};

// The position; successive moves of one chunk merge. The measure re-sorts
// its chunks and updates its pitches.
class COpMeasureChunkMove : public TValueAtom<COpMeasureChunkMove, MeasurePos> {
 public:
  COpMeasureChunkMove(CMeasureChunk* chunk, MeasurePos position);
  COpMeasureChunkMove(const COpMeasureChunkMove& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(MeasurePos position);
};

class COpMeasureChunkSetUncommonName
    : public TValueAtom<COpMeasureChunkSetUncommonName, std::string> {
 public:
  COpMeasureChunkSetUncommonName(CMeasureChunk* chunk, const std::string& text);
  COpMeasureChunkSetUncommonName(const COpMeasureChunkSetUncommonName& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(const std::string& text);
};

// The position word of a chunk with a free vertical position; successive
// changes of one chunk merge.
class COpMeasureChunkSimplePosPitch : public TValueAtom<COpMeasureChunkSimplePosPitch, uint32_t> {
 public:
  COpMeasureChunkSimplePosPitch(CMeasureChunk* chunk, uint32_t positionWord);
  COpMeasureChunkSimplePosPitch(const COpMeasureChunkSimplePosPitch& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(uint32_t positionWord);
};

// Moves the chunk into another measure, keeping its position and id. The
// second path names the destination measure; the inverse exchanges the
// paths.
class COpMeasureChunkChangeMeasure : public CScoreAtomOperation {
 public:
  // The second object may stand in another bar.
  bool ReachesPastItsBar() const override {
    return CScoreAtomOperation::ReachesPastItsBar() || m_destinationIds[1] != m_targetIds[1];
  }
  COpMeasureChunkChangeMeasure(CMeasureChunk* chunk, CMeasure* destination);
  // rank: the place among the chunks at its position in the destination
  // (-1: after them).
  COpMeasureChunkChangeMeasure(CScore* score, const IdPath& ids, const IdPath& destination,
                               int rank = -1);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  IdPath m_destinationIds{};
  TargetPath m_destination{};
  int m_rank = -1;
  // Where the chunk stood in its measure, for the inverse.
  int m_sourceRank = -1;
};

// What a plain re-creation of a measure chunk needs besides its id.
struct TMeasureChunkRecipe {
  ChunkTag tag = 0;
  MeasurePos position = 0;
  int32_t subtype = 0;
  // Made by CreateSimpleMeasureChunk (the subtype is the kind) rather than
  // CreateMeasureChunk.
  bool simple = false;
  // Place among the chunks at the position; -1 after them.
  int rank = -1;
};

// A new chunk of the tag under the id at level 4; its inverse is
// COpMeasureChunkDel.
class COpMeasureChunkIns : public CScoreAtomOperation {
 public:
  COpMeasureChunkIns(CMeasure* measure, ChunkTag tag, MeasurePos position, ObjectId id,
                     int32_t subtype);
  COpMeasureChunkIns(CScore* score, const IdPath& ids, const TMeasureChunkRecipe& recipe);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 protected:
  TMeasureChunkRecipe m_recipe;
};

// Removes and deletes the chunk; keeps what a plain re-creation under the
// same id needs.
class COpMeasureChunkDel : public CScoreAtomOperation {
 public:
  explicit COpMeasureChunkDel(CMeasureChunk* chunk);
  COpMeasureChunkDel(CScore* score, const IdPath& ids, const TMeasureChunkRecipe& recipe);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 protected:
  TMeasureChunkRecipe m_recipe;
};
