#pragma once
// Walking the events of the MIDI model in time order: a track iterator walks
// one track, bar by bar, along the play order of its part (or the stored
// order of the bars when there is none); a flat iterator merges any number
// of track iterators into one stream. Both go forwards or backwards.
//
// Two time scales meet here. MIDI time is the tick in the stored model (bar
// start plus the event's offset). Play time is the tick along the play
// order, the visited bars laid end to end; without a play order the two are
// equal. Time kind 1 selects notated times, any other the sounding times.
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/play_order.h"

class CMidi;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;

// The position of an iterator or of a queued playback record.
struct TPlayEventRef {
  // The bar's measure, kept only when it is not the event's own measure (a
  // bar that repeats the last measure) or when there is no event.
  CMidiMeasure* measure = nullptr;
  // The event; null for a bar marker (the start of a bar entered by a jump)
  // or for no position.
  CMidiTrackEvent* event = nullptr;
  // Which packed word of the event comes next: 1 reached forwards, -1
  // backwards.
  int32_t wordIndex = 0;

  bool Set(CMidiTrackEvent* newEvent, int32_t index);
  bool SetInBar(CMidiTrackEvent* newEvent, CMidiMeasure* barMeasure, int32_t index);
  CMidiMeasure* GetMeasure() const;
  int32_t GetMidiTime() const;
  CMidiPart* GetPart() const;
  bool IsBarMarker() const { return !event && measure; }
  bool IsEmpty() const { return !event && !measure; }
  void Clear() { *this = TPlayEventRef(); }
};

class IMidiIterator {
 public:
  virtual ~IMidiIterator() = default;

  // The next Step yields the first event at or after the play time
  // (forward) or the last one before it (backward); a negative time puts
  // the iterator before everything.
  virtual void SeekTo(int32_t timeKind, int32_t playTime) = 0;
  virtual void SeekDir(bool forward, int32_t timeKind, int32_t playTime) = 0;
  // Moves to the next event or bar marker; false at the end.
  virtual bool Step() = 0;
  virtual CMidiSystem* GetSystem() const = 0;
  // Play time of the position.
  virtual int32_t GetTime(int32_t timeKind) const = 0;
  virtual int32_t GetCurrentTime() const { return GetTime(0); }
  // Sought but not yet stepped.
  virtual bool IsPending() const = 0;
  virtual bool IsAtEnd() const = 0;
  virtual bool IsValid() const { return !IsPending() && !IsAtEnd(); }
  virtual bool IsForward() const = 0;
};

class CMidiTrackIterator : public IMidiIterator {
 public:
  // Without a play order the bars are walked in stored order.
  CMidiTrackIterator(bool forward, CMidiTrack* track, const TPlayOrder* playOrder,
                     bool ownsPlayOrder);
  ~CMidiTrackIterator() override;
  CMidiTrackIterator(const CMidiTrackIterator&) = delete;
  CMidiTrackIterator& operator=(const CMidiTrackIterator&) = delete;

  void SeekTo(int32_t timeKind, int32_t playTime) override;
  void SeekDir(bool forward, int32_t timeKind, int32_t playTime) override;
  bool Step() override;
  CMidiSystem* GetSystem() const override { return m_pBar; }
  int32_t GetTime(int32_t timeKind) const override;
  bool IsPending() const override { return m_pending; }
  bool IsAtEnd() const override { return !m_pending && m_position.IsEmpty(); }
  bool IsForward() const override { return m_forward; }
  // The same seeks by MIDI time: the bar at that time (with a play order,
  // its first visit or the nearest bar that has one).
  virtual void SeekToMidiTime(int32_t timeKind, int32_t midiTime);
  virtual void SeekDirToMidiTime(bool forward, int32_t timeKind, int32_t midiTime);

  void SetDirection(bool forward);
  const TPlayEventRef& GetPosition() const { return m_position; }
  CMidiTrack* GetTrack() const { return m_pTrack; }
  const TPlayOrder* GetPlayOrder() const { return m_pPlayOrder; }
  // The visit of the play order (-1 without one or before the first bar).
  int32_t GetPlayOrderIndex() const { return m_index; }
  // Whether the bar just entered does not follow the previous one in the
  // stored order.
  bool IsBarJump() const { return m_barJump; }
  // The bar played just before the current one in the direction of travel.
  CMidiSystem* GetBarBefore() const;

 private:
  // The track's measure in the bar; a measure that repeats the last one
  // stands for the last real measure before it.
  CMidiMeasure* BarMeasure(CMidiSystem* bar) const;
  int32_t BarStartTime(CMidiSystem* bar, int32_t index) const;
  void PositionInBar(int32_t timeKind, int32_t offset);
  bool NextBar();
  bool PreviousBar();
  int32_t EventCount() const;
  CMidiTrackEvent* EventAt(int32_t node) const;

  TPlayEventRef m_position;
  CMidiTrack* m_pTrack;
  const TPlayOrder* m_pPlayOrder;
  bool m_ownsPlayOrder;
  bool m_barJump = false;
  int32_t m_index = -1;
  CMidiSystem* m_pBar = nullptr;
  CMidiMeasure* m_pMeasure = nullptr;
  // The position's node in the measure's events: forward, the list end is
  // the event count; backward, -1 stands before the first.
  int32_t m_node = 0;
  bool m_pending = true;
  bool m_forward;
  int32_t m_barOffset = 0;
};

class CMidiFlatIterator : public IMidiIterator {
 public:
  // Every track of every part; each part gets its play order when asked
  // (null for a part without one).
  CMidiFlatIterator(bool forward, CMidi& midi, bool usePlayOrder);
  // The tracks of one part, sharing the play order.
  CMidiFlatIterator(bool forward, CMidiPart& part, TPlayOrder* playOrder, bool ownsPlayOrder);
  // The listed tracks; the parts' play orders are built once and shared.
  CMidiFlatIterator(bool forward, const std::vector<CMidiTrack*>& tracks, bool usePlayOrder);
  ~CMidiFlatIterator() override;
  CMidiFlatIterator(const CMidiFlatIterator&) = delete;
  CMidiFlatIterator& operator=(const CMidiFlatIterator&) = delete;

  void SeekTo(int32_t timeKind, int32_t playTime) override;
  void SeekDir(bool forward, int32_t timeKind, int32_t playTime) override;
  void SeekToMidiTime(int32_t timeKind, int32_t midiTime);
  bool Step() override;
  CMidiSystem* GetSystem() const override;
  int32_t GetTime(int32_t timeKind) const override;
  bool IsPending() const override;
  bool IsAtEnd() const override;
  bool IsForward() const override { return m_forward; }

  void AddTrack(CMidiTrack* track);
  void RemoveTrack(CMidiTrack* track);
  // Every iterator on the event moves on before the event goes away.
  void OnEventRemoved(const CMidiTrackEvent* event);
  void SetDirection(bool forward);
  // The track iterator that gives the position; null when there is none.
  CMidiTrackIterator* GetFront() const;
  const TPlayEventRef& GetPosition() const { return m_position; }
  // The play order held for the part; null when none.
  const TPlayOrder* GetPlayOrder(int32_t partIndex) const;

  // The order of the track iterators at equal times: within one part the
  // earlier visit of the play order (else the earlier bar), a bar marker
  // before events, then the lower global track index. One rank per
  // iterator, so that it is a strict weak order.
  bool Less(const CMidiTrackIterator& a, const CMidiTrackIterator& b) const;

 private:
  void AddIterator(CMidiTrack* track);
  const TPlayOrder* PlayOrderFor(CMidiPart* part);
  void SortAll();
  void CopyFront();
  // Steps until the front is positioned; answers whether it is not at end.
  bool StepFront();
  void MoveFrontToPlace();

  TPlayEventRef m_position;
  std::vector<std::unique_ptr<CMidiTrackIterator>> m_iterators;
  int32_t m_timeKind = 0;
  std::vector<std::unique_ptr<TPlayOrder>> m_ownedOrders;
  std::vector<const TPlayOrder*> m_playOrders;
  bool m_usePlayOrders = false;
  bool m_forward;
};

// Time comparison of two track iterators (sounding times).
bool TrackIteratorLessByTime(const CMidiTrackIterator& a, const CMidiTrackIterator& b);
