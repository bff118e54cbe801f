/*
 * Runs the editing of a score structure on a working copy of the caller's model. Start must come
 * first, as it takes a fresh copy and lays out its rows. A mouse point becomes a cell in HitTest
 * and a node in ItemAt; Press, Drag and Release then share the drag fields to tell a click from a
 * move. Commands take their level from the first selected node and bring rows up to date before
 * they return. Apply checks the working copy and, when it passes, stores it in the caller's model,
 * which later voice checks and Reset use as their reference.
 */
#include "dialogs/score_structure_editor.h"

#include <algorithm>
#include <vector>

#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

using Model = CScrStrucLevelModel;

// Ids of the selected nodes of the level, in vector order.
std::vector<int16_t> SelectedIds(const Model& model, int level) {
  // Ids rather than indexes: Merge and Join delete nodes while they walk this list, which would
  // shift indexes.
  std::vector<int16_t> ids;
  for (const TScrStrucNode& node : model.GetLevel(level).nodes)
    if (node.IsSelected()) ids.push_back(node.id);
  return ids;
}

// Ids of the children of the node, in vector order.
std::vector<int16_t> ChildIds(const Model& model, int level, int16_t parentId) {
  std::vector<int16_t> ids;
  // The last level has no level to its right to look in, so its nodes have no children.
  if (level + 1 >= Model::kLevelCount) return ids;
  for (const TScrStrucNode& node : model.GetLevel(level + 1).nodes)
    if (node.parent == parentId) ids.push_back(node.id);
  return ids;
}

// A position holds only until its level gains or loses a node, so Merge and Join look ids up again
// after such changes. An unknown id gives the none position.
TScrStrucPos PosOf(const Model& model, int level, int id) {
  const int index = Model::FindNodeIndex(model.GetLevel(level).nodes, id);
  return index < 0 ? TScrStrucPos{} : TScrStrucPos{level, index};
}

}  // namespace

// The reference is kept for Reset, the voice checks and Apply, so the caller's model must outlive
// the editor.
CScrStrucEditor::CScrStrucEditor(CScrStrucLevelModel& initial)
    : m_initial(initial), m_working(initial) {}

void CScrStrucEditor::Start() {
  m_working = m_initial;
  ResetDrag();
  Arrange();
}

// With columns of 140 pixels, boxes fill x 1 to 99 of column 0 and 100 to 139 is gap. Point (150,
// 40) with scroll 19 gives column 1 and row 59 / 19 = 3.
TScrStrucCell CScrStrucEditor::HitTest(int x, int y, int columnWidth, int scroll,
                                       int visibleLevels) {
  // A negative height is refused before dividing, since integer division rounds toward zero and -5
  // / 19 would land in row 0.
  if (columnWidth <= 0 || x <= 0 || y + scroll < 0) return {};
  const int column = x / columnWidth;
  if (x >= (column + 1) * columnWidth - kColumnGap || column >= visibleLevels) return {};
  return {column, (y + scroll) / kRowHeight};
}

// Columns beyond the visible levels give no item, so hidden voices can't be clicked or made a drop
// target.
TScrStrucPos CScrStrucEditor::ItemAt(TScrStrucCell cell) const {
  if (cell.IsNone() || cell.column >= m_working.GetVisibleLevelCount()) return {};
  return m_working.FindNodeAtRow(cell.column, cell.row, true);
}

// A last voice spanning 3 rows adds 2 to the row count: 10 rows give (10 + 2) * 19 = 228 pixels,
// against 190 without voices.
int CScrStrucEditor::ScrollMaximum() const {
  const std::vector<TScrStrucNode>& voices = m_working.GetLevel(Model::kVoiceLevel).nodes;
  if (voices.empty()) return m_working.GetRowCount() * kRowHeight;
  return (m_working.GetRowCount() + voices.back().RowSpan() - 1) * kRowHeight;
}

CScrStrucEditor::TButtons CScrStrucEditor::GetButtons() const {
  const int selected = m_working.CountSelected();
  const TScrStrucPos first = m_working.FindFirstSelected();
  bool voice = false;
  // Voices count here only while their column is shown. A selected one then leaves Remove as the
  // sole button.
  if (m_working.GetVisibleLevelCount() > Model::kVoiceLevel)
    for (const TScrStrucNode& node : m_working.GetLevel(Model::kVoiceLevel).nodes)
      voice |= node.IsSelected();
  TButtons buttons;
  buttons.add = selected <= 1 && !voice;
  buttons.remove = selected > 0;
  buttons.duplicate = selected == 1 && !voice;
  buttons.merge = selected >= 2 && !voice &&
                  (first.level == Model::kDocumentLevel || first.level == Model::kScorePartLevel);
  buttons.join = selected >= 2 && !voice && first.level == Model::kScorePartLevel;
  return buttons;
}

// m_noticePending is left alone: a refused Drag ends the drag here, yet the following Release
// still has to report the notice.
void CScrStrucEditor::ResetDrag() {
  m_pressed = {};
  m_lastCell = {};
  m_selectedAtPress = 0;
  m_pressedWasSelected = false;
  m_moved = false;
}

// Selects on the way down, so that a drag can start at once with the new selection. What must wait
// until it is known whether the mouse moves is left to Release.
void CScrStrucEditor::Press(TScrStrucCell cell, TScrStrucKeys keys) {
  ResetDrag();
  m_noticePending = false;
  const TScrStrucPos item = ItemAt(cell);
  if (item.IsNone()) {
    if (!keys.ctrl) m_working.ClearSelection();
    return;
  }
  m_pressed = item;
  m_lastCell = cell;
  // Count and state are taken before the selection changes below; Release needs them as they were
  // before the click.
  m_selectedAtPress = m_working.CountSelected();
  m_pressedWasSelected = m_working.GetNode(item)->IsSelected();
  // Pressing a selected item keeps the whole selection, so several items can be dragged together.
  if (m_pressedWasSelected) return;
  const TScrStrucPos first = m_working.FindFirstSelected();
  // Shift alone extends from the first selected item, and only within one level. Without such an
  // item, or with Shift and Ctrl both down, the press selects the item by itself.
  if (keys.shift && !keys.ctrl && !first.IsNone() && first.level == item.level) {
    m_working.ClearSelection();
    m_working.SelectRange(first, item);
  } else if (keys.ctrl && !keys.shift) {
    m_working.ClearSelection(item.level);
    m_working.SetSelected(item, true);
  } else {
    m_working.ClearSelection();
    m_working.SetSelected(item, true);
  }
}

// Moving within the pressed item's column reorders the selection; moving to the column on its left
// reconnects it to the item there. Other columns change nothing. Staying in the last cell is
// ignored, so small mouse moves don't repeat the work.
CScrStrucEditor::TDragStep CScrStrucEditor::Drag(TScrStrucCell cell) {
  TDragStep step;
  if (!IsDragging() || cell.IsNone() || cell == m_lastCell) return step;
  const TScrStrucNode* pressed = m_working.GetNode(m_pressed);
  if (!pressed) {
    ResetDrag();
    return step;
  }
  if (cell.column == m_pressed.level) {
    // The distance counts from the item's present row, not from where the press was: an item at
    // row 4 under a pointer at row 6 asks for a move by 2.
    if (cell.row != pressed->row &&
        m_working.MoveSelection(m_pressed.level, cell.row - pressed->row)) {
      m_moved = true;
      step.changed = true;
      step.rowToShow = m_working.GetNode(m_pressed)->row;
    }
  } else if (cell.column == m_pressed.level - 1) {
    const TScrStrucPos target = ItemAt(cell);
    if (!target.IsNone()) {
      // The voice check needs the finished reconnection, so the parents are changed first and the
      // whole model is kept to go back to.
      const Model saved = m_working;
      const int16_t parentId = m_working.GetNode(target)->id;
      for (TScrStrucNode& node : m_working.GetLevel(m_pressed.level).nodes)
        if (node.IsSelected()) node.parent = parentId;
      if (m_working.CheckVoiceMixing(m_initial) == Model::kValid) {
        m_moved = true;
        step.changed = true;
      } else {
        m_working = saved;
        // Ending the drag stops further moves with the button still down from trying again. The
        // notice is set after it and waits for Release.
        ResetDrag();
        m_noticePending = true;
        step.refused = true;
        step.changed = true;
        return step;
      }
    }
  }
  m_lastCell = cell;
  if (step.changed) m_working.CountRows();
  return step;
}

// Completes a click that moved nothing, then ends the drag. After a refused reconnection no drag
// is left, so the selection stays and just the notice is answered.
bool CScrStrucEditor::Release(TScrStrucCell cell, TScrStrucKeys keys) {
  if (IsDragging() && !cell.IsNone() && !m_moved) {
    if (keys.ctrl && !keys.shift) {
      // Press has already selected an unselected item, so the state from before the press decides:
      // Ctrl turns it on if it was off, and off if it was on.
      m_working.SetSelected(m_pressed, !m_pressedWasSelected);
    } else if (!(keys.shift && !keys.ctrl)) {
      m_working.ClearSelection();
      // A plain click on one of 3 selected items leaves that one; on the sole selected item it
      // leaves nothing selected; on an unselected item it selects it.
      if (m_selectedAtPress >= 2 || !m_pressedWasSelected) m_working.SetSelected(m_pressed, true);
    }
  }
  const bool notice = m_noticePending;
  m_noticePending = false;
  ResetDrag();
  return notice;
}

// Starts no drag. Other selected items of the same level stay selected, so the item menu can act
// on them together.
bool CScrStrucEditor::RightPress(TScrStrucCell cell) {
  const TScrStrucPos item = ItemAt(cell);
  if (item.IsNone()) return false;
  m_working.ClearSelection(item.level);
  m_working.SetSelected(item, true);
  return true;
}

// The new item goes in at the level and row of the first selected one. The limit on parts is
// checked here and in InsertFromMenu, as Insert itself doesn't check it.
CScrStrucEditor::AddResult CScrStrucEditor::Add() {
  const TScrStrucPos first = m_working.FindFirstSelected();
  if (first.IsNone()) return kShowInsertMenu;
  if (first.level == Model::kPartLevel &&
      m_working.GetLevel(Model::kPartLevel).nodes.size() >= static_cast<size_t>(kMaxPartItems))
    return kNothingAdded;
  return Insert(first.level, m_working.GetNode(first)->row) ? kAdded : kNothingAdded;
}

bool CScrStrucEditor::InsertFromMenu(int command) {
  // Command 258 gives level 2; results outside the levels are refused.
  const int level = command - kInsertCommandBase;
  if (level < 0 || level >= Model::kLevelCount) return false;
  if (level == Model::kPartLevel &&
      m_working.GetLevel(Model::kPartLevel).nodes.size() >= static_cast<size_t>(kMaxPartItems))
    return false;
  return Insert(level, 0);
}

bool CScrStrucEditor::Insert(int level, int row) {
  m_working.ClearSelection();
  const int index = m_working.InsertNode(level, row);
  if (index < 0) return false;
  if (level > Model::kDocumentLevel) {
    // The parent of the nearest item before it that has one, else after it,
    // else the first item of the level to the left.
    const std::vector<TScrStrucNode>& nodes = m_working.GetLevel(level).nodes;
    // -1 means no parent found yet, and each search stops at the first id that isn't negative.
    // With parents 5, new, 7 the new item gets 5; placed first, before 7, it gets 7.
    int16_t parent = -1;
    for (int i = index - 1; i >= 0 && parent < 0; --i)
      parent = nodes[static_cast<size_t>(i)].parent;
    for (size_t i = static_cast<size_t>(index) + 1; i < nodes.size() && parent < 0; ++i)
      parent = nodes[i].parent;
    const std::vector<TScrStrucNode>& left = m_working.GetLevel(level - 1).nodes;
    if (parent < 0 && !left.empty()) parent = left.front().id;
    m_working.GetLevel(level).nodes[static_cast<size_t>(index)].parent = parent;
  } else {
    // A new document comes with one score part.
    const int16_t documentId = m_working.GetLevel(level).nodes[static_cast<size_t>(index)].id;
    const int scorePart = m_working.InsertNode(Model::kScorePartLevel, index);
    if (scorePart >= 0)
      m_working.GetLevel(Model::kScorePartLevel).nodes[static_cast<size_t>(scorePart)].parent =
          documentId;
  }
  // The index still holds, because a score part added for a document went into another level.
  m_working.SetSelected({level, index}, true);
  m_working.CountRows();
  if (level == Model::kDocumentLevel) Arrange();
  return true;
}

bool CScrStrucEditor::Remove() {
  const TScrStrucPos first = m_working.FindFirstSelected();
  if (first.IsNone()) return false;
  int removed = 0;
  const std::vector<TScrStrucNode>& nodes = m_working.GetLevel(first.level).nodes;
  // Runs from the back so that a deletion doesn't shift the indexes still to be visited.
  for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i)
    if (nodes[static_cast<size_t>(i)].IsSelected())
      removed += m_working.DeleteNode({first.level, i});
  if (removed > 0) m_working.CountRows();
  return removed > 0;
}

// Places the copy one row below its source and moves the selection to it, so a second call copies
// the copy.
bool CScrStrucEditor::Duplicate() {
  const TScrStrucPos first = m_working.FindFirstSelected();
  if (first.IsNone()) return false;
  m_working.ClearSelection();
  const int copy = m_working.CopySubtree(first, first.level, m_working.GetNode(first)->row + 1);
  if (copy < 0) return false;
  m_working.SetSelected({first.level, copy}, true);
  m_working.CountRows();
  return true;
}

void CScrStrucEditor::Reset() {
  // The number of visible levels is part of the model and would be overwritten by the assignment,
  // so it is saved and put back.
  const int visible = m_working.GetVisibleLevelCount();
  m_working = m_initial;
  m_working.SetVisibleLevelCount(visible);
  m_working.CountRows();
  Arrange();
}

void CScrStrucEditor::Arrange() {
  m_working.LayoutRows();
}

void CScrStrucEditor::ShowVoices(bool show) {
  m_working.SetVisibleLevelCount(show ? Model::kLevelCount : 3);
  m_working.CountRows();
}

// The first selected item takes copies of the others' children. With A, B and C selected, where B
// has children and C has none, B's go under A and B is deleted, while C stays and is merely
// deselected.
void CScrStrucEditor::Merge() {
  const TScrStrucPos first = m_working.FindFirstSelected();
  if (first.IsNone()) return;
  const int level = first.level;
  const int16_t target = m_working.GetNode(first)->id;
  // Without this the target would be among the selected ids below and be merged into itself.
  m_working.SetSelected(first, false);
  for (int16_t other : SelectedIds(m_working, level)) {
    const std::vector<int16_t> children = ChildIds(m_working, level, other);
    // The ids were gathered before the loop, since copying adds nodes to the level they come from.
    // Each copy is hung under the target before its old parent is deleted.
    for (int16_t child : children) {
      const TScrStrucPos from = PosOf(m_working, level + 1, child);
      const int copy = m_working.CopySubtree(from, level + 1, m_working.GetNode(from)->row);
      if (copy >= 0) m_working.GetLevel(level + 1).nodes[static_cast<size_t>(copy)].parent = target;
    }
    const TScrStrucPos at = PosOf(m_working, level, other);
    if (children.empty())
      m_working.SetSelected(at, false);
    else
      m_working.DeleteNode(at);
  }
  Arrange();
}

// Appends the selected score parts to the first one in turn. The span is the running total of
// rows: a target of 4 rows joined with 3 and then 2 goes to 7 and then 9.
void CScrStrucEditor::Join() {
  const TScrStrucPos first = m_working.FindFirstSelected();
  if (first.IsNone() || first.level != Model::kScorePartLevel) return;
  const int level = Model::kScorePartLevel;
  const int16_t target = m_working.GetNode(first)->id;
  int span = m_working.GetNode(first)->RowSpan();
  m_working.SetSelected(first, false);
  for (int16_t other : SelectedIds(m_working, level)) {
    // Held by value, because its sources and names are still needed after MergeOrCopy has worked
    // on the model, when a reference might no longer be good.
    const TScrStrucNode joined = *m_working.GetNode(PosOf(m_working, level, other));
    span += joined.RowSpan();
    // The n-th part of a name continues the n-th of that name in the
    // target: counting starts anew for every joined score part.
    m_working.ClearNameUses();
    const std::vector<int16_t> parts = ChildIds(m_working, level, other);
    for (int16_t part : parts)
      m_working.MergeOrCopy(PosOf(m_working, level + 1, part), PosOf(m_working, level, target),
                            span, Model::kMatchByName);
    // A score part without parts is kept and deselected, as in Merge. Otherwise its sources and
    // names go to the target before it is deleted.
    if (parts.empty()) {
      m_working.SetSelected(PosOf(m_working, level, other), false);
    } else {
      TScrStrucNode& into = *m_working.GetNode(PosOf(m_working, level, target));
      into.sources.insert(into.sources.end(), joined.sources.begin(), joined.sources.end());
      into.names.insert(into.names.end(), joined.names.begin(), joined.names.end());
      m_working.DeleteNode(PosOf(m_working, level, other));
    }
    // Parts and voices are brought to the running total before the next score part is joined, so
    // those with no counterpart in this one keep in step with the others.
    for (int16_t part : ChildIds(m_working, level, target)) {
      m_working.PadNames(PosOf(m_working, level + 1, part), span);
      for (int16_t voice : ChildIds(m_working, level + 1, part))
        m_working.PadNames(PosOf(m_working, level + 2, voice), span);
    }
  }
  Arrange();
}

bool CScrStrucEditor::GetProperties(TProperties& out) const {
  const TScrStrucPos first = m_working.FindFirstSelected();
  const TScrStrucNode* node = m_working.GetNode(first);
  if (!node) return false;
  out.name = node->JoinedNames();
  out.nameEnabled = first.level != Model::kVoiceLevel;
  // An item the user inserted has -1 as its source: it is new, not derived
  // from a removed one.
  if (node->sources.empty() || node->sources.front() == TScrStrucNode::kInsertedSource) {
    out.description = nv::LoadResString(IDS_SCRSTRUC_NEW_ITEM);
    return true;
  }
  // The first source decides the text. For a node with id 7, source 7 means original; source 3
  // names node 3 if this level still has it, and otherwise says that it was removed.
  const int from = node->sources.front();
  const std::vector<TScrStrucNode>& level = m_working.GetLevel(first.level).nodes;
  const int fromIndex = Model::FindNodeIndex(level, from);
  if (from == node->id)
    out.description = nv::LoadResString(IDS_SCRSTRUC_ORIGINAL);
  else if (fromIndex >= 0)
    out.description = nv::FormatPrintf(nv::LoadResString(IDS_SCRSTRUC_DERIVED_FROM).c_str(),
                                       level[static_cast<size_t>(fromIndex)].JoinedNames().c_str());
  else
    out.description = nv::LoadResString(IDS_SCRSTRUC_DERIVED_FROM_REMOVED);
  const TScrStrucNode* parent = m_working.GetNode(m_working.FindParent(first));
  if (first.level > Model::kDocumentLevel && parent)
    out.description += nv::FormatPrintf(nv::LoadResString(IDS_SCRSTRUC_CHILD_OF).c_str(),
                                        parent->JoinedNames().c_str());
  else
    out.description += nv::LoadResString(IDS_SCRSTRUC_NO_PARENT_ITEM);
  return true;
}

// Replaces the whole list of names, so an item that gathered several through Join is left with
// this single one. Does nothing without a selection.
void CScrStrucEditor::SetFirstSelectedName(const std::string& name) {
  if (TScrStrucNode* node = m_working.GetNode(m_working.FindFirstSelected())) node->names = {name};
}

// A failure leaves the caller's model untouched, while the working copy stays sorted and open for
// correction.
int CScrStrucEditor::Apply() {
  m_working.SortAll();
  int code = m_working.Validate();
  if (code == Model::kValid) {
    // Cleared between the checks, so that an offender the voice check marks isn't mixed with the
    // user's own selection.
    m_working.ClearSelection();
    code = m_working.CheckVoiceMixing(m_initial);
  }
  if (code == Model::kValid) m_initial = m_working;
  return code;
}

// The limits are indexed by the parent's level, so entry 0 is the number of score parts in a
// document. Codes without a message, kValid among them, give an empty text.
std::string CScrStrucEditor::ProblemText(int code) {
  switch (code) {
    case Model::kNoParent: return nv::LoadResString(IDS_SCRSTRUC_NO_PARENT);
    case Model::kNoChild: return nv::LoadResString(IDS_SCRSTRUC_NO_CHILD);
    case Model::kTooManyScoreParts:
      return nv::FormatPrintf(nv::LoadResString(IDS_SCRSTRUC_TOO_MANY_SCORE_PARTS).c_str(),
                              Model::kChildLimits[0]);
    case Model::kTooManyParts:
      return nv::FormatPrintf(nv::LoadResString(IDS_SCRSTRUC_TOO_MANY_PARTS).c_str(),
                              Model::kChildLimits[1]);
    case Model::kTooManyVoices:
      return nv::FormatPrintf(nv::LoadResString(IDS_SCRSTRUC_TOO_MANY_VOICES).c_str(),
                              Model::kChildLimits[2]);
    case Model::kMixedVoiceSources: return nv::LoadResString(IDS_SCRSTRUC_MIXED_VOICES);
    default: return {};
  }
}
