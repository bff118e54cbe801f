#include "model/reference_groups.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

// Blocks are taken only by the thread whose scope made the store; they may
// be given back by any thread. The store counts what it gave out (its
// thread alone writes that count, and only while the scope lives) and what
// came back, plus one for the end of the scope: whoever brings the returns
// to the count given out plus one deletes it, once and on any thread.
class CReferenceStore {
 public:
  static constexpr size_t kBlockBytes = size_t{256} << 10;

  ~CReferenceStore() {
    for (char* block : m_blocks) ::operator delete(block);
  }

  void* Take(size_t bytes) {
    bytes = (bytes + 7) & ~size_t{7};
    m_taken.store(m_taken.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (bytes > kBlockBytes / 4) {
      // A large request gets a block of its own, and the current block
      // stays the one filled.
      auto* block = static_cast<char*>(::operator new(bytes));
      m_blocks.push_back(block);
      return block;
    }
    if (static_cast<size_t>(m_end - m_next) < bytes) {
      m_next = static_cast<char*>(::operator new(kBlockBytes));
      m_end = m_next + kBlockBytes;
      m_blocks.push_back(m_next);
    }
    void* memory = m_next;
    m_next += bytes;
    return memory;
  }

  // `count` blocks (or the end of the scope, counted as one) come back.
  void GiveBack(size_t count) noexcept {
    const size_t returned = m_returned.fetch_add(count, std::memory_order_acq_rel) + count;
    if (returned == m_taken.load(std::memory_order_relaxed) + 1) delete this;
  }

  size_t GetLiveCount() const {
    return m_taken.load(std::memory_order_relaxed) - m_returned.load(std::memory_order_relaxed);
  }

 private:
  std::vector<char*> m_blocks;
  char* m_next = nullptr;
  char* m_end = nullptr;
  std::atomic<size_t> m_taken{0};
  std::atomic<size_t> m_returned{0};
};

namespace {

thread_local CReferenceStore* tCurrentStore = nullptr;

void* TakeMemory(size_t bytes, CReferenceStore*& store) {
  store = tCurrentStore;
  return store ? store->Take(bytes) : ::operator new(bytes);
}

void GiveBackMemory(void* memory, CReferenceStore* store) noexcept {
  if (!memory) return;
  if (store) store->GiveBack(1);
  else ::operator delete(memory);
}

}  // namespace

// ---------------------------------------------------------------- TIdGroup

TIdGroup& TIdGroup::operator=(const TIdGroup& other) {
  if (this != &other) CopyFrom(other.data(), other.m_size);
  return *this;
}

TIdGroup& TIdGroup::operator=(TIdGroup&& other) noexcept {
  if (this != &other) {
    FreeData();
    Steal(other);
  }
  return *this;
}

void TIdGroup::Steal(TIdGroup& other) noexcept {
  m_ids = other.m_ids;
  m_size = other.m_size;
  m_capacity = other.m_capacity;
  other.m_size = 0;
  other.m_capacity = kHeldIds;
}

void TIdGroup::FreeData() noexcept {
  if (!IsInline()) GiveBackMemory(m_ids.elsewhere.data, m_ids.elsewhere.store);
  m_size = 0;
  m_capacity = kHeldIds;
}

void TIdGroup::Reserve(size_t count) {
  if (count <= m_capacity) return;
  if (count > std::numeric_limits<uint32_t>::max()) throw std::length_error("too many ids");
  const size_t capacity = std::max<size_t>(
      count, std::min<size_t>(2 * size_t{m_capacity}, std::numeric_limits<uint32_t>::max()));
  CReferenceStore* store = nullptr;
  auto* ids = static_cast<ObjectId*>(TakeMemory(capacity * sizeof(ObjectId), store));
  if (m_size) std::memcpy(ids, data(), m_size * sizeof(ObjectId));
  if (!IsInline()) GiveBackMemory(m_ids.elsewhere.data, m_ids.elsewhere.store);
  m_ids.elsewhere = {ids, store};
  m_capacity = static_cast<uint32_t>(capacity);
}

void TIdGroup::CopyFrom(const ObjectId* ids, size_t count) {
  m_size = 0;
  Reserve(count);
  if (count) std::memcpy(data(), ids, count * sizeof(ObjectId));
  m_size = static_cast<uint32_t>(count);
}

TIdGroup::iterator TIdGroup::insert(const_iterator at, ObjectId id) {
  const size_t index = static_cast<size_t>(at - data());
  Reserve(size_t{m_size} + 1);
  ObjectId* ids = data();
  std::memmove(ids + index + 1, ids + index, (m_size - index) * sizeof(ObjectId));
  ids[index] = id;
  ++m_size;
  return ids + index;
}

void TIdGroup::erase(const_iterator from, const_iterator to) {
  ObjectId* ids = data();
  const size_t index = static_cast<size_t>(from - ids);
  const size_t count = static_cast<size_t>(to - from);
  std::memmove(ids + index, to, static_cast<size_t>(end() - to) * sizeof(ObjectId));
  m_size -= static_cast<uint32_t>(count);
}

bool TIdGroup::Equal(const TIdGroup& a, const ObjectId* ids, size_t count) {
  return a.m_size == count && std::equal(a.begin(), a.end(), ids);
}

// ---------------------------------------------------------------- TReferenceGroups

TReferenceGroups& TReferenceGroups::operator=(const TReferenceGroups& other) {
  if (this == &other) return *this;
  resize(other.m_count);
  for (size_t i = 0; i < m_count; ++i) m_groups[i] = other.m_groups[i];
  return *this;
}

TReferenceGroups& TReferenceGroups::operator=(std::initializer_list<TIdGroup> groups) {
  resize(groups.size());
  size_t i = 0;
  for (const TIdGroup& group : groups) m_groups[i++] = group;
  return *this;
}

void TReferenceGroups::resize(size_t count) {
  if (count == m_count) return;
  if (count == 0) {
    clear();
    return;
  }
  if (count > std::numeric_limits<uint32_t>::max()) throw std::length_error("too many groups");
  CReferenceStore* store = nullptr;
  auto* groups = static_cast<TIdGroup*>(TakeMemory(count * sizeof(TIdGroup), store));
  const size_t kept = std::min<size_t>(count, m_count);
  for (size_t i = 0; i < kept; ++i) new (groups + i) TIdGroup(std::move(m_groups[i]));
  for (size_t i = kept; i < count; ++i) new (groups + i) TIdGroup();
  clear();
  m_groups = groups;
  m_count = static_cast<uint32_t>(count);
  m_store = store;
}

void TReferenceGroups::assign(size_t count, const TIdGroup& value) {
  if (value.empty()) {
    // What every record's read starts with: keep the memory, drop the ids.
    resize(count);
    for (size_t i = 0; i < m_count; ++i) m_groups[i].clear();
    return;
  }
  const TIdGroup copy = value;  // the value may be one of the groups
  resize(count);
  for (size_t i = 0; i < m_count; ++i) m_groups[i] = copy;
}

void TReferenceGroups::clear() noexcept {
  if (!m_groups) return;
  // The ids of a load all come from its store: they go back with the
  // groups in one count.
  // Groups that hold their ids in themselves have nothing to give back.
  size_t fromStore = m_store ? 1 : 0;
  for (size_t i = 0; i < m_count; ++i) {
    TIdGroup& group = m_groups[i];
    if (group.IsInline()) continue;
    if (m_store && group.m_ids.elsewhere.store == m_store) {
      ++fromStore;
      group.m_capacity = TIdGroup::kHeldIds;
    } else {
      group.FreeData();
    }
  }
  if (m_store) m_store->GiveBack(fromStore);
  else ::operator delete(m_groups);
  m_groups = nullptr;
  m_count = 0;
  m_store = nullptr;
}

// ---------------------------------------------------------------- CReferenceStoreScope

CReferenceStoreScope::CReferenceStoreScope()
    : m_store(new CReferenceStore()), m_previous(tCurrentStore) {
  tCurrentStore = m_store;
}

CReferenceStoreScope::~CReferenceStoreScope() {
  tCurrentStore = m_previous;
  m_store->GiveBack(1);
}

size_t CReferenceStoreScope::GetLiveCount() const { return m_store->GetLiveCount(); }
