/*
 * Pins the byte layout of LOGFONTA through ToRaw and FromRaw, and the edge rules of CRect, whose
 * set operations store their result in the rectangle they are called on.
 */
#include "platform/gdi_types.h"

#include <gtest/gtest.h>

#include "platform/geometry.h"

namespace {

TEST(Logfont, RawFormIsLittleEndianSixtyBytes) {
  LOGFONTA f;
  f.lfHeight = -13;
  f.lfWeight = 700;
  f.lfItalic = 1;
  f.lfPitchAndFamily = 0x22;
  f.SetFaceName("Times New Roman");
  const auto raw = f.ToRaw();
  // -13 is 0xFFFFFFF3 and 700 is 0x02BC, so the low bytes F3 and BC come first.
  EXPECT_EQ(raw[0], 0xF3);
  EXPECT_EQ(raw[3], 0xFF);
  EXPECT_EQ(raw[16], 0xBC);
  EXPECT_EQ(raw[17], 0x02);
  EXPECT_EQ(raw[20], 1);
  EXPECT_EQ(raw[27], 0x22);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&raw[28])), "Times New Roman");
  EXPECT_EQ(LOGFONTA::FromRaw(raw.data()), f);

  LOGFONTA longName;
  longName.SetFaceName(std::string(40, 'x'));
  EXPECT_EQ(longName.FaceName().size(), 31u);
}

TEST(Geometry, RectangleSetOperations) {
  CRect r;
  EXPECT_TRUE(r.IntersectRect({0, 0, 10, 10}, {5, 5, 20, 20}));
  EXPECT_EQ(r, CRect(5, 5, 10, 10));
  // The two touch at x = 10, but right edges are exclusive, so nothing is shared and r becomes
  // null.
  EXPECT_FALSE(r.IntersectRect({0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_TRUE(r.IsRectNull());
  EXPECT_TRUE(r.UnionRect({0, 0, 0, 0}, {1, 2, 3, 4}));
  EXPECT_EQ(r, CRect(1, 2, 3, 4));
  EXPECT_TRUE(r.PtInRect({1, 2}));
  EXPECT_FALSE(r.PtInRect({3, 2}));
  CRect flipped(10, 10, 0, 0);
  flipped.NormalizeRect();
  EXPECT_EQ(flipped, CRect(0, 0, 10, 10));
  EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
}

}  // namespace
