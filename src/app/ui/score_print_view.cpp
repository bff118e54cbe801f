// The score view's printing: the print dialog, Save as PDF, and its own
// print preview (the pages at 50 % as printed, with the Hand), which puts
// the window back as it was when it closes.
#include <QFileDialog>
#include <filesystem>

#include "app/bar_layouts.h"
#include "app/notevander4_doc.h"
#include "app/ui/child_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/scan_view_window.h"
#include "app/ui/score_print.h"
#include "app/ui/score_view.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "model/score.h"
#include "notation/edit_mode_bits.h"
#include "platform/message_box.h"

namespace {

// The zoom the preview shows (the 50 % zoom command) and the view mode.
constexpr uint32_t kPreviewZoomCommand = 40278;
constexpr int kPreviewViewMode = 0;
constexpr uint32_t kScanViewShowCommand = 288;
// Score parameter 0: the pages keep the recognised layout.
constexpr int kRecognisedLayoutParam = 0;

}  // namespace

void CNotevander4View::PrintScore() {
  if (CScore* score = GetScore()) nv::print::PrintScoreWithDialog(*score, this);
}

void CNotevander4View::PrintToPdf() {
  CScore* score = GetScore();
  if (!score) return;
  std::filesystem::path proposed =
      m_document.GetPathName().empty() ? m_document.GetTitle() : m_document.GetPathName();
  proposed.replace_extension(".pdf");
  const QString chosen = QFileDialog::getSaveFileName(
      this, QString(), QString::fromStdString(proposed.string()), "PDF (*.pdf)");
  if (chosen.isEmpty()) return;
  std::string reason;
  if (nv::print::WriteScorePdf(*score, chosen.toStdString(), &reason)) return;
  AfxMessageBox(nv::print::PdfFailureMessage(chosen.toStdString(), reason), MB_ICONERROR);
}

void CNotevander4View::EnterPrintPreview() {
  CScore* score = GetScore();
  if (!score) return;
  CEMFFrame* frame = CEMFFrame::Containing(this);
  // Entered again (Page Setup inside the preview) the state keeps what the
  // window was before the first entry.
  if (!m_printPreview) {
    m_printPreview = std::make_unique<nv::print::TPrintPreviewState>();
    nv::print::TPrintPreviewState& state = *m_printPreview;
    if (frame && frame->GetRowCount() == 2) {
      state.splitHeight = frame->GetRowHeight(0);
      frame->DeleteRow(0);
    }
    const nv::CPaletteSet& palettes = nv::ThePaletteSet();
    state.zoom = GetZoom();
    state.viewMode = score->GetViewMode();
    state.editMode = palettes.GetModeFlags();
    state.tool = palettes.GetCurrentTool();
    state.scrollX = GetScrollPosition().x;
    state.scrollY = GetScrollPosition().y;
    state.showScanViewOnClose = false;
  }
  if (CMainFrame* main = CMainFrame::Get()) main->SwitchLayout(nv::kLayoutPrintPreview, false);
  if (frame) frame->showMaximized();
  OnZoom(kPreviewZoomCommand);
  if (score->GetViewMode() != kPreviewViewMode) score->SetViewMode(kPreviewViewMode);
  nv::CPaletteSet& palettes = nv::ThePaletteSet();
  palettes.SetModeFlags(~0u, nv::edit_mode::kHand);
  palettes.RefreshCursor(false, false, false);
  m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
}

void CNotevander4View::ClosePrintPreview() {
  // Forced: the bars' layouts keep the preview's against the score windows'
  // own switches until the preview itself closes.
  if (CMainFrame* main = CMainFrame::Get()) main->SwitchLayout(nv::kLayoutScore, true);
  std::unique_ptr<nv::print::TPrintPreviewState> state = std::move(m_printPreview);
  CScore* score = GetScore();
  if (!state || !score) return;
  if (state->splitHeight > 0)
    if (CEMFFrame* frame = CEMFFrame::Containing(this); frame && frame->GetRowCount() == 1)
      frame->SplitRow(state->splitHeight);
  if (score->GetViewMode() != state->viewMode) score->SetViewMode(state->viewMode);
  if (state->zoom > 0) SetZoom(state->zoom);
  m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
  nv::CPaletteSet& palettes = nv::ThePaletteSet();
  if (state->tool != 0 && palettes.GetCurrentTool() != state->tool)
    palettes.SelectTool(state->tool);
  palettes.SetModeFlags(~0u, state->editMode);
  palettes.RefreshCursor(false, false, false);
  ScrollTo(state->scrollX, state->scrollY);
  if (state->showScanViewOnClose)
    if (CZoomWnd* scanView = CZoomWnd::Find(); scanView && !scanView->isVisible())
      OnViewCommand(kScanViewShowCommand);
}

bool CNotevander4View::IsLayoutRecognised() const {
  const CScore* score = GetScore();
  return score && score->GetParam(kRecognisedLayoutParam) != 0;
}

void CNotevander4View::CheckRecognisedLayout(bool wasRecognised) {
  if (!wasRecognised || IsLayoutRecognised() || !GetScore()) return;
  if (m_printPreview) {
    // Shown when the preview closes, in place of the split it restores.
    m_printPreview->showScanViewOnClose = true;
    m_printPreview->splitHeight = 0;
    return;
  }
  if (CZoomWnd* scanView = CZoomWnd::Find(); scanView && !scanView->isVisible())
    OnViewCommand(kScanViewShowCommand);
}

void CNotevander4View::RunPageSetupInPreview() {
  CScore* score = GetScore();
  CScoreEditContext* context = GetEditContext();
  if (!score || !context) return;
  EnterPrintPreview();
  const bool recognised = IsLayoutRecognised();
  // False after Apply: the preview stays for another look.
  const bool finished = context->EditPageSettings();
  m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
  CheckRecognisedLayout(recognised);
  if (finished) ClosePrintPreview();
}
