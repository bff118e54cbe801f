#include "model/reference_groups.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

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
    m_taken.store(m_taken.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    TrimLast();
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

  // Groups made while a record is read get room to fill without growing;
  // the next block taken starts where the ids of this one end.
  uint32_t* TakeGroups(size_t words) {
    auto* block = static_cast<uint32_t*>(Take(words * sizeof(uint32_t)));
    if (reinterpret_cast<char*>(block + words) == m_next) m_last = block;
    return block;
  }

  // Grows the memory last taken, where there is room after it.
  bool Extend(void* memory, size_t bytes, size_t more) {
    if (static_cast<char*>(memory) + bytes != m_next) return false;
    if (static_cast<size_t>(m_end - m_next) < more) return false;
    m_next += more;
    return true;
  }

  // `count` blocks (or the end of the scope, counted as one) come back.
  void GiveBack(size_t count) noexcept {
    const size_t returned = m_returned.fetch_add(count, std::memory_order_acq_rel) + count;
    if (returned == m_taken.load(std::memory_order_relaxed) + 1) delete this;
  }

  // A block given back on the scope's own thread while the scope lives (a
  // load dropping its groups, one object after the other) is only counted
  // here; the count joins the others when the scope ends, before which the
  // store cannot go.
  void GiveBackHere() noexcept { ++m_returnedHere; }
  void EndScope() noexcept { GiveBack(m_returnedHere + 1); }

  size_t GetLiveCount() const {
    return m_taken.load(std::memory_order_relaxed) - m_returned.load(std::memory_order_relaxed) -
           m_returnedHere;
  }

 private:
  // The room the last groups did not fill goes to the next block. Their
  // memory stays the store's even when they were freed, so it is read
  // safely.
  void TrimLast() {
    uint32_t* block = std::exchange(m_last, nullptr);
    if (!block) return;
    const size_t groups = block[TReferenceGroups::kCountWord];
    const size_t room = block[TReferenceGroups::kRoomWord];
    auto* end = reinterpret_cast<char*>(block + TReferenceGroups::BlockWords(groups, room));
    if (end != m_next) return;
    const size_t used = block[TReferenceGroups::kStartWords + groups];
    block[TReferenceGroups::kRoomWord] = static_cast<uint32_t>(used);
    m_next = reinterpret_cast<char*>(block + TReferenceGroups::BlockWords(groups, used));
  }

  std::vector<char*> m_blocks;
  char* m_next = nullptr;
  char* m_end = nullptr;
  uint32_t* m_last = nullptr;
  std::atomic<size_t> m_taken{0};
  std::atomic<size_t> m_returned{0};
  size_t m_returnedHere = 0;
};

namespace {

thread_local CReferenceStore* tCurrentStore = nullptr;

// Most records name fewer ids than this.
constexpr size_t kRoomWhileRead = 8;

// Memory for a block of `headerWords` words and room for at least `room`
// ids (the room it got); `store` tells where it came from.
uint32_t* TakeBlock(size_t headerWords, size_t& room, CReferenceStore*& store) {
  store = tCurrentStore;
  if (!store) return static_cast<uint32_t*>(::operator new((headerWords + room) * 4));
  room = std::max(room, kRoomWhileRead);
  return store->TakeGroups(headerWords + room);
}

void GiveBackMemory(void* memory, CReferenceStore* store) noexcept {
  if (!memory) return;
  if (store == tCurrentStore && store)
    store->GiveBackHere();
  else if (store)
    store->GiveBack(1);
  else
    ::operator delete(memory);
}

uint32_t CheckedCount(size_t count) {
  if (count > std::numeric_limits<uint32_t>::max() / 2) throw std::length_error("too many ids");
  return static_cast<uint32_t>(count);
}

}  // namespace

// ---------------------------------------------------------------- TIdGroup

TIdGroup& TIdGroup::operator=(const TIdGroup& other) {
  if (m_owner && other.m_owner == m_owner) {
    if (other.m_index == m_index) return *this;
    // Growing this group moves the other one's ids.
    const std::vector<ObjectId> ids(other.begin(), other.end());
    Set(ids.data(), ids.size());
  } else {
    Set(other.data(), other.size());
  }
  return *this;
}

TIdGroup::iterator TIdGroup::insert(const_iterator at, ObjectId id) {
  const size_t index = static_cast<size_t>(at - data());
  const size_t count = size();
  Resize(count + 1);
  ObjectId* ids = data();
  std::memmove(ids + index + 1, ids + index, (count - index) * sizeof(ObjectId));
  ids[index] = id;
  return ids + index;
}

void TIdGroup::erase(const_iterator from, const_iterator to) {
  ObjectId* ids = data();
  const size_t index = static_cast<size_t>(from - ids);
  const size_t count = size();
  const size_t after = static_cast<size_t>(ids + count - to);
  std::memmove(ids + index, to, after * sizeof(ObjectId));
  Resize(index + after);
}

bool TIdGroup::Equal(const TIdGroup& a, const ObjectId* ids, size_t count) {
  return a.size() == count && std::equal(a.begin(), a.end(), ids);
}

// ---------------------------------------------------------------- TReferenceGroups

TReferenceGroups& TReferenceGroups::operator=(const TReferenceGroups& other) {
  if (this == &other) return *this;
  clear();
  if (other.empty()) return *this;
  resize(other.size());
  const size_t ids = other.IdCount();
  if (ids > m_block[kRoomWord]) Grow(ids);
  std::memcpy(m_block + kStartWords, other.Starts(), (size() + 1) * sizeof(uint32_t));
  std::memcpy(Ids(), other.Ids(), ids * sizeof(ObjectId));
  return *this;
}

TReferenceGroups& TReferenceGroups::operator=(
    std::initializer_list<std::initializer_list<ObjectId>> groups) {
  clear();
  resize(groups.size());
  uint32_t i = 0;
  for (const auto& ids : groups) (*this)[i++] = ids;
  return *this;
}

void TReferenceGroups::Replace(size_t groups, size_t room, size_t keptGroups) {
  CReferenceStore* store = nullptr;
  uint32_t* block = TakeBlock(kStartWords + groups + 1, room, store);
  block[kCountWord] = static_cast<uint32_t>(groups);
  block[kRoomWord] = static_cast<uint32_t>(room);
  uint32_t* starts = block + kStartWords;
  if (keptGroups) {
    const size_t kept = Starts()[keptGroups];
    std::copy_n(Starts(), keptGroups + 1, starts);
    std::fill(starts + keptGroups + 1, starts + groups + 1, static_cast<uint32_t>(kept));
    std::memcpy(starts + groups + 1, Ids(), kept * sizeof(ObjectId));
  } else {
    std::fill_n(starts, groups + 1, 0);
  }
  if (m_block) GiveBackMemory(m_block, m_store);
  m_block = block;
  m_store = store;
}

void TReferenceGroups::Grow(size_t ids) {
  const size_t room = m_block[kRoomWord];
  CheckedCount(ids);
  // The block read last grows where it lies.
  const size_t groups = size();
  if (m_store && m_store == tCurrentStore &&
      m_store->Extend(m_block, BlockWords(groups, room) * sizeof(uint32_t),
                      (ids - room) * sizeof(ObjectId))) {
    m_block[kRoomWord] = static_cast<uint32_t>(ids);
    return;
  }
  Replace(groups, std::max(ids, 2 * room), groups);
}

void TReferenceGroups::resize(size_t count) {
  if (count == size()) return;
  if (count == 0) {
    clear();
    return;
  }
  const size_t kept = std::min(count, size());
  Replace(CheckedCount(count), kept ? Starts()[kept] : 0, kept);
}

void TReferenceGroups::assign(size_t count, const TIdGroup& value) {
  if (value.empty()) {
    // What every record's read starts with: keep the memory, drop the ids.
    resize(count);
    if (m_block) std::fill(m_block + kStartWords, m_block + kStartWords + count + 1, 0);
    return;
  }
  const std::vector<ObjectId> ids(value.begin(), value.end());  // the value may be one of ours
  resize(count);
  for (size_t i = 0; i < count; ++i) (*this)[i].Set(ids.data(), ids.size());
}

void TReferenceGroups::clear() noexcept {
  if (!m_block) return;
  GiveBackMemory(m_block, m_store);
  m_block = nullptr;
  m_store = nullptr;
}

// ---------------------------------------------------------------- CReferenceStoreScope

CReferenceStoreScope::CReferenceStoreScope()
    : m_store(new CReferenceStore()), m_previous(tCurrentStore) {
  tCurrentStore = m_store;
}

CReferenceStoreScope::~CReferenceStoreScope() {
  tCurrentStore = m_previous;
  m_store->EndScope();
}

size_t CReferenceStoreScope::GetLiveCount() const {
  return m_store->GetLiveCount();
}
