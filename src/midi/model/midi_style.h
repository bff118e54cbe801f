#pragma once
// Performance styles act on every measure of a track, before the measure's
// note groups. Swing plays pairs of beamed eighths long-short, 2:1: the
// first grows by a third, the second starts that much later and keeps two
// thirds. The model, its parts and their tracks share one style object
// (master tracks and the automatic drum track take none).
#include <cstdint>
#include <memory>

#include "midi/model/midi_note_groups.h"

class CMidiStyle : public CMidiNoteAddingGroup {
 public:
  using CMidiNoteAddingGroup::CMidiNoteAddingGroup;
  // Before the measure's note groups render, and after them.
  virtual void ApplyToMeasure(CMidiMeasure& measure) = 0;
  virtual void FinishMeasure(CMidiMeasure& measure) { (void)measure; }
  void Render(CMidiMeasure& measure) override { (void)measure; }
};

class CStyleSwing : public CMidiStyle {
 public:
  CStyleSwing() : CMidiStyle(0, nv::note_group::kSwing) {}
  // Swings the beamed eighth pairs of the measure's score twin, voice by
  // voice, a pair across the bar line included; tied notes stay straight.
  void ApplyToMeasure(CMidiMeasure& measure) override;
  // The measure, and a neighbour whose beamed eighths pair with it, are
  // marked changed.
  void OnMeasureChanged(CMidiMeasure* measure) override;
};

using MidiStylePtr = std::shared_ptr<CMidiStyle>;
