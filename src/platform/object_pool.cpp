#include "platform/object_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NV_POOL_USES_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NV_POOL_USES_HEAP 1
#endif

namespace nv {

namespace {

// Each block is aligned to its size and starts with the pool that owns it,
// so that a free finds the owner from the address alone.
constexpr size_t kBlockHeaderBytes = 16;

CObjectPool* OwnerOf(void* object) {
  const auto block = reinterpret_cast<uintptr_t>(object) & ~(CObjectPool::kBlockBytes - 1);
  return *reinterpret_cast<CObjectPool**>(block);
}

size_t ClassOf(size_t size) {
  return (size + CObjectPool::kGranule - 1) / CObjectPool::kGranule;
}

}  // namespace

CObjectPool::~CObjectPool() {
  for (void* block : m_blocks) std::free(block);
}

void CObjectPool::AddBlock() {
  void* block = std::aligned_alloc(kBlockBytes, kBlockBytes);
  if (!block) throw std::bad_alloc();
  m_blocks.push_back(block);
  *static_cast<CObjectPool**>(block) = this;
  m_next = static_cast<char*>(block) + kBlockHeaderBytes;
  m_end = static_cast<char*>(block) + kBlockBytes;
}

void CObjectPool::StartOver() {
  for (size_t i = 1; i < m_blocks.size(); ++i) std::free(m_blocks[i]);
  m_blocks.resize(std::min<size_t>(m_blocks.size(), 1));
  std::fill(std::begin(m_free), std::end(m_free), nullptr);
  if (m_blocks.empty()) {
    m_next = m_end = nullptr;
    return;
  }
  m_next = static_cast<char*>(m_blocks.front()) + kBlockHeaderBytes;
  m_end = static_cast<char*>(m_blocks.front()) + kBlockBytes;
}

void* CObjectPool::Allocate(size_t size) {
  if (size > kMaxPooledBytes) return ::operator new(size);
  ++m_live;
  const size_t index = ClassOf(size == 0 ? 1 : size);
  if (void* object = m_free[index]) {
    m_free[index] = *static_cast<void**>(object);
    return object;
  }
  const size_t bytes = index * kGranule;
  if (static_cast<size_t>(m_end - m_next) < bytes) AddBlock();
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
  const size_t index = ClassOf(size == 0 ? 1 : size);
  *static_cast<void**>(object) = m_free[index];
  m_free[index] = object;
}

#ifdef NV_POOL_USES_HEAP

void* PoolAllocate(size_t size) {
  return ::operator new(size);
}

void PoolFree(void* object, size_t) noexcept {
  ::operator delete(object);
}

#else

namespace {

// One pool for the process: objects are made on one thread and freed on
// another (a file loaded by a progress job's worker, closed on the main
// thread). Taking the lock costs one atomic exchange when nobody holds it.
class CSharedPool {
 public:
  void* Allocate(size_t size) {
    Lock();
    void* object = nullptr;
    try {
      object = m_pool.Allocate(size);
    } catch (...) {
      Unlock();
      throw;
    }
    Unlock();
    return object;
  }
  void Free(void* object, size_t size) noexcept {
    Lock();
    m_pool.Free(object, size);
    Unlock();
  }

 private:
  void Lock() noexcept {
    while (m_busy.exchange(true, std::memory_order_acquire))
      while (m_busy.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void Unlock() noexcept { m_busy.store(false, std::memory_order_release); }

  std::atomic<bool> m_busy{false};
  CObjectPool m_pool;
};

CSharedPool& SharedPool() {
  // Never destroyed: static objects may free model objects after exit
  // began.
  static CSharedPool* pool = new CSharedPool();
  return *pool;
}

}  // namespace

void* PoolAllocate(size_t size) {
  return SharedPool().Allocate(size);
}

void PoolFree(void* object, size_t size) noexcept {
  SharedPool().Free(object, size);
}

#endif

}  // namespace nv
