/*
 * Turns the current line's layout into ruler guides, and turns a dragged guide back into the model
 * parameter behind it. CollectGuides adds up margins, offsets and heights to get a position; the
 * move functions solve the same sums for the value that changes, so the two sides must stay in
 * step. MoveRulerHandle ties them together: it decodes and checks the guide's code, opens one undo
 * step, runs the matching move, lays the part out again and evens out the bars' parameters. The
 * move functions open no step of their own and rely on the caller's.
 */
#include "editor/layout_handles.h"

#include <algorithm>
#include <functional>

#include "editor/bar_width_snapshot.h"
#include "editor/page_settings_commands.h"
#include "editor/score_edit_view.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "platform/progress.h"
#include "platform/string_ids.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

// The hand and zoom modes hide the guides.
constexpr uint32_t kNoGuideModes = 0x200800;
// Lower limit for the line distance that SetStaffSize stores: a handle dragged onto or above the
// staff's top would otherwise give zero or a negative distance.
constexpr int32_t kMinLineSpacing = 2;
constexpr int32_t kStaffLineSpaces = 4;
constexpr int32_t kStartOffsetOnFirstLineOnly = 1;

// Does nothing when there is no part or the part has no score. The inner call passes a CScore and
// so reaches the overload outside this unnamed namespace, not this one again.
void ClearRecognisedLayout(COperationManager& manager, const TStructurePosition& at) {
  if (CScore* score = at.part ? at.part->GetScore() : nullptr)
    ClearRecognisedLayout(manager, *score);
}

// Entries without a bar are left out, so callers may dereference each pointer, but the result can
// be empty and front() needs a check first.
std::vector<CSystem*> BarsOf(const CSystemLineLayout& line) {
  std::vector<CSystem*> bars;
  for (const auto& entry : line.GetBarEntries())
    if (entry.bar) bars.push_back(entry.bar);
  return bars;
}

CStaffLineLayout* StaffLineAt(const TStructurePosition& at, int index) {
  if (!at.line || index < 0 || index >= static_cast<int>(at.line->GetStaffLines().size()))
    return nullptr;
  return at.line->GetStaffLines()[static_cast<size_t>(index)].get();
}

// The value goes to each measure of the staff line, since the distances are held per measure and
// not by the line layout. Empty entries are skipped.
void SetMeasuresParam(COperationManager& manager, const CStaffLineLayout& staffLine, int param,
                      int32_t value) {
  for (CMeasure* measure : staffLine.GetMeasures())
    if (measure) measure->SetParamUndoable(manager, param, value);
}

// Dereferences at.line unchecked: call it only after StaffLineAt has returned a staff line.
int32_t StaffLineTop(const TStructurePosition& at, const CStaffLineLayout* staffLine) {
  return at.line->GetStaffLineTop(staffLine);
}
}  // namespace

void ClearRecognisedLayout(COperationManager& manager, CScore& score) {
  // Score parameter 0: the score keeps the layout of its recognised pages.
  constexpr int kRecognisedLayoutParam = 0;
  // Tested first so that a score whose flag is already 0 gets no needless change in the undo step.
  if (score.GetParam(kRecognisedLayoutParam) != 0)
    score.SetParamUndoable(manager, kRecognisedLayoutParam, 0);
}

void CollectGuides(const TStructurePosition& at, const TGuideOptions& options,
                   std::vector<TRulerGuide>& vertical, std::vector<TRulerGuide>& horizontal) {
  // Must come before the clearing, because the image pane keeps the guides already listed.
  if (options.imagePane) return;
  vertical.clear();
  horizontal.clear();
  const CScorePageLayout* page = at.page;
  const CSystemLineLayout* line = at.line;
  if (page && options.printPreview && !options.picture) {
    // The print preview offers the page margins of a page centred on the
    // paper.
    const CPart* part = at.part ? at.part : page->GetPart();
    // Other layout kinds leave both lists empty in the print preview, as the return below applies
    // either way.
    if (part && part->GetPageFormats().GetLayoutKind() == TPageFormatList::kCenterOnPage) {
      vertical.push_back({page->topMargin, kGuideTopMargin, true, false});
      vertical.push_back({page->height - page->bottomMargin, kGuideBottomMargin, true, false});
    }
    return;
  }
  // One of the two mode bits is enough to hide the guides; the lists are already empty here.
  if (!page || !line || options.printPreview || options.picture ||
      (options.modeWord & kNoGuideModes))
    return;
  horizontal.push_back({page->leftMargin + line->GetLeftIndent(), kGuideLineLeft, true, false});
  // Measured from the page's left edge: a page 2000 wide with a right margin of 100 and a right
  // indent of 50 puts this guide at 1850.
  horizontal.push_back(
      {page->width - page->rightMargin - line->GetRightIndent(), kGuideLineRight, true, false});
  // With the value 1 the guide is left out on lines that do not begin a part; other values show it
  // on each line.
  if (options.startOffsetGuides != kStartOffsetOnFirstLineOnly || line->IsFirstLineOfPart())
    horizontal.push_back({page->leftMargin + line->GetLabelX(), kGuideLineStart, false, false});
  const CPart* part = at.part ? at.part : page->GetPart();
  const int32_t header = page->GetTitleHeight();
  const int32_t footer = page->GetComposerHeight();
  // The guide stands at the band's bottom. With a part offset of 10, a title height of 80 and a
  // top margin of 100 it is at 190. A band of height 0 gets no guide.
  if (part && header != 0)
    vertical.push_back(
        {part->GetParam(CScorePageLayout::kPartTitleOffset) + header + page->topMargin,
         kGuideHeader, false, true});
  if (part && footer != 0)
    vertical.push_back(
        {part->GetParam(CScorePageLayout::kPartComposerOffset) + footer + header + page->topMargin,
         kGuideFooter, false, true});
  vertical.push_back({line->GetLineTop() + line->GetSpaceAbove(), kGuideLineTop, true, true});
  const auto& staffLines = line->GetStaffLines();
  for (size_t i = 0; i < staffLines.size(); ++i) {
    const CStaffLineLayout* staffLine = staffLines[i].get();
    const int32_t index = static_cast<int32_t>(i);
    const int32_t top = line->GetStaffLineTop(staffLine);
    const int32_t bottom = top + staffLine->GetStaffHeight();
    // The staff line's index is added to the code and read back from its low byte by
    // MoveRulerHandle, so it has to stay within 0 to 255: 1282 is the top of the third staff line.
    vertical.push_back({top, kGuideStaffTop + index, true, false});
    vertical.push_back({bottom, kGuideStaffSize + index, false, false});
    // Only the lowest staff line gets a bottom guide; the space between two staff lines is set
    // through the top guide of the lower one.
    if (i + 1 == staffLines.size())
      vertical.push_back(
          {bottom + staffLine->GetSpaceBelow(), kGuideStaffBottom + index, true, false});
  }
}

// The edge is stored in the line's first bar as a distance from the page margin. The line's other
// bars take the parameters of the bar that follows the line, so that those pushed onto the next
// line by the new layout fit in there.
void MoveLineEdge(COperationManager& manager, const TStructurePosition& at, bool right,
                  int32_t position, const THandleOptions& options) {
  if (!at.part || !at.page || !at.line) return;
  const std::vector<CSystem*> bars = BarsOf(*at.line);
  if (bars.empty()) return;
  CSystemManager* systems = at.part->GetSystemManager();
  // The bars after the line set the other bars' parameters; the part's last
  // line takes its own first bar's.
  CSystem* reference = systems->GetSystem(bars.back()->GetIndex() + 1);
  if (!reference) reference = bars.front();
  const int32_t left = at.page->leftMargin;
  const int32_t rightEdge = at.page->width - at.page->rightMargin;
  CPart& part = *at.part;
  const auto work = [&](IProgress* progress) {
    if (progress) progress->PushRange(2);
    CBarWidthSnapshot snapshot(progress, part);
    // The widths have to be captured before any parameter changes, as Rescale below works from
    // them after the new layout.
    if (options.minimizeReformatting) snapshot.Capture();
    for (CSystem* bar : bars) {
      if (bar == bars.front()) continue;
      // The range stops before kParamTopOffset, so that parameter keeps its value in each bar.
      for (int param = CSystem::kParamSystemSpacing; param < CSystem::kParamTopOffset; ++param)
        bar->SetParamUndoable(manager, param, reference->GetParam(param));
    }
    if (right)
      bars.front()->SetParamUndoable(manager, CSystem::kParamSecondOffset, rightEdge - position);
    else
      bars.front()->SetParamUndoable(manager, CSystem::kParamLeftIndent, position - left);
    if (progress) progress->Step();
    if (options.minimizeReformatting) {
      // Rescale needs the lines as they are with the new edge, hence this layout in addition to
      // the one MoveRulerHandle does at the end.
      part.Relayout();
      snapshot.Rescale(manager);
    }
    if (progress) {
      progress->Step();
      progress->PopRange();
    }
    return 0;
  };
  if (options.host)
    options.host->RunWithProgress([&](IProgress& progress) { return work(&progress); });
  else
    work(nullptr);
  if (!options.minimizeReformatting) ClearRecognisedLayout(manager, at);
}

void MoveLineIndent(COperationManager& manager, const TStructurePosition& at, int32_t position) {
  if (!at.page || !at.line) return;
  for (CSystem* bar : BarsOf(*at.line))
    bar->SetParamUndoable(manager, CSystem::kParamVerticalOffset, position - at.page->leftMargin);
}

void MoveLineTop(COperationManager& manager, const TStructurePosition& at, int32_t position) {
  if (!at.line) return;
  const int32_t linePosition = at.line->GetLineTop();
  // CollectGuides puts this guide at the line's top plus the space above, so the difference is
  // that space: a line top of 300 and a position of 340 store 40.
  for (CSystem* bar : BarsOf(*at.line))
    bar->SetParamUndoable(manager, CSystem::kParamTopOffset, position - linePosition);
  ClearRecognisedLayout(manager, at);
}

// Dragging changes the gap to the staff line above, which is then shared evenly. With a top of
// 200, a space above of 30, a space below the upper staff line of 20 and a drag to 210, the gap is
// 210 + 30 - 200 + 20 = 60 and each side stores 30. The topmost staff line has no partner and
// takes the whole gap.
void MoveStaffTop(COperationManager& manager, const TStructurePosition& at, int index,
                  int32_t position) {
  CStaffLineLayout* staffLine = StaffLineAt(at, index);
  if (!staffLine) return;
  CStaffLineLayout* above = StaffLineAt(at, index - 1);
  // The whole gap between the staff lines, as it becomes.
  int64_t gap = int64_t{position} + staffLine->GetSpaceAbove() - StaffLineTop(at, staffLine);
  if (above) gap += above->GetSpaceBelow();
  // The sum is made in 64 bits and clamped before narrowing, so an extreme position cannot
  // overflow and a drag past the upper neighbour gives 0.
  const int32_t space = static_cast<int32_t>(std::clamp<int64_t>(gap, 0, INT32_MAX));
  if (!above) {
    SetMeasuresParam(manager, *staffLine, CMeasure::kParamTopDistance, space);
  } else {
    SetMeasuresParam(manager, *staffLine, CMeasure::kParamTopDistance, space / 2);
    SetMeasuresParam(manager, *above, CMeasure::kParamBottomDistance, space / 2);
  }
  ClearRecognisedLayout(manager, at);
}

void SetStaffSize(COperationManager& manager, const TStructurePosition& at, int index,
                  int32_t position) {
  CStaffLineLayout* staffLine = StaffLineAt(at, index);
  if (!staffLine) return;
  // The handle marks the staff's bottom, so its distance from the top spans four spaces: a top of
  // 200 and a position of 241 give 41 / 4 = 10, the remainder being dropped.
  const int64_t spacing = (int64_t{position} - StaffLineTop(at, staffLine)) / kStaffLineSpaces;
  SetMeasuresParam(manager, *staffLine, CMeasure::kParamLineDistance,
                   static_cast<int32_t>(std::clamp<int64_t>(spacing, kMinLineSpacing, INT32_MAX)));
  ClearRecognisedLayout(manager, at);
}

void MoveStaffBottom(COperationManager& manager, const TStructurePosition& at, int index,
                     int32_t position) {
  CStaffLineLayout* staffLine = StaffLineAt(at, index);
  if (!staffLine) return;
  // What is left below the staff: a top of 200, a height of 40 and a position of 265 give 25. A
  // position inside the staff is clamped to 0.
  const int64_t space =
      int64_t{position} - StaffLineTop(at, staffLine) - staffLine->GetStaffHeight();
  SetMeasuresParam(manager, *staffLine, CMeasure::kParamBottomDistance,
                   static_cast<int32_t>(std::clamp<int64_t>(space, 0, INT32_MAX)));
  ClearRecognisedLayout(manager, at);
}

void SetHeaderHeight(COperationManager& manager, const TStructurePosition& at, int32_t position) {
  if (!at.part || !at.page) return;
  // The reverse of the header sum in CollectGuides: with a title height of 80 and a top margin of
  // 100, a drag to 200 stores an offset of 20.
  at.part->SetParamUndoable(manager, CScorePageLayout::kPartTitleOffset,
                            position - at.page->GetTitleHeight() - at.page->topMargin);
}

void SetFooterHeight(COperationManager& manager, const TStructurePosition& at, int32_t position) {
  if (!at.part || !at.page) return;
  at.part->SetParamUndoable(
      manager, CScorePageLayout::kPartComposerOffset,
      position - at.page->GetComposerHeight() - at.page->GetTitleHeight() - at.page->topMargin);
}

bool MoveRulerHandle(COperationManager& manager, const TStructurePosition& at, int32_t code,
                     int32_t position, const THandleOptions& options) {
  if (!at.part || !at.page || !at.line) return false;
  // The code's high part is the kind of guide, its low byte the staff line: 1538 splits into 1536
  // and 2.
  const int32_t kind = code & ~0xFF;
  const int index = code & 0xFF;
  const bool perStaff =
      kind == kGuideStaffTop || kind == kGuideStaffSize || kind == kGuideStaffBottom;
  // Kinds that do not belong to a staff line must come with index 0, so 257 is refused. The
  // refusals all happen before Begin and leave no empty undo step.
  if (perStaff ? !StaffLineAt(at, index) : index != 0) return false;
  // The switch only picks the move; running it after Begin puts its changes into the step. The
  // lambdas capture by reference and are called before this function returns.
  std::function<void()> move;
  switch (kind) {
    case kGuideLineLeft:
    case kGuideLineRight:
      move = [&] { MoveLineEdge(manager, at, kind == kGuideLineRight, position, options); };
      break;
    case kGuideLineStart: move = [&] { MoveLineIndent(manager, at, position); }; break;
    case kGuideLineTop: move = [&] { MoveLineTop(manager, at, position); }; break;
    case kGuideStaffTop: move = [&] { MoveStaffTop(manager, at, index, position); }; break;
    case kGuideStaffSize: move = [&] { SetStaffSize(manager, at, index, position); }; break;
    case kGuideStaffBottom: move = [&] { MoveStaffBottom(manager, at, index, position); }; break;
    case kGuideTopMargin: move = [&] { MoveTopMargin(manager, at, position); }; break;
    case kGuideBottomMargin: move = [&] { MoveBottomMargin(manager, at, position); }; break;
    case kGuideHeader: move = [&] { SetHeaderHeight(manager, at, position); }; break;
    case kGuideFooter: move = [&] { SetFooterHeight(manager, at, position); }; break;
    default: return false;
  }
  manager.Begin(IDS_CHANGE_POSITION);
  move();
  CPart& part = *at.part;
  // Has to follow the move and precede the loop below, which works on the lines that the new
  // layout made.
  part.Relayout();
  // The lines were laid out anew: each gives its bars its first bar's
  // parameters.
  for (const auto& page : GetPartPages(part)->GetPages()) page->NormalizeBarParams(manager);
  manager.End();
  return true;
}
