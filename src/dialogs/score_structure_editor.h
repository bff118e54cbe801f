#pragma once
// What the Score Structure dialog does, without its window: the working copy
// of the structure it edits, the grid geometry, the selection by clicks
// with Shift and Ctrl, dragging to reorder and to reconnect (a reconnection
// that would mix voices of two source parts is undone at once), the item
// commands, the item properties and the checks of Apply, which hands the
// edited structure back to the caller's model.
#include <string>

#include "model/score_structure_model.h"

// A cell of the grid: a column (level) and a row; none outside the boxes.
struct TScrStrucCell {
  int column = -1;
  int row = -1;
  bool IsNone() const { return column < 0 || row < 0; }
  bool operator==(const TScrStrucCell&) const = default;
};

struct TScrStrucKeys {
  bool shift = false;
  bool ctrl = false;
};

class CScrStrucEditor {
 public:
  static constexpr int kRowHeight = 19;
  // A box is this much narrower than its column: the room for the lines.
  static constexpr int kColumnGap = 40;
  // Commands of the Insert menu: the level is the command minus this.
  static constexpr int kInsertCommandBase = 256;
  static constexpr int kMaxPartItems = 100;

  // Edits a copy of `initial`; Apply writes the result back into it.
  explicit CScrStrucEditor(CScrStrucLevelModel& initial);

  // The working copy, arranged.
  void Start();
  CScrStrucLevelModel& GetModel() { return m_working; }
  const CScrStrucLevelModel& GetModel() const { return m_working; }

  // --- Geometry
  // The cell under a point of the control (client pixels, the content
  // scrolled by `scroll`).
  static TScrStrucCell HitTest(int x, int y, int columnWidth, int scroll, int visibleLevels);
  // The first node of the column whose rows hold the cell's row.
  TScrStrucPos ItemAt(TScrStrucCell cell) const;
  // The scroll range's maximum in pixels: the rows, and the extra rows of
  // the last voice item.
  int ScrollMaximum() const;

  struct TButtons {
    bool add = false, remove = false, duplicate = false, merge = false, join = false;
  };
  TButtons GetButtons() const;

  // --- Mouse
  void Press(TScrStrucCell cell, TScrStrucKeys keys);
  // While the button is down; answers the row to bring into view (-1 for
  // none) and whether the structure changed.
  struct TDragStep {
    bool changed = false;
    int rowToShow = -1;
    bool refused = false;  // a reconnection was undone: beep
  };
  TDragStep Drag(TScrStrucCell cell);
  // True when the voice-mixing notice is due (the caller shows it when the
  // user has not switched it off).
  bool Release(TScrStrucCell cell, TScrStrucKeys keys);
  bool IsDragging() const { return !m_pressed.IsNone(); }
  // On an item: it joins the selection (its level only); true when the item
  // menu is to be shown.
  bool RightPress(TScrStrucCell cell);

  // --- Commands (each leaves the model's row count up to date)
  enum AddResult { kAdded, kShowInsertMenu, kNothingAdded };
  AddResult Add();
  // Insert menu command 256-259.
  bool InsertFromMenu(int command);
  bool Insert(int level, int row);
  bool Remove();
  bool Duplicate();
  // The initial structure again, the voice column kept as it is.
  void Reset();
  void Arrange();
  void ShowVoices(bool show);
  // Documents or score parts gathered side by side under the first one.
  void Merge();
  // Score parts one after the other, their parts continuing the first's.
  void Join();

  struct TProperties {
    std::string name;
    std::string description;
    bool nameEnabled = true;
  };
  // Of the first selected item; false when none is selected.
  bool GetProperties(TProperties& out) const;
  void SetFirstSelectedName(const std::string& name);

  // Validates and checks the voices; 0 writes the structure back to the
  // initial model, else the Problem code with the offender alone selected.
  int Apply();
  // The message of an Apply problem.
  static std::string ProblemText(int code);

 private:
  void ResetDrag();

  CScrStrucLevelModel& m_initial;
  CScrStrucLevelModel m_working;
  // The drag: the pressed item, the cell last hovered, the selection count
  // at the press and what happened.
  TScrStrucPos m_pressed;
  TScrStrucCell m_lastCell;
  int m_selectedAtPress = 0;
  bool m_pressedWasSelected = false;
  bool m_moved = false;
  bool m_noticePending = false;
};
