#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

class FileIoTest : public nv::test::ScratchDirTest {
 protected:
  FileIoTest() : ScratchDirTest("file_io") {}
};

TEST_F(FileIoTest, WritesReplacesAndReadsBack) {
  const fs::path file = dir_ / "score.vaz";
  const std::string first = "first version", second = "second";
  ASSERT_TRUE(nv::WriteFileAtomically(file, first.data(), first.size()));
  ASSERT_TRUE(nv::WriteFileAtomically(file, second.data(), second.size()));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(nv::ReadWholeFile(file, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), second);
  // Only the target is left: no temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileIoTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  const fs::path file = dir_ / "keep.vaz";
  const std::string old = "old";
  ASSERT_TRUE(nv::WriteFileAtomically(file, old.data(), old.size()));
  // The target is a directory now: the rename must fail.
  const fs::path blocked = dir_ / "blocked";
  fs::create_directories(blocked / "inner");
  EXPECT_FALSE(nv::WriteFileAtomically(blocked, "x", 1));
  EXPECT_FALSE(nv::WriteFileAtomically(dir_ / "missing" / "x.vaz", "x", 1));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(nv::ReadWholeFile(file, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(FileIoTest, ReadRefusesMissingAndOversizedFiles) {
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(nv::ReadWholeFile(dir_ / "none", bytes));
  const fs::path file = dir_ / "big";
  std::ofstream(file) << "12345";
  EXPECT_FALSE(nv::ReadWholeFile(file, bytes, 4));
  EXPECT_TRUE(nv::ReadWholeFile(file, bytes, 5));
}

}  // namespace
