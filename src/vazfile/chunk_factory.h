#pragma once
// The chunk-tag registry (a fixed ordinal per tag, which orders copied
// objects) and the factory that turns a run of VAZ records into objects.
#include <cstdint>
#include <vector>

#include "model/score_object.h"

class CVazReader;
class CVazWriter;
struct TVazRecordHeader;

class ChunkTagRegistry {
 public:
  // Number of registered tags; also the ordinal of every unregistered tag.
  static constexpr int kTagCount = 73;
  // The ordinal of a registered tag; kTagCount for any other tag.
  static int GetOrdinal(ChunkTag tag);
};

// Stable sort by tag ordinal, ascending.
void SortObjectsByTag(ScoreObjectList& objects);

// Whether the factory can build an object for the tag.
bool IsFactoryTag(ChunkTag tag);
// A new empty object for a factory tag with the given id; null for any other
// tag.
CScoreObject* CreateChunkForTag(ChunkTag tag, ObjectId id);
// Of the frames of records the factory made objects for, the indices of
// those whose objects may find themselves obsolete after a load (their class
// has its own CScoreObject::IsObsoleteAfterLoad), in order.
std::vector<uint32_t> FindObsoleteCapable(const std::vector<TVazRecordHeader>& made);

// Reads records from the reader's position to the end of its buffer and
// appends one object per known record, in record order; records the creator
// answers null for are skipped by their length and, when `skipped` is given,
// listed there. Answers false when a record frame cannot be followed
// (truncated header, a length below 10, a record running past the end) or a
// body read passed the end of the buffer; the objects created so far stay in
// the list, and the caller owns them in either case. The creator defaults to
// the factory; callers that build objects of their own pass theirs. When
// `made` is given, the frame of every record that made an object goes there
// too, one for each object appended, so that the caller can find and index
// the objects by tag and id without visiting them again.
using ChunkCreator = CScoreObject* (*)(ChunkTag tag, ObjectId id);
bool CreateChunksFromStream(ScoreObjectList& objects, CVazReader& reader,
                            ChunkCreator create = &CreateChunkForTag,
                            std::vector<TVazRecordHeader>* skipped = nullptr,
                            std::vector<TVazRecordHeader>* made = nullptr);

// The objects of the records a writer wrote, sorted by tag; false, with the
// list left empty, when the records cannot be followed.
bool ReadBackObjects(const CVazWriter& writer, ScoreObjectList& objects);

// Deletes every object of the list and clears it.
void DeleteObjects(ScoreObjectList& objects);
