#pragma once
// The ids an object read from a file names (its part, its measures, its
// heads, ...), in groups: filled by the read, resolved by the link pass and
// dropped when the load is done. A load makes them for every object, so
// while a CReferenceStoreScope is open on the thread their memory comes
// from one load-wide store of large blocks, taken in order and never given
// back one by one: dropping them frees nothing but a count, and the store
// goes as a whole once its scope has ended and nothing holds memory of it
// any more. Outside a scope (objects made by edits) it comes from the heap.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "model/score_types.h"

class CReferenceStore;

class TIdGroup {
 public:
  using value_type = ObjectId;
  using size_type = size_t;
  using iterator = ObjectId*;
  using const_iterator = const ObjectId*;

  TIdGroup() = default;
  TIdGroup(std::initializer_list<ObjectId> ids) { assign(ids); }
  TIdGroup(const TIdGroup& other) { CopyFrom(other.data(), other.m_size); }
  TIdGroup(TIdGroup&& other) noexcept { Steal(other); }
  TIdGroup& operator=(const TIdGroup& other);
  TIdGroup& operator=(TIdGroup&& other) noexcept;
  TIdGroup& operator=(std::initializer_list<ObjectId> ids) {
    assign(ids);
    return *this;
  }
  // Most groups hold their ids in themselves and have nothing to give back.
  ~TIdGroup() {
    if (!IsInline()) FreeData();
  }

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  ObjectId* data() { return IsInline() ? m_ids.held : m_ids.elsewhere.data; }
  const ObjectId* data() const { return IsInline() ? m_ids.held : m_ids.elsewhere.data; }
  iterator begin() { return data(); }
  iterator end() { return data() + m_size; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + m_size; }
  ObjectId& operator[](size_t i) { return data()[i]; }
  ObjectId operator[](size_t i) const { return data()[i]; }
  ObjectId front() const { return data()[0]; }

  void clear() { m_size = 0; }
  void push_back(ObjectId id) {
    if (m_size == m_capacity) Reserve(size_t{m_size} + 1);
    data()[m_size++] = id;
  }
  // New entries take the value.
  void resize(size_t count, ObjectId value = 0) {
    if (count > m_capacity) Reserve(count);
    ObjectId* ids = data();
    for (size_t i = m_size; i < count; ++i) ids[i] = value;
    m_size = static_cast<uint32_t>(count);
  }
  void assign(size_t count, ObjectId value) {
    m_size = 0;
    resize(count, value);
  }
  void assign(std::initializer_list<ObjectId> ids) { CopyFrom(ids.begin(), ids.size()); }
  iterator insert(const_iterator at, ObjectId id);
  void erase(const_iterator from, const_iterator to);

  friend bool operator==(const TIdGroup& a, const TIdGroup& b) {
    return Equal(a, b.data(), b.m_size);
  }
  friend bool operator==(const TIdGroup& a, const std::vector<ObjectId>& b) {
    return Equal(a, b.data(), b.size());
  }

 private:
  friend class TReferenceGroups;
  // Most groups name one object (an owner) or a few: those ids lie in the
  // group itself, over the fields that would point elsewhere, and a load
  // takes memory only for the longer lists.
  static constexpr uint32_t kHeldIds = 4;
  struct TElsewhere {
    ObjectId* data;
    // Where the ids came from; null for the heap.
    CReferenceStore* store;
  };
  union TIds {
    TElsewhere elsewhere;
    ObjectId held[kHeldIds];
  };

  bool IsInline() const { return m_capacity == kHeldIds; }
  static bool Equal(const TIdGroup& a, const ObjectId* ids, size_t count);
  // Room for at least `count` ids, keeping the present ones.
  void Reserve(size_t count);
  void CopyFrom(const ObjectId* ids, size_t count);
  void Steal(TIdGroup& other) noexcept;
  void FreeData() noexcept;

  TIds m_ids{};
  uint32_t m_size = 0;
  // kHeldIds while the ids lie in the group, more once they lie elsewhere.
  uint32_t m_capacity = kHeldIds;
};

// An object's groups, by index.
class TReferenceGroups {
 public:
  TReferenceGroups() = default;
  TReferenceGroups(const TReferenceGroups& other) { *this = other; }
  TReferenceGroups& operator=(const TReferenceGroups& other);
  TReferenceGroups& operator=(std::initializer_list<TIdGroup> groups);
  ~TReferenceGroups() { clear(); }

  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  TIdGroup& operator[](size_t i) { return m_groups[i]; }
  const TIdGroup& operator[](size_t i) const { return m_groups[i]; }
  TIdGroup* begin() { return m_groups; }
  TIdGroup* end() { return m_groups + m_count; }
  const TIdGroup* begin() const { return m_groups; }
  const TIdGroup* end() const { return m_groups + m_count; }

  // Groups added are empty; groups kept keep their ids.
  void resize(size_t count);
  // `count` groups, each a copy of the value.
  void assign(size_t count, const TIdGroup& value);
  // No groups, and no memory held.
  void clear() noexcept;

 private:
  TIdGroup* m_groups = nullptr;
  uint32_t m_count = 0;
  CReferenceStore* m_store = nullptr;
};

// While it lives, the reference groups the calling thread makes take their
// memory from a store of this scope (a file being loaded).
class CReferenceStoreScope {
 public:
  CReferenceStoreScope();
  ~CReferenceStoreScope();
  CReferenceStoreScope(const CReferenceStoreScope&) = delete;
  CReferenceStoreScope& operator=(const CReferenceStoreScope&) = delete;

  // The number of blocks taken from the store and not given back yet.
  size_t GetLiveCount() const;

 private:
  CReferenceStore* m_store;
  CReferenceStore* m_previous;
};
