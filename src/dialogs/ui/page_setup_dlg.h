#pragma once
// The page setup of a part: layout kind, paper, orientation, and which
// saved page layouts serve as front, centred, left and right pages. The
// saved layouts are the user's library (dialogs/page_templates.h), saved on
// OK and Apply only.
#include <filesystem>
#include <vector>

#include "dialogs/page_templates.h"
#include "model/page_format_list.h"
#include "platform/ui/dialog.h"

class QComboBox;
class QListWidget;

class CDialogDocumentPageSetup : public CDialog {
 public:
  static constexpr int kTemplateId = 336;
  static constexpr int kApply = 20900;  // the dialog's answer for Apply

  CDialogDocumentPageSetup(const TPageFormatList& setup, int parts,
                           std::filesystem::path library = nv::PageTemplatesPath(true),
                           QWidget* parent = nullptr);

  const TPageFormatList& GetSetup() const { return m_setup; }
  bool GetAllScoreParts() const { return m_allParts; }
  bool GetMinimizeReformatting() const { return m_minimize; }
  void SetMinimizeReformatting(bool on) { m_minimize = on; }
  const std::vector<TPageFormat>& GetLibrary() const { return m_library.layouts; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;

 private:
  QComboBox* Combo(int id) const;
  QListWidget* List() const;
  int Selected(int comboId) const;  // the item's value, -1 without a selection
  void FillPaperAndOrientation();
  void UpdateControls();
  void FillLayoutLists();
  // The program keeps the paper list's row for the next time.
  void StorePaperIndex() const;
  void UpdateEditRemove();
  void OnLayoutKindChanged();
  void OnAdd();
  void OnEdit();
  void OnRemove();
  // Selects the library layout, its paper and orientation chosen.
  void ShowLayout(size_t index);
  void Collect();
  void SaveLibrary();
  void SelectPaperAndOrientation(int32_t paper, int32_t orientation);

  TPageFormatList m_setup;
  int m_parts;
  std::filesystem::path m_libraryPath;
  nv::TPageTemplates m_library;
  std::vector<size_t> m_listed;  // library index of each list box entry
  bool m_allParts = false;
  bool m_minimize = true;
  bool m_filling = false;
};
