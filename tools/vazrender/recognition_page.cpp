#include "recognition_page.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "imaging/image_ops.h"
#include "imaging/image_pixels.h"
#include "model/measure.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/system.h"
#include "notation/barline_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/lyric.h"
#include "notation/simple_measure_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/text_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "options/property_item.h"
#include "options/property_set.h"
#include "render/page_renderer.h"
#include "render/score_layout_painter.h"
#include "render/symbol_painter.h"
#include "seeded_random.h"

namespace nv::recogkit {

namespace {

constexpr uint32_t kStepMask = 0xFFFF;
constexpr int32_t kBottomLineStep = 0x8000;

bool IsInk(QRgb pixel) {
  return qGray(pixel) < 128;
}

// The box of the ink a drawing call adds inside a window of the page: the
// window is kept before the call and compared after it. A page draws
// thousands of watched symbols, so the copies reuse the buffers of earlier
// watches (watches nest, hence a stack of them) instead of allocating a
// window-sized image each time.
class CInkWatch {
 public:
  CInkWatch(const QImage& page, QRect window)
      : m_page(page), m_window(window.intersected(page.rect())) {
    if (m_window.isEmpty()) return;
    std::vector<std::vector<QRgb>>& spare = SpareBuffers();
    if (!spare.empty()) {
      m_before = std::move(spare.back());
      spare.pop_back();
    }
    const auto width = static_cast<size_t>(m_window.width());
    m_before.resize(width * static_cast<size_t>(m_window.height()));
    for (int y = 0; y < m_window.height(); ++y)
      std::memcpy(&m_before[width * static_cast<size_t>(y)], Row(y), sizeof(QRgb) * width);
  }
  ~CInkWatch() {
    if (m_before.capacity() > 0) SpareBuffers().push_back(std::move(m_before));
  }
  CInkWatch(const CInkWatch&) = delete;
  CInkWatch& operator=(const CInkWatch&) = delete;

  TBox NewInk() const {
    TBox box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    if (m_window.isEmpty()) return {};
    const auto width = static_cast<size_t>(m_window.width());
    for (int y = 0; y < m_window.height(); ++y) {
      const QRgb* before = &m_before[width * static_cast<size_t>(y)];
      const QRgb* after = Row(y);
      // Most rows of a watch window are untouched by the symbol drawn.
      if (std::memcmp(before, after, sizeof(QRgb) * width) == 0) continue;
      for (int x = 0; x < m_window.width(); ++x) {
        if (!IsInk(after[x]) || IsInk(before[x])) continue;
        box.left = std::min(box.left, x + m_window.left());
        box.right = std::max(box.right, x + m_window.left() + 1);
        box.top = std::min(box.top, y + m_window.top());
        box.bottom = std::max(box.bottom, y + m_window.top() + 1);
      }
    }
    return box.right < box.left ? TBox{} : box;
  }

 private:
  static std::vector<std::vector<QRgb>>& SpareBuffers() {
    thread_local std::vector<std::vector<QRgb>> spare;
    return spare;
  }
  const QRgb* Row(int y) const {
    return reinterpret_cast<const QRgb*>(m_page.constScanLine(y + m_window.top())) +
           m_window.left();
  }

  const QImage& m_page;
  QRect m_window;
  std::vector<QRgb> m_before;
};

// The symbol painter that notes what it draws: each symbol's class, staff,
// box and value. A chord's heads follow its stem and precede its dots.
class CTruthSymbolPainter : public CSymbolPainter {
 public:
  CTruthSymbolPainter(const CETextStyleMgr* styles, const QImage& page, int pageNumber,
                      std::vector<TTruthSymbol>& symbols)
      : CSymbolPainter(styles), m_page(page), m_pageNumber(pageNumber), m_symbols(symbols) {}

  void DrawStem(int32_t x, int32_t flagCode, uint32_t bottomPitch, uint32_t topPitch,
                int32_t height, bool grace, int32_t tremoloStrokes) override {
    const uint32_t nearPitch = height > 0 ? bottomPitch : topPitch;
    // A stem may reach far from its head end: into the next staff, or to a
    // beam well clear of the staff.
    constexpr int32_t kStemReach = 24;
    const TTruthSymbol* stem = Watch(
        kStemClass, ToDeviceX(x), PitchWordToY(nearPitch), 0,
        [&] {
          CSymbolPainter::DrawStem(x, flagCode, bottomPitch, topPitch, height, grace,
                                   tremoloStrokes);
        },
        kStemReach);
    m_stemDirection = flagCode < 3 ? "none" : height > 0 ? "up" : "down";
    if (stem) m_symbols[m_lastWatched].Set("direction", m_stemDirection);
    m_chordMembers.clear();
  }

  // The bars of a beam, noted by their ink: the stems they touch make the
  // beamed groups of the page (FinishPage).
  void DrawBeamBars(int32_t count, int32_t totalWidth, int32_t rise, int32_t originX, int32_t x1,
                    int32_t x2, int32_t startHeight, bool below, bool grace) override {
    const TPainterStaff* entry = GetCurrentStaffEntry();
    if (!entry || grace) {
      CSymbolPainter::DrawBeamBars(count, totalWidth, rise, originX, x1, x2, startHeight, below,
                                   grace);
      return;
    }
    const int32_t s = std::max(GetStaffSize(), 4), left = ToDeviceX(x1), right = ToDeviceX(x2);
    const CInkWatch watch(m_page, QRect(left - 2 * s, entry->top - 16 * s, right - left + 4 * s,
                                        entry->Bottom() - entry->top + 32 * s));
    CSymbolPainter::DrawBeamBars(count, totalWidth, rise, originX, x1, x2, startHeight, below,
                                 grace);
    if (const TBox box = watch.NewInk(); !box.IsEmpty()) m_beamBars.push_back(box);
  }

  void DrawHead(int32_t x, int32_t code, uint32_t pitch, bool leftOfStem, int32_t style) override {
    TTruthSymbol* head =
        Watch(kNoteClass, ToDeviceX(x), PitchWordToY(pitch), StaffShift(pitch),
              [&] { CSymbolPainter::DrawHead(x, code, pitch, leftOfStem, style); });
    if (!head) return;
    head->Set("position", static_cast<int32_t>(pitch & kStepMask) - kBottomLineStep);
    head->Set("duration", code);
    head->Set("dots", 0);
    head->Set("stem", m_stemDirection);
    if (!head->Find("accidental")) head->Set("accidental", 0);
    m_lastHead = m_lastWatched;
    m_chordMembers.push_back(m_lastWatched);
  }

  void DrawAccidental(int32_t x, uint32_t pitch, uint8_t code) override {
    TTruthSymbol* sign =
        Watch(kAccidentalClass, ToDeviceX(x), PitchWordToY(pitch), StaffShift(pitch),
              [&] { CSymbolPainter::DrawAccidental(x, pitch, code); });
    if (!sign) return;
    sign->Set("code", code);
    if (m_lastHead < m_symbols.size()) m_symbols[m_lastHead].Set("accidental", code);
  }

  void DrawDots(int32_t x, int32_t count, const uint32_t* steps, int32_t stepCount) override {
    if (!steps || stepCount <= 0) return CSymbolPainter::DrawDots(x, count, steps, stepCount);
    TTruthSymbol* dots = Watch(kDotsClass, ToDeviceX(x), PitchWordToY(steps[0]), 0,
                               [&] { CSymbolPainter::DrawDots(x, count, steps, stepCount); });
    if (!dots) return;
    dots->Set("count", count);
    for (const size_t member : m_chordMembers) m_symbols[member].Set("dots", count);
  }

  void DrawLedgerLines(int32_t x, int32_t width, int32_t staffPart, uint32_t lowest,
                       uint32_t highest, int32_t kind) override {
    const uint32_t placement = staffPart < 0 ? kStaffAbove : staffPart > 0 ? kStaffBelow : 0;
    Watch(kLedgerClass, ToDeviceX(x), PitchWordToY(lowest | placement), staffPart,
          [&] { CSymbolPainter::DrawLedgerLines(x, width, staffPart, lowest, highest, kind); });
  }

  void DrawRest(int32_t x, int32_t code, uint32_t basePitch) override {
    TTruthSymbol* rest = Watch(kRestClass, ToDeviceX(x), PitchWordToY(basePitch), 0,
                               [&] { CSymbolPainter::DrawRest(x, code, basePitch); });
    m_chordMembers.clear();
    if (!rest) return;
    m_chordMembers.push_back(m_lastWatched);
    rest->Set("duration", code);
    rest->Set("dots", 0);
  }

  // The marks and the fermata of a chord or rest, one symbol each, at the
  // column they are centred on.
  void DrawArticulations(int32_t x, int32_t upperAnchor, int32_t lowerAnchor,
                         const TStemArticulations* marks, int8_t fermata) override {
    CSymbolPainter::DrawArticulations(x, upperAnchor, lowerAnchor, marks, fermata);
    if (!GetCurrentStaffEntry()) return;
    const int32_t xd = ToDeviceX(x), y = MiddleLineY();
    const TBox box{xd, y, xd + 1, y + 1};
    const int staff = GetCurrentStaffIndex() + 1;
    // A chord may be painted more than once; its marks count once.
    const auto note = [&](const char* kind, int32_t byte, int32_t side) {
      if (!m_marksSeen.emplace(staff, xd, byte, side).second) return;
      m_symbols.push_back({kind, m_pageNumber, staff, box, {}});
      if (byte >= 0) m_symbols.back().Set("kind", byte);
      m_symbols.back().Set("side", side);
    };
    for (const size_t kind : kTruthMarkKinds)
      if (marks && (*marks)[kind] != 0)
        note(kMarkClass, static_cast<int32_t>(kind), (*marks)[kind]);
    if (fermata != 0) note(kFermataClass, -1, fermata);
  }

  void DrawClef(int32_t glyph, int32_t x, uint32_t anchorStep, bool fullSize) override {
    TTruthSymbol* clef = Watch(kClefClass, ToDeviceX(x), PitchWordToY(anchorStep), 0,
                               [&] { CSymbolPainter::DrawClef(glyph, x, anchorStep, fullSize); });
    // The C clef glyph stands for three kinds, told apart by the line it
    // sits on: the second line mezzo-soprano, the middle alto, the fourth
    // tenor.
    constexpr int32_t kCClefGlyph = 4, kSecondLine = 0x8002;
    if (clef)
      clef->Set("kind", glyph == kCClefGlyph
                            ? 3 + static_cast<int32_t>((anchorStep & 0xFFFF) - kSecondLine) / 2
                            : glyph);
  }

  void DrawKeySignature(int32_t x, uint8_t accidentalKind, const uint32_t* cancelSteps,
                        int32_t cancelCount, const uint32_t* steps, int32_t count) override {
    TTruthSymbol* key = Watch(kKeyClass, ToDeviceX(x), MiddleLineY(), 0, [&] {
      CSymbolPainter::DrawKeySignature(x, accidentalKind, cancelSteps, cancelCount, steps, count);
    });
    if (!key) return;
    key->Set("accidental", accidentalKind);
    key->Set("count", count);
    key->Set("cancelled", cancelCount);
  }

  void DrawTimeSignature(int32_t centreX, int32_t numerator, int32_t denominator) override {
    TTruthSymbol* time = Watch(kTimeClass, ToDeviceX(centreX), MiddleLineY(), 0, [&] {
      CSymbolPainter::DrawTimeSignature(centreX, numerator, denominator);
    });
    if (!time) return;
    time->Set("numerator", numerator);
    time->Set("denominator", denominator);
  }

  void DrawMeasureSymbol(uint32_t tag, int32_t kind, int32_t x, uint32_t positionWord,
                         const std::string& text) override {
    if (tag == tags::kTempoWord && !text.empty()) {
      NoteWord(kWordTempo, kind, text, x, positionWord,
               [&] { CSymbolPainter::DrawMeasureSymbol(tag, kind, x, positionWord, text); });
      return;
    }
    // A dynamic mark comes with its kind's own text; one with a text of
    // its own is a word.
    const char* markClass = tag == tags::kDynamic && text == CDynaSymbolChunk::GetKindText(kind)
                                ? kDynamicClass
                            : tag == tags::kPedal && text.empty() ? kPedalClass
                                                                  : nullptr;
    if (!markClass) return CSymbolPainter::DrawMeasureSymbol(tag, kind, x, positionWord, text);
    TTruthSymbol* mark = Watch(markClass, ToDeviceX(x), PositionWordToY(positionWord), 0, [&] {
      CSymbolPainter::DrawMeasureSymbol(tag, kind, x, positionWord, text);
    });
    if (mark) mark->Set("kind", kind);
  }

  // The words of crescendi and gradual tempo changes, where the word is
  // drawn (the segment that starts on this line).
  void DrawCrescendoWord(int32_t x, uint32_t positionWord, bool crescendo, uint32_t drawFlags,
                         bool showExtent, int32_t wordX, int32_t left, int32_t right,
                         int32_t extentEnd) override {
    const auto draw = [&] {
      CSymbolPainter::DrawCrescendoWord(x, positionWord, crescendo, drawFlags, showExtent, wordX,
                                        left, right, extentEnd);
    };
    if (wordX < left || wordX >= right) return draw();
    NoteWord(kWordCrescendo, crescendo ? 1 : 2, "", wordX, positionWord, draw);
  }
  void DrawAccelerandoWord(int32_t x, uint32_t positionWord, int32_t kind, uint32_t drawFlags,
                           bool showExtent, int32_t wordX, int32_t left, int32_t right,
                           int32_t extentEnd) override {
    const auto draw = [&] {
      CSymbolPainter::DrawAccelerandoWord(x, positionWord, kind, drawFlags, showExtent, wordX, left,
                                          right, extentEnd);
    };
    if (wordX < left || wordX >= right) return draw();
    NoteWord(kWordAccelerando, kind, "", wordX, positionWord, draw);
  }

  // Each line of a text block, as one text.
  void DrawTextBlock(int32_t x, uint32_t positionWord, const TTextBlock& block) override {
    std::string text;
    for (const std::string& line : block.lines)
      if (!line.empty()) text += (text.empty() ? "" : " ") + line;
    const TBox box = WatchWide(ToDeviceX(x), PositionWordToY(positionWord),
                               [&] { CSymbolPainter::DrawTextBlock(x, positionWord, block); });
    if (box.IsEmpty() || text.empty() || !GetCurrentStaffEntry()) return;
    const int staff = GetCurrentStaffIndex() + 1;
    if (!m_textsSeen.emplace(kTextClass, staff, box.left, 0).second) return;
    m_symbols.push_back({kTextClass, m_pageNumber, staff, box, {}});
    m_symbols.back().Set("text", text);
  }

  // A syllable, at the chord it is sung to (FinishPage finds its heads).
  void DrawLyric(int32_t x, int32_t verse, const TLyric& lyric) override {
    CSymbolPainter::DrawLyric(x, verse, lyric);
    if (!GetCurrentStaffEntry() || lyric.text.empty()) return;
    const int staff = GetCurrentStaffIndex() + 1;
    const int32_t xd = ToDeviceX(x), y = GetCurrentStaffEntry()->Bottom();
    if (!m_textsSeen.emplace(kLyricClass, staff, xd, verse).second) return;
    m_symbols.push_back({kLyricClass, m_pageNumber, staff, {xd - 1, y, xd + 1, y + 1}, {}});
    m_symbols.back().Set("verse", verse);
    m_symbols.back().Set("text", lyric.text);
    m_symbols.back().Set("sep", std::string(1, lyric.separator));
  }

  // A chord's name and its diagram, as the mode draws them.
  void DrawChordSymbol(int32_t x, uint32_t positionWord, int32_t scalePercent,
                       const CGuitarChordChunkDrawer& drawer, uint32_t flags,
                       int32_t mode) override {
    const TBox box = WatchWide(ToDeviceX(x), PositionWordToY(positionWord), [&] {
      CSymbolPainter::DrawChordSymbol(x, positionWord, scalePercent, drawer, flags, mode);
    });
    if (box.IsEmpty() || !GetCurrentStaffEntry()) return;
    const int staff = GetCurrentStaffIndex() + 1;
    const int32_t xd = ToDeviceX(x);
    const CGuitarChunkData& chord = drawer.GetChord();
    if (mode != CGuitarChordChunkDrawer::kDiagramOnly && chord.root != 0 &&
        m_textsSeen.emplace(kChordNameClass, staff, xd, 0).second) {
      m_symbols.push_back({kChordNameClass, m_pageNumber, staff, box, {}});
      m_symbols.back().Set("name", FormatChordLabel(chord, false));
    }
    if (mode != CGuitarChordChunkDrawer::kNameOnly &&
        m_textsSeen.emplace(kFrameClass, staff, xd, 0).second) {
      m_symbols.push_back({kFrameClass, m_pageNumber, staff, box, {}});
      m_symbols.back().Set("strings", chord.GetStringCount());
      m_symbols.back().Set("marks", FrameMarks(chord));
    }
  }

  // The title and composer lines, over the page's first staff.
  void NotePageText(const std::string& text, const TBox& box) {
    if (box.IsEmpty() || text.empty()) return;
    m_symbols.push_back({kTextClass, m_pageNumber, 1, box, {}});
    m_symbols.back().Set("text", text);
  }

  // Only the signs recognition reads: segno, coda and to coda.
  void DrawJump(int32_t x, uint32_t positionWord, int32_t kind) override {
    if (kind != CJumpChunk::kSegno && kind != CJumpChunk::kCoda && kind != CJumpChunk::kToCoda)
      return CSymbolPainter::DrawJump(x, positionWord, kind);
    TTruthSymbol* sign = Watch(kJumpClass, ToDeviceX(x), PositionWordToY(positionWord), 0,
                               [&] { CSymbolPainter::DrawJump(x, positionWord, kind); });
    if (sign) sign->Set("kind", kind);
  }

  void DrawGraceHead(int32_t x, uint32_t pitch, bool leftOfStem) override {
    TTruthSymbol* head = Watch(kGraceClass, ToDeviceX(x), PitchWordToY(pitch), StaffShift(pitch),
                               [&] { CSymbolPainter::DrawGraceHead(x, pitch, leftOfStem); });
    if (head) head->Set("position", static_cast<int32_t>(pitch & kStepMask) - kBottomLineStep);
  }

  void DrawMultiRest(int32_t x, int32_t count) override {
    TTruthSymbol* rest = Watch(kMultiRestClass, ToDeviceX(x), MiddleLineY(), 0,
                               [&] { CSymbolPainter::DrawMultiRest(x, count); });
    if (rest) rest->Set("count", count);
  }

  // An arpeggio's wave, noted by its ink; the staves it runs along and
  // the chords it stands before are found once the page is drawn. A wave
  // over two staves is drawn once for each chord it joins.
  void DrawArpeggio(int32_t x, IStaffLine* topLine, int32_t top, IStaffLine* bottomLine,
                    int32_t bottom, bool arrow) override {
    const int32_t s = std::max(GetStaffSize(), 4), xd = ToDeviceX(x);
    const CInkWatch watch(m_page, QRect(xd - 4 * s, 0, 8 * s, m_page.height()));
    CSymbolPainter::DrawArpeggio(x, topLine, top, bottomLine, bottom, arrow);
    const TBox box = watch.NewInk();
    if (box.IsEmpty()) return;
    for (const TBox& known : m_arpeggios)
      if (known.left <= box.right && box.left <= known.right && known.top <= box.bottom &&
          box.top <= known.bottom)
        return;
    m_arpeggios.push_back(box);
  }

  // Slurs and ties: each piece noted with its ends and ink; the heads
  // and chords they join are found once the page is drawn.
  void DrawCurve(const TCurveShape& shape) override { NoteCurve(shape, false); }
  void DrawTie(const TCurveShape& shape) override { NoteCurve(shape, true); }

  void DrawHairpin(const THairpinShape& shape) override {
    const TBox box =
        WatchArea(shape.visibleLeft, shape.visibleRight, static_cast<uint32_t>(shape.low),
                  static_cast<uint32_t>(shape.high), [&] { CSymbolPainter::DrawHairpin(shape); });
    if (box.IsEmpty() || !GetCurrentStaffEntry()) return;
    const int staff = GetCurrentStaffIndex() + 1;
    const auto key =
        std::make_tuple(staff, ToDeviceX(shape.fullLeft), ToDeviceX(shape.fullRight), 0);
    const auto [at, added] = m_spans.emplace(key, m_symbols.size());
    if (!added) return Widen(m_symbols[at->second].box, box);
    m_symbols.push_back({kHairpinClass, m_pageNumber, staff, box, {}});
    m_symbols.back().Set("kind", shape.opensAtEnd ? 1 : 2);
  }

  void DrawTupletMark(int32_t x0, int32_t startHeight, int32_t left, int32_t right, int32_t x1,
                      int32_t endHeight, const std::string& label, int32_t style) override {
    const TBox box = WatchArea(
        left, right, static_cast<uint32_t>(startHeight), static_cast<uint32_t>(endHeight), [&] {
          CSymbolPainter::DrawTupletMark(x0, startHeight, left, right, x1, endHeight, label, style);
        });
    if (box.IsEmpty() || !GetCurrentStaffEntry()) return;
    const int staff = GetCurrentStaffIndex() + 1;
    const auto key = std::make_tuple(staff, ToDeviceX(x0), ToDeviceX(x1), 1);
    if (const auto [at, added] = m_spans.emplace(key, m_tuplets.size()); !added)
      return Widen(m_tuplets[at->second].box, box);
    m_tuplets.push_back({staff, box, ToDeviceX(x0), ToDeviceX(x1)});
  }

  // The ending marks of the barlines of a line's first staff, as the
  // layout painter draws them: at the measure's end, and at its start when
  // it opens the line.
  void NoteEndings(int staffIndex, const TPainterStaff& entry, const TBox& ink,
                   const CMeasure* measure, bool firstOfLine) {
    if (ink.IsEmpty() || !measure || !(entry.flags & TPainterStaff::kFirstOfLine)) return;
    const auto note = [&](const CBarlineChunk* barline, int32_t x) {
      if (!barline || (barline->GetEndingMask() == 0 && !barline->EndsEnding())) return;
      if (!m_endingsSeen.emplace(staffIndex, x).second) return;
      m_symbols.push_back({kEndingClass,
                           m_pageNumber,
                           staffIndex + 1,
                           {x - 1, entry.top, x + 1, entry.Bottom()},
                           {}});
      m_symbols.back().Set("mask", barline->GetEndingMask());
      m_symbols.back().Set("close", barline->EndsEnding() ? 1 : 0);
    };
    note(measure->GetBarline(false), ink.right);
    if (firstOfLine) note(measure->GetBarline(true), ink.left);
  }

  // Engravers other than ours draw an ending's bracket line over every bar
  // it spans, at the height of the hooks our layout draws at its barlines:
  // the line over this bar of a line's first staff, when an ending spans it.
  void NoteEndingLine(const TPainterStaff& entry, const TBox& ink, const CMeasure* measure) {
    if (ink.IsEmpty() || !measure || !(entry.flags & TPainterStaff::kFirstOfLine)) return;
    if (!UnderAnEnding(measure->GetBarline(true))) return;
    const CBarlineChunk* end = measure->GetBarline(false);
    const int32_t s = entry.spacing, h = (4 * entry.top - 9 * s) / 4;
    const int32_t weight = std::max(1, static_cast<int32_t>(GetScale() * 0.91));
    const int32_t right = end && end->EndsEnding() ? ink.right - 2 * s : ink.right;
    if (right > ink.left) m_endingLines.insert({ink.left, h, right, h + weight});
  }

  // The ending lines noted, drawn into the page.
  void DrawEndingLines(QImage& page) const {
    QPainter painter(&page);
    for (const auto& [left, top, right, bottom] : m_endingLines)
      painter.fillRect(QRect(left, top, right - left, bottom - top), Qt::black);
  }

  // The staff's measure from the layout painter: its staff lines and the
  // barline at its end.
  void NoteMeasure(int staffIndex, const TPainterStaff& entry, const TBox& ink) {
    if (ink.IsEmpty()) return;
    const int32_t top = entry.top, bottom = entry.Bottom() + 1;
    TBox& staff = m_staves[staffIndex];
    if (entry.hasRanges) m_ossias.insert(staffIndex);
    staff = staff.IsEmpty() ? TBox{ink.left, top, ink.right, bottom}
                            : TBox{std::min(staff.left, ink.left), top,
                                   std::max(staff.right, ink.right), bottom};
    const int32_t width = std::max(2, GetThickness() * 2);
    if (!m_barlines.emplace(staffIndex, ink.right).second) return;
    m_symbols.push_back({kBarlineClass,
                         m_pageNumber,
                         staffIndex + 1,
                         {ink.right - width, top, ink.right, bottom},
                         {}});
  }

  // Appends the beamed groups and the staves seen, once the page is drawn.
  void FinishPage() {
    AddBeamedGroups();
    PlaceLyrics();
    for (const auto& [index, box] : m_staves) {
      m_symbols.push_back({kStaffClass, m_pageNumber, index + 1, box, {}});
      if (m_ossias.count(index))
        m_symbols.push_back({kOssiaClass, m_pageNumber, index + 1, box, {}});
    }
    LinkCurves();
    LinkTuplets();
    LinkArpeggios();
  }

  const QImage& Page() const { return m_page; }

 private:
  // Calls `draw` and answers the ink it added from a little left of (x, y)
  // to the page's right edge, eight staff spaces above and below: texts
  // run far to the right of where they start.
  template <class Draw>
  TBox WatchWide(int32_t x, int32_t y, Draw&& draw) {
    const int32_t s = std::max(GetStaffSize(), 4);
    const CInkWatch watch(m_page, QRect(x - 8 * s, y - 8 * s, m_page.width() - x + 8 * s, 16 * s));
    draw();
    return watch.NewInk();
  }

  // A musical word drawn as a word, once per place.
  template <class Draw>
  void NoteWord(int32_t category, int32_t code, const std::string& text, int32_t x,
                uint32_t positionWord, Draw&& draw) {
    const int32_t xd = ToDeviceX(x);
    const TBox box = WatchWide(xd, PositionWordToY(positionWord), draw);
    if (box.IsEmpty() || !GetCurrentStaffEntry()) return;
    const int staff = GetCurrentStaffIndex() + 1;
    if (!m_textsSeen.emplace(kWordClass, staff, xd, category).second) return;
    m_symbols.push_back({kWordClass, m_pageNumber, staff, box, {}});
    m_symbols.back().Set("category", category);
    m_symbols.back().Set("code", code);
    if (!text.empty()) m_symbols.back().Set("text", text);
  }

  // Each syllable takes the x of the nearest head of its staff: the chord
  // it is sung to.
  void PlaceLyrics() {
    for (TTruthSymbol& lyric : m_symbols) {
      if (lyric.kind != kLyricClass) continue;
      const int32_t x = lyric.box.CentreX();
      int32_t best = x, distance = INT32_MAX;
      for (const TTruthSymbol& head : m_symbols)
        if (head.kind == kNoteClass && head.staff == lyric.staff &&
            std::abs(head.box.CentreX() - x) < distance)
          distance = std::abs(head.box.CentreX() - x), best = head.box.CentreX();
      lyric.Set("x", best);
    }
  }

  // Calls `draw` and notes what it added around the anchor (device pixels),
  // up to `reach` staff spaces above and below it, as a symbol of the class
  // on the current staff moved by `staffShift`; null when nothing was drawn.
  template <class Draw>
  TTruthSymbol* Watch(const char* kind, int32_t x, int32_t y, int32_t staffShift, Draw&& draw,
                      int32_t reach = 8) {
    const int32_t s = std::max(GetStaffSize(), 4);
    const CInkWatch watch(m_page, QRect(x - 6 * s, y - reach * s, 14 * s, 2 * reach * s));
    draw();
    const TBox box = watch.NewInk();
    if (!GetCurrentStaffEntry()) return nullptr;
    const int staff = GetCurrentStaffIndex() + 1 + staffShift;
    const auto key = std::make_tuple(std::string(kind), x, y, staff);
    if (const auto seen = m_seen.find(key); seen != m_seen.end()) {
      TBox& known = m_symbols[seen->second].box;
      if (!box.IsEmpty())
        known = {std::min(known.left, box.left), std::min(known.top, box.top),
                 std::max(known.right, box.right), std::max(known.bottom, box.bottom)};
      m_lastWatched = seen->second;
      return &m_symbols[seen->second];
    }
    if (box.IsEmpty()) return nullptr;
    m_symbols.push_back({kind, m_pageNumber, staff, box, {}});
    m_lastWatched = m_symbols.size() - 1;
    m_seen.emplace(key, m_lastWatched);
    return &m_symbols.back();
  }

  // A beamed group is the stems that bars join, directly or through
  // another stem: one "beam" symbol each, on the staff of its first head,
  // boxing its heads, with the number of its stems.
  void AddBeamedGroups() {
    std::map<size_t, size_t> group;  // stem -> a stem of its group
    const auto root = [&group](size_t stem) {
      while (group[stem] != stem) stem = group[stem];
      return stem;
    };
    constexpr int32_t kReach = 3;
    for (const TBox& bar : m_beamBars) {
      size_t first = SIZE_MAX;
      for (size_t i = 0; i < m_symbols.size(); ++i) {
        const TBox& stem = m_symbols[i].box;
        if (m_symbols[i].kind != kStemClass || stem.left > bar.right + kReach ||
            bar.left > stem.right + kReach || stem.top > bar.bottom + kReach ||
            bar.top > stem.bottom + kReach)
          continue;
        group.emplace(i, i);
        if (first == SIZE_MAX)
          first = i;
        else
          group[root(i)] = root(first);
      }
    }
    // A head belongs to the stem it touches (the stem's own ink ends where
    // the head's begins).
    std::map<size_t, std::pair<std::set<size_t>, std::vector<size_t>>>
        members;  // root -> stems, heads
    for (size_t head = 0; head < m_symbols.size(); ++head) {
      if (m_symbols[head].kind != kNoteClass) continue;
      const TBox& h = m_symbols[head].box;
      for (const auto& [stem, parent] : group) {
        const TBox& st = m_symbols[stem].box;
        if (h.right < st.left - 1 || h.left > st.right + 1 || h.bottom < st.top - 1 ||
            h.top > st.bottom + 1)
          continue;
        auto& [stems, heads] = members[root(stem)];
        stems.insert(stem);
        heads.push_back(head);
        break;
      }
    }
    std::vector<TTruthSymbol> beams;
    for (const auto& [key, value] : members) {
      const auto& [stems, heads] = value;
      if (stems.size() < 2) continue;
      TTruthSymbol beam{kBeamClass, m_pageNumber, 0, m_symbols[heads.front()].box, {}};
      for (const size_t head : heads) {
        const TTruthSymbol& h = m_symbols[head];
        if (h.box.left < beam.box.left) beam.staff = h.staff;
        beam.box = {std::min(beam.box.left, h.box.left), std::min(beam.box.top, h.box.top),
                    std::max(beam.box.right, h.box.right), std::max(beam.box.bottom, h.box.bottom)};
      }
      if (beam.staff == 0) beam.staff = m_symbols[heads.front()].staff;
      beam.Set("stems", static_cast<int32_t>(stems.size()));
      beams.push_back(std::move(beam));
    }
    m_symbols.insert(m_symbols.end(), beams.begin(), beams.end());
  }

  struct TCurvePiece {
    bool tie = false;
    int staff = 0;
    int32_t space = 0;
    int32_t startX = 0, startY = 0, endX = 0, endY = 0;
    int32_t bend = 0;  // the inner points' offset from the ends: negative upwards
    TBox box;
  };
  struct TTupletPiece {
    int staff = 0;
    TBox box;
    // The whole line's ends, drawn or not (a tuplet may show its number
    // alone).
    int32_t lineLeft = 0, lineRight = 0;
  };

  static void Widen(TBox& known, const TBox& box) {
    known = {std::min(known.left, box.left), std::min(known.top, box.top),
             std::max(known.right, box.right), std::max(known.bottom, box.bottom)};
  }

  // Calls `draw` and answers the ink it added between the x (layout
  // units) and in the rows around the two position words, four staff
  // spaces beyond both.
  template <class Draw>
  TBox WatchArea(int32_t left, int32_t right, uint32_t first, uint32_t second, Draw&& draw) {
    const int32_t s = std::max(GetStaffSize(), 4);
    const int32_t a = PositionWordToY(first), b = PositionWordToY(second);
    const int32_t x0 = ToDeviceX(left), x1 = ToDeviceX(right);
    const CInkWatch watch(m_page, QRect(std::min(x0, x1) - 4 * s, std::min(a, b) - 4 * s,
                                        std::abs(x1 - x0) + 8 * s, std::abs(a - b) + 8 * s));
    draw();
    return watch.NewInk();
  }

  void NoteCurve(const TCurveShape& shape, bool tie) {
    uint32_t top = static_cast<uint32_t>(shape.y[0]), bottom = top;
    for (const int32_t y : shape.y) {
      top = std::min(top, static_cast<uint32_t>(y));
      bottom = std::max(bottom, static_cast<uint32_t>(y));
    }
    const TBox box =
        WatchArea(shape.left, shape.right, top, bottom, [&] { CSymbolPainter::DrawCurve(shape); });
    if (box.IsEmpty() || !GetCurrentStaffEntry()) return;
    TCurvePiece piece;
    piece.tie = tie;
    piece.staff = GetCurrentStaffIndex() + 1;
    piece.space = std::max(GetCurrentStaffEntry()->spacing, 2);
    piece.startX = ToDeviceX(shape.x[0]);
    piece.startY = PositionWordToY(static_cast<uint32_t>(shape.y[0]));
    piece.endX = ToDeviceX(shape.x[3]);
    piece.endY = PositionWordToY(static_cast<uint32_t>(shape.y[3]));
    piece.bend = PositionWordToY(static_cast<uint32_t>(shape.y[1])) - piece.startY;
    piece.box = box;
    // A spanner draws its whole curve once per measure it crosses, each
    // time clipped to that measure.
    const auto key = std::make_tuple(piece.staff, piece.startX, piece.endX, tie ? 2 : 3);
    if (const auto [at, added] = m_spans.emplace(key, m_curves.size()); !added)
      return Widen(m_curves[at->second].box, box);
    m_curves.push_back(piece);
  }

  // The head of the staff nearest to (x, y), two and a half staff spaces
  // across and two down at most, for a tie; for a slur, which starts
  // further out and above or below the chord, the head nearest across,
  // within three and a half spaces. SIZE_MAX for none.
  size_t NearestHead(int staff, int32_t x, int32_t y, int32_t space, bool chord) const {
    size_t best = SIZE_MAX;
    double bestDistance = 0;
    for (size_t i = 0; i < m_symbols.size(); ++i) {
      const TTruthSymbol& head = m_symbols[i];
      if (head.kind != kNoteClass || head.staff != staff) continue;
      const double dx = std::abs(head.box.CentreX() - x) / static_cast<double>(space);
      const double dy = std::abs(head.box.CentreY() - y) / static_cast<double>(space);
      if (chord ? dx > 3.5 : dx > 2.5 || dy > 2.0) continue;
      const double distance = chord ? dx + dy / 100 : std::hypot(dx, dy);
      if (best == SIZE_MAX || distance < bestDistance) best = i, bestDistance = distance;
    }
    return best;
  }

  // Each curve piece that starts at a head (a chord) on its staff becomes
  // a tie (slur) from it to the head (chord) at its end, or to the next
  // line when none is there; the pieces that come in from a line's start
  // continue one listed before.
  void LinkCurves() {
    for (const TCurvePiece& piece : m_curves) {
      const size_t start =
          NearestHead(piece.staff, piece.startX, piece.startY, piece.space, !piece.tie);
      if (start == SIZE_MAX) continue;
      const size_t end = NearestHead(piece.staff, piece.endX, piece.endY, piece.space, !piece.tie);
      const int32_t startX = m_symbols[start].box.CentreX();
      const int32_t endX = end == SIZE_MAX || end == start ? -1 : m_symbols[end].box.CentreX();
      const std::string position =
          m_symbols[start].Find("position") ? *m_symbols[start].Find("position") : "0";
      m_symbols.push_back(
          {piece.tie ? kTieClass : kSlurClass, m_pageNumber, piece.staff, piece.box, {}});
      m_symbols.back().Set("start", startX);
      m_symbols.back().Set("end", endX);
      if (piece.tie)
        m_symbols.back().Set("position", position);
      else
        m_symbols.back().Set("side", piece.bend < 0 ? -1 : 1);
    }
  }

  // A tuplet covers the chords whose heads stand under its line. The line
  // runs from its start marker, just before its first chord, to a head and
  // a half past its end marker: a head counts from half a staff space
  // before the line's start to its end.
  void LinkTuplets() {
    for (const TTupletPiece& tuplet : m_tuplets) {
      const auto& staves = m_staves;
      const auto staff = staves.find(tuplet.staff - 1);
      const int32_t space =
          staff == staves.end() ? 8 : std::max(2, (staff->second.bottom - staff->second.top) / 4);
      int32_t first = INT32_MAX, last = INT32_MIN;
      for (const TTruthSymbol& head : m_symbols) {
        if (head.kind != kNoteClass || head.staff != tuplet.staff) continue;
        const int32_t x = head.box.CentreX();
        if (x < tuplet.lineLeft - space / 2 || x > tuplet.lineRight) continue;
        first = std::min(first, x);
        last = std::max(last, x);
      }
      if (first > last) continue;
      m_symbols.push_back({kTupletClass, m_pageNumber, tuplet.staff, tuplet.box, {}});
      m_symbols.back().Set("start", first);
      m_symbols.back().Set("end", last);
    }
  }

  // An arpeggio stands before a chord of every staff with heads just right
  // of the wave (within three staff spaces) and within its rows: one
  // symbol each, with how far the first of those heads stands beyond the
  // wave's right edge, so that the turn of a page moves the chord with its
  // wave.
  void LinkArpeggios() {
    for (const TBox& wave : m_arpeggios)
      for (const auto& [index, lines] : m_staves) {
        const int32_t space = std::max(2, (lines.bottom - lines.top) / 4);
        int32_t chord = INT32_MAX;
        for (const TTruthSymbol& head : m_symbols)
          if (head.kind == kNoteClass && head.staff == index + 1 && head.box.left >= wave.right &&
              head.box.left - wave.right <= 3 * space && head.box.CentreY() > wave.top &&
              head.box.CentreY() < wave.bottom)
            chord = std::min(chord, head.box.CentreX());
        if (chord == INT32_MAX) continue;
        m_symbols.push_back({kArpeggioClass, m_pageNumber, index + 1, wave, {}});
        m_symbols.back().Set("ahead", chord - wave.right);
      }
  }

  // Whether an ending runs on from this barline: the nearest barline at or
  // before it that starts or ends an ending starts one.
  static bool UnderAnEnding(const CBarlineChunk* barline) {
    for (int bars = 0; barline && bars < kEndingBarsLimit; ++bars) {
      if (barline->GetEndingMask() != 0) return true;
      if (barline->EndsEnding()) return false;
      const CSystem* before = barline->GetBarBefore();
      barline = before ? before->GetBarline(true) : nullptr;
    }
    return false;
  }
  static constexpr int kEndingBarsLimit = 64;

  static int32_t StaffShift(uint32_t pitch) {
    const uint32_t placement = pitch & kPlacementMask;
    return placement == kStaffBelow ? 1 : placement == kStaffAbove ? -1 : 0;
  }

  int32_t MiddleLineY() const {
    const TPainterStaff* entry = GetCurrentStaffEntry();
    return entry ? (entry->top + entry->Bottom()) / 2 : 0;
  }

  const QImage& m_page;
  int m_pageNumber;
  std::set<std::tuple<int, int32_t, int32_t, int32_t>> m_marksSeen;
  std::vector<TTruthSymbol>& m_symbols;
  // A symbol is drawn more than once (the layers of a page): its later
  // drawings only darken the edges, and update the values.
  std::map<std::tuple<std::string, int32_t, int32_t, int>, size_t> m_seen;
  size_t m_lastWatched = 0;
  std::vector<size_t> m_chordMembers;
  size_t m_lastHead = SIZE_MAX;
  std::vector<TBox> m_beamBars;
  std::string m_stemDirection = "none";
  std::map<int, TBox> m_staves;
  std::set<int> m_ossias;
  std::set<std::pair<int, int32_t>> m_barlines;
  std::set<std::pair<int, int32_t>> m_endingsSeen;
  std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> m_endingLines;
  // Texts, words, syllables and chords: a chunk is drawn once per layer.
  std::set<std::tuple<std::string, int, int32_t, int32_t>> m_textsSeen;
  // Spanners drawn once per measure they cross: staff, ends and what they
  // are, to the index of their record.
  std::map<std::tuple<int, int32_t, int32_t, int>, size_t> m_spans;
  std::vector<TCurvePiece> m_curves;
  std::vector<TTupletPiece> m_tuplets;
  std::vector<TBox> m_arpeggios;
};

class CTruthLayoutPainter : public CScoreLayoutPainter {
 public:
  CTruthLayoutPainter(CTruthSymbolPainter& symbols, const CETextStyleMgr* styles, bool endingLines)
      : CScoreLayoutPainter(symbols, styles), m_truth(symbols), m_endingLines(endingLines) {}

  void DrawStaffLines(const IStaffLine* staffLine, const CMeasure* measure, int32_t x,
                      int32_t width, uint32_t flags, bool firstOfLine, bool lastOfLine) override {
    m_truth.SetCurrentStaff(const_cast<IStaffLine*>(staffLine));
    const TPainterStaff* current = m_truth.GetCurrentStaffEntry();
    if (!current || current->staffLine != staffLine || !m_truth.GetDC()) {
      CScoreLayoutPainter::DrawStaffLines(staffLine, measure, x, width, flags, firstOfLine,
                                          lastOfLine);
      return;
    }
    const TPainterStaff entry = *current;
    const int staffIndex = m_truth.GetCurrentStaffIndex();
    const QImage& page = m_truth.Page();
    const CInkWatch watch(page,
                          QRect(0, entry.top - 1, page.width(), entry.Bottom() - entry.top + 3));
    CScoreLayoutPainter::DrawStaffLines(staffLine, measure, x, width, flags, firstOfLine,
                                        lastOfLine);
    const TBox ink = watch.NewInk();
    m_truth.NoteMeasure(staffIndex, entry, ink);
    m_truth.NoteEndings(staffIndex, entry, ink, measure, firstOfLine);
    if (m_endingLines) m_truth.NoteEndingLine(entry, ink, measure);
  }

  void DrawTitle(const std::string& text, int styleIndex, int32_t y) override {
    const CInkWatch watch(m_truth.Page(), m_truth.Page().rect());
    CScoreLayoutPainter::DrawTitle(text, styleIndex, y);
    m_truth.NotePageText(text, watch.NewInk());
  }

  void DrawComposer(const std::string& text, int styleIndex, int32_t rightX, int32_t y) override {
    const CInkWatch watch(m_truth.Page(), m_truth.Page().rect());
    CScoreLayoutPainter::DrawComposer(text, styleIndex, rightX, y);
    m_truth.NotePageText(text, watch.NewInk());
  }

 private:
  CTruthSymbolPainter& m_truth;
  bool m_endingLines;
};

// The truth has no class for bar numbers, and the corpus scores were made
// to be read without them: while the kit draws a page, the score's document
// shows none. Its option is set and put back without being stored.
class CWithoutBarNumbers {
 public:
  explicit CWithoutBarNumbers(const CScore& score) {
    IScoreDocument* document = score.GetDocument();
    const TPropertySet* options = document ? document->GetOptions().GetPrefSet() : nullptr;
    m_item =
        options
            ? dynamic_cast<CPropertyItem_int*>(options->FindItem(nv::opt::kMeasureNumberAppearance))
            : nullptr;
    if (!m_item) return;
    m_saved = m_item->GetValue();
    m_item->SetValue(0);
  }
  ~CWithoutBarNumbers() {
    if (m_item) m_item->SetValue(m_saved);
  }
  CWithoutBarNumbers(const CWithoutBarNumbers&) = delete;
  CWithoutBarNumbers& operator=(const CWithoutBarNumbers&) = delete;

 private:
  CPropertyItem_int* m_item = nullptr;
  int32_t m_saved = 0;
};

// The boxes of the truth's symbols of page number `pageNumber` moved to
// where `turn` puts the points of the page, `degrees` turned, on a page of
// `width` by `height`.
template <typename Turn>
void TurnTruth(std::vector<TTruthSymbol>& truth, int pageNumber, double degrees, int32_t width,
               int32_t height, const Turn& turn) {
  // Ties, slurs and tuplets name their chords by the x of a head's centre:
  // once turned, they name the turned head.
  std::map<std::pair<int, int32_t>, size_t> heads;
  for (size_t i = 0; i < truth.size(); ++i)
    if (const TTruthSymbol& s = truth[i]; s.page == pageNumber && s.kind == kNoteClass)
      heads.emplace(std::make_pair(s.staff, s.box.CentreX()), i);
  for (TTruthSymbol& symbol : truth) {
    if (symbol.page != pageNumber) continue;
    if (symbol.kind == kPageClass) {
      symbol.box = {0, 0, width, height};
      symbol.Set("rotation", std::to_string(degrees));
      continue;
    }
    // A syllable's x is its chord's: it turns with the page too (taken at
    // the syllable's height, a few pixels from the head's own turn).
    if (symbol.Find("x")) symbol.Set("x", turn(symbol.Number("x"), symbol.box.CentreY()).first);
    TBox box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const int32_t x : {symbol.box.left, symbol.box.right})
      for (const int32_t y : {symbol.box.top, symbol.box.bottom}) {
        const auto [col, row] = turn(x, y);
        box = {std::min(box.left, col), std::min(box.top, row), std::max(box.right, col),
               std::max(box.bottom, row)};
      }
    symbol.box = box;
  }
  for (TTruthSymbol& symbol : truth) {
    if (symbol.page != pageNumber ||
        (symbol.kind != kTieClass && symbol.kind != kSlurClass && symbol.kind != kTupletClass))
      continue;
    for (const char* key : {"start", "end"})
      if (const auto head = heads.find({symbol.staff, symbol.Number(key, -1)}); head != heads.end())
        symbol.Set(key, truth[head->second].box.CentreX());
  }
}

// The turn by `degrees` about the centre, grown to hold every corner.
QTransform PaperTurn(double degrees) {
  return QTransform().rotate(degrees);
}

// Where TurnGrayPage takes the points of a page of `width` by `height`.
QTransform GrayTurn(double degrees, int32_t width, int32_t height) {
  return QImage::trueMatrix(PaperTurn(degrees), width, height);
}

}  // namespace

TImagePtr DrawBilevelPage(CScore& score, int part, int page, int dpi,
                          std::vector<TTruthSymbol>* truth, std::string* error, bool endingLines,
                          double degrees) {
  const CWithoutBarNumbers withoutBarNumbers(score);
  render::TPageRenderRequest request;
  request.part = part;
  request.page = page;
  request.scalePercent = dpi * 100.0 / render::kScreenDotsPerInch;
  QImage drawn;
  if (!truth && !endingLines) {
    if (!render::RenderPage(score, request, drawn, error)) return nullptr;
  } else {
    const int pages = render::CountPages(score, part);
    if (page < 0 || page >= pages) {
      if (error)
        *error = "page " + std::to_string(page + 1) + " is not among the " + std::to_string(pages) +
                 " pages";
      return nullptr;
    }
    const CSize size = render::GetPageImageSize(score, request);
    drawn = QImage(std::max(1, size.cx), std::max(1, size.cy), QImage::Format_RGB32);
    drawn.fill(Qt::white);
    std::vector<TTruthSymbol> symbols;
    CTruthSymbolPainter symbolPainter(&score.GetTextStyles(), drawn, page + 1, symbols);
    CTruthLayoutPainter layoutPainter(symbolPainter, &score.GetTextStyles(), endingLines);
    {
      QPainter painter(&drawn);
      render::DrawPageWith(score, request, painter, symbolPainter, layoutPainter);
    }
    symbolPainter.DrawEndingLines(drawn);
    symbolPainter.FinishPage();
    if (truth) {
      // Page order: staff by staff, left to right within each.
      const auto pageOrder = [](const TTruthSymbol& a, const TTruthSymbol& b) {
        if (a.staff != b.staff) return a.staff < b.staff;
        const bool aStaff = a.kind == kStaffClass, bStaff = b.kind == kStaffClass;
        if (aStaff != bStaff) return aStaff;
        return a.box.left < b.box.left;
      };
      std::stable_sort(symbols.begin(), symbols.end(), pageOrder);
      TTruthSymbol sheet{kPageClass, page + 1, 0, {0, 0, drawn.width(), drawn.height()}, {}};
      sheet.Set("dpi", dpi);
      truth->push_back(std::move(sheet));
      truth->insert(truth->end(), symbols.begin(), symbols.end());
    }
  }
  QImage gray = drawn.convertToFormat(QImage::Format_Grayscale8);
  if (degrees != 0) {
    const QTransform turn = GrayTurn(degrees, gray.width(), gray.height());
    gray = TurnGrayPage(gray, degrees);
    // A box's corner pixel goes where the turn takes the pixel's centre.
    if (truth)
      TurnTruth(*truth, page + 1, degrees, gray.width(), gray.height(), [&](int32_t x, int32_t y) {
        const QPointF at = turn.map(QPointF(x + 0.5, y + 0.5));
        return std::make_pair(static_cast<int32_t>(std::lround(at.x() - 0.5)),
                              static_cast<int32_t>(std::lround(at.y() - 0.5)));
      });
  }
  TImagePtr result(CreateBilevelImage(gray.height(), gray.width()));
  if (!result) {
    if (error) *error = "no memory for the page";
    return nullptr;
  }
  SetImageXDpi(result.get(), dpi);
  SetImageYDpi(result.get(), dpi);
  for (int32_t y = 0; y < gray.height(); ++y) {
    const uchar* line = gray.constScanLine(y);
    uint8_t* row = pixels::Row(result.get(), y);
    for (int32_t x = 0; x < gray.width(); ++x)
      if (line[x] < 128) pixels::SetBit(row, x);
  }
  return result;
}

QImage TurnGrayPage(const QImage& gray, double degrees) {
  const QImage turned = gray.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .transformed(PaperTurn(degrees), Qt::SmoothTransformation);
  QImage page(turned.size(), QImage::Format_Grayscale8);
  for (int y = 0; y < turned.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(turned.constScanLine(y));
    uchar* to = page.scanLine(y);
    // Premultiplied gray laid on white paper: what the turn left
    // uncovered is paper.
    for (int x = 0; x < turned.width(); ++x)
      to[x] = static_cast<uchar>(std::min(255, qGray(from[x]) + 255 - qAlpha(from[x])));
  }
  return page;
}

TImagePtr TurnPage(const TImage* page, double degrees, std::vector<TTruthSymbol>* truth,
                   int pageNumber) {
  TImage turned;
  if (RotateAnyAngle(1, &turned, page, degrees) != 0) return nullptr;
  TImagePtr result(AllocImage());
  const bool copied = result && CopyImage(result.get(), &turned) == 0;
  FreeImageDib(&turned);
  if (!copied) return nullptr;
  if (!truth) return result;
  // The forward form of the mapping the turn samples with.
  const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const int32_t halfW = GetImageWidth(page) / 2, halfH = GetImageHeight(page) / 2;
  const int32_t width = GetImageWidth(result.get()), height = GetImageHeight(result.get());
  const int32_t halfW2 = width / 2, halfH2 = height / 2;
  TurnTruth(*truth, pageNumber, degrees, width, height, [&](int32_t x, int32_t y) {
    const double u = x - halfW, v = y - halfH;
    return std::make_pair(static_cast<int32_t>(std::lround(halfW2 + c * u - s * v)),
                          static_cast<int32_t>(std::lround(halfH2 + s * u + c * v)));
  });
  return result;
}

namespace {

// The ink around every pixel weighed 1 2 1 across and down (16 for a pixel
// inside ink): a blur that keeps a line one pixel wide at half weight.
std::vector<uint8_t> BlurredInk(const TImage* page) {
  const int32_t w = GetImageWidth(page), h = GetImageHeight(page);
  std::vector<uint8_t> across(static_cast<size_t>(w) * h), weights(across.size());
  const auto ink = [&](const uint8_t* row, int32_t x) {
    return x >= 0 && x < w && pixels::GetBit(row, x) ? 1 : 0;
  };
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = pixels::Row(page, y);
    uint8_t* out = &across[static_cast<size_t>(y) * w];
    for (int32_t x = 0; x < w; ++x)
      out[x] = static_cast<uint8_t>(ink(row, x - 1) + 2 * ink(row, x) + ink(row, x + 1));
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y) * w + x;
      const int32_t above = y > 0 ? across[at - w] : 0, below = y + 1 < h ? across[at + w] : 0;
      weights[at] = static_cast<uint8_t>(above + 2 * across[at] + below);
    }
  return weights;
}

int32_t RunLength(const TImage* page, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t limit) {
  const int32_t w = GetImageWidth(page), h = GetImageHeight(page);
  int32_t n = 0;
  for (int32_t i = x, j = y; i >= 0 && j >= 0 && i < w && j < h && n < limit; i += dx, j += dy, ++n)
    if (!pixels::GetBit(pixels::Row(page, j), i)) break;
  return n;
}

}  // namespace

void DegradePage(TImage* page, int level, uint32_t seed) {
  level = std::clamp(level, 0, kMaxDegradeLevel);
  if (level == 0 || !page || GetImageType(page) != kImageBilevel) return;
  CSeededRandom random(seed);
  const int32_t w = GetImageWidth(page), h = GetImageHeight(page);
  const int32_t dpi = std::max(GetImageXDpi(page), 72);
  // Blur, then threshold at a level of the seed's choice: below one half
  // the strokes grow, above it they shrink (and lines a pixel wide break
  // up); edge pixels get a share of noise so that the edges come out
  // ragged.
  constexpr int32_t kFull = 16;
  const double threshold = 0.5 + (random.Unit() * 0.1 - 0.08) * level;
  const double noise = 0.05 * level;
  const std::vector<uint8_t> weights = BlurredInk(page);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = pixels::Row(page, y);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t weight = weights[static_cast<size_t>(y) * w + x];
      if (weight == 0 || weight == kFull) continue;
      const double share = static_cast<double>(weight) / kFull + (random.Unit() - 0.5) * noise;
      pixels::PutBit(row, x, share >= threshold);
    }
  }
  // Specks of dust, more and larger the stronger the wear.
  const double pageShare = static_cast<double>(w) * h / (2480.0 * 3508.0);
  const int32_t specks = static_cast<int32_t>(150 * level * pageShare);
  for (int32_t i = 0; i < specks; ++i) {
    const int32_t cx = random.Below(w), cy = random.Below(h),
                  radius = random.Below(level * dpi / 300 + 1) + 1;
    for (int32_t dy = -radius; dy <= radius; ++dy)
      for (int32_t dx = -radius; dx <= radius; ++dx)
        if (dx * dx + dy * dy <= radius * radius && cx + dx >= 0 && cx + dx < w && cy + dy >= 0 &&
            cy + dy < h)
          pixels::SetBit(pixels::Row(page, cy + dy), cx + dx);
  }
  // Thin lines broken: a gap across a thin horizontal or vertical stroke
  // found at a random ink pixel.
  const int32_t thin = std::max(2, 5 * dpi / 300);
  const int32_t breaks = static_cast<int32_t>(400 * level * pageShare);
  for (int32_t i = 0, tries = 0; i < breaks && tries < 200 * breaks; ++tries) {
    const int32_t x = random.Below(w), y = random.Below(h);
    if (!pixels::GetBit(pixels::Row(page, y), x)) continue;
    const int32_t up = RunLength(page, x, y, 0, -1, thin + 1),
                  down = RunLength(page, x, y, 0, 1, thin + 1);
    const int32_t left = RunLength(page, x, y, -1, 0, 4 * thin),
                  right = RunLength(page, x, y, 1, 0, 4 * thin);
    const bool horizontal = up + down - 1 <= thin && left + right - 1 >= 4 * thin;
    const bool vertical = left + right - 1 <= thin && up + down - 1 >= 4 * thin;
    if (!horizontal && !vertical) continue;
    const int32_t gap = 1 + random.Below(level * dpi / 300 + 1);
    const int32_t left0 = horizontal ? x : x - left + 1, top0 = horizontal ? y - up + 1 : y;
    const int32_t width = horizontal ? gap : left + right - 1,
                  height = horizontal ? up + down - 1 : gap;
    FillImageRect(page, left0, top0, width, height, 0);
    ++i;
  }
}

}  // namespace nv::recogkit
