#pragma once
// The window of an edit context in the tests: a single score pane of
// 800 x 600 device pixels that shows nothing; tests override what they
// watch. Header-only.
#include "editor/score_edit_view.h"

namespace nv::test {

class CQuietEditView : public IScoreEditView {
 public:
  CRect GetVisibleRect() const override { return visible; }
  void ScrollTo(CPoint) override {}
  bool IsImagePane() const override { return false; }
  bool HasTwin() const override { return false; }
  bool IsPreviewActive() const override { return false; }
  void RepaintOverlay() override {}
  void Refresh() override {}
  void UpdateAllViews() override {}
  CScoreEditContext* OpenNewWindow() override { return nullptr; }

  CRect visible{0, 0, 800, 600};
};

}  // namespace nv::test
