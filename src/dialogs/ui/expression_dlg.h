#pragma once
// The Expression dialog: the terms of the glossary in one of four languages
// and the definition of the typed or chosen term. The caller sets the
// expression text, runs the dialog and reads the text after OK. The language
// chosen last is kept for the rest of the run.
#include <string>

#include "dialogs/expression_list.h"
#include "platform/ui/dialog.h"

class CExpressionDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 349;
  static constexpr int kTermBox = 2036;
  static constexpr int kDefinition = 2092;
  static constexpr int kFirstLanguage = 1179;  // Italian, German, French, English

  explicit CExpressionDlg(QWidget* parent = nullptr,
                          std::filesystem::path glossary = CExpressionList::GetDefaultPath());

  std::string m_text;  // set by the caller, read after OK

  // The language the next opening starts with (for a new expression).
  static TExpressionLanguage GetLastLanguage();
  static void SetLastLanguage(TExpressionLanguage language);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  static constexpr int kLanguageCount = 4;
  void OnLanguage(int id);
  void FillTerms();
  void ShowDefinition(const std::string& text);
  std::string TypedText() const;

  std::filesystem::path m_glossary;
  CExpressionList m_list;
};
