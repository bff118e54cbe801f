#pragma once
// Turns MIDI input into events of the MIDI model while a player runs the
// clock: real time from the input devices (type 0), the virtual drum kit
// played on the computer keyboard (type 1) or step time (type 2), where each
// note gets the current step length and the position moves by steps. Input
// goes to one or several target tracks (a keyboard split); notes are built
// from note-on/note-off pairs, 14-bit controllers from their two halves.
// A take is one undoable edit; in step time every note is its own edit, kept
// in a private history so that a back step can undo it.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/midi_player.h"
#include "midi/words/timer_types.h"

class CMidiControlEvent;
class CMidiInstrument;
class CMidiPlayer;
class CMidiTrack;
class COperationManager;
class CUndoHistory;
class IStepKeypad;
class IPropertiesOwner;

namespace nv::midi_record {
inline constexpr int32_t kRealTime = 0;
inline constexpr int32_t kDrumKit = 1;
inline constexpr int32_t kStepTime = 2;
}  // namespace nv::midi_record

// The step-time commands of the keypad.
namespace nv::step_command {
inline constexpr int kFirstLength = 310;  // 310-322: step lengths
inline constexpr int kLastLength = 322;
inline constexpr int kBackStep = 323;
inline constexpr int kPreviousBeat = 324;
inline constexpr int kNextBeat = 325;
inline constexpr int kPreviousBar = 326;
inline constexpr int kNextBar = 327;
}  // namespace nv::step_command

// Bars of lead-in before a recording of the type (setting 1441; 0 for step
// time and with Synchro start); the registered default without settings.
int32_t GetLeadInMeasures(const IPropertiesOwner* settings, int32_t type);

class CMidiRecorder : public IMidiRecordTargets {
 public:
  static constexpr int32_t kBufferRecords = 4096;
  static constexpr int32_t kNoEcho = 255;

  explicit CMidiRecorder(CMidiPlayer& player);
  ~CMidiRecorder() override;
  CMidiRecorder(const CMidiRecorder&) = delete;
  CMidiRecorder& operator=(const CMidiRecorder&) = delete;

  TTimerBuffer GetInputBuffer() const { return m_buffer; }
  int32_t GetType() const { return m_type; }

  // --- targets: a key goes to the first target whose bound is at least
  // the key, else to the last.
  void SetSingleTarget(CMidiTrack* track) override;
  void SetTargets(const std::vector<CMidiTrack*>& tracks,
                  const std::vector<int32_t>& bounds) override;
  void SetTrackVoice(CMidiTrack* track, int32_t voice) override;
  const std::vector<CMidiTrack*>& GetTargets() const override { return m_targets; }
  int32_t FirstFreeVoice(CMidiTrack* track) const;
  int32_t FreeChannel() const;
  void OnTrackRemoved(CMidiTrack* track);

  // Minus the lead-in bars (0 without lead-in, model or target).
  int32_t GetStartOffset(int32_t type) const;
  int32_t GetEchoPort() const;
  int32_t GetEchoChannel() const;

  // --- a take
  void Begin(int32_t type);
  void End();
  // The library's input records, while the player records.
  void ReadInput();
  void ClearInput();
  // One input word at a play time.
  void RecordEvent(int32_t time, uint32_t word);

  // --- step time
  int32_t GetStepNumerator() const { return m_stepNumerator; }
  int32_t GetStepDenominator() const { return m_stepDenominator; }
  int32_t GetStepTicks() const;
  bool OnStepCommand(int command);
  int32_t GetCompletedStepEdits() const { return m_stepEdits; }
  // The keypad window of a running step-time take; null otherwise.
  IStepKeypad* GetStepKeypad() const { return m_pKeypad.get(); }

 private:
  struct TPendingNote {
    int32_t time;
    int32_t velocity;
  };
  size_t TargetIndexOf(int32_t key) const;
  CMidiInstrument* InstrumentFor(size_t target, int32_t channel, int32_t portByte, int32_t tick);
  void OpenStepEdit();
  void CloseStepEdit();
  void ClearTakeState();
  int32_t PendingNoteCount() const;
  void MoveTo(int32_t position);

  CMidiPlayer& m_player;
  TTimerBuffer m_buffer = 0;
  int32_t m_type = nv::midi_record::kRealTime;
  int32_t m_stepNumerator = 1;
  int32_t m_stepDenominator = 1;
  bool m_newNote = true;
  bool m_stepEditOpen = false;
  bool m_takeOpen = false;
  int32_t m_stepEdits = 0;
  std::vector<CMidiTrack*> m_targets;
  std::vector<int32_t> m_bounds;
  std::vector<int32_t> m_voices;
  // Per channel, one entry per input device.
  std::array<std::vector<CMidiInstrument*>, 16> m_instruments;
  std::unique_ptr<IStepKeypad> m_pKeypad;
  std::unique_ptr<CUndoHistory> m_pHistory;
  std::unique_ptr<COperationManager> m_pOwnManager;
  COperationManager* m_pManager = nullptr;
  std::array<std::array<std::vector<TPendingNote>, 128>, 16> m_pending;
  std::array<std::array<CMidiControlEvent*, 128>, 16> m_controllers{};
};
