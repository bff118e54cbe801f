#pragma once
// The Undo and Redo drop-down lists under the main tool bar's buttons: where
// the list window goes, which rows the pointer chooses, the label under the
// rows, and running the chosen number of steps.
#include <string>

#include "platform/geometry.h"

class CUndoHistory;

namespace nv {

// The list shows at most this many rows; more steps scroll.
inline constexpr int kUndoListMaxRows = 15;
inline constexpr int kUndoListWidth = 150;
inline constexpr int kUndoListLabelHeight = 14;

// Window, list and label rectangles: the window hangs from the button's
// bottom-left corner (screen pixels); list and label are in the window.
struct TUndoListPlacement {
  CRect window;
  CRect list;
  CRect label;
};
TUndoListPlacement PlaceUndoList(const CRect& button, int count, int rowHeight);

// The row under the pointer at y (list pixels) with the list scrolled to
// topRow; -1 above the list, where no row is chosen.
int UndoListRowAt(int y, int topRow, int rowHeight);

// The label while rows 0..row are chosen: "Undo 1 action", "Redo 5
// actions" and so on; empty without a row. `command` is the Undo or Redo
// command id (kUndoCommandId, kRedoCommandId).
std::string UndoListLabel(int command, int row);

// Undoes (or redoes) row + 1 steps one after the other; the number done,
// fewer when the history ran out.
int RunUndoListChoice(CUndoHistory& history, int command, int row);

}  // namespace nv
