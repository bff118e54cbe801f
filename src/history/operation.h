#pragma once
// Undoable operations. Every change to a document's score or MIDI model is an
// operation that can execute itself and build its own inverse: undo executes
// the inverse, redo executes the operation again. Operations reach their
// targets through persistent object ids, never through pointers kept from one
// step to the next.
#include <list>
#include <memory>
#include <string>

class IScoreDocument;

namespace nv {
// Merge keys: the kinds of continuously repeated change whose consecutive
// atoms fold into one. Classes that share a key compare their targets the same
// way. 3 is not used.
enum MergeKey : int {
  kMergeNever = 0,              // every other class, and every MIDI atom
  kMergeMeasureChunkMove = 1,   // COpMeasureChunkMove
  kMergeSystemResize = 2,       // COpSystemResize
  kMergeStemHeight = 4,         // COpStemHeight
  kMergeBasePitch = 5,          // COpRestBasePitch, COpMeasureChunkSimplePosPitch,
                                // COpLongChunkBasePitchEx
  kMergePointPosition = 6,      // COpJumpSymbolPos, COpArcChangePoint, COpBeamPitchEx
  kMergeLongChunkProperty = 7,  // COpLongChunkProperty
  kMergeNoteHeadParam = 8,      // COpNoteHeadParam
};
}  // namespace nv

class COperation {
 public:
  COperation() = default;
  // A step named by a string resource (listed in the Undo and Redo lists).
  explicit COperation(int nameStringId) : m_nameStringId(nameStringId) {}
  explicit COperation(std::string name) : m_name(std::move(name)) {}
  COperation(const COperation&) = delete;
  COperation& operator=(const COperation&) = delete;
  virtual ~COperation() = default;

  // A new operation that, executed after this one, restores the state from
  // before it; may be null when the operation cannot be inverted.
  virtual std::unique_ptr<COperation> Invert() = 0;
  // Performs the change on the bound model; false when a target cannot be
  // found, and then nothing was changed.
  virtual bool Execute() = 0;
  // Whether this operation can absorb `later`, one executed after it.
  virtual bool CanMerge(const COperation& later) const {
    (void)later;
    return false;
  }
  // Absorbs `later` and frees it (resetting the pointer), answering true; on
  // false `later` is left untouched.
  virtual bool Merge(std::unique_ptr<COperation>& later) {
    (void)later;
    return false;
  }
  // Forgets cached target pointers so that the next Execute finds the targets
  // again by id.
  virtual void ReleaseTargets() {}

  const std::string& GetName() const { return m_name; }
  // 0 when the operation is not named by a string resource.
  int GetNameStringId() const { return m_nameStringId; }
  // 0: never merges; otherwise the kind of continuously repeated change whose
  // consecutive operations fold into one.
  int GetMergeKey() const { return m_mergeKey; }

 protected:
  void SetMergeKey(int key) { m_mergeKey = key; }

 private:
  std::string m_name;
  int m_nameStringId = 0;
  int m_mergeKey = 0;
};

// One change to one object of a document's model.
class CAtomOperation : public COperation {
 public:
  // Attaches the atom to the document whose model it changes (may be null).
  virtual void Bind(IScoreDocument* document) = 0;
  // The two atoms change the same thing: equal, non-zero merge keys (the
  // addressing flavours also compare their id paths).
  virtual bool SameTarget(const COperation& other) const;
};

// One user-visible step: an ordered list of owned operations. Steps are built
// and run by the edit transaction and the undo history only.
class CMultiOperation : public COperation {
 public:
  using COperation::COperation;

  // The inverses of the atoms, last atom first, in a step named
  // "<name> - inverted".
  std::unique_ptr<COperation> Invert() override;
  // Runs every atom in order and lets it forget its targets. An atom whose
  // target is missing changes nothing; the following atoms still run.
  bool Execute() override;

  // Takes the operation: it either folds into the latest earlier atom that
  // can merge it (other atoms in between are stepped over) or is appended.
  void Add(std::unique_ptr<COperation> operation);

  int GetCount() const { return static_cast<int>(m_atoms.size()); }
  const std::list<std::unique_ptr<COperation>>& GetAtoms() const { return m_atoms; }

 private:
  std::list<std::unique_ptr<COperation>> m_atoms;
};
