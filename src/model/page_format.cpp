/*
 * Keeps the geometry, stored forms and labels of one page format. A size comes from the preset
 * table, from a paper and orientation code, or from pixels at a resolution, and each of these ways
 * writes the same plain fields. Write and Read must agree field by field; Read also takes the
 * shorter form of earlier versions, and ReadLegacy converts a pixel record. The labels turn the
 * fields into text and take their unit from an option reader that the whole program shares behind
 * a mutex.
 */
#include "model/page_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>

#include "platform/string_table.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {

// One row of the preset table: lengths in 1/360 mm, the name is string
// kPresetNameBase + nameIndex.
struct TPagePreset {
  // nameIndex runs from 0 to 3 within each group, so a position has the same name on every paper.
  int32_t width, height, top, bottom, left, right, paper, orientation, nameIndex;
};

constexpr uint32_t kPresetNameBase = 46028;  // "Default Header Page", "Default Centered", ...
constexpr uint32_t kStrPortrait = 46005;
constexpr uint32_t kStrLandscape = 46006;

// An inch is 25.4 mm and 25.4 * 360 = 9144, so both units convert in whole numbers.
constexpr int32_t kUnitsPerInch = 9144;
constexpr int32_t kUnitsPerMm = 360;

// Groups of four (header, centred, left, right): A4, Letter and Legal portrait,
// then the same in landscape. Legal keeps its wide binding margin on the
// outside of the page, A4 and Letter on the inside.
constexpr std::array<TPagePreset, TPageFormat::kPresetCount> kPresets = {{
    {75600, 106920, 22860, 6858, 6858, 6858, 1, 0, 0},
    {75600, 106920, 6858, 6858, 6858, 6858, 1, 0, 1},
    {75600, 106920, 6858, 6858, 6858, 13716, 1, 0, 2},
    {75600, 106920, 6858, 6858, 13716, 6858, 1, 0, 3},
    {77724, 100584, 22860, 6858, 6858, 6858, 0, 0, 0},
    {77724, 100584, 6858, 6858, 6858, 6858, 0, 0, 1},
    {77724, 100584, 6858, 6858, 6858, 13716, 0, 0, 2},
    {77724, 100584, 6858, 6858, 13716, 6858, 0, 0, 3},
    {77724, 128016, 22860, 6858, 6858, 6858, 2, 0, 0},
    {77724, 128016, 6858, 6858, 6858, 6858, 2, 0, 1},
    {77724, 128016, 6858, 6858, 13716, 6858, 2, 0, 2},
    {77724, 128016, 6858, 6858, 6858, 13716, 2, 0, 3},
    {106920, 75600, 22860, 6858, 6858, 6858, 1, 1, 0},
    {106920, 75600, 6858, 6858, 6858, 6858, 1, 1, 1},
    {106920, 75600, 6858, 6858, 6858, 13716, 1, 1, 2},
    {106920, 75600, 6858, 6858, 13716, 6858, 1, 1, 3},
    {100584, 77724, 22860, 6858, 6858, 6858, 0, 1, 0},
    {100584, 77724, 6858, 6858, 6858, 6858, 0, 1, 1},
    {100584, 77724, 6858, 6858, 6858, 13716, 0, 1, 2},
    {100584, 77724, 6858, 6858, 13716, 6858, 0, 1, 3},
    {128016, 77724, 22860, 6858, 6858, 6858, 2, 1, 0},
    {128016, 77724, 6858, 6858, 6858, 6858, 2, 1, 1},
    {128016, 77724, 6858, 6858, 13716, 6858, 2, 1, 2},
    {128016, 77724, 6858, 6858, 6858, 13716, 2, 1, 3},
}};

// Pixels at a resolution to 1/360 mm, truncated toward zero.
int32_t PixelsToUnits(int64_t pixels, int64_t resolution) {
  // The product needs 64 bits: pixels * 9144 leaves 32 bits at about 235,000 pixels. 2550 pixels
  // at 300 per inch give 2550 * 9144 / 300 = 77724, the Letter width. The resolution must not be
  // 0, which both callers check first.
  return static_cast<int32_t>(pixels * kUnitsPerInch / resolution);
}

// Both margins of one direction after the paper grows or shrinks to newSize.
int32_t CenteredMargin(int32_t newSize, int32_t first, int32_t second, int32_t oldSize) {
  // The printed area keeps its size, and what is left of newSize is halved. From width 77724 with
  // margins of 4572 to 75600: (75600 + 4572 + 4572 - 77724) / 2 = 3510. A printed area larger than
  // the new paper gives a negative margin.
  return static_cast<int32_t>((int64_t{newSize} + first + second - oldSize) / 2);
}

// "%.1lf" without the locale's decimal separator: the labels read the same
// whatever locale the program runs in.
std::string OneDecimal(double value) {
  // to_chars writes no closing zero, so the string is built from the end pointer. The callers pass
  // 32-bit lengths divided by 360 or more, which leaves at most seven digits before the point.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  return std::string(buf, result.ptr);
}

std::string SizeText(int32_t width, int32_t height, bool metric) {
  // The unit is a double so that the division keeps its fraction: 75600 x 106920 reads "210.0 x
  // 297.0 mm" or "8.3 x 11.7 in.".
  const double unit = metric ? kUnitsPerMm : kUnitsPerInch;
  return OneDecimal(width / unit) + " x " + OneDecimal(height / unit) + (metric ? " mm" : " in.");
}

// Guards g_optionReader, both while it is replaced and while it is called.
std::mutex g_optionMutex;
nv::PageFormatOptionReader g_optionReader;

}  // namespace

namespace nv {

void SetPageFormatOptionReader(PageFormatOptionReader reader) {
  std::lock_guard lock(g_optionMutex);
  g_optionReader = std::move(reader);
}

int ReadPageFormatOption(int optionId) {
  // The lock is held during the call, so the installed reader must not come back into this
  // function or the setter: std::mutex cannot be locked twice by one thread.
  std::lock_guard lock(g_optionMutex);
  return g_optionReader ? g_optionReader(optionId) : 0;
}

}  // namespace nv

bool TPageFormat::operator==(const TPageFormat& o) const {
  // The role stays out because SetPositionFormat overwrites it: the same format put at another
  // position still compares equal.
  return width == o.width && height == o.height && topMargin == o.topMargin &&
         bottomMargin == o.bottomMargin && leftMargin == o.leftMargin &&
         rightMargin == o.rightMargin && extraTop == o.extraTop && extraBottom == o.extraBottom &&
         paper == o.paper && orientation == o.orientation && name == o.name;
}

void TPageFormat::SetDefaultValues() {
  // A fresh object supplies the values, so the defaults stand only in the member initialisers. It
  // is not assigned whole because some fields must survive.
  const TPageFormat fresh;
  width = fresh.width;
  height = fresh.height;
  topMargin = fresh.topMargin;
  bottomMargin = fresh.bottomMargin;
  leftMargin = fresh.leftMargin;
  rightMargin = fresh.rightMargin;
  paper = fresh.paper;
  orientation = fresh.orientation;
  role = fresh.role;
}

void TPageFormat::SetFromPreset(int row) {
  if (row < 0 || row >= kPresetCount) return;
  // Row 14, for example, is A4 landscape (12 + 0) at place 2 of its group: 106920 x 75600 with a
  // right margin of 13716. The role and the extra margins stay as they are.
  const TPagePreset& p = kPresets[static_cast<size_t>(row)];
  width = p.width;
  height = p.height;
  topMargin = p.top;
  bottomMargin = p.bottom;
  leftMargin = p.left;
  rightMargin = p.right;
  paper = p.paper;
  orientation = p.orientation;
  name = nv::LoadResString(kPresetNameBase + static_cast<uint32_t>(p.nameIndex));
}

void TPageFormat::SetSizeFromPixels(int32_t pixelWidth, int32_t pixelHeight, int32_t resolution) {
  if (resolution == 0) return;
  // Only the size changes; the paper and orientation codes keep their old values and may no longer
  // describe it.
  width = PixelsToUnits(pixelWidth, resolution);
  height = PixelsToUnits(pixelHeight, resolution);
}

void TPageFormat::SetWidthCentered(int32_t newWidth) {
  // The margin is worked out before the width is replaced, since it is measured against the old
  // width. Uneven margins become equal: 6858 and 13716 at an unchanged width give 10287 each.
  leftMargin = rightMargin = CenteredMargin(newWidth, leftMargin, rightMargin, width);
  width = newWidth;
}

void TPageFormat::SetHeightCentered(int32_t newHeight) {
  topMargin = bottomMargin = CenteredMargin(newHeight, topMargin, bottomMargin, height);
  height = newHeight;
}

int32_t TPageFormat::ShortSide(int32_t paperCode) {
  return paperCode == kA4 ? 75600 : 77724;
}

int32_t TPageFormat::LongSide(int32_t paperCode) {
  if (paperCode == kA4) return 106920;
  if (paperCode == kLegal) return 128016;
  return 100584;
}

// Margins are not touched here. GetPageFormat therefore centres the page on the new size first and
// calls this afterwards; the other way round the old size would be gone before the margins were
// fitted to it.
void TPageFormat::SetPaper(int32_t newPaper, int32_t newOrientation) {
  paper = newPaper;
  orientation = newOrientation;
  if (orientation == kPortrait) {
    width = ShortSide(paper);
    height = LongSide(paper);
  } else if (orientation == kLandscape) {
    width = LongSide(paper);
    height = ShortSide(paper);
  }
}

void TPageFormat::ApplyExtraMargins() {
  // The extras are not cleared, so a second call would add them again. GetPageFormat calls this on
  // the copy it hands out, and the stored page keeps its plain margins.
  topMargin += extraTop;
  bottomMargin += extraBottom;
}

void TPageFormat::Write(CVazWriter& writer) const {
  writer.WriteI32(width);
  writer.WriteI32(height);
  writer.WriteI32(topMargin);
  writer.WriteI32(bottomMargin);
  writer.WriteI32(leftMargin);
  writer.WriteI32(rightMargin);
  writer.WriteU8(static_cast<uint8_t>(paper));
  writer.WriteU8(static_cast<uint8_t>(orientation));
  writer.WriteStdString(name);
  writer.WriteU8(static_cast<uint8_t>(role));
  writer.WriteI32(extraTop);
  writer.WriteI32(extraBottom);
}

namespace {

// A page is some hundred thousand units; a damaged file's lengths are kept
// within a range whose sums and differences (width less both margins, a
// margin and its extra) stay inside 32 bits.
constexpr int32_t kLengthLimit = 1 << 28;
// The limit is 268,435,456, so a width less two margins reaches at most three times that,
// 805,306,368, in size.
int32_t ClampLength(int32_t length) {
  return std::clamp(length, -kLengthLimit, kLengthLimit);
}

}  // namespace

void TPageFormat::Read(CVazReader& reader, bool versionCheck) {
  const bool shortForm = versionCheck && reader.GetVersion() < vaz::kPageFormatFullForm;
  width = ClampLength(reader.ReadI32());
  height = ClampLength(reader.ReadI32());
  // The pointers stand in the order in which Write stores the margins.
  int32_t* margins[4] = {&topMargin, &bottomMargin, &leftMargin, &rightMargin};
  for (int32_t* margin : margins)
    *margin = shortForm ? reader.ReadU16() : ClampLength(reader.ReadI32());
  // The codes are taken as stored, up to 255; the size functions and the labels have a default
  // branch for codes they do not know.
  paper = reader.ReadU8();
  orientation = reader.ReadU8();
  name = reader.ReadStdString();
  role = reader.ReadU8();
  if (shortForm) return;
  extraTop = ClampLength(reader.ReadI32());
  extraBottom = ClampLength(reader.ReadI32());
}

void TPageFormat::ReadLegacy(CVazReader& reader, int32_t& resolution) {
  uint16_t words[11];
  // All eleven words are read before the resolution is looked at, so the reader stands behind the
  // record even when it is 0.
  for (uint16_t& word : words) word = reader.ReadU16();
  orientation = words[1];
  resolution = words[3];
  // Without a resolution the pixel lengths have no size; they are left alone
  // rather than divided by zero.
  if (resolution == 0) return;
  // The words are unsigned 16-bit, so even 65535 pixels at resolution 1 give 599,252,040, which
  // fits the field.
  width = PixelsToUnits(words[5], resolution);
  height = PixelsToUnits(words[6], resolution);
  topMargin = PixelsToUnits(words[7], resolution);
  bottomMargin = PixelsToUnits(words[8], resolution);
  leftMargin = PixelsToUnits(words[9], resolution);
  rightMargin = PixelsToUnits(words[10], resolution);
}

std::string TPageFormat::GetListLabel() const {
  return GetListLabel(nv::ReadPageFormatOption(nv::kOptionPageUnits));
}

std::string TPageFormat::GetListLabel(int pageUnits) const {
  std::string label = name;
  switch (paper) {
    case kA4: label += " (A4"; break;
    case kLetter: label += " (Letter"; break;
    case kLegal: label += " (Legal"; break;
    case kCustom:
      label += " (";
      // Millimetres are cut to whole numbers here, while GetSizeLabel shows one decimal: a width
      // of 77724 reads 215 here and 215.9 there.
      if (pageUnits == 1)
        label += std::to_string(width / kUnitsPerMm) + " x " +
                 std::to_string(height / kUnitsPerMm) + " mm";
      else
        label += SizeText(width, height, false);
      break;
    default: break;
  }
  if (orientation == kPortrait)
    label += ", " + nv::LoadResString(kStrPortrait) + ")";
  else if (orientation == kLandscape)
    label += ", " + nv::LoadResString(kStrLandscape) + ")";
  else
    label += ")";
  return label;
}

std::string TPageFormat::GetSizeLabel() const {
  return GetSizeLabel(nv::ReadPageFormatOption(nv::kOptionPageUnits));
}

std::string TPageFormat::GetSizeLabel(int pageUnits) const {
  std::string suffix;
  switch (paper) {
    case kA4: suffix = " (A4, "; break;
    case kLetter: suffix = " (Letter, "; break;
    case kLegal: suffix = " (Legal, "; break;
    default: suffix = " ("; break;
  }
  if (orientation == kPortrait)
    suffix += nv::LoadResString(kStrPortrait) + ")";
  else if (orientation == kLandscape)
    suffix += nv::LoadResString(kStrLandscape) + ")";
  else
    suffix += ")";
  // A paper without a name and without portrait or landscape leaves only empty brackets, so the
  // label is then the bare size.
  if (suffix == " ()") suffix.clear();
  return SizeText(width, height, pageUnits == 1) + suffix;
}
