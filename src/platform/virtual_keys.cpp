/*
 * Translates key codes between Qt and the Windows virtual keys, both ways. Main-keyboard letters
 * and digits pass unchanged, as both sides use their ASCII codes; keypad digits are shifted by an
 * offset, and the rest are searched in one table whose first match wins.
 */
#include "platform/virtual_keys.h"

#include <Qt>
#include <array>

namespace nv {
namespace {

// `keypad` parts entries that share a Qt key: Key_Minus is 0x6D on the keypad and 0xBD on the main
// keyboard.
struct TKeyPair {
  int qt;
  int virtualKey;
  bool keypad;
};

// Keys that are not letters or digits of the main keyboard (those map by
// their ASCII codes).
constexpr TKeyPair kKeys[] = {
    {Qt::Key_Backspace, 0x08, false},
    {Qt::Key_Tab, 0x09, false},
    {Qt::Key_Return, vk::kReturn, false},
    {Qt::Key_Enter, vk::kReturn, true},
    {Qt::Key_Shift, 0x10, false},
    {Qt::Key_Control, 0x11, false},
    {Qt::Key_Alt, 0x12, false},
    {Qt::Key_Pause, 0x13, false},
    {Qt::Key_CapsLock, 0x14, false},
    {Qt::Key_Escape, 0x1B, false},
    {Qt::Key_Space, vk::kSpace, false},
    {Qt::Key_PageUp, 0x21, false},
    {Qt::Key_PageDown, 0x22, false},
    {Qt::Key_End, 0x23, false},
    {Qt::Key_Home, 0x24, false},
    {Qt::Key_Left, vk::kLeft, false},
    {Qt::Key_Up, 0x26, false},
    {Qt::Key_Right, vk::kRight, false},
    {Qt::Key_Down, 0x28, false},
    {Qt::Key_Insert, 0x2D, false},
    {Qt::Key_Delete, vk::kDelete, false},
    {Qt::Key_Asterisk, vk::kMultiply, true},
    {Qt::Key_Plus, vk::kAdd, true},
    {Qt::Key_Minus, vk::kSubtract, true},
    {Qt::Key_Period, vk::kDecimal, true},
    {Qt::Key_Comma, vk::kDecimal, true},
    {Qt::Key_Slash, vk::kDivide, true},
    {Qt::Key_F1, 0x70, false},
    {Qt::Key_F2, 0x71, false},
    {Qt::Key_F3, 0x72, false},
    {Qt::Key_F4, 0x73, false},
    {Qt::Key_F5, 0x74, false},
    {Qt::Key_F6, 0x75, false},
    {Qt::Key_F7, 0x76, false},
    {Qt::Key_F8, 0x77, false},
    {Qt::Key_F9, 0x78, false},
    {Qt::Key_F10, 0x79, false},
    {Qt::Key_F11, 0x7A, false},
    {Qt::Key_F12, 0x7B, false},
    {Qt::Key_Semicolon, 0xBA, false},
    {Qt::Key_Equal, 0xBB, false},
    {Qt::Key_Comma, 0xBC, false},
    {Qt::Key_Minus, 0xBD, false},
    {Qt::Key_Period, 0xBE, false},
    {Qt::Key_Slash, 0xBF, false},
    {Qt::Key_QuoteLeft, 0xC0, false},
    {Qt::Key_BracketLeft, 0xDB, false},
    {Qt::Key_Backslash, 0xDC, false},
    {Qt::Key_BracketRight, 0xDD, false},
    {Qt::Key_Apostrophe, 0xDE, false},
};

}  // namespace

int VirtualKeyFromQtKey(int qtKey, bool keypad) {
  // Key_5 gives 0x65 from the keypad and 0x35 from the main keyboard.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    return keypad ? vk::kNumpad0 + (qtKey - Qt::Key_0) : qtKey;
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
  // A key on the keypad first looks for its keypad entry.
  for (const TKeyPair& pair : kKeys)
    if (pair.qt == qtKey && pair.keypad == keypad) return pair.virtualKey;
  // Without an entry for its own side, a key takes the other side's: Key_Left from the keypad
  // still gives kLeft.
  for (const TKeyPair& pair : kKeys)
    if (pair.qt == qtKey) return pair.virtualKey;
  return 0;
}

// Expects the bare virtual key: a stored code must first be masked with kVirtualKeyMask, as 0x4041
// (Shift and A) matches nothing and gives 0.
int QtKeyFromVirtualKey(int virtualKey, bool* keypad) {
  if (keypad) *keypad = false;
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
    return virtualKey;
  if (virtualKey >= vk::kNumpad0 && virtualKey <= vk::kNumpad0 + 9) {
    if (keypad) *keypad = true;
    return Qt::Key_0 + (virtualKey - vk::kNumpad0);
  }
  // Several entries may share a virtual key, so the table's order matters: kReturn comes back as
  // Key_Return, not Key_Enter, and kDecimal as Key_Period, not Key_Comma.
  for (const TKeyPair& pair : kKeys) {
    if (pair.virtualKey != virtualKey) continue;
    if (keypad) *keypad = pair.keypad;
    return pair.qt;
  }
  return 0;
}

}  // namespace nv
