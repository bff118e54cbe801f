#pragma once
// Keeps the timer library's output buffer of a player filled: walks the
// document's events in play order (or along the stored timeline in linear
// mode), puts one timed record per event word, and remembers every record
// it put until the library reports it played; played records then move the
// part positions, light the notes in the views and follow tempo, program
// and controller changes. It also ends play at the range end, loops, and
// releases notes held across jumps of the play order.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "midi/model/midi_iterators.h"
#include "midi/words/timer_types.h"

class CMidi;
class CMidiNote;
class CMidiPlayer;
class CMidiTrack;
class CMidiTrackEvent;

class CMidiPlayFeeder {
 public:
  static constexpr int32_t kBufferRecords = 4096;

  explicit CMidiPlayFeeder(CMidiPlayer& player);
  ~CMidiPlayFeeder();
  CMidiPlayFeeder(const CMidiPlayFeeder&) = delete;
  CMidiPlayFeeder& operator=(const CMidiPlayFeeder&) = delete;

  TTimerBuffer GetOutputBuffer() const { return m_buffer; }
  // Empties the buffer and every list, drops the highlights and the walk.
  void Reset();
  // A new walk from the player's current play time, and the first fill.
  void Start();
  // The library asks for more; false when nothing is left to play.
  bool Refill();
  // The library played up to the record with this cookie.
  void OnEventsTaken(uintptr_t cookie);
  void ClearHighlights();
  bool IsForward() const;
  int32_t GetLinearTarget() const { return m_linearTarget; }
  void SeekLinear(int32_t time);

  // Edits while playing.
  void AddTrack(CMidiTrack* track);
  void OnTrackRemoved(CMidiTrack* track);
  void OnEventRemoved(CMidiTrackEvent* event);
  void OnMidiDetached(CMidi* midi);

  // For tests: records put and not yet reported played.
  size_t GetSentCount() const { return m_sent.size(); }

 private:
  void BuildIterator(bool byMidiTime, int32_t time);
  bool FillBuffer();
  bool LinearRefill();
  bool Loop(int32_t time);
  bool ReleaseHeldNotes(int32_t time, const TPlayEventRef& marker);
  bool SkipEvent(CMidiTrackEvent& event, int32_t playTime) const;
  void ApplyPlayedEvent(const TPlayEventRef& reference);
  void Put(int32_t time, uint32_t word, uint32_t reverseWord, uintptr_t cookie, uintptr_t extra);
  uintptr_t Remember(const TPlayEventRef& reference);
  std::vector<CMidiNote*>* HeldNotesOf(const TPlayEventRef& reference);
  CMidi* GetMidi() const;

  CMidiPlayer& m_player;
  TTimerBuffer m_buffer = 0;
  // Cookies are the addresses of these entries: a list, so that they never
  // move while the library holds them.
  std::list<TPlayEventRef> m_sent;
  std::vector<TPlayEventRef> m_highlights;
  std::unique_ptr<CMidiFlatIterator> m_pIterator;
  // The word of the iterator's position to put next; 0: step first.
  int32_t m_resumeWord = 0;
  std::vector<std::vector<CMidiNote*>> m_heldNotes;
  int32_t m_linearTarget = 0;
  int32_t m_linearLow = 0;
  int32_t m_linearHigh = 0;
};
