#pragma once
// The structure commands of the score editor: whole lines of bars, staves,
// ossia spans and parts inserted and removed at the current position. Each
// is one undo step; each answers whether it changed the score, after which
// the caller resolves its position again (the laid-out lines it passed in
// are gone once the part was laid out again).
#include <cstdint>

class COperationManager;
class CPart;
class CScore;
class CScorePageLayout;
class CStaffLineLayout;
class CSystemLineLayout;

// The current position a command works on; any of it may be missing.
struct TStructurePosition {
  CPart* part = nullptr;
  const CScorePageLayout* page = nullptr;
  CSystemLineLayout* line = nullptr;
  CStaffLineLayout* staffLine = nullptr;
};

// A bar as wide as the page's text after the line's last bar (below) or
// before its first bar (above, which takes over the signs that open the
// line), with the parameters of the bar next to it.
bool InsertSystemBelow(COperationManager& manager, const TStructurePosition& at);
bool InsertSystemAbove(COperationManager& manager, const TStructurePosition& at);
// The bars of the line go; a part keeps one bar, emptied instead.
bool RemoveSystemLine(COperationManager& manager, const TStructurePosition& at);
// A normal staff next to the current staff line's, shown in the line.
bool InsertStaffNextTo(COperationManager& manager, const TStructurePosition& at, bool below);
// The current staff line's staff goes from the line, or from the part.
bool RemoveCurrentStaff(COperationManager& manager, const TStructurePosition& at);
// The ossia span of the current ossia staff line under x (from the staff
// line's left edge) goes, and the ossia staff with its last span.
bool RemoveOssiaAt(COperationManager& manager, const TStructurePosition& at, int32_t x);
// The current part goes when the score has another; answers the index of
// the part to make current, -1 when nothing was done.
int RemovePart(COperationManager& manager, CScore& score, CPart& current);

// Enabling of the staff commands.
bool CanRemoveStaff(const CSystemLineLayout* line);
bool IsOssiaStaffLine(const CStaffLineLayout* staffLine);
