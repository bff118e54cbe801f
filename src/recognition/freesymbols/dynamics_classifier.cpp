/*
 * Decides which dynamic or pedal mark, if any, a box on the page shows, and hands the box to that
 * mark's own list of items. Classify drives the rest: FitToInk moves the edges to the ink,
 * MeasureMoments turns the result into numbers, and Nearest carries the best distance from one
 * group of marks to the next. A winning p or f gets a second try through GiveDoubled, which
 * repeats fit, measure and comparison on a wider box. What m_seen and the marks already hold
 * refuses later boxes, so the order of calls affects the outcome.
 */
#include "recognition/freesymbols/dynamics_classifier.h"

#include <algorithm>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/freesymbols/shape_moments.h"

using namespace nv::recognition;

namespace {

// Nearest compares strictly, so a distance of 79 can win and 80 cannot.
constexpr int kDynamicsAcceptance = 80;

// One run lookup is enough: the column is blank only if the run at `top` is white and reaches
// `bottom`.
bool FitColumnHasInk(const CRunImage& image, int x, int top, int bottom) {
  if (x < 0 || x >= image.Width()) return false;
  int start = top, end = top;
  const bool white = image.GetColumnRunAt(x, &start, &end);
  return !white || end < bottom;
}

// Whether row y holds ink in [left, right); `single` receives the width
// of its only black run there, or -1 when it has more than one.
bool FitRowHasInk(const CRunImage& image, int y, int left, int right, int* single = nullptr) {
  if (y < 0 || y >= image.Height()) return false;
  int runs = 0, width = 0;
  for (int x = std::max(left, 0); x < right;) {
    int start = x, end = x;
    const bool white = image.GetRowRunAt(&start, &end, y);
    // A run that does not advance would loop forever.
    if (end <= x) break;
    if (!white) {
      ++runs;
      // Counted from x, not from the run's start, so ink outside [left, right) adds nothing to the
      // width.
      width = std::min(end, right) - x;
    }
    x = end;
  }
  if (single) *single = runs == 1 ? width : -1;
  return runs > 0;
}

}  // namespace

CDynamicsRegionClassifier::CDynamicsRegionClassifier(const CRunImage& image,
                                                     const TStaveTable& table,
                                                     CLocPageLocalizer& localizer, bool pedals)
    : m_image(image),
      m_seen(&localizer, ESymbolMark::kPPPP),
      m_localizer(localizer),
      m_pedals(pedals) {
  SetStaveTable(table);
}

// Keeps the table's address, so the table must outlive its use here. Boxes in m_seen stay
// remembered; only Clear drops them.
void CDynamicsRegionClassifier::SetStaveTable(const TStaveTable& table) {
  m_table = &table;
  for (int k = 0; k < kSymbolMarks; ++k) {
    m_candidates[static_cast<size_t>(k)] = &m_localizer.Symbol(static_cast<ESymbolMark>(k));
    m_candidates[static_cast<size_t>(k)]->SetStaveTable(&table);
  }
  m_acceptanceLimit = kDynamicsAcceptance;
}

// Marks already handed out stay with the localizer's symbols, so MeetsFoundMark still refuses
// boxes over them afterwards.
void CDynamicsRegionClassifier::Clear() {
  m_seen.RemoveAll();
  m_tried = m_repeated = 0;
}

// A stave outside the table yields 0, which FitToInk takes as a refusal before it indexes the
// records.
int CDynamicsRegionClassifier::GapOf(int stave) const {
  if (!m_table || stave < 0 || stave >= std::min(m_table->count, kMaxStaves)) return 0;
  return m_table->records[stave].lineGap;
}

bool CDynamicsRegionClassifier::MeetsFoundMark(const CRect& box) const {
  for (const CSymbol* mark : m_candidates) {
    // A fresh copy for each mark keeps whatever FindOverlap does to the rectangle from the caller
    // and the next mark.
    CRect probe = box;
    if (mark->FindOverlap(probe)) return true;
  }
  return false;
}

CSymbol* CDynamicsRegionClassifier::Nearest(std::initializer_list<ESymbolMark> marks,
                                            const CRect& box, int stave,
                                            const TSymbolMeasure& measure, int& best,
                                            CSymbol* winner) const {
  for (ESymbolMark mark : marks) {
    CSymbol* symbol = m_candidates[static_cast<size_t>(mark)];
    // A negative distance means the mark declines the box.
    const int d = symbol->Match(box, stave, measure);
    // Of equal distances the mark asked first keeps the box.
    if (d >= 0 && d < best) {
      best = d;
      winner = symbol;
    }
  }
  return winner;
}

bool CDynamicsRegionClassifier::Classify(CRect& box, int stave) {
  ++m_tried;
  if (m_seen.HasItemContaining(box, stave)) {
    ++m_repeated;
    return false;
  }
  if (MeetsFoundMark(box)) return false;
  CRect fitted = box;
  if (!FitToInk(fitted, stave)) {
    // A failed fit may already have moved the edges, so what is remembered is the extent reached,
    // not the box passed in.
    m_seen.AddRect(stave, fitted);
    return false;
  }
  if (MeetsFoundMark(fitted)) return false;
  // Stored before matching, so a box that no mark wants is not measured again either.
  m_seen.AddRect(stave, fitted);
  const TSymbolMeasure measure = MeasureMoments(fitted);
  int best = m_acceptanceLimit;
  using M = ESymbolMark;
  CSymbol* winner =
      Nearest({M::kPPPP, M::kPPP, M::kPP, M::kP}, fitted, stave, measure, best, nullptr);
  // A p whose neighbour letter was cut off into a box of its own: the box
  // doubled to the left may be pp, mp or fp.
  if (winner && winner->Mark() == M::kP && GiveDoubled({M::kPP, M::kMP, M::kFP}, fitted, stave)) {
    box = fitted;
    return true;
  }
  // `best` still holds the p group's distance, so with a p at 40 one of these marks needs 39 or
  // less.
  winner = Nearest({M::kMP, M::kFP, M::kMF, M::kF, M::kFF, M::kFFF, M::kFFFF, M::kSF, M::kSFZ},
                   fitted, stave, measure, best, winner);
  if (m_pedals) winner = Nearest({M::kPed, M::kStar}, fitted, stave, measure, best, winner);
  if (!winner || best >= kDynamicsAcceptance) return false;
  // Likewise an f whose m stands apart.
  if (winner->Mark() == M::kF && GiveDoubled({M::kMF}, fitted, stave)) {
    box = fitted;
    return true;
  }
  winner->AddRect(stave, fitted);
  box = fitted;
  return true;
}

bool CDynamicsRegionClassifier::GiveDoubled(std::initializer_list<ESymbolMark> marks, CRect& box,
                                            int stave) {
  const int w = box.right - box.left;
  // A box from 100 to 120 becomes 80 to 120. `box` is written only on success, so the caller can
  // still use the single letter.
  CRect doubled(box.left - w, box.top, box.right, box.bottom);
  FitToInk(doubled, stave);
  int best = kDynamicsAcceptance;
  CSymbol* nearest = Nearest(marks, doubled, stave, MeasureMoments(doubled), best, nullptr);
  if (!nearest) return false;
  nearest->AddRect(stave, doubled);
  box = doubled;
  return true;
}

TSymbolMeasure CDynamicsRegionClassifier::MeasureMoments(const CRect& box) const {
  if (m_measure) return m_measure(box);
  CShapeMoments moments(m_image);
  moments.Compute(box.left, box.top, box.right, box.bottom);
  TSymbolMeasure measure;
  const double values[6] = {moments.GetHu1(), moments.GetHu2(), moments.GetHu3(),
                            moments.GetHu4(), moments.GetHu5(), moments.GetHu6()};
  // Scaled to thousandths and cut toward zero: 0.3127 becomes 312.
  for (size_t k = 0; k < 6; ++k) measure.invariants[k] = static_cast<int32_t>(values[k] * 1000);
  measure.blackCount = moments.BlackCount();
  return measure;
}

bool CDynamicsRegionClassifier::FitToInk(CRect& box, int stave) const {
  const int g = GapOf(stave);
  if (!m_table || g <= 0 || m_table->count <= 0) return false;
  const int cx = (box.left + box.right) / 2;
  const auto linesAt = [cx](const TStaveRecord& record) {
    // Slot 0 passes in the x at which the lines are wanted; slots 1 to 5 are read as the heights
    // of the top to bottom lines.
    std::array<int32_t, 6> lines{cx};
    TStaveTableRef::GetStaffLinesAt(lines.data(), record);
    return lines;
  };
  const int last = std::min(m_table->count, kMaxStaves) - 1;
  const TStaveRecord& first = m_table->records[0];
  const TStaveRecord& lastStave = m_table->records[last];
  // With a line gap of 20, a box ending more than 80 pixels above the first stave's top line is
  // refused.
  if (box.bottom < linesAt(first)[1] - 4 * first.lineGap) return false;
  if (box.top > linesAt(lastStave)[5] + 4 * lastStave.lineGap) return false;
  box.left = std::max<int>(box.left, 0);
  box.top = std::max<int>(box.top, 0);
  box.right = std::min<int>(box.right, m_image.Width());
  box.bottom = std::min<int>(box.bottom, m_image.Height());
  if (box.right <= box.left || box.bottom <= box.top) return false;
  while (!FitColumnHasInk(m_image, box.left, box.top, box.bottom))
    if (++box.left >= box.right) return false;
  // With a gap of 20, growth may reach 80 pixels either way and fails at 81.
  const int most = 4 * g;
  const auto tooLarge = [&box, most] {
    return box.right - box.left > most || box.bottom - box.top > most;
  };
  const auto growTop = [&]() {
    int single = 0;
    while (FitRowHasInk(m_image, box.top - 1, box.left, box.right, &single)) {
      // A lone thin stroke above (a stem or a hairpin's end) is not part
      // of the mark.
      if (single >= 0 && single < 0.2 * g) break;
      --box.top;
      if (tooLarge()) return false;
    }
    return true;
  };
  while (FitColumnHasInk(m_image, box.right, box.top, box.bottom)) {
    ++box.right;
    if (tooLarge()) return false;
  }
  while (FitColumnHasInk(m_image, box.left - 1, box.top, box.bottom)) {
    --box.left;
    if (tooLarge()) return false;
  }
  while (FitRowHasInk(m_image, box.bottom, box.left, box.right)) {
    ++box.bottom;
    if (tooLarge()) return false;
  }
  if (!growTop()) return false;
  // `stave` is a valid index here, because GapOf gave a positive gap for it.
  const int bottomLine = linesAt(m_table->records[stave])[5];
  // Touching the line is allowed: with the line at 200, a box from 190 to 210 fails but one
  // starting at 200 passes.
  if (box.top < bottomLine && bottomLine < box.bottom) return false;
  const TRunProfile rows = RowProfileOf(m_image, box.left, box.top, box.right, box.bottom);
  int lastEmpty = -1;
  for (int y = 0; y < static_cast<int>(rows.values.size()) / 2; ++y)
    if (rows.values[static_cast<size_t>(y)] == 0) lastEmpty = y;
  // Ink above the last blank row of the upper half is cut off as separate. With blanks at rows 4
  // and 9 of 30, the top moves down 9 and the loop below then steps past the blank row itself.
  // Blank rows in the lower half do not split the box.
  if (lastEmpty >= 0) box.top += lastEmpty;
  while (box.top < box.bottom && !FitRowHasInk(m_image, box.top, box.left, box.right)) ++box.top;
  while (box.bottom > box.top && !FitRowHasInk(m_image, box.bottom - 1, box.left, box.right))
    --box.bottom;
  // The rows have changed since the first pass, so the column to the right may now hold ink.
  while (FitColumnHasInk(m_image, box.right, box.top, box.bottom)) {
    ++box.right;
    if (tooLarge()) return false;
  }
  while (!FitColumnHasInk(m_image, box.right - 1, box.top, box.bottom))
    if (--box.right <= box.left) return false;
  // A right edge that moved out can bring ink into the row above, so the top is tried once more.
  if (!growTop()) return false;
  return box.bottom - box.top >= g;
}
