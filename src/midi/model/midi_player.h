#pragma once
// What the MIDI model asks of the player that plays it. The player and the
// playback window belong to the performance side; until a player exists
// the model's play, pause and stop entry points do nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CMidi;
class CMidiTrack;
class CMidiTrackEvent;

// The tracks a take records into, as the document arms them: a key goes to
// the first target whose bound is at least the key, else to the last.
class IMidiRecordTargets {
 public:
  virtual ~IMidiRecordTargets() = default;
  virtual void SetSingleTarget(CMidiTrack* track) = 0;
  virtual void SetTargets(const std::vector<CMidiTrack*>& tracks,
                          const std::vector<int32_t>& bounds) = 0;
  virtual void SetTrackVoice(CMidiTrack* track, int32_t voice) = 0;
  virtual const std::vector<CMidiTrack*>& GetTargets() const = 0;
};

class IMidiPlayer {
 public:
  virtual ~IMidiPlayer() = default;

  virtual bool IsPlaying() const = 0;
  virtual bool IsRecording() const = 0;
  // Whether the play position has left the start of the play range.
  virtual bool HasLeftStart() const = 0;
  virtual bool IsLinear() const = 0;
  // Play in play order (or linearly), or record (0 real time, 1 virtual drum
  // kit, 2 step time), becoming the playback window's current player.
  virtual void Play(bool linear) = 0;
  virtual void Record(int32_t type) = 0;
  // Stops without moving the play position, when it is the current player.
  virtual void Pause() = 0;
  // Back to the start of the play range.
  virtual void Reset() = 0;
  virtual void OnTrackInserted(CMidiTrack* track) = 0;
  virtual void OnTrackRemoved(CMidiTrack* track) = 0;
  // The play position in MIDI time, and a seek to one (not before the
  // start of the play range); a player that keeps none answers -1.
  virtual int32_t GetPosition() const { return -1; }
  virtual void SetPosition(int32_t midiTime) { (void)midiTime; }
  // While playing linearly: the clock jumps to the time (shuttle play).
  virtual void GoToTime(int32_t time) { (void)time; }
  // Playback moves by bars (negative: back), from the bar playing now.
  virtual void StepMeasures(int32_t count) { (void)count; }
  // The event is about to be deleted: nothing may keep it.
  virtual void OnEventRemoved(CMidiTrackEvent* event) { (void)event; }
  // The recorder's targets, made first when `make` asks; null for a player
  // that does not record, or that has not recorded yet and was not asked to
  // make them.
  virtual IMidiRecordTargets* GetRecordTargets(bool make) {
    (void)make;
    return nullptr;
  }
};

// Who makes a model's player: the performance side installs it at start-up
// (an empty factory: models get no player).
using MidiPlayerFactory = std::function<std::unique_ptr<IMidiPlayer>(CMidi&)>;
void SetMidiPlayerFactory(MidiPlayerFactory factory);
std::unique_ptr<IMidiPlayer> CreateMidiPlayer(CMidi& midi);

// A model is going, its instruments still there: the performance side lets
// go of what it holds of them (a preview note still sounding). Installed
// with the player factory; none: nothing is held.
using MidiGoingHandler = std::function<void(const CMidi&)>;
void SetMidiGoingHandler(MidiGoingHandler handler);

// Whether the timer library that players sound through is loaded: the
// performance side says so as it loads and frees the library, so that the
// document's commands know what they can start without linking it.
bool IsMidiTimerLoaded();
void SetMidiTimerLoaded(bool loaded);
