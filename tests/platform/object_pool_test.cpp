// The size-class pool that model objects come from: freed memory serves the
// next object of its class and no other, objects never overlap across
// blocks, and large objects bypass the blocks.
#include "platform/object_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(ObjectPool, FreedMemoryServesTheNextObjectOfItsSizeClassOnly) {
  nv::CObjectPool pool;
  void* a = pool.Allocate(72);
  void* b = pool.Allocate(144);
  pool.Free(a, 72);
  // Another class does not take it; the same class (sizes up to the next
  // 8 bytes) does, last freed first.
  void* c = pool.Allocate(80);
  EXPECT_NE(c, a);
  EXPECT_EQ(pool.Allocate(69), a);
  pool.Free(b, 144);
  pool.Free(c, 80);
  EXPECT_EQ(pool.Allocate(144), b);
  EXPECT_EQ(pool.Allocate(80), c);
}

TEST(ObjectPool, ObjectsAcrossManyBlocksNeverOverlapAndLargeOnesUseTheHeap) {
  nv::CObjectPool pool;
  struct Held {
    uint8_t* at;
    size_t size;
  };
  std::vector<Held> held;
  size_t total = 0;
  for (size_t i = 0; total < 3 * nv::CObjectPool::kBlockBytes; ++i) {
    const size_t size = 8 + (i * 37) % 300;
    auto* at = static_cast<uint8_t*>(pool.Allocate(size));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % 8, 0u);
    std::memset(at, static_cast<int>(i & 0xFF), size);
    held.push_back({at, size});
    total += size;
  }
  EXPECT_GE(pool.GetBlockCount(), 3u);
  for (size_t i = 0; i < held.size(); ++i)
    for (size_t k = 0; k < held[i].size; ++k)
      ASSERT_EQ(held[i].at[k], static_cast<uint8_t>(i & 0xFF)) << "object " << i;
  const size_t blocks = pool.GetBlockCount();
  void* large = pool.Allocate(nv::CObjectPool::kMaxPooledBytes + 1);
  EXPECT_EQ(pool.GetBlockCount(), blocks);
  pool.Free(large, nv::CObjectPool::kMaxPooledBytes + 1);
  for (const Held& h : held) pool.Free(h.at, h.size);
}

TEST(ObjectPool, FreeingTheLastObjectStartsOverInTheFirstBlock) {
  nv::CObjectPool pool;
  std::vector<void*> objects;
  for (size_t i = 0; i < 2 * nv::CObjectPool::kBlockBytes / 64; ++i)
    objects.push_back(pool.Allocate(64));
  ASSERT_GE(pool.GetBlockCount(), 2u);
  // An object of another pool is left alone.
  nv::CObjectPool other;
  void* foreign = other.Allocate(64);
  pool.Free(foreign, 64);
  EXPECT_EQ(pool.GetLiveCount(), objects.size());
  EXPECT_EQ(other.GetLiveCount(), 1u);
  for (void* object : objects) pool.Free(object, 64);
  EXPECT_EQ(pool.GetLiveCount(), 0u);
  EXPECT_EQ(pool.GetBlockCount(), 1u);
  // New objects lie in order again, from where the first one lay.
  EXPECT_EQ(pool.Allocate(24), objects.front());
  EXPECT_EQ(pool.Allocate(24), static_cast<char*>(objects.front()) + 24);
  other.Free(foreign, 64);
}

// A large file's blocks outlive its pool in a cache, those beyond the first
// ones lent back to the system until needed: a next pool that takes them
// again must keep every byte written into them.
TEST(ObjectPool, BlocksOfAGonePoolServeTheNextPoolWithoutLosingWrites) {
  constexpr size_t kBlocks = 70;
  constexpr size_t kSize = nv::CObjectPool::kMaxPooledBytes;
  const auto fill = [](nv::CObjectPool& pool, std::vector<uint64_t*>& objects) {
    for (uint64_t i = 0; pool.GetBlockCount() < kBlocks; ++i) {
      auto* object = static_cast<uint64_t*>(pool.Allocate(kSize));
      for (size_t k = 0; k < kSize / sizeof(uint64_t); ++k) object[k] = i * 64 + k;
      objects.push_back(object);
    }
  };
  {
    nv::CObjectPool first;
    std::vector<uint64_t*> objects;
    fill(first, objects);
    for (uint64_t* object : objects) first.Free(object, kSize);
  }
  nv::CObjectPool second;
  std::vector<uint64_t*> objects;
  fill(second, objects);
  for (size_t i = 0; i < objects.size(); ++i)
    for (size_t k = 0; k < kSize / sizeof(uint64_t); ++k)
      ASSERT_EQ(objects[i][k], i * 64 + k) << "object " << i;
  for (uint64_t* object : objects) second.Free(object, kSize);
}

}  // namespace
