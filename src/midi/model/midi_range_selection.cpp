/*
 * Runs the select, mark and save operations down a container tree by mutual recursion. Each public
 * method hands an operation code to the virtual ApplyToChildren; Apply turns that code back into
 * the same public method on a child container. For events, ApplyToObject ends the descent with the
 * plain operation. The value matters only to kSetMarkSaved.
 */
#include "midi/model/midi_range_selection.h"

void CMidiRangeSelectionObject::SelectAll(bool self) {
  if (self) Select();
  ApplyToChildren(RangeOp::kSelect, 0, self);
}

void CMidiRangeSelectionObject::DeselectAll(bool self) {
  ApplyToChildren(RangeOp::kDeselect, 0, self);
  if (self) Deselect();
}

void CMidiRangeSelectionObject::MarkAll(bool self) {
  // Marking everything has no time bounds, so an earlier range is dropped even when `self` is
  // false.
  SetRange(-1, -1);
  if (self) Mark();
  ApplyToChildren(RangeOp::kMark, 0, self);
}

void CMidiRangeSelectionObject::UnmarkAll(bool self) {
  SetRange(-1, -1);
  ApplyToChildren(RangeOp::kUnmark, 0, self);
  if (self) Unmark();
}

void CMidiRangeSelectionObject::SetMarkSavedAll(uint8_t value, bool self) {
  ApplyToChildren(RangeOp::kSetMarkSaved, value, self);
  if (self) SetMarkSaved(value);
}

void CMidiRangeSelectionObject::SaveMarkAll(bool self) {
  ApplyToChildren(RangeOp::kSaveMark, 0, self);
  if (self) SaveMark();
}

void CMidiRangeSelectionObject::Apply(CMidiRangeSelectionObject& child, RangeOp op, uint8_t value,
                                      bool self) {
  switch (op) {
    // Calling the child's virtual method lets overrides run, and for kMark and kUnmark also clears
    // the child's own range.
    case RangeOp::kSelect: child.SelectAll(self); break;
    case RangeOp::kDeselect: child.DeselectAll(self); break;
    case RangeOp::kMark: child.MarkAll(self); break;
    case RangeOp::kUnmark: child.UnmarkAll(self); break;
    case RangeOp::kSetMarkSaved: child.SetMarkSavedAll(value, self); break;
    case RangeOp::kSaveMark: child.SaveMarkAll(self); break;
  }
}

void CMidiRangeSelectionObject::ApplyToObject(CMidiObject& object, RangeOp op, uint8_t value) {
  switch (op) {
    case RangeOp::kSelect: object.Select(); break;
    case RangeOp::kDeselect: object.Deselect(); break;
    case RangeOp::kMark: object.Mark(); break;
    case RangeOp::kUnmark: object.Unmark(); break;
    case RangeOp::kSetMarkSaved: object.SetMarkSaved(value); break;
    case RangeOp::kSaveMark: object.SaveMark(); break;
  }
}
