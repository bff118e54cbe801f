#pragma once
// Storage for small model objects that a file read makes by the million
// (MIDI events, score chunks). Objects come from large blocks in size
// classes of 8 bytes instead of one heap call each, with no per-object
// header; a freed object's memory goes to its class's free list and serves
// the next object of that size, so that deleting and undoing work as with
// the heap. When the last object is freed (a document closed) the pool
// starts over in its first block and gives the others back, so that the
// next file's objects again lie in the order they are made. Blocks are
// aligned to their size, so that each can be one huge page.
#include <cstddef>
#include <vector>

namespace nv {

class CObjectPool {
 public:
  // Larger objects come from the heap.
  static constexpr size_t kMaxPooledBytes = 512;
  static constexpr size_t kGranule = 8;
  static constexpr size_t kBlockBytes = size_t{2} << 20;

  CObjectPool() = default;
  CObjectPool(const CObjectPool&) = delete;
  CObjectPool& operator=(const CObjectPool&) = delete;
  // Gives its blocks back; every object must be freed (or forgotten) first.
  ~CObjectPool();

  void* Allocate(size_t size);
  // `size` is the size the object was allocated with.
  void Free(void* object, size_t size) noexcept;
  size_t GetBlockCount() const { return m_blocks.size(); }
  size_t GetLiveCount() const { return m_live; }
  // The pool will be filled beyond its first block (a large file being
  // read): that block comes as the further ones do, in one call.
  void ExpectMany() { m_expectMany = true; }

 protected:
  static constexpr size_t kClassCount = kMaxPooledBytes / kGranule + 1;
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
