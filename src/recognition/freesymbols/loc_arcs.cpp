#include "recognition/freesymbols/loc_arcs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "options/option_ids.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/run_image.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/freesymbols/run_stretch.h"
#include "recognition/staffsigns/loc_stem_store.h"

using nv::recognition::ColumnStretchAt;
using nv::recognition::kArcTie;
using nv::recognition::RowStretchAt;

CLocArcs::CLocArcs(CRunImage& image, CLocPageLocalizer& localizer)
    : m_image(image), m_localizer(localizer) {}

CLocArcs::~CLocArcs() {
  Reset();
}

void CLocArcs::Reset() {
  m_arcs.clear();
  m_pieces.clear();
  m_tuplets.clear();
  m_endings.clear();
  m_table = nullptr;
  m_record = nullptr;
  m_stave = 0;
  m_staveCount = 0;
}

// --- Stave quantities

int CLocArcs::UsableStaves(const TStaveTable& table) const {
  return std::clamp(table.count, 0,
                    std::min(nv::recognition::kMaxStaves, m_localizer.CountStemStores()));
}

bool CLocArcs::SelectStave(const TStaveTable& table, int stave) {
  m_table = &table;
  m_staveCount = UsableStaves(table);
  if (stave < 0 || stave >= m_staveCount) return false;
  const CLocStaveParams& params = m_localizer.GetStave(stave).Params();
  if (!params.IsValid() || table.records[stave].sampleCount < 1) return false;
  m_params = params;
  m_stave = stave;
  m_record = &table.records[stave];
  m_lineGap = m_record->lineGap > 0 ? m_record->lineGap : params.GetLineGap();
  m_lineWeight = m_record->lineInk;
  m_staveHeight = params.GetHeight();
  m_noteheadWidth = std::max(params.GetMeanB(), 1);
  m_halfNoteheadWidth = m_noteheadWidth / 2;
  m_cut = std::max(params.GetCut(), 1);
  return true;
}

int CLocArcs::TopLineAt(int x) const {
  if (!m_record) return 0;
  return static_cast<int>((x - m_record->left) * m_params.GetDrift()) + m_record->First().y[0];
}

int CLocArcs::BottomLineAt(int x) const {
  return TopLineAt(x) + m_staveHeight;
}

int CLocArcs::TopLineOf(int stave, int x) const {
  if (stave == m_stave) return TopLineAt(x);
  int32_t lines[6] = {x};
  TStaveTableRef::GetStaffLinesAt(lines, m_table->records[stave]);
  return lines[1];
}

int CLocArcs::BottomLineOf(int stave, int x) const {
  if (stave == m_stave) return BottomLineAt(x);
  int32_t lines[6] = {x};
  TStaveTableRef::GetStaffLinesAt(lines, m_table->records[stave]);
  return lines[5];
}

bool CLocArcs::OptionSet(int32_t id) const {
  return m_localizer.Engine().RecognitionOptions().IsSet(id);
}

// --- Pixel access

bool CLocArcs::IsBlack(int x, int y) const {
  int s = 0, e = 0;
  return RowStretchAt(m_image, x, y, s, e);
}

bool CLocArcs::RowRun(int x, int y, int* start, int* end) const {
  return RowStretchAt(m_image, x, y, *start, *end);
}

bool CLocArcs::ColumnRun(int x, int y, int* start, int* end) const {
  return ColumnStretchAt(m_image, x, y, *start, *end);
}

bool CLocArcs::IsThinAt(int x, int y) const {
  int s = 0, e = 0;
  return ColumnRun(x, y, &s, &e) && e - s < m_cut;
}

int CLocArcs::RowRunLength(int x, int y) const {
  int s = 0, e = 0;
  return RowRun(x, y, &s, &e) ? e - s : 0;
}

// --- The find pass

void CLocArcs::FindAll(const TStaveTable& table) {
  m_table = &table;
  const int staves = UsableStaves(table);
  for (int k = 0; k < staves; ++k) {
    if (!SelectStave(table, k)) continue;
    ScanStaveZone(StaveZone(k));
  }
  for (int k = 0; k < staves; ++k)
    if (SelectStave(table, k)) {
      JoinPiecesOfOneCurve();
      ExtendEndsAcrossCracks();
      // A piece carried across its crest keeps the far end its trace found.
      ArmPiecesAcrossCracks();
    }
  // Only with every piece joined do two traces of one line show it whole.
  for (int k = 0; k < staves; ++k)
    if (SelectStave(table, k)) DropOppositeTracesOfOneLine();
  DropTracesAlongBeams();
  RemoveFalseArcs();
  if (OptionSet(nv::opt::kRecogTriplets)) {
    CompleteTuplets();
    FindBeamTuplets();
  }
}

CRect CLocArcs::StaveZone(int stave) const {
  const TStaveRecord& record = m_table->records[stave];
  const int l = record.left;
  int top = 0, bottom = 0;
  if (stave > 0)
    top = (BottomLineOf(stave - 1, l) + TopLineOf(stave, l)) / 2;
  else
    top = std::max(TopLineOf(stave, l) - 2 * m_staveHeight, 0);
  if (stave + 1 >= m_staveCount)
    bottom = std::min(BottomLineOf(stave, l) + 2 * m_staveHeight, m_image.Height());
  else
    bottom = (BottomLineOf(stave, l) + TopLineOf(stave + 1, l)) / 2;
  return CRect(std::max(record.left, 0), top, std::min<int>(record.right, m_image.Width()), bottom);
}

void CLocArcs::ScanStaveZone(const CRect& zone) {
  if (zone.IsRectEmpty()) return;
  const TRunProfile profile = RowProfileOf(m_image, zone.left, zone.top, zone.right, zone.bottom);
  if (profile.Size() < zone.Height()) return;
  // Our engraving draws an ending as a hook with a line two spaces long;
  // on a turned page that line steps a row every few columns, in runs
  // shorter than a notehead. Pieces over half a notehead are offered to
  // the ending search alone.
  const int shortest = OptionSet(nv::opt::kRecogEndings) ? m_noteheadWidth / 2 : m_noteheadWidth;
  std::vector<TArcSegment> staircases;
  const auto scanRow = [&](int y, bool topDown) {
    // A row of a staircase holds runs of half a notehead and more.
    const int sparse = std::min(topDown ? shortest : m_noteheadWidth, m_halfNoteheadWidth);
    if (profile[y - zone.top] <= sparse) return;
    const TRunLine line = m_image.GetRowRecord(y);
    if (!line) return;
    for (int pair = 0; pair < line.PairCount(); ++pair) {
      const int s = std::max(line.Start(pair), static_cast<int>(zone.left));
      const int e = std::min(line.End(pair), static_cast<int>(zone.right));
      if (line.End(pair) <= zone.left) continue;
      if (line.Start(pair) >= zone.right) break;
      if (e - s > (topDown ? shortest : m_noteheadWidth)) ExamineSegment({s, y, e, topDown});
      if (e - s <= m_noteheadWidth && IsStaircaseAtLineEnd({s, y, e, topDown}))
        staircases.push_back({s, y, e, topDown});
    }
  };
  for (int y = zone.top; y < zone.bottom; ++y) scanRow(y, true);
  for (int y = zone.bottom - 1; y > zone.top; --y) scanRow(y, false);
  // Last, when the wedges whose legs step so too are known.
  for (const TArcSegment& run : staircases) ExamineStaircase(run);
}

bool CLocArcs::OnStaffLine(int x, int row) const {
  int32_t lines[6] = {x};
  TStaveTableRef::GetStaffLinesAt(lines, *m_record);
  const int tolerance = StaffLineTolerance();
  return std::any_of(lines + 1, lines + 6,
                     [&](int32_t y) { return std::abs(y - row) <= tolerance; });
}

bool CLocArcs::TouchesStaffLine(const TArcSegment& segment) const {
  return OnStaffLine(segment.MiddleX(), segment.row);
}

bool CLocArcs::InFoundMiddle(const TArcSegment& segment) const {
  return std::any_of(m_arcs.begin(), m_arcs.end(), [&](const auto& arc) {
    const CRect& m = arc->middle;
    return segment.row >= m.top && segment.row <= m.bottom && segment.left < m.right &&
           segment.right > m.left;
  });
}

void CLocArcs::ExamineSegment(const TArcSegment& segment) {
  if (TouchesStaffLine(segment) || InFoundMiddle(segment)) return;
  if (segment.topDown && OptionSet(nv::opt::kRecogEndings)) FindEnding(segment);
  // A piece no longer than a notehead is offered to the ending search alone.
  if (segment.right - segment.left <= m_noteheadWidth) return;
  if (segment.topDown && OptionSet(nv::opt::kRecogTriplets)) TryTupletBracket(segment);
  if (FindCrescendo(segment) || FindDecrescendo(segment)) return;
  FindArcAtSegment(segment);
}

bool CLocArcs::FindArcAtSegment(const TArcSegment& segment) {
  const CRect rect(segment.left, segment.row, segment.right, segment.row + 1);
  if (IsOnTuplet(rect)) return false;
  const int x = segment.MiddleX();
  if (segment.row > TopLineAt(x) && segment.row < BottomLineAt(x)) {
    CRect onClef = rect;
    if (m_localizer.IsOnClef(onClef)) return false;
    return FindInnerArc(segment);
  }
  return IsThinSegment(segment) && FindOuterArc(segment);
}

void CLocArcs::Append(const CArcheInfo& record) {
  m_arcs.push_back(std::make_unique<CArcheInfo>(record));
}

// --- Clean-up

void CLocArcs::RemoveFalseArcs() {
  std::vector<bool> gone(m_arcs.size(), false);
  const auto middleTopLine = [&](const CArcheInfo& arc) {
    int32_t lines[6] = {arc.middle.left};
    if (m_table) TStaveTableRef::GetStaffLinesAt(lines, m_table->records[arc.stave]);
    return lines[1];
  };
  // A curve cut by a stem or a head is traced in halves, each kept with one
  // arm until the other joins it. One left alone is held to the test a half
  // outside the lines passes: the edge of a thin beam, straight and gently
  // sloping, is such a half.
  for (size_t i = 0; i < m_arcs.size() && m_table; ++i) {
    const CArcheInfo& arc = *m_arcs[i];
    if (arc.IsHairpin()) continue;
    const TStaveRecord& line = m_table->records[arc.stave];
    const int nw = std::max(m_localizer.GetStave(arc.stave).Params().GetMeanB(), 1);
    gone[i] = arc.IsShallowHalf(nw, line.right);
  }
  for (size_t i = 0; i < m_arcs.size(); ++i) {
    const CArcheInfo& arc = *m_arcs[i];
    if (gone[i] || arc.IsHairpin()) continue;
    // A curve over the first stave that opens downwards, above its lines,
    // is the top of a title letter or an ornament: so is what hangs under
    // it.
    if (arc.stave == 0 && arc.bulgeDown && m_table && arc.middle.bottom < middleTopLine(arc)) {
      for (size_t j = i + 1; j < m_arcs.size(); ++j) {
        const CArcheInfo& other = *m_arcs[j];
        if (gone[j] || other.IsHairpin() || other.bulgeDown) continue;
        if (other.middle.bottom < arc.middle.bottom && other.middle.left > arc.leftEnd.x &&
            other.middle.right < arc.rightEnd.x)
          gone[j] = true;
      }
      gone[i] = true;
      continue;
    }
    // Two opposite curves meeting at both sides close a loop: an O or a
    // digit.
    for (size_t j = i + 1; j < m_arcs.size(); ++j) {
      const CArcheInfo& other = *m_arcs[j];
      if (gone[j] || other.IsHairpin() || other.bulgeDown == arc.bulgeDown) continue;
      const auto near = [](CPoint a, CPoint b) { return std::hypot(a.x - b.x, a.y - b.y) < 10.0; };
      if (near(arc.leftEnd, other.leftEnd) || near(arc.rightEnd, other.rightEnd)) {
        gone[i] = gone[j] = true;
        break;
      }
    }
  }
  size_t k = 0;
  for (size_t i = 0; i < m_arcs.size(); ++i)
    if (!gone[i]) m_arcs[k++] = std::move(m_arcs[i]);
  m_arcs.resize(k);
}

// --- Queries

bool CLocArcs::IsCoveredHairpin(const CArcheInfo& hairpin) const {
  const auto area = [](const CRect& r) { return static_cast<int64_t>(r.Width()) * r.Height(); };
  const int64_t own = area(hairpin.bounds);
  // Of two equal boxes the one found first stays; otherwise each would
  // cover the other and the wedge would be lost.
  bool earlier = true;
  for (const auto& other : m_arcs) {
    if (other.get() == &hairpin) {
      earlier = false;
      continue;
    }
    if (other->kind != hairpin.kind) continue;
    const int64_t theirs = area(other->bounds);
    CRect common;
    if (theirs < own || (theirs == own && !earlier) ||
        !common.IntersectRect(hairpin.bounds, other->bounds))
      continue;
    if (2 * area(common) >= own && 2 * area(common) >= theirs) return true;
  }
  return false;
}

// --- Export

void CLocArcs::Export(CScoreBuilder& builder, int slot) {
  const auto skipped = [&](const CArcheInfo& arc) {
    return IsOnTuplet(arc.bounds) || m_localizer.IsOnRest(arc.bounds) ||
           (arc.IsHairpin() && IsCoveredHairpin(arc));
  };
  // Ties first: an arc that ties two heads is no slur, and the ties found
  // here keep a slur from being made of the arc between them.
  for (const auto& arc : m_arcs)
    if (!skipped(*arc)) arc->Export(builder, slot, false);
  for (const auto& arc : m_arcs) {
    if (arc->placed || arc->IsHairpin() || skipped(*arc)) continue;
    bool tieAbove = false, tieBelow = false;
    for (const auto& tie : m_arcs) {
      if (tie->kind != kArcTie || tie->stave != arc->stave) continue;
      if (tie->bounds.right <= arc->bounds.left || tie->bounds.left >= arc->bounds.right) continue;
      tieAbove = tieAbove || tie->middle.top < arc->middle.top;
      tieBelow = tieBelow || tie->middle.bottom > arc->middle.bottom;
    }
    arc->Export(builder, slot, !(tieAbove && tieBelow));
  }
  ExportTuplets(builder, slot);
  for (const auto& ending : m_endings) {
    if (!builder.SeekStaffByIndex(slot, ending->stave)) continue;
    CRect frame = ending->rect;
    if (m_localizer.IsOnGuitarFrame(frame)) continue;
    const CRect& r = ending->rect;
    builder.SetBarlineFlagsAt(slot, {r.left, r.top, r.right, r.bottom}, ending->startHook,
                              ending->endHook);
  }
}
