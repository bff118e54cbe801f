// The tools' geometry and pixel work: tracker hits and drags, zoom steps
// and conversions, pen lines, strokes and floating areas laid on pages.
#include "imaging/image_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_test_support.h"

namespace nv {
namespace {

using test::ArtOf;
using test::BilevelFromArt;
using test::GrayFromValues;
using test::ValuesOf;

TEST(ImageTracker, HitTestOfTheBandAroundTheRectangle) {
  TImageTracker tracker;
  // Left, top, right, bottom. The band reaches from 4 before an edge up to, but not including, 4
  // after it: around the left edge at 100, 96 hits and 104 is already inside, and around the right
  // edge at 200, 203 hits and 204 misses. Where two bands cross, the corner wins.
  tracker.rect = {100, 100, 200, 160};
  struct Case {
    int32_t x, y, hit;
  };
  for (const Case c :
       {Case{50, 50, kHitNone}, Case{95, 130, kHitNone}, Case{96, 130, kHitLeft},
        Case{104, 130, kHitInside}, Case{150, 130, kHitInside}, Case{196, 130, kHitRight},
        Case{203, 130, kHitRight}, Case{204, 130, kHitNone}, Case{150, 97, kHitTop},
        Case{150, 157, kHitBottom}, Case{98, 98, kHitTopLeft}, Case{201, 162, kHitBottomRight},
        Case{201, 98, kHitTopRight}, Case{98, 162, kHitBottomLeft}})
    EXPECT_EQ(tracker.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
  // An empty rectangle is hit nowhere; a running drag answers its kind.
  TImageTracker empty;
  // Its width is 0, and the point tested lies right on its left edge.
  empty.rect = {10, 10, 10, 40};
  EXPECT_EQ(empty.HitTest(10, 20), kHitNone);
  // The point asked for next is far outside the rectangle, so the answer can only come from the
  // drag.
  tracker.Begin(150, 130, kHitInside);
  EXPECT_EQ(tracker.HitTest(0, 0), kHitInside);
}

TEST(ImageTracker, DragsByKind) {
  struct Case {
    int32_t kind;
    CRect expected;
  };
  // Each drag starts at (30, 30) on the rectangle (10, 10, 50, 50) and moves to (35, 60).
  for (const Case c :
       {Case{kHitInside, {15, 40, 55, 80}}, Case{kHitLeft, {35, 10, 50, 50}},
        Case{kHitRight, {10, 10, 35, 50}}, Case{kHitTop, {10, 60, 50, 50}},
        Case{kHitBottom, {10, 10, 50, 60}}, Case{kHitTopLeft, {35, 60, 50, 50}},
        Case{kHitBottomRight, {10, 10, 35, 60}}, Case{kHitTopRight, {10, 60, 35, 50}},
        Case{kHitBottomLeft, {35, 10, 50, 60}}, Case{kHitNone, {30, 30, 35, 60}},
        Case{kHitGrow, {30, 30, 35, 60}}, Case{kHitFromLast, {30, 30, 35, 60}}}) {
    TImageTracker tracker;
    tracker.rect = {10, 10, 50, 50};
    tracker.Begin(30, 30, c.kind);
    // An inside drag shifts the rectangle by the distance moved, 5 and 30, so left goes from 10 to
    // 15. An edge or corner jumps to the pointer itself: left becomes 35, not 15. Dragging the top
    // to 60 passes the bottom at 50, and the rectangle stays out of order during the drag. The
    // last three kinds span a new rectangle from the starting point to the pointer.
    tracker.Move(35, 60);
    EXPECT_EQ(tracker.rect, c.expected) << c.kind;
  }
  // Ending orders the rectangle and collapses an empty one.
  TImageTracker tracker;
  tracker.rect = {50, 40, 10, 20};
  EXPECT_TRUE(tracker.End(true));
  EXPECT_EQ(tracker.rect, (CRect{10, 20, 50, 40}));
  // The height is 0. The sides are still put in order, then the right is pulled to the left at 10,
  // and the false result tells the caller that nothing is selected.
  tracker.rect = {30, 20, 10, 20};
  EXPECT_FALSE(tracker.End(true));
  EXPECT_EQ(tracker.rect, (CRect{10, 20, 10, 20}));
  EXPECT_FALSE(tracker.IsDragging());
}

TEST(ImageZoom, StepsAndConversions) {
  struct Case {
    int index;
    int32_t image, view, back;
  };
  for (const Case c :
       {Case{0, 1000, 80, 1000}, Case{7, 1000, 330, 1000}, Case{7, 101, 33, 100},
        Case{9, 57, 57, 57}, Case{11, 57, 228, 57}, Case{6, 3, 0, 0}, Case{8, -3, -1, -2}}) {
    EXPECT_EQ(ImageToView(c.image, c.index), c.view) << c.index << " " << c.image;
    // Fractions are cut toward zero, so a round trip can lose pixels. At step 7, 33 percent, 101
    // becomes 33 and comes back as 100; at step 8, one half, -3 becomes -1 and comes back as -2.
    // At step 6 a length of 3 vanishes.
    EXPECT_EQ(ViewToImage(c.view, c.index), c.back) << c.index << " " << c.view;
  }
  // Each side is converted on its own: 2550 x 33 / 100 is 841.5, cut to 841.
  EXPECT_EQ(ImageToView(CRect{10, 20, 2550, 3300}, 7), (CRect{3, 6, 841, 1089}));
  // The steps run from 0 to 11 and stop at both ends instead of wrapping.
  EXPECT_EQ(ZoomInStep(11), 11);
  EXPECT_EQ(ZoomInStep(7), 8);
  EXPECT_EQ(ZoomOutStep(0), 0);
  EXPECT_EQ(ZoomOutStep(5), 4);
  // The second argument raises the lowest step, so zooming out stops at 1 instead of 0.
  EXPECT_EQ(ZoomOutStep(1, kZoomClickLowest), 1);
  EXPECT_EQ(ZoomOutStep(2, kZoomClickLowest), 1);
  EXPECT_EQ(PenWidthItem(15), 7);
  EXPECT_EQ(PenWidthItem(6), 0);
  // The width combo's items carry their width as the first character.
  struct ItemCase {
    std::string text;
    int32_t width;
  };
  // The code of the first character is the width and the rest is ignored, so '\x32' followed by
  // "px" means 50. Empty text, a zero character and 0xC8 fall back to 1. The zero is built with a
  // count because the literal "\0" would make an empty string.
  for (const ItemCase& c :
       {ItemCase{"\x0f", 15}, ItemCase{std::string(1, '\x32') + "px", 50}, ItemCase{"", 1},
        ItemCase{std::string(1, '\0'), 1}, ItemCase{"\xc8", 1}}) {
    EXPECT_EQ(PenWidthFromItemText(c.text), c.width)
        << static_cast<int>(c.text.empty() ? -1 : c.text[0]);
  }
}

TEST(ImageToolPixels, PenLinesTouchOnlyTheirPixels) {
  TImagePtr page = BilevelFromArt({"........", "........", "........", "........", "........"});
  // Different values for the two axes, so that the check after drawing would also notice a swap.
  SetImageXDpi(page.get(), 300);
  SetImageYDpi(page.get(), 150);
  // Both end points are drawn: columns 1 to 6. The width-3 line after it reaches one pixel past
  // its ends as well as to its sides, so points 1 to 3 in row 3 fill columns 0 to 4 of rows 2 to
  // 4.
  DrawPenLine(page.get(), {1, 1}, {6, 1}, 1, 0);
  DrawPenLine(page.get(), {1, 3}, {3, 3}, 3, 0);
  EXPECT_EQ(ArtOf(page.get()),
            (std::vector<std::string>{"........", ".######.", "#####...", "#####...", "#####..."}));
  // The stroke joins its points in turn, down column 0 and then along row 4, and clears both.
  DrawPenStroke(page.get(), {{0, 0}, {0, 4}, {7, 4}}, 1, 0xFFFFFF);  // white erases
  DrawPenStroke(page.get(), {{7, 0}, {7, 2}}, 1, 0);
  EXPECT_EQ(ArtOf(page.get()),
            (std::vector<std::string>{".......#", ".#######", ".####..#", ".####...", "........"}));
  EXPECT_EQ(GetImageXDpi(page.get()), 300);
  EXPECT_EQ(GetImageYDpi(page.get()), 150);
  // A gray page gets black and white values; lines leaving the page are cut.
  TImagePtr gray = GrayFromValues({{90, 90, 90}, {90, 90, 90}});
  // Only columns 0 to 2 of this line exist on the page; the row below keeps its 90.
  DrawPenLine(gray.get(), {-5, 0}, {5, 0}, 1, 0);
  EXPECT_EQ(ValuesOf(gray.get()), (std::vector<std::vector<uint8_t>>{{0, 0, 0}, {90, 90, 90}}));
}

TEST(ImageToolPixels, FloatingAreasOpaqueAndTransparent) {
  const std::vector<std::string> page = {"#.#.#", ".....", "#.#.#"};
  const std::vector<std::string> area = {"##", ".."};
  struct Case {
    int32_t left, top;
    bool transparent;
    std::vector<std::string> expected;
  };
  // Opaque areas copy their white too: at (2, 1) the area's empty row erases the ink in the middle
  // of the last row. The transparent case leaves that ink alone. At (4, 2) and (-1, -1) a single
  // pixel of the area lands on the page, and in the last case it is a white one that clears the
  // corner.
  for (const Case& c : {Case{1, 0, false, {"###.#", ".....", "#.#.#"}},
                        Case{2, 1, false, {"#.#.#", "..##.", "#...#"}},
                        Case{1, 1, true, {"#.#.#", ".##..", "#.#.#"}},
                        Case{4, 2, false, {"#.#.#", ".....", "#.#.#"}},
                        Case{-1, -1, false, {"..#.#", ".....", "#.#.#"}}}) {
    TImagePtr target = BilevelFromArt(page);
    TImagePtr floating = BilevelFromArt(area);
    ComposeFloating(target.get(), floating.get(), c.left, c.top, c.transparent);
    EXPECT_EQ(ArtOf(target.get()), c.expected) << c.left << "," << c.top;
  }
  // Transparent on a gray page keeps the darker value.
  TImagePtr gray = GrayFromValues({{100, 200}});
  TImagePtr over = GrayFromValues({{150, 50}});
  ComposeFloating(gray.get(), over.get(), 0, 0, true);
  EXPECT_EQ(ValuesOf(gray.get()), (std::vector<std::vector<uint8_t>>{{100, 50}}));
  // Erasing whitens the area only.
  TImagePtr erased = BilevelFromArt({"####", "####"});
  // Right and bottom are exclusive, so columns 1 and 2 are cleared, and the bottom of 5 is cut to
  // the page's two rows.
  EraseArea(erased.get(), {1, 1, 3, 5});
  EXPECT_EQ(ArtOf(erased.get()), (std::vector<std::string>{"####", "#..#"}));
}

TEST(ImageToolPixels, PastedImagesTakeThePagesFormat) {
  TImagePtr bilevel = BilevelFromArt({"#.", ".#"});
  // The flag says whether the page is bilevel. Ink becomes 0 and white 255, so converting back
  // gives the same picture.
  TImagePtr asGray(ConvertToPageFormat(bilevel.get(), false));
  ASSERT_TRUE(asGray);
  EXPECT_EQ(ValuesOf(asGray.get()), (std::vector<std::vector<uint8_t>>{{0, 255}, {255, 0}}));
  TImagePtr back(ConvertToPageFormat(asGray.get(), true));
  ASSERT_TRUE(back);
  EXPECT_EQ(ArtOf(back.get()), ArtOf(bilevel.get()));
}

}  // namespace
}  // namespace nv
