#pragma once
// The MIDI timer library's engine: circular buffers of timed records, a
// clock in MIDI ticks (division and tempo), the ports it plays on, the
// inputs it records from, and the messages it posts to the program.
//
// Threads: the program calls the public operations from its user-interface
// thread; the clock's thread calls ProcessDue and NextWakeUs; input devices
// call OnInput from their own threads. One lock guards the whole state;
// messages are posted, and closed devices destroyed, after it is released.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "midi/timer/circular_buffer.h"
#include "midi/timer/midi_device_system.h"
#include "midi/words/timer_types.h"

class ITimerClock;

inline constexpr int64_t kTimerNever = std::numeric_limits<int64_t>::max();

// The arguments of a timer start.
struct TTimerStart {
  int32_t mode = 1;       // 1 runs the clock; 0 holds it (step time, shuttle)
  int32_t barMs = 2000;   // length of the current bar at the start
  int32_t beatMs = 500;   // length of its beat
  int32_t startTime = 0;  // ticks
  ITimerMessageSink* sink = nullptr;
  TTimerBuffer output = 0;
  uint32_t optionFlags = 0;
  uint32_t outputMask = 1;  // bit 0 synthesizer, bit n+1 output device n
};

struct TRecordStart {
  int32_t mode = 1;  // 1 real time, 0 step time (the clock holds)
  ITimerMessageSink* sink = nullptr;
  TTimerBuffer output = 0;
  TTimerBuffer input = 0;
  int32_t startTime = 0;
  int32_t endTime = -1;    // input after it is dropped; -1 none
  bool synchro = false;    // the clock starts with the first input message
  uint32_t inputMask = 0;  // bit n = input device n
};

class CTimerEngine {
 public:
  // Time between two clock messages while the clock runs.
  static constexpr int64_t kPeriodUs = 20'000;
  // A shuttle move reaches its target within this time, however far it is.
  static constexpr int64_t kShuttleGlideUs = 100'000;
  static constexpr int32_t kDefaultDivision = 120;
  static constexpr int32_t kDefaultTempo = 500'000;  // microseconds per quarter
  static constexpr int32_t kMaxBufferRecords = 1 << 20;

  CTimerEngine(ITimerClock& clock, std::shared_ptr<IMidiDeviceSystem> devices);
  ~CTimerEngine();
  CTimerEngine(const CTimerEngine&) = delete;
  CTimerEngine& operator=(const CTimerEngine&) = delete;

  void SetSink(ITimerMessageSink* sink);

  // ---- circular buffers (0 answers for a handle that is not a buffer)
  TTimerBuffer AllocBuffer(int32_t capacity);
  void ClearBuffer(TTimerBuffer buffer);
  void FreeBuffer(TTimerBuffer buffer);
  int IsBufFull(TTimerBuffer buffer);
  int IsBufEmpty(TTimerBuffer buffer);
  void PutEvent(TTimerBuffer buffer, const TTimerEvent& record);
  int GetEvent(TTimerBuffer buffer, TTimerEvent& record);
  int32_t GetNextTime(TTimerBuffer buffer);  // -1 when empty
  int32_t GetLastPutTime(TTimerBuffer buffer);
  int GetLastPutEvent(TTimerBuffer buffer, TTimerEvent& record);
  int ChangeDir(TTimerBuffer buffer);  // the new direction
  int GetDir(TTimerBuffer buffer);
  int SetDir(TTimerBuffer buffer, int direction);
  int IsPending(TTimerBuffer buffer, CTimerCircularBuffer::Kind kind);
  int SetPending(TTimerBuffer buffer, CTimerCircularBuffer::Kind kind, int pending);

  // ---- clock
  int StartTimer(const TTimerStart& start);    // runs the clock at once
  int SetTimerData(const TTimerStart& start);  // holds it; GoToTime moves it
  void StopTimer();
  int GoToTime(int32_t time, ITimerMessageSink* sink, TTimerBuffer output);

  // ---- sound
  int EnableSound(uint32_t outputMask);
  void DisableSound();
  int MidiMessage(uint32_t word, int32_t argument);
  int StartNote(uint32_t word, uint32_t portMask);
  int StopNote(uint32_t word, uint32_t portMask);

  // ---- input
  int StartRecord(const TRecordStart& start);
  void StopRecord();
  // inputMask: bit n+1 = input device n; outputMask: bit 0 synthesizer,
  // bit n+1 output device n.
  int StartEcho(uint32_t inputMask, uint32_t outputMask);
  int StopEcho();
  void OnInput(int device, const uint8_t* bytes, size_t size);

  // ---- driving (the clock)
  void ProcessDue();
  int64_t NextWakeUs();

  // ---- state for tests and tools
  int64_t CurrentTime();
  bool IsRunning();
  int32_t GetTempo();
  int32_t GetDivision();

 private:
  enum class Motion { kHold, kFree, kToTarget };
  struct TPost {
    ITimerMessageSink* sink;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };
  struct TChannelState {
    int transposition = 0;
    uint32_t flags = 0;  // 0x80 muted, 4 pan set by the user, 2 volume set by the user
  };
  struct TPortLevel {
    int left = 0xCCCC;
    int right = 0xCCCC;
    int percent = 100;
  };
  struct TNoteOff {
    int64_t tick;
    int port;
    uint8_t channel;
    uint8_t key;
  };
  struct TTempoChange {
    int64_t tick;
    int32_t tempo;
  };

  // All below run with m_mutex held.
  CTimerCircularBuffer* Find(TTimerBuffer buffer) const;
  void Start(const TTimerStart& start, Motion motion);
  void ProcessDueLocked(int64_t now);
  bool IsMoving() const;
  int64_t PositionAt(int64_t now) const;
  int64_t WallOf(int64_t tick) const;
  void Reanchor(int64_t wallUs, int64_t tick);
  void UpdateRate();
  int64_t NextItemWall(int64_t* tick) const;
  bool RecordDue(const TTimerEvent& record, int64_t position) const;
  int64_t NextBeatTick(int64_t position) const;
  bool HandleDueAtAnchor();  // false when nothing was due
  void RestartBeats();
  void PlayRecord(const TTimerEvent& record);
  void ApplyControl(uint32_t word, int32_t argument, bool buffered);
  void SetTempoNow(int32_t tempo);
  void JumpTo(int64_t tick);
  void SendChannelWord(uint32_t word, bool fromBuffer);
  void SendNote(int port, uint8_t status, uint8_t key, uint8_t velocity);
  void SendBytes(int port, const uint8_t* bytes, size_t size);
  IMidiOutputPort* Output(int port);
  void ApplyLevel(int port);
  void SilenceAll();
  void SilenceChannel(int port, uint8_t channel);
  void Click(int64_t beatTick);
  void TakeInput(int device, const uint8_t* bytes, size_t size, bool fromKeyboard,
                 uint32_t soundMask);
  void UpdateInputs();
  void Post(ITimerMessageSink* sink, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void PostCoalesced(TTimerBuffer buffer, CTimerCircularBuffer::Kind kind, uintptr_t wParam,
                     intptr_t lParam);
  void CheckOutputLevel();
  void ResetPlayState();
  // Posts the queued messages and destroys closed inputs, without the lock.
  void Flush();

  ITimerClock& m_clock;
  std::shared_ptr<IMidiDeviceSystem> m_devices;
  std::mutex m_mutex;
  std::mutex m_flushMutex;  // keeps messages in the order they were queued
  std::vector<TPost> m_outbox;
  std::vector<std::unique_ptr<IMidiInputPort>> m_closedInputs;
  ITimerMessageSink* m_pSink = nullptr;

  std::map<TTimerBuffer, std::unique_ptr<CTimerCircularBuffer>> m_buffers;
  TTimerBuffer m_nextHandle = 1;
  // Messages that came while their kind was pending, by buffer and kind.
  std::map<std::pair<TTimerBuffer, int>, TPost> m_deferred;

  // Clock: position(now) = anchor tick + direction x (now - anchor) x rate.
  bool m_running = false;
  bool m_shuttle = false;  // started by SetTimerData: GoToTime moves it
  Motion m_motion = Motion::kHold;
  bool m_waitingForSynchro = false;
  int64_t m_anchorUs = 0;
  int64_t m_anchorTick = 0;
  int m_direction = 1;
  int64_t m_rateTicks = kDefaultDivision;  // ticks per m_rateUs microseconds
  int64_t m_rateUs = kDefaultTempo;
  int64_t m_target = 0;
  int64_t m_nextPeriodUs = kTimerNever;
  int32_t m_division = kDefaultDivision;
  int32_t m_tempo = kDefaultTempo;
  std::vector<TTempoChange> m_tempoChanges;  // sorted by tick
  uint32_t m_optionFlags = 0;
  int64_t m_externalRemainder = 0;

  // Output.
  TTimerBuffer m_output = 0;
  uint32_t m_outputMask = 1;
  bool m_soundEnabled = false;
  bool m_lowPosted = false;
  bool m_emptyPosted = false;
  std::map<int, std::unique_ptr<IMidiOutputPort>> m_ports;
  std::map<int, bool> m_portFailed;
  std::map<int, TPortLevel> m_levels;
  int m_balanceLeft = 100;
  int m_balanceRight = 100;
  TChannelState m_channels[32][16];
  int m_globalTransposition = 0;
  // (port << 4 | channel) -> where an instrument moved to.
  std::map<uint32_t, uint32_t> m_moved;
  // Sounding notes: (port << 16 | channel << 8 | written key) -> keys sounded.
  std::map<uint32_t, std::vector<uint8_t>> m_sounding;

  // Metronome.
  int m_metronomePort = 0;
  uint8_t m_metronomeChannel = 9;
  uint8_t m_clickVolume[2] = {120, 90};
  uint8_t m_clickPitch[2] = {42, 42};
  int m_leadInMeasures = 0;
  uint32_t m_optionNumber = 0;
  int64_t m_beatOrigin = 0;
  int64_t m_beatTicks = 0;
  int64_t m_nextBeat = 0;
  int m_beatsPerBar = 4;
  int64_t m_leadInEnd = std::numeric_limits<int64_t>::min();
  std::vector<TNoteOff> m_clickOffs;

  // Input.
  bool m_recording = false;
  TTimerBuffer m_input = 0;
  int32_t m_recordEnd = -1;
  uint32_t m_recordDevices = 0;  // bit n = device n
  bool m_echo = false;
  uint32_t m_echoDevices = 0;  // bit n = device n
  uint32_t m_echoOutputs = 0;
  int m_echoPort = -1;  // -1: the echo outputs, the input's own channel
  uint8_t m_echoChannel = 0;
  std::map<int, std::unique_ptr<IMidiInputPort>> m_inputs;
};
