#pragma once
// Begin Recognition (11007): the user lists the page images to recognise,
// from TIFF, BMP and PDF files, groups them into score parts or not, looks
// at one page in the preview, and settles the options on the second tab.
// Begin hands the job to the caller's list; the list's rules live in
// recognition/control/recognition_page_list.h.
#include <string>

#include "recognition/control/recognition_page_list.h"
#include "recognition/control/ui/recog_opt.h"

class CPreviewWnd;
class QLabel;
class QListWidget;
class QTabBar;

class CRecognitionDlg : public CRecogOpt {
 public:
  static constexpr int kTemplateId = 11007;
  static constexpr int kPreviewTab = 0, kOptionsTab = 1;

  // `job` is filled on Begin only; `startPath` (an open image's file) is
  // listed when the dialog opens.
  CRecognitionDlg(IPropertiesOwner& settings, CRecogList& job, std::string startPath = {},
                  QWidget* parent = nullptr);

  // Every page of a file; answers the pages added (0 after telling why).
  int InsertFile(const std::string& path);

  const CRecognitionPageList& GetPageList() const { return m_pages; }
  QListWidget* GetList() const { return m_list; }
  QTabBar* GetTabs() const { return m_tabs; }
  CPreviewWnd* GetPreview() const { return m_preview; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void OnAddFiles();
  void OnRemove();
  void OnSaveAs();
  void OnGroupToScorePart();
  void OnTabChanged(int tab);
  void OnSelectionChanged();
  // The list widget from the page list, with its selection.
  void RefreshList();
  void UpdateButtons();
  void ShowSelectedPage();

  CRecogList& m_job;
  std::string m_startPath;
  CRecognitionPageList m_pages;
  QListWidget* m_list = nullptr;
  QTabBar* m_tabs = nullptr;
  CPreviewWnd* m_preview = nullptr;
  QLabel* m_panel = nullptr;  // the panel's own text, over the preview
  int m_pressCount = 0;
  bool m_refreshing = false;
};
