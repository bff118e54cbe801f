/*
 * Keeps a page format valid while it is changed by typing, spinning, dragging or choosing a paper.
 * Typed and spun values and drags all end in SetValue, which stores one field and then lets
 * KeepWithinPage limit the sizes and margins. TPreviewGeometry maps the page into the preview
 * window and back; HitTest and DragTo work in page coordinates, so mouse positions have to pass
 * through ToPage first.
 */
#include "dialogs/page_layout_form.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/string_table.h"

namespace nv::page_layout {

TDragCursor CursorForDragState(int dragState) {
  // The state is a set of edge bits. Two adjacent edges make a corner with a diagonal cursor; no
  // edge, or a combination not listed, gets the default one.
  switch (dragState) {
    case kDragBottom:
    case kDragTop: return TDragCursor::kSizeNS;
    case kDragRight:
    case kDragLeft: return TDragCursor::kSizeWE;
    case kDragBottom | kDragRight:
    case kDragTop | kDragLeft: return TDragCursor::kSizeNWSE;
    case kDragTop | kDragRight:
    case kDragLeft | kDragBottom: return TDragCursor::kSizeNESW;
    default: return TDragCursor::kDefault;
  }
}

TPreviewGeometry::TPreviewGeometry(int clientWidth, int clientHeight, const TPageFormat& format) {
  if (clientWidth <= 0 || clientHeight <= 0 || format.width <= 0 || format.height <= 0) return;
  // The smaller ratio makes the whole page fit, and 0.95 leaves a rim around it. A 2000 by 4000
  // page in a 400 by 400 window gets scale 0.095, so it is 190 by 380 with its corner at 105, 10.
  scale = std::min(static_cast<double>(clientWidth) / format.width,
                   static_cast<double>(clientHeight) / format.height) *
          0.95;
  width = scale * format.width;
  height = scale * format.height;
  left = (clientWidth - width) / 2;
  top = (clientHeight - height) / 2;
}

double TPreviewGeometry::LeftLine(const TPageFormat& format) const {
  // Limits the line to the drawn page, even for a margin wider than the page; the other three
  // lines do the same.
  return std::clamp(left + scale * format.leftMargin, left, left + width);
}
double TPreviewGeometry::RightLine(const TPageFormat& format) const {
  return std::clamp(left + width - scale * format.rightMargin, left, left + width);
}
double TPreviewGeometry::TopLine(const TPageFormat& format) const {
  return std::clamp(top + scale * format.topMargin, top, top + height);
}
double TPreviewGeometry::BottomLine(const TPageFormat& format) const {
  return std::clamp(top + height - scale * format.bottomMargin, top, top + height);
}

void TPreviewGeometry::ToPage(double x, double y, double& pageX, double& pageY) const {
  // Reverses the scaling and centring of the constructor. The check avoids dividing by zero when
  // there is no drawable page.
  pageX = scale > 0 ? (x - left) / scale : 0;
  pageY = scale > 0 ? (y - top) / scale : 0;
}

}  // namespace nv::page_layout

using namespace nv::page_layout;

namespace {

// A length from a double, kept in the 32-bit range.
int32_t ToLength(double value) {
  // strtod accepts texts such as "nan" and "inf", and converting those, or a value beyond 32 bits,
  // to an integer would be undefined.
  if (!std::isfinite(value)) return 0;
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(value, -kMax, kMax));
}

// Keeps both margins at 0 or more and their sum below the size: the margin
// that moves is limited by the one that stays.
void FitPair(int32_t& moving, int32_t& staying, int32_t size) {
  // The staying margin is limited first, because the room for the moving one depends on it: with
  // size 100 and 30 staying, the other gets at most 69, which leaves at least 1 between them.
  staying = std::clamp(staying, 0, std::max(0, size - 1));
  moving = std::clamp(moving, 0, std::max(0, size - 1 - staying));
}

}  // namespace

CPageLayoutForm::CPageLayoutForm(const TPageFormat& format, int pageUnits)
    : m_format(format), m_unit(pageUnits == kPageUnitsCm ? kCentimetres : kInches) {
  // A paper code outside the known range is treated as custom, which keeps the stored width and
  // height.
  if (m_format.paper < TPageFormat::kLetter || m_format.paper > TPageFormat::kCustom)
    m_format.paper = TPageFormat::kCustom;
  if (m_format.orientation != TPageFormat::kLandscape)
    m_format.orientation = TPageFormat::kPortrait;
  // A stored layout may be damaged: the editor only ever shows a page.
  KeepWithinPage(kWidth);
  KeepWithinPage(kHeight);
}

int32_t CPageLayoutForm::GetValue(int field) const {
  switch (field) {
    case kWidth: return m_format.width;
    case kHeight: return m_format.height;
    case kTop: return m_format.topMargin;
    case kBottom: return m_format.bottomMargin;
    case kLeft: return m_format.leftMargin;
    case kRight: return m_format.rightMargin;
    default: return 0;
  }
}

void CPageLayoutForm::SetValue(int field, int32_t value) {
  switch (field) {
    case kWidth: m_format.width = value; break;
    case kHeight: m_format.height = value; break;
    case kTop: m_format.topMargin = value; break;
    case kBottom: m_format.bottomMargin = value; break;
    case kLeft: m_format.leftMargin = value; break;
    case kRight: m_format.rightMargin = value; break;
    default: return;
  }
  // Runs after the new value is in place, so a value out of range is pulled to the nearest allowed
  // one instead of being refused.
  KeepWithinPage(field);
}

std::string CPageLayoutForm::FormatValue(int field) const {
  return nv::FormatPrintf("%.1f", static_cast<double>(GetValue(field)) / m_unit.perUnit);
}

int CPageLayoutForm::GetSpinPosition(int field) const {
  // One spin position is a tenth of the display unit, so 8.5 units is position 85.
  return static_cast<int>(std::lround(GetValue(field) / m_unit.perPosition));
}

int CPageLayoutForm::GetSpinMin(int field) const {
  return field == kWidth || field == kHeight ? m_unit.sizeMin : 0;
}

int CPageLayoutForm::GetSpinMax(int field) const {
  return field == kWidth || field == kHeight ? m_unit.sizeMax : m_unit.marginMax;
}

void CPageLayoutForm::OnTyped(int field, const std::string& text) {
  // Read as a decimal number, as far as it goes; anything else reads 0.
  const double number = std::strtod(text.c_str(), nullptr);
  // The fraction of a length is dropped here, and SetValue then applies the limits.
  SetValue(field, ToLength(number * m_unit.perUnit));
}

bool CPageLayoutForm::OnSpin(int field, int delta) {
  const int position = GetSpinPosition(field) + delta;
  // A step past either end is refused without touching the format. A margin inside this range can
  // still be cut shorter by KeepWithinPage.
  if (position < GetSpinMin(field) || position > GetSpinMax(field)) return false;
  // The edit shows the new position and that text is stored, as typed.
  OnTyped(field, nv::FormatPrintf("%.1f", position * 0.1));
  return true;
}

void CPageLayoutForm::SetPaper(int32_t paper) {
  if (paper < TPageFormat::kLetter || paper > TPageFormat::kCustom) return;
  m_format.paper = paper;
  // A custom paper has no size of its own, so the current sides stay and are only put in order for
  // the orientation.
  if (paper != TPageFormat::kCustom) {
    m_format.width = TPageFormat::ShortSide(paper);
    m_format.height = TPageFormat::LongSide(paper);
  }
  ApplyOrientation();
}

void CPageLayoutForm::SetOrientation(int32_t orientation) {
  if (orientation != TPageFormat::kPortrait && orientation != TPageFormat::kLandscape) return;
  m_format.orientation = orientation;
  ApplyOrientation();
}

void CPageLayoutForm::ApplyOrientation() {
  // Sorts the sides instead of swapping them, so a repeated call changes nothing: 300 by 200
  // becomes 200 by 300 in portrait and stays so. The margins keep their edges and do not turn with
  // the page.
  const int32_t shorter = std::min(m_format.width, m_format.height);
  const int32_t longer = std::max(m_format.width, m_format.height);
  const bool landscape = m_format.orientation == TPageFormat::kLandscape;
  m_format.width = landscape ? longer : shorter;
  m_format.height = landscape ? shorter : longer;
  KeepWithinPage(kWidth);
  KeepWithinPage(kHeight);
}

// The field just changed decides which margin of each pair gives way. With width 1000 and right
// margin 300, a left margin of 800 is cut to 699 and the right one stays.
void CPageLayoutForm::KeepWithinPage(int changedField) {
  const auto bound = [](int positions, double perPosition) {
    return static_cast<int32_t>(std::lround(positions * perPosition));
  };
  const int32_t sizeMin = bound(m_unit.sizeMin, m_unit.perPosition);
  const int32_t sizeMax = bound(m_unit.sizeMax, m_unit.perPosition);
  // The sizes have to be settled before the margins, which are fitted against them.
  m_format.width = std::clamp(m_format.width, sizeMin, sizeMax);
  m_format.height = std::clamp(m_format.height, sizeMin, sizeMax);
  // A smaller page takes its right and bottom margins in first.
  if (changedField == kLeft)
    FitPair(m_format.leftMargin, m_format.rightMargin, m_format.width);
  else
    FitPair(m_format.rightMargin, m_format.leftMargin, m_format.width);
  if (changedField == kTop)
    FitPair(m_format.topMargin, m_format.bottomMargin, m_format.height);
  else
    FitPair(m_format.bottomMargin, m_format.topMargin, m_format.height);
}

int CPageLayoutForm::HitTest(double x, double y) const {
  const TPageFormat& f = m_format;
  // The reach around a margin line is an eighth of the page width, for horizontal lines as well.
  // On a page 800 wide that is 100, so with left and top margins of 50 the point 60, 40 catches
  // both lines and gives a corner.
  const double d = f.width / 8.0;
  const double rightLine = f.width - f.rightMargin;
  const double bottomLine = f.height - f.bottomMargin;
  int state = 0;
  if (y >= f.topMargin - d && y <= bottomLine + d) {
    if (std::abs(x - f.leftMargin) <= d)
      state = kDragLeft;
    else if (std::abs(x - rightLine) <= d)
      state = kDragRight;
  }
  if (x >= f.leftMargin - d && x <= rightLine + d) {
    // Returning here lets the top line win when both horizontal lines are in reach, so top and
    // bottom are not set together. The left line is likewise tested before the right.
    if (std::abs(y - f.topMargin) <= d) return state | kDragTop;
    if (std::abs(y - bottomLine) <= d) state |= kDragBottom;
  }
  return state;
}

void CPageLayoutForm::DragTo(int dragState, double x, double y) {
  if (dragState & kDragTop) SetValue(kTop, ToLength(y));
  // Bottom and right margins are measured from the far edge: on a page 1000 high, y = 900 gives a
  // bottom margin of 100. A pointer beyond the edge gives a negative length, which SetValue raises
  // to 0.
  if (dragState & kDragBottom) SetValue(kBottom, ToLength(m_format.height - y));
  if (dragState & kDragLeft) SetValue(kLeft, ToLength(x));
  if (dragState & kDragRight) SetValue(kRight, ToLength(m_format.width - x));
}
