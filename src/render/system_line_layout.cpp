/*
 * Lays out one line of a score: a run of bars crossed by the staves shown in them. AddBar collects
 * the bars and takes the line's own spacing from the first; BuildStaffLines then makes a staff
 * line for each shown staff, and the layout passes write column offsets into m_bars, from which
 * the staff lines build their items. Arrange moves the painter down the line and rebuilds the
 * staff map, and Draw paints in layers. m_height is a cache in which 0 means not computed, so a
 * change of spacing must reset it. The edit methods change the model through the operation manager
 * and do not rebuild the staff lines or columns here.
 */
#include "render/system_line_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/layout_pools.h"
#include "notation/note_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "platform/string_ids.h"
#include "render/drawing_rules.h"
#include "render/layout_edit_context.h"
#include "render/layout_options.h"
#include "render/layout_painter.h"
#include "render/score_layout_painter.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"

namespace {

// A clef that changes with a later bar is drawn small, with half a staff
// space before the key signature.
int32_t ClefColumnWidth(const CStaffLineLayout& staffLine) {
  const int32_t unit = staffLine.GetStaffSpace();
  return CClefChunk::GetWidth(unit, true) + unit / 2;
}

// What the events at a bar's first position need left of it: accidentals
// (each as wide as a head, right-aligned at its column), grace notes with
// half a space before them, and for other events the two head widths the
// spacing of a bar leaves before its first event, which a bar never spaced
// lacks. The bar's content starts that much after the signatures, so none
// meets the barline or a sign.
int32_t LeadingRoom(const CMeasure& measure, int32_t unit) {
  int32_t room = 0;
  std::vector<CNoteChunk*> heads;
  for (const CMeasureChunk* chunk : measure.GetChunks()) {
    if (chunk->GetPosition() != 0 || chunk->GetTag() != tags::kVerticalEvent) continue;
    const auto* ve = static_cast<const CVerticalEventChunk*>(chunk);
    // A head counts as 9/8 of a staff space, and a grace head as half of that: with a unit of 16,
    // 18 and 9.
    const int32_t head = ve->IsGrace() ? unit * 9 / 16 : unit * 9 / 8;
    int32_t hanging = 0;
    heads.clear();
    ve->CollectNoteHeads(heads);
    // The offset counts in quarter heads, and a lower one hangs further left: with a head of 18,
    // an offset of -4 gives 18 + 18 = 36. The widest reach among the event's accidentals counts.
    for (const CNoteChunk* note : heads)
      if (note->GetAccidental() != 0)
        hanging = std::max(hanging, head - head * note->GetAccidentalOffset() / 4);
    // With a unit of 16 and no accidentals, a grace event needs 8 and another event 36. A bar with
    // nothing at position 0 keeps a room of 0.
    room = std::max(room, ve->IsGrace() ? unit / 2 + hanging : 2 * head + hanging);
  }
  return room;
}

// How much further than a single barline's stroke the strokes of a double
// or final barline reach right of the barline's x, in layout units: the
// edge gap after the barline counts from where they end. The painter's
// widths grow with its scale as layout units shrink, so at a scale of 100
// they come out in layout units.
int32_t BarlineReachBeyondSingle(int32_t kind) {
  // The right edge is that of the stroke ending furthest right, not of the last one listed, and
  // never less than 0.
  const auto rightEdge = [](int32_t type) {
    int32_t right = 0;
    for (const auto& [left, width] : drawing::BarlineShape(type, false, false, 0, 100.0).strokes)
      right = std::max(right, left + width);
    return right;
  };
  // The clamp keeps a kind that reaches less far than a single barline from pulling the columns
  // left.
  return std::max(0, rightEdge(kind) - rightEdge(CBarlineChunk::kSingle));
}

// Barline kinds with repeat dots: left, double and the two further repeat
// forms.
constexpr int32_t kRepeatKinds[] = {4, 6, 7, 8};
// Document option "Show part names:".
enum PartNames { kNamesAndShort = 0, kNamesOnly = 1, kPartNumbers = 2, kNoNames = 3 };
// Document option "Lyric Appearance": "Show and Print".
constexpr int32_t kLyricsShown = 0;

// An empty line has no first bar, so passing null through lets callers check the manager alone.
CSystemManager* ManagerOf(const CSystem* bar) {
  return bar ? bar->GetSystemManager() : nullptr;
}

}  // namespace

bool CSystemLineLayout::HasRepeatDots(int32_t barlineKind) {
  return std::find(std::begin(kRepeatKinds), std::end(kRepeatKinds), barlineKind) !=
         std::end(kRepeatKinds);
}

CSystemLineLayout::CSystemLineLayout(TLayoutPools& pools) : m_pools(pools) {
  m_staffLines.reserve(10);
  m_bars.reserve(10);
}

CSystemLineLayout::~CSystemLineLayout() {
  // The map holds only indexes into the pool, so the records must be handed back before those
  // indexes are lost.
  ReleaseStaffMap();
  m_staffLines.clear();
}

// ---------------------------------------------------------------- filling

void CSystemLineLayout::AddBar(CSystem* bar) {
  if (!bar) return;
  TBarEntry entry;
  entry.bar = bar;
  m_bars.push_back(entry);
  // Only the first bar sets the line's margins and indents; the same parameters of later bars are
  // ignored until a break makes one of them first. The pairing of parameter and member is not
  // obvious from the names: kParamSecondOffset is the right indent and kParamVerticalOffset the
  // label position. The setters below use the same pairs.
  if (m_bars.size() == 1) {
    m_lineMargin = bar->GetParam(CSystem::kParamSystemSpacing);
    m_leftIndent = bar->GetParam(CSystem::kParamLeftIndent);
    m_rightIndent = bar->GetParam(CSystem::kParamSecondOffset);
    m_labelX = bar->GetParam(CSystem::kParamVerticalOffset);
    m_spaceAbove = bar->GetParam(CSystem::kParamTopOffset);
  }
  if (static_cast<int>(m_shownStaves.size()) < bar->GetSlotCount())
    m_shownStaves.resize(static_cast<size_t>(bar->GetSlotCount()), false);
  // One bar that shows a staff is enough: a staff hidden in the first bar and shown in the third
  // gets a staff line for the whole line. Flags are only ever set here, never cleared.
  for (int i = 0; i < bar->GetSlotCount(); ++i)
    if (const CMeasure* measure = bar->GetMeasure(i); measure && measure->IsShown())
      m_shownStaves[static_cast<size_t>(i)] = true;
  m_height = 0;
  // Stored widths and indents come from files: sums saturate rather than wrap.
  m_barsWidth = SaturateToInt32(int64_t{m_barsWidth} + bar->GetStoredWidth());
}

void CSystemLineLayout::SetLineWidth(int32_t availableWidth) {
  // m_leftIndent may have been widened by FitIndentToLabels at the end of BuildStaffLines, so a
  // width set before that call does not take the widening into account.
  m_contentWidth = SaturateToInt32(int64_t{availableWidth} - m_leftIndent - m_rightIndent);
  // Without a positive stored width there is no ratio to scale by, and the bars keep their widths.
  if (m_barsWidth <= 0) return;
  // The bars share one factor, so their proportions hold: stored widths of 3000 and 5000 in a
  // content width of 10000 are scaled by 1.25.
  const double factor = static_cast<double>(m_contentWidth) / m_barsWidth;
  for (const TBarEntry& entry : m_bars) entry.bar->ScaleWidth(factor);
}

void CSystemLineLayout::BuildStaffLines() {
  // Placement records point at the staff lines, so they go first; otherwise they would refer to
  // destroyed objects.
  ReleaseStaffMap();
  m_staffLines.clear();
  CSystemManager* manager = ManagerOf(GetFirstBar());
  if (!manager) return;
  // A line in which no bar shows a staff still gets one, the first normal staff, so that there is
  // something to draw. IsLayoutEntryFlagged recognises such a staff later.
  if (std::none_of(m_shownStaves.begin(), m_shownStaves.end(), [](bool b) { return b; })) {
    int index = 0;
    if (manager->GetNormalStaff(0, &index)) {
      if (static_cast<int>(m_shownStaves.size()) <= index)
        m_shownStaves.resize(static_cast<size_t>(index) + 1, false);
      m_shownStaves[static_cast<size_t>(index)] = true;
    }
  }
  for (int i = 0; i < manager->GetStaffCount(); ++i) {
    const bool shown =
        i < static_cast<int>(m_shownStaves.size()) && m_shownStaves[static_cast<size_t>(i)];
    if (!shown) {
      // The measures of a hidden staff are marked as well, since an earlier layout may have left
      // them marked as laid out.
      for (const TBarEntry& entry : m_bars)
        if (CMeasure* measure = entry.bar->GetMeasure(i)) measure->SetInLayout(false);
      continue;
    }
    auto staffLine = std::make_unique<CStaffLineLayout>(manager->GetStaff(i), this, m_pools);
    for (const TBarEntry& entry : m_bars) {
      if (CMeasure* measure = entry.bar->GetMeasure(i)) {
        staffLine->AddMeasure(measure);
        measure->SetInLayout(true);
      }
    }
    m_staffLines.push_back(std::move(staffLine));
  }
  m_height = 0;
  // The order matters: the indent depends on how far brackets and braces reach, which is read from
  // the group flags completed here.
  SetStaffConnections();
  FitIndentToLabels();
}

void CSystemLineLayout::FitIndentToLabels() {
  const CSystem* first = GetFirstBar();
  if (!first) return;
  // Starting again from the stored indent keeps repeated calls from building on an indent widened
  // before.
  m_leftIndent = first->GetParam(CSystem::kParamLeftIndent);
  // The page is not known yet: the part's first line starts with its first
  // bar.
  const bool partStart = first->GetIndex() == 0;
  const CScore* score = first->GetScore();
  const int32_t names = layout::GetDocumentOption(score, nv::opt::kPartNames, kNamesOnly);
  bool labelled = false;
  int32_t widest = 0;
  for (const auto& staffLine : m_staffLines) {
    const std::string label = GetStaffLabel(*staffLine, names, partStart);
    if (label.empty()) continue;
    labelled = true;
    widest = std::max(widest, layout::MeasureStaffLabel(score ? &score->GetTextStyles() : nullptr,
                                                        label, partStart));
  }
  // Without a label the stored indent stands, even if it is narrower than the brackets and braces.
  if (!labelled) return;
  // From left to right: the label position, the widest label, one staff space and the group marks.
  // With 100, 300, 60 and 40 that makes 500.
  const int64_t needed =
      int64_t{std::max(0, m_labelX)} + widest + GetLargestStaffSpace() + GetGroupMarkReach();
  // The stored indent is the lower bound, so labels can only widen it: with 500 needed, 400
  // becomes 500 and 800 stays 800.
  m_leftIndent = static_cast<int32_t>(std::clamp<int64_t>(needed, m_leftIndent, INT32_MAX));
}

// Measures from the top of one staff line to the bottom of another. The spaces between them count,
// those above the first and below the last do not: two staves of height 400 with 100 below the
// upper and 200 above the lower span 1100. Negative spaces can bring the sum below 0, hence the
// clamp.
int32_t CSystemLineLayout::GetSpan(size_t first, size_t last) const {
  int64_t span = 0;
  for (size_t k = first; k <= last && k < m_staffLines.size(); ++k) {
    span += m_staffLines[k]->GetStaffHeight();
    if (k < last && k + 1 < m_staffLines.size())
      span += int64_t{m_staffLines[k]->GetSpaceBelow()} + m_staffLines[k + 1]->GetSpaceAbove();
  }
  return static_cast<int32_t>(std::clamp<int64_t>(span, 0, INT32_MAX));
}

int32_t CSystemLineLayout::GetGroupMarkReach() const {
  // The groups open and close as Draw finds them.
  int32_t reach = 0;
  // An index equal to the number of staff lines means that no brace is open.
  size_t braceOpen = m_staffLines.size();
  bool braceHasBracket = false;
  for (size_t k = 0; k < m_staffLines.size(); ++k) {
    const int32_t flags = m_staffLines[k]->GetGroupFlags();
    if (flags & kBracketBits) reach = std::max(reach, layout::kBracketReach);
    if (flags & (kBraceGroup * kGroupFirst)) {
      braceOpen = k;
      braceHasBracket = false;
    }
    // Checked before the brace closes, so that a bracket on its last staff still counts.
    if (braceOpen < m_staffLines.size() && (flags & kBracketBits)) braceHasBracket = true;
    if (braceOpen < m_staffLines.size() && (flags & (kBraceGroup * kGroupLast))) {
      // A brace around bracketed staves stands outside the bracket, so the two reaches add up. The
      // brace's own width depends on the height it spans.
      reach = std::max(reach, (braceHasBracket ? layout::kBracketReach : 0) +
                                  layout::MeasureBrace(GetSpan(braceOpen, k)));
      braceOpen = m_staffLines.size();
    }
  }
  return reach;
}

int32_t CSystemLineLayout::GetLabelEnd() const {
  // The sum of FitIndentToLabels taken backwards: an indent of 500 with marks of 40 and a space of
  // 60 gives 400, just where a label 300 wide placed at 100 ends. A wider stored indent moves the
  // labels right with it.
  return m_leftIndent - GetGroupMarkReach() - GetLargestStaffSpace();
}

// Completes the group flags of the shown staves, so that GetGroupMarkReach and Draw find an
// opening and a closing staff for a group without looking at hidden staves.
void CSystemLineLayout::SetStaffConnections() {
  for (size_t k = 0; k < m_staffLines.size(); ++k) {
    CStaffLineLayout& staffLine = *m_staffLines[k];
    const CStaff* previous = k > 0 ? m_staffLines[k - 1]->GetStaff() : nullptr;
    const CStaff* next = k + 1 < m_staffLines.size() ? m_staffLines[k + 1]->GetStaff() : nullptr;
    int32_t flags = staffLine.GetGroupFlags();
    for (const int32_t member : {kBarlineGroup, kBracketGroup, kBraceGroup}) {
      if (!(flags & member)) continue;
      // Multiplying a group's bit by kGroupFirst or kGroupLast gives the flag that opens or closes
      // that same group.
      const int32_t first = member * kGroupFirst;
      const int32_t last = member * kGroupLast;
      // A group whose end staves are hidden in this line opens and closes
      // on its shown members.
      if (!(flags & first)) {
        bool opens = previous == nullptr;
        // Only the hidden staves between this one and the shown staff above are searched. If a
        // group covers staves 1 to 3 and staff 1 is hidden, staff 2 finds the opening flag on
        // staff 1 and takes it over; the search ends at staff 0. The topmost shown member opens
        // without a search.
        for (const CStaff* s = staffLine.GetStaff()->GetPrevStaff(); !opens && s && s != previous;
             s = s->GetPrevStaff())
          opens = (static_cast<int32_t>(s->GetBracketing()) & first) != 0;
        if (opens) flags |= first;
      }
      if (!(flags & last)) {
        // The mirror case: the lowest shown member closes its group at once, others only if a
        // hidden staff before the next shown one would have closed it.
        bool closes = next == nullptr;
        for (const CStaff* s = staffLine.GetStaff()->GetNextStaff(); !closes && s && s != next;
             s = s->GetNextStaff())
          closes = (static_cast<int32_t>(s->GetBracketing()) & last) != 0;
        if (closes) flags |= last;
      }
    }
    staffLine.SetGroupFlags(flags);
  }
}

int32_t CSystemLineLayout::GetHeight() {
  // A height that really sums to 0 is simply summed again on the next call.
  if (m_height == 0) {
    // Summed wide: the spaces come from the file.
    int64_t height = 2 * int64_t{m_lineMargin} + m_spaceAbove;
    for (const auto& staffLine : m_staffLines)
      height += int64_t{staffLine->GetSpaceAbove()} + staffLine->GetStaffHeight() +
                staffLine->GetSpaceBelow();
    m_height = static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
  }
  return m_height;
}

// Makes the line lower by shrinking the spaces around its staves in proportion; staff heights and
// line margins stay. A negative excess spreads the spaces instead.
void CSystemLineLayout::Compress(int32_t excess) {
  int64_t spaces = 0;
  for (const auto& staffLine : m_staffLines)
    spaces += int64_t{staffLine->GetSpaceAbove()} + staffLine->GetSpaceBelow();
  // All or nothing: if the spaces cannot take up the whole excess, the line stays as it is, and
  // the caller can tell only by asking for the height again.
  if (excess > spaces || spaces <= 0) return;
  // With spaces of 1200 in all, an excess of 300 gives a factor of 0.75, and a space of 200
  // becomes 150. Truncating keeps positive spaces from adding up to more than was aimed at.
  const double factor = 1.0 - static_cast<double>(excess) / static_cast<double>(spaces);
  for (const auto& staffLine : m_staffLines)
    staffLine->SetSpaces(static_cast<int32_t>(std::trunc(staffLine->GetSpaceAbove() * factor)),
                         static_cast<int32_t>(std::trunc(staffLine->GetSpaceBelow() * factor)));
  m_height = 0;
}

int32_t CSystemLineLayout::GetLargestStaffSpace() const {
  int32_t space = 0;
  for (const auto& staffLine : m_staffLines) space = std::max(space, staffLine->GetStaffSpace());
  return space;
}

// Computes where the columns at the start of a bar end, as running offsets from the bar's left
// edge: gap, clef, key, time, content. Each step takes the widest need among the staves, so the
// signs and first notes line up across them.
void CSystemLineLayout::ComputeBarColumns() {
  const int32_t space = GetLargestStaffSpace();
  for (size_t i = 0; i < m_bars.size(); ++i) {
    TBarEntry& entry = m_bars[i];
    const CBarlineChunk* start = entry.bar->GetBarline(true);
    const bool repeat = start && HasRepeatDots(start->GetKind());
    entry.edgeGap = space / 2;
    if (i == 0) {
      entry.clefEnd = entry.edgeGap;
      for (const auto& staffLine : m_staffLines) {
        const CMeasure* measure = staffLine->GetFirstMeasure();
        // The line's opening clef takes three and a half staff spaces: with a space of 60 that is
        // 210, which after the gap of 30 puts clefEnd at 240.
        const int32_t clef =
            measure && measure->GetStartClef() ? staffLine->GetStaffSpace() * 7 / 2 : 0;
        entry.clefEnd = std::max(entry.clefEnd, entry.edgeGap + clef);
      }
    } else {
      // In a later bar the repeat sign stands before the signatures, so its room comes first: with
      // a space of 60, 30 + 30 + 60 = 120. Without a start barline only the gap remains.
      entry.clefEnd = repeat  ? entry.edgeGap + space / 2 + space
                      : start ? entry.edgeGap + BarlineReachBeyondSingle(start->GetKind())
                              : entry.edgeGap;
      // A clef that changes with the bar stands in a column of its own
      // before the key and time signatures, drawn small.
      const int32_t clefStart = entry.clefEnd;
      for (const auto& staffLine : m_staffLines) {
        const auto& measures = staffLine->GetMeasures();
        if (i >= measures.size()) continue;
        if (const CClefChunk* clef = measures[i]->GetClefAtStart(); clef && !clef->IsHidden())
          entry.clefEnd = std::max(entry.clefEnd, clefStart + ClefColumnWidth(*staffLine));
      }
    }
    // Each column starts at the end of the one before, so an absent signature takes no room.
    entry.keyEnd = entry.clefEnd;
    for (const auto& staffLine : m_staffLines) {
      const auto& measures = staffLine->GetMeasures();
      if (i >= measures.size()) continue;
      const int32_t key = measures[i]->GetKeySignatureSpace(staffLine->GetStaffSpace(), i == 0);
      entry.keyEnd = std::max(entry.keyEnd, entry.clefEnd + key);
    }
    entry.timeEnd = entry.keyEnd + entry.bar->GetTimeSignatureSpace(space);
    entry.contentStart = entry.timeEnd;
    // In the line's first bar the room for the repeat comes after the signatures instead. With a
    // space of 60 and signatures ending at 300, timeEnd becomes 360 and the content starts at 480,
    // before the leading room is added.
    if (i == 0 && repeat) {
      entry.timeEnd += space;
      entry.contentStart = entry.timeEnd + 2 * space;
    }
    // The staves share one content start, so the one whose first events reach furthest left
    // decides for the rest.
    int32_t leading = 0;
    for (const auto& staffLine : m_staffLines) {
      const auto& measures = staffLine->GetMeasures();
      if (i < measures.size())
        leading = std::max(leading, LeadingRoom(*measures[i], staffLine->GetStaffSpace()));
    }
    entry.contentStart += leading;
    entry.bar->SetContentOffset(entry.contentStart);
  }
}

// Reserves room at the right end of the line for the signatures that announce a change in the bar
// after it. The offsets run on from one another: time, then key, then the end.
void CSystemLineLayout::ComputeEndColumns() {
  // All bars are cleared, not just the last: a bar that once ended the line may now stand inside
  // it and must lose its reserve.
  for (TBarEntry& entry : m_bars) {
    entry.courtesyTimeEnd = entry.courtesyKeyEnd = entry.courtesyEnd = entry.endReserve = 0;
  }
  CSystem* last = GetLastBar();
  CSystem* next = last ? last->GetNextSystem() : nullptr;
  if (next) {
    const int32_t space = GetLargestStaffSpace();
    TBarEntry& entry = m_bars.back();
    const CTimeSignatureChunk* time = next->GetTimeSignature();
    // Chunks are compared by identity: a bar that shares the chunk of the bar before has no change
    // to announce. A time signature takes two staff spaces whatever its digits.
    entry.courtesyTimeEnd =
        time && time != last->GetTimeSignature() && time->IsCourtesy() ? 2 * space : 0;
    entry.courtesyKeyEnd = entry.courtesyTimeEnd;
    for (const auto& staffLine : m_staffLines) {
      const CMeasure* measure = staffLine->GetLastMeasure();
      const CMeasure* following = measure ? measure->GetNextMeasure() : nullptr;
      const CKeySignatureChunk* key = following ? following->GetKeySignature() : nullptr;
      // The key must also belong to the following measure itself. Staves can differ here, so the
      // widest key sets the column.
      if (key && key != measure->GetKeySignature() && following->OwnsKeySignature() &&
          key->IsCourtesy())
        entry.courtesyKeyEnd =
            std::max(entry.courtesyKeyEnd,
                     entry.courtesyTimeEnd + key->GetWidth(staffLine->GetStaffSpace(), true));
    }
    // Half a space follows a key but not a time signature alone. With a space of 60, a time
    // signature and a key 150 wide end at 120 + 150 + 30 = 300; the time signature alone ends at
    // 120.
    entry.courtesyEnd = entry.courtesyKeyEnd != entry.courtesyTimeEnd
                            ? entry.courtesyKeyEnd + space / 2
                            : entry.courtesyKeyEnd;
    entry.endReserve = entry.courtesyEnd;
  }
  // Passing 0 to the other bars takes back any margin set on them earlier.
  for (const TBarEntry& entry : m_bars) entry.bar->SetRightMargin(entry.endReserve);
}

bool CSystemLineLayout::StartsWithPageBreak() const {
  const CSystem* first = GetFirstBar();
  return first && first->StartsWithPageBreak();
}

void CSystemLineLayout::LayoutStaffLines(bool lyricsOnly) {
  // Both column passes must come first, since the staff lines are handed m_bars to build from.
  ComputeBarColumns();
  ComputeEndColumns();
  for (const auto& staffLine : m_staffLines) staffLine->BuildDisplayList(m_bars, lyricsOnly);
}

// Lays the line out afresh while keeping its staff line objects, so pointers to them stay valid.
// Unlike LayoutStaffLines it first drops the old items, handles and lane items, and it builds the
// handles again.
void CSystemLineLayout::RebuildItems() {
  ComputeBarColumns();
  ComputeEndColumns();
  for (const auto& staffLine : m_staffLines) {
    staffLine->ReleaseItems(false);
    staffLine->ReleaseHandles();
    staffLine->ReleaseVelocityItems();
    staffLine->ReleaseTempoItems();
    staffLine->BuildDisplayList(m_bars, false);
    staffLine->BuildHandles();
  }
}

// ---------------------------------------------------------------- placement

void CSystemLineLayout::ReleaseStaffMap() {
  for (int32_t index : m_staffMap)
    if (TStaffPlacement* record = m_pools.placements.Get(index)) record->Release();
  // Clearing the indexes makes a second call harmless, which matters because building, rebuilding
  // and destruction all come through here.
  m_staffMap.clear();
}

// Gives each staff of the part a y relative to the top of the first shown staff line, hidden
// staves included, and keeps the records of the normal ones in m_staffMap.
void CSystemLineLayout::BuildStaffMap() {
  ReleaseStaffMap();
  CSystemManager* manager = ManagerOf(GetFirstBar());
  if (!manager || m_staffLines.empty()) return;
  const int count = manager->GetStaffCount();
  std::vector<int32_t> records(static_cast<size_t>(count));
  std::vector<int> shown;  // staff indexes with a staff line, top to bottom
  // Summed wide: a file's staff spaces may add up past the 32-bit range.
  std::vector<int64_t> ys(static_cast<size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    records[static_cast<size_t>(i)] = m_pools.placements.Acquire();
    TStaffPlacement* record = m_pools.placements.Get(records[static_cast<size_t>(i)]);
    record->staff = manager->GetStaff(i);
    record->line = this;
  }
  int64_t y = 0;
  for (size_t k = 0; k < m_staffLines.size(); ++k) {
    const CStaffLineLayout& staffLine = *m_staffLines[k];
    const int index = staffLine.GetStaff()->GetIndex();
    // The first staff line's top is the zero point, so its space above is left out.
    if (k > 0) y += staffLine.GetSpaceAbove();
    if (index >= 0 && index < count) {
      ys[static_cast<size_t>(index)] = y;
      m_pools.placements.Get(records[static_cast<size_t>(index)])->staffLine =
          const_cast<CStaffLineLayout*>(&staffLine);
      shown.push_back(index);
    }
    y += int64_t{staffLine.GetStaffHeight()} + staffLine.GetSpaceBelow();
  }
  const int64_t total = y;
  const CStaffLineLayout& first = *m_staffLines.front();
  // Hidden staves stand between their shown neighbours, in equal steps.
  for (int i = 0; i < count; ++i) {
    if (std::find(shown.begin(), shown.end(), i) != shown.end()) continue;
    int previousIndex = -1;
    // A hidden staff above the first shown one has no upper neighbour; index -1 stands in for it,
    // at the first staff's space above plus half its height over the zero point. Below the last
    // shown staff, the end of the line serves in the same way.
    int64_t previousY = -int64_t{first.GetSpaceAbove()} - first.GetStaffHeight() / 2;
    int nextIndex = count;
    int64_t nextY = total;
    // The shown indexes ascend, so this ends with the nearest shown staff on either side.
    for (int s : shown) {
      if (s < i) {
        previousIndex = s;
        previousY = ys[static_cast<size_t>(s)];
      } else if (s > i && nextIndex == count) {
        nextIndex = s;
        nextY = ys[static_cast<size_t>(s)];
      }
    }
    // With staff 0 at 0 and staff 3 at 900, the step is 300, and hidden staves 1 and 2 stand at
    // 300 and 600. The divisor is at least 2, because i lies strictly between the two indexes.
    ys[static_cast<size_t>(i)] =
        previousY + (nextY - previousY) / (nextIndex - previousIndex) * (i - previousIndex);
  }
  for (int i = 0; i < count; ++i) {
    TStaffPlacement* record = m_pools.placements.Get(records[static_cast<size_t>(i)]);
    record->y = SaturateToInt32(ys[static_cast<size_t>(i)]);
    // Staves that are not normal took part in the spacing above so that the steps come out right,
    // but their records go back to the pool.
    if (record->staff && !record->staff->IsNormal())
      record->Release();
    else
      m_staffMap.push_back(records[static_cast<size_t>(i)]);
  }
}

std::vector<std::pair<const CStaff*, int32_t>> CSystemLineLayout::GetStaffMap() const {
  std::vector<std::pair<const CStaff*, int32_t>> map;
  for (int32_t index : m_staffMap)
    if (const TStaffPlacement* record = m_pools.placements.Get(index))
      map.emplace_back(record->staff, record->y);
  return map;
}

// Finds the staff whose rectangle holds the point, edges included; where rectangles overlap, the
// upper staff in the map wins. Draw fills these rectangles only for the current line in properties
// mode.
const CStaff* CSystemLineLayout::FindStaffMarkAt(CPoint point) const {
  for (int32_t index : m_staffMap) {
    const TStaffPlacement* record = m_pools.placements.Get(index);
    const CRect& r = record->deviceRect;
    if (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom)
      return record->staff;
  }
  return nullptr;
}

void CSystemLineLayout::Arrange(ILayoutPainter& painter) {
  // The same terms as in GetHeight and GetStaffLineTop: the space above once, the line margin
  // before and after the staves. A change here must be made in those two as well.
  painter.AdvanceY(m_spaceAbove + m_lineMargin);
  for (const auto& staffLine : m_staffLines) staffLine->Arrange(painter, m_bars);
  painter.AdvanceY(m_lineMargin);
  BuildStaffMap();
}

std::string CSystemLineLayout::GetStaffLabel(const CStaffLineLayout& staffLine,
                                             int32_t option) const {
  return GetStaffLabel(staffLine, option, IsFirstLineOfPart());
}

std::string CSystemLineLayout::GetStaffLabel(const CStaffLineLayout& staffLine, int32_t option,
                                             bool firstLineOfPart) const {
  const CStaff* staff = staffLine.GetStaff();
  if (!staff || !staff->IsNormal()) return {};
  // The part's first line carries the full name under each option except kNoNames, kPartNumbers
  // included.
  if (firstLineOfPart)
    return option == kNamesAndShort || option == kNamesOnly || option == kPartNumbers
               ? staff->GetDisplayName()
               : std::string();
  if (option == kNamesAndShort) return staff->GetDisplayShortName();
  // On later lines the third normal staff gets "3."; ossia staves are not counted. With kNamesOnly
  // later lines stay blank.
  if (option == kPartNumbers) {
    char text[16];
    std::snprintf(text, sizeof text, "%i.", staff->GetNormalStaffIndex() + 1);
    return text;
  }
  return {};
}

void CSystemLineLayout::Draw(ILayoutPainter& painter, const ILayoutEditContext* context,
                             const CRect* clip) {
  if (m_staffLines.empty()) return;
  ISymbolPainter& symbols = painter.Symbols();
  // Paired with the PopDrawState at the end, so no return may be added in between.
  symbols.PushDrawState(0, -1, 0);
  const CStaffLineLayout* bracketOpen = nullptr;
  const CStaffLineLayout* braceOpen = nullptr;
  bool braceHasBracket = false;
  // Opening flags are handled before closing ones, so a group reduced to a single staff still gets
  // its bracket or brace.
  for (const auto& staffLine : m_staffLines) {
    const int32_t flags = staffLine->GetGroupFlags();
    if (flags & (kBracketGroup * kGroupFirst)) bracketOpen = staffLine.get();
    if (flags & (kBraceGroup * kGroupFirst)) {
      braceOpen = staffLine.get();
      braceHasBracket = false;
    }
    if (braceOpen && (flags & kBracketBits)) braceHasBracket = true;
    if (bracketOpen && (flags & (kBracketGroup * kGroupLast))) {
      painter.DrawBracket(bracketOpen, staffLine.get());
      bracketOpen = nullptr;
    }
    if (braceOpen && (flags & (kBraceGroup * kGroupLast))) {
      painter.DrawBrace(braceOpen, staffLine.get(), braceHasBracket);
      braceOpen = nullptr;
    }
  }
  const CSystem* first = GetFirstBar();
  const CScore* score = first ? first->GetScore() : nullptr;
  const int32_t names = layout::GetDocumentOption(score, nv::opt::kPartNames, kNamesOnly);
  // Labels are placed before the origin moves, so their position counts from the page margin and
  // not from the indent.
  const int32_t labelX = (m_pPage ? m_pPage->leftMargin : 0) + GetLabelEnd();
  for (const auto& staffLine : m_staffLines)
    if (std::string label = GetStaffLabel(*staffLine, names); !label.empty())
      painter.DrawStaffLabel(staffLine.get(), label, labelX, IsFirstLineOfPart());
  const int32_t origin = painter.GetOriginX();
  // From here on x counts from the start of the staves. The old origin must be restored below, or
  // what is painted next would be shifted by the indent.
  painter.SetOriginX(origin + m_leftIndent);
  for (const auto& staffLine : m_staffLines) staffLine->Draw(painter, context, clip);
  // Each staff line's display items, then its lyrics unless they are set to
  // be neither shown nor printed.
  const bool lyricsShown =
      layout::GetDocumentOption(score, nv::opt::kLyricAppearance, kLyricsShown) == kLyricsShown;
  for (const auto& staffLine : m_staffLines) {
    staffLine->DrawChunkItems(painter, staffLine->GetDrawFlags(context), clip);
    if (lyricsShown) staffLine->DrawLyricItems(painter);
  }
  // Barlines get a pass of their own after the items and lyrics of all the staff lines, so they
  // are painted over them.
  for (const auto& staffLine : m_staffLines) staffLine->DrawBarlineItems(painter, clip);
  if (context && context->ShowsVelocityLane())
    for (const auto& staffLine : m_staffLines) staffLine->DrawVelocityLane(painter);
  // The tempo lane is drawn once per line, by the first normal staff line, while the velocity lane
  // is drawn for each staff line.
  if (context && context->ShowsTempoLane())
    if (CStaffLineLayout* first = GetFirstNormalStaffLine()) first->DrawTempoLane(painter);
  if (context && context->GetCurrentLine() == this &&
      (context->GetModeWord() & ILayoutEditContext::kNudgeMode)) {
    const CStaffLineLayout* current = context->GetCurrentStaffLine();
    for (const auto& staffLine : m_staffLines)
      if (staffLine.get() == current) staffLine->DrawHandles(painter);
  }
  if (context && context->GetCurrentLine() == this &&
      (context->GetModeWord() & ILayoutEditContext::kPropertiesMode)) {
    // Keeps the drawn rectangles for FindStaffMarkAt. Staves hidden in this line have a record but
    // no staff line, and are passed over.
    for (int32_t index : m_staffMap) {
      TStaffPlacement* record = m_pools.placements.Get(index);
      if (const auto* staffLine = static_cast<const CStaffLineLayout*>(record->staffLine))
        record->deviceRect = CRect(staffLine->GetLeft(), staffLine->GetTop(), staffLine->GetRight(),
                                   staffLine->GetBottom());
    }
  }
  painter.SetOriginX(origin);
  symbols.PopDrawState(1);
}

// ---------------------------------------------------------------- queries

const TBarEntry* CSystemLineLayout::GetBarEntry(int index) const {
  // The pointer leads into m_bars, so a later AddBar may invalidate it.
  return index >= 0 && index < GetBarCount() ? &m_bars[static_cast<size_t>(index)] : nullptr;
}

CSystem* CSystemLineLayout::GetFirstBar() const {
  return m_bars.empty() ? nullptr : m_bars.front().bar;
}

CSystem* CSystemLineLayout::GetLastBar() const {
  return m_bars.empty() ? nullptr : m_bars.back().bar;
}

CStaffLineLayout* CSystemLineLayout::GetFirstStaffLine() const {
  return m_staffLines.empty() ? nullptr : m_staffLines.front().get();
}

CStaffLineLayout* CSystemLineLayout::GetLastStaffLine() const {
  return m_staffLines.empty() ? nullptr : m_staffLines.back().get();
}

int CSystemLineLayout::IndexOfStaffLine(const CStaffLineLayout* staffLine) const {
  for (size_t i = 0; i < m_staffLines.size(); ++i)
    if (m_staffLines[i].get() == staffLine) return static_cast<int>(i);
  return -1;
}

// Null means that the staff is not laid out in this line, which InsertStaff takes as hidden here.
CStaffLineLayout* CSystemLineLayout::FindStaffLine(const CStaff* staff) const {
  for (const auto& staffLine : m_staffLines)
    if (staffLine->GetStaff() == staff) return staffLine.get();
  return nullptr;
}

int CSystemLineLayout::CountNormalStaffLines() const {
  return static_cast<int>(std::count_if(m_staffLines.begin(), m_staffLines.end(),
                                        [](const auto& s) { return !s->IsOssia(); }));
}

CStaffLineLayout* CSystemLineLayout::GetNthNormalStaffLine(int n) const {
  // Ossia staves do not use up the count, since n drops only when a staff is not one. n starts at
  // 0.
  for (const auto& staffLine : m_staffLines)
    if (!staffLine->IsOssia() && n-- == 0) return staffLine.get();
  return nullptr;
}

bool CSystemLineLayout::IsFirstLineOfPart() const {
  // A line not yet put on a page counts as neither first nor last and has no neighbours.
  return m_pPage && m_pPage->IsFirstPage() && m_pPage->IsFirstLine(this);
}

bool CSystemLineLayout::IsLastOnPage() const {
  return m_pPage && m_pPage->IsLastLine(this);
}

CSystemLineLayout* CSystemLineLayout::GetPreviousLine(bool acrossPages) const {
  return m_pPage ? m_pPage->GetPreviousLine(this, acrossPages) : nullptr;
}

CSystemLineLayout* CSystemLineLayout::GetNextLine(bool acrossPages) const {
  return m_pPage ? m_pPage->GetNextLine(this, acrossPages) : nullptr;
}

int32_t CSystemLineLayout::GetLineTop() const {
  return m_pPage ? m_pPage->GetLineTop(this) : 0;
}

int32_t CSystemLineLayout::GetStaffLineTop(const CStaffLineLayout* staffLine) const {
  // Summed wide: the spaces come from the file.
  int64_t top = int64_t{GetLineTop()} + m_spaceAbove + m_lineMargin;
  for (const auto& each : m_staffLines) {
    if (each.get() == staffLine) return SaturateToInt32(top + each->GetSpaceAbove());
    top += int64_t{each->GetSpaceAbove()} + each->GetStaffHeight() + each->GetSpaceBelow();
  }
  return SaturateToInt32(top);
}

// ---------------------------------------------------------------- edits

std::vector<CSystem*> CSystemLineLayout::BarsTo(bool toEnd) const {
  std::vector<CSystem*> bars;
  // With toEnd the bars run on past this line to the end of the part, starting from the line's
  // first bar.
  if (!toEnd) {
    for (const TBarEntry& entry : m_bars) bars.push_back(entry.bar);
    return bars;
  }
  CSystemManager* manager = ManagerOf(GetFirstBar());
  if (!manager) return bars;
  for (int i = GetFirstBar()->GetIndex(); i < manager->GetSystemCount(); ++i)
    bars.push_back(manager->GetSystem(i));
  return bars;
}

// Bars without a measure for the staff are skipped, so positions in the result need not match
// those of the bars.
std::vector<CMeasure*> CSystemLineLayout::MeasuresOf(int staffIndex, bool toEnd) const {
  std::vector<CMeasure*> measures;
  for (CSystem* bar : BarsTo(toEnd))
    if (CMeasure* measure = bar->GetMeasure(staffIndex)) measures.push_back(measure);
  return measures;
}

void CSystemLineLayout::SetBarParam(COperationManager& manager, int param, int32_t value,
                                    bool toEnd) {
  for (CSystem* bar : BarsTo(toEnd)) bar->SetParamUndoable(manager, param, value);
}

void CSystemLineLayout::SetLineMargin(COperationManager& manager, int32_t value, bool toEnd) {
  SetBarParam(manager, CSystem::kParamSystemSpacing, value, toEnd);
}

void CSystemLineLayout::SetSpaceAboveFirstBar(COperationManager& manager, int32_t value) {
  if (CSystem* first = GetFirstBar())
    first->SetParamUndoable(manager, CSystem::kParamTopOffset, value);
}

// Writes to all the line's bars, whereas SetSpaceAboveFirstBar touches only the one that acts now.
// The others then carry the same value should a break make them first.
void CSystemLineLayout::SetSpaceAbove(COperationManager& manager, int32_t value) {
  SetBarParam(manager, CSystem::kParamTopOffset, value, false);
}

void CSystemLineLayout::SetLabelX(COperationManager& manager, int32_t value) {
  SetBarParam(manager, CSystem::kParamVerticalOffset, value, false);
}

void CSystemLineLayout::SetLeftIndent(COperationManager& manager, int32_t value) {
  // Done before the new value is set: if no bar follows, the others are given the first bar's
  // parameters, and in this order they take its old indent, not the new one.
  NormalizeBarParams(manager);
  if (CSystem* first = GetFirstBar())
    first->SetParamUndoable(manager, CSystem::kParamLeftIndent, value);
}

void CSystemLineLayout::SetRightIndent(COperationManager& manager, int32_t value) {
  NormalizeBarParams(manager);
  if (CSystem* first = GetFirstBar())
    first->SetParamUndoable(manager, CSystem::kParamSecondOffset, value);
}

bool IsLayoutEntryFlagged(const CStaffLineLayout& staffLine) {
  const auto& measures = staffLine.GetMeasures();
  return std::none_of(measures.begin(), measures.end(),
                      [](const CMeasure* measure) { return measure && measure->IsShown(); });
}

int CSystemLineLayout::CountVisibleStaffLines() const {
  return static_cast<int>(std::count_if(
      m_staffLines.begin(), m_staffLines.end(),
      [](const std::unique_ptr<CStaffLineLayout>& s) { return !IsLayoutEntryFlagged(*s); }));
}

void CSystemLineLayout::NormalizeBarParams(COperationManager& manager) {
  CSystem* first = GetFirstBar();
  if (!first) return;
  CSystem* following = GetLastBar()->GetNextSystem();
  // When no bar follows the line, its own first bar is the model for the others.
  CSystem* source = following ? following : first;
  // Only the first bar's parameters act on the line: the others take those
  // of the line that follows, so that a later break keeps its look.
  for (size_t i = 1; i < m_bars.size(); ++i)
    source->CopyParamsTo(*m_bars[i].bar, manager, /*keepTopOffset=*/false);
}

// Hands the bars' present widths, as fitted to the line, to the model as an undoable change.
void CSystemLineLayout::FixBarWidths(COperationManager& manager) {
  for (const TBarEntry& entry : m_bars)
    entry.bar->ResizeUndoable(manager, entry.bar->GetCurrentWidth());
}

void CSystemLineLayout::ScaleBarWidths(COperationManager& manager, int32_t delta) {
  if (m_contentWidth == 0) return;
  // A content width of 4000 with a delta of 200 gives 1.05, so a bar of 800 becomes 840. A width
  // of 0 has no ratio, hence the return above.
  const double factor = static_cast<double>(m_contentWidth + delta) / m_contentWidth;
  for (const TBarEntry& entry : m_bars)
    entry.bar->ResizeUndoable(
        manager, static_cast<int32_t>(std::trunc(entry.bar->GetCurrentWidth() * factor)));
}

void CSystemLineLayout::SetStaffShown(COperationManager& manager, int staffIndex, bool toEnd) {
  for (CMeasure* measure : MeasuresOf(staffIndex, toEnd)) measure->ShowHide(manager, true);
}

void CSystemLineLayout::ClearStaffWithOssia(COperationManager& manager, int staffIndex,
                                            bool toEnd) {
  CSystemManager* parts = ManagerOf(GetFirstBar());
  const CStaff* staff = parts ? parts->GetStaff(staffIndex) : nullptr;
  if (!staff) return;
  std::vector<int> staves = {staffIndex};
  // The ossia staves of a staff are the unbroken runs next to it: those of kind kOssiaAbove before
  // it and kOssiaBelow after it. The first staff of another kind ends the walk, so a neighbour's
  // ossias are left alone.
  for (const CStaff* s = staff->GetPrevStaff(); s && s->GetKind() == CStaff::kOssiaAbove;
       s = s->GetPrevStaff())
    staves.push_back(s->GetIndex());
  for (const CStaff* s = staff->GetNextStaff(); s && s->GetKind() == CStaff::kOssiaBelow;
       s = s->GetNextStaff())
    staves.push_back(s->GetIndex());
  for (int index : staves)
    for (CMeasure* measure : MeasuresOf(index, toEnd)) measure->ClearContent(manager, true);
}

void CSystemLineLayout::SetStaffSpacing(COperationManager& manager, int staffLineIndex,
                                        int32_t spaceAbove, int32_t spaceBelow, int32_t staffSpace,
                                        bool toEnd) {
  if (staffLineIndex < 0 || staffLineIndex >= static_cast<int>(m_staffLines.size())) return;
  // The index given counts the staff lines shown here, while measures are found by the staff's
  // index in the part; with hidden staves the two differ.
  const CStaff* staff = m_staffLines[static_cast<size_t>(staffLineIndex)]->GetStaff();
  for (CMeasure* measure : MeasuresOf(staff->GetIndex(), toEnd))
    measure->SetStaffDistancesUndoable(manager, spaceAbove, spaceBelow, staffSpace);
}

// Sets up the parameters by which the bars after the barline can stand as a line of their own
// beside the bars before it. x counts from the start of the content. The values take effect where
// the bar after the barline opens a line, since AddBar reads them from the first bar.
void CSystemLineLayout::SplitAtBarline(COperationManager& manager, const CBarlineChunk* barline,
                                       int32_t x) {
  CSystem* first = GetFirstBar();
  CSystem* before = barline ? barline->GetBarBefore() : nullptr;
  CSystem* after = barline ? barline->GetBarAfter() : nullptr;
  if (!first || !before || !after) return;
  // The second line would start one line height lower, so taking that height off brings it level
  // with the first: a space of 100 and a height of 1500 give -1400.
  const int32_t spaceAbove = m_spaceAbove - GetHeight();
  // With a content width of 8000 and x at 5000, the second line's left indent grows by 5000 and
  // the first line's right indent by 3000, each plus kSplitGap.
  after->SetParamUndoable(manager, CSystem::kParamLeftIndent,
                          first->GetParam(CSystem::kParamLeftIndent) + x + kSplitGap);
  first->SetParamUndoable(
      manager, CSystem::kParamSecondOffset,
      first->GetParam(CSystem::kParamSecondOffset) + m_contentWidth - x + kSplitGap);
  // The two bars at the split each give up the gap by which their line has become narrower.
  before->ResizeUndoable(manager, before->GetStoredWidth() - kSplitGap);
  after->ResizeUndoable(manager, after->GetStoredWidth() - kSplitGap);
  after->SetParamUndoable(manager, CSystem::kParamTopOffset, spaceAbove);
  // The new line's first bar takes over the measure parameters of this line's first bar, staff by
  // staff, so that both halves are set up alike.
  for (int i = 0; i < after->GetSlotCount(); ++i) {
    CMeasure* measure = after->GetMeasure(i);
    const CMeasure* source = first->GetMeasure(i);
    if (!measure || !source) continue;
    for (int param = 0; param < CMeasure::kParamCount; ++param)
      measure->SetParamUndoable(manager, param, source->GetParam(param));
  }
}

// Returns a staff next to the given one: an existing one where it can be reused, otherwise a new
// one inserted in the part. Exactly one of reuse and at decides which.
CStaff* CSystemLineLayout::InsertStaff(COperationManager& manager,
                                       const CStaffLineLayout& staffLine, bool below, int32_t kind,
                                       int32_t x) {
  CStaff* given = staffLine.GetStaff();
  CSystemManager* staves = given ? given->GetSystemManager() : nullptr;
  CPart* part = staves ? staves->GetPart() : nullptr;
  if (!part) return nullptr;
  const int c = given->GetIndex();
  const int count = staves->GetStaffCount();
  CStaff* reuse = nullptr;
  int at = -1;
  auto hiddenHere = [&](const CStaff* staff) { return FindStaffLine(staff) == nullptr; };
  if (kind == CStaff::kNormal) {
    int remembered = -1;
    // Walks away from the given staff to the next normal one. In the order normal, ossia below,
    // ossia above, given, a staff added above goes to index 2, between the two ossias, so that
    // each stays with its own staff. Adding below mirrors this.
    int i = below ? c + 1 : c - 1;
    // Ossia staves belong to their normal staff: the new one goes beyond
    // those of the neighbour.
    for (; i >= 0 && i < count; i += below ? 1 : -1) {
      const CStaff* staff = staves->GetStaff(i);
      if (staff->IsNormal()) break;
      if (!below && staff->GetKind() == CStaff::kOssiaBelow) remembered = i + 1;
      if (below && staff->GetKind() == CStaff::kOssiaAbove) remembered = i;
    }
    if (i < 0) {
      at = 0;
    } else if (i < count) {
      CStaff* neighbour = staves->GetStaff(i);
      // A normal neighbour hidden in this line is brought back rather than doubled by a new staff.
      if (hiddenHere(neighbour))
        reuse = neighbour;
      else
        at = remembered >= 0 ? remembered : (below ? i : i + 1);
    }
  } else {
    const bool above = kind == CStaff::kOssiaAbove;
    const int next = above ? c - 1 : c + 1;
    CStaff* neighbour = staves->GetStaff(next);
    if (!neighbour) {
      at = above ? 0 : count;
    } else if (neighbour->GetKind() == kind) {
      // A neighbour of the wanted kind already serves as the given staff's ossia staff. It is
      // reused unless it is shown and has an ossia at x; then a further staff goes in directly
      // beside the given one.
      const CStaffLineLayout* shown = FindStaffLine(neighbour);
      if (shown && shown->FindOssiaAt(x) != 0)
        at = above ? c : c + 1;
      else
        reuse = neighbour;
    } else {
      at = above ? c : c + 1;
    }
  }
  // Still undecided when the walk down met no normal staff: the new one goes to the end of the
  // part.
  if (!reuse && at < 0) at = below ? count : 0;
  CStaff* staff = reuse ? reuse : part->InsertStaffUndoable(manager, at, kind, nullptr);
  if (!staff) return nullptr;
  // A normal staff is shown only in this line's bars; on other lines its measures keep the state
  // they have.
  if (kind == CStaff::kNormal)
    for (const TBarEntry& entry : m_bars)
      if (CMeasure* measure = staff->GetMeasure(entry.bar->GetIndex()))
        measure->ShowHide(manager, true);
  staff->CopyParamsToLeadingHiddenMeasures(manager);
  return staff;
}

// The array holds four flags per staff, by the staff's index in the part and not its place in the
// line: voice 1 of staff 2 is at 9. Staves hidden here stay false, and those beyond
// kVoiceUsageStaves are left out.
void CSystemLineLayout::GetVoiceUsage(VoiceUsage& usage) const {
  usage.fill(false);
  for (const auto& staffLine : m_staffLines) {
    const int index = staffLine->GetStaff() ? staffLine->GetStaff()->GetIndex() : -1;
    if (index < 0 || index >= kVoiceUsageStaves) continue;
    for (int voice = 0; voice < 4; ++voice)
      usage[static_cast<size_t>(index * 4 + voice)] = staffLine->HasVoice(voice);
  }
}

// Returns the id of the message that explains a refusal, or 0 if the lines can be merged. Only the
// numbers of bars are compared, so four bars go with four whatever their widths; empty lines are
// refused.
uint32_t CSystemLineLayout::CheckMergeWith(const CSystemLineLayout* neighbour) const {
  if (!neighbour || neighbour->GetBarCount() != GetBarCount() || GetBarCount() == 0)
    return IDS_MERGE_BARLINES_UNEQUAL;
  return 0;
}

uint32_t CSystemLineLayout::CheckMergeWithPrevious() const {
  // The neighbour may stand on another page, so a page boundary does not rule out merging.
  return CheckMergeWith(GetPreviousLine(true));
}

uint32_t CSystemLineLayout::CheckMergeWithNext() const {
  return CheckMergeWith(GetNextLine(true));
}
