#pragma once
// The note groups that play score symbols: each changes the sounding
// times, lengths and velocities of the notes it covers, and some add notes
// (ornaments, trills, glissandi). Notated values are never changed; added
// notes carry their group as generating group, so that files for notation
// programs leave them out. The values a group plays come from its score
// symbol; each group takes them in MIDI terms (percentages, velocities,
// keys).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/model/midi_note_group.h"

class CMidiNote;

// --- Groups that only change their members

// A hairpin or crescendo word: velocities from begin to end over the
// members' start times.
class CMidiCrescendo : public CMidiNoteGroup {
 public:
  CMidiCrescendo(int32_t id, int32_t beginVelocity, int32_t endVelocity)
      : CMidiNoteGroup(id, nv::note_group::kCrescendo),
        m_begin(beginVelocity),
        m_end(endVelocity) {}
  void Render(CMidiMeasure& measure) override;
  void SetVelocities(int32_t begin, int32_t end) {
    m_begin = begin;
    m_end = end;
  }

 private:
  int32_t m_begin;
  int32_t m_end;
};

// An accent: kinds 3 and 4 add 30 percent, kinds 5 and 6 the given percent
// (bit 7 set: nothing).
class CMidiAccent : public CMidiNoteGroup {
 public:
  CMidiAccent(int32_t id, int32_t kind, int32_t percentByte)
      : CMidiNoteGroup(id, kind), m_percentByte(percentByte) {}
  void Render(CMidiMeasure& measure) override;

 private:
  int32_t m_percentByte;
};

// Staccato shortens to the percent of the length, tenuto lengthens by it
// (bit 7 set: nothing); at least 1 tick.
class CMidiStaccatoTenuto : public CMidiNoteGroup {
 public:
  CMidiStaccatoTenuto(int32_t id, bool staccato, int32_t percentByte)
      : CMidiNoteGroup(id, staccato ? nv::note_group::kStaccato : nv::note_group::kTenuto),
        m_staccato(staccato),
        m_percentByte(percentByte) {}
  void Render(CMidiMeasure& measure) override;

 private:
  bool m_staccato;
  int32_t m_percentByte;
};

// A slur lengthens its notes by the percent (bit 7 set: no extension), none
// beyond the latest end of the members.
class CMidiSlur : public CMidiNoteGroup {
 public:
  CMidiSlur(int32_t id, int32_t extensionByte)
      : CMidiNoteGroup(id, nv::note_group::kSlur), m_extensionByte(extensionByte) {}
  int32_t GetMembersEnd() const;
  void Render(CMidiMeasure& measure) override;
  void SetExtension(int32_t extensionByte) { m_extensionByte = extensionByte; }

 private:
  int32_t m_extensionByte;
};

// An arpeggio spreads notes that start together over the given share
// (of 128) of the time until the earliest end, upwards or downwards. The
// arpeggios of one line across staves form a chain: its first group plays
// the notes of all, in each of their measures.
class CMidiArpeggio : public CMidiNoteGroup {
 public:
  CMidiArpeggio(int32_t id, int32_t spread, bool downwards)
      : CMidiNoteGroup(id, nv::note_group::kArpeggio), m_spread(spread), m_downwards(downwards) {}
  void SetValues(int32_t spread, bool downwards) {
    m_spread = spread;
    m_downwards = downwards;
  }
  // The groups of the chain from its first; this one alone without a
  // score arpeggio.
  std::vector<const CMidiArpeggio*> GetChain() const;
  std::vector<CMidiNote*> CollectChainNotes() const;
  void CollectMeasures(std::vector<CMidiMeasure*>& out) const override;
  void MarkMeasuresChanged() override;
  void OnMeasureChanged(CMidiMeasure* measure) override;
  void Render(CMidiMeasure& measure) override;

 private:
  int32_t m_spread;
  bool m_downwards;
};

// --- Groups that add notes

// Keeps the notes it made; a note it made that is deleted elsewhere leaves
// the list, and the group deletes them all when it goes.
class CMidiNoteAddingGroup : public CMidiNoteGroup {
 public:
  using CMidiNoteGroup::CMidiNoteGroup;
  ~CMidiNoteAddingGroup() override;
  const std::vector<CMidiNote*>& GetGenerated() const { return m_generated; }
  void ForgetEvent(CMidiTrackEvent* event) override;
  // The group's notes of the measure are used again in order by AddNote
  // while RenderNotes runs; those it does not use go.
  void Render(CMidiMeasure& measure) override;

 protected:
  virtual void RenderNotes(CMidiMeasure& measure) { (void)measure; }
  // The notes made in the measure go.
  void ClearGeneratedIn(const CMidiMeasure& measure);
  void DeleteGenerated(const std::vector<CMidiNote*>& going);
  // A note like the source with the key, time and length in the measure
  // (one made before, else a new one), linked behind `previous` as its
  // generated note.
  CMidiNote* AddNote(CMidiMeasure& measure, const CMidiNote& source, CMidiNote* previous,
                     int32_t key, int32_t time, int32_t length, int32_t velocity);

 private:
  std::vector<CMidiNote*> m_generated;
  std::vector<CMidiNote*> m_reusable;  // while rendering: this measure's notes
  size_t m_reused = 0;
  bool m_deleting = false;
};

// An upper or lower mordent on the last note: an eighth of the note on the
// main key, as much on the auxiliary key, the rest on the main key.
class CMidiMordent : public CMidiNoteAddingGroup {
 public:
  CMidiMordent(int32_t id, bool lower, int32_t auxiliaryKey)
      : CMidiNoteAddingGroup(id,
                             lower ? nv::note_group::kLowerMordent : nv::note_group::kUpperMordent),
        m_auxiliaryKey(auxiliaryKey) {}
  void RenderNotes(CMidiMeasure& measure) override;

 private:
  int32_t m_auxiliaryKey;
};

// A turn on the last note: five equal notes, main, lower, main, upper, main.
class CMidiTurn : public CMidiNoteAddingGroup {
 public:
  CMidiTurn(int32_t id, int32_t lowerKey, int32_t upperKey)
      : CMidiNoteAddingGroup(id, nv::note_group::kTurn),
        m_lowerKey(lowerKey),
        m_upperKey(upperKey) {}
  void RenderNotes(CMidiMeasure& measure) override;

 private:
  int32_t m_lowerKey;
  int32_t m_upperKey;
};

// A trill: main and upper key alternate, speed pairs per quarter. A note
// with a score head trills to the head's next step up with the trill's
// accidental; a note without one to the fixed upper key.
class CMidiTrill : public CMidiNoteAddingGroup {
 public:
  CMidiTrill(int32_t id, int32_t speed, int32_t upperKey)
      : CMidiNoteAddingGroup(id, nv::note_group::kTrill), m_speed(speed), m_upperKey(upperKey) {}
  void RenderNotes(CMidiMeasure& measure) override;
  void SetValues(int32_t speed, uint8_t accidental) {
    m_speed = speed;
    m_accidental = accidental;
  }
  int32_t UpperKeyOf(const CMidiNote& note) const;

 private:
  int32_t m_speed;
  int32_t m_upperKey;
  uint8_t m_accidental = 0;
};

// A glissando from its first member to its second: the keys between sound
// in equal steps; the end note starts after them and keeps its end.
class CMidiGlissando : public CMidiNoteAddingGroup {
 public:
  explicit CMidiGlissando(int32_t id) : CMidiNoteAddingGroup(id, nv::note_group::kGlissando) {}
  void RenderNotes(CMidiMeasure& measure) override;
};

// A tremolo on one stem: its last note repeats every stroke length (a
// quarter halved once per stroke), each played two thirds of it.
class CMidiTremolo : public CMidiNoteAddingGroup {
 public:
  CMidiTremolo(int32_t id, int32_t strokes)
      : CMidiNoteAddingGroup(id, nv::note_group::kTremolo), m_strokes(strokes) {}
  void RenderNotes(CMidiMeasure& measure) override;

 private:
  int32_t m_strokes;
};

// A tremolo between two notes: they alternate at the stroke length over
// both their lengths, from the first note's start; the second note itself
// plays last.
class CMidiAltTremolo : public CMidiNoteAddingGroup {
 public:
  CMidiAltTremolo(int32_t id, int32_t strokes)
      : CMidiNoteAddingGroup(id, nv::note_group::kAltTremolo), m_strokes(strokes) {}
  void SetStrokes(int32_t strokes) { m_strokes = strokes; }
  void OnMeasureChanged(CMidiMeasure* measure) override;
  void RenderNotes(CMidiMeasure& measure) override;

 private:
  int32_t m_strokes;
};

// The stroke length of a tremolo: the division halved once per stroke.
double TremoloStrokeLength(int32_t division, int32_t strokes);

// Rounds half up: the value plus one half, truncated.
int32_t RoundHalfUp(double value);
