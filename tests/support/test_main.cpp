// The entry of every test binary. Tests never see the user's own settings,
// data or running program, however they are started (through CTest, directly, or under a
// debugger): the home and XDG folders point into the build tree before any
// test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
  // A folder of each binary and shard: binaries and shards run side by side
  // and must not read or remove each other's files (the default libraries).
  const char* shard = std::getenv("GTEST_SHARD_INDEX");
  const std::filesystem::path sandbox =
      std::filesystem::path(NV_TEST_SANDBOX_DIR) /
      (std::filesystem::path(argv[0]).filename().string() + "." + (shard ? shard : "all"));
  const std::pair<const char*, std::filesystem::path> folders[] = {
      {"HOME", sandbox},
      {"XDG_CONFIG_HOME", sandbox / "config"},
      {"XDG_DATA_HOME", sandbox / "data"},
      {"XDG_CACHE_HOME", sandbox / "cache"},
      {"XDG_STATE_HOME", sandbox / "state"},
      {"XDG_RUNTIME_DIR", sandbox / "runtime"},
  };
  for (const auto& [name, folder] : folders) setenv(name, folder.c_str(), 1);
  // The runtime folder holds the single-instance socket: it must exist and
  // be private, or the program would run without one.
  std::filesystem::create_directories(sandbox / "runtime");
  std::filesystem::permissions(sandbox / "runtime", std::filesystem::perms::owner_all);
  // Without a display the tests still run; a developer may ask for a real one.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
