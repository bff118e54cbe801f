/*
 * Draws notation symbols and words as text on a device context, mostly as single byte codes of a
 * music font. PrepareDC sets the device and the size that offsets and font heights are scaled
 * from, and must come before drawing; without a device the draw methods do nothing. A symbol
 * method selects the music slot, sets the text alignment its anchor point needs and writes a code,
 * while words go through WriteText or WriteAligned with another slot. SelectFont builds a slot's
 * font on first use and keeps it until the size or the device changes.
 */
#include "render/music_font_painter.h"

#include <cstdio>

#include "options/properties_owner.h"
#include "platform/draw/music_font.h"

namespace {

// ---- The byte codes of the music font, by symbol.

constexpr uint8_t kBreveHead = 0x45;
constexpr uint8_t kWholeHead = 0x44;
constexpr uint8_t kHollowHead = 0x4F;
constexpr uint8_t kBlackHead = 0x4D;
constexpr uint8_t kHeadStyles[] = {0xC4, 0xC5, 0xC6, 0xC7, 0xC8};  // styles 1 to 5
constexpr uint8_t kGraceHead = 0x5B;
constexpr uint8_t kFlagUp = 0x46;                        // + flags - 1
constexpr uint8_t kFlagDown = 0x54;                      // + flags - 1
constexpr uint8_t kGraceFlagsUp[] = {0x3A, 0xB4, 0xB6};  // 1, 2, 3 or more
constexpr uint8_t kGraceFlagsDown[] = {0x3B, 0xB5, 0xB7};
constexpr uint8_t kTremoloStroke = 0x8F;  // + strokes - 1
constexpr uint8_t kDot = 0x42;
constexpr uint8_t kCommonTime = 0x6A;
constexpr uint8_t kCutTime = 0x6B;
constexpr uint8_t kBreathMark = 0x21;
constexpr uint8_t kPedalDown = 0x4B;
constexpr uint8_t kPedalUp = 0x59;
constexpr uint8_t kRehearsalNumbers = 0x81;
constexpr uint8_t kRehearsalLetters = 0xBA;
constexpr uint8_t kTrillWave = 0x5E;
constexpr uint8_t kArpeggioWave = 0x60;
constexpr uint8_t kSegno = 0x7E;
constexpr uint8_t kCoda = 0x7D;
constexpr uint8_t kMeasureRepeat = 0x8B;
constexpr uint8_t kMultiRest = 0x7B;
constexpr uint8_t kBracketUpper = 0x24;
constexpr uint8_t kBracketLower = 0x25;
constexpr uint8_t kNoFlag = 0x58;  // in the metronome table: nothing drawn

// Rests by duration code 1 (breve) to 9 (1/128).
constexpr uint8_t kRests[] = {0x62, 0x61, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69};

// Clefs by kind: normal and small.
struct TClefCodes {
  int kind;
  uint8_t normal;
  uint8_t small;
};
constexpr TClefCodes kClefs[] = {
    {1, 0x6F, 0x6C}, {2, 0x70, 0x6D}, {4, 0x71, 0x6E}, {10, 0xB3, 0xB2}};

// Accidentals by code; the parenthesis bit 0x04 picks the second column.
struct TAccidentalCodes {
  int accidental;
  uint8_t plain, parenthesised, small, smallParenthesised;
};
constexpr TAccidentalCodes kAccidentals[] = {
    {0x80, 0x72, 0xA0, 0xA5, 0xAA},  // sharp
    {0xC0, 0x73, 0xA1, 0xA6, 0xAB},  // double sharp
    {0x20, 0x74, 0xA2, 0xA7, 0xAC},  // flat
    {0x30, 0x75, 0xA3, 0xA8, 0xAD},  // double flat
    {0x08, 0x76, 0xA4, 0xA9, 0xAE},  // natural
};
constexpr int kParenthesisBit = 0x04;

// Articulations by kind 0 to 9: above and below.
constexpr uint8_t kArticulations[][2] = {
    {0x42, 0x42}, {0x50, 0x50}, {0x53, 0x53}, {0x51, 0x52}, {0x78, 0x78},
    {0x77, 0x77}, {0xB1, 0xB1}, {0xB2, 0xB2}, {0x79, 0x79}, {0x7C, 0x7A},
};
constexpr uint8_t kUnknownArticulation = 0x30;

// Metronome marks by duration code: the note and its flag.
struct TMetronomeGlyphs {
  uint8_t note;
  uint8_t flag;
};
// Codes 5 to 9 share one note glyph and differ in the flag, counted up from kFlagUp: 5 gives 0x46
// and 9 gives 0x4A. Code 4 and unlisted codes take the same note without a flag.
TMetronomeGlyphs MetronomeGlyphs(int durationCode) {
  switch (durationCode) {
    case 2: return {0x44, kNoFlag};
    case 3: return {0x40, kNoFlag};
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: return {0x3E, static_cast<uint8_t>(kFlagUp + durationCode - 5)};
    default: return {0x3E, kNoFlag};
  }
}

// ---- Words
const char* const kDynamics[] = {"ppp", "pp", "p",   "mp",   "mf",   "f", "ff",
                                 "fff", "sf", "sfz", "pppp", "ffff", "fp"};  // kinds 3 to 15
const char* const kTempoWords[] = {"Lento",      "Largo",  "Adagio",      "Andante", "Allegro",
                                   "Allegretto", "Presto", "Prestissimo", "a tempo"};  // 1 to 9

// The document options of slots 5 to 10: the first id of each group of
// face, bold, italic, underline and size in percent.
constexpr int32_t kSlotOptionGroups[] = {8280, 8256, 8262, 8268, 8274, 8286};

std::string Code(uint8_t code) {
  return std::string(1, static_cast<char>(code));
}

}  // namespace

CMusicFontPainter::CMusicFontPainter() = default;

CMusicFontPainter::~CMusicFontPainter() {
  DeleteAllFonts();
}

// Font heights derive from the size, so a new size or device drops the cached fonts. With both
// unchanged the fonts are kept, and only the background mode and alignment are set again.
void CMusicFontPainter::PrepareDC(CDC* dc, int size) {
  if (size != m_size || dc != m_dc) {
    DeleteAllFonts();
    m_size = size;
    m_dc = dc;
  }
  if (m_dc) {
    m_dc->SetBkMode(TRANSPARENT);
    m_dc->SetTextAlign(TA_BASELINE);
  }
}

// Clearing the created flags together with the fonts is what makes SelectFont build them anew.
void CMusicFontPainter::DeleteAllFonts() {
  for (int slot = 0; slot < kFontSlotCount; ++slot) {
    m_fonts[static_cast<size_t>(slot)].DeleteObject();
    m_created[static_cast<size_t>(slot)] = false;
  }
}

// An unknown slot falls back to the music font. With options set, a valid slot stands for itself;
// without them, the slots listed here share a fixed face, so that SlotLogFont does not read the
// options for them through a null pointer.
int CMusicFontPainter::ResolveSlot(int slot) const {
  if (slot < 0 || slot >= kFontSlotCount) return kMusicSlot;
  if (m_options) return slot;
  if (slot == kMultiRestSlot || slot == kTupletSlot) return kSansSlot;
  if (slot == kTempoSlot || (slot >= kDynamicsSlot && slot <= kExpressionSlot))
    return kSerifSmallSlot;
  return slot;
}

// Heights scale with the size and are truncated: size 10 gives 64 for the music font, 21 and 32
// for the two serif slots, and 16 for the plain sans one.
LOGFONTA CMusicFontPainter::SlotLogFont(int requested) const {
  const int slot = ResolveSlot(requested);
  const int s = m_size;
  LOGFONTA f;
  f.lfCharSet = DEFAULT_CHARSET;
  switch (slot) {
    case kMusicSlot:
      f.SetFaceName(nv::kMusicFontFace);
      f.lfHeight = s * 480 / 75;
      break;
    case kSerifSmallSlot:
    case kSerifLargeSlot:
      f.SetFaceName("Times New Roman");
      f.lfWeight = FW_BOLD;
      f.lfItalic = 1;
      f.lfHeight = s * (slot == kSerifSmallSlot ? 160 : 240) / 75;
      break;
    case kSansSlot:
      f.SetFaceName("Arial");
      f.lfHeight = s * 120 / 75;
      break;
    case kSansBoldSlot:
      f.SetFaceName("Arial");
      f.lfWeight = FW_BOLD;
      f.lfHeight = s * 120 / 75;
      break;
    case kSansLargeSlot:
      f.SetFaceName("Arial");
      f.lfHeight = s * 160 / 75;
      break;
    default: {
      // The group's first id holds the face, and the other settings follow at fixed distances. For
      // the tempo slot that is 8280 for the face, 8281 bold, 8282 italic, 8283 underline and 8284
      // percent.
      const int32_t id = kSlotOptionGroups[slot - kTempoSlot];
      const int32_t percent = m_options->GetPrefInt(id + 4);
      f.lfItalic = m_options->GetPrefBool(id + 2) ? 1 : 0;
      f.lfWeight = m_options->GetPrefBool(id + 1) ? FW_BOLD : 0;
      f.lfUnderline = m_options->GetPrefBool(id + 3) ? 1 : 0;
      f.SetFaceName(m_options->GetPrefString(id));
      // Truncates twice, first the base height and then the percentage: at size 10 and 80 percent
      // the multi-rest slot gets 16, then 12, and the others 21, then 16.
      f.lfHeight = percent * (s * (slot == kMultiRestSlot ? 120 : 160) / 75) / 100;
      break;
    }
  }
  return f;
}

// Looks at the slot as given, without ResolveSlot. A slot that falls back to another one therefore
// reports false even after use, since its font is kept under the other slot.
bool CMusicFontPainter::IsFontCreated(int slot) const {
  return slot >= 0 && slot < kFontSlotCount && m_created[static_cast<size_t>(slot)];
}

void CMusicFontPainter::SelectFont(int requested) {
  if (!m_dc) return;
  // The cache is indexed by the resolved slot, so slots with the same fallback share one font.
  const int slot = ResolveSlot(requested);
  CFont& font = m_fonts[static_cast<size_t>(slot)];
  if (!m_created[static_cast<size_t>(slot)]) {
    const LOGFONTA f = SlotLogFont(slot);
    font.CreateFontIndirect(&f);
    m_created[static_cast<size_t>(slot)] = true;
  }
  m_dc->SelectObject(&font);
}

// Has no null test and selects no font: the caller must have checked m_dc and called SelectFont.
void CMusicFontPainter::WriteCode(int x, int y, uint8_t code) {
  m_dc->TextOut(x, y, Code(code));
}

// The baseline goes half a size below y, so at size 10 the text stands on y + 5.
void CMusicFontPainter::WriteText(int slot, int x, int y, const std::string& text) {
  if (!m_dc) return;
  SelectFont(slot);
  m_dc->TextOut(x, y + m_size / 2, text);
}

// ---- Symbols

void CMusicFontPainter::DrawNoteHead(int x, int y, int headStyle, bool rightAligned, bool hollow,
                                     int stemWidth) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  // Right-aligned heads end at x plus the stem width, so they reach across the stem; the others
  // begin at x.
  m_dc->SetTextAlign(rightAligned ? TA_BASELINE | TA_RIGHT : TA_BASELINE);
  uint8_t code = hollow ? kHollowHead : kBlackHead;
  // A style from 1 to 5 replaces the head whether it is hollow or not; other values keep the
  // choice made above.
  if (headStyle >= 1 && headStyle <= 5) code = kHeadStyles[headStyle - 1];
  // Half the size, rounded up, plus 1: the baseline is y + 6 at size 10 and y + 7 at size 11.
  WriteCode(rightAligned ? x + stemWidth : x, y + (m_size + 1) / 2 + 1, code);
}

void CMusicFontPainter::DrawGraceNoteHead(int x, int y, bool rightAligned, int stemWidth) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(rightAligned ? TA_BASELINE | TA_RIGHT : TA_BASELINE);
  // Uses the same stem rule as the full-size head, but lowers the baseline by only a quarter of
  // the size.
  WriteCode(rightAligned ? x + stemWidth : x, y + m_size / 4, kGraceHead);
}

void CMusicFontPainter::DrawBreveOrWholeHead(int x, int y, int durationCode, bool rightAligned) {
  if (!m_dc) return;
  const int s = m_size;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(rightAligned ? TA_BASELINE | TA_RIGHT : TA_BASELINE);
  int yd = y + (s + 1) / 2 + 1;
  // The breve needs a lower baseline than the whole note: at size 10 it is y + 9 against y + 6.
  // Codes other than 1 are drawn as a whole note.
  if (durationCode == 1) yd += (s + 2) / 4;
  // Either way the head overlaps x by a quarter of the size: a right-aligned one ends past x, a
  // left-aligned one begins before it.
  WriteCode(rightAligned ? x + s / 4 : x - s / 4, yd, durationCode == 1 ? kBreveHead : kWholeHead);
}

void CMusicFontPainter::DrawTremoloStrokes(int x, int y, int strokes, bool stemDown) {
  // The stroke count is added to a base code, so counts outside 1 to 4 must stop here or another
  // glyph would be drawn.
  if (!m_dc || strokes < 1 || strokes > 4) return;
  const int s = m_size;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(stemDown ? TA_BOTTOM | TA_CENTER : TA_TOP | TA_CENTER);
  // Anchored at the glyph's bottom for a stem down and at its top for a stem up. Upward, fewer
  // strokes start higher: at size 10 one stroke starts at y - 30 and four at y - 15. Downward the
  // anchor is y + 25 for any count.
  const int yd = stemDown ? y + s / 2 + 2 * s : y - (s / 2) * (5 - strokes) - s;
  WriteCode(x, yd, static_cast<uint8_t>(kTremoloStroke + strokes - 1));
}

void CMusicFontPainter::DrawFlags(int x, int y, int flags, bool stemDown) {
  // Flag codes run on from a base code as well, so counts outside 1 to 5 draw nothing.
  if (!m_dc || flags < 1 || flags > 5) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(stemDown ? TA_BOTTOM : TA_BASELINE);
  // Both directions use the same offset of three sizes; the alignment set above makes up the
  // difference. Two flags on a stem down give code 0x55.
  WriteCode(x, y + 3 * m_size, static_cast<uint8_t>((stemDown ? kFlagDown : kFlagUp) + flags - 1));
}

void CMusicFontPainter::DrawGraceFlags(int x, int y, int flags, bool stemDown) {
  if (!m_dc || flags < 1) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE);
  // More than three flags use the three-flag glyph, which keeps the index inside the tables.
  const size_t index = static_cast<size_t>(std::min(flags, 3) - 1);
  WriteCode(x, y, stemDown ? kGraceFlagsDown[index] : kGraceFlagsUp[index]);
}

// A kind that is not in the table draws nothing.
void CMusicFontPainter::DrawClef(int kind, bool small, int x, int y) {
  if (!m_dc) return;
  for (const TClefCodes& clef : kClefs) {
    if (clef.kind != kind) continue;
    SelectFont(kMusicSlot);
    m_dc->SetTextAlign(TA_BASELINE);
    // Kind 10 alone starts one size further right.
    WriteCode(kind == 10 ? x + m_size : x, y, small ? clef.small : clef.normal);
  }
}

void CMusicFontPainter::DrawDot(int x, int y) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
  WriteCode(x, y + m_size / 3, kDot);
}

namespace {
// Ignores the parenthesis bit, so 0x84 finds the sharp at 0x80. Returns null for an unknown code,
// on which both accidental methods draw nothing.
const TAccidentalCodes* FindAccidental(int accidental) {
  for (const TAccidentalCodes& a : kAccidentals)
    if (a.accidental == (accidental & ~kParenthesisBit)) return &a;
  return nullptr;
}
}  // namespace

void CMusicFontPainter::DrawAccidental(int x, int y, int accidental, bool rightAligned) {
  if (!m_dc) return;
  const TAccidentalCodes* codes = FindAccidental(accidental);
  if (!codes) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(rightAligned ? TA_BASELINE | TA_RIGHT : TA_BASELINE | TA_CENTER);
  // The bit masked out of the search picks the column here: 0x80 writes 0x72 and 0x84 writes 0xA0.
  WriteCode(x, y, (accidental & kParenthesisBit) ? codes->parenthesised : codes->plain);
}

void CMusicFontPainter::DrawSmallAccidental(int x, int y, int accidental, bool rightAligned) {
  if (!m_dc) return;
  const TAccidentalCodes* codes = FindAccidental(accidental);
  if (!codes) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(rightAligned ? TA_BASELINE | TA_RIGHT : TA_BASELINE | TA_CENTER);
  WriteCode(x, y, (accidental & kParenthesisBit) ? codes->smallParenthesised : codes->small);
}

void CMusicFontPainter::DrawRest(int x, int y, int durationCode) {
  if (!m_dc || durationCode < 1 || durationCode > 9) return;
  const int s = m_size;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE);
  int yd = y;
  // The glyphs need different baselines to sit right on the staff. At size 10, code 2 moves up by
  // 10, code 5 down by 10, codes 4 and 6 to 8 down by 15 and code 9 down by 20; codes 1 and 3 stay
  // on y.
  switch (durationCode) {
    case 2: yd = y - s; break;
    case 4:
    case 6:
    case 7:
    case 8: yd = y + s + s / 2; break;
    case 5: yd = y + s; break;
    case 9: yd = y + 2 * s; break;
    default: break;
  }
  WriteCode(x, yd, kRests[durationCode - 1]);
}

void CMusicFontPainter::DrawBreathMark(int x, int y) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE);
  WriteCode(x, y, kBreathMark);
}

void CMusicFontPainter::DrawPedalMark(int x, int y, int kind) {
  // Only kinds 0 (up) and 1 (down) exist; others draw nothing.
  if (!m_dc || (kind != 0 && kind != 1)) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE);
  WriteCode(x, y + m_size, kind == 1 ? kPedalDown : kPedalUp);
}

void CMusicFontPainter::DrawRehearsalMark(int x, int y, int number, bool secondSet) {
  // The number is an offset from the set's first code. A 10 in the first set would already reach
  // 0x8B, the measure repeat sign, so the range must hold.
  if (!m_dc || number < 0 || number > 9) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE);
  WriteCode(x, y + m_size,
            static_cast<uint8_t>((secondSet ? kRehearsalLetters : kRehearsalNumbers) + number));
}

void CMusicFontPainter::DrawArticulation(int x, int y, int kind, bool above) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
  // The side changes the glyph only for kinds 3 and 9. An unknown kind draws a fixed substitute
  // instead of nothing, which also keeps the index inside the table.
  const uint8_t code =
      (kind >= 0 && kind <= 9) ? kArticulations[kind][above ? 0 : 1] : kUnknownArticulation;
  WriteCode(x, y, code);
}

void CMusicFontPainter::DrawTrillSign(int x, int y, int accidental) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE);
  // The plain sign, kept for any value that is not exactly the natural, flat or sharp code tested
  // below.
  uint8_t code = 0x9B;
  if (accidental == 0x08)
    code = 0x9E;
  else if (accidental == 0x20)
    code = 0x9D;
  else if (accidental == 0x80)
    code = 0x9C;
  WriteCode(x, y + m_size / 2, code);
}

void CMusicFontPainter::DrawTrillWave(int x, int y, int length) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE);
  // The width depends on the selected font, so the music slot must be selected before this
  // measurement.
  const int w = m_dc->GetTextExtent(Code(kTrillWave)).cx;
  // Guards the division below when the glyph has no width.
  if (w <= 0) return;
  // Rounds to the nearest whole number of waves: at a width of 10, a length of 26 gives 3 waves
  // and a length of 4 gives none.
  const int n = (length + w / 2) / w;
  if (n > 0)
    m_dc->TextOut(x, y, std::string(static_cast<size_t>(n), static_cast<char>(kTrillWave)));
}

void CMusicFontPainter::DrawCodaSign(int x, int y) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
  WriteCode(x, y, kCoda);
}

void CMusicFontPainter::DrawSegnoSign(int x, int y) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
  WriteCode(x, y, kSegno);
}

void CMusicFontPainter::DrawMeasureRepeatSign(int x, int y) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
  WriteCode(x, y, kMeasureRepeat);
}

void CMusicFontPainter::DrawMultiRestSign(int x, int y) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
  // The two fractions are truncated one by one, so size 11 lowers the baseline by 2 + 5 = 7; a
  // single three-quarter step would give 8.
  WriteCode(x, y + m_size / 4 + m_size / 2, kMultiRest);
}

void CMusicFontPainter::DrawBracketEnd(bool upper, int x, int y) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE);
  WriteCode(x, y, upper ? kBracketUpper : kBracketLower);
}

// The cast keeps codes above 0x7F from turning negative where char is signed. A null device gives
// false, which callers must test before using the metrics.
bool GetGlyphMetrics(CDC* dc, char code, GLYPHMETRICS* out) {
  return dc && dc->GetGlyphMetrics(static_cast<uint8_t>(code), out);
}

void CMusicFontPainter::DrawArpeggioWave(int x, int top, int bottom, bool arrow) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE | TA_RIGHT);
  GLYPHMETRICS m;
  // A zero box height would divide by zero in the remainder below and keep the loop from
  // advancing.
  if (!GetGlyphMetrics(m_dc, static_cast<char>(kArpeggioWave), &m) || m.gmBlackBoxY == 0) return;
  const int bw = static_cast<int>(m.gmBlackBoxX);
  const int bh = static_cast<int>(m.gmBlackBoxY);
  // Half of what whole waves overshoot, so that the column is centred on the span. For a span of
  // 50 and waves 20 high, o is 5 and three waves are drawn with baselines at bottom + 5, - 15 and
  // - 35. A span that is an exact multiple gets one extra wave, half at each end.
  const int o = (bh - (bottom - top) % bh) / 2;
  for (int g = bottom; g >= top - o; g -= bh) WriteCode(x, g + o, kArpeggioWave);
  // A triangle as wide as the wave, its base just above the lowest baseline and its tip half a
  // wave below it. It spans x - bw to x because the waves are right-aligned at x.
  if (arrow) {
    const CPoint head[] = {{x, bottom + o - bh / 16},
                           {x - bw, bottom + o - bh / 16},
                           {x - bw / 2, bottom + o + bh / 2}};
    m_dc->Polygon(head, 3);
  }
}

void CMusicFontPainter::DrawMetronomeMark(int x, int y, int durationCode, int dots,
                                          int beatsPerMinute) {
  if (!m_dc) return;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE);
  const TMetronomeGlyphs glyphs = MetronomeGlyphs(durationCode);
  GLYPHMETRICS note;
  // m is the running x: each part is placed at it and then moves it on, so the parts must be
  // written in the order note, flag, dots, number.
  int m = x;
  int noteWidth = 0;
  int noteHeight = 0;
  if (GetGlyphMetrics(m_dc, static_cast<char>(glyphs.note), &note)) {
    noteHeight = static_cast<int>(note.gmBlackBoxY);
    noteWidth = static_cast<int>(note.gmBlackBoxX);
    // Places the glyph by its inked box instead of its baseline: the box starts at x and its
    // bottom rests on y. With an origin 30 above the baseline and a height of 32, the baseline
    // goes to y - 2 and the ink covers y - 32 to y.
    WriteCode(x - note.gmptGlyphOrigin.x, y + note.gmptGlyphOrigin.y - noteHeight, glyphs.note);
    m = x + note.gmCellIncX;
  } else {
    WriteCode(x, y, glyphs.note);
  }
  if (glyphs.flag != kNoFlag) {
    GLYPHMETRICS flag;
    if (GetGlyphMetrics(m_dc, static_cast<char>(glyphs.flag), &flag)) {
      // Subtracting the note's height, not the flag's, lines up the top of the flag with the top
      // of the note.
      WriteCode(m - flag.gmptGlyphOrigin.x, y + flag.gmptGlyphOrigin.y - noteHeight, glyphs.flag);
      m += flag.gmCellIncX;
    }
  }
  GLYPHMETRICS dot;
  if (dots > 0 && GetGlyphMetrics(m_dc, static_cast<char>(kDot), &dot)) {
    // Backs up by one advance so that the loop's step of one and a half leaves half an advance
    // before the first dot. With m at 100, an origin of 2 and an advance of 10, the dots are
    // written at 103 and 118 and m ends at 128.
    m -= dot.gmptGlyphOrigin.x;
    const int dotY = y + dot.gmptGlyphOrigin.y - static_cast<int>(dot.gmBlackBoxY);
    m -= dot.gmCellIncX;
    for (int i = 0; i < dots; ++i) {
      m += dot.gmCellIncX * 3 / 2;
      WriteCode(m, dotY, kDot);
    }
    m += dot.gmCellIncX;
  }
  // From here on, glyphs come from the text font, so the music glyphs must be finished and the
  // digit below is measured only after this switch.
  SelectFont(kSerifLargeSlot);
  m += noteWidth / 2;
  int textY = y;
  GLYPHMETRICS zero;
  if (GetGlyphMetrics(m_dc, '0', &zero)) {
    m -= zero.gmptGlyphOrigin.x;
    // Rests the digits on y, as the note does, using the zero as the model for them all.
    textY = y + zero.gmptGlyphOrigin.y - static_cast<int>(zero.gmBlackBoxY);
  }
  char text[32];
  std::snprintf(text, sizeof text, " = %d  ", beatsPerMinute);
  m_dc->TextOut(m, textY, text);
}

void CMusicFontPainter::DrawTimeSignature(int x, int y, int numerator, int denominator) {
  if (!m_dc) return;
  const int s = m_size;
  SelectFont(kMusicSlot);
  m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
  // A zero denominator asks for a sign instead of digits: numerator 2 gives the cut time sign and
  // any other the common time sign, one size below y.
  if (denominator == 0) {
    WriteCode(x, y + s, numerator == 2 ? kCutTime : kCommonTime);
    return;
  }
  m_dc->TextOut(x, y, std::to_string(numerator));
  // The lower number stands two sizes under the upper one, at y + 20 for size 10.
  m_dc->TextOut(x, y + 2 * s, std::to_string(denominator));
}

// ---- Words and texts

void CMusicFontPainter::DrawDynamic(int x, int y, int kind) {
  // Kind 3 is the first word of the table and 15 the last, so 11 writes sf and 12 writes sfz; the
  // check keeps the index in range.
  if (kind < 3 || kind > 15) return;
  WriteText(kDynamicsSlot, x, y, kDynamics[kind - 3]);
}

void CMusicFontPainter::DrawDynamicText(int x, int y, const std::string& text) {
  WriteText(kDynamicsSlot, x, y, text);
}

void CMusicFontPainter::DrawHairpinWord(int x, int y, bool crescendo) {
  WriteText(kDynamicsSlot, x, y, crescendo ? "crescendo" : "decrescendo");
}

void CMusicFontPainter::DrawTempoChangeWord(int x, int y, int kind) {
  // Only kinds 3, 4 and 9 have a word; the null result for others means nothing is written.
  const char* word = kind == 3 ? "accel." : kind == 4 ? "decel." : kind == 9 ? "rit." : nullptr;
  if (word) WriteText(kTempoSlot, x, y, word);
}

void CMusicFontPainter::DrawOttavaWord(int x, int y, bool above) {
  WriteText(kSerifSmallSlot, x, y, above ? "8va" : "8vb");
}

void CMusicFontPainter::DrawTempoWord(int x, int y, int kind) {
  // Kinds count from 1, so 1 writes Lento and 9 writes a tempo.
  if (kind < 1 || kind > 9) return;
  WriteText(kTempoSlot, x, y, kTempoWords[kind - 1]);
}

void CMusicFontPainter::DrawTempoText(int x, int y, const std::string& text) {
  WriteText(kTempoSlot, x, y, text);
}

void CMusicFontPainter::DrawExpressionText(int x, int y, const std::string& text) {
  WriteText(kExpressionSlot, x, y, text);
}

// Writes on y itself, without the half-size shift of WriteText, so the two are not interchangeable
// for the same y.
void CMusicFontPainter::WriteAligned(int slot, uint32_t align, int x, int y,
                                     const std::string& text) {
  if (!m_dc) return;
  SelectFont(slot);
  m_dc->SetTextAlign(align);
  m_dc->TextOut(x, y, text);
}

void CMusicFontPainter::DrawTextCentred(int x, int y, int slot, const std::string& text) {
  WriteAligned(slot, TA_BASELINE | TA_CENTER, x, y, text);
}

void CMusicFontPainter::DrawTextLeft(int x, int y, int slot, const std::string& text) {
  WriteAligned(slot, TA_BASELINE | TA_LEFT, x, y, text);
}

void CMusicFontPainter::DrawTextRight(int x, int y, int slot, const std::string& text) {
  WriteAligned(slot, TA_BASELINE | TA_RIGHT, x, y, text);
}

// x is the seam between two fonts: the words end there and the sign starts there, with the leading
// space of its string as the gap. Neither width has to be measured.
void CMusicFontPainter::DrawToCoda(int x, int y) {
  WriteAligned(kCodaSlot, TA_BASELINE | TA_RIGHT, x, y, "To Coda");
  // Appended rather than "literal + temporary", which GCC 12 misreads as
  // an overlapping copy (-Wrestrict).
  std::string sign(1, ' ');
  sign += Code(kCoda);
  WriteAligned(kMusicSlot, TA_BASELINE, x, y, sign);
}
