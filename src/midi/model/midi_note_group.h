#pragma once
// A note group binds the MIDI notes one score symbol affects (a slur, a
// trill, an arpeggio, a crescendo ...) and renders the symbol's performance
// into the measures those notes lie in. The group registers with the
// measures of its members, so that a change of a measure makes its groups
// render again; each note keeps the list of its groups. Both sides of each
// relation are kept in step whichever side starts.
#include <cstdint>
#include <vector>

#include "midi/model/midi_object.h"

class CMidiMeasure;
class CMidiNote;
class CMidiTrackEvent;

// The kinds of note groups: their rendering order within a measure.
namespace nv::note_group {
inline constexpr int32_t kAccelerando = 0;
inline constexpr int32_t kFermata = 1;
inline constexpr int32_t kCrescendo = 2;
inline constexpr int32_t kAccentFixed = 3;
inline constexpr int32_t kAccentStrong = 4;
inline constexpr int32_t kAccentMarcato = 5;
inline constexpr int32_t kAccent = 6;
inline constexpr int32_t kStaccato = 7;
inline constexpr int32_t kTenuto = 8;
inline constexpr int32_t kSlur = 9;
inline constexpr int32_t kArpeggio = 10;
inline constexpr int32_t kGlissando = 11;
inline constexpr int32_t kTrill = 12;
inline constexpr int32_t kUpperMordent = 13;
inline constexpr int32_t kLowerMordent = 14;
inline constexpr int32_t kTremolo = 15;
inline constexpr int32_t kAltTremolo = 16;
inline constexpr int32_t kTurn = 17;
inline constexpr int32_t kSwing = 18;
}  // namespace nv::note_group

class CMidiNoteGroup : public CMidiObject {
 public:
  CMidiNoteGroup(int32_t id, int32_t kind) : CMidiObject(id), m_kind(kind) {}
  CMidiNoteGroup(const CMidiNoteGroup&) = delete;
  CMidiNoteGroup& operator=(const CMidiNoteGroup&) = delete;
  // Every member leaves, every measure drops the group.
  ~CMidiNoteGroup() override;

  int32_t GetKind() const { return m_kind; }
  // Members in bar order, then sounding order.
  const std::vector<CMidiTrackEvent*>& GetMembers() const { return m_members; }
  // Measures in bar order.
  const std::vector<CMidiMeasure*>& GetMeasures() const { return m_measures; }
  bool HasMemberIn(const CMidiMeasure* measure) const;
  bool IsRegisteredWith(const CMidiMeasure* measure) const;

  // The measure of each member, once each, in member order.
  virtual void CollectMeasures(std::vector<CMidiMeasure*>& out) const;
  // Stale measures are dropped and the members' measures registered.
  virtual void RegisterWithMeasures();
  // The note joins (once); its measure registers the group when it is the
  // first member there. Nothing for a note in no measure.
  virtual void AddEvent(CMidiNote* note);
  // The note leaves; a measure without members left drops the group.
  virtual void RemoveNote(CMidiNote* note);
  void RemoveAll();
  // An event the group generated is being deleted.
  virtual void ForgetEvent(CMidiTrackEvent* event) { (void)event; }
  // Applies the group's performance to the events of the measure.
  virtual void Render(CMidiMeasure& measure) { (void)measure; }
  // Every measure of a member is marked changed (without notification).
  virtual void MarkMeasuresChanged();
  // A measure of the group changed; the base marks it.
  virtual void OnMeasureChanged(CMidiMeasure* measure);
  // The absolute time of the first member; 0 without members.
  virtual int32_t GetStartTime() const;

  // A group the model may drop: one whose score symbol is gone, or, for a
  // group that lives with its members (the articulations of a stem), one
  // whose members are all gone.
  bool IsOrphan() const { return m_livesWithMembers ? m_members.empty() : !HasScoreTwin(); }
  void LiveWithMembers() { m_livesWithMembers = true; }

  // The measure's side of registration calls these.
  bool RegisterMeasure(CMidiMeasure* measure);
  bool UnregisterMeasure(CMidiMeasure* measure);
  void UnregisterStaleMeasures();

  // Whether the group's effect applies to the note: groups of kinds 11 to
  // 17 act only when they come first among the note's groups of kind 11
  // and more (a glissando only before those of kind 18 and more).
  bool ActsOn(const CMidiNote& note) const;

 private:
  void SortMembers();

  std::vector<CMidiTrackEvent*> m_members;
  std::vector<CMidiMeasure*> m_measures;
  int32_t m_kind;
  bool m_livesWithMembers = false;
};

// Bar index, then track index.
bool MeasureLessByBar(const CMidiMeasure* a, const CMidiMeasure* b);
// Bar index, then sounding time.
bool EventLessByBar(const CMidiTrackEvent* a, const CMidiTrackEvent* b);
// Kind, then start time.
bool NoteGroupLess(const CMidiNoteGroup* a, const CMidiNoteGroup* b);
