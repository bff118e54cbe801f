// What the signs after a barline make of the key in effect.
#include "recognition/staffsigns/sign_changes.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

using nv::recognition::AcceptKeyChange;

TEST(SignChanges, NaturalsAndANewKeyAreWeighedAgainstTheKeyInEffect) {
  struct Case {
    const char* what;
    int k, g, p, after, code;
  } cases[] = {
      {"two sharps cancelled, then three flats", 0x203, 2, 0x102, 0, 0x203},
      {"two of three sharps cancelled, no new key", 0, 2, 0x103, 0, -2},
      {"all three sharps cancelled, no new key", 0, 3, 0x103, 0, -3},
      {"more naturals than the key had", 0, 4, 0x103, 0, 0},
      {"a flat key after one sharp cancelled only", 0x203, 1, 0x102, 0, 0},
      {"one sharp, then two naturals after it", 0x101, 0, 0x103, 2, 0x101},
      {"one sharp and no naturals after it", 0x101, 0, 0x103, 0, 0},
      {"more sharps than before", 0x104, 0, 0x102, 0, 0x104},
      {"the same key again", 0x102, 0, 0x102, 0, 0},
      {"a key of the other type without naturals", 0x203, 0, 0x102, 0, 0},
      {"a key where there was none", 0x201, 0, 0, 0, 0x201},
      {"a key after a cancelled one", 0x102, 0, -2, 0, 0x102},
      {"nothing", 0, 0, 0x102, 0, 0},
  };
  for (const Case& c : cases) {
    int asked = 0;
    const int code = AcceptKeyChange(c.k, c.g, c.p, [&] {
      ++asked;
      return c.after;
    });
    EXPECT_EQ(code, c.code) << c.what;
    // Naturals are looked for after the new key only when it is a shorter
    // key of the same type without naturals before it.
    const bool shorter = c.g == 0 && c.k > 0 && c.p > 0 && (c.k & 0x300) == (c.p & 0x300) &&
                         (c.k & 0xff) < (c.p & 0xff);
    EXPECT_EQ(asked, shorter ? 1 : 0) << c.what;
  }
}

}  // namespace
}  // namespace nv
