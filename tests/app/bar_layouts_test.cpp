/*
 * Checks which bars each layout shows by default, how document kind bits choose a layout, and how
 * CBarLayouts keeps one arrangement per layout kind. The switching tests run against a fake window
 * whose whole state is a string of ones and zeros, one per bar. A test hides a bar in the window,
 * moves CBarLayouts to another kind and back, and reads from the string what was saved and
 * restored. The fixture initialises the layouts before each test, so every switching test starts
 * in the no document arrangement.
 */
#include "app/bar_layouts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using nv::CBarLayouts;

TEST(BarVisibility, DefaultArrangementPerLayoutKind) {
  // Rows: bars; columns: no document, score, MIDI, image, print preview.
  const struct {
    nv::MainBar bar;
    // One character per layout kind, indexed by the kind itself: for the image bar "00010" only
    // index 3 is '1', the image layout. A sixth kind would need a sixth character in every row,
    // because index 5 reads the terminating zero.
    const char* shown;
  } rows[] = {
      {nv::kBarNavigator, "11110"},
      {nv::kBarMain, "11110"},
      {nv::kBarMiniConsole, "11100"},
      {nv::kBarVaz, "11100"},
      {nv::kBarTextAndControllers, "01000"},
      {nv::kBarImage, "00010"},
      {nv::kBarMidi, "00100"},
      {nv::kBarStatus, "11111"},
      {nv::kBarPrintPreview, "00001"},
  };
  for (const auto& row : rows) {
    for (int kind = 0; kind < nv::kLayoutKindCount; ++kind)
      EXPECT_EQ(nv::IsBarShownByDefault(row.bar, kind), row.shown[kind] == '1')
          << "bar " << row.bar << " kind " << kind;
    // Kinds just outside the range on both sides must answer false, even for the status bar, which
    // all five layouts show.
    EXPECT_FALSE(nv::IsBarShownByDefault(row.bar, -1));
    EXPECT_FALSE(nv::IsBarShownByDefault(row.bar, 5));
  }
}

TEST(BarVisibility, DocumentKindMasksChooseTheLayout) {
  EXPECT_EQ(nv::LayoutKindOfDocumentKind(1), nv::kLayoutScore);
  // 0x1E is 0x2, 0x4, 0x8 and 0x10 together. The whole mask means MIDI, while 2 alone, checked
  // below, chooses no layout.
  EXPECT_EQ(nv::LayoutKindOfDocumentKind(0x1E), nv::kLayoutMidi);
  EXPECT_EQ(nv::LayoutKindOfDocumentKind(0x20), nv::kLayoutImage);
  EXPECT_EQ(nv::LayoutKindOfDocumentKind(2), -1);
  EXPECT_EQ(nv::LayoutKindOfDocumentKind(0), -1);
  // An activated view: every MIDI view brings the MIDI palettes (and the
  // mini console); the piano roll's own bit alone chose no layout.
  const std::pair<uint32_t, int> views[] = {{0x1, nv::kLayoutScore},
                                            {0x2, nv::kLayoutMidi},
                                            {0x4, nv::kLayoutMidi},
                                            {0x8, nv::kLayoutMidi},
                                            {0x10, nv::kLayoutMidi},
                                            {0x20, nv::kLayoutImage},
                                            {0, -1}};
  // The view bit passes through PaletteKindOfView first. That is why 0x2 gives the MIDI layout
  // here although the same number, taken directly as a document kind, gives -1 above.
  for (const auto& [view, layout] : views)
    EXPECT_EQ(nv::LayoutKindOfDocumentKind(nv::PaletteKindOfView(view)), layout) << view;
}

// A window of bars reduced to which bars are visible; its state is that
// set written out.
class FakeWindow : public nv::IBarArranger {
 public:
  std::string SaveBarState() override { return visible; }
  void ApplyBarState(const std::string& state) override {
    visible = state;
    ++applied;
  }
  void BuildDefaultArrangement(int kind) override {
    // The string must be emptied first, since the loop appends; otherwise Shown would go on
    // reading the characters of the previous arrangement.
    visible.clear();
    // Bars are appended in enum order, so a bar's number is its position in the string. Hide and
    // Shown depend on this.
    for (int bar = 0; bar < nv::kMainBarCount; ++bar)
      visible += nv::IsBarShownByDefault(static_cast<nv::MainBar>(bar), kind) ? '1' : '0';
    ++built;
  }
  // Indexes the string directly, so an arrangement must have been built or applied before this is
  // called; the fixture's Initialise sees to that.
  void Hide(nv::MainBar bar) { visible[bar] = '0'; }
  bool Shown(nv::MainBar bar) const { return visible[bar] == '1'; }

  std::string visible;
  int applied = 0;
  int built = 0;
};

class BarLayouts : public ::testing::Test {
 protected:
  void SetUp() override { layouts.Initialise(); }
  // Declared before layouts, which is constructed from it, so the window exists first and is
  // destroyed last.
  FakeWindow window;
  CBarLayouts layouts{window};
};

TEST_F(BarLayouts, CreationEndsInTheNoDocumentArrangement) {
  EXPECT_EQ(layouts.GetCurrentKind(), nv::kLayoutNoDocument);
  EXPECT_TRUE(layouts.IsValid(nv::kLayoutNoDocument));
  EXPECT_TRUE(window.Shown(nv::kBarVaz));
  EXPECT_FALSE(window.Shown(nv::kBarMidi));
}

TEST_F(BarLayouts, AHiddenBarStaysHiddenWhenTheUserComesBack) {
  layouts.SwitchLayout(nv::kLayoutMidi, false);
  ASSERT_TRUE(window.Shown(nv::kBarMidi));
  // Hidden behind the back of CBarLayouts, as a user would do it. The change is remembered only
  // because the switch to the score saves the window's state before leaving MIDI.
  window.Hide(nv::kBarMidi);
  layouts.SwitchLayout(nv::kLayoutScore, false);
  EXPECT_TRUE(window.Shown(nv::kBarTextAndControllers));
  layouts.SwitchLayout(nv::kLayoutMidi, false);
  EXPECT_FALSE(window.Shown(nv::kBarMidi));
  EXPECT_FALSE(window.Shown(nv::kBarTextAndControllers));
}

TEST_F(BarLayouts, LeavingPrintPreviewForTheScoreWaitsForForce) {
  layouts.SwitchLayout(nv::kLayoutPrintPreview, true);
  // Without force this request is ignored and the preview stays; the same request with force,
  // below, goes through.
  layouts.SwitchLayout(nv::kLayoutScore, false);
  EXPECT_EQ(layouts.GetCurrentKind(), nv::kLayoutPrintPreview);
  EXPECT_TRUE(window.Shown(nv::kBarPrintPreview));
  layouts.SwitchLayout(nv::kLayoutScore, true);
  EXPECT_EQ(layouts.GetCurrentKind(), nv::kLayoutScore);
  EXPECT_FALSE(window.Shown(nv::kBarPrintPreview));
}

TEST_F(BarLayouts, ClosingTheLastWindowReturnsToTheNoDocumentBars) {
  // The image layout hides kBarVaz, so seeing that bar again after OnNoDocumentLeft proves that
  // the arrangement really changed.
  layouts.SwitchLayout(nv::kLayoutImage, false);
  EXPECT_FALSE(window.Shown(nv::kBarVaz));
  layouts.OnNoDocumentLeft();
  EXPECT_EQ(layouts.GetCurrentKind(), nv::kLayoutNoDocument);
  EXPECT_TRUE(window.Shown(nv::kBarVaz));
  EXPECT_TRUE(window.Shown(nv::kBarMiniConsole));
  EXPECT_FALSE(window.Shown(nv::kBarTextAndControllers));
  EXPECT_FALSE(window.Shown(nv::kBarImage));
  EXPECT_FALSE(window.Shown(nv::kBarMidi));
}

TEST_F(BarLayouts, ResetForgetsEveryRememberedArrangement) {
  layouts.SwitchLayout(nv::kLayoutMidi, false);
  window.Hide(nv::kBarMidi);
  layouts.SwitchLayout(nv::kLayoutScore, false);
  // Coming back to MIDI first shows that the hidden bar is remembered, so the reset below has
  // something to forget.
  layouts.SwitchLayout(nv::kLayoutMidi, false);
  ASSERT_FALSE(window.Shown(nv::kBarMidi));
  layouts.ResetAll();
  EXPECT_EQ(layouts.GetCurrentKind(), nv::kLayoutMidi);
  EXPECT_TRUE(window.Shown(nv::kBarMidi));
  // After the reset the current kind, MIDI (2), is rebuilt from the defaults, and the other four
  // have no stored arrangement.
  for (int kind : {0, 1, 3, 4}) EXPECT_FALSE(layouts.IsValid(kind)) << kind;
}

TEST_F(BarLayouts, KindsOutsideTheRangeOnlySave) {
  window.Hide(nv::kBarVaz);
  // 7 is no layout kind: the current kind stays as it was, and the bar hidden before the call is
  // still hidden after a trip to the score and back.
  layouts.SwitchLayout(7, false);
  EXPECT_EQ(layouts.GetCurrentKind(), nv::kLayoutNoDocument);
  layouts.SwitchLayout(nv::kLayoutScore, false);
  layouts.SwitchLayout(nv::kLayoutNoDocument, false);
  EXPECT_FALSE(window.Shown(nv::kBarVaz));
}

}  // namespace
