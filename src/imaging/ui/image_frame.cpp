/*
 * Joins an image view and its document to the main window's commands. A command goes to the view,
 * then the document, then the frame itself; the first to take it ends the search, and the title
 * and the bars are refreshed afterwards. The frame is registered with the document from
 * constructor to destructor, so the document must outlive it. Document changes arrive in OnUpdate,
 * which touches the shared bars only while this frame is the active one.
 */
#include "imaging/ui/image_frame.h"

#include <QAction>
#include <QComboBox>

#include "app/notevander4_app.h"
#include "app/ui/main_frame.h"
#include "imaging/image_commands.h"
#include "imaging/image_doc.h"
#include "imaging/ui/image_output.h"
#include "imaging/ui/image_view.h"

namespace {
constexpr uint32_t kImageFileSave = 57603;
constexpr uint32_t kImageFileSaveAs = 57604;
}  // namespace

CImageFrame::CImageFrame(CImageDoc& document, QWidget* parent)
    : CChildFrame(document, parent),
      m_imageDocument(document),
      m_view(new CImageView(document, this)) {
  setWidget(m_view);
  OnUpdateFrameTitle();
  document.AddView(this);
}

CImageFrame::~CImageFrame() {
  // Runs before Qt deletes the child view, which then removes its own registration.
  m_imageDocument.RemoveView(this);
}

void CImageFrame::OnUpdate(IDocumentView*, int, void*) {
  CMainFrame* main = CMainFrame::Get();
  // The bars show the active window's state, so a change in a background document must not
  // overwrite it. OnActivated catches up when this frame comes to the front.
  if (!main || main->GetActiveFrame() != this) return;
  // Actions without a command number in their data, such as submenu titles, are passed over.
  for (QAction* action : main->findChildren<QAction*>())
    if (action->data().isValid()) main->UpdateCommandUI(*action, action->data().toUInt());
  if (QComboBox* combo = main->GetPenWidthCombo()) nv::ShowPenWidthInCombo(*combo, m_imageDocument);
}

uint32_t CImageFrame::GetViewKind() const {
  return CNotevander4App::kImageView;
}

void CImageFrame::OnActivated() {
  m_view->WriteStatusPanes();
  if (CMainFrame* frame = CMainFrame::Get())
    frame->ShowPalettesForKind(CNotevander4App::kImageView);
  OnUpdate(nullptr, 0, nullptr);
}

bool CImageFrame::OnCommand(uint32_t command) {
  if (!m_view->OnCommand(command) && !m_imageDocument.OnCommand(command) &&
      !OnFrameCommand(command))
    return false;
  // The bars show what the command changed (the width combo among them):
  // not every command updates the views.
  OnUpdateFrameTitle();
  OnUpdate(nullptr, 0, nullptr);
  return true;
}

bool CImageFrame::OnFrameCommand(uint32_t command) {
  switch (command) {
    case nv::imagecmd::kPenWidthCombo:
      // The command counts as taken even when there is no combo to read.
      if (CMainFrame* main = CMainFrame::Get(); main && main->GetPenWidthCombo())
        nv::ReadPenWidthCombo(*main->GetPenWidthCombo(), m_imageDocument);
      return true;
    case kImageFileSave: m_imageDocument.OnFileSave(); return true;
    case kImageFileSaveAs: m_imageDocument.OnFileSaveAs(); return true;
    default: return false;
  }
}

bool CImageFrame::OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) {
  // The same order as in OnCommand, so the state shown comes from the object that would carry the
  // command out.
  if (m_view->OnUpdateCommand(command, enabled, checked)) return true;
  if (m_imageDocument.OnUpdateCommand(command, enabled, checked)) return true;
  switch (command) {
    case nv::imagecmd::kPenWidthCombo:
    case kImageFileSave:
    case kImageFileSaveAs:
      enabled = true;
      checked = false;
      return true;
    default: return false;
  }
}

namespace nv {

CImageFrame* OpenImageWindow(CImageDoc& document) {
  auto* frame = new CImageFrame(document);
  if (CMainFrame* main = CMainFrame::Get()) main->AddDocumentWindow(frame);
  // Done after the window has been added: the view writes its status panes only when its top-level
  // window is the main frame.
  document.UpdateAllViews(nullptr);
  frame->GetView()->setFocus();
  return frame;
}

}  // namespace nv
