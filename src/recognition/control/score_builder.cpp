// The score builder's page structure: parts and pages, system lines built
// from the stave table, staff distances and margins, bars split at
// barlines, cursors and locating.
#include "recognition/control/score_builder.h"

#include <algorithm>
#include <cstdlib>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "recognition/control/stave_table.h"

namespace {

// Scale of all score distances: ToUnits maps one inch of pixels to this many units, and the two
// margin constants below are a quarter and three quarters of it.
constexpr int32_t kUnitsPerInch = 9144;
// A page without a resolution is read at 300 dpi, as the engine reads it.
constexpr int32_t kFallbackResolution = 300;
constexpr int32_t kQuarterInch = 2286;
constexpr int32_t kThreeQuarterInch = 6858;
// GetVerticalPosition gives this value for a y on the bottom edge of the stave's rectangle; points
// higher on the page get larger values, since pixel y grows downwards.
constexpr int32_t kBottomLineValue = 0x800000;
// Value range spread over one stave height. It is divided by the height in whole numbers, so the
// height reached in practice can fall a little short of it.
constexpr int32_t kStaffScale = 2048;

// Staff bracketing bits the stave records' connection values turn on or off.
constexpr uint32_t kBarlineToNext = 2;
constexpr uint32_t kBarlineFromPrevious = 4;
constexpr uint32_t kBracketMember = 0x10;
constexpr uint32_t kBracketFirst = 0x20;
constexpr uint32_t kBracketLast = 0x40;
constexpr uint32_t kBraceMember = 0x100;
constexpr uint32_t kBraceFirst = 0x200;
constexpr uint32_t kBraceLast = 0x400;

// Group bits from a stave record value: 4 joined to the next stave, 8 to the
// previous one.
uint32_t GroupBits(int32_t value, uint32_t member, uint32_t first, uint32_t last) {
  // The member bit is set for any connection, and the first or last bit only where the group ends.
  // With the bracket bits, a stave joined only to the next gives 0x30, one joined on both sides
  // 0x10, and one joined only to the previous 0x50.
  const bool next = (value & nv::recognition::kConnectedToNext) != 0;
  const bool previous = (value & nv::recognition::kConnectedToPrevious) != 0;
  uint32_t bits = 0;
  if (next || previous) bits |= member;
  if (next && !previous) bits |= first;
  if (previous && !next) bits |= last;
  return bits;
}

// Works on the staff's existing word, so bits not named here pass through. A stave joined on one
// side has one barline bit cleared and keeps the other as it was; a stave with no connection gets
// both bits set.
uint32_t ConnectedBracketing(uint32_t word, const TStaveRecord& record) {
  const bool next = (record.connectionFlags & nv::recognition::kConnectedToNext) != 0;
  const bool previous = (record.connectionFlags & nv::recognition::kConnectedToPrevious) != 0;
  if (next && previous)
    word &= ~(kBarlineToNext | kBarlineFromPrevious);
  else if (next)
    word &= ~kBarlineFromPrevious;
  else if (previous)
    word &= ~kBarlineToNext;
  else
    word |= kBarlineToNext | kBarlineFromPrevious;
  // Bracket and brace bits are only added, so a staff that already carries them from an earlier
  // line keeps them.
  word |= GroupBits(record.bracketFlags, kBracketMember, kBracketFirst, kBracketLast);
  word |= GroupBits(record.braceFlags, kBraceMember, kBraceFirst, kBraceLast);
  return word;
}

TPixelBox StaveRect(const TStaveRecord& record) {
  return {record.First().x, record.First().y[0], record.Last().x, record.First().y[4]};
}

}  // namespace

// Converts a pixel y to a value relative to the bottom line. With a height of 80 the factor is
// 2048 / 80 = 25, so a point 40 pixels above the bottom gives 0x800000 + 1000. A height of zero or
// less has no scale and gives no value.
std::optional<int32_t> TBuilderStaff::GetVerticalPosition(int32_t y) const {
  const int32_t height = Height();
  if (height <= 0) return std::nullopt;
  const int32_t k = kStaffScale / height;
  return kBottomLineValue + k * (rect.bottom - y);
}

// Compares addresses, so it holds only for the very object owned by the system. The back pointer
// is set in BuildSystem; without it the answer is false.
bool TBuilderStaff::IsLastOfSystem() const {
  return system && !system->staves.empty() && system->staves.back().get() == this;
}

// The page score is dereferenced already in the initialisers, so it must not be null. The
// operation begun here stays open for the builder's whole life and is ended by the destructor; ids
// for new parts, bars and measures are drawn from the same manager.
CScoreBuilder::CScoreBuilder(CScore* pageScore, const TScoreBuilderOptions& options)
    : m_pScore(pageScore), m_pCounter(pageScore->GetIdCounter()), m_options(options) {
  m_pManager = std::make_unique<COperationManager>(pageScore->GetDocument(), nullptr, m_pCounter);
  m_pManager->SetScoreOverride(pageScore);
  m_pManager->Begin(0);
}

CScoreBuilder::~CScoreBuilder() {
  m_pManager->End();
}

// The product is taken in 64 bits because a large pixel count times 9144 would overflow 32. At 300
// dpi, 100 pixels give 3048 units. The result depends on the current page's resolution, so
// BeginPage must have set it first.
int32_t CScoreBuilder::ToUnits(int32_t pixels) const {
  const int32_t dpi = m_resolution > 0 ? m_resolution : kFallbackResolution;
  return static_cast<int32_t>(int64_t{pixels} * kUnitsPerInch / dpi);
}

// --- Parts and pages

void CScoreBuilder::BeginPart() {
  auto* part = new CPart(m_pManager->NewObjectId());
  part->AttachEmpty(m_pScore);
  m_pScore->AddPart(part);
  m_pPart = part;
  m_state = kPartBegun;
  // BeginPage increments before use, so the part's first page becomes page 0.
  m_pageInPart = -1;
}

// Only the builder's pointer is dropped; the part stays in the score. Until the next BeginPart,
// BuildSystems and InsertBarline return without doing anything.
void CScoreBuilder::ClearPart() {
  m_pPart = nullptr;
  m_unreadMetres.clear();
  m_state = kConstructed;
}

void CScoreBuilder::BeginPage(const std::string& fileName, int32_t pageNumber,
                              const TPageFormat& format, int32_t resolution, TScanGrid scanGrid,
                              TPageImageFile* asRead) {
  m_state = kPageBegun;
  m_lineFirstBars.clear();
  m_unreadMetres.clear();
  // The first counter runs on across parts, while the second is restarted by BeginPart and is the
  // page number stored with recognised places.
  ++m_pageIndex;
  ++m_pageInPart;
  m_pSystems = std::make_unique<std::vector<std::unique_ptr<TBuilderSystem>>>();
  // Cursors hold indexes into the previous page's systems, so they are cleared along with them.
  for (TCursor& cursor : m_cursors) cursor = {};
  // A supplied image is moved into the part, so the caller must not count on its contents
  // afterwards.
  if (m_pPart && asRead)
    m_pPart->KeepPageImage(static_cast<size_t>(m_pageInPart), fileName, pageNumber,
                           std::move(*asRead));
  else if (m_pPart)
    m_pPart->SetPageImage(static_cast<size_t>(m_pageInPart), fileName, pageNumber, {});
  m_pageFormat = format;
  m_resolution = resolution;
  // A grid is kept only when both of its sizes are positive; otherwise the default replaces it, so
  // that places are not scaled by half a grid.
  m_scanGrid = scanGrid.scanned > 0 && scanGrid.read > 0 ? scanGrid : TScanGrid{};
}

void CScoreBuilder::BuildSystems(const TStaveTable& table) {
  if (!m_pPart || !m_pSystems) return;
  const int count = std::clamp(table.count, 0, nv::recognition::kMaxStaves);
  // BuildSystem returns the index of the first stave after the system it built. It takes at least
  // one stave, so the loop moves forward each time.
  for (int s = 0; s < count;) s = BuildSystem(table, s);
  // This has to wait for the last system, because the space between two systems is shared between
  // staves on either side of it.
  LayoutStaffDistances();
  m_state = kSystemsBuilt;
}

int CScoreBuilder::BuildSystem(const TStaveTable& table, int first) {
  const int count = std::clamp(table.count, 0, nv::recognition::kMaxStaves);
  int n = 1;
  // Follows the chain of joined staves without running past the table. If records 0 and 1 are
  // joined to the next and record 2 is not, the system holds three staves.
  while (first + n < count &&
         (table.records[first + n - 1].systemFlags & nv::recognition::kJoinedToNext))
    ++n;
  const TStaveRecord& last = table.records[first + n - 1];
  // The width of the whole line is taken from its lowest stave.
  const int32_t width = ToUnits(last.Last().x - last.First().x);

  CSystemManager& manager = *m_pPart->GetSystemManager();
  // The part keeps one set of staves for all lines, so it grows whenever a line has more staves
  // than any before. New staves are added at the bottom for linking mode 1 and at the top
  // otherwise, the opposite end from where MarkActiveStaves starts showing, so existing staves
  // keep their alignment.
  while (manager.GetNormalStaffCount() < n) {
    const int at = m_options.partLinking == 1 ? manager.GetStaffCount() : 0;
    CStaff* staff = manager.InsertStaff(0, CStaff::kNormal, at);
    staff->CreateMeasuresForAllBars();
    // Bars that already exist receive a measure for the new staff, and its distances start at zero
    // rather than at whatever it was created with.
    for (int b = 0; b < manager.GetSystemCount(); ++b)
      if (CMeasure* measure = staff->GetMeasure(b)) {
        measure->SetParam(CMeasure::kParamTopDistance, 0);
        measure->SetParam(CMeasure::kParamBottomDistance, 0);
      }
  }

  CSystem* bar = nullptr;
  // If the part already holds exactly one bar when its first line is built, that bar becomes the
  // line's first instead of being left empty in front of it.
  if (m_pSystems->empty() && manager.GetSystemCount() == 1 && m_pageInPart == 0)
    bar = manager.GetSystem(0);
  if (!bar) bar = manager.InsertBar(manager.GetSystemCount(), width, CBarlineChunk::kSingle);
  // Gets one entry per system, in step with m_pSystems, so the same index finds a line in both
  // lists.
  m_lineFirstBars.push_back(bar);
  // Must come before the slot loop below, which moves on to the next stave record only after a
  // shown measure.
  MarkActiveStaves(bar, n);
  bar->SetWidth(width);

  auto system = std::make_unique<TBuilderSystem>();
  int32_t minLeft = INT32_MAX;
  for (int i = 0; i < n; ++i) {
    auto staff = std::make_unique<TBuilderStaff>();
    staff->rect = StaveRect(table.records[first + i]);
    staff->staveIndex = first + i;
    // The pointer stays valid while the list of systems grows, because each system is allocated on
    // its own and only its owner moves.
    staff->system = system.get();
    minLeft = std::min(minLeft, staff->rect.left);
    if (i == 0) {
      system->rect = staff->rect;
    } else {
      system->rect.left = std::min(system->rect.left, staff->rect.left);
      system->rect.top = std::min(system->rect.top, staff->rect.top);
      system->rect.right = std::max(system->rect.right, staff->rect.right);
      system->rect.bottom = std::max(system->rect.bottom, staff->rect.bottom);
    }
    system->staves.push_back(std::move(staff));
  }
  m_pSystems->push_back(std::move(system));
  CountSystem(n);

  // Both values are still measured from the page edges here; EndPage later takes the common
  // margins out of them. With a page 77724 wide, a left edge at 9144 and a width of 54864, the
  // second offset is 13715.
  bar->SetParam(CSystem::kParamLeftIndent, ToUnits(minLeft));
  bar->SetParam(CSystem::kParamSecondOffset, m_pageFormat.width - ToUnits(minLeft) - width - 1);

  int record = first;
  // Pairs the line's stave records with the measures from top to bottom. A hidden measure does not
  // use up a record, so hidden staves above a shown one take the same values as that one. The loop
  // stops once the records are spent, leaving lower slots untouched.
  for (int slot = 0; slot < bar->GetSlotCount() && record < first + n; ++slot) {
    CMeasure* measure = bar->GetMeasure(slot);
    CStaff* staff = bar->GetMeasureStaff(slot);
    if (!measure || !staff || !staff->IsNormal()) continue;
    const TStaveRecord& r = table.records[record];
    staff->SetBracketing(ConnectedBracketing(staff->GetBracketing(), r));
    // Five lines enclose four spaces. A stave 80 pixels high at 300 dpi is 2438 units, giving a
    // line distance of 609.
    measure->SetParam(CMeasure::kParamLineDistance, ToUnits(r.First().y[4] - r.First().y[0]) / 4);
    CRecogRect rect;
    // Kept in pixels, not units, together with the page number, by which MovePlacesToScanGrid
    // picks out the current page's places.
    rect.Assign(m_pageInPart, r.First().x, r.First().y[0], r.Last().x, r.First().y[4]);
    measure->SetRecogRect(rect);
    if (measure->IsShown()) ++record;
  }
  return first + n;
}

// A new extreme restarts its count at one and records the page where it was first met. EndPage
// raises pagesEnded, so during a page the current page's number is one more than that.
void CScoreBuilder::CountSystem(int n) {
  ++m_stats.systems;
  if (n < m_stats.smallest) {
    m_stats.smallest = n;
    m_stats.smallestCount = 1;
    m_stats.smallestPage = m_stats.pagesEnded + 1;
  } else if (n == m_stats.smallest) {
    ++m_stats.smallestCount;
  }
  if (n > m_stats.largest) {
    m_stats.largest = n;
    m_stats.largestCount = 1;
    m_stats.largestPage = m_stats.pagesEnded + 1;
  } else if (n == m_stats.largest) {
    ++m_stats.largestCount;
  }
}

void CScoreBuilder::MarkActiveStaves(CSystem* bar, int staffCount) const {
  if (!bar) return;
  const int slots = bar->GetSlotCount();
  // Decides from which end the staves are filled. With four normal staves and a line of two, mode
  // 1 shows slots 0 and 1, and other modes show slots 3 and 2.
  const bool fromTop = m_options.partLinking == 1;
  int shown = 0;
  for (int i = 0; i < slots; ++i) {
    const int slot = fromTop ? i : slots - 1 - i;
    CMeasure* measure = bar->GetMeasure(slot);
    if (!measure) continue;
    const CStaff* staff = bar->GetMeasureStaff(slot);
    // Staves that are not normal are hidden and do not count towards the line's staves.
    if (!staff || !staff->IsNormal()) {
      measure->SetShown(false);
      continue;
    }
    measure->SetShown(shown < staffCount);
    ++shown;
  }
}

// Turns a stave's index within its line into a measure by counting only shown slots. If slot 0 is
// hidden and slots 1 and 2 are shown, k = 1 gives slot 2. The countdown comes last in the
// condition, so hidden slots do not lower it.
CMeasure* CScoreBuilder::ShownMeasure(const CSystem* bar, int k) {
  if (!bar || k < 0) return nullptr;
  for (int slot = 0; slot < bar->GetSlotCount(); ++slot)
    if (CMeasure* measure = bar->GetMeasure(slot); measure && measure->IsShown() && k-- == 0)
      return measure;
  return nullptr;
}

CSystem* CScoreBuilder::LineFirstBar(int system) const {
  if (system < 0 || system >= static_cast<int>(m_lineFirstBars.size())) return nullptr;
  return m_lineFirstBars[static_cast<size_t>(system)];
}

// Gives null after the last line, which callers take to mean that the line runs to the end of the
// part.
CSystem* CScoreBuilder::NextLineFirstBar(int system) const {
  return LineFirstBar(system + 1);
}

// Treats the page as one column of staves and splits each gap between the stave above and the one
// below, across system borders too. A gap of 1001 units gives 500 to each side. The first stave
// takes the whole distance from the top of the page.
void CScoreBuilder::LayoutStaffDistances() {
  if (!m_pSystems) return;
  CMeasure* previous = nullptr;
  const TBuilderStaff* previousStaff = nullptr;
  for (size_t s = 0; s < m_pSystems->size(); ++s) {
    CSystem* bar = LineFirstBar(static_cast<int>(s));
    const auto& staves = (*m_pSystems)[s]->staves;
    for (size_t k = 0; k < staves.size(); ++k) {
      const TBuilderStaff& staff = *staves[k];
      CMeasure* measure = ShownMeasure(bar, static_cast<int>(k));
      int32_t gap = previousStaff ? ToUnits(staff.rect.top - previousStaff->rect.bottom)
                                  : ToUnits(staff.rect.top);
      // The top stave of a line also writes zero, which clears an old overlap; the staves below it
      // write only when they really overlap.
      if (bar && k == 0) bar->SetStaffOverlap(gap < 0 ? gap : 0);
      if (gap < 0) {
        if (bar && k > 0) bar->SetStaffOverlap(gap);
        // An overlap is stored on the bar as a negative number, so the distances themselves do not
        // go below zero.
        gap = 0;
      }
      if (measure) measure->SetParam(CMeasure::kParamTopDistance, previousStaff ? gap / 2 : gap);
      if (previous) previous->SetParam(CMeasure::kParamBottomDistance, gap / 2);
      previous = measure;
      previousStaff = &staff;
    }
  }
  // No stave follows the last one, so it takes all the space down to the page's lower edge.
  if (previous && previousStaff)
    previous->SetParam(CMeasure::kParamBottomDistance,
                       m_pageFormat.height - ToUnits(previousStaff->rect.bottom));
}

void CScoreBuilder::MovePlacesToScanGrid() {
  // Equal grids need no change.
  if (!m_pPart || m_scanGrid.read == 0 || m_scanGrid.scanned == m_scanGrid.read) return;
  const auto move = [this](auto& holder) {
    CRecogRect rect = holder.GetRecogRect();
    // The walk below covers the whole part, so places on other pages are skipped here. Without
    // this, pages already converted would be scaled again.
    if (rect.page != m_pageInPart) return;
    // With 2000 read and 3000 scanned, an edge at 100 moves to 150. The product is taken in 64
    // bits to avoid overflow.
    for (int32_t* edge : {&rect.left, &rect.top, &rect.right, &rect.bottom})
      *edge = static_cast<int32_t>(int64_t{*edge} * m_scanGrid.scanned / m_scanGrid.read);
    holder.SetRecogRect(rect);
  };
  const CSystemManager& manager = *m_pPart->GetSystemManager();
  std::vector<CVerticalEventChunk*> events;
  for (int b = 0; b < manager.GetSystemCount(); ++b) {
    const CSystem* bar = manager.GetSystem(b);
    for (int slot = 0; bar && slot < bar->GetSlotCount(); ++slot) {
      CMeasure* measure = bar->GetMeasure(slot);
      if (!measure) continue;
      move(*measure);
      events.clear();
      measure->CollectVerticalEvents(events);
      for (const CVerticalEventChunk* ve : events)
        for (int voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice) {
          CDurationChunk* chunk = ve->GetVoiceChunk(voice);
          if (!chunk) continue;
          move(*chunk);
          // Notes on a stem carry places of their own, so moving the stem alone would leave them
          // on the old grid.
          if (const auto* stem = dynamic_cast<const CStemChunk*>(chunk))
            for (CNoteChunk* note : stem->GetNotes()) move(*note);
        }
    }
  }
}

// Settles the page's margins from its lines and hands the format to the part. The line list is
// still needed here after the systems are released; BeginPage clears it.
void CScoreBuilder::EndPage() {
  FillUnreadTimeSignatures();
  m_state = kPartBegun;
  m_pSystems.reset();
  MovePlacesToScanGrid();
  if (!m_lineFirstBars.empty()) {
    // Finds the smallest space on each side over all lines, which becomes the page margin.
    int32_t left = INT32_MAX, right = INT32_MAX;
    for (const CSystem* bar : m_lineFirstBars) {
      left = std::min(left, bar->GetParam(CSystem::kParamLeftIndent));
      right = std::min(right, bar->GetParam(CSystem::kParamSecondOffset));
    }
    for (CSystem* bar : m_lineFirstBars) {
      // Each line keeps only what exceeds the margin. Indents of 9144 and 10000 become 0 and 856,
      // with a left margin of 9144.
      bar->SetParam(CSystem::kParamLeftIndent, bar->GetParam(CSystem::kParamLeftIndent) - left);
      bar->SetParam(CSystem::kParamVerticalOffset, kQuarterInch - left);
      bar->SetParam(CSystem::kParamSecondOffset,
                    bar->GetParam(CSystem::kParamSecondOffset) - right);
    }
    m_pageFormat.leftMargin = left;
    m_pageFormat.rightMargin = right;
    if (CMeasure* top = m_lineFirstBars.front()->FindFirstShownMeasure()) {
      // The margin takes at most three quarters of an inch and the rest stays with the staff. A
      // top distance of 9000 gives a margin of 6858 and leaves 2142.
      const int32_t margin =
          std::min(top->GetParam(CMeasure::kParamTopDistance), kThreeQuarterInch);
      top->SetParam(CMeasure::kParamTopDistance,
                    top->GetParam(CMeasure::kParamTopDistance) - margin);
      m_pageFormat.topMargin = margin;
    }
    if (CMeasure* bottom = m_lineFirstBars.back()->FindLastShownMeasure()) {
      const int32_t margin =
          std::min(bottom->GetParam(CMeasure::kParamBottomDistance), kThreeQuarterInch);
      bottom->SetParam(CMeasure::kParamBottomDistance,
                       bottom->GetParam(CMeasure::kParamBottomDistance) - margin);
      m_pageFormat.bottomMargin = margin;
    }
  }
  // Has to follow the margin steps above, since they fill in the format that is passed on.
  if (m_pPart) m_pPart->GetPageFormats().AddRecognizedPage(m_pageFormat);
  ++m_stats.pagesEnded;
}

// Expects x in pixels from the system's left edge, not from the page's. It either returns a
// barline already close by or splits the bar at x and returns the barline at the start of the new
// right half.
CBarlineChunk* CScoreBuilder::InsertBarline(int slot, int32_t x) {
  const TBuilderSystem* system = GetCursorSystem(slot);
  if (!system || system->staves.empty() || !m_pPart) return nullptr;
  int32_t offset = 0;
  CSystem* bar = FindBarAt(slot, ToUnits(x), &offset);
  if (!bar) return nullptr;
  // Half a stave height is the tolerance for reusing a barline, so a position read slightly off
  // does not create a sliver of a bar.
  const int32_t d = ToUnits(system->staves.front()->Height()) / 2;
  const int32_t width = bar->GetStoredWidth();
  if (offset < d) return bar->GetBarline(true);
  if (width - offset < d) return bar->GetBarline(false);

  CSystemManager& manager = *m_pPart->GetSystemManager();
  const int index = bar->GetIndex() + 1;
  CSystem* added =
      manager.InsertSystem(m_pManager->NewObjectId(), m_pManager->NewObjectId(), index, true);
  // The new bar needs a measure on each staff of the part, including staves hidden on this line.
  for (int slotIndex = 0; slotIndex < manager.GetStaffCount(); ++slotIndex) {
    CStaff* staff = manager.GetStaff(slotIndex);
    auto* measure = new CMeasure(m_pManager->NewObjectId());
    measure->Attach(added, staff);
    if (const CMeasure* old = bar->GetMeasure(slotIndex)) {
      // Copies a run of parameters by number, so it depends on the order in which they are
      // declared.
      for (int p = CMeasure::kParamTopDistance; p <= CMeasure::kParamLineDistance; ++p)
        measure->SetParam(p, old->GetParam(p));
      CRecogRect left = old->GetRecogRect();
      CRecogRect right = left;
      // Cuts the pixel rectangle in the same proportion as the bar. For a rectangle from 100 to
      // 1100 and an offset of 3000 in a width of 12000, the cut falls at 350.
      const int32_t cut =
          left.left + static_cast<int32_t>(int64_t{left.right - left.left} * offset / width);
      left.right = cut;
      right.left = cut;
      const_cast<CMeasure*>(old)->SetRecogRect(left);
      measure->SetRecogRect(right);
    }
  }
  // The two widths add up to the old one, so later bars on the line keep their positions. The old
  // bar is narrowed last because both values derive from its former width.
  added->SetWidth(width - offset);
  bar->SetWidth(offset);
  int normal = 0;
  // Ossia staves are left out of the number of staves to show.
  for (const auto& staff : system->staves) normal += staff->ossia ? 0 : 1;
  MarkActiveStaves(added, normal);
  return added->GetBarline(true);
}

void CScoreBuilder::MarkLineEndWithoutBarline(int system) {
  if (!m_pPart || !LineFirstBar(system)) return;
  // Lines are built in order, so the last line's last bar is the part's.
  const CSystem* next = NextLineFirstBar(system);
  const CSystemManager& manager = *m_pPart->GetSystemManager();
  // The bar just before the next line's first bar ends this line.
  const CSystem* last = next ? next->GetPrevSystem() : manager.GetLastSystem();
  if (CBarlineChunk* end = last ? last->GetBarline(false) : nullptr)
    end->SetParam(CBarlineChunk::kParamHidden, 1);
}

bool CScoreBuilder::SetMultiMeasureRest(int slot, const TPixelBox& box, int32_t count) {
  const TBuilderSystem* system = GetCursorSystem(slot);
  if (!system) return false;
  int32_t offset = 0;
  // The box is in page pixels, while FindBarAt counts from the start of the line, so the system's
  // left edge is subtracted first.
  CSystem* bar = FindBarAt(slot, ToUnits(box.CentreX() - system->rect.left), &offset);
  if (!bar) return false;
  bar->SetMeasureCount(count);
  return true;
}

bool CScoreBuilder::SetBarlineFlagsAt(int slot, const TPixelBox& box, bool first, bool second) {
  const TBuilderSystem* system = GetCursorSystem(slot);
  if (!system) return false;
  bool any = false;
  const auto nearer = [&](int32_t x) -> CBarlineChunk* {
    int32_t offset = 0;
    CSystem* bar = FindBarAt(slot, ToUnits(x - system->rect.left), &offset);
    if (!bar) return nullptr;
    // Picks the start or end barline of the bar, whichever is closer to x.
    return bar->GetBarline(offset < bar->GetStoredWidth() / 2);
  };
  if (first)
    if (CBarlineChunk* barline = nearer(box.left)) {
      // An ending starts here; the tidy-up numbers the endings in order.
      if (barline->GetEndingMask() == 0) barline->SetEndingMask(1);
      any = true;
    }
  if (second)
    if (CBarlineChunk* barline = nearer(box.right)) {
      barline->SetEndsEnding(true);
      any = true;
    }
  return any;
}

// Only the first bar of each line is compared, so a measure further along a line gives false.
bool CScoreBuilder::ContainsBar(const CMeasure* measure) const {
  return measure && std::find(m_lineFirstBars.begin(), m_lineFirstBars.end(), measure->GetBar()) !=
                        m_lineFirstBars.end();
}

// Appends to the list without clearing it, going bar by bar through the cursor's line. The
// cursor's staff index counts shown measures, so it is resolved afresh in each bar.
void CScoreBuilder::GetStaffVerticalEvents(std::vector<CVerticalEventChunk*>& list,
                                           int slot) const {
  const TCursor& cursor = m_cursors[static_cast<size_t>(slot)];
  const CSystem* end = NextLineFirstBar(cursor.system);
  for (const CSystem* bar = LineFirstBar(cursor.system); bar && bar != end;
       bar = bar->GetNextSystem())
    if (const CMeasure* measure = ShownMeasure(bar, cursor.staff))
      measure->CollectVerticalEvents(list);
}

// --- Cursors

void CScoreBuilder::ResetCursor(int slot) {
  m_cursors[static_cast<size_t>(slot)] = {};
}

// Keeps the system, so the next step forward with SeekStaff lands on its first staff.
void CScoreBuilder::ResetStaffCursor(int slot) {
  m_cursors[static_cast<size_t>(slot)].staff = -1;
}

void CScoreBuilder::CopyCursor(int from, int to) {
  m_cursors[static_cast<size_t>(to)] = m_cursors[static_cast<size_t>(from)];
}

int CScoreBuilder::GetCursorStaffIndex(int slot) const {
  return m_cursors[static_cast<size_t>(slot)].staff;
}

int CScoreBuilder::GetSystemCount() const {
  return m_pSystems ? static_cast<int>(m_pSystems->size()) : 0;
}

int CScoreBuilder::GetTotalStaffCount() const {
  int total = 0;
  for (int s = 0; s < GetSystemCount(); ++s)
    total += static_cast<int>((*m_pSystems)[static_cast<size_t>(s)]->staves.size());
  return total;
}

// Any move drops the staff position, even a failed one. A failure leaves the system at -1, so
// stepping on with kNextIndex then starts again at the first system.
bool CScoreBuilder::SeekSystem(int slot, int index) {
  TCursor& cursor = m_cursors[static_cast<size_t>(slot)];
  const int target = index == kNextIndex ? cursor.system + 1 : index;
  cursor.staff = -1;
  if (target < 0 || target >= GetSystemCount()) {
    cursor.system = -1;
    return false;
  }
  cursor.system = target;
  return true;
}

// Here -1 means one staff back, not an absolute index. From staff 2, kNextIndex goes to 3 and -1
// goes to 1; stepping back from staff 0 fails and clears the staff.
bool CScoreBuilder::SeekStaff(int slot, int index) {
  TCursor& cursor = m_cursors[static_cast<size_t>(slot)];
  const int target = index == kNextIndex ? cursor.staff + 1
                     : index == -1       ? cursor.staff - 1
                                         : index;
  const TBuilderSystem* system = GetCursorSystem(slot);
  if (!system || target < 0 || target >= static_cast<int>(system->staves.size())) {
    cursor.staff = -1;
    return false;
  }
  cursor.staff = target;
  return true;
}

// Takes an index counted through all systems of the page. With systems of three and two staves,
// index 4 is staff 1 of system 1. When the index is out of range the cursor stays where it was.
bool CScoreBuilder::SeekStaffByIndex(int slot, int staveIndex) {
  int counted = 0;
  for (int s = 0; s < GetSystemCount(); ++s) {
    const int n = static_cast<int>((*m_pSystems)[static_cast<size_t>(s)]->staves.size());
    if (staveIndex >= counted && staveIndex < counted + n) {
      m_cursors[static_cast<size_t>(slot)] = {s, staveIndex - counted};
      return true;
    }
    counted += n;
  }
  return false;
}

TBuilderSystem* CScoreBuilder::GetCursorSystem(int slot) const {
  const int s = m_cursors[static_cast<size_t>(slot)].system;
  if (s < 0 || s >= GetSystemCount()) return nullptr;
  return (*m_pSystems)[static_cast<size_t>(s)].get();
}

TBuilderStaff* CScoreBuilder::GetCursorStaff(int slot) const {
  const TBuilderSystem* system = GetCursorSystem(slot);
  const int k = m_cursors[static_cast<size_t>(slot)].staff;
  if (!system || k < 0 || k >= static_cast<int>(system->staves.size())) return nullptr;
  return system->staves[static_cast<size_t>(k)].get();
}

int CScoreBuilder::GetCursorStaveIndex(int slot) const {
  const TBuilderStaff* staff = GetCursorStaff(slot);
  return staff ? staff->staveIndex : -1;
}

int CScoreBuilder::GetCursorStaffCount(int slot) const {
  const TBuilderSystem* system = GetCursorSystem(slot);
  return system ? static_cast<int>(system->staves.size()) : 0;
}

// Compares stave centres, ossia staves included. On a tie the upper stave wins, because only a
// strictly smaller distance replaces the best. A page without staves fails in the final seek.
bool CScoreBuilder::SeekStaffNearY(int slot, int32_t y) {
  int best = 0, index = 0;
  int64_t bestDistance = INT64_MAX;
  for (int s = 0; s < GetSystemCount(); ++s)
    for (const auto& staff : (*m_pSystems)[static_cast<size_t>(s)]->staves) {
      const int64_t distance = std::llabs(int64_t{staff->rect.CentreY()} - y);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = index;
      }
      ++index;
    }
  return SeekStaffByIndex(slot, best);
}

// Chooses the first stave, ossia aside, whose bottom edge lies below y. If y is beneath them all,
// the last such stave is used.
bool CScoreBuilder::SeekStaffNearRect(int slot, int32_t y) {
  int index = 0, last = -1;
  for (int s = 0; s < GetSystemCount(); ++s)
    for (const auto& staff : (*m_pSystems)[static_cast<size_t>(s)]->staves) {
      if (!staff->ossia) {
        last = index;
        if (staff->rect.bottom > y) return SeekStaffByIndex(slot, index);
      }
      ++index;
    }
  return last >= 0 && SeekStaffByIndex(slot, last);
}

bool CScoreBuilder::SeekStaffContainingY(int slot, int32_t y) {
  const int total = GetTotalStaffCount();
  std::vector<const TBuilderStaff*> all;
  for (int s = 0; s < GetSystemCount(); ++s)
    for (const auto& staff : (*m_pSystems)[static_cast<size_t>(s)]->staves)
      all.push_back(staff.get());
  // Searching from the bottom up finds the lowest stave that ends above y. The list is in the same
  // order that SeekStaffByIndex counts, so its position can be passed on directly.
  for (int i = total - 1; i >= 0; --i)
    if (!all[static_cast<size_t>(i)]->ossia && all[static_cast<size_t>(i)]->rect.bottom < y)
      return SeekStaffByIndex(slot, i);
  return false;
}

bool CScoreBuilder::SeekStaffContainingRect(int slot, int32_t y) {
  int index = 0;
  for (int s = 0; s < GetSystemCount(); ++s) {
    const auto& staves = (*m_pSystems)[static_cast<size_t>(s)]->staves;
    for (size_t k = 0; k < staves.size(); ++k, ++index) {
      if (staves[k]->ossia || staves[k]->rect.top <= y) continue;
      // The first stave starting below y settles the answer: it is accepted only when it is the
      // top stave of its system. Otherwise the cursor is left alone.
      return k == 0 && SeekStaffByIndex(slot, index);
    }
  }
  return false;
}

void CScoreBuilder::RestoreCursors() {
  // With nothing saved the cursors stay as they are; otherwise the latest saved set is taken back
  // and removed.
  if (m_savedCursors.empty()) return;
  m_cursors = m_savedCursors.back();
  m_savedCursors.pop_back();
}

// --- Locating

CSystem* CScoreBuilder::FindBarAt(int slot, int32_t x, int32_t* offset) const {
  CSystem* bar = LineFirstBar(m_cursors[static_cast<size_t>(slot)].system);
  if (!bar) return nullptr;
  int64_t sum = 0;
  // Walks on while x lies beyond the current bar. With widths of 4000 and 5000, x = 6000 gives the
  // second bar and an offset of 2000. A negative x stays in the first bar with a negative offset.
  while (x >= sum + bar->GetStoredWidth()) {
    CSystem* next = bar->GetNextSystem();
    if (!next) break;
    sum += bar->GetStoredWidth();
    bar = next;
  }
  if (offset) *offset = static_cast<int32_t>(x - sum);
  return bar;
}

CMeasure* CScoreBuilder::FindMeasureAt(int slot, int32_t x, int32_t* offset) const {
  const TBuilderSystem* system = GetCursorSystem(slot);
  if (!system) return nullptr;
  // x is in units from the page's left edge here, so the system's own left edge is converted and
  // subtracted before the bars are walked.
  const CSystem* bar = FindBarAt(slot, x - ToUnits(system->rect.left), offset);
  return ShownMeasure(bar, m_cursors[static_cast<size_t>(slot)].staff);
}

CScoreBuilder::TPlace CScoreBuilder::PlaceAt(int slot, int32_t pixelX) const {
  TPlace place;
  place.measure = FindMeasureAt(slot, ToUnits(pixelX), &place.offset);
  return place;
}

// Gives no value either when the cursor is on no staff or when the staff has no height.
std::optional<int32_t> CScoreBuilder::VerticalAt(int slot, int32_t y) const {
  const TBuilderStaff* staff = GetCursorStaff(slot);
  if (!staff) return std::nullopt;
  return staff->GetVerticalPosition(y);
}
