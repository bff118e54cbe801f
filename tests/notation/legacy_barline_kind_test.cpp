// Old barline codes and the kinds they stand for.
#include "notation/legacy_barline_kind.h"

#include <gtest/gtest.h>

namespace {

TEST(LegacyBarlineKind, CodesToKinds) {
  struct Case {
    uint8_t code;
    int32_t kind;
  } cases[] = {
      {131, 2}, {146, 2}, {132, 3}, {133, 3}, {142, 3}, {134, 4}, {136, 4},
      {143, 4}, {135, 5}, {137, 5}, {144, 5}, {138, 6}, {139, 6}, {140, 6},
      {145, 6}, {130, 1}, {141, 1}, {147, 1}, {0, 1},   {255, 1},
  };
  // Wrapping the code in int makes a failure print a number, since a uint8_t streams as a
  // character. Codes 0 and 255 share kind 1 with 130, 141 and 147.
  for (const Case& c : cases) EXPECT_EQ(LegacyBarlineKind(c.code), c.kind) << int{c.code};
}

}  // namespace
