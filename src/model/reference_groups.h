#pragma once
// The ids an object read from a file names (its part, its measures, its
// heads, ...), in groups: filled by the read, resolved by the link pass and
// dropped when the load is done. A load makes them for every object, so an
// object keeps all its groups in one block of 32-bit words (the group
// count, the room for ids, where each group starts, then the ids), a few
// words for most objects. While a CReferenceStoreScope is open on the
// thread the blocks come from one load-wide store of large blocks, taken in
// order and never given back one by one: an object's block grows in place
// while it is the last one taken (as it is while its record is read), and
// dropping it frees nothing but a count; the store goes as a whole once its
// scope has ended and nothing holds memory of it any more. Outside a scope
// (objects made by edits) the blocks come from the heap.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "model/score_types.h"

class CReferenceStore;
class TReferenceGroups;

// One group of an object's groups, read and edited where the groups keep
// their ids. Copying it copies the handle; assigning to it copies ids, as
// to a reference. Pointers into it stay valid until any group of the same
// object changes size. A default one is an empty group that cannot grow.
class TIdGroup {
 public:
  using value_type = ObjectId;
  using size_type = size_t;
  using iterator = ObjectId*;
  using const_iterator = const ObjectId*;

  TIdGroup() = default;
  TIdGroup(const TIdGroup& other) = default;
  TIdGroup& operator=(const TIdGroup& other);
  TIdGroup& operator=(std::initializer_list<ObjectId> ids) {
    assign(ids);
    return *this;
  }

  size_t size() const;
  bool empty() const { return size() == 0; }
  ObjectId* data() { return std::as_const(*this).Begin(); }
  const ObjectId* data() const { return Begin(); }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  ObjectId& operator[](size_t i) { return data()[i]; }
  ObjectId operator[](size_t i) const { return data()[i]; }
  ObjectId front() const { return data()[0]; }

  void clear() { Resize(0); }
  void push_back(ObjectId id) {
    const size_t count = size();
    Resize(count + 1);
    data()[count] = id;
  }
  // New entries take the value.
  void resize(size_t count, ObjectId value = 0) {
    const size_t kept = size();
    Resize(count);
    ObjectId* ids = data();
    for (size_t i = kept; i < count; ++i) ids[i] = value;
  }
  void assign(size_t count, ObjectId value) {
    Resize(count);
    ObjectId* ids = data();
    for (size_t i = 0; i < count; ++i) ids[i] = value;
  }
  void assign(std::initializer_list<ObjectId> ids) { Set(ids.begin(), ids.size()); }
  iterator insert(const_iterator at, ObjectId id);
  void erase(const_iterator from, const_iterator to);

  friend bool operator==(const TIdGroup& a, const TIdGroup& b) {
    return Equal(a, b.data(), b.size());
  }
  friend bool operator==(const TIdGroup& a, const std::vector<ObjectId>& b) {
    return Equal(a, b.data(), b.size());
  }

 private:
  friend class TReferenceGroups;
  TIdGroup(TReferenceGroups* owner, uint32_t index) : m_owner(owner), m_index(index) {}

  static bool Equal(const TIdGroup& a, const ObjectId* ids, size_t count);
  ObjectId* Begin() const;
  // The group holds `count` ids; the first ones kept, the others unset.
  // Only a default group has no owner, and it never grows.
  void Resize(size_t count);
  void Set(const ObjectId* ids, size_t count);

  TReferenceGroups* m_owner = nullptr;
  uint32_t m_index = 0;
};

// An object's groups, by index.
class TReferenceGroups {
 public:
  class TIterator {
   public:
    TIterator(TReferenceGroups* groups, uint32_t index) : m_groups(groups), m_index(index) {}
    TIdGroup operator*() const { return (*m_groups)[m_index]; }
    TIterator& operator++() {
      ++m_index;
      return *this;
    }
    bool operator==(const TIterator& other) const { return m_index == other.m_index; }

   private:
    TReferenceGroups* m_groups;
    uint32_t m_index;
  };

  TReferenceGroups() = default;
  TReferenceGroups(const TReferenceGroups& other) { *this = other; }
  TReferenceGroups& operator=(const TReferenceGroups& other);
  TReferenceGroups& operator=(std::initializer_list<std::initializer_list<ObjectId>> groups);
  ~TReferenceGroups() { clear(); }

  size_t size() const { return m_block ? m_block[kCountWord] : 0; }
  bool empty() const { return size() == 0; }
  TIdGroup operator[](size_t i) { return TIdGroup(this, static_cast<uint32_t>(i)); }
  const TIdGroup operator[](size_t i) const {
    return TIdGroup(const_cast<TReferenceGroups*>(this), static_cast<uint32_t>(i));
  }
  TIterator begin() { return TIterator(this, 0); }
  TIterator end() { return TIterator(this, static_cast<uint32_t>(size())); }

  // Groups added are empty; groups kept keep their ids.
  void resize(size_t count);
  // `count` groups, each a copy of the value.
  void assign(size_t count, const TIdGroup& value);
  // No groups, and no memory held.
  void clear() noexcept;

 private:
  friend class TIdGroup;
  friend class CReferenceStore;
  // The block: the group count, the room for ids, where each group starts
  // (and, last, where the ids end), then the ids.
  static constexpr size_t kCountWord = 0;
  static constexpr size_t kRoomWord = 1;
  static constexpr size_t kStartWords = 2;

  static size_t BlockWords(size_t groups, size_t room) { return kStartWords + groups + 1 + room; }
  const uint32_t* Starts() const { return m_block + kStartWords; }
  size_t IdCount() const { return m_block ? Starts()[size()] : 0; }
  ObjectId* Ids() const { return m_block + kStartWords + m_block[kCountWord] + 1; }
  void ResizeGroup(size_t i, size_t count);
  // Room for `ids` ids in all, more than there is, keeping the groups and
  // their ids.
  void Grow(size_t ids);
  // A new block of `groups` groups with room for `room` ids, its first
  // `keptGroups` groups taken from the present block.
  void Replace(size_t groups, size_t room, size_t keptGroups);

  uint32_t* m_block = nullptr;
  // Where the block came from; null for the heap.
  CReferenceStore* m_store = nullptr;
};

inline size_t TIdGroup::size() const {
  if (!m_owner) return 0;
  const uint32_t* starts = m_owner->Starts();
  return starts[m_index + 1] - starts[m_index];
}

inline ObjectId* TIdGroup::Begin() const {
  return m_owner ? m_owner->Ids() + m_owner->Starts()[m_index] : nullptr;
}

inline void TIdGroup::Set(const ObjectId* ids, size_t count) {
  Resize(count);
  if (count) std::memcpy(data(), ids, count * sizeof(ObjectId));
}

inline void TIdGroup::Resize(size_t count) {
  if (count != size()) m_owner->ResizeGroup(m_index, count);
}

// A record's read sets each group once, mostly the last one that has ids:
// nothing after it moves.
inline void TReferenceGroups::ResizeGroup(size_t i, size_t count) {
  const size_t groups = m_block[kCountWord];
  const size_t begin = Starts()[i];
  const size_t end = Starts()[i + 1];
  const size_t total = Starts()[groups];
  const size_t newTotal = total - end + begin + count;
  if (newTotal > m_block[kRoomWord]) Grow(newTotal);
  if (end != total) {
    ObjectId* ids = Ids();
    std::memmove(ids + begin + count, ids + end, (total - end) * sizeof(ObjectId));
  }
  uint32_t* starts = m_block + kStartWords;
  const auto shift = static_cast<int64_t>(count) - static_cast<int64_t>(end - begin);
  for (size_t j = i + 1; j <= groups; ++j) starts[j] = static_cast<uint32_t>(starts[j] + shift);
}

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
