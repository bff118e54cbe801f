#pragma once
// The automatic passes an edit runs over what it touched while the
// automatic beaming and spacing modes are on, and that the "Apply" commands
// run over the selected measures: a measure beamed again, a bar spaced
// again. Each adds to the caller's open edit.
class CMeasure;
class COperationManager;
class CSystem;

struct TMeasureLayout {
  // The beams that lie wholly in the measure go, then its voices are beamed
  // again by the beat groups of the time signature.
  static void Refresh(CMeasure& measure, COperationManager& manager);
  // The bar timed again, then its events spaced.
  static void RunStaffPass(CSystem& bar, COperationManager& manager);
};
