#pragma once
// Keys as the program stores and compares them: the Windows virtual-key
// codes (the computer-keyboard MIDI map keeps them in the settings), with
// Shift and Ctrl as bits above. Qt's keys map to them through one table;
// typed characters never do, so a letter typed somewhere cannot pass for a
// key of the numeric keypad whose code equals its character.
#include <cstdint>

namespace nv {

inline constexpr int kVirtualKeyMask = 0x3FFF;
inline constexpr int kKeyCodeShift = 0x4000;
inline constexpr int kKeyCodeCtrl = 0x8000;

namespace vk {
inline constexpr int kReturn = 0x0D;
inline constexpr int kSpace = 0x20;
inline constexpr int kLeft = 0x25;
inline constexpr int kRight = 0x27;
inline constexpr int kDelete = 0x2E;
inline constexpr int kNumpad0 = 0x60;
inline constexpr int kMultiply = 0x6A;
inline constexpr int kAdd = 0x6B;
inline constexpr int kSubtract = 0x6D;
inline constexpr int kDecimal = 0x6E;
inline constexpr int kDivide = 0x6F;
}  // namespace vk

// The virtual key of a Qt key (Qt::Key value); `keypad` tells that the key
// came from the numeric keypad. 0 for a key without one.
int VirtualKeyFromQtKey(int qtKey, bool keypad);
// The Qt key of a virtual key, and whether it lies on the keypad; 0 when
// none.
int QtKeyFromVirtualKey(int virtualKey, bool* keypad = nullptr);
// The stored key code: the virtual key with the Shift and Ctrl bits.
inline int MakeKeyCode(int virtualKey, bool shift, bool ctrl) {
  return (virtualKey & kVirtualKeyMask) | (shift ? kKeyCodeShift : 0) | (ctrl ? kKeyCodeCtrl : 0);
}

}  // namespace nv
