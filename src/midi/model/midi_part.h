#pragma once
// One part of the MIDI model: the twin of a score part, or one part of a
// MIDI file. It owns its tracks (the first is the master track, with tempo
// and time signatures) and its chain of bars, each bar holding one measure
// slot per track, and keeps both consistent when either is inserted or
// removed. It converts between absolute ticks and bar:beat:tick.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/midi_linked_list.h"
#include "midi/model/midi_measure_update_queue.h"
#include "midi/model/midi_range_selection.h"
#include "midi/model/midi_system.h"

class CMidi;
class CMidiEvent;
class CMidiIdReplay;
struct TMidiIdReplays;
class CMidiInstrument;
class CMidiStyle;
class CMidiTrack;
class COperationManager;
class CPart;
class TPlayOrder;

class CMidiPart : public CMidiRangeSelectionObject {
 public:
  CMidiPart(int32_t id, CMidi* midi) : CMidiRangeSelectionObject(id), m_pMidi(midi) {}
  // Deletes its tracks (with their measures) and its bars.
  ~CMidiPart() override;

  CMidi* GetMidi() const { return m_pMidi; }
  // The score twin, null when none.
  CPart* GetScorePart() const;
  // The score twin lays itself out again (nothing without one).
  void RelayoutScorePart();
  // The score twin's name, else the own name.
  const std::string& GetName() const;
  void SetName(const std::string& name) { m_name = name; }
  // "n: name" / "n" in the short form, "Score Part n: name" / "Score Part n"
  // in the long one; n counts from 1.
  std::string GetDisplayName(bool shortForm) const;
  int32_t GetPartIndex() const { return m_partIndex; }
  int32_t GetFirstGlobalTrackIndex() const { return m_firstGlobalTrackIndex; }

  // --- Tracks
  int32_t GetTrackCount(bool withoutMaster = false) const;
  // Null out of range.
  CMidiTrack* GetTrack(int32_t index) const;
  CMidiTrack* GetFirstTrack() const { return GetTrack(0); }
  // -1 for a track of another part.
  int32_t GetTrackIndex(const CMidiTrack* track) const;
  CMidiTrack* FindTrackById(int32_t id) const;
  CMidiTrack* GetAutoDrumTrack() const { return m_pDrumTrack; }
  // Without score twin any track but the master track.
  bool CanDeleteTrack(const CMidiTrack* track) const;
  // Every bar gets a slot for the track; its measures fill them in order,
  // and bars are appended for measures beyond the last bar.
  bool InsertTrack(int32_t index, CMidiTrack* track);
  bool AppendTrack(CMidiTrack* track) { return InsertTrack(GetTrackCount(), track); }
  void RemoveTrack(CMidiTrack* track, bool deleteIt);
  // Deletes every track and bar and starts over with a new master track.
  void Reset();

  // --- Bars
  int32_t GetSystemCount() const { return m_systems.GetCount(); }
  CMidiSystem* GetSystem(int32_t n) const { return m_systems.GetAt(n); }
  CMidiSystem* GetFirstSystem() const { return m_systems.GetFirst(); }
  CMidiSystem* GetLastSystem() const { return m_systems.GetLast(); }
  // -1 for a bar of another part.
  int32_t GetSystemIndex(const CMidiSystem* bar) const;
  CMidiSystem* FindSystemById(int32_t id) const;
  // Sum of the bar counts of the bar objects before it.
  int32_t GetBarNumber(const CMidiSystem* bar) const;
  int32_t GetBarCount() const;
  int32_t GetEndTime() const;
  // The last bar starting at or before the tick (a bar line belongs to the
  // bar before with the flag); the first bar for a tick before it.
  CMidiSystem* FindSystemAt(int32_t tick, bool endInclusive) const;
  CMidiSystem* FindSystemFrom(CMidiSystem* start, int32_t tick, bool endInclusive) const;
  // A bar at the index (appended when out of range); with `allTracks` every
  // track gets a new measure in it.
  CMidiSystem* InsertSystem(int32_t id, int32_t index, bool allTracks);
  CMidiSystem* AppendSystem(bool allTracks);
  // Unlinks the bar (not deleted); with the flag its measures are deleted.
  void RemoveSystem(CMidiSystem* bar, bool removeAllMeasures);
  // The bar holding the tick, appending bars directly (not undoable); the
  // search starts at `from` when given (a bar near the tick).
  CMidiSystem* GetSystemAtDirect(int32_t tick, bool endInclusive, CMidiSystem* from = nullptr);
  // The same, adding the bars undoably.
  CMidiSystem* GetSystemAt(COperationManager& manager, int32_t tick, bool endInclusive);
  // The range [tick, tick + length] made of bar objects of one bar each
  // (bars before and after it keep sharing theirs); answers the first bar
  // object of the range.
  CMidiSystem* SplitMultiRests(COperationManager& manager, int32_t tick, int32_t length);

  // The bars as they are played: null for a part without score twin, whose
  // bars play in stored order. When bars of the score are selected as a
  // whole, only the first run of them, once each; otherwise every bar with
  // repeats, endings and jumps unfolded.
  std::unique_ptr<TPlayOrder> BuildPlayOrder() const;

  // --- The performance style of every track but the master track and the
  // automatic drum track.
  CMidiStyle* GetStyle() const { return m_style.get(); }
  void SetStyle(const std::shared_ptr<CMidiStyle>& style);

  // --- Part-wide operations
  void RescaleDivision(int32_t oldDivision, int32_t newDivision,
                       const TMidiIdReplays* ids = nullptr);
  void SortAllEvents(int32_t mode);
  // Appends the automatic drum track (not editable, one measure per bar)
  // unless the part has one.
  void EnsureAutoDrumTrack();
  // Splits the master track of a format-0 part: with `split` one track per
  // channel in use, in channel order behind the master track; else one new
  // track for every channel.
  void SplitByChannel(bool split);
  // Undoable "Change midi channel": every channel event of the part, in time
  // order, takes the instrument of the program change in effect on its
  // channel and port (in its own track, else in the part).
  void ReassignInstruments(COperationManager& manager);
  // The instrument of the latest program change on the channel and port at
  // or before the event: in its own track first, then over all tracks.
  CMidiInstrument* FindProgramInstrument(const CMidiEvent* event, int32_t channel,
                                         int32_t port) const;

  // --- Time (absolute ticks from the part's start)
  void TicksToBarBeatTick(int32_t tick, int32_t& bar, int32_t& beat, int32_t& tickOut) const;
  // Beats past the end of a bar carry into the following bars; bars past
  // the last one take its length. 0 for a negative argument.
  int32_t BarBeatTickToTicks(int32_t bar, int32_t beat, int32_t tick) const;
  // "bar:beat:tick" from 1 ("%u:%u:%04u"), or plain ticks when the program
  // shows MIDI times in ticks.
  std::string FormatTime(int32_t tick) const;
  std::string FormatBarBeatTick(int32_t bar, int32_t beat, int32_t tick) const;
  // -1 for a text that is no valid position.
  int32_t ParseTime(const std::string& text) const;
  bool ParseBarBeatTick(const std::string& text, int32_t& bar, int32_t& beat, int32_t& tick) const;

  bool HasMarks() const;
  void MarkRange(int32_t start, int32_t end, uint32_t channelMask) override;

  // The measures of this part changed since the last flush.
  CMidiMeasureUpdateQueue& GetUpdateQueue() { return m_updateQueue; }
  void FlushChangedMeasures(bool reRender) { m_updateQueue.Flush(reRender); }

 protected:
  void ApplyToChildren(RangeOp op, uint8_t value, bool self) override;

 private:
  friend class CMidi;
  void RenumberTracks(int32_t from);
  void RenumberBars(int32_t from);
  void RenumberBarsFrom(CMidiSystem* bar, int32_t index);
  void UpdateGlobalTrackIndexes();
  bool TimeInTicks() const;
  CMidiTrack* NewTrackWithMeasures(int32_t index, int32_t endTick);

  CMidi* m_pMidi;
  std::string m_name;
  TLinkedItemList<CMidiSystem> m_systems;
  std::vector<CMidiTrack*> m_tracks;
  CMidiTrack* m_pDrumTrack = nullptr;
  int32_t m_partIndex = 0;
  int32_t m_firstGlobalTrackIndex = 0;
  CMidiMeasureUpdateQueue m_updateQueue;
  std::shared_ptr<CMidiStyle> m_style;
};

// Undoable addition of a bar at the index, copying the time signature of
// the bar before, with a measure for every track.
CMidiSystem* AddMidiSystem(COperationManager& manager, CMidiPart* part, int32_t index);
