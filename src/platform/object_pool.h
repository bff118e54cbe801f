#pragma once
// Storage for small model objects that a file read makes by the million
// (MIDI events, score chunks) and for the arrays that come with them (the
// event list of each bar of a track). Objects come from large blocks in
// size classes instead of one heap call each, with no per-object header:
// classes of 8 bytes up to 512, then four classes to each doubling (at
// most a quarter wasted) up to 64 kilobytes. A freed object's memory goes
// to its class's free list and serves the next object of that size, so
// that deleting and undoing work as with the heap. When the last object is
// freed (a document closed) the pool starts over in its first block and
// gives the others back, so that the next file's objects again lie in the
// order they are made. Blocks are aligned to their size, so that each can
// be one huge page.
#include <bit>
#include <cstddef>
#include <new>
#include <vector>

// Set where AddressSanitizer is on: then PoolAllocate takes every object
// from the heap.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NV_POOL_USES_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NV_POOL_USES_HEAP 1
#endif

namespace nv {

class CObjectPool {
 public:
  // Larger objects come from the heap. Arrays up to this size come from
  // the blocks too: a played song's bars hold a few hundred bytes of event
  // list each, and from the heap each list touched fresh memory a small
  // page at a time, where the blocks come in huge pages made in one call.
  static constexpr size_t kMaxPooledBytes = size_t{64} << 10;
  static constexpr size_t kGranule = 8;
  // Objects up to this size take classes of one granule each.
  static constexpr size_t kMaxGranuleBytes = 512;
  static constexpr size_t kBlockBytes = size_t{2} << 20;

  CObjectPool() = default;
  CObjectPool(const CObjectPool&) = delete;
  CObjectPool& operator=(const CObjectPool&) = delete;
  // Gives its blocks back; every object must be freed (or forgotten) first.
  ~CObjectPool();

  // Inline: a file read makes millions of objects, and the calls cost a
  // sizeable part of making one.
  void* Allocate(size_t size) {
    if (size > kMaxPooledBytes) return ::operator new(size);
    ++m_live;
    const size_t index = ClassOf(size);
    if (void* object = m_free[index]) {
      m_free[index] = *static_cast<void**>(object);
      return object;
    }
    const size_t bytes = BytesOf(index);
    if (static_cast<size_t>(m_end - m_next) < bytes) return AllocateInNewBlock(bytes);
    void* object = m_next;
    m_next += bytes;
    return object;
  }
  // `size` is the size the object was allocated with.
  void Free(void* object, size_t size) noexcept;
  size_t GetBlockCount() const { return m_blocks.size(); }
  size_t GetLiveCount() const { return m_live; }
  // The pool will be filled beyond its first block (a large file being
  // read): that block comes as the further ones do, in one call.
  void ExpectMany() { m_expectMany = true; }

 protected:
  // Above the granule classes, each doubling of the size has this many.
  static constexpr size_t kStepsPerDoubling = 4;
  static constexpr size_t kGranuleClasses = kMaxGranuleBytes / kGranule + 1;
  static constexpr size_t kClassCount =
      kGranuleClasses +
      kStepsPerDoubling * static_cast<size_t>(std::countr_zero(kMaxPooledBytes / kMaxGranuleBytes));
  // The size class of an object of that size (an empty one takes a
  // granule), up to kMaxPooledBytes.
  static constexpr size_t ClassOf(size_t size) {
    if (size <= kMaxGranuleBytes) return size == 0 ? 1 : (size + kGranule - 1) / kGranule;
    // The doubling above the granule classes that holds the size, and the
    // step of it the size reaches.
    const auto power = static_cast<size_t>(std::bit_width(size - 1) - 1);
    const size_t base = size_t{1} << power;
    const size_t step = base / kStepsPerDoubling;
    const size_t steps = (size - base + step - 1) / step;
    return kGranuleClasses + (power - std::countr_zero(kMaxGranuleBytes)) * kStepsPerDoubling +
           steps - 1;
  }
  // The bytes each object of the class takes.
  static constexpr size_t BytesOf(size_t index) {
    if (index < kGranuleClasses) return index * kGranule;
    const size_t above = index - kGranuleClasses;
    const size_t base = kMaxGranuleBytes << (above / kStepsPerDoubling);
    return base + (above % kStepsPerDoubling + 1) * (base / kStepsPerDoubling);
  }
  // Puts the object first on its size class's list of `lists`.
  static void PushFree(void** lists, void* object, size_t size) noexcept;

 private:
  // Apart from Allocate, which then needs no registers saved.
  [[gnu::noinline, gnu::cold]] void* AllocateInNewBlock(size_t bytes);
  void AddBlock();
  void StartOver();

  char* m_next = nullptr;
  char* m_end = nullptr;
  void* m_free[kClassCount] = {};
  std::vector<void*> m_blocks;
  size_t m_live = 0;
  bool m_expectMany = false;
};

// The pools behind class-level operator new and delete; any thread may make
// and free objects. An object comes from the pool of the scope open on its
// thread (CObjectPoolScope), else from the process's shared pool, and goes
// back to the pool it came from. Under AddressSanitizer every object comes
// from the heap, so that a use after free stays caught.
void* PoolAllocate(size_t size);
void PoolFree(void* object, size_t size) noexcept;

#ifndef NV_POOL_USES_HEAP
namespace pool_detail {
// The pool of the scope open on this thread; null outside a scope.
extern constinit thread_local CObjectPool* t_scopePool;
// From the process's shared pool, under its lock.
void* SharedAllocate(size_t size);
}  // namespace pool_detail

// Inline, with the pool's Allocate: a file read makes millions of objects.
inline void* PoolAllocate(size_t size) {
  if (CObjectPool* own = pool_detail::t_scopePool) return own->Allocate(size);
  return pool_detail::SharedAllocate(size);
}
#endif

class CLockedPool;

// While it lives, what the calling thread makes comes from a pool of its
// own (a file being loaded): the objects of one file lie together in the
// order they are made, however scattered the freed memory of earlier
// files is, and the pool's memory goes back to the system once the scope
// has ended and the last of its objects is freed. The scope's thread makes
// and frees them without a lock; other threads may free them too.
class CObjectPoolScope {
 public:
  CObjectPoolScope() : CObjectPoolScope(false) {}
  // `large`: what the scope makes fills more than one block.
  explicit CObjectPoolScope(bool large);
  ~CObjectPoolScope();
  CObjectPoolScope(const CObjectPoolScope&) = delete;
  CObjectPoolScope& operator=(const CObjectPoolScope&) = delete;

 private:
  [[maybe_unused]] CLockedPool* m_pool = nullptr;
  [[maybe_unused]] CLockedPool* m_previous = nullptr;
};

}  // namespace nv
