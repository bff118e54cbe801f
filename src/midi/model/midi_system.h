#pragma once
// One bar of a part across all its tracks: its start tick, its time
// signature, how many bars it stands for (a multi-measure rest of the
// score), and one measure slot per track. Also the bar timing: lengths,
// conversions between score time and ticks, and between durations and
// bars, beats and ticks.
#include <cstdint>
#include <vector>

#include "midi/model/midi_linked_list.h"
#include "midi/model/midi_object.h"
#include "platform/pool_allocator.h"

class CMidiIdReplay;
class CMidiMeasure;
class CMidiMetaKeySignature;
class CMidiPart;
class CMidiTimeSignature;
class CMidiTrack;
class COperationManager;
class CSystem;
struct TPlayBarline;

class CMidiSystem : public CMidiObject, public ILinkedItem {
 public:
  // 4/4, 120 clocks per click, 8 32nds per quarter, one empty slot per track.
  CMidiSystem(int32_t id, CMidiPart* part);

  // A file read makes one per bar, with its slots, as it reaches the bar:
  // from the object pool they come in its huge pages beside the bar's
  // events, where the heap faulted in a page for every dozen bars.
  static void* operator new(size_t size) { return nv::PoolAllocate(size); }
  static void operator delete(void* bar, size_t size) noexcept { nv::PoolFree(bar, size); }

  CMidiPart* GetPart() const { return m_pPart; }
  CMidiSystem* GetNextSystem() const { return TLinkedItemList<CMidiSystem>::GetNext(this); }
  CMidiSystem* GetPreviousSystem() const { return TLinkedItemList<CMidiSystem>::GetPrevious(this); }
  int32_t GetBarIndex() const { return m_barIndex; }
  // The score twin; null when none.
  CSystem* GetScoreBar() const;
  // Every measure of the bar is marked changed, then the part's queue is
  // flushed with re-rendering.
  void MarkAllChanged();

  // --- Measure slots, one per track in track order.
  int32_t GetSlotCount() const { return static_cast<int32_t>(m_measures.size()); }
  // Null for a track of another part.
  CMidiMeasure* GetMeasure(const CMidiTrack* track) const;
  // Null out of range.
  CMidiMeasure* GetMeasureAt(int32_t index) const;
  void SetMeasureAt(int32_t index, CMidiMeasure* measure);
  CMidiMeasure* GetFirstMeasure() const { return GetMeasureAt(0); }
  CMidiMeasure* GetMeasureBefore(const CMidiMeasure* measure) const;
  CMidiMeasure* GetMeasureAfter(const CMidiMeasure* measure) const;
  void InsertMeasureSlot(int32_t index);
  void RemoveMeasureSlot(int32_t index);
  CMidiMeasure* FindMeasureById(int32_t id) const;

  // --- Timing
  int32_t GetStart() const { return m_start; }
  int32_t GetNumerator() const { return m_numerator; }
  int32_t GetDenominator() const { return m_denominator; }
  int32_t GetClocks() const { return m_clocks; }
  int32_t GetThirtySeconds() const { return m_thirtySeconds; }
  bool HasTimeSignature(int32_t numerator, int32_t denominator, int32_t clocks,
                        int32_t thirtySeconds) const;
  bool HasSameTimeSignature(const CMidiSystem& other) const;
  int32_t GetBarCount() const { return m_barCount; }
  bool IsNominalLength() const { return m_nominalLength != 0; }
  // The model's ticks per quarter (120 without a model).
  int32_t GetDivision() const;
  // division x 4 / denominator
  int32_t GetBeatLength() const;
  // One bar: the time signature's length (a score bar's own duration comes
  // in with the sync link).
  int32_t GetBarLength() const;
  int32_t GetNominalBarLength() const;
  // Bar length x bar count.
  int32_t GetLength() const;
  int32_t GetLengthAtDivision(int32_t division) const;
  // The next bar's start, else start + length.
  int32_t GetEndTick() const;
  // Score time (43008 a quarter) <-> ticks, relative to the bar; both in
  // 64-bit arithmetic, so that long bars at high divisions do not overflow.
  int32_t ScoreTimeToTicks(int64_t scoreTime) const;
  int32_t TicksToScoreTime(int64_t ticks) const;
  // Whole beats and the ticks left; 0 and the ticks without a beat length.
  int32_t TicksToBeats(int32_t ticks, int32_t& remainder) const;
  // A duration starting at this bar as bars, beats and ticks, bar by bar of
  // equal time signature; past the last bar it goes on with this one's.
  void DurationToBarBeatTick(int32_t ticks, int32_t& bars, int32_t& beats, int32_t& rest) const;
  int32_t BarBeatTickToDuration(int32_t bars, int32_t beats, int32_t ticks) const;

  // A value below 1 counts as 1; the following bars move.
  void SetBarCount(int32_t count);
  // Re-renders the bar, whose length may follow its content now.
  void SetNominalLength(bool nominal);
  // From this bar on, each start is the previous bar's start plus its
  // length.
  void UpdateStartTimes();

  // --- Time signature
  // A time signature every bar can hold: numerator 1 or more, denominator a
  // power of two from 1 to 64, a bar of at least one tick at the division.
  static bool IsValidTimeSignature(int32_t numerator, int32_t denominator, int32_t division);
  // The bar and the following bars up to the next one with a time-signature
  // event of its own take the values; the bar gets an event unless the bar
  // before has the same values or it has one. False (nothing changed) for
  // a time signature no bar can hold.
  // A new event takes its id from `ids` when given.
  bool SetTimeSignature(int32_t numerator, int32_t denominator, int32_t clocks,
                        int32_t thirtySeconds, CMidiIdReplay* ids = nullptr);
  // This bar alone takes the values (undo puts back what a change did).
  void AssignTimeSignature(int32_t numerator, int32_t denominator, int32_t clocks,
                           int32_t thirtySeconds);
  CMidiTimeSignature* GetTimeSignatureEvent() const;
  // Undoable; answers the first measure's time-signature event afterwards.
  // A bar made from a score changes the score bar's numerator and
  // denominator, and follows it.
  CMidiTimeSignature* ChangeTimeSignature(COperationManager& manager, int32_t numerator,
                                          int32_t denominator, int32_t clocks,
                                          int32_t thirtySeconds);
  CMidiTimeSignature* ChangeTimeSignatureAndKeep(COperationManager& manager, int32_t numerator,
                                                 int32_t denominator);

  // --- Key signatures (one per track and bar at most)
  // The one in effect for the track at the end of this bar.
  CMidiMetaKeySignature* GetKeySignatureEvent(int32_t trackIndex) const;
  CMidiMetaKeySignature* GetFirstKeySignatureEvent() const;
  void SetKeySignature(int32_t trackIndex, int32_t key, bool minor);
  void RemoveKeySignature(int32_t trackIndex);
  void ChangeKeySignatureAll(COperationManager& manager, int32_t key, bool minor);

  // --- Tempo and multi-measure rests, both held elsewhere
  // Undoable: the tempo in effect at the bar's start takes the value (a
  // score tempo mark or the default tempo through the score); with no tempo
  // event yet, one is inserted at the start of the bar's first measure.
  // False when nothing changes.
  bool ChangeTempo(COperationManager& manager, int32_t microsecondsPerQuarter);
  // The score twin's count of bars this bar stands for; no twin, no rest.
  bool HasMultiRest() const;
  // Through the score twin, in its own undo step; nothing without a twin.
  void SetMultiRest(COperationManager& manager, int32_t count);
  void ClearMultiRest(COperationManager& manager);

  // What the play order reads of the barline at the bar's start (start) or
  // end: the score twin's barline; a plain barline for a bar without twin,
  // so that such bars play in stored order.
  TPlayBarline GetPlayBarline(bool start) const;

  // Whether a measure has saved marks; first and last (when asked for) are
  // the lowest and highest track index from 1 on whose measure has them.
  bool HasSavedMarkRange(int32_t* first, int32_t* last) const;
  // Every event of the first measure moves to the other bar's first measure.
  void MoveMasterEventsTo(CMidiSystem* bar);

 private:
  friend class CMidiPart;
  void SetValues(int32_t numerator, int32_t denominator, int32_t clocks, int32_t thirtySeconds);

  CMidiPart* m_pPart;
  std::vector<CMidiMeasure*, nv::TPoolAllocator<CMidiMeasure*>> m_measures;
  int32_t m_start = 0;
  int32_t m_numerator = 4;
  int32_t m_denominator = 4;
  int32_t m_clocks = 120;
  int32_t m_thirtySeconds = 8;
  int32_t m_barCount = 1;
  uint8_t m_nominalLength = 1;
  int32_t m_barIndex = -1;
};

// Ticks of a bar at a division, in 64-bit arithmetic.
int64_t BarTicks(int32_t division, int32_t numerator, int32_t denominator);
