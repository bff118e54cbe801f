#include "platform/object_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>
#include <thread>

#include "platform/huge_pages.h"

namespace nv {

namespace {

// Each block is aligned to its size and starts with the pool that owns it,
// so that a free finds the owner from the address alone.
constexpr size_t kBlockHeaderBytes = 16;

CObjectPool* OwnerOf(void* object) {
  const auto block = reinterpret_cast<uintptr_t>(object) & ~(CObjectPool::kBlockBytes - 1);
  return *reinterpret_cast<CObjectPool**>(block);
}

// Blocks of pools that are gone, kept for the next pools up to a limit: a
// file opened after another one reuses memory already paged in, and what a
// large file took beyond the limit goes back to the system. The first
// kHotCachedBlocks are kept as they are; the ones after them are handed to
// the kernel to take when memory runs short (MADV_FREE), so that a large
// file closed holds no memory the system needs, while a large file opened
// after it finds the pages still there as a small one does (otherwise a
// file beyond the hot blocks pays a page fault per page at every load).
constexpr size_t kHotCachedBlocks = 64;
constexpr size_t kCachedBlocks = 512;
std::mutex gBlockCacheLock;
std::vector<void*>& BlockCache() {
  static auto* cache = new std::vector<void*>();
  return *cache;
}

void PopulateForWriting([[maybe_unused]] void* block) {
#ifdef MADV_POPULATE_WRITE
  // The block is filled soon: its pages are made in one call rather than
  // at a fault each.
  madvise(block, CObjectPool::kBlockBytes, MADV_POPULATE_WRITE);
#endif
}

// `first`: the first block of a pool, which most documents never fill.
void* MapBlock(bool first) {
  {
    std::unique_lock<std::mutex> lock(gBlockCacheLock);
    std::vector<void*>& cache = BlockCache();
    if (!cache.empty()) {
      void* block = cache.back();
      const bool lazilyFreed = cache.size() > kHotCachedBlocks;
      cache.pop_back();
      lock.unlock();
      // A block cached by another pool may have been its first; a further
      // block is advised as a fresh one is, and pages the kernel took back
      // come again at once (a first block takes them as objects reach them).
      if (!first) {
        AdviseHugePages(block, CObjectPool::kBlockBytes);
        if (lazilyFreed) PopulateForWriting(block);
      }
      return block;
    }
  }
  // Twice the size is mapped so that an aligned block lies inside; the rest
  // goes back at once.
  void* area = mmap(nullptr, 2 * CObjectPool::kBlockBytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(area);
  const uintptr_t aligned =
      (start + CObjectPool::kBlockBytes - 1) & ~(CObjectPool::kBlockBytes - 1);
  if (aligned > start) munmap(area, aligned - start);
  const uintptr_t tail = aligned + CObjectPool::kBlockBytes;
  if (tail < start + 2 * CObjectPool::kBlockBytes)
    munmap(reinterpret_cast<void*>(tail), start + 2 * CObjectPool::kBlockBytes - tail);
  auto* block = reinterpret_cast<void*>(aligned);
  // A pool's first block takes pages as its objects reach them: a small
  // document (or the shared pool beside a file's own) holds a few pages of
  // it, not two megabytes.
  if (first) return block;
  // Further blocks are one huge page each where the system allows: a file's
  // millions of objects then take few address translations, and a fresh
  // block costs one fault instead of one a page.
  AdviseHugePages(block, CObjectPool::kBlockBytes);
  PopulateForWriting(block);
  return block;
}

void UnmapBlock(void* block) {
  {
    const std::lock_guard<std::mutex> lock(gBlockCacheLock);
    std::vector<void*>& cache = BlockCache();
    if (cache.size() < kCachedBlocks) {
#ifdef MADV_FREE
      if (cache.size() >= kHotCachedBlocks) madvise(block, CObjectPool::kBlockBytes, MADV_FREE);
#endif
      cache.push_back(block);
      return;
    }
  }
  munmap(block, CObjectPool::kBlockBytes);
}

}  // namespace

CObjectPool::~CObjectPool() {
  for (void* block : m_blocks) UnmapBlock(block);
}

void CObjectPool::AddBlock() {
  void* block = MapBlock(m_blocks.empty() && !m_expectMany);
  m_blocks.push_back(block);
  *static_cast<CObjectPool**>(block) = this;
  m_next = static_cast<char*>(block) + kBlockHeaderBytes;
  m_end = static_cast<char*>(block) + kBlockBytes;
}

void CObjectPool::StartOver() {
  for (size_t i = 1; i < m_blocks.size(); ++i) UnmapBlock(m_blocks[i]);
  m_blocks.resize(std::min<size_t>(m_blocks.size(), 1));
  std::fill(std::begin(m_free), std::end(m_free), nullptr);
  if (m_blocks.empty()) {
    m_next = m_end = nullptr;
    return;
  }
  m_next = static_cast<char*>(m_blocks.front()) + kBlockHeaderBytes;
  m_end = static_cast<char*>(m_blocks.front()) + kBlockBytes;
}

void* CObjectPool::AllocateInNewBlock(size_t bytes) {
  AddBlock();
  void* object = m_next;
  m_next += bytes;
  return object;
}

void CObjectPool::Free(void* object, size_t size) noexcept {
  if (!object) return;
  if (size > kMaxPooledBytes) {
    ::operator delete(object);
    return;
  }
  // An object of another pool stays where it is: it belongs on its owner's
  // lists, not on these.
  if (OwnerOf(object) != this) return;
  if (--m_live == 0) {
    StartOver();
    return;
  }
  PushFree(m_free, object, size);
}

void CObjectPool::PushFree(void** lists, void* object, size_t size) noexcept {
  const size_t index = ClassOf(size);
  *static_cast<void**>(object) = lists[index];
  lists[index] = object;
}

#ifdef NV_POOL_USES_HEAP

void* PoolAllocate(size_t size) {
  return ::operator new(size);
}

void PoolFree(void* object, size_t) noexcept {
  ::operator delete(object);
}

class CLockedPool {};

CObjectPoolScope::CObjectPoolScope(bool) {}
CObjectPoolScope::~CObjectPoolScope() = default;

#else

// A pool with a lock: taking it costs one atomic exchange when nobody holds
// it. A scope's pool deletes itself once it is released and empty.
//
// While its scope lives, a scope's pool belongs to the thread that opened
// it: that thread makes and frees its objects without the lock (a file read
// makes millions, and the exchange was the dearest part of each). Another
// thread that frees one of its objects meanwhile only sets it aside under
// the lock; the owner takes those back into the free lists when the scope
// ends, and until then they count as live, so the pool cannot start over
// beneath them.
class CLockedPool : public CObjectPool {
 public:
  void* LockedAllocate(size_t size) {
    Lock();
    void* object = nullptr;
    try {
      object = Allocate(size);
    } catch (...) {
      Unlock();
      throw;
    }
    Unlock();
    return object;
  }
  void LockedFree(void* object, size_t size) noexcept {
    Lock();
    if (m_owned) {
      SetAside(object, size);
      Unlock();
      return;
    }
    Free(object, size);
    const bool gone = m_released && GetLiveCount() == 0;
    Unlock();
    if (gone) delete this;
  }
  // The pool of a scope just opened.
  void Own() noexcept { m_owned = true; }
  // The scope ended: the objects other threads freed meanwhile are freed
  // now, and the pool goes with its last object.
  void Release() noexcept {
    Lock();
    m_owned = false;
    for (size_t index = 0; index < std::size(m_setAside); ++index) {
      void* object = m_setAside[index];
      m_setAside[index] = nullptr;
      while (object) {
        void* next = *static_cast<void**>(object);
        Free(object, BytesOf(index));
        object = next;
      }
    }
    m_released = true;
    const bool gone = GetLiveCount() == 0;
    Unlock();
    if (gone) delete this;
  }

 private:
  void Lock() noexcept {
    while (m_busy.exchange(true, std::memory_order_acquire))
      while (m_busy.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void Unlock() noexcept { m_busy.store(false, std::memory_order_release); }
  // Lists apart from the free lists, which the owner reads without the lock.
  void SetAside(void* object, size_t size) noexcept { PushFree(m_setAside, object, size); }

  std::atomic<bool> m_busy{false};
  bool m_owned = false;
  bool m_released = false;
  void* m_setAside[kClassCount] = {};
};

namespace {

CLockedPool& SharedPool() {
  // Never destroyed: static objects may free model objects after exit
  // began.
  static CLockedPool* pool = new CLockedPool();
  return *pool;
}

}  // namespace

namespace pool_detail {

constinit thread_local CObjectPool* t_scopePool = nullptr;

void* SharedAllocate(size_t size) {
  return SharedPool().LockedAllocate(size);
}

}  // namespace pool_detail

using pool_detail::t_scopePool;

void PoolFree(void* object, size_t size) noexcept {
  if (!object) return;
  if (size > CObjectPool::kMaxPooledBytes) {
    ::operator delete(object);
    return;
  }
  auto* pool = static_cast<CLockedPool*>(OwnerOf(object));
  if (pool == t_scopePool)
    pool->Free(object, size);
  else
    pool->LockedFree(object, size);
}

CObjectPoolScope::CObjectPoolScope(bool large)
    : m_pool(new CLockedPool()), m_previous(static_cast<CLockedPool*>(t_scopePool)) {
  if (large) m_pool->ExpectMany();
  m_pool->Own();
  t_scopePool = m_pool;
}

CObjectPoolScope::~CObjectPoolScope() {
  t_scopePool = m_previous;
  m_pool->Release();
}

#endif

}  // namespace nv
