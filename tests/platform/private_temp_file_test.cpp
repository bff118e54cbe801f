// Private temporary files: made exclusively for this process, readable by
// its user alone, under names nobody can foresee, gone with their object.
#include "platform/private_temp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

TEST(PrivateTempFile, AFileOfItsOwnGoneAfterwards) {
  const fs::path folder = fs::path(NV_TEST_BINARY_DIR) / "private_temp";
  fs::create_directories(folder);
  test::ScopedEnv temp("TMPDIR", folder.string());
  fs::path first;
  {
    CPrivateTempFile a("scan-", ".tif");
    CPrivateTempFile b("scan-", ".tif");
    first = a.GetPath();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, b.GetPath());
    EXPECT_EQ(first.parent_path(), folder);
    EXPECT_EQ(first.extension(), ".tif");
    EXPECT_EQ(first.filename().string().rfind("scan-", 0), 0u);
    ASSERT_TRUE(fs::is_regular_file(first));
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(first) << "pages";  // the owner writes it by name
    EXPECT_EQ(fs::file_size(first), 5u);
  }
  EXPECT_FALSE(fs::exists(first));
  // A folder that cannot take the file: no path, nothing to delete.
  test::ScopedEnv missing("TMPDIR", (folder / "missing").string());
  EXPECT_TRUE(CPrivateTempFile("scan-", ".tif").GetPath().empty());
}

}  // namespace
}  // namespace nv
