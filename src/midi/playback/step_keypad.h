#pragma once
// The step-time keypad as the recorder sees it: the keys that send step
// commands (by virtual key, the main keyboard's Ctrl for bar moves), the
// buttons of its picture, and the window the user interface makes for a
// step-time take. Keys reach it by their key codes only, never as typed
// characters.
#include <cstdint>
#include <functional>
#include <memory>

class CMidiRecorder;

// One button of the keypad picture (bitmap pixels, right and bottom
// inclusive), its step command and the key that presses it.
struct TStepKeypadButton {
  int left, top, right, bottom;
  int command;
  int virtualKey;
  bool ctrl;
};

// In hit-testing order; buttons 0 to 12 choose step lengths.
inline constexpr TStepKeypadButton kStepKeypadButtons[] = {
    {150, 14, 199, 49, 310, 111, false},   {200, 14, 249, 49, 311, 106, false},
    {250, 14, 298, 49, 312, 109, false},   {101, 50, 149, 99, 313, 103, false},
    {150, 50, 199, 99, 314, 104, false},   {200, 50, 249, 99, 315, 105, false},
    {101, 101, 149, 149, 320, 100, false}, {150, 101, 199, 149, 321, 101, false},
    {200, 101, 249, 149, 322, 102, false}, {101, 150, 149, 199, 317, 97, false},
    {150, 150, 199, 199, 318, 98, false},  {200, 150, 249, 199, 319, 99, false},
    {101, 200, 199, 234, 316, 96, false},  {200, 200, 249, 234, 323, 110, false},
    {8, 53, 37, 80, 324, 37, false},       {58, 53, 87, 80, 325, 39, false},
    {250, 126, 298, 234, 325, 13, false},  {8, 152, 37, 179, 326, 37, true},
    {58, 152, 87, 179, 327, 39, true},     {250, 50, 298, 124, 327, 107, false},
};
inline constexpr int kStepKeypadButtonCount =
    static_cast<int>(sizeof kStepKeypadButtons / sizeof kStepKeypadButtons[0]);
inline constexpr int kStepKeypadLengthButtons = 13;
inline constexpr int kStepKeypadFirstSelected = 10;  // 318, a quarter
inline constexpr int kStepKeypadWidth = 300;
inline constexpr int kStepKeypadHeight = 236;

// The step command of a virtual key (Ctrl held or not); 0 for none.
int StepCommandForKey(int virtualKey, bool ctrl);
// The button a key presses; -1 for none.
int StepKeypadButtonForKey(int virtualKey, bool ctrl);

// The keypad window of a step-time take.
class IStepKeypad {
 public:
  virtual ~IStepKeypad() = default;
  virtual void Show() = 0;
  // Keyboard feedback: the key's button is drawn pressed while it is down.
  virtual void PressKey(int virtualKey, bool ctrl, bool down) = 0;
};

using StepKeypadFactory = std::function<std::unique_ptr<IStepKeypad>(CMidiRecorder&)>;
// The user interface installs the window; without it a take has none.
void SetStepKeypadFactory(StepKeypadFactory factory);
std::unique_ptr<IStepKeypad> CreateStepKeypad(CMidiRecorder& recorder);

// A key code (virtual key with the Shift and Ctrl bits) pressed or released
// anywhere in the program: consumed when a step-time take with a keypad
// runs and the key is one of its keys; a press sends the key's command.
bool RouteStepKeypadKey(int keyCode, bool down);
