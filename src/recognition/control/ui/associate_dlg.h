#pragma once
// Associate Image Files (207): the score's pages with the image page each
// was recognised from; image files loaded into the dialog give pages that
// Associate pairs with the selected score page. The caller fills the score
// pages before, and reads them back after OK.
#include "platform/ui/dialog.h"
#include "recognition/control/img_list.h"

class CPreviewWnd;
class IPropertiesOwner;
class QListWidget;
class QTreeWidget;

class CAssociateDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 207;

  explicit CAssociateDlg(IPropertiesOwner& settings, QWidget* parent = nullptr);

  CImgList m_scorePages;  // filled by the caller, changed by Associate
  int m_partCount = 1;

  // Every page of the files; answers the pages added.
  int LoadImageFiles(const std::vector<std::string>& paths);
  void Associate();

  QTreeWidget* GetScorePageView() const { return m_scoreView; }
  QListWidget* GetImageList() const { return m_imageList; }
  CPreviewWnd* GetPreview() const { return m_preview; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnLoadImage();
  void RefreshPreview();
  void ShowRowImage(int row);

  IPropertiesOwner& m_settings;
  CImgList m_imagePages;  // the list box's entries, in its order
  QTreeWidget* m_scoreView = nullptr;
  QListWidget* m_imageList = nullptr;
  CPreviewWnd* m_preview = nullptr;
};
