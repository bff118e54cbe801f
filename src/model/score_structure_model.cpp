/*
 * Keeps the tree behind a score structure as one flat node vector per level, where a child names
 * its parent by id and a position is a level plus an index into that level's vector. Inserting
 * appends, so it leaves older indexes valid, but deleting and sorting do not; ids survive all
 * three. Rows are a separate coordinate on each node, changed by shifting and moving and rebuilt
 * for the whole tree by LayoutRows. A node's names and sources are parallel lists that the merging
 * and padding code lengthens together. Selection lives in the node flags, where Validate and
 * CheckVoiceMixing also mark the node they object to.
 */
#include "model/score_structure_model.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

// Shown for a row a node has no source for; it goes in together with kInsertedSource.
constexpr const char* kPaddingName = "---";

}  // namespace

// The separator depends on the text so far, not on the position: an empty first name followed by
// "A" gives "A", while "A" followed by an empty name gives "A / ".
std::string TScrStrucNode::JoinedNames() const {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += " / ";
    joined += name;
  }
  return joined;
}

CScrStrucLevelModel::CScrStrucLevelModel() {
  CountRows();
}

// Reuses the const lookup; casting the const away is allowed because this object is not const
// here. The pointer holds until the level's vector grows, shrinks or is sorted.
TScrStrucNode* CScrStrucLevelModel::GetNode(TScrStrucPos pos) {
  return const_cast<TScrStrucNode*>(std::as_const(*this).GetNode(pos));
}

// Positions that went stale (a selection kept across an edit) answer none
// rather than reach past the vectors.
const TScrStrucNode* CScrStrucLevelModel::GetNode(TScrStrucPos pos) const {
  if (!ValidLevel(pos.level) || pos.index < 0) return nullptr;
  const std::vector<TScrStrucNode>& nodes = GetLevel(pos.level).nodes;
  return static_cast<size_t>(pos.index) < nodes.size() ? &nodes[static_cast<size_t>(pos.index)]
                                                       : nullptr;
}

// One more than the highest starting row on the visible levels, or 0 without nodes. Row spans do
// not count: a node starting at row 4 gives 5 whatever its span. InsertNode, MoveSelection and
// DeleteNode leave m_rowCount alone, so their callers have to count again.
int CScrStrucLevelModel::CountRows() {
  int rows = 0;
  for (int level = 0; level < m_visibleLevels; ++level)
    for (const TScrStrucNode& node : GetLevel(level).nodes) rows = std::max(rows, node.row + 1);
  m_rowCount = rows;
  return rows;
}

// With spanning set, a node also answers for the rows it covers below its start: one at row 2 with
// a span of 3 is found at 2, 3 and 4. When several nodes fit, the first in vector order is taken.
TScrStrucPos CScrStrucLevelModel::FindNodeAtRow(int level, int row, bool spanning) const {
  if (!ValidLevel(level) || row < 0) return {};
  const std::vector<TScrStrucNode>& nodes = GetLevel(level).nodes;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const TScrStrucNode& node = nodes[i];
    if (node.row == row || (spanning && row > node.row && row < node.row + node.RowSpan()))
      return {level, static_cast<int>(i)};
  }
  return {};
}

// The answer carries the row where a position normally carries the index, so it must not be passed
// to GetNode.
TScrStrucPos CScrStrucLevelModel::GetNodeRow(int level, int index) const {
  const TScrStrucNode* node = GetNode({level, index});
  return node ? TScrStrucPos{level, node->row} : TScrStrucPos{};
}

int CScrStrucLevelModel::FindNodeIndex(const std::vector<TScrStrucNode>& nodes, int id) {
  // A shortcut for levels whose nodes still sit at the index equal to their id. After a sort or a
  // deletion the check on the id fails and the search below takes over.
  if (id >= 0 && static_cast<size_t>(id) < nodes.size() && nodes[static_cast<size_t>(id)].id == id)
    return id;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].id == id) return static_cast<int>(i);
  return -1;
}

// Covers hidden levels too, so that no selection is left over on a level nobody sees.
void CScrStrucLevelModel::ClearSelection(int exceptLevel) {
  for (int level = 0; level < kLevelCount; ++level)
    if (level != exceptLevel)
      for (TScrStrucNode& node : GetLevel(level).nodes) node.flags &= ~TScrStrucNode::kSelected;
}

// Adds to the selection and does not clear it. The range is one of rows, not of vector indexes, so
// the two ends may come in either order and nodes between them in the vector but outside the rows
// stay out.
bool CScrStrucLevelModel::SelectRange(TScrStrucPos a, TScrStrucPos b) {
  const TScrStrucNode* first = GetNode(a);
  const TScrStrucNode* last = GetNode(b);
  if (!first || !last || a.level != b.level) return false;
  // A single position selects that node alone, even when another node shares its row.
  if (a == b) {
    SetSelected(a, true);
    return true;
  }
  const int top = std::min(first->row, last->row), bottom = std::max(first->row, last->row);
  for (TScrStrucNode& node : GetLevel(a.level).nodes)
    if (node.row >= top && node.row <= bottom) node.flags |= TScrStrucNode::kSelected;
  return true;
}

void CScrStrucLevelModel::SetSelected(TScrStrucPos pos, bool selected) {
  if (TScrStrucNode* node = GetNode(pos)) {
    if (selected)
      node->flags |= TScrStrucNode::kSelected;
    else
      node->flags &= ~TScrStrucNode::kSelected;
  }
}

TScrStrucPos CScrStrucLevelModel::FindFirstSelected() const {
  for (int level = 0; level < m_visibleLevels; ++level)
    if (TScrStrucPos found = FindNextSelected({level, 0}); !found.IsNone()) return found;
  return {};
}

// The search includes pos itself, so a caller walking the selection has to go on from the index
// after the last find.
TScrStrucPos CScrStrucLevelModel::FindNextSelected(TScrStrucPos pos) const {
  if (!ValidLevel(pos.level) || pos.index < 0) return {};
  const std::vector<TScrStrucNode>& nodes = GetLevel(pos.level).nodes;
  for (size_t i = static_cast<size_t>(pos.index); i < nodes.size(); ++i)
    if (nodes[i].IsSelected()) return {pos.level, static_cast<int>(i)};
  return {};
}

// Counts on the first visible level that has a selection and ignores the ones below: none, two and
// five selected nodes on three levels give 2.
int CScrStrucLevelModel::CountSelected() const {
  for (int level = 0; level < m_visibleLevels; ++level) {
    const std::vector<TScrStrucNode>& nodes = GetLevel(level).nodes;
    const auto count = std::count_if(nodes.begin(), nodes.end(),
                                     [](const TScrStrucNode& n) { return n.IsSelected(); });
    if (count > 0) return static_cast<int>(count);
  }
  return 0;
}

TScrStrucPos CScrStrucLevelModel::FindParent(TScrStrucPos pos) const {
  const TScrStrucNode* node = GetNode(pos);
  if (!node || pos.level == 0) return {};
  // The parent field holds an id, which has to be turned into an index; an orphan finds no match
  // and answers none.
  const int index = FindNodeIndex(GetLevel(pos.level - 1).nodes, node->parent);
  return index < 0 ? TScrStrucPos{} : TScrStrucPos{pos.level - 1, index};
}

// Only the first name of a child is compared, and occurrence counts from 0.
TScrStrucPos CScrStrucLevelModel::FindChildByName(TScrStrucPos parent, const std::string& name,
                                                  int occurrence) const {
  const TScrStrucNode* node = GetNode(parent);
  if (!node || parent.level + 1 >= kLevelCount) return {};
  const std::vector<TScrStrucNode>& children = GetLevel(parent.level + 1).nodes;
  for (size_t i = 0; i < children.size(); ++i) {
    const TScrStrucNode& child = children[i];
    // The countdown comes last in the condition, so it runs for matching children alone. With
    // occurrence 1 and children A, B, A, the first A lowers it to 0, B leaves it and the second A
    // is the answer.
    if (child.parent == node->id && !child.names.empty() && child.names.front() == name &&
        occurrence-- == 0)
      return {parent.level + 1, static_cast<int>(i)};
  }
  return {};
}

TScrStrucPos CScrStrucLevelModel::FindChildByColour(TScrStrucPos parent, uint32_t colour) const {
  const TScrStrucNode* node = GetNode(parent);
  if (!node || parent.level + 1 >= kLevelCount) return {};
  const std::vector<TScrStrucNode>& children = GetLevel(parent.level + 1).nodes;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].parent == node->id && children[i].colour == colour)
      return {parent.level + 1, static_cast<int>(i)};
  return {};
}

// Answers how often the name was used before this call: 0, then 1, then 2. MergeOrCopy takes this
// as the occurrence to look for, so repeated names pair up in order.
int CScrStrucLevelModel::AddNameUse(const std::string& name) {
  for (TNameUse& use : m_nameUses)
    if (use.name == name) return use.count++;
  m_nameUses.push_back({name, 1});
  return 0;
}

// Answers the new node's index, or -1 when the level, the row or the supply of ids does not allow
// it. The node goes to the end of the vector, which may move the storage: indexes stay good, but
// pointers and references into the level do not. Its parent is left for the caller to set.
int CScrStrucLevelModel::InsertNode(int level, int row) {
  // Ids are stored in 16 bits and are not reused here, so a level stops taking nodes once the next
  // id no longer fits.
  if (!ValidLevel(level) || GetLevel(level).nextId > std::numeric_limits<int16_t>::max()) return -1;
  if (!ShiftRows(level, row)) return -1;
  TLevel& target = GetLevel(level);
  TScrStrucNode node;
  node.id = static_cast<int16_t>(target.nextId++);
  node.sources = {TScrStrucNode::kInsertedSource};
  node.names = {std::string()};
  node.row = static_cast<int16_t>(row);
  target.nodes.push_back(std::move(node));
  return static_cast<int>(target.nodes.size()) - 1;
}

// Moves down just the unbroken run of nodes that begins at the row; the first gap absorbs the
// shift. With one-row nodes at 2, 3 and 5, a shift at 2 gives 3, 4 and 5.
bool CScrStrucLevelModel::ShiftRows(int level, int row) {
  if (!ValidLevel(level) || row < 0 || row >= kRowLimit) return false;
  std::vector<TScrStrucNode>& nodes = GetLevel(level).nodes;
  // The run is collected before anything moves, as the search goes by the rows being changed.
  std::vector<size_t> run;
  for (int r = row;;) {
    const TScrStrucPos at = FindNodeAtRow(level, r, true);
    if (at.IsNone()) break;
    const TScrStrucNode& node = nodes[static_cast<size_t>(at.index)];
    run.push_back(static_cast<size_t>(at.index));
    r = node.row + node.RowSpan();
  }
  for (auto i = run.rbegin(); i != run.rend(); ++i) ++nodes[*i].row;
  return true;
}

void CScrStrucLevelModel::MoveNodeRow(TScrStrucPos pos, int delta) {
  TScrStrucNode* node = GetNode(pos);
  if (!node || !node->IsSelected()) return;
  const int from = node->row, to = from + delta;
  if (to < 0 || to >= kRowLimit) return;
  // Looks for a node that starts exactly at the new row; it swaps places with the moving node, so
  // the two do not end on the same row.
  const TScrStrucPos there = FindNodeAtRow(pos.level, to, false);
  if (!there.IsNone() && there != pos) GetNode(there)->row = static_cast<int16_t>(from);
  node->row = static_cast<int16_t>(to);
}

// True when the move was carried out, false when there is nothing selected or no room above.
bool CScrStrucLevelModel::MoveSelection(int level, int count) {
  if (!ValidLevel(level) || count == 0 || std::abs(count) >= kRowLimit) return false;
  std::vector<TScrStrucNode>& nodes = GetLevel(level).nodes;
  std::vector<int> selected;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].IsSelected()) selected.push_back(static_cast<int>(i));
  if (selected.empty()) return false;
  const auto byRow = [&nodes](int a, int b) {
    return nodes[static_cast<size_t>(a)].row < nodes[static_cast<size_t>(b)].row;
  };
  if (count < 0) {
    const int top =
        nodes[static_cast<size_t>(*std::min_element(selected.begin(), selected.end(), byRow))].row;
    // Keeps the selection in shape at the top: with its topmost node at row 2, a move by -5
    // becomes -2. Without it the upper nodes would stop at row 0 while the lower ones kept going.
    count = std::max(count, -top);
    if (count == 0) return false;
  }
  const int step = count > 0 ? 1 : -1;
  // One row per pass, so the nodes passed over keep their order. Moving A down by 2 over B and C
  // gives B, C, A; one jump would swap A with C and give C, B, A.
  for (int pass = 0; pass != count; pass += step) {
    // Moving down, the lowest node goes first so that it makes room for the
    // ones above it; moving up, the topmost.
    std::stable_sort(selected.begin(), selected.end(), byRow);
    if (step > 0) std::reverse(selected.begin(), selected.end());
    for (int index : selected) MoveNodeRow({level, index}, step);
  }
  return true;
}

// Fills up at the end, unlike PadInFront. A node that already has n names or more is left as it
// is, and its index is still the answer.
int CScrStrucLevelModel::PadNames(TScrStrucPos pos, int n) {
  TScrStrucNode* node = GetNode(pos);
  if (!node) return -1;
  while (static_cast<int>(node->names.size()) < n) {
    node->sources.push_back(TScrStrucNode::kInsertedSource);
    node->names.emplace_back(kPaddingName);
  }
  return pos.index;
}

// Gives the copy a new id and leaves its parent to the caller; selection is not copied. When the
// copy goes to the source's own level and row, the insertion pushes the source down, so the copy
// lands above it.
int CScrStrucLevelModel::CopySubtree(TScrStrucPos source, int level, int row) {
  if (!GetNode(source) || !ValidLevel(level)) return -1;
  const int index = InsertNode(level, row);
  if (index < 0) return -1;
  // The insertion may have moved the vectors: the source is looked up anew.
  const TScrStrucNode original = *GetNode(source);
  TScrStrucNode& copy = GetLevel(level).nodes[static_cast<size_t>(index)];
  copy.sources = original.sources;
  copy.names = original.names;
  copy.colour = original.colour;
  const int16_t copyId = copy.id;
  // Descends while both sides have a level below; copying to a deeper level than the source's
  // drops the descendants that would fall off the end.
  if (source.level + 1 < kLevelCount && level + 1 < kLevelCount) {
    // The copies join the level after its nodes, so the children found
    // before copying are all there is to copy.
    std::vector<int> children;
    const std::vector<TScrStrucNode>& below = GetLevel(source.level + 1).nodes;
    for (size_t i = 0; i < below.size(); ++i)
      if (below[i].parent == original.id) children.push_back(static_cast<int>(i));
    for (int child : children) {
      // Read inside the loop because each copy may have shifted the remaining children. Two
      // one-row children at 4 and 5 become 5 and 6 after the first copy, so the second is copied
      // at 6.
      const int row = GetLevel(source.level + 1).nodes[static_cast<size_t>(child)].row;
      const int copied = CopySubtree({source.level + 1, child}, level + 1, row);
      if (copied >= 0) GetLevel(level + 1).nodes[static_cast<size_t>(copied)].parent = copyId;
    }
  }
  return index;
}

// Joins the source to a child of targetParent, or hangs a copy of it there when none matches; the
// source itself stays. The parent must be exactly one level above the source. nameCount is the
// number of names a copied node should end up with, so that its rows line up with its new
// siblings'.
void CScrStrucLevelModel::MergeOrCopy(TScrStrucPos source, TScrStrucPos targetParent, int nameCount,
                                      MatchBy how) {
  const TScrStrucNode* node = GetNode(source);
  const TScrStrucNode* parent = GetNode(targetParent);
  if (!node || !parent || targetParent.level + 1 != source.level) return;
  // Taken by value, since the copies made below can move the vector that node points into.
  const TScrStrucNode original = *node;
  const int16_t parentId = parent->id;
  TScrStrucPos match;
  if (how == kMatchByName) {
    const std::string name = original.names.empty() ? std::string() : original.names.front();
    // Each call with a name uses it up once, also when no child is found: the second source called
    // "Violin" looks for the second child of that name.
    match = FindChildByName(targetParent, name, AddNameUse(name));
  } else {
    match = FindChildByColour(targetParent, original.colour);
  }
  if (!match.IsNone()) {
    TScrStrucNode& into = *GetNode(match);
    into.sources.insert(into.sources.end(), original.sources.begin(), original.sources.end());
    into.names.insert(into.names.end(), original.names.begin(), original.names.end());
    // The length after joining is what the children must reach. If a target with 2 names takes a
    // source with 1, the count is 3, and an unmatched child with 1 name gets 2 paddings in front.
    const int merged = static_cast<int>(into.names.size());
    if (source.level + 1 < kLevelCount) {
      // Listed before the recursion, which may append copies to the same level; the indexes stay
      // good because nothing is removed.
      std::vector<int> children;
      const std::vector<TScrStrucNode>& below = GetLevel(source.level + 1).nodes;
      for (size_t i = 0; i < below.size(); ++i)
        if (below[i].parent == original.id) children.push_back(static_cast<int>(i));
      for (int child : children)
        MergeOrCopy({source.level + 1, child}, match, merged, kMatchByColour);
    }
  } else {
    const int index = CopySubtree(source, source.level, original.row);
    if (index < 0) return;
    // A joined node's rows follow the target's: its own rows are the last
    // ones, so the padding goes in front of them and of its descendants'
    // (the rows before are the sources it does not have).
    PadInFront({source.level, index}, nameCount - static_cast<int>(original.names.size()));
    GetLevel(source.level).nodes[static_cast<size_t>(index)].parent = parentId;
  }
  CountRows();
}

// Puts the same number of paddings in front of the node and all its descendants, so their rows
// stay level with each other. Zero or less changes nothing.
void CScrStrucLevelModel::PadInFront(TScrStrucPos pos, int missing) {
  TScrStrucNode* node = GetNode(pos);
  if (!node || missing <= 0) return;
  node->sources.insert(node->sources.begin(), static_cast<size_t>(missing),
                       TScrStrucNode::kInsertedSource);
  node->names.insert(node->names.begin(), static_cast<size_t>(missing), std::string(kPaddingName));
  if (pos.level + 1 >= kLevelCount) return;
  const int16_t id = node->id;
  const std::vector<TScrStrucNode>& below = GetLevel(pos.level + 1).nodes;
  for (size_t i = 0; i < below.size(); ++i)
    if (below[i].parent == id) PadInFront({pos.level + 1, static_cast<int>(i)}, missing);
}

// Removes the node with all its descendants and answers how many went: a node with 2 children of 3
// children each gives 9. Other positions on the touched levels may be stale afterwards, and the
// rows of the remaining nodes keep their gaps.
int CScrStrucLevelModel::DeleteNode(TScrStrucPos pos) {
  const TScrStrucNode* node = GetNode(pos);
  if (!node) return 0;
  const int16_t id = node->id;
  int removed = 0;
  if (pos.level + 1 < kLevelCount) {
    const std::vector<TScrStrucNode>& below = GetLevel(pos.level + 1).nodes;
    // Backwards, so that an erased child does not shift the ones still to be visited.
    for (int i = static_cast<int>(below.size()) - 1; i >= 0; --i)
      if (below[static_cast<size_t>(i)].parent == id) removed += DeleteNode({pos.level + 1, i});
  }
  std::vector<TScrStrucNode>& nodes = GetLevel(pos.level).nodes;
  nodes.erase(nodes.begin() + pos.index);
  return removed + 1;
}

void CScrStrucLevelModel::SortLevel(int level) {
  if (!ValidLevel(level)) return;
  std::vector<TScrStrucNode>& nodes = GetLevel(level).nodes;
  // Stable, so nodes on the same row keep their order. Parent links are ids and survive the sort;
  // indexes held by a caller do not.
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const TScrStrucNode& a, const TScrStrucNode& b) { return a.row < b.row; });
}

void CScrStrucLevelModel::SortAll() {
  for (int level = 0; level < kLevelCount; ++level) SortLevel(level);
}

void CScrStrucLevelModel::ClearMarks() {
  for (TLevel& level : m_levels)
    for (TScrStrucNode& node : level.nodes) node.flags &= ~TScrStrucNode::kRowMark;
}

// Works in two passes: downwards to stack the children without gaps, then upwards to set each
// visible parent by its children's rows. The rows the nodes had before matter just as the order to
// keep.
void CScrStrucLevelModel::LayoutRows() {
  // Children stacked under their parents in the parents' order, the
  // orphans after them.
  for (int level = 0; level + 1 < kLevelCount; ++level) {
    SortLevel(level);
    SortLevel(level + 1);
    std::vector<TScrStrucNode>& children = GetLevel(level + 1).nodes;
    int sum = 0;
    const auto place = [&sum](TScrStrucNode& child) {
      // sum is the next free row: children with spans 1 and 3 start at 0 and 1, and the next one
      // at 4. Rows past the limit all end on the last one.
      child.row = static_cast<int16_t>(std::min(sum, kRowLimit - 1));
      child.flags |= TScrStrucNode::kRowMark;
      sum += child.RowSpan();
    };
    for (const TScrStrucNode& parent : GetLevel(level).nodes)
      for (TScrStrucNode& child : children)
        if (child.parent == parent.id && !(child.flags & TScrStrucNode::kRowMark)) place(child);
    // What carries no mark yet has no parent on the level above.
    for (TScrStrucNode& child : children)
      if (!(child.flags & TScrStrucNode::kRowMark)) place(child);
    // The upward pass uses the same mark for another purpose, so none may be left.
    ClearMarks();
  }
  // Parents centred on their children, the childless ones after them.
  for (int level = m_visibleLevels - 2; level >= 0; --level) {
    SortLevel(level);
    std::vector<TScrStrucNode>& nodes = GetLevel(level).nodes;
    const std::vector<TScrStrucNode>& children = GetLevel(level + 1).nodes;
    int last = -1;
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
      int sum = 0, count = 0;
      for (const TScrStrucNode& child : children)
        if (child.parent == node->id) {
          sum += child.row;
          ++count;
        }
      if (count == 0) continue;
      // The average of the children's starting rows, rounded down: 2, 3 and 6 give 3.
      node->row = static_cast<int16_t>(sum / count);
      node->flags |= TScrStrucNode::kRowMark;
      last = std::max(last, static_cast<int>(node->row));
    }
    for (TScrStrucNode& node : nodes) {
      if (node.flags & TScrStrucNode::kRowMark)
        node.flags &= ~TScrStrucNode::kRowMark;
      else
        node.row = static_cast<int16_t>(std::min(++last, kRowLimit - 1));
    }
  }
  CountRows();
}

// Does not check the level: there must be one below it, which the loop in Validate ensures.
int CScrStrucLevelModel::ChildCount(int level, int16_t parentId) const {
  const std::vector<TScrStrucNode>& children = GetLevel(level + 1).nodes;
  return static_cast<int>(
      std::count_if(children.begin(), children.end(),
                    [parentId](const TScrStrucNode& c) { return c.parent == parentId; }));
}

// Stops at the first problem and leaves its node as the sole selected one, so a caller can show
// it. Nodes without a parent are looked for on all levels before children are counted.
int CScrStrucLevelModel::Validate() {
  ClearSelection();
  for (int level = 1; level < kLevelCount; ++level) {
    std::vector<TScrStrucNode>& nodes = GetLevel(level).nodes;
    for (TScrStrucNode& node : nodes)
      if (node.parent == -1) {
        node.flags |= TScrStrucNode::kSelected;
        return kNoParent;
      }
  }
  for (int level = 0; level + 1 < kLevelCount; ++level) {
    for (TScrStrucNode& node : GetLevel(level).nodes) {
      const int children = ChildCount(level, node.id);
      int problem = kValid;
      // A node on the part level or below it may be childless; the levels above must have
      // something in them.
      if (children == 0 && level < kPartLevel)
        problem = kNoChild;
      else if (children > kChildLimits[level])
        problem = kTooManyScoreParts + level;
      if (problem != kValid) {
        node.flags |= TScrStrucNode::kSelected;
        return problem;
      }
    }
  }
  return kValid;
}

// Finds a part whose voices come from different parts of the source model. The stored sources are
// indexes into the source's voice level, not ids, so that level must still be in the order it had
// when they were taken. The selection is added to, not cleared.
int CScrStrucLevelModel::CheckVoiceMixing(const CScrStrucLevelModel& source) {
  const std::vector<TScrStrucNode>& sourceVoices = source.GetLevel(kVoiceLevel).nodes;
  const std::vector<TScrStrucNode>& voices = GetLevel(kVoiceLevel).nodes;
  for (TScrStrucNode& part : GetLevel(kPartLevel).nodes) {
    int sourcePart = -1;
    bool first = true;
    for (const TScrStrucNode& voice : voices) {
      if (voice.parent != part.id || voice.sources.empty()) continue;
      // Just the first source of a voice is compared; sources joined to it later play no role.
      const int from = voice.sources.front();
      // An inserted voice or one whose source is gone comes from no part.
      if (from < 0 || static_cast<size_t>(from) >= sourceVoices.size()) continue;
      // This is the parent's id. Voices taken from source voices 0 and 5, whose parents are 1 and
      // 2, make the part a mixed one.
      const int parentPart = sourceVoices[static_cast<size_t>(from)].parent;
      if (first) {
        sourcePart = parentPart;
        first = false;
      } else if (parentPart != sourcePart) {
        part.flags |= TScrStrucNode::kSelected;
        return kMixedVoiceSources;
      }
    }
  }
  return kValid;
}
