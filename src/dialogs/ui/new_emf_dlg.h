#pragma once
// The New document dialog: title, composer, part name, the system type and
// its numbers, automatic clefs, the tempo and the page setup of a new score
// (document mode) or of a part to insert (part mode). Its rules are those of
// app/new_document_form.h; after OK the caller reads the record, the staves
// and the page formats, or the score set-up made of them.
#include <string>

#include "app/new_document_form.h"
#include "model/page_format_list.h"
#include "platform/ui/dialog.h"

class IPropertiesOwner;
class TSystemTemplates;
struct TNewScoreSetup;

class CNewEmfDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 153;

  // Document mode offers every system type; part mode those for parts.
  CNewEmfDlg(const TSystemTemplates& templates, IPropertiesOwner& settings,
             bool documentMode = true, QWidget* parent = nullptr);

  // Part mode: the score's title and composer, shown and kept.
  void SetScoreTexts(const std::string& title, const std::string& composer);

  const TNewScoreInfo& GetInfo() const { return m_form.GetInfo(); }
  const TSystemStaffTable& GetStaffTable() const { return m_form.GetStaffTable(); }
  const TPageFormatList& GetPageFormats() const { return m_pages; }
  TNewScoreSetup MakeSetup() const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;

 private:
  // Controls to the record; false, with the range message shown, when a
  // number is out of range.
  bool ReadControls();
  void WriteControls();
  void OnSystemTypeChanged(int entry);
  void OnTempo();
  void OnPageSetup();

  CNewDocumentForm m_form;
  TPageFormatList m_pages;
  int m_shownEntry = 0;
};

// File > New: the dialog over the program's system templates and settings;
// false when it was cancelled.
bool RunNewScoreDialog(TNewScoreSetup& setup, IPropertiesOwner& settings, QWidget* parent);
