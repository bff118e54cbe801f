#pragma once
// The note groups that play a symbol through tempo events of the master
// track: a fermata holds its note at a slower tempo and restores the tempo
// after it; an accelerando or ritardando steps the tempo from its begin to
// its end percentage over its range and returns to the tempo it started
// from. The tempo events they make carry the group as generating group.
#include <cstdint>
#include <vector>

#include "midi/model/midi_note_group.h"

class CMidiTempo;

// Keeps the tempo events it made; one deleted elsewhere leaves the list,
// and the group deletes them all when it goes.
class CMidiTempoAddingGroup : public CMidiNoteGroup {
 public:
  using CMidiNoteGroup::CMidiNoteGroup;
  ~CMidiTempoAddingGroup() override;
  const std::vector<CMidiTempo*>& GetGeneratedTempos() const { return m_tempos; }
  void ForgetEvent(CMidiTrackEvent* event) override;

 protected:
  // The tempo event `reuse` (made earlier, or null for a new one) at the
  // tick of the master measure, with the microseconds.
  CMidiTempo* PlaceTempo(CMidiMeasure& master, CMidiTempo* reuse, int32_t tick,
                         int32_t microseconds);
  void DeleteTempo(CMidiTempo* tempo);
  void DeleteAllTempos();
  // The microseconds in force at the absolute tick: the last tempo of the
  // master track at or before it that no group made, else the model's
  // default tempo.
  static int32_t PlainTempoAt(const CMidiMeasure& master, int32_t tick);

 private:
  std::vector<CMidiTempo*> m_tempos;
  bool m_deleting = false;
};

// A fermata on a note or rest (its score twin, the duration chunk): from
// the note's start the tempo in force there at the chunk's percentage,
// from its end the tempo in force there again.
class CMidiFermata : public CMidiTempoAddingGroup {
 public:
  explicit CMidiFermata(int32_t id) : CMidiTempoAddingGroup(id, nv::note_group::kFermata) {}
  // The measure of the note and the first measure of its bar.
  void CollectMeasures(std::vector<CMidiMeasure*>& out) const override;
  void OnMeasureChanged(CMidiMeasure* measure) override;
  // A start or end tempo deleted elsewhere is made again.
  void ForgetEvent(CMidiTrackEvent* event) override;
  // The start of its bar plus the note's time.
  int32_t GetStartTime() const override;
  // Places the two tempos when the master measure of the bar renders.
  void Render(CMidiMeasure& measure) override;
  // The tempo the fermata plays, in quarters per minute; 0 when it plays
  // none.
  int32_t GetFermataBpm() const { return m_bpm; }

 private:
  // The MIDI measure of the chunk's score measure, the note's absolute
  // start and its length in ticks; false without them.
  bool GetSound(CMidiMeasure*& measure, int32_t& start, int32_t& length) const;

  CMidiTempo* m_pStart = nullptr;
  CMidiTempo* m_pEnd = nullptr;
  int32_t m_bpm = 0;
};

// An accelerando or ritardando (its score twin, the tempo span): ten steps
// from the begin to the end percentage of the tempo in force at its start.
class CMidiAccelerando : public CMidiTempoAddingGroup {
 public:
  explicit CMidiAccelerando(int32_t id) : CMidiTempoAddingGroup(id, nv::note_group::kAccelerando) {}
  // The members' measures and the first measure of each of their bars.
  void CollectMeasures(std::vector<CMidiMeasure*>& out) const override;
  void Render(CMidiMeasure& measure) override;
  // The ramp over the absolute range [start, end) with the percentages, as
  // it falls into the bar [barStart, barEnd]: the tempo of each step in
  // microseconds by tick; the step that ends the range (when it falls into
  // the bar) restores the base tempo.
  static std::vector<std::pair<int32_t, int32_t>> Ramp(int32_t start, int32_t end, int32_t begin,
                                                       int32_t endPercent, int32_t baseMicroseconds,
                                                       int32_t barStart, int32_t barEnd);
};
