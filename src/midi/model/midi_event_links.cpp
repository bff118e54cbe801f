#include "midi/model/midi_event_links.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "midi/model/midi_track_event.h"
#include "platform/huge_pages.h"

namespace nv::midi_links {

namespace {

// A map from a nonzero key to a pointer, one flat array probed in place:
// a file read ties every note that crosses a bar line, a quarter of the
// notes of a played song, and asks for the links of each piece several times
// as its chain is built, so a lookup must cost one cache line, not a node.
class CFlatIndex {
 public:
  CFlatIndex() = default;
  CFlatIndex(const CFlatIndex&) = delete;
  CFlatIndex& operator=(const CFlatIndex&) = delete;

  void* Find(uintptr_t key) const {
    if (m_live == 0) return nullptr;
    for (size_t slot = Home(key);; slot = Next(slot)) {
      const TSlot& at = m_slots[slot];
      if (at.key == key) return at.value;
      if (at.key == 0) return nullptr;
    }
  }

  // Sets the key's value, added when it has none.
  void Store(uintptr_t key, void* value) {
    const bool grows = Overfull(m_live + 1, m_count);
    if (m_live != 0) {
      size_t slot = Home(key);
      for (; m_slots[slot].key != 0; slot = Next(slot)) {
        if (m_slots[slot].key == key) {
          m_slots[slot].value = value;
          return;
        }
      }
      // A new key goes to the empty slot that ended its search, unless the
      // index grows first.
      if (!grows) {
        m_slots[slot] = {key, value};
        ++m_live;
        return;
      }
    }
    if (grows) Grow(m_count == 0 ? kFirstSlots : m_count * 2);
    size_t slot = Home(key);
    while (m_slots[slot].key != 0) slot = Next(slot);
    m_slots[slot] = {key, value};
    ++m_live;
  }

  // The key's value, which leaves the index; null when it had none.
  void* Erase(uintptr_t key) {
    if (m_live == 0) return nullptr;
    size_t slot = Home(key);
    while (m_slots[slot].key != key) {
      if (m_slots[slot].key == 0) return nullptr;
      slot = Next(slot);
    }
    void* value = m_slots[slot].value;
    --m_live;
    // The slots after it whose search passed it move back, so that a search
    // still ends at the first empty slot.
    size_t hole = slot;
    for (size_t next = Next(hole); m_slots[next].key != 0; next = Next(next)) {
      const size_t home = Home(m_slots[next].key);
      // Whether `home` lies cyclically in (hole, next]: then it stays.
      const bool stays =
          hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (stays) continue;
      m_slots[hole] = m_slots[next];
      hole = next;
    }
    m_slots[hole] = {};
    // The last link of a large model gone (its document closed): the memory
    // goes back. A small index stays, since an edit may drop and make its
    // only link again and again.
    if (m_live == 0 && m_count > kFirstSlots) {
      m_slots.reset();
      m_count = 0;
    }
    return value;
  }

  size_t GetCount() const { return m_live; }

  // Room for that many keys more without growing: a batch of links grows
  // the index once, to its final size, instead of doubling it step by step
  // (each step touched all of it again). The size is the one the keys need,
  // not the next power of two: a played song's ties took a third more
  // memory than they fill.
  void Reserve(size_t more) {
    const size_t keys = m_live + more;
    size_t count = keys * kLoadWhole / kLoadPart + 1;
    while (Overfull(keys, count)) ++count;
    count = std::max(count, kFirstSlots);
    if (count > m_count) Grow(count);
  }

  // Fetches the key's home slot into the cache ahead of its store.
  void Prefetch(uintptr_t key) const {
    if (m_count != 0) __builtin_prefetch(&m_slots[Home(key)], 1);
  }

 private:
  struct TSlot {
    uintptr_t key = 0;
    void* value = nullptr;
  };
  static constexpr size_t kFirstSlots = 1024;
  // At most seven eighths full: with the keys spread evenly a hit is still
  // found within a few slots, and a large file's ties are the largest part
  // of the index's memory.
  static constexpr size_t kLoadPart = 7;
  static constexpr size_t kLoadWhole = 8;
  static bool Overfull(size_t keys, size_t count) { return keys * kLoadWhole > count * kLoadPart; }

  size_t Home(uintptr_t key) const {
    // Fibonacci hashing of the whole key spreads the keys evenly. Homes
    // kept near each other for events made together (a run of slots per
    // page of events) let runs of different pages overlap into clusters of
    // thousands of slots, each walked by every store and erase: a played
    // song's read and free spent a third of their instructions there. The
    // hash's high bits scale to any count of slots.
    const uint64_t hash = uint64_t{key} * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>((static_cast<unsigned __int128>(hash) * m_count) >> 64);
  }
  size_t Next(size_t slot) const { return slot + 1 == m_count ? 0 : slot + 1; }

  struct TFreeSlots {
    void operator()(TSlot* slots) const { std::free(slots); }
  };
  using TSlots = std::unique_ptr<TSlot[], TFreeSlots>;

  void Grow(size_t count) {
    TSlots old = std::move(m_slots);
    const size_t oldCount = m_count;
    // The index of a large file's ties takes megabytes, filled at once:
    // from the heap it faulted a small page at a time.
    m_slots.reset(static_cast<TSlot*>(AllocateForHugePages(count * sizeof(TSlot))));
    std::uninitialized_fill_n(m_slots.get(), count, TSlot{});
    m_count = count;
    for (size_t i = 0; i < oldCount; ++i) {
      const TSlot& at = old[i];
      if (at.key == 0) continue;
      size_t slot = Home(at.key);
      while (m_slots[slot].key != 0) slot = Next(slot);
      m_slots[slot] = at;
    }
  }

  TSlots m_slots;
  size_t m_count = 0;
  size_t m_live = 0;
};

// The entries (links of several kinds), in blocks that never move, each
// entry made when first handed out so that the memory is touched once.
class CEntryStore {
 public:
  TMidiEventLinks* New() {
    if (!m_freed.empty()) {
      TMidiEventLinks* entry = m_freed.back();
      m_freed.pop_back();
      return entry;
    }
    if (m_blocks.empty() || m_usedInLast == kEntriesPerBlock) {
      m_blocks.emplace_back(static_cast<TMidiEventLinks*>(
          ::operator new(sizeof(TMidiEventLinks) * kEntriesPerBlock)));
      m_usedInLast = 0;
    }
    return new (m_blocks.back().get() + m_usedInLast++) TMidiEventLinks();
  }

  void Free(TMidiEventLinks* entry, bool lastOne) {
    *entry = TMidiEventLinks();
    m_freed.push_back(entry);
    if (lastOne && m_blocks.size() > 1) Release();
  }

 private:
  static constexpr size_t kEntriesPerBlock = 256;
  struct TFreeStorage {
    void operator()(TMidiEventLinks* block) const { ::operator delete(block); }
  };

  // Every entry made is free.
  void Release() {
    for (size_t block = 0; block < m_blocks.size(); ++block) {
      const size_t made = block + 1 == m_blocks.size() ? m_usedInLast : kEntriesPerBlock;
      std::destroy_n(m_blocks[block].get(), made);
    }
    m_blocks.clear();
    m_usedInLast = 0;
    m_freed = {};
  }

  std::vector<std::unique_ptr<TMidiEventLinks, TFreeStorage>> m_blocks;
  size_t m_usedInLast = 0;
  std::vector<TMidiEventLinks*> m_freed;
};

struct TLinks {
  // Event address to its entry.
  CFlatIndex entryIndex;
  CEntryStore entries;
  // Event address with the kind's number in its low bits to the link.
  CFlatIndex singles;
};

// Models of several documents may be built on several threads at once; an
// entry itself is only touched by the thread that works on its event.
std::mutex gLock;

TLinks& Links() {
  // Never destroyed: events of static models may go after exit began.
  static auto* links = new TLinks();
  return *links;
}

uintptr_t EntryKey(const CMidiTrackEvent* event) {
  return reinterpret_cast<uintptr_t>(event);
}

// Events are at least pointer-aligned: the kind's number (1 to 5) fits in
// the low bits.
static_assert(alignof(CMidiTrackEvent) >= 8);
uintptr_t SingleKey(const CMidiTrackEvent* event, uint8_t kind) {
  return reinterpret_cast<uintptr_t>(event) |
         static_cast<uintptr_t>(std::countr_zero(static_cast<unsigned>(kind)) + 1);
}

void EraseEntry(TLinks& links, const CMidiTrackEvent* event) {
  if (void* entry = links.entryIndex.Erase(EntryKey(event)))
    links.entries.Free(static_cast<TMidiEventLinks*>(entry), links.entryIndex.GetCount() == 0);
}

}  // namespace

TMidiEventLinks* Find(const CMidiTrackEvent* event) {
  const std::lock_guard<std::mutex> lock(gLock);
  return static_cast<TMidiEventLinks*>(Links().entryIndex.Find(EntryKey(event)));
}

TMidiEventLinks& Obtain(const CMidiTrackEvent* event) {
  const std::lock_guard<std::mutex> lock(gLock);
  TLinks& links = Links();
  if (void* found = links.entryIndex.Find(EntryKey(event)))
    return *static_cast<TMidiEventLinks*>(found);
  TMidiEventLinks* entry = links.entries.New();
  links.entryIndex.Store(EntryKey(event), entry);
  return *entry;
}

void Erase(const CMidiTrackEvent* event) {
  const std::lock_guard<std::mutex> lock(gLock);
  EraseEntry(Links(), event);
}

void* FindSingle(const CMidiTrackEvent* event, uint8_t kind) {
  const std::lock_guard<std::mutex> lock(gLock);
  return Links().singles.Find(SingleKey(event, kind));
}

void StoreSingle(const CMidiTrackEvent* event, uint8_t kind, void* link) {
  const std::lock_guard<std::mutex> lock(gLock);
  if (link)
    Links().singles.Store(SingleKey(event, kind), link);
  else
    Links().singles.Erase(SingleKey(event, kind));
}

void* TakeSingle(const CMidiTrackEvent* event, uint8_t kind) {
  const std::lock_guard<std::mutex> lock(gLock);
  return Links().singles.Erase(SingleKey(event, kind));
}

void CTieChainBatch::TFreeBlock::operator()(uint8_t* block) const {
  std::free(block);
}

void CTieChainBatch::AddBlock() {
  const size_t size =
      m_blocks.empty() ? kFirstBlockBytes : std::min(2 * m_blocks.back().size, kMaxBlockBytes);
  m_blocks.push_back(
      {decltype(TBlock::bytes)(static_cast<uint8_t*>(AllocateForHugePages(size))), size, 0});
}

// Inline in Tie: a read pushes every piece of its tie chains.
inline void CTieChainBatch::Push(const CMidiTrackEvent* event, uintptr_t tag) {
  if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < kMaxEntryBytes) AddBlock();
  const auto address = reinterpret_cast<uintptr_t>(event);
  const int64_t eighths = static_cast<int64_t>(address - m_lastAddress) >> 3;
  const uint64_t zigzag =
      (static_cast<uint64_t>(eighths) << 1) ^ static_cast<uint64_t>(eighths >> 63);
  uint64_t value = (zigzag << kTagShift) | tag;
  // Written through a pointer of its own: a byte stored through the block's
  // may be its count, which was then loaded again for every byte.
  TBlock& block = m_blocks.back();
  uint8_t* const start = block.bytes.get() + block.used;
  uint8_t* at = start;
  for (; value >= 0x80; value >>= 7) *at++ = static_cast<uint8_t>(value | 0x80);
  *at++ = static_cast<uint8_t>(value);
  block.used += static_cast<size_t>(at - start);
  m_lastAddress = address;
}

template <class Visit>
void CTieChainBatch::ForEach(Visit visit, bool release) {
  uintptr_t address = 0;
  for (TBlock& block : m_blocks) {
    const uint8_t* at = block.bytes.get();
    const uint8_t* const end = at + block.used;
    while (at != end) {
      uint64_t value = 0;
      for (unsigned shift = 0;; shift += 7) {
        const uint8_t byte = *at++;
        value |= uint64_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) break;
      }
      const uint64_t zigzag = value >> kTagShift;
      const auto eighths = static_cast<int64_t>(zigzag >> 1) ^ -static_cast<int64_t>(zigzag & 1);
      address += static_cast<uintptr_t>(eighths) << 3;
      visit(reinterpret_cast<CMidiTrackEvent*>(address), static_cast<uintptr_t>(value & kTagBits));
    }
    if (release) block.bytes.reset();
  }
}

CTieChainBatch::~CTieChainBatch() {
  ForEach(
      [](CMidiTrackEvent* event, uintptr_t) {
        auto* piece = static_cast<CMidiDurationEvent*>(event);
        while (piece) piece = piece->ReleaseTieNext();
      },
      false);
}

void CTieChainBatch::Tie(CMidiDurationEvent* note, CMidiDurationEvent* next) {
  if (note != m_lastPiece) Push(note, kHead);
  if (note->HoldTieNext(next)) {
    // Only the link back goes to the index.
    ++m_links;
  } else {
    Push(next, kPiece);
    m_links += 2;
  }
  m_lastPiece = next;
}

void CTieChainBatch::Store() {
  if (m_links == 0) return;
  {
    const std::lock_guard<std::mutex> lock(gLock);
    CFlatIndex& singles = Links().singles;
    singles.Reserve(m_links);
    // The slots lie at random in an index of many megabytes: each link's is
    // fetched some links ahead, so that the fetches overlap.
    constexpr size_t kAhead = 8;
    std::array<std::pair<uintptr_t, void*>, kAhead> ahead;
    size_t waiting = 0;
    const auto store = [&](const CMidiTrackEvent* event, uint8_t kind, const void* link) {
      const uintptr_t key = SingleKey(event, kind);
      singles.Prefetch(key);
      std::pair<uintptr_t, void*>& slot = ahead[waiting++ % kAhead];
      if (waiting > kAhead) singles.Store(slot.first, slot.second);
      slot = {key, const_cast<void*>(link)};
    };
    CMidiDurationEvent* previous = nullptr;
    const auto link = [&](CMidiDurationEvent* piece, uintptr_t tag) {
      if ((tag & kHead) == 0) {
        store(previous, kTieNext, piece);
        store(piece, kTiePrev, previous);
      }
      previous = piece;
      while (CMidiDurationEvent* next = previous->GetHeldTieNext()) {
        store(next, kTiePrev, previous);
        previous = next;
      }
    };
    // The events lie all over the model, and each is read for the piece it
    // holds, which lies in a later bar: an entry's event is fetched, some
    // entries later the piece it holds (the event has come), and some
    // entries after that the chain is walked. Fetched together as the
    // event was read, the piece was waited for at every chain.
    constexpr size_t kStages = 2 * kAhead;
    std::array<std::pair<CMidiDurationEvent*, uintptr_t>, kStages> events;
    size_t read = 0;
    const auto hold = [&](size_t at) {
      if (const CMidiDurationEvent* held = events[at % kStages].first->GetHeldTieNext())
        __builtin_prefetch(held);
    };
    ForEach(
        [&](CMidiTrackEvent* event, uintptr_t tag) {
          __builtin_prefetch(event);
          if (read >= kAhead) hold(read - kAhead);
          std::pair<CMidiDurationEvent*, uintptr_t>& slot = events[read++ % kStages];
          if (read > kStages) link(slot.first, slot.second);
          slot = {static_cast<CMidiDurationEvent*>(event), tag};
        },
        true);
    for (size_t i = read > kStages ? read - kStages : 0; i < read; ++i) {
      if (i + kAhead < read) hold(i + kAhead);
      link(events[i % kStages].first, events[i % kStages].second);
    }
    for (size_t i = waiting > kAhead ? waiting - kAhead : 0; i < waiting; ++i)
      singles.Store(ahead[i % kAhead].first, ahead[i % kAhead].second);
  }
  m_blocks.clear();
  m_lastAddress = 0;
  m_lastPiece = nullptr;
  m_links = 0;
}

void EraseAll(const CMidiTrackEvent* event, uint8_t kinds) {
  const std::lock_guard<std::mutex> lock(gLock);
  TLinks& links = Links();
  if ((kinds & kEntryKinds) != 0) EraseEntry(links, event);
  for (uint8_t kind = 1; kind != 0 && kind <= kinds; kind = static_cast<uint8_t>(kind << 1))
    if ((kinds & kind & kSingleKinds) != 0) links.singles.Erase(SingleKey(event, kind));
}

}  // namespace nv::midi_links
