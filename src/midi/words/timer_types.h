#pragma once
// What the MIDI timer library and the program share: the timed record, the
// messages the library posts, buffer handles, and the receiver of those
// messages. The program sees nothing else of the library's inside.
#include <cstdint>

// One timed record of a circular buffer. `time` is in timer ticks (MIDI ticks
// at the division and tempo the library was given); `word` is sounded when
// the record is played forwards and `reverseWord` when it is played
// backwards. `cookie` and `extra` are handed back untouched; the program
// keeps addresses in them, so both are as wide as a pointer.
struct TTimerEvent {
  int32_t time = 0;
  uint32_t word = 0;
  uint32_t reverseWord = 0;
  uintptr_t cookie = 0;
  uintptr_t extra = 0;
};

// A circular buffer of the library, 0 = none.
using TTimerBuffer = uint32_t;

// Messages the library posts to the program's playback window.
inline constexpr uint32_t kWmUser = 0x400;
inline constexpr uint32_t WM_PERIOD = kWmUser + 0x106;      // lParam: current time
inline constexpr uint32_t WM_TAKENEVENT = kWmUser + 0x107;  // wParam: time, lParam: cookie
inline constexpr uint32_t WM_PLAYEND = kWmUser + 0x108;     // buffer low or run out
inline constexpr uint32_t WM_INPUTEVENT = kWmUser + 0x109;  // input records wait
inline constexpr uint32_t WM_TIMER_RESERVED_A = kWmUser + 0x10A;
inline constexpr uint32_t WM_TIMER_RESERVED_B = kWmUser + 0x10B;

// The program's side of the messages (its playback window). The library
// calls it from its own timing thread, never while holding its own lock, and
// the receiver must not block: it queues the message for the program's user
// interface thread (see CTimerMessageRelay).
class ITimerMessageSink {
 public:
  virtual ~ITimerMessageSink() = default;
  virtual void PostTimerMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// Top byte of a word at or above this marks a control word for the library.
inline constexpr uint32_t kFirstControlCode = 128;

// Control codes (top byte of a word).
namespace timer_code {
inline constexpr uint32_t kMuteFlags = 129;
inline constexpr uint32_t kTransposition = 130;
inline constexpr uint32_t kPortVolumeLeft = 131;
inline constexpr uint32_t kPortVolumeRight = 132;
inline constexpr uint32_t kPortLevel = 133;
inline constexpr uint32_t kDivision = 136;
inline constexpr uint32_t kTempo = 137;
inline constexpr uint32_t kMetronomePort = 138;
inline constexpr uint32_t kMetronomeChannel = 139;
inline constexpr uint32_t kPrimaryClickVolume = 140;
inline constexpr uint32_t kSecondaryClickVolume = 141;
inline constexpr uint32_t kPrimaryClickPitch = 142;
inline constexpr uint32_t kSecondaryClickPitch = 143;
inline constexpr uint32_t kLeadInMeasures = 144;
inline constexpr uint32_t kOptionNumber = 145;
inline constexpr uint32_t kOptionValue = 146;
inline constexpr uint32_t kTimeSignature = 147;
inline constexpr uint32_t kLoop = 150;
inline constexpr uint32_t kEchoTarget = 151;
inline constexpr uint32_t kReset = 152;
inline constexpr uint32_t kMoveInstrument = 156;
inline constexpr uint32_t kBalance = 157;
inline constexpr uint32_t kKeyboardInput = 158;
}  // namespace timer_code

// Option flags of a start: bit 0 external clock, bit 1 click on the first
// beat of a bar, bit 2 click on the other beats.
inline constexpr uint32_t kTimerOptionExternalClock = 1;
inline constexpr uint32_t kTimerOptionPrimaryClick = 2;
inline constexpr uint32_t kTimerOptionSecondaryClick = 4;

// The input status byte that asks the program to stop.
inline constexpr uint8_t kMidiStopStatus = 0xFC;
