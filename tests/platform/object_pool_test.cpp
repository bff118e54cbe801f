// The size-class pool that model objects come from: freed memory serves the
// next object of its class and no other, objects never overlap across
// blocks, and large objects bypass the blocks.
#include "platform/object_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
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

// Arrays above the granule classes (a bar's event list) come from the
// blocks too, in classes a quarter of a doubling wide: a freed one serves
// the next array of its class, never one that would overrun it.
TEST(ObjectPool, ArraysUpToTheLimitTakeClassesOfAQuarterDoubling) {
  struct TCase {
    size_t size;
    size_t sameClass;  // the largest size of its class
    size_t nextClass;  // the smallest size of the class after it
  };
  constexpr size_t kMax = nv::CObjectPool::kMaxPooledBytes;
  const TCase cases[] = {
      {512, 512, 513},
      {513, 640, 641},
      {700, 768, 769},
      {1024, 1024, 1025},
      {1025, 1280, 1281},
      {5000, 5120, 5121},
      {kMax * 7 / 8 + 1, kMax, kMax + 1},
      {kMax * 3 / 4 + 1, kMax * 7 / 8, kMax * 7 / 8 + 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.size);
    nv::CObjectPool pool;
    // Keeps the pool from starting over when the array is freed.
    pool.Allocate(8);
    void* array = pool.Allocate(c.size);
    EXPECT_EQ(pool.GetLiveCount(), 2u) << "from the heap";
    std::memset(array, 0xA5, c.sameClass);
    pool.Free(array, c.size);
    void* larger = pool.Allocate(c.nextClass);
    EXPECT_NE(larger, array);
    EXPECT_EQ(pool.Allocate(c.sameClass), array);
    pool.Free(larger, c.nextClass);
  }
}

// Arrays of many sizes filled to their last byte, across blocks, keep what
// was written into each.
TEST(ObjectPool, ArraysAcrossBlocksNeverOverlap) {
  nv::CObjectPool pool;
  struct Held {
    uint8_t* at;
    size_t size;
  };
  std::vector<Held> held;
  size_t total = 0;
  for (size_t i = 0; total < 3 * nv::CObjectPool::kBlockBytes; ++i) {
    const size_t size = 400 + (i * 7919) % nv::CObjectPool::kMaxPooledBytes;
    auto* at = static_cast<uint8_t*>(pool.Allocate(size));
    std::memset(at, static_cast<int>(i & 0xFF), size);
    held.push_back({at, size});
    total += size;
  }
  for (size_t i = 0; i < held.size(); ++i)
    for (size_t k = 0; k < held[i].size; ++k)
      ASSERT_EQ(held[i].at[k], static_cast<uint8_t>(i & 0xFF)) << "array " << i;
  for (const Held& h : held) pool.Free(h.at, h.size);
  EXPECT_EQ(pool.GetLiveCount(), 0u);
}

// Also for a pool that expects to fill many blocks, whose first block is
// made as the others are.
TEST(ObjectPool, FreeingTheLastObjectStartsOverInTheFirstBlock) {
  for (const bool many : {false, true}) {
    SCOPED_TRACE(many ? "expecting many" : "expecting few");
    nv::CObjectPool pool;
    if (many) pool.ExpectMany();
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

// A file's pool serves the thread that reads the file without a lock, while
// other threads may free objects of it at the same time and after the read:
// no object made meanwhile may overlap one still in use.
TEST(ObjectPoolScope, ObjectsFreedByOtherThreadsNeverDisturbTheReadingThread) {
  constexpr size_t kCount = 200000;
  constexpr size_t kSize = 48;
  const auto make = [](uint64_t mark) {
    auto* object = static_cast<uint64_t*>(nv::PoolAllocate(kSize));
    for (size_t k = 0; k < kSize / sizeof(uint64_t); ++k) object[k] = mark + k;
    return object;
  };
  const auto intact = [](const uint64_t* object, uint64_t mark) {
    for (size_t k = 0; k < kSize / sizeof(uint64_t); ++k)
      if (object[k] != mark + k) return false;
    return true;
  };
  std::vector<uint64_t*> first;
  std::vector<uint64_t*> later;
  {
    nv::CObjectPoolScope scope;
    for (size_t i = 0; i < kCount; ++i) first.push_back(make(i * 100));
    std::thread other([&first] {
      for (size_t i = 0; i < kCount; i += 2) nv::PoolFree(first[i], kSize);
    });
    for (size_t i = 0; i < kCount; ++i) {
      later.push_back(make((kCount + i) * 100));
      // The reading thread frees as well, and takes its freed memory again.
      if (i % 2 == 1) {
        nv::PoolFree(later.back(), kSize);
        later.back() = make((kCount + i) * 100);
      }
    }
    other.join();
  }
  for (size_t i = 1; i < kCount; i += 2) EXPECT_TRUE(intact(first[i], i * 100)) << "first " << i;
  for (size_t i = 0; i < kCount; ++i)
    EXPECT_TRUE(intact(later[i], (kCount + i) * 100)) << "later " << i;
  // The scope is gone: the pool goes with its last object, freed elsewhere.
  std::thread([&] {
    for (size_t i = 1; i < kCount; i += 2) nv::PoolFree(first[i], kSize);
    for (uint64_t* object : later) nv::PoolFree(object, kSize);
  }).join();
}

}  // namespace
