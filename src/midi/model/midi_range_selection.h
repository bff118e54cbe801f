#pragma once
// Base of the four MIDI containers (model root, part, track, measure): a
// marked time range relative to the container's start and the operations
// that select, mark and save marks on a whole subtree down to the events.
#include <cstdint>

#include "midi/model/midi_object.h"

class CMidiRangeSelectionObject : public CMidiObject {
 public:
  using CMidiObject::CMidiObject;

  // Whether the object itself takes part is `self`; the children always get
  // the same call, and the events at the bottom always take part.
  virtual void SelectAll(bool self);
  virtual void DeselectAll(bool self);
  // Marks a time range of the subtree: ticks from this object's start, -1
  // for no bound; bit n of the mask stands for channel n.
  virtual void MarkRange(int32_t start, int32_t end, uint32_t channelMask) = 0;
  virtual void MarkAll(bool self);
  virtual void UnmarkAll(bool self);
  virtual void SetMarkSavedAll(uint8_t value, bool self);
  virtual void SaveMarkAll(bool self);

  int32_t GetRangeStart() const { return m_rangeStart; }
  int32_t GetRangeEnd() const { return m_rangeEnd; }

 protected:
  enum class RangeOp { kSelect, kDeselect, kMark, kUnmark, kSetMarkSaved, kSaveMark };
  // Passes one of the recursive operations on to every child (containers) or
  // applies it to every event (measures).
  virtual void ApplyToChildren(RangeOp op, uint8_t value, bool self) = 0;
  // The recursive operation itself on a child container.
  static void Apply(CMidiRangeSelectionObject& child, RangeOp op, uint8_t value, bool self);
  // The plain operation on one object, for the events of a measure.
  static void ApplyToObject(CMidiObject& object, RangeOp op, uint8_t value);

  void SetRange(int32_t start, int32_t end) {
    m_rangeStart = start;
    m_rangeEnd = end;
  }
  // The range is (start, end) when start lies inside `length`, else open.
  void SetRangeWithin(int32_t start, int32_t end, int32_t length) {
    if (start < length)
      SetRange(start, end);
    else
      SetRange(-1, -1);
  }

 private:
  int32_t m_rangeStart = -1;
  int32_t m_rangeEnd = -1;
};
