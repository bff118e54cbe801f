/*
 * Turns key codes into step commands and keypad buttons, and routes them to the step-time take. A
 * routed key is first looked up in the command table; once a command is found, the keypad window
 * gets the press or release for its picture, and the recorder gets the command on a press. The
 * window is made by a factory kept here and installed from outside.
 */
#include "midi/playback/step_keypad.h"

#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_recorder.h"
#include "midi/playback/midi_score_player.h"
#include "platform/virtual_keys.h"

namespace {

struct TStepKey {
  int virtualKey;
  int command;
  int ctrlCommand;  // 0: the same as without Ctrl
};

// The keys besides those of the buttons: the main keyboard's 9 and Delete.
constexpr TStepKey kStepKeys[] = {
    {111, 310, 0}, {106, 311, 0},  {109, 312, 0},  {103, 313, 0}, {104, 314, 0},
    {105, 315, 0}, {57, 315, 0},   {96, 316, 0},   {97, 317, 0},  {98, 318, 0},
    {99, 319, 0},  {100, 320, 0},  {101, 321, 0},  {102, 322, 0}, {110, 323, 0},
    {46, 323, 0},  {37, 324, 326}, {39, 325, 327}, {13, 325, 0},  {107, 327, 0},
};

// Made on first use, so it can be filled during static initialisation too.
StepKeypadFactory& Factory() {
  static StepKeypadFactory factory;
  return factory;
}

}  // namespace

int StepCommandForKey(int virtualKey, bool ctrl) {
  // Ctrl with key 37 gives 326 instead of 324; key 13 has a 0 there and keeps 325 with Ctrl.
  for (const TStepKey& key : kStepKeys)
    if (key.virtualKey == virtualKey)
      return ctrl && key.ctrlCommand ? key.ctrlCommand : key.command;
  return 0;
}

// Ctrl must match exactly here, so key 13 with Ctrl finds no button although it has a command.
int StepKeypadButtonForKey(int virtualKey, bool ctrl) {
  for (int i = 0; i < kStepKeypadButtonCount; ++i)
    if (kStepKeypadButtons[i].virtualKey == virtualKey && kStepKeypadButtons[i].ctrl == ctrl)
      return i;
  return -1;
}

void SetStepKeypadFactory(StepKeypadFactory factory) {
  Factory() = std::move(factory);
}

std::unique_ptr<IStepKeypad> CreateStepKeypad(CMidiRecorder& recorder) {
  return Factory() ? Factory()(recorder) : nullptr;
}

bool RouteStepKeypadKey(int keyCode, bool down) {
  const CMidiPlayback* playback = CMidiPlayback::GetInstance();
  CMidiPlayer* player = playback ? playback->GetPlayer() : nullptr;
  CMidiRecorder* recorder = player ? player->GetRecorder() : nullptr;
  IStepKeypad* keypad = recorder ? recorder->GetStepKeypad() : nullptr;
  if (!keypad) return false;
  const int virtualKey = keyCode & nv::kVirtualKeyMask;
  const bool ctrl = (keyCode & nv::kKeyCodeCtrl) != 0;
  const int command = StepCommandForKey(virtualKey, ctrl);
  if (!command) return false;
  keypad->PressKey(virtualKey, ctrl, down);
  if (down) recorder->OnStepCommand(command);
  return true;
}
