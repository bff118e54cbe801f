#include "app/resource_data.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

class ResourceDataTest : public nv::test::ScratchDirTest {
 protected:
  ResourceDataTest() : ScratchDirTest("resource_data") {
    fs::create_directories(dir_ / "rcdata");
    std::ofstream(dir_ / "rcdata" / "900.bin", std::ios::binary)
        << std::string("\x01\x02\x00\x03", 4);
  }
  nv::test::ScopedEnv resources_{"NOTEVANDER_RESOURCES", dir_.string()};
};

TEST_F(ResourceDataTest, LoadsTheShippedFileOfTheId) {
  CResourceData data(900);
  ASSERT_TRUE(data.IsLoaded());
  EXPECT_EQ(data.GetId(), 900u);
  ASSERT_EQ(data.GetSize(), 4u);
  EXPECT_EQ(data.GetData()[3], 3);
  const uint8_t* kept = data.GetData();
  data.Release();
  EXPECT_FALSE(data.IsLoaded());
  EXPECT_EQ(data.GetSize(), 0u);
  EXPECT_EQ(kept[1], 2);  // the data stays with the program
}

TEST_F(ResourceDataTest, BufferGetsAZeroFilledCopyOfAtMostItsSize) {
  CResourceData data;
  std::array<uint8_t, 6> large;
  large.fill(0xEE);
  EXPECT_EQ(data.Load(900, large.data(), large.size()), 4u);
  EXPECT_EQ(large, (std::array<uint8_t, 6>{1, 2, 0, 3, 0, 0}));

  std::array<uint8_t, 3> small{};
  small.fill(0xEE);
  EXPECT_EQ(data.Load(900, small.data(), 2), 4u);
  EXPECT_EQ(small, (std::array<uint8_t, 3>{1, 2, 0xEE}));
}

TEST_F(ResourceDataTest, MissingResourceGivesNothing) {
  CResourceData data(900);
  std::array<uint8_t, 2> buffer{7, 7};
  EXPECT_EQ(data.Load(901, buffer.data(), buffer.size()), 0u);
  EXPECT_FALSE(data.IsLoaded());  // the previous resource is forgotten
  EXPECT_EQ(data.GetSize(), 0u);
}

}  // namespace
