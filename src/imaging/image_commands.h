/*
 * Numbers the commands that reach the image window, split between those the document carries out
 * and those the view handles. View modes, pen widths and zoom steps are ranges whose two ends are
 * both included, and the document turns an id of the first two into a mode or a table index by
 * subtracting the first id.
 */
#pragma once
// Command ids of the image window's menu, tool bar and keys.
#include <cstdint>

namespace nv::imagecmd {

inline constexpr uint32_t kDeletePage = 365;
inline constexpr uint32_t kNextPage = 32808;
inline constexpr uint32_t kPreviousPage = 32807;
inline constexpr uint32_t kUndo = 57643;
inline constexpr uint32_t kRedo = 57644;
inline constexpr uint32_t kInvert = 32771;
inline constexpr uint32_t kRotateLeft = 142;
inline constexpr uint32_t kRotateRight = 143;
inline constexpr uint32_t kRotateAny = 141;
inline constexpr uint32_t kConvertToBw = 34107;
inline constexpr uint32_t kImageInfo = 32815;
inline constexpr uint32_t kRecognize = 32863;
// The offset is stored as the view mode, so 373 selects mode 3; the ids must stay in the order of
// the modes.
inline constexpr uint32_t kViewModeFirst = 370;  // 370 + view mode, up to zoom
inline constexpr uint32_t kViewModeLast = 375;
inline constexpr uint32_t kOpaque = 32801;
inline constexpr uint32_t kTransparent = 32797;
inline constexpr uint32_t kPenBlack = 32798;
inline constexpr uint32_t kPenWhite = 32802;
inline constexpr uint32_t kPenToggle = 33173;
// The offset indexes kPenWidths, which therefore needs 11 entries for this range.
inline constexpr uint32_t kPenWidthFirst = 950;  // 950 .. 960, the widths in order
inline constexpr uint32_t kPenWidthLast = 960;
inline constexpr uint32_t kPenWidthCombo = 19;
inline constexpr uint32_t kLineWidthPopup = 33194;

// Handled by the view.
inline constexpr uint32_t kZoomFirst = 40270;  // 40270 .. 40281, the zoom steps
inline constexpr uint32_t kZoomLast = 40281;
inline constexpr uint32_t kPrint = 57607;
inline constexpr uint32_t kSaveAsPdf = 34106;
inline constexpr uint32_t kCopy = 57634;
inline constexpr uint32_t kCut = 57635;
inline constexpr uint32_t kDelete = 57632;
inline constexpr uint32_t kPaste = 57637;
inline constexpr uint32_t kSelectAll = 57642;
inline constexpr uint32_t kCrop = 32805;
inline constexpr uint32_t kCancel = 2;

}  // namespace nv::imagecmd
