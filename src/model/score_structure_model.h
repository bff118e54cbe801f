#pragma once
// The editable model behind Score Structure: four levels of nodes (score
// documents, score parts, parts, voices), each node knowing its parent in the
// level to the left, the grid row it starts at, the nodes of the model built
// from the open documents that it stands for, and one display name per row
// it spans. The dialog edits it; the structure builder turns it into the
// records new documents are made from.
#include <cstdint>
#include <string>
#include <vector>

// A place in the model: a level and an index into that level's nodes.
struct TScrStrucPos {
  int level = -1;
  int index = -1;
  bool IsNone() const { return level < 0 || index < 0; }
  bool operator==(const TScrStrucPos&) const = default;
};

struct TScrStrucNode {
  static constexpr int16_t kSelected = 0x1;
  static constexpr int16_t kRowMark = 0x2;  // scratch of the row layout
  static constexpr int16_t kInsertedSource = -1;

  int16_t id = 0;  // unique within its level, never reused
  // Ids of the source model's nodes this node stands for, one per name;
  // kInsertedSource for a node the user inserted.
  std::vector<int16_t> sources;
  int16_t parent = -1;  // id in the level to the left; -1 for none
  int16_t row = 0;      // first grid row; the node spans one row per name
  int16_t flags = 0;
  uint32_t colour = 0;  // 0x00BBGGRR; voices carry their voice colour
  std::vector<std::string> names;

  bool IsSelected() const { return (flags & kSelected) != 0; }
  int RowSpan() const { return names.empty() ? 1 : static_cast<int>(names.size()); }
  // The names joined with " / ", as records and properties show them.
  std::string JoinedNames() const;
};

class CScrStrucLevelModel {
 public:
  static constexpr int kLevelCount = 4;  // documents, score parts, parts, voices
  static constexpr int kDocumentLevel = 0, kScorePartLevel = 1, kPartLevel = 2, kVoiceLevel = 3;
  // Rows and moves beyond this are refused.
  static constexpr int kRowLimit = 0x4000;
  // Validation and voice-check results.
  enum Problem {
    kValid = 0,
    kNoParent = 1,
    kNoChild = 2,
    kTooManyScoreParts = 3,
    kTooManyParts = 4,
    kTooManyVoices = 5,
    kMixedVoiceSources = 6,
  };
  // The most children a node of levels 0, 1 and 2 may have.
  static constexpr int kChildLimits[3] = {32, 100, 4};
  // How MergeOrCopy matches a node with a child of the target.
  enum MatchBy { kMatchByName = 0, kMatchByColour = 1 };

  struct TLevel {
    std::vector<TScrStrucNode> nodes;
    int32_t nextId = 0;
  };

  CScrStrucLevelModel();

  // 3 (documents to parts) or 4 (voices too).
  int GetVisibleLevelCount() const { return m_visibleLevels; }
  void SetVisibleLevelCount(int count) { m_visibleLevels = count == kLevelCount ? kLevelCount : 3; }
  int GetRowCount() const { return m_rowCount; }
  TLevel& GetLevel(int level) { return m_levels[static_cast<size_t>(level)]; }
  const TLevel& GetLevel(int level) const { return m_levels[static_cast<size_t>(level)]; }
  // Null for a position outside the levels.
  TScrStrucNode* GetNode(TScrStrucPos pos);
  const TScrStrucNode* GetNode(TScrStrucPos pos) const;

  // One more than the last row any node of a visible level spans.
  int CountRows();
  // The first node of the level starting at the row, or with `spanning`
  // the first whose rows contain it.
  TScrStrucPos FindNodeAtRow(int level, int row, bool spanning) const;
  // (level, row) of the node; none outside the levels.
  TScrStrucPos GetNodeRow(int level, int index) const;
  // The node with the id: the one at that index when it has it, else the
  // first with it; -1 when none has it.
  static int FindNodeIndex(const std::vector<TScrStrucNode>& nodes, int id);

  // Clears the selection of every level but `exceptLevel` (-1: all).
  void ClearSelection(int exceptLevel = -1);
  // Selects a, or every node of a's level whose row lies between the rows
  // of a and b; false when they are not both nodes of one level.
  bool SelectRange(TScrStrucPos a, TScrStrucPos b);
  void SetSelected(TScrStrucPos pos, bool selected);
  TScrStrucPos FindFirstSelected() const;
  // The first selected node of pos's level from pos's index on.
  TScrStrucPos FindNextSelected(TScrStrucPos pos) const;
  // Selected nodes of the first visible level that has any.
  int CountSelected() const;

  TScrStrucPos FindParent(TScrStrucPos pos) const;
  // The occurrence-th (0-based) child of the parent whose first name is
  // the name.
  TScrStrucPos FindChildByName(TScrStrucPos parent, const std::string& name, int occurrence) const;
  TScrStrucPos FindChildByColour(TScrStrucPos parent, uint32_t colour) const;
  // How often the name was counted before this call; counts it once more.
  int AddNameUse(const std::string& name);
  // Counting starts over (each joined score part matches names anew).
  void ClearNameUses() { m_nameUses.clear(); }

  // A new node at the row of the level, the nodes from that row on moved
  // down first; its index, or -1 when refused.
  int InsertNode(int level, int row);
  // Moves the run of occupied rows starting at the row down by one.
  bool ShiftRows(int level, int row);
  // A selected node moves by delta rows, trading places with the node
  // starting there.
  void MoveNodeRow(TScrStrucPos pos, int delta);
  // Moves the selected nodes of the level by count rows, never above row 0;
  // true when something moved.
  bool MoveSelection(int level, int count);
  // Pads the node with "---" rows of inserted sources up to n names.
  int PadNames(TScrStrucPos pos, int n);
  // A copy of the source node and all its descendants inserted at the row
  // of the level; the new node's index, -1 when refused. The copy has no
  // parent; the children's copies hang from it.
  int CopySubtree(TScrStrucPos source, int level, int row);
  // Merges the source node into the target's child that matches it (its
  // children then matched by colour), or copies it under the target with
  // "---" rows in front up to nameCount names, so that its own rows stay
  // the last ones, as the sources it joins are.
  void MergeOrCopy(TScrStrucPos source, TScrStrucPos targetParent, int nameCount, MatchBy how);
  // Removes the node and its descendants; how many were removed.
  int DeleteNode(TScrStrucPos pos);

  void SortLevel(int level);
  void SortAll();
  // Rows for drawing: children stacked under their parents, parents
  // centred on their children.
  void LayoutRows();

  // kMixedVoiceSources when a part's voices come from different parts of
  // the source model; the part is selected.
  int CheckVoiceMixing(const CScrStrucLevelModel& source);
  // A Problem; the offending node is selected.
  int Validate();

 private:
  bool ValidLevel(int level) const { return level >= 0 && level < kLevelCount; }
  void ClearMarks();
  // `missing` "---" rows of inserted sources before the node's own rows and
  // those of its descendants.
  void PadInFront(TScrStrucPos pos, int missing);
  int ChildCount(int level, int16_t parentId) const;

  struct TNameUse {
    std::string name;
    int32_t count = 0;
  };
  std::vector<TNameUse> m_nameUses;
  int m_visibleLevels = 3;
  int m_rowCount = 0;
  TLevel m_levels[kLevelCount];
};
