#pragma once
// The edit-mode word of the palette set: what a click in the score does and
// the modes that survive a change of tool. The score view's commands set
// most bits; the document sets automatic spacing and beaming for a new
// score.
#include <cstdint>

namespace nv::edit_mode {
inline constexpr uint32_t kStemFlip = 0x1;
inline constexpr uint32_t kStemFlipCursor = 0x2;
inline constexpr uint32_t kArrowCursor = 0x4;  // the cursor fell back to the system arrow
inline constexpr uint32_t kTemporary = 0x8;    // entered while Shift is held
inline constexpr uint32_t kInsert = 0x10;
inline constexpr uint32_t kDeleteByGroup = 0x40;
inline constexpr uint32_t kSelect = 0x100;
inline constexpr uint32_t kVoiceColouring = 0x400;
inline constexpr uint32_t kZoom = 0x800;
inline constexpr uint32_t kPasteInsert = 0x1000;
inline constexpr uint32_t kPasteReplace = 0x2000;
inline constexpr uint32_t kRestoringTools = 0x4000;
inline constexpr uint32_t kNudge = 0x8000;
inline constexpr uint32_t kHiddenSymbols = 0x10000;
inline constexpr uint32_t kProperties = 0x100000;
inline constexpr uint32_t kHand = 0x200000;
inline constexpr uint32_t kAutoSpacing = 0x400000;
inline constexpr uint32_t kAutoBeaming = 0x800000;
// The bits that make up the current edit mode; the others survive a change
// of mode.
inline constexpr uint32_t kModeMask = 0x30BF58;
}  // namespace nv::edit_mode
