// The symbol painter's state: pages and staves of the layout, coordinate
// conversion and colours. The drawing entries are in symbol_painter_draw.cpp.
#include "render/symbol_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/text_style_mgr.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "render/layout_painter.h"
#include "render/music_font_painter.h"

namespace {

// Keeps a registry of pages and staves, converts between layout lengths, pitch or position words
// and device pixels on one current staff, and picks draw colours. A relayout calls Reset, then
// AddPageRow for a page followed by AddStaffRow for its staves; the staff map lets SetCurrentStaff
// find an entry again. Vertical conversions read that entry, while ToDeviceX adds the shared
// origin x, which GetCurrentStaffRow takes from it. Staff y values are scaled once at registration
// but page and x values at every call, so the scale has to be set before staves are registered.
constexpr uint32_t kPainterStepMask = 0xFFFF;
constexpr uint32_t kPainterBottomLine = 0x8000;
// A step is half a staff space, so the eight steps from 0x8000 up to 0x8008 span the four spaces
// of a five-line staff.
constexpr uint32_t kPainterTopLine = 0x8008;
// Placement bits of a position word.
constexpr uint32_t kPainterPlacementShift = 8;

// The cast drops the fraction toward zero: a length of 457 at scale 10 gives 45.
int32_t ScaleLength(int32_t length, double scale) {
  return static_cast<int32_t>(length * scale * 0.01);
}

// One third of the way from the background: symbols of staves that are not
// active are drawn faint.
COLORREF BlendTowardBackground(COLORREF colour, COLORREF background) {
  COLORREF out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = (colour >> shift) & 0xFF;
    const uint32_t b = (background >> shift) & 0xFF;
    // Each channel stays within its byte, since (255 + 2 * 255) / 3 is 255, so nothing carries
    // into the next one. Black on a white page gives 510 / 3 = 170, the grey 0xAAAAAA.
    out |= ((c + 2 * b) / 3) << shift;
  }
  return out;
}

}  // namespace

// Both ends of a range count as inside. A staff marked as having ranges but given none yet is
// visible nowhere.
bool TPainterStaff::IsVisibleAt(int32_t x) const {
  if (!hasRanges) return true;
  return std::any_of(ranges.begin(), ranges.end(), [x](const std::pair<int32_t, int32_t>& range) {
    return x >= range.first && x <= range.second;
  });
}

TSymbolColours TSymbolColours::FromOptions(const IPropertiesOwner* options) {
  TSymbolColours colours;
  if (!options || !options->GetPrefSet()) return colours;
  namespace opt = nv::opt;
  auto get = [options](int32_t id) { return static_cast<COLORREF>(options->GetPrefDword(id)); };
  colours.defaultColour = get(opt::kColourDefault);
  // This relies on the four voice option ids being consecutive; the hidden voice colours below are
  // read by their own ids and do not.
  for (int i = 0; i < 4; ++i) colours.voice[i] = get(opt::kColourVoice1 + i);
  colours.hidden = get(opt::kColourHiddenSymbol);
  colours.hiddenVoice[0] = get(opt::kColourHiddenVoice1);
  colours.hiddenVoice[1] = get(opt::kColourHiddenVoice2);
  colours.hiddenVoice[2] = get(opt::kColourHiddenVoice3);
  colours.hiddenVoice[3] = get(opt::kColourHiddenVoice4);
  colours.selected = get(opt::kColourSelected);
  colours.highlighted = get(opt::kColourHighlighted);
  colours.highlightedVerticalEvent = get(opt::kColourHighlightedVertEvent);
  colours.pageBackground = get(opt::kColourPageBackground);
  colours.imageBackground = get(opt::kColourImageBackground);
  colours.error = get(opt::kColourError);
  colours.selectedMeasure = get(opt::kColourSelectedMeasure);
  colours.margins = get(opt::kColourMargins);
  return colours;
}

// ---------------------------------------------------------------- passes

CSymbolPainter::CSymbolPainter(const CETextStyleMgr* textStyles)
    : m_pFont(std::make_unique<CMusicFontPainter>()), m_pTextStyles(textStyles) {}

// Defined here because the header only forward-declares CMusicFontPainter, and the unique_ptr
// needs the complete type to delete it.
CSymbolPainter::~CSymbolPainter() = default;

void CSymbolPainter::SetDocumentOptions(const IPropertiesOwner* options) {
  m_pFont->SetOptions(options);
}

// Staff pointers and indexes into the old rows go together with the rows, so no lookup can reach a
// staff of the previous layout. Scale, colours and fonts are kept.
void CSymbolPainter::Reset(int32_t arrangement) {
  m_rows.clear();
  m_staffMap.clear();
  m_originStack.clear();
  m_originX = 0;
  m_runningY = 0;
  m_nextPageX = m_nextPageY = arrangement == kPrinting ? 0 : kFirstPageOffset;
  m_extentX = m_extentY = 0;
  m_rowHeight = 0;
  m_pagesInRow = 0;
  m_arrangement = arrangement;
  m_currentRow = m_currentStaff = 0;
  m_pCurrentLayout = nullptr;
}

void CSymbolPainter::BeginDraw(CDC* dc, bool printing, const IPropertiesOwner* programOptions) {
  m_pDC = dc;
  m_colours = TSymbolColours::FromOptions(programOptions ? programOptions : GetProgramOptions());
  // The minimum of 1 matters at small scales: scale 4 gives 2.4, cut to 2, while scale 1 gives
  // 0.6, which would be cut to 0.
  m_thickness = std::max(1, static_cast<int32_t>(m_scale * 0.6));
  m_printing = printing;
  m_pFont->DeleteAllFonts();
  // Clearing the stacks keeps a push left unmatched in an earlier pass from leaking into this one.
  m_penStack.clear();
  m_brushStack.clear();
  m_textStack.clear();
  // The state must be set before the Apply calls, which put it on the context. A null context is
  // accepted and only skips them.
  m_pen = {m_colours.defaultColour, 0, 0};
  m_brush = m_text = m_colours.defaultColour;
  if (m_pDC) {
    ApplyPen();
    ApplyBrush();
    ApplyTextColour();
  }
}

void CSymbolPainter::EndDraw() {
  // The pens and brushes the painter selected lived only while they were
  // applied: the context gets its own back, so that whoever draws on it
  // next and restores "the previous pen" never reads a dead one.
  if (m_pDC) {
    m_pDC->SelectObject(m_pDC->StockPen());
    m_pDC->SelectObject(m_pDC->StockBrush());
  }
  m_pDC = nullptr;
  m_pFont->PrepareDC(nullptr, m_pFont->GetSize());
}

// ---------------------------------------------------------------- registration

int32_t CSymbolPainter::AddPageRow(const TPageSheet& sheet, bool endsRow) {
  // The origin and running y are set for the staves that follow, so a page must be added before
  // its staves. The first staff starts below the top margin, title and composer.
  m_originX = m_nextPageX + sheet.leftMargin;
  m_runningY = m_nextPageY + sheet.topMargin + sheet.titleHeight + sheet.composerHeight;
  TPainterPageRow row;
  row.left = m_nextPageX;
  row.top = m_nextPageY;
  row.right = row.left + sheet.width;
  row.bottom = row.top + sheet.height;
  row.topMargin = sheet.topMargin;
  row.leftMargin = sheet.leftMargin;
  row.bottomMargin = sheet.bottomMargin;
  row.rightMargin = sheet.rightMargin;
  m_rows.push_back(std::move(row));
  m_extentY = std::max(m_extentY, m_nextPageY + sheet.height);
  m_extentX = std::max(m_extentX, m_nextPageX + sheet.width);
  m_rowHeight = std::max(m_rowHeight, sheet.height);
  ++m_pagesInRow;
  // Three page gaps separate neighbours: a page 7000 wide moves the next one right by 3 * 457 +
  // 7000 = 8371.
  const auto sideBySide = [&] { m_nextPageX += 3 * kPageGap + sheet.width; };
  switch (m_arrangement) {
    case kOneRow: sideBySide(); break;
    case kColumn:
    case kColumn3:
      m_nextPageY += 3 * kPageGap + sheet.height;
      m_rowHeight = 0;
      break;
    case kFacing:
      // The page count includes this page: more than one means the row
      // already held a page.
      if (endsRow || m_pagesInRow > 1) {
        m_nextPageX = kFirstPageOffset;
        m_nextPageY += 3 * kPageGap + m_rowHeight;
        m_pagesInRow = 0;
        m_rowHeight = 0;
      } else {
        sideBySide();
      }
      break;
    case kPrinting:
      // Printed pages all share the origin 0, 0, since each goes on its own sheet.
      m_nextPageX = m_nextPageY = 0;
      m_pagesInRow = 0;
      m_rowHeight = 0;
      break;
    default: break;
  }
  return static_cast<int32_t>(m_rows.size()) - 1;
}

void CSymbolPainter::AddStaffRow(const TStaffRow& row) {
  // A staff added before any page gets a default row at 0, 0 to live in.
  if (m_rows.empty()) m_rows.emplace_back();
  TPainterPageRow& page = m_rows.back();
  // The index is taken before the entry is pushed, so the current size is the position it will
  // get. Registering the same staff line again redirects the map to the newer entry.
  m_staffMap[row.staffLine] = {static_cast<int32_t>(m_rows.size()) - 1,
                               static_cast<int32_t>(page.staves.size())};
  m_runningY += row.spaceAbove;
  TPainterStaff entry;
  entry.staffLine = row.staffLine;
  entry.xOffset = m_originX + row.leftIndent;
  entry.lines = row.staffLineCount;
  // The running y stays in layout units and is scaled afresh for every staff, so rounding does not
  // add up down the page. From 1000, a space above of 200 puts the top at 1200; with 100 per staff
  // space, five lines and 300 below, the next staff starts from 1900.
  entry.top = ScaleLength(m_runningY, m_scale);
  // A spacing of at least 2 keeps half a space at one pixel or more, so neighbouring pitch steps
  // never share a y. The exact spacing is not raised, so the two conversions can differ at tiny
  // scales.
  entry.spacing = std::max(2, ScaleLength(row.staffSpace, m_scale));
  entry.exactSpacing = row.staffSpace * m_scale * 0.01;
  entry.gapAbove = ScaleLength(row.spaceAbove, m_scale);
  entry.gapBelow = ScaleLength(row.spaceBelow, m_scale);
  entry.lineStaves = row.lineStaffCount;
  entry.staffNumber = row.staffIndex;
  entry.hasRanges = row.ossia;
  if (row.notFirstOfBarlineGroup) entry.flags |= TPainterStaff::kNotFirstOfGroup;
  if (row.notLastOfBarlineGroup) entry.flags |= TPainterStaff::kNotLastOfGroup;
  if (row.firstOfLine) entry.flags |= TPainterStaff::kFirstOfLine;
  if (row.lastOfLine) entry.flags |= TPainterStaff::kLastOfLine;
  page.staves.push_back(std::move(entry));
  m_runningY += row.spaceBelow + (row.staffLineCount - 1) * row.staffSpace;
}

// Has to follow the staff's AddStaffRow; an unregistered staff line is ignored. The ranges take
// effect only on a staff registered as ossia.
void CSymbolPainter::SetStaffRanges(const IStaffLine* staffLine,
                                    const std::vector<std::pair<int32_t, int32_t>>& ranges) {
  const auto found = m_staffMap.find(staffLine);
  if (found == m_staffMap.end()) return;
  TPainterStaff& entry = m_rows[static_cast<size_t>(found->second.row)]
                             .staves[static_cast<size_t>(found->second.staff)];
  entry.ranges = ranges;
}

void CSymbolPainter::SetCurrentStaffRanges(const std::vector<std::pair<int32_t, int32_t>>& ranges) {
  if (const TPainterStaff* entry = GetCurrentStaffEntry())
    const_cast<TPainterStaff*>(entry)->ranges = ranges;
}

// An unmatched pop leaves the origin as it is.
void CSymbolPainter::PopOrigin() {
  if (m_originStack.empty()) return;
  m_originX = m_originStack.back();
  m_originStack.pop_back();
}

// Looks the staff up without making it current; on false the outputs are left untouched.
bool CSymbolPainter::GetStaffRow(const IStaffLine* staffLine, int32_t& top,
                                 int32_t& spacing) const {
  const auto found = m_staffMap.find(staffLine);
  if (found == m_staffMap.end()) return false;
  const TPainterStaff* entry = EntryAt(found->second.row, found->second.staff);
  if (!entry) return false;
  top = entry->top;
  spacing = entry->spacing;
  return true;
}

// ---------------------------------------------------------------- rows

const TPainterPageRow* CSymbolPainter::GetRow(int32_t row) const {
  return row >= 0 && row < GetRowCount() ? &m_rows[static_cast<size_t>(row)] : nullptr;
}

// The pointer leads into the row's vector, so it holds only until the next page or staff is added
// or Reset is called.
const TPainterStaff* CSymbolPainter::EntryAt(int32_t row, int32_t staff) const {
  const TPainterPageRow* page = GetRow(row);
  if (!page || staff < 0 || staff >= static_cast<int32_t>(page->staves.size())) return nullptr;
  return &page->staves[static_cast<size_t>(staff)];
}

const TPainterStaff* CSymbolPainter::GetCurrentStaffEntry() const {
  return EntryAt(m_currentRow, m_currentStaff);
}

// Besides answering the entry this moves the origin x, on which ToDeviceX depends. Call it after
// SetCurrentStaff and before converting x values; GetCurrentStaffEntry leaves the origin alone.
const TPainterStaff* CSymbolPainter::GetCurrentStaffRow() {
  const TPainterStaff* entry = GetCurrentStaffEntry();
  if (entry) m_originX = entry->xOffset;
  return entry;
}

IStaffLine* CSymbolPainter::GetCurrentStaff() const {
  return m_pCurrentLayout;
}

void CSymbolPainter::SetCurrentStaff(IStaffLine* staffLine) {
  m_pCurrentLayout = staffLine;
  const auto found = m_staffMap.find(staffLine);
  if (found == m_staffMap.end()) {
    // An unregistered line falls back to the first staff of the first page, though GetCurrentStaff
    // still answers the line that was given.
    m_currentRow = m_currentStaff = 0;
    return;
  }
  m_currentRow = found->second.row;
  m_currentStaff = found->second.staff;
}

bool CSymbolPainter::UseCurrentStaffRow() {
  return m_pCurrentLayout != nullptr && GetCurrentStaffRow() != nullptr;
}

int32_t CSymbolPainter::GetStaffSize() const {
  const TPainterStaff* entry = GetCurrentStaffEntry();
  return entry ? entry->spacing : 0;
}

// Makes the given staff line current and leaves it so; a caller in the middle of drawing another
// staff must set its own again. GetStaffOrigin does the same.
int32_t CSymbolPainter::GetStaffHeight(IStaffLine* staffLine) {
  SetCurrentStaff(staffLine);
  const TPainterStaff* entry = GetCurrentStaffEntry();
  return entry ? (entry->lines - 1) * entry->spacing : 0;
}

CPoint CSymbolPainter::GetStaffOrigin(IStaffLine* staffLine) {
  SetCurrentStaff(staffLine);
  const TPainterStaff* entry = GetCurrentStaffEntry();
  if (!entry) return {};
  return {GetRowOrigin(m_currentRow).x + 10, entry->top - entry->gapAbove};
}

// Spans the full page width but only the height from the top line to the bottom line, without the
// gaps around the staff.
CRect CSymbolPainter::GetCurrentStaffRect() const {
  const TPainterStaff* entry = GetCurrentStaffEntry();
  if (!entry) return {};
  const CRect row = GetRowRect(m_currentRow);
  return {row.left, entry->top, row.right, entry->Bottom()};
}

int32_t CSymbolPainter::RowAtPoint(CPoint point) const {
  for (int32_t i = 0; i < GetRowCount(); ++i) {
    const TPainterPageRow& row = m_rows[static_cast<size_t>(i)];
    // Right and bottom edges are exclusive, so a point on an edge shared by two pages would belong
    // to one only.
    if (point.x >= row.left && point.x < row.right && point.y >= row.top && point.y < row.bottom)
      return i;
  }
  return -1;
}

CPoint CSymbolPainter::GetRowOrigin(int32_t row) const {
  const TPainterPageRow* page = GetRow(row);
  if (!page) return {};
  return {Scaled(page->left), Scaled(page->top)};
}

CRect CSymbolPainter::GetRowRect(int32_t row) const {
  const TPainterPageRow* page = GetRow(row);
  if (!page) return {};
  return {Scaled(page->left), Scaled(page->top), Scaled(page->right), Scaled(page->bottom)};
}

CRect CSymbolPainter::GetRowShadowRect(int32_t row) const {
  CRect rect = GetRowRect(row);
  // A missing row keeps its empty rectangle rather than growing into a shadow-sized one.
  if (!GetRow(row)) return rect;
  const int32_t shadow = Scaled(kPageGap) + 1;
  rect.right += shadow;
  rect.bottom += shadow;
  return rect;
}

bool CSymbolPainter::IsSpanVisible(const std::pair<int32_t, int32_t>* span,
                                   const CRect* clip) const {
  if (!span || !clip) return true;
  const int32_t x1 = ToDeviceX(span->first);
  const int32_t x2 = ToDeviceX(span->second);
  const int32_t w = std::abs(x2 - x1);
  // The span is widened by its own width on both sides: device x 100 to 140 counts as visible for
  // a clip reaching anywhere into 60 to 180. Without a span or a clip everything is visible.
  return clip->right >= x1 - w && clip->left <= x2 + w;
}

// ---------------------------------------------------------------- coordinates

int32_t CSymbolPainter::ToDeviceX(int32_t x) const {
  // The origin is added before scaling, so the sum is rounded once.
  return static_cast<int32_t>((static_cast<double>(x) + m_originX) * m_scale * 0.01);
}

int32_t CSymbolPainter::Scaled(int32_t length) const {
  return ScaleLength(length, m_scale);
}

// Neighbours are taken from the whole page, so the staff below the last one of a system line is
// the first of the next. Placement bits other than exactly above or below mean the current staff.
const TPainterStaff* CSymbolPainter::PlacedEntry(uint32_t placement, int32_t& correction) const {
  correction = 0;
  const TPainterPageRow* page = GetRow(m_currentRow);
  if (!page || page->staves.empty()) return nullptr;
  int32_t index = m_currentStaff;
  if (placement == kStaffBelow) ++index;
  if (placement == kStaffAbove) --index;
  const auto last = static_cast<int32_t>(page->staves.size()) - 1;
  // A staff beyond the row's ends is drawn on the outer staff, moved out by
  // the gap reserved beside it.
  if (index < 0) {
    index = 0;
    correction = -page->staves.front().gapAbove;
  } else if (index > last) {
    index = last;
    correction = page->staves.back().gapBelow;
  }
  return &page->staves[static_cast<size_t>(index)];
}

int32_t CSymbolPainter::PitchWordToY(uint32_t pitchWord) const {
  int32_t c = 0;
  const TPainterStaff* entry = PlacedEntry(pitchWord & kPlacementMask, c);
  if (!entry) return 0;
  // The formula puts 0x8000 on the bottom line for any line count. With five lines, top 100 and
  // spacing 10, 0x8008 gives 0 steps and y 100, and 0x8000 gives 8 steps and y 140. Signed 64-bit
  // arithmetic lets steps above the top line go negative instead of wrapping.
  const int64_t steps = int64_t{2} * entry->lines + 32766 - (pitchWord & kPainterStepMask);
  return entry->top + static_cast<int32_t>(steps * entry->spacing / 2) + c;
}

double CSymbolPainter::PitchWordToYExact(uint32_t pitchWord) const {
  int32_t c = 0;
  const TPainterStaff* entry = PlacedEntry(pitchWord & kPlacementMask, c);
  if (!entry) return 0.0;
  const double steps =
      2.0 * entry->lines + 32766.0 - static_cast<double>(pitchWord & kPainterStepMask);
  return entry->top + steps * entry->exactSpacing * 0.5 + c;
}

// The pitch part of a position word keeps its placement bits, so the pitch
// conversion already moves a staff beyond the row by the gap: it is not
// added again here.
int32_t CSymbolPainter::PositionWordToY(uint32_t positionWord) const {
  int32_t c = 0;
  const TPainterStaff* entry =
      PlacedEntry((positionWord >> kPainterPlacementShift) & kPlacementMask, c);
  if (!entry) return 0;
  // The low byte is the fraction of a step upward, where 255 is a full half space; the bits above
  // it are an ordinary pitch word with its placement.
  const auto pitch = static_cast<uint32_t>(static_cast<int32_t>(positionWord) >> 8);
  return PitchWordToY(pitch) -
         (entry->spacing / 2) * static_cast<int32_t>(positionWord & 0xFF) / 255;
}

double CSymbolPainter::PositionWordToYExact(uint32_t positionWord) const {
  int32_t c = 0;
  const TPainterStaff* entry =
      PlacedEntry((positionWord >> kPainterPlacementShift) & kPlacementMask, c);
  if (!entry) return 0.0;
  const auto pitch = static_cast<uint32_t>(static_cast<int32_t>(positionWord) >> 8);
  return PitchWordToYExact(pitch) -
         entry->exactSpacing * 0.5 * static_cast<double>(positionWord & 0xFF) / 255.0;
}

uint32_t CSymbolPainter::YToPitchWordOnStaff(int32_t y, int32_t row, int32_t staff) const {
  const TPainterStaff* entry = EntryAt(row, staff);
  if (!entry) return kPainterBottomLine;
  const double h = std::max(1.0, entry->spacing * 0.5);
  const auto r = static_cast<int32_t>((y - entry->top) / h + 0.5);
  // The cast cuts toward zero, which above the staff falls one step short, hence the added one.
  // With spacing 10, a y 7 pixels above the top gives -0.9, cut to 0, and the added one yields
  // 0x8009.
  return static_cast<uint16_t>(2 * entry->lines + 32766 - r + (y < entry->top ? 1 : 0));
}

uint32_t CSymbolPainter::YToPitchWord(int32_t y, bool allowCrossStaff,
                                      uint32_t preferredPlacement) const {
  const uint32_t d = YToPitchWordOnStaff(y, m_currentRow, m_currentStaff);
  const TPainterStaff* current = GetCurrentStaffEntry();
  if (!allowCrossStaff || !current) return d | kOnStaff;
  const TPainterStaff* above = EntryAt(m_currentRow, m_currentStaff - 1);
  // The line flags and consecutive staff numbers are both checked because the entry before this
  // one may belong to the previous system line.
  if (above && !(current->flags & TPainterStaff::kFirstOfLine) &&
      above->staffNumber + 1 == current->staffNumber) {
    const uint32_t e = YToPitchWordOnStaff(y, m_currentRow, m_currentStaff - 1);
    // A y above the neighbour's bottom line always goes to the neighbour. In the space between the
    // staves it goes there only if preferred and beyond the current staff's top line. The staff
    // above is tried first.
    if ((preferredPlacement == kStaffAbove && d > kPainterTopLine) || e > kPainterBottomLine)
      return e | kStaffAbove;
  }
  const TPainterStaff* below = EntryAt(m_currentRow, m_currentStaff + 1);
  if (below && !(current->flags & TPainterStaff::kLastOfLine) &&
      current->staffNumber + 1 == below->staffNumber) {
    const uint32_t f = YToPitchWordOnStaff(y, m_currentRow, m_currentStaff + 1);
    if ((preferredPlacement == kStaffBelow && d < kPainterBottomLine) || f < kPainterTopLine)
      return f | kStaffBelow;
  }
  return d | kOnStaff;
}

uint32_t CSymbolPainter::YToPositionWord(int32_t y, bool allowCrossStaff,
                                         uint32_t preferredPlacement) const {
  const uint32_t d = YToPitchWord(y, allowCrossStaff, preferredPlacement >> 8);
  const int32_t e = PitchWordToY(d);
  // A zero step means there is no staff and guards the division. With 5 pixels per step, a y 2
  // pixels above the pitch gives 2 * 256 / 5 = 102, and PositionWordToY takes 5 * 102 / 255 = 2
  // off again. Below the pitch the fraction is negative and borrows from the pitch part, which
  // lands on the next lower step with a large fraction.
  const int32_t step = PitchWordToY(d - 1) - e;
  const int32_t fraction = step != 0 ? ((e - y) * 256) / step : 0;
  return static_cast<uint32_t>(fraction + static_cast<int32_t>(d * 256));
}

// ---------------------------------------------------------------- colours

COLORREF CSymbolPainter::ComputeColor(int32_t voice, uint32_t flags, COLORREF given) const {
  // The range check also guards the array indexes below; any other voice number takes the plain
  // default or hidden colour.
  const bool byVoice = voice >= 0 && voice < 4 && m_voiceColours;
  COLORREF colour = 0;
  // Black stands for itself (drawing without an editor: printing and
  // pictures), never blended.
  if (flags & kPlainBlack) return 0;
  // The order decides when several flags are set: a selected hidden symbol shows as selected, and
  // a given colour yields to hidden.
  if (flags & kBackgroundColour)
    colour = m_colours.pageBackground;
  else if (flags & kHighlightedEvent)
    colour = m_colours.highlightedVerticalEvent;
  else if (flags & kMarked)
    colour = m_colours.highlighted;
  else if (flags & kSelected)
    colour = m_colours.selected;
  else if (flags & kHidden)
    colour = byVoice ? m_colours.hiddenVoice[voice] : m_colours.hidden;
  else if (flags & kGivenColour)
    colour = given;
  else
    colour = byVoice ? m_colours.voice[voice] : m_colours.defaultColour;
  // A highlighted event is not exempt by itself: off the active staff line it is blended too,
  // unless it is also selected or marked.
  if (!(flags & (kSelected | kMarked | kActiveStaffLine | kBackgroundColour)))
    colour = BlendTowardBackground(colour, m_colours.pageBackground);
  return colour;
}

COLORREF CSymbolPainter::ComputeFaintColor() const {
  COLORREF out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t b = (m_colours.pageBackground >> shift) & 0xFF;
    const uint32_t c = (m_colours.defaultColour >> shift) & 0xFF;
    // Seven parts background to one part default colour, fainter than the blend for inactive
    // staves: black on white gives 1785 / 8 = 223, or 0xDFDFDF.
    out |= ((7 * b + c) / 8) << shift;
  }
  return out;
}
