/*
 * Asks whether the loader can find a library by its bare name; an empty name or a full path
 * answers false, even where the file exists.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedLibrary, FoundByTheLoaderOrNot) {
  const struct {
    const char* name;
    bool available;
  } cases[] = {
      {"libc.so.6", true},
      {"libnotevander-missing.so.9", false},
      {"", false},
      // A path is no library name.
      {"/lib/x86_64-linux-gnu/libc.so.6", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nv::IsSharedLibraryAvailable(c.name), c.available) << c.name;
}

}  // namespace
