#include "imaging/image_info.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace nv {
namespace {

std::string Whole(int64_t value) {
  return std::to_string(value);
}

std::string OneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The image accessors keep whole dots per inch as 39 pixels per metre each,
// so that a 300-dpi page holds 11700, which the metric factor would show as
// 297 dpi. A value of that form stands for its whole dpi (and the metres
// are reckoned from it); any other is taken as true pixels per metre.
double TruePixelsPerMetre(int32_t pixelsPerMetre) {
  constexpr int32_t kHeldPerDpi = 39;
  constexpr double kMetresPerInch = 0.0254;
  if (pixelsPerMetre % kHeldPerDpi == 0) return pixelsPerMetre / kHeldPerDpi / kMetresPerInch;
  return pixelsPerMetre;
}

}  // namespace

TImageInfoPath SplitImageInfoPath(const std::string& path) {
  TImageInfoPath parts;
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos || slash == 0) {
    parts.title = path;
  } else {
    parts.folder = path.substr(0, slash);
    parts.title = path.substr(slash + 1);
  }
  const size_t dot = parts.title.rfind('.');
  if (dot != std::string::npos && dot != 0) {
    parts.type = parts.title.substr(dot + 1);
    std::transform(parts.type.begin(), parts.type.end(), parts.type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    parts.title.resize(dot);
  }
  return parts;
}

TImageInfoValues MakeImageInfoValues(const BITMAPINFOHEADER& header, int32_t bitsPerPixel,
                                     int32_t unit) {
  TImageInfoValues values;
  values.bitsPerPixel = bitsPerPixel != 0 ? bitsPerPixel : header.biBitCount;
  // 200 dpi exactly, so that the dialog shows the readers' default as such.
  constexpr int32_t kDefaultPpm = 7874;
  const double xPpm =
      TruePixelsPerMetre(header.biXPelsPerMeter > 0 ? header.biXPelsPerMeter : kDefaultPpm);
  const double yPpm =
      TruePixelsPerMetre(header.biYPelsPerMeter > 0 ? header.biYPelsPerMeter : kDefaultPpm);
  const auto rx = static_cast<int32_t>(std::trunc(xPpm * 0.0254 + 0.5));
  const auto ry = static_cast<int32_t>(std::trunc(yPpm * 0.0254 + 0.5));
  const int32_t width = header.biWidth, height = std::abs(header.biHeight);
  values.xResolution = Whole(rx);
  values.yResolution = Whole(ry);
  values.resolutionUnit = LoadResString(IDS_UNIT_DPI);
  switch (unit) {
    case kInfoInches:
      values.width = OneDecimal(static_cast<double>(width) / std::max(rx, 1));
      values.height = OneDecimal(static_cast<double>(height) / std::max(ry, 1));
      values.sizeUnit = LoadResString(IDS_UNIT_INCHES);
      break;
    case kInfoMillimetres:
      values.width =
          Whole(static_cast<int64_t>(std::trunc(static_cast<double>(width) / xPpm * 1000 + 0.5)));
      values.height =
          Whole(static_cast<int64_t>(std::trunc(static_cast<double>(height) / yPpm * 1000 + 0.5)));
      values.xResolution = Whole(static_cast<int64_t>(std::trunc(xPpm / 1000 + 0.5)));
      values.yResolution = Whole(static_cast<int64_t>(std::trunc(yPpm / 1000 + 0.5)));
      values.sizeUnit = LoadResString(IDS_UNIT_MM);
      values.resolutionUnit = LoadResString(IDS_UNIT_DPMM);
      break;
    default:
      values.width = Whole(width);
      values.height = Whole(height);
      values.sizeUnit = LoadResString(IDS_UNIT_PIXELS);
      break;
  }
  return values;
}

}  // namespace nv
