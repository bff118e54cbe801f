#pragma once
// A tiny stand-in model for exercising the operation framework: cells with an
// integer value, owned by a store and found by id. Cells are parts so that
// score atoms address them at path level 0; the atoms below look them up in
// the store instead of the score. Cells live on the heap and a re-created
// cell gets a new address, so an atom that kept a stale pointer across steps
// writes to freed memory (the sanitizer build reports it) and misses the live
// cell (the value checks fail).
#include <map>
#include <memory>

#include "history/score_atom_operation.h"
#include "model/part.h"
#include "model/score.h"
#include "support/test_document.h"

namespace nv::test {

struct Cell : CPart {
  Cell(ObjectId id, int v) : CPart(id), value(v) {}
  int value;
};

struct CellStore {
  Cell* Find(ObjectId id) {
    ++lookups;
    auto it = cells.find(id);
    return it == cells.end() ? nullptr : it->second.get();
  }
  Cell* Create(ObjectId id, int value) {
    return (cells[id] = std::make_unique<Cell>(id, value)).get();
  }
  // The value of a cell, -1 when there is none.
  int Value(ObjectId id) const {
    auto it = cells.find(id);
    return it == cells.end() ? -1 : it->second->value;
  }

  std::map<ObjectId, std::unique_ptr<Cell>> cells;
  int lookups = 0;
};

// Base of the test atoms: counts live instances, finds cells in the store.
class CellAtom : public CScoreAtomOperation {
 public:
  ~CellAtom() override { --alive; }
  inline static int alive = 0;

 protected:
  explicit CellAtom(CellStore& store, CScore* score = nullptr) : m_store(store) {
    ++alive;
    SetScore(score);
  }
  CPart* FindPart(CScore*, ObjectId id) const override { return m_store.Find(id); }
  Cell* Target() const { return static_cast<Cell*>(m_targets[0]); }

  CellStore& m_store;
};

// Sets a cell's value; folds with a later change of the same cell when the
// merge keys match and the values chain.
class SetCell : public CellAtom {
 public:
  // Captured from the live cell: resolved, old value read from it.
  SetCell(CellStore& store, Cell* cell, int value, int mergeKey = 0)
      : CellAtom(store), m_old(cell->value), m_new(value) {
    SetTargetLevel(0, cell);
    SetMergeKey(mergeKey);
  }
  // From ids alone, as Invert builds it.
  SetCell(CellStore& store, CScore* score, ObjectId id, int oldValue, int newValue, int mergeKey)
      : CellAtom(store, score), m_old(oldValue), m_new(newValue) {
    m_targetIds[0] = id;
    SetMergeKey(mergeKey);
  }

  bool Execute() override {
    if (!EnsureResolved()) return false;
    Target()->value = m_new;
    return true;
  }
  std::unique_ptr<COperation> Invert() override {
    return std::make_unique<SetCell>(m_store, GetScore(), m_targetIds[0], m_new, m_old,
                                     GetMergeKey());
  }
  bool CanMerge(const COperation& later) const override {
    const auto* other = dynamic_cast<const SetCell*>(&later);
    return other && later.GetMergeKey() == GetMergeKey() && SameTarget(later) &&
           m_new == other->m_old;
  }
  bool Merge(std::unique_ptr<COperation>& later) override {
    m_new = static_cast<SetCell&>(*later).m_new;
    later.reset();
    return true;
  }

  int m_old;
  int m_new;
};

// Removes a cell, recording its value so that the inverse re-creates it under
// the same id.
class DeleteCell : public CellAtom {
 public:
  DeleteCell(CellStore& store, Cell* cell) : CellAtom(store), m_value(cell->value) {
    SetTargetLevel(0, cell);
  }
  DeleteCell(CellStore& store, CScore* score, ObjectId id, int value)
      : CellAtom(store, score), m_value(value) {
    m_targetIds[0] = id;
  }
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

  int m_value;
};

// Creates a cell under a recorded id.
class CreateCell : public CellAtom {
 public:
  CreateCell(CellStore& store, CScore* score, ObjectId id, int value)
      : CellAtom(store, score), m_id(id), m_value(value) {}
  bool Execute() override {
    if (m_store.cells.count(m_id)) return false;
    m_store.Create(m_id, m_value);
    return true;
  }
  std::unique_ptr<COperation> Invert() override {
    return std::make_unique<DeleteCell>(m_store, GetScore(), m_id, m_value);
  }

  ObjectId m_id;
  int m_value;
};

inline bool DeleteCell::Execute() {
  if (!EnsureResolved()) return false;
  m_store.cells.erase(m_targetIds[0]);
  return true;
}

inline std::unique_ptr<COperation> DeleteCell::Invert() {
  return std::make_unique<CreateCell>(m_store, GetScore(), m_targetIds[0], m_value);
}

// A document whose undo steps counted for autosave can be read back.
using CountingDoc = CTestDocument;

}  // namespace nv::test
