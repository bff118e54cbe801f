#pragma once
// The image window: a document window holding one CImageView. It takes the
// commands of the image window's menu for its view and its document.
#include <cstdint>

#include "app/ui/child_frame.h"
#include "platform/document.h"

class CImageDoc;
class CImageView;

class CImageFrame : public CChildFrame, public IDocumentView {
  Q_OBJECT

 public:
  explicit CImageFrame(CImageDoc& document, QWidget* parent = nullptr);
  ~CImageFrame() override;

  // A change of the document: the main window's commands show what is
  // possible now.
  void OnUpdate(IDocumentView* sender, int hint, void* hintObject) override;

  CImageView* GetView() const { return m_view; }
  CImageDoc& GetImageDocument() const { return m_imageDocument; }

  bool OnCommand(uint32_t command) override;
  bool OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) override;
  uint32_t GetViewKind() const override;
  void OnActivated() override;

 private:
  // The commands of the window itself: Save, Save As and the width combo.
  bool OnFrameCommand(uint32_t command);

  CImageDoc& m_imageDocument;
  CImageView* m_view;
};

namespace nv {
// The window of an image document in the main frame.
CImageFrame* OpenImageWindow(CImageDoc& document);
}  // namespace nv
