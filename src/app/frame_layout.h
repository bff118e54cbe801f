#pragma once
// The captions of document windows and the rows of the split score window.
#include <string>

#include "platform/geometry.h"

namespace nv {

// Longest caption text before the view's suffix.
inline constexpr size_t kMaxFrameTitle = 515;

// The document title (cut to 515 characters), ":n" for a window number
// above 0 when that still fits, then the suffix.
std::string BuildFrameCaption(const std::string& title, int windowNumber,
                              const std::string& suffix);
// The suffix a view that shows a part or a track sets: empty, or " : text".
std::string FrameTitleSuffix(const std::string& text);

// The top row of a split score window keeps half of the client height
// less the scroll bar and the splitter bar; never below 20.
int SplitterTopRowHeight(int clientHeight, int scrollBarHeight);

// Where a document window that is not maximised goes, in the MDI area of
// the given size: two thirds of the area each way (never more than all of
// it), the window of position `index` moved `step` pixels right and down
// from the one before, starting again at the top left before it would
// reach past the area. New windows and Cascade place windows so.
CRect CascadedChildRect(int index, int areaWidth, int areaHeight, int step);

}  // namespace nv
