/*
 * Checks the music font painter by comparing pictures pixel by pixel. Painted runs one painter
 * operation on a blank image, Written puts plain text on another through the same device context
 * class, and the two must be equal. Tables of cases pair each operation with the text, point,
 * alignment and font slot it should amount to. Other tests look at the fonts chosen for each slot
 * and at how long they are kept. A painter draws only after PrepareDC has given it a context and a
 * size.
 */
#include "render/music_font_painter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <functional>

#include "platform/draw/music_font.h"
#include "support/qt_app.h"
#include "support/test_document.h"

namespace music_font_painter_test {
namespace {

constexpr int kSize = 10;  // staff space in device units

// The fill matters because a new QImage has undefined pixels, and images are compared as a whole.
// Every picture in these tests starts from this size and format, so a difference can come only
// from drawing.
QImage Blank() {
  QImage image(160, 160, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// What the painter operation draws, around (80, 80).
QImage Painted(const std::function<void(CMusicFontPainter&)>& draw,
               const IPropertiesOwner* options = nullptr) {
  QImage image = Blank();
  CDC dc(&image);
  CMusicFontPainter painter;
  painter.SetOptions(options);
  painter.PrepareDC(&dc, kSize);
  draw(painter);
  return image;
}

// What writing the text in the font of the slot at (x, y) with the
// alignment draws.
QImage Written(int slot, uint32_t align, int x, int y, const std::string& text) {
  QImage image = Blank();
  CDC dc(&image);
  CMusicFontPainter painter;
  painter.PrepareDC(&dc, kSize);
  painter.SelectFont(slot);
  dc.SetTextAlign(align);
  dc.TextOut(x, y, text);
  return image;
}

// Gives a string of exactly one byte, also for codes above 0x7F, where the byte may be negative as
// a char.
std::string Code(int code) {
  return std::string(1, static_cast<char>(code));
}

bool IsBlank(const QImage& image) {
  return image == Blank();
}

class MusicFontPainterTest : public ::testing::Test {
 protected:
  // The application object must exist before any font is used. A failed assertion here keeps the
  // test body from running, so a missing font is reported once for the test and not as a series of
  // picture differences.
  void SetUp() override {
    nv::test::QtApp<QGuiApplication>();
    ASSERT_TRUE(nv::IsMusicFontPresent()) << nv::MusicFontError();
  }
};

TEST_F(MusicFontPainterTest, EachOperationWritesItsCodeAtItsPointAndAlignment) {
  // Without a horizontal flag the text starts at x, because TA_LEFT is 0. With TA_RIGHT it ends at
  // x, and with TA_CENTER it is centred on x.
  constexpr uint32_t B = TA_BASELINE;
  constexpr uint32_t BR = TA_BASELINE | TA_RIGHT;
  constexpr uint32_t BC = TA_BASELINE | TA_CENTER;
  struct Case {
    const char* name;
    std::function<void(CMusicFontPainter&)> draw;
    uint32_t align;
    int x, y, code;
  };
  // Expected points are in pixels with a staff space of 10. The whole rest goes one space up from
  // y, to 70, the eighth rest one space down, to 90, and the quarter rest one and a half, to 95.
  // Tremolo strokes lie 25 pixels from the given y, upwards (80 to 55) or downwards (60 to 85) by
  // stem direction. With a last number of 0, a time signature of 2 gives the cut sign and 3 the
  // common sign. An articulation of kind 12 still draws a glyph, unlike the kinds in the next
  // test.
  const Case cases[] = {
      {"black head", [](auto& p) { p.DrawNoteHead(80, 80, 0, false, false, 2); }, B, 80, 80 + 6,
       0x4D},
      {"hollow head right of the stem", [](auto& p) { p.DrawNoteHead(80, 80, 0, true, true, 2); },
       BR, 82, 86, 0x4F},
      {"head style 5", [](auto& p) { p.DrawNoteHead(80, 80, 5, false, true, 2); }, B, 80, 86, 0xC8},
      {"grace head", [](auto& p) { p.DrawGraceNoteHead(80, 80, true, 2); }, BR, 82, 82, 0x5B},
      {"whole head", [](auto& p) { p.DrawBreveOrWholeHead(80, 80, 2, false); }, B, 78, 86, 0x44},
      {"breve head", [](auto& p) { p.DrawBreveOrWholeHead(80, 80, 1, true); }, BR, 82, 89, 0x45},
      {"tremolo stem up", [](auto& p) { p.DrawTremoloStrokes(80, 80, 2, false); },
       TA_TOP | TA_CENTER, 80, 80 - 15 - 10, 0x90},
      {"tremolo stem down", [](auto& p) { p.DrawTremoloStrokes(80, 60, 3, true); },
       TA_BOTTOM | TA_CENTER, 80, 60 + 25, 0x91},
      {"flags up", [](auto& p) { p.DrawFlags(80, 40, 2, false); }, B, 80, 70, 0x47},
      {"flags down", [](auto& p) { p.DrawFlags(80, 40, 3, true); }, TA_BOTTOM, 80, 70, 0x56},
      {"grace flags, three or more", [](auto& p) { p.DrawGraceFlags(80, 80, 4, true); }, B, 80, 80,
       0xB7},
      {"G clef", [](auto& p) { p.DrawClef(1, false, 80, 80); }, B, 80, 80, 0x6F},
      {"small F clef", [](auto& p) { p.DrawClef(2, true, 80, 80); }, B, 80, 80, 0x6D},
      {"percussion clef one space on", [](auto& p) { p.DrawClef(10, false, 70, 80); }, B, 80, 80,
       0xB3},
      {"dot", [](auto& p) { p.DrawDot(80, 80); }, BC, 80, 83, 0x42},
      {"flat", [](auto& p) { p.DrawAccidental(80, 80, 0x20, true); }, BR, 80, 80, 0x74},
      {"natural in parentheses", [](auto& p) { p.DrawAccidental(80, 80, 0x0C, false); }, BC, 80, 80,
       0xA4},
      {"small double sharp in parentheses",
       [](auto& p) { p.DrawSmallAccidental(80, 80, 0xC4, false); }, BC, 80, 80, 0xAB},
      {"whole rest", [](auto& p) { p.DrawRest(80, 80, 2); }, B, 80, 70, 0x61},
      {"quarter rest", [](auto& p) { p.DrawRest(80, 80, 4); }, B, 80, 95, 0x64},
      {"eighth rest", [](auto& p) { p.DrawRest(80, 80, 5); }, B, 80, 90, 0x65},
      {"1/128 rest", [](auto& p) { p.DrawRest(80, 60, 9); }, B, 80, 80, 0x69},
      {"breve rest", [](auto& p) { p.DrawRest(80, 80, 1); }, B, 80, 80, 0x62},
      {"breath mark", [](auto& p) { p.DrawBreathMark(80, 80); }, B, 80, 80, 0x21},
      {"pedal up", [](auto& p) { p.DrawPedalMark(80, 80, 0); }, B, 80, 90, 0x59},
      {"rehearsal letter", [](auto& p) { p.DrawRehearsalMark(80, 80, 3, true); }, B, 80, 90, 0xBD},
      {"soft accent below", [](auto& p) { p.DrawArticulation(80, 80, 3, false); }, BC, 80, 80,
       0x52},
      {"fermata above", [](auto& p) { p.DrawArticulation(80, 80, 9, true); }, BC, 80, 80, 0x7C},
      {"unknown articulation", [](auto& p) { p.DrawArticulation(80, 80, 12, true); }, BC, 80, 80,
       0x30},
      {"trill with flat", [](auto& p) { p.DrawTrillSign(80, 80, 0x20); }, B, 80, 85, 0x9D},
      {"plain trill", [](auto& p) { p.DrawTrillSign(80, 80, 0x04); }, B, 80, 85, 0x9B},
      {"coda", [](auto& p) { p.DrawCodaSign(80, 80); }, BC, 80, 80, 0x7D},
      {"measure repeat", [](auto& p) { p.DrawMeasureRepeatSign(80, 80); }, BC, 80, 80, 0x8B},
      {"multi-measure rest", [](auto& p) { p.DrawMultiRestSign(80, 80); }, BC, 80, 80 + 2 + 5,
       0x7B},
      {"lower bracket end", [](auto& p) { p.DrawBracketEnd(false, 80, 80); }, B, 80, 80, 0x25},
      {"cut time", [](auto& p) { p.DrawTimeSignature(80, 80, 2, 0); }, BC, 80, 90, 0x6B},
      {"common time", [](auto& p) { p.DrawTimeSignature(80, 80, 3, 0); }, BC, 80, 90, 0x6A},
  };
  for (const Case& c : cases) {
    const QImage painted = Painted(c.draw);
    // Needed besides the comparison: if a glyph left no ink, both pictures would be blank and
    // still compare equal.
    EXPECT_FALSE(IsBlank(painted)) << c.name;
    EXPECT_EQ(painted, Written(kMusicSlot, c.align, c.x, c.y, Code(c.code))) << c.name;
  }
}

TEST_F(MusicFontPainterTest, KindsOutsideTheTablesDrawNothing) {
  // Several of these lie next to or between values that do draw: rest 9 draws and 10 does not,
  // clefs 1, 2 and 10 draw and 3 does not, tempo word 9 draws and 10 does not. The trill wave is a
  // different case, since a length of 2 is too short for one segment.
  const std::function<void(CMusicFontPainter&)> cases[] = {
      [](auto& p) { p.DrawClef(3, false, 80, 80); },
      [](auto& p) { p.DrawAccidental(80, 80, 0x40, false); },
      [](auto& p) { p.DrawSmallAccidental(80, 80, 0x01, false); },
      [](auto& p) { p.DrawRest(80, 80, 10); },
      [](auto& p) { p.DrawDynamic(80, 80, 2); },
      [](auto& p) { p.DrawTempoWord(80, 80, 10); },
      [](auto& p) { p.DrawTempoChangeWord(80, 80, 5); },
      [](auto& p) { p.DrawPedalMark(80, 80, 2); },
      [](auto& p) { p.DrawTrillWave(80, 80, 2); },
  };
  for (const auto& draw : cases) EXPECT_TRUE(IsBlank(Painted(draw)));
  // Without a context nothing happens at all.
  CMusicFontPainter painter;
  painter.DrawNoteHead(0, 0, 0, false, false, 1);
  painter.DrawMetronomeMark(0, 0, 4, 1, 120);
  // Selecting a font needs a context to create it for, so the slot must still be empty afterwards.
  painter.SelectFont(kMusicSlot);
  EXPECT_FALSE(painter.IsFontCreated(kMusicSlot));
}

TEST_F(MusicFontPainterTest, WordsGoHalfASpaceBelowInTheirSlot) {
  struct Case {
    const char* name;
    std::function<void(CMusicFontPainter&)> draw;
    int x;
    int slot;
    std::string text;
  };
  // All the operations get y 80 and are expected at 85, half of the 10 pixel space lower. The
  // longer words start further left, which leaves them more of the 160 pixel width. Neither
  // picture sets options, so both resolve the slot to the same fallback font.
  const Case cases[] = {
      {"dynamic", [](auto& p) { p.DrawDynamic(80, 80, 12); }, 80, kDynamicsSlot, "sfz"},
      {"dynamic fp", [](auto& p) { p.DrawDynamic(80, 80, 15); }, 80, kDynamicsSlot, "fp"},
      {"hairpin word", [](auto& p) { p.DrawHairpinWord(10, 80, false); }, 10, kDynamicsSlot,
       "decrescendo"},
      {"tempo change", [](auto& p) { p.DrawTempoChangeWord(80, 80, 9); }, 80, kTempoSlot, "rit."},
      {"ottava", [](auto& p) { p.DrawOttavaWord(80, 80, false); }, 80, kSerifSmallSlot, "8vb"},
      {"tempo word", [](auto& p) { p.DrawTempoWord(40, 80, 9); }, 40, kTempoSlot, "a tempo"},
      {"expression", [](auto& p) { p.DrawExpressionText(40, 80, "dolce"); }, 40, kExpressionSlot,
       "dolce"},
  };
  for (const Case& c : cases) {
    const QImage painted = Painted(c.draw);
    EXPECT_FALSE(IsBlank(painted)) << c.name;
    EXPECT_EQ(painted, Written(c.slot, TA_BASELINE, c.x, 80 + kSize / 2, c.text)) << c.name;
  }
}

TEST_F(MusicFontPainterTest, SlotsFollowTheDocumentOrFallBackWithoutOne) {
  CMusicFontPainter painter;
  QImage image = Blank();
  CDC dc(&image);
  // With size 15 the heights come out whole: 15 x 480 / 75 is 96 for the music font, and 15 x 160
  // / 75 is 32 for the tempo slot.
  painter.PrepareDC(&dc, 15);
  struct Case {
    int slot;
    int resolved;
    const char* face;
    int32_t weight;
    uint8_t italic;
    int32_t height;
  };
  // Without options, several slots share one fallback: tempo, dynamics, coda and expression all
  // resolve to slot 1, and multi-measure rests and tuplets to slot 3. SlotLogFont must describe
  // the fallback, not the slot that was asked for.
  const Case withoutDocument[] = {
      {kMusicSlot, 0, nv::kMusicFontFace, 0, 0, 96},
      {kSerifLargeSlot, 2, "Times New Roman", FW_BOLD, 1, 48},
      {kSansBoldSlot, 4, "Arial", FW_BOLD, 0, 24},
      {kSansLargeSlot, 11, "Arial", 0, 0, 32},
      {kTempoSlot, 1, "Times New Roman", FW_BOLD, 1, 32},
      {kMultiRestSlot, 3, "Arial", 0, 0, 24},
      {kTupletSlot, 3, "Arial", 0, 0, 24},
      {kDynamicsSlot, 1, "Times New Roman", FW_BOLD, 1, 32},
      {kCodaSlot, 1, "Times New Roman", FW_BOLD, 1, 32},
      {kExpressionSlot, 1, "Times New Roman", FW_BOLD, 1, 32},
  };
  for (const Case& c : withoutDocument) {
    EXPECT_EQ(painter.ResolveSlot(c.slot), c.resolved) << c.slot;
    const LOGFONTA f = painter.SlotLogFont(c.slot);
    EXPECT_EQ(f.FaceName(), c.face) << c.slot;
    EXPECT_EQ(f.lfWeight, c.weight) << c.slot;
    EXPECT_EQ(f.lfItalic, c.italic) << c.slot;
    EXPECT_EQ(f.lfHeight, c.height) << c.slot;
    EXPECT_EQ(f.lfCharSet, DEFAULT_CHARSET);
  }
  // The document's "Text symbols": multi-measure rests bold italic at 175 %
  // of size x 120 / 75, dynamics at 125 % of size x 160 / 75, expressions
  // not bold.
  nv::test::CTestDocument document;
  // The new options count at once, without another PrepareDC: the slot that resolved to 3 above
  // now resolves to itself.
  painter.SetOptions(&document);
  EXPECT_EQ(painter.ResolveSlot(kMultiRestSlot), kMultiRestSlot);
  const LOGFONTA rests = painter.SlotLogFont(kMultiRestSlot);
  // 175 % of 24 is 42, and the dynamics below get 125 % of 32, which is 40. The base heights are
  // the fallback heights from the table above.
  EXPECT_EQ(rests.lfHeight, 175 * 24 / 100);
  EXPECT_EQ(rests.lfWeight, FW_BOLD);
  EXPECT_EQ(rests.lfItalic, 1);
  // The expected face is read from the document, so the check follows whatever its preferences
  // name.
  EXPECT_EQ(rests.FaceName(), document.GetPrefString(8256));
  EXPECT_EQ(painter.SlotLogFont(kDynamicsSlot).lfHeight, 125 * 32 / 100);
  EXPECT_EQ(painter.SlotLogFont(kExpressionSlot).lfWeight, 0);
}

TEST_F(MusicFontPainterTest, FontsLiveUntilTheSizeOrContextChanges) {
  QImage image = Blank(), otherImage = Blank();
  CDC dc(&image), other(&otherImage);
  // Declared after both contexts, so it is destroyed before them and does not outlive the contexts
  // its fonts were made for.
  CMusicFontPainter painter;
  painter.PrepareDC(&dc, 10);
  painter.SelectFont(kMusicSlot);
  painter.SelectFont(kSansSlot);
  EXPECT_TRUE(painter.IsFontCreated(kMusicSlot));
  // Same context and same size, so the fonts made so far are kept. The call also leaves baseline
  // alignment and a transparent background in force.
  painter.PrepareDC(&dc, 10);
  EXPECT_TRUE(painter.IsFontCreated(kSansSlot));
  EXPECT_EQ(dc.GetTextAlign(), TA_BASELINE);
  EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
  // A new size alone drops the fonts, because their heights depend on it; they are created again
  // on the next SelectFont.
  painter.PrepareDC(&dc, 12);
  EXPECT_FALSE(painter.IsFontCreated(kMusicSlot));
  painter.SelectFont(kMusicSlot);
  // Integer division cuts 76.8 down to 76.
  EXPECT_EQ(dc.CurrentLogFont().lfHeight, 12 * 480 / 75);
  // The size stays at 12 here, so it is the change of context alone that drops the font.
  painter.PrepareDC(&other, 12);
  EXPECT_FALSE(painter.IsFontCreated(kMusicSlot));
  painter.SelectFont(kMusicSlot);
  painter.DeleteAllFonts();
  EXPECT_FALSE(painter.IsFontCreated(kMusicSlot));
}

TEST_F(MusicFontPainterTest, TrillWavesRoundToWholeSegments) {
  QImage probe = Blank();
  CDC dc(&probe);
  CMusicFontPainter painter;
  painter.PrepareDC(&dc, kSize);
  painter.SelectFont(kMusicSlot);
  // The width is measured with the music font selected at the same size that Painted uses, so it
  // matches the segments drawn there.
  const int w = dc.GetTextExtent("^").cx;
  ASSERT_GT(w, 2);
  struct Case {
    int length;
    int segments;
  };
  // The length is rounded to the nearest whole number of segments, with a half going up. For a
  // segment 10 wide, the lengths 4, 10, 15, 14 and 40 give 0, 1, 2, 1 and 4 segments.
  const Case cases[] = {{w / 2 - 1, 0}, {w, 1}, {w + w / 2, 2}, {w + w / 2 - 1, 1}, {4 * w, 4}};
  for (const Case& c : cases) {
    // A count of 0 must leave the picture blank; otherwise the wave equals a run of that many "^"
    // written as one text from the same point.
    const QImage painted = Painted([&](auto& p) { p.DrawTrillWave(10, 80, c.length); });
    EXPECT_EQ(painted, c.segments
                           ? Written(kMusicSlot, TA_BASELINE, 10, 80, std::string(c.segments, '^'))
                           : Blank())
        << c.length;
  }
}

TEST_F(MusicFontPainterTest, ArpeggioWavesStackSegmentsUpFromTheBottom) {
  QImage probe = Blank();
  CDC dc(&probe);
  CMusicFontPainter painter;
  painter.PrepareDC(&dc, kSize);
  painter.SelectFont(kMusicSlot);
  GLYPHMETRICS m;
  // The metrics are valid only if the call succeeds, and they belong to the font selected at that
  // moment. The height has to be positive, because the loop below steps by it.
  ASSERT_TRUE(GetGlyphMetrics(&dc, 0x60, &m));
  const int bh = static_cast<int>(m.gmBlackBoxY);
  // top = bottom: one segment, moved down by half a box.
  EXPECT_EQ(Painted([](auto& p) { p.DrawArpeggioWave(80, 80, 80, false); }),
            Written(kMusicSlot, TA_BASELINE | TA_RIGHT, 80, 80 + bh / 2, Code(0x60)));
  // Three boxes high: the offset is still half a box (the remainder is 0),
  // so four segments reach from half a box below the bottom.
  QImage expected = Blank();
  {
    CDC e(&expected);
    CMusicFontPainter p;
    p.PrepareDC(&e, kSize);
    p.SelectFont(kMusicSlot);
    e.SetTextAlign(TA_BASELINE | TA_RIGHT);
    // With a box 8 high, g takes the values 120, 112, 104 and 96 and stops before 88, since the
    // limit is 92. The segments are written at 124, 116, 108 and 100.
    for (int g = 120; g >= 120 - 3 * bh - bh / 2; g -= bh) e.TextOut(80, g + bh / 2, Code(0x60));
  }
  const QImage three = Painted([&](auto& p) { p.DrawArpeggioWave(80, 120 - 3 * bh, 120, false); });
  EXPECT_EQ(three, expected);
  // The arrow adds ink below the lowest segment.
  const QImage arrow = Painted([&](auto& p) { p.DrawArpeggioWave(80, 120 - 3 * bh, 120, true); });
  EXPECT_NE(arrow, three);
}

TEST_F(MusicFontPainterTest, MetronomeMarksOfUnknownValuesShowAQuarterAndDotsAndFlagsAddInk) {
  // The tempo number is 96 in every picture, so two marks can differ only through the note value
  // or the dots.
  const auto mark = [](int code, int dots) {
    return Painted([=](auto& p) { p.DrawMetronomeMark(20, 80, code, dots, 96); });
  };
  EXPECT_FALSE(IsBlank(mark(4, 0)));
  // Codes 42 and 1 have no note of their own and must look exactly like code 4, the quarter. The
  // blank check before this keeps two empty pictures from passing as equal.
  EXPECT_EQ(mark(42, 0), mark(4, 0));
  EXPECT_EQ(mark(1, 0), mark(4, 0));
  EXPECT_NE(mark(5, 0), mark(4, 0));
  EXPECT_NE(mark(4, 1), mark(4, 0));
  // Values 2 and 3 must be told apart, so they cannot both fall back to the quarter.
  EXPECT_NE(mark(2, 0), mark(3, 0));
}

TEST_F(MusicFontPainterTest, TimeSignatureNumbersStandOnTheMiddleAndBottomLines) {
  QImage expected = Blank();
  {
    CDC dc(&expected);
    CMusicFontPainter p;
    p.PrepareDC(&dc, kSize);
    p.SelectFont(kMusicSlot);
    dc.SetTextAlign(TA_BASELINE | TA_CENTER);
    // The upper number has its baseline at the given y, and the lower one stands two spaces
    // further down, 20 pixels at this size. Both are centred on x, so numbers of different widths
    // line up.
    dc.TextOut(80, 80, "12");
    dc.TextOut(80, 100, "8");
  }
  EXPECT_EQ(Painted([](auto& p) { p.DrawTimeSignature(80, 80, 12, 8); }), expected);
}

TEST_F(MusicFontPainterTest, ToCodaEndsTheWordsAtXAndStartsTheSignThere) {
  QImage expected = Blank();
  {
    CDC dc(&expected);
    CMusicFontPainter p;
    p.PrepareDC(&dc, kSize);
    // The words and the sign come from different fonts and alignments: the words are right aligned
    // and end at x, then the music font writes from x onwards. Its text begins with a space, which
    // makes the gap before the sign.
    p.SelectFont(kSerifSmallSlot);
    dc.SetTextAlign(TA_BASELINE | TA_RIGHT);
    dc.TextOut(80, 80, "To Coda");
    p.SelectFont(kMusicSlot);
    dc.SetTextAlign(TA_BASELINE);
    dc.TextOut(80, 80, " }");
  }
  const QImage painted = Painted([](auto& p) { p.DrawToCoda(80, 80); });
  EXPECT_EQ(painted, expected);
  // The sign stands apart from the word.
  bool inkAtX = false;
  // Checks the whole column just right of x for dark pixels, with a grey value under 128 counting
  // as ink. The leading space of the sign's text must keep this column clear.
  for (int y = 0; y < painted.height(); ++y) inkAtX |= qGray(painted.pixel(81, y)) < 128;
  EXPECT_FALSE(inkAtX);
}

}  // namespace
}  // namespace music_font_painter_test
