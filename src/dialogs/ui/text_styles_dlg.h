#pragma once
// The Text style dialog (208) over the form of its rules, the name dialog
// of a new style (209) and the Text Style Library dialog (341). The font
// chooser and the name question are replaceable, so that the dialog can be
// driven without the system's font dialog.
#include <QImage>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/text_style_lib.h"
#include "dialogs/text_styles_form.h"
#include "platform/ui/dialog.h"

class COperationManager;
class CScore;

class QLabel;
class QListWidget;

class CTextStylesNewDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 209;
  static constexpr int kNameEdit = 1152;

  explicit CTextStylesNewDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}

  std::string m_name;  // read after OK

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

class CTextStylesLibDialog : public CDialog {
 public:
  static constexpr int kTemplateId = 341;
  static constexpr int kStyleList = 2034;
  static constexpr int kRemove = 2012;

  CTextStylesLibDialog(CETextStyleMgr& library, QWidget* parent = nullptr);

  // After OK: the chosen styles, in library order.
  const std::vector<tagETextStyle>& GetSelected() const { return m_selected; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;

 private:
  void FillList();
  std::vector<int> SelectedIndexes() const;

  CTextStyleLibraryChoice m_choice;
  CETextStyleMgr& m_library;
  std::vector<tagETextStyle> m_selected;
};

class CTextStylesDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 208;
  static constexpr int kStyleList = 1120;
  static constexpr int kExample = 1076;
  static constexpr int kAddStyle = 1024;
  static constexpr int kModifyStyle = 1025;
  static constexpr int kDeleteStyle = 1026;
  static constexpr int kSaveStyle = 2012;
  static constexpr int kLoadStyles = 2016;

  // Starts from a style's font and colour; false when cancelled.
  using FontChooser = std::function<bool(LOGFONTA& font, COLORREF& colour)>;
  // Asks a name; false when cancelled.
  using NameQuestion = std::function<bool(std::string& name)>;

  CTextStylesDlg(CTextStylesForm& form, std::string sample, QWidget* parent = nullptr,
                 std::filesystem::path library = CETextStyleLib::GetPath());

  void SetFontChooser(FontChooser chooser) { m_chooseFont = std::move(chooser); }
  void SetNameQuestion(NameQuestion question) { m_askName = std::move(question); }
  // The example as last drawn.
  const QImage& GetExample() const { return m_example; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;

 private:
  void FillList();
  void SelectCurrent();
  void DrawExample();
  void OnAddStyle();
  void OnModifyStyle();
  void OnDeleteStyle();
  void OnSaveStyle();
  void OnLoadStyles();

  CTextStylesForm& m_form;
  std::string m_sample;
  std::filesystem::path m_libraryPath;
  FontChooser m_chooseFont;
  NameQuestion m_askName;
  QListWidget* m_list = nullptr;
  QLabel* m_exampleView = nullptr;
  QImage m_example;
};

// Runs the Text style dialog for EditTextStyles.
bool RunTextStylesDialog(CTextStylesForm& form, const std::string& sample, QWidget* parent);
// The score window's Text Styles... command: the score's styles edited in
// the dialog as one undo step; the chosen style's index, -1 on Cancel.
int RunScoreTextStylesCommand(CScore& score, COperationManager& manager, QWidget* parent);
