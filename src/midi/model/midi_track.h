#pragma once
// One track of a MIDI part: the twin of a score staff, the part's master
// track (tempo and time signatures), the automatic drum track, or a track of
// a MIDI file. It owns the chain of its measures (one per bar), keeps its
// end-of-track event after its last event, counts how many events use each
// instrument, and moves events and notes to absolute ticks, splitting long
// notes into tied pieces at bar lines.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "midi/model/midi_linked_list.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_range_selection.h"

class CMidi;
class CMidiEvent;
class CMidiIdReplay;
struct TMidiIdReplays;
struct TMidiIdReplays;
class CMidiInstrument;
class CMidiMetaEOT;
class CMidiNote;
class CMidiPart;
class CMidiProgramChange;
class CMidiStyle;
class CMidiSystem;
class CMidiTrackEvent;
class COperationManager;
class CStaff;

class CMidiTrack : public CMidiRangeSelectionObject {
 public:
  using UseTable = std::map<CMidiInstrument*, int32_t>;

  CMidiTrack(int32_t id, CMidiPart* part, bool master);
  // Deletes its measures (with their events) and its end of track.
  ~CMidiTrack() override;

  // --- Identity
  CMidiPart* GetPart() const { return m_pPart; }
  CMidi* GetMidi() const;
  bool IsMaster() const { return m_master != 0; }
  bool IsEditable() const { return m_editable != 0; }
  void SetEditable(bool editable) { m_editable = editable ? 1 : 0; }
  int32_t GetTrackIndex() const { return m_trackIndex; }
  // The part's first global track index plus the track index.
  int32_t GetGlobalIndex() const;
  bool IsAutoDrumTrack() const;
  // The staff's name, else the own name.
  std::string GetName() const;
  void SetName(const std::string& name) { m_name = name; }
  // The score twin's staff; null for a track without one.
  CStaff* GetStaff() const;
  // The name, and a linked staff's name when it differs.
  void TakeName(const std::string& name);
  // The text of the first track-name event becomes the name (empty when
  // there is none).
  void UpdateNameFromEvents();
  // Undoable: a staff track renames its staff; any other track its first
  // track-name event, or a new one at the start of its first measure. False
  // when the name is the track's already.
  bool Rename(COperationManager& manager, const std::string& name);
  // "n: name" or "n" in the short form or with fewer than two parts, else
  // "Part p, Track n: name" or "Part p, Track n".
  std::string GetDisplayName(bool shortForm) const;
  // The instrument of the first program change, else of the first note,
  // else the used instrument with the lowest id.
  CMidiInstrument* GetMainInstrument() const;
  // The instrument of the last program change at or before the tick.
  CMidiInstrument* GetInstrumentAt(int32_t tick) const;
  int32_t GetLowestKey() const { return m_lowestKey; }
  int32_t GetHighestKey() const { return m_highestKey; }
  void UpdateKeyRange();

  // --- Measures
  CMidiMeasure* GetFirstMeasure() const { return m_measures.GetFirst(); }
  CMidiMeasure* GetLastMeasure() const { return m_measures.GetLast(); }
  CMidiMeasure* GetMeasure(int32_t n) const { return m_measures.GetAt(n); }
  int32_t GetMeasureCount() const { return m_measures.GetCount(); }
  CMidiMeasure* FindMeasureById(int32_t id) const;
  // The measure in the bar that holds the tick (a bar line belongs to the
  // bar before with the flag).
  CMidiMeasure* FindMeasureAt(int32_t tick, bool barLineToBarBefore) const;
  // The same, adding bars undoably when the tick lies past the last one.
  CMidiMeasure* GetMeasureAt(COperationManager& manager, int32_t tick, bool barLineToBarBefore);
  // Without a bar: the part's bar at the measure count (appended when
  // missing).
  bool AppendMeasure(CMidiMeasure* measure, CMidiSystem* bar);
  // False for an index outside 0..measure count; without a bar the part's
  // bar at the index.
  bool InsertMeasure(int32_t index, CMidiMeasure* measure, CMidiSystem* bar);
  // With `shift` the measures of the following bars move one bar back.
  bool RemoveMeasure(CMidiMeasure* measure, bool shift, bool deleteIt);
  void SortAllEvents(int32_t mode);
  // Flushes the part's changed-measure queue.
  void FlushChanges(bool reRender);
  // The performance style every measure plays with (null: none). Setting it
  // renders all measures again at once.
  CMidiStyle* GetStyle() const { return m_style.get(); }
  void SetStyle(const std::shared_ptr<CMidiStyle>& style);
  // Renders the automatic drum track from the bar on; the drum plan lives
  // in the score, so a model without score renders nothing.
  void RenderAutoDrums(CMidiSystem* bar);

  // --- Events across measures (absolute ticks from the part's start)
  CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* event) const;
  CMidiTrackEvent* GetPreviousEvent(const CMidiTrackEvent* event) const;
  CMidiTrackEvent* FindNextOfKind(const CMidiTrackEvent* after, uint32_t status,
                                  int32_t subType) const;
  CMidiTrackEvent* FindPreviousOfKind(const CMidiTrackEvent* before, uint32_t status,
                                      int32_t subType) const;
  // The last event of the kind before the tick; pass tick + 1 to include it.
  CMidiTrackEvent* FindLastBefore(int32_t tick, uint32_t status, int32_t subType) const;
  // The first event of the kind at or after the tick, when it is at the tick.
  CMidiTrackEvent* FindEventAt(int32_t tick, uint32_t status, int32_t subType) const;
  // The program change governing the channel and port at the tick.
  CMidiProgramChange* FindProgramChange(int32_t tick, int32_t channel, int32_t port) const;
  CMidiInstrument* FindProgramInstrument(int32_t tick, int32_t channel, int32_t port) const;
  // Moves the note to the tick and gives its chain the duration (-1 keeps
  // the chain's total); bars are created directly as needed. New tied pieces
  // take their ids from `ids` (replayed by undo atoms), else new ones.
  bool MoveNote(CMidiNote* note, int32_t tick, int32_t duration,
                const TMidiIdReplays* ids = nullptr);
  // Notes go to MoveNote; with `atBarEnd` the tick may equal the end of the
  // bar and still stay in it.
  bool MoveEvent(CMidiTrackEvent* event, int32_t tick, bool atBarEnd,
                 const TMidiIdReplays* ids = nullptr);
  // Gives the note's chain the duration, splitting it into tied pieces at
  // bar lines; the chain's note-off moves to its new last piece.
  bool SetNoteDuration(CMidiNote* note, int32_t duration, const TMidiIdReplays* ids = nullptr);
  // While SetNoteDuration links the pieces of a chain, the pieces leave
  // their note-off alone: it is placed once the chain stands (placing it at
  // every link walked the whole chain each time, quadratic in its length).
  bool IsBuildingTieChain() const { return m_buildingTieChain; }
  void TransposeNotes(COperationManager& manager, int32_t halftones, bool markedOnly);
  // Undoable "Change midi channel": every channel event takes the instrument
  // of the program change in effect on its channel and port (in this track,
  // else in the part, else the track's instrument at its time).
  void ReassignInstruments(COperationManager& manager);

  // --- End of track
  CMidiMetaEOT* GetEndOfTrack() const { return m_pEndOfTrack; }
  // Creates it when there is none and moves it to the tick.
  void SetEndOfTrack(int32_t tick);
  // The end of track at the end of the last measure's bar (a score's
  // tracks end there).
  void PlaceEndAtLastBar();
  void ForgetEndOfTrack(const CMidiTrackEvent* event);
  // An end of track that joins the track becomes its own when it has none.
  void AdoptEndOfTrack(CMidiMetaEOT* event);
  // The later of the last event's time and end in the last measure with
  // events; 0 without events.
  int32_t GetLastEventTime() const;
  // Undoable: the end of track moves to the last event (or the end of its
  // bar with `barEnd`), inserted when missing.
  CMidiMetaEOT* UpdateEndOfTrack(COperationManager& manager, bool barEnd);

  // --- Instrument use
  int32_t GetUseCount(CMidiInstrument* instrument) const;
  int32_t GetNoteUseCount(CMidiInstrument* instrument) const;
  const UseTable& GetUses() const { return m_uses; }
  const UseTable& GetNoteUses() const { return m_noteUses; }
  void AddUse(CMidiInstrument* instrument);
  void RemoveUse(CMidiInstrument* instrument);
  void AddNoteUse(CMidiInstrument* instrument);
  void RemoveNoteUse(CMidiInstrument* instrument);
  // As many AddUse and AddNoteUse calls at once (a file read counts each
  // track's uses when it is done).
  void AddUses(CMidiInstrument* instrument, int32_t uses, int32_t noteUses);
  // A track linked to a staff, and the automatic drum track, keep one
  // program change that follows each instrument in use.
  void EnsureFollowProgramChange(CMidiInstrument* instrument);
  void RemoveFollowProgramChange(CMidiInstrument* instrument);

  // --- Creation, deletion, time base
  // Undoable "Remove midi track": every measure (from the last), then the
  // track.
  bool Delete(COperationManager& manager);
  // After the model's division changed: every event keeps its absolute tick.
  void RescaleDivision(int32_t oldDivision, int32_t newDivision,
                       const TMidiIdReplays* ids = nullptr);

  bool HasMarks() const;
  void MarkRange(int32_t start, int32_t end, uint32_t channelMask) override;

 protected:
  void ApplyToChildren(RangeOp op, uint8_t value, bool self) override;

 private:
  friend class CMidiPart;
  // The first hit of `find` (measure, event to start after or before; null
  // for the measure's end) from the event's measure on, in one direction.
  template <class Find>
  CMidiTrackEvent* SearchForward(const CMidiTrackEvent* after, Find find) const;
  template <class Find>
  CMidiTrackEvent* SearchBackward(const CMidiTrackEvent* before, Find find) const;
  bool KeepsFollowProgramChanges() const;
  CMidiProgramChange* FindFollowProgramChange(CMidiInstrument* instrument) const;
  // Places the measure in the bar's slot and in the chain before `before`.
  void Place(CMidiMeasure* measure, CMidiSystem* bar, CMidiMeasure* before);

  CMidiPart* m_pPart;
  TLinkedItemList<CMidiMeasure> m_measures;
  CMidiMetaEOT* m_pEndOfTrack = nullptr;
  UseTable m_uses;
  UseTable m_noteUses;
  // The count of the instrument counted last in each table: the events of
  // a track mostly play on one instrument, so most counts skip the lookup.
  struct TUseCache {
    CMidiInstrument* instrument = nullptr;
    int32_t* count = nullptr;
  };
  static int32_t& CountIn(UseTable& table, TUseCache& cache, CMidiInstrument* instrument);
  static int32_t* FindCount(UseTable& table, TUseCache& cache, CMidiInstrument* instrument);
  static void EraseCount(UseTable& table, TUseCache& cache, CMidiInstrument* instrument);
  TUseCache m_lastUse;
  TUseCache m_lastNoteUse;
  std::string m_name;
  int32_t m_lowestKey = -1;
  int32_t m_highestKey = -1;
  uint8_t m_master;
  uint8_t m_editable = 1;
  int32_t m_trackIndex = -1;
  bool m_buildingTieChain = false;
  std::shared_ptr<CMidiStyle> m_style;
};

// Undoable "Add midi track" at the track index, with one measure per bar;
// answers the new track.
CMidiTrack* AddMidiTrack(COperationManager& manager, CMidiPart* part, int32_t index,
                         const std::string& name);
