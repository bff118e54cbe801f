#pragma once
// An index by id over a list of score objects that its owner keeps in
// order. Edits address objects by id, and a long score holds tens of
// thousands in one list (the spanners of a staff, the bars of a part), so a
// search of the list for each edit would make building a score quadratic.
//
// The index follows the list while no object's id changes: the owner tells
// it of every object it lists (Listed) and takes out (Unlisted), or of any
// other change (Forget). Ids change in bulk, when a file is loaded or objects
// are pasted (CScoreObject::IdChangeCount), and the next search then builds
// the index anew from the list. Two objects of one id (only a damaged file
// has them) leave the searches to the list itself, which answers the first.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/score_object.h"

template <class T>
class TIdIndex {
 public:
  // The first object of the list with that id; null when none.
  T* Find(ObjectId id, const std::vector<T*>& list) {
    Update(list);
    if (m_sharedIds) {
      for (T* object : list)
        if (object && object->GetId() == id) return object;
      return nullptr;
    }
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
  }

  // Whether the object is on the list.
  bool Contains(const T* object, const std::vector<T*>& list) {
    Update(list);
    if (!m_sharedIds) {
      const auto it = m_byId.find(object->GetId());
      return it != m_byId.end() && it->second == object;
    }
    for (const T* listed : list)
      if (listed == object) return true;
    return false;
  }

  // The object went on the list (after those of its id already there).
  void Listed(T* object) {
    if (IsCurrent() && !m_byId.emplace(object->GetId(), object).second) m_sharedIds = true;
  }
  // The object left the list.
  void Unlisted(const T* object) {
    if (!IsCurrent()) return;
    if (m_sharedIds) {
      Forget();
      return;
    }
    if (auto it = m_byId.find(object->GetId()); it != m_byId.end() && it->second == object)
      m_byId.erase(it);
  }
  // The list changed otherwise.
  void Forget() { m_builtAt = kStale; }

 private:
  static constexpr uint64_t kStale = UINT64_MAX;

  bool IsCurrent() const { return m_builtAt == CScoreObject::IdChangeCount(); }

  void Update(const std::vector<T*>& list) {
    const uint64_t now = CScoreObject::IdChangeCount();
    if (m_builtAt == now) return;
    m_byId.clear();
    m_sharedIds = false;
    for (T* object : list)
      if (object && !m_byId.emplace(object->GetId(), object).second) m_sharedIds = true;
    m_builtAt = now;
  }

  std::unordered_map<ObjectId, T*> m_byId;
  uint64_t m_builtAt = kStale;
  bool m_sharedIds = false;
};
