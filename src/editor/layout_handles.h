#pragma once
// The rulers' guides of the current line and the handles that move them:
// the line's left and right edges, its start offset and top, and the top,
// line spacing and bottom space of its staff lines. Positions are layout
// units on the page (x from its left edge, y from its top edge). Every
// drag is one step "Change position"; a change of layout drops the
// score's recognised-layout flag.
#include <cstdint>
#include <vector>

#include "editor/system_staff_commands.h"

class COperationManager;
class CScore;
class IEditHost;

struct TRulerGuide {
  int32_t position = 0;
  int32_t code = 0;
  bool first = false;
  bool second = false;
  bool operator==(const TRulerGuide&) const = default;
};

enum : int32_t {
  kGuideLineLeft = 256,
  kGuideLineRight = 512,
  kGuideLineStart = 768,
  kGuideLineTop = 1024,
  kGuideStaffTop = 1280,
  kGuideStaffSize = 1536,
  kGuideStaffBottom = 1792,
  // The print preview's page margins.
  kGuideTopMargin = 2048,
  kGuideBottomMargin = 2304,
  // The bands of the title (header) and composer (footer).
  kGuideHeader = 2560,
  kGuideFooter = 2816,
};

struct TGuideOptions {
  // Nothing is shown in the image pane, the print preview or a picture,
  // nor in the hand or zoom mode.
  bool imagePane = false;
  bool printPreview = false;
  bool picture = false;
  uint32_t modeWord = 0;
  // The start-offset guide: 1 on a part's first line only, 0 or 2 on
  // every line.
  int32_t startOffsetGuides = 0;
};

// Empties the lists (except in the image pane, which keeps them) and fills
// them for the current line.
void CollectGuides(const TStructurePosition& at, const TGuideOptions& options,
                   std::vector<TRulerGuide>& vertical, std::vector<TRulerGuide>& horizontal);

struct THandleOptions {
  // Document option "Minimize reformatting": the other lines keep their
  // bars' proportions when a line's edges move.
  bool minimizeReformatting = false;
  // Runs the edge moves under a progress window; null runs them at once.
  IEditHost* host = nullptr;
};

// A released handle (its code, the new position): step "Change position",
// the part laid out again and every line's bars given its first bar's
// parameters. False for a code that is no handle of the current line.
bool MoveRulerHandle(COperationManager& manager, const TStructurePosition& at, int32_t code,
                     int32_t position, const THandleOptions& options = {});

// The score stops keeping the layout of its recognised pages, as an edit.
void ClearRecognisedLayout(COperationManager& manager, CScore& score);

// The handles, inside the caller's step.
void MoveLineEdge(COperationManager& manager, const TStructurePosition& at, bool right,
                  int32_t position, const THandleOptions& options);
void MoveLineIndent(COperationManager& manager, const TStructurePosition& at, int32_t position);
void MoveLineTop(COperationManager& manager, const TStructurePosition& at, int32_t position);
// Half the new gap above staff line i to it, half below the one above it.
void MoveStaffTop(COperationManager& manager, const TStructurePosition& at, int index,
                  int32_t position);
void SetStaffSize(COperationManager& manager, const TStructurePosition& at, int index,
                  int32_t position);
void MoveStaffBottom(COperationManager& manager, const TStructurePosition& at, int index,
                     int32_t position);
// The title (composer) band moves so that its bottom stands at the
// position: the part's offset of that band changes.
void SetHeaderHeight(COperationManager& manager, const TStructurePosition& at, int32_t position);
void SetFooterHeight(COperationManager& manager, const TStructurePosition& at, int32_t position);
