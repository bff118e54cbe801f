#pragma once
// Base of every persistent score object: chunk tag, object id, selection and
// copy flags, the MIDI partner link, and the groups of referenced ids that a
// load fills and the link pass resolves.
#include <cstdint>
#include <utility>
#include <vector>

#include "model/reference_groups.h"
#include "model/score_types.h"
#include "model/sync_objects.h"
#include "platform/object_pool.h"

class CVazReader;
class CVazWriter;
struct TVazRecordHeader;
class CScoreObject;
class CMeasureChunk;
class TScoreObjectMap;

// A flat list of objects (not owning).
using ScoreObjectList = std::vector<CScoreObject*>;

class CScoreObject : public CScoreSyncObject {
 public:
  CScoreObject(ChunkTag tag, ObjectId id) : m_tag(tag), m_id(id) {}
  ~CScoreObject() override = default;

  // A load makes an object per record, by the hundred thousand: they come
  // from the object pool.
  static void* operator new(size_t size) { return nv::PoolAllocate(size); }
  static void operator delete(void* object, size_t size) noexcept { nv::PoolFree(object, size); }

  ChunkTag GetTag() const { return m_tag; }
  ObjectId GetId() const { return m_id; }
  void SetId(ObjectId id);
  // Counts every change of an object's id: an index by id is good while the
  // count is the one it was built at.
  static uint64_t IdChangeCount();

  // The value the chunk-delete undo step keeps to recreate the object.
  virtual int GetSubtype() const { return 0; }
  // The object as a chunk that a measure holds; null for any other object.
  // A measure links every chunk of a file through it, where a cast would
  // search the class tree each time.
  virtual CMeasureChunk* AsMeasureChunk() { return nullptr; }

  virtual bool IsSelected() const { return m_selected != 0; }
  virtual void Select() { m_selected = 1; }
  virtual void Deselect() { m_selected = 0; }
  virtual bool IsMarked() const { return m_marked != 0; }
  virtual void Mark() { m_marked = 1; }
  virtual void Unmark() { m_marked = 0; }
  virtual bool IsCopyMarked() const { return m_copyMark != 0; }
  // Containers pass the value on to what they own.
  virtual void SetCopyMark(bool value) { m_copyMark = value ? 1 : 0; }
  // Copy mark = selected; containers also follow their children. Answers the mark.
  virtual bool UpdateCopyMark() {
    m_copyMark = m_selected;
    return m_copyMark != 0;
  }

  // --- The VAZ record. Every persistent class stores one record: the frame
  // (tag, length, id), written and read here once, then its body. A class
  // writes and reads its base class's body first, and its ReadBody reads
  // exactly what its WriteBody writes, version gates aside (vazfile/vaz_versions.h):
  // files of older versions lack the later fields. Records never nest: a
  // container writes its own record, then lets its children write theirs.

  // The object's record, then (containers) its children's records.
  virtual void Write(CVazWriter& writer) const { WriteRecord(writer); }
  // The frame around WriteBody.
  void WriteRecord(CVazWriter& writer) const;
  virtual void WriteBody(CVazWriter& writer) const { (void)writer; }
  // Reads the body; the reader stands just after the frame, and the next
  // record is read from where the frame's length says, whatever the body
  // reader consumed.
  virtual void ReadBody(CVazReader& reader) { (void)reader; }
  // Called once for every referenced id that the id map resolves.
  virtual void Link(CScoreObject* target) { (void)target; }
  // Calls Link for every id of the group that the map resolves, in order. A
  // container whose slots follow one long id list places its targets by
  // their index here instead of searching the list for every target.
  virtual void LinkGroup(size_t group, const TIdGroup& ids, const TScoreObjectMap& map);
  // A class that finds itself incomplete after a load unlinks itself from its
  // owner, deletes itself and answers true.
  virtual bool IsObsoleteAfterLoad(ScoreObjectList* removed) {
    (void)removed;
    return false;
  }
  virtual void AfterLoad() {}
  // A container that a load leaves without an owner lets go of the objects
  // it linked, without deleting them, so that the load frees every object
  // exactly once.
  virtual void ForgetLinks() {}
  // Appends this object; containers first let each owned child collect itself.
  virtual void CollectObjects(ScoreObjectList& list) { list.push_back(this); }

  // Whether the id occurs in the given reference group.
  bool HasReference(size_t group, ObjectId id) const;
  // Whether no id occurs twice in the list (a slot list of a sound file).
  static bool HasDistinctIds(const TIdGroup& ids);
  // Calls LinkGroup for every group that names ids, in order.
  void LinkReferences(const TScoreObjectMap& map);

  // Reference groups, filled by Read; meaningful only during the load.
  TReferenceGroups& ReferenceGroups() { return m_refGroups; }
  const TReferenceGroups& ReferenceGroups() const { return m_refGroups; }
  // Frees the groups once the load no longer needs them.
  void ReleaseReferences() { m_refGroups.clear(); }

 protected:
  void SetTag(ChunkTag tag) { m_tag = tag; }

  ChunkTag m_tag;
  ObjectId m_id;
  uint8_t m_selected = 0;
  uint8_t m_marked = 0;
  uint8_t m_copyMark = 0;

 private:
  friend class CLoadClaims;
  // The claims that took the object last (see CLoadClaims).
  uint32_t m_claimStamp = 0;

 protected:
  TReferenceGroups m_refGroups;
};

// The objects that owners have taken during one settling of a load or a
// copy: each object carries the stamp of the claims that took it, so that
// taking and asking cost no set over every object.
class CLoadClaims {
 public:
  // A stamp no object carries yet.
  CLoadClaims();
  CLoadClaims(const CLoadClaims&) = delete;
  CLoadClaims& operator=(const CLoadClaims&) = delete;

  // True when the object was not taken before (it is now).
  bool Claim(CScoreObject* object) {
    if (object->m_claimStamp == m_stamp) return false;
    object->m_claimStamp = m_stamp;
    ++m_count;
    return true;
  }
  bool IsClaimed(const CScoreObject* object) const { return object->m_claimStamp == m_stamp; }
  // How many objects were taken.
  size_t GetCount() const { return m_count; }

  // An object its taker left incomplete (an event without voices): a load
  // asks these whether they are obsolete, where it would otherwise visit
  // every object of their class once more.
  void NoteIncomplete(CScoreObject* object) { m_incomplete.push_back(object); }
  ScoreObjectList TakeIncomplete() { return std::move(m_incomplete); }

 private:
  uint32_t m_stamp;
  size_t m_count = 0;
  ScoreObjectList m_incomplete;
};

// Object id to object, for the link pass, which looks up every reference
// of every object. The ids of a file are mostly dense (1 up to about the
// object count): then a table indexed by id; otherwise a list sorted by id.
class TScoreObjectMap {
 public:
  // Clears the map and enters every object of the list (null entries
  // skipped); a later object with the same id wins.
  void Build(const ScoreObjectList& objects);
  // The same for objects just read, with their ids taken from the frames
  // they were read from (one for each object), not from the objects.
  void Build(const ScoreObjectList& objects, const std::vector<TVazRecordHeader>& frames);
  // Null for an id no object has. Inline: the link pass asks once for
  // every id of every object.
  CScoreObject* Find(ObjectId id) const {
    if (id < m_byId.size()) return m_byId[id];
    return m_byId.empty() && !m_sorted.empty() ? FindSorted(id) : nullptr;
  }
  // The object with the id; std::out_of_range when none has it.
  CScoreObject* at(ObjectId id) const;

 private:
  template <class IdOf>
  void Fill(const ScoreObjectList& objects, IdOf idOf);
  template <class IdOf>
  void BuildSorted(const ScoreObjectList& objects, IdOf idOf);
  CScoreObject* FindSorted(ObjectId id) const;

  std::vector<CScoreObject*> m_byId;
  std::vector<std::pair<ObjectId, CScoreObject*>> m_sorted;
};

// Clears the map and enters every object of the list; a later object with the
// same id wins.
void BuildIdMap(const ScoreObjectList& objects, TScoreObjectMap& map);

// Builds the id map over the list and links every object in list order.
void LinkObjects(const ScoreObjectList& objects);
// Links every object of the list in list order through a map already built.
void LinkObjects(const ScoreObjectList& objects, const TScoreObjectMap& map);

// Hands out ids from the document's counter.
class CObjectIdAssigner {
 public:
  explicit CObjectIdAssigner(TObjectIdCounter& counter) : m_counter(counter) {}
  ObjectId NewId() { return m_counter.NewId(); }
  // Gives every object of the list (null entries skipped) a fresh id, in order.
  void AssignFreshIds(const ScoreObjectList& objects);

 private:
  TObjectIdCounter& m_counter;
};
