#include "app/undo_list.h"

#include <algorithm>

#include "history/undo_history.h"
#include "platform/string_table.h"

namespace nv {
namespace {

// "Undo %i actions", "Redo %i actions", "Undo 1 action", "Redo 1 action".
constexpr uint32_t kUndoManyText = 61600;
constexpr uint32_t kRedoManyText = 61601;
constexpr uint32_t kUndoOneText = 61602;
constexpr uint32_t kRedoOneText = 61603;
// Space between the list and its label.
constexpr int kLabelGap = 8;
// The window's height beyond its rows and the one row the label takes.
constexpr int kWindowExtra = 19;

}  // namespace

TUndoListPlacement PlaceUndoList(const CRect& button, int count, int rowHeight) {
  const int rows = std::clamp(count, 0, kUndoListMaxRows);
  TUndoListPlacement place;
  place.window = CRect(button.left, button.bottom, button.left + kUndoListWidth,
                       button.bottom + rowHeight * (rows + 1) + kWindowExtra);
  place.list = CRect(0, 0, kUndoListWidth, rows * rowHeight);
  const int labelTop = place.list.bottom + kLabelGap;
  place.label = CRect(0, labelTop, kUndoListWidth, labelTop + kUndoListLabelHeight);
  return place;
}

int UndoListRowAt(int y, int topRow, int rowHeight) {
  if (y < 0) return -1;
  return topRow + y / std::max(1, rowHeight);
}

std::string UndoListLabel(int command, int row) {
  if (row < 0) return {};
  const bool undo = command == kUndoCommandId;
  if (row == 0) return LoadResString(undo ? kUndoOneText : kRedoOneText);
  return FormatPrintf(LoadResString(undo ? kUndoManyText : kRedoManyText).c_str(), row + 1);
}

int RunUndoListChoice(CUndoHistory& history, int command, int row) {
  int done = 0;
  for (int i = 0; i <= row; ++i) {
    const bool ran =
        command == kUndoCommandId ? history.Undo() : command == kRedoCommandId && history.Redo();
    if (!ran) break;
    ++done;
  }
  return done;
}

}  // namespace nv
