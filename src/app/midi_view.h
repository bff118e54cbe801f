#pragma once
// What every window showing a document's MIDI model is besides a view: the
// value mode (notated values, which the views edit, or the sounding ones),
// the snap grid, and the interfaces of the views that show one part or one
// track. The document, the player and the other views reach a MIDI view
// through these.
#include <cstdint>

#include "app/notevander4_doc.h"

class CMidi;
class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;

class CMidiView : public IMidiDocumentView {
 public:
  static constexpr int32_t kNotatedValues = 1;
  static constexpr int32_t kSoundingValues = 0;

  // The document's MIDI model; null without one.
  virtual CMidi* GetMidi() const = 0;
  int32_t GetValueMode() const { return m_valueMode; }
  virtual void SetValueMode(int32_t mode) { m_valueMode = mode; }

  // In the notated mode events made only for playback are not shown.
  bool IsEventShown(const CMidiTrackEvent& event) const;
  // The model's snap grid in ticks; 1 without a model.
  int32_t GetSnapTicks() const;
  // The tick on the grid nearest to t (an exact half rounds down), or the
  // reference r when t lies nearer to it: a drag keeps the object's own
  // time, even off the grid, while the pointer is nearer to it.
  int32_t SnapTime(int32_t tick, int32_t reference) const;

 private:
  int32_t m_valueMode = kNotatedValues;
};

// The grid arithmetic of SnapTime, for a grid of `grid` ticks.
int32_t SnapToGrid(int32_t tick, int32_t reference, int32_t grid);

class CMidiPerPartView {
 public:
  virtual ~CMidiPerPartView() = default;
  virtual CMidiPart* GetPart() const = 0;
  virtual void SetPart(CMidiPart* part) = 0;
};

class CMidiPerTrackView {
 public:
  virtual ~CMidiPerTrackView() = default;
  virtual CMidiTrack* GetTrack() const = 0;
  virtual void SetTrack(CMidiTrack* track) = 0;
  // The voice a recording into the track takes (0 unless the view chooses).
  virtual int32_t GetRecordVoice() const { return 0; }
};
