/*
 * Works out window captions, the top row of a split window and cascaded window places from the
 * arguments alone, without any state.
 */
#include "app/frame_layout.h"

#include <algorithm>

namespace nv {

std::string BuildFrameCaption(const std::string& title, int windowNumber,
                              const std::string& suffix) {
  std::string text = title.substr(0, kMaxFrameTitle);
  if (windowNumber > 0) {
    const std::string number = ":" + std::to_string(windowNumber);
    // The number goes in whole or not at all: a title of 514 characters has no room for ":2".
    if (text.size() + number.size() <= kMaxFrameTitle) text += number;
  }
  return text + suffix;
}

std::string FrameTitleSuffix(const std::string& text) {
  return text.empty() ? std::string() : " : " + text;
}

int SplitterTopRowHeight(int clientHeight, int scrollBarHeight) {
  // Floor division: a negative difference still rounds down.
  const int free = clientHeight - scrollBarHeight - 10;
  const int half = free >= 0 ? free / 2 : -((-free + 1) / 2);
  return std::max(half, 20);
}

CRect CascadedChildRect(int index, int areaWidth, int areaHeight, int step) {
  const int width = std::max(areaWidth * 2 / 3, 0);
  const int height = std::max(areaHeight * 2 / 3, 0);
  step = std::max(step, 1);
  // In a 900 x 600 area with step 30 a window is 600 x 400, so min(300, 200) / 30 + 1 = 7 places;
  // index 7 is back at offset 0.
  const int places = std::min(areaWidth - width, areaHeight - height) / step + 1;
  const int offset = std::max(index, 0) % std::max(places, 1) * step;
  return {offset, offset, offset + width, offset + height};
}

}  // namespace nv
