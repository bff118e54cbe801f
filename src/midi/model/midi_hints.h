#pragma once
// Update codes and hint objects with which the document, the MIDI model and
// the players tell the views of a document about changes. The document
// passes them on to its MIDI views and the playback console
// (IScoreDocument::NotifyMidiViews); every view shares the vocabulary.
#include <cstdint>
#include <utility>
#include <vector>

class CMidi;
class CMidiMeasure;
class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;

namespace nv::midi_update {
inline constexpr int kRefreshAll = 0;
inline constexpr int kPlayHighlight = 1;  // a played note starts or ends
inline constexpr int kPlayTime = 2;       // the play position moved
inline constexpr int kScoreRepaint = 3;   // the page-image association changed
inline constexpr int kTrackRemoving = 4;
inline constexpr int kTrackRemoved = 5;
inline constexpr int kTrackInserted = 6;
inline constexpr int kPartRemoving = 7;
inline constexpr int kPartRemoved = 8;
inline constexpr int kPartInserted = 9;
inline constexpr int kSelectionChanged = 10;
inline constexpr int kSynchronize = 11;  // bring the views to one bar of a part
inline constexpr int kPlayCursor = 12;   // the play cursor was set or reset
inline constexpr int kPlayState = 13;    // the play or recording state changed
inline constexpr int kTempo = 14;
inline constexpr int kChannelVolume = 15;
inline constexpr int kChannelPan = 16;
inline constexpr int kChannelFlag = 17;         // the channel's transposition changed
inline constexpr int kInstrumentSettings = 18;  // a program was applied to the channel
inline constexpr int kInstrumentInUse = 19;
inline constexpr int kLastCode = kInstrumentInUse;
}  // namespace nv::midi_update

class CHint {
 public:
  explicit CHint(int32_t code) : m_code(code) {}
  virtual ~CHint() = default;
  int32_t GetCode() const { return m_code; }

 private:
  int32_t m_code;
};

class CMidiTrackRemoveHint : public CHint {
 public:
  CMidiTrackRemoveHint(int32_t code, CMidiTrack* track, int32_t trackId)
      : CHint(code), m_pTrack(track), m_trackId(trackId) {}
  CMidiTrack* GetTrack() const { return m_pTrack; }
  int32_t GetTrackId() const { return m_trackId; }

 private:
  CMidiTrack* m_pTrack;
  int32_t m_trackId;
};

class CMidiTrackInsertHint : public CHint {
 public:
  explicit CMidiTrackInsertHint(CMidiTrack* track)
      : CHint(nv::midi_update::kTrackInserted), m_pTrack(track) {}
  CMidiTrack* GetTrack() const { return m_pTrack; }

 private:
  CMidiTrack* m_pTrack;
};

class CMidiPartRemoveHint : public CHint {
 public:
  CMidiPartRemoveHint(int32_t code, CMidiPart* part, int32_t partId)
      : CHint(code), m_pPart(part), m_partId(partId) {}
  CMidiPart* GetPart() const { return m_pPart; }
  int32_t GetPartId() const { return m_partId; }

 private:
  CMidiPart* m_pPart;
  int32_t m_partId;
};

class CMidiPartInsertHint : public CHint {
 public:
  explicit CMidiPartInsertHint(CMidiPart* part)
      : CHint(nv::midi_update::kPartInserted), m_pPart(part) {}
  CMidiPart* GetPart() const { return m_pPart; }

 private:
  CMidiPart* m_pPart;
};

// Brings the other views of a document to the same time: the tick at the
// left edge of the sender's contents (an event list: its top row) and the
// index of the sender's part.
class CSynchronizeHint : public CHint {
 public:
  CSynchronizeHint(int32_t tick, int32_t partIndex)
      : CHint(nv::midi_update::kSynchronize), m_tick(tick), m_partIndex(partIndex) {}
  int32_t GetTick() const { return m_tick; }
  int32_t GetPartIndex() const { return m_partIndex; }

 private:
  int32_t m_tick;
  int32_t m_partIndex;
};

// Code 1: a played note starts (on) or ends sounding. The event's own
// measure is the bar's unless a bar repeating the last measure plays it.
class CPlayHighlight : public CHint {
 public:
  CPlayHighlight(CMidiTrackEvent* event, CMidiMeasure* barMeasure, bool on)
      : CHint(nv::midi_update::kPlayHighlight),
        m_pEvent(event),
        m_pBarMeasure(barMeasure),
        m_on(on) {}
  CMidiTrackEvent* GetEvent() const { return m_pEvent; }
  CMidiMeasure* GetBarMeasure() const { return m_pBarMeasure; }
  bool IsOn() const { return m_on; }

 private:
  CMidiTrackEvent* m_pEvent;    // not owned
  CMidiMeasure* m_pBarMeasure;  // not owned; null: the event's own measure
  bool m_on;
};

// Code 2: the play position moved (running) or playback stopped: where each
// part plays (a tick by part index; negative: the part does not play) and
// the position.
class CPlayTimeHint : public CHint {
 public:
  CPlayTimeHint(CMidi* midi, std::vector<int32_t> partPositions, int32_t tick, bool running,
                bool linear, bool forward)
      : CHint(nv::midi_update::kPlayTime),
        m_pMidi(midi),
        m_partPositions(std::move(partPositions)),
        m_tick(tick),
        m_running(running),
        m_linear(linear),
        m_forward(forward) {}
  CMidi* GetMidi() const { return m_pMidi; }
  const std::vector<int32_t>& GetPartPositions() const { return m_partPositions; }
  int32_t GetTick() const { return m_tick; }
  bool IsRunning() const { return m_running; }
  bool IsLinear() const { return m_linear; }
  bool IsForward() const { return m_forward; }

 private:
  CMidi* m_pMidi;  // not owned
  std::vector<int32_t> m_partPositions;
  int32_t m_tick;
  bool m_running;
  bool m_linear;
  bool m_forward;
};
