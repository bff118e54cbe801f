#pragma once
// A standard allocator over the object pool, for the small arrays that
// come with pooled objects (the event list of each bar of a MIDI track): a
// file read makes them by the ten thousand, and from the heap each would
// touch fresh pages one fault at a time, where the pool's blocks come in
// huge pages, made in one call.
#include <cstddef>

#include "platform/object_pool.h"

namespace nv {

template <class T>
class TPoolAllocator {
  static_assert(alignof(T) <= CObjectPool::kGranule, "the pool aligns to its granule");

 public:
  using value_type = T;

  TPoolAllocator() = default;
  template <class U>
  TPoolAllocator(const TPoolAllocator<U>&) noexcept {}

  T* allocate(size_t count) { return static_cast<T*>(PoolAllocate(count * sizeof(T))); }
  void deallocate(T* items, size_t count) noexcept { PoolFree(items, count * sizeof(T)); }

  // Any array may be freed through any allocator: the pool finds its owner.
  friend bool operator==(const TPoolAllocator&, const TPoolAllocator&) { return true; }
};

}  // namespace nv
