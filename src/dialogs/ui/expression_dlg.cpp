/*
 * Offers glossary terms for one language in an editable combo box and shows the definition of
 * whatever text the box holds. Opening loads the glossary, picks the language from the caller's
 * text and fills the box; later typing updates the definition, and a radio button refills the
 * terms. The text returns to the caller through m_text on OK, whereas the language is shared by
 * all openings and changes at once.
 */
#include "dialogs/ui/expression_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Lives as long as the program, so a language picked in a dialog that is then cancelled is still
// the next one's start.
TExpressionLanguage g_lastLanguage = TExpressionLanguage::kItalian;

}  // namespace

CExpressionDlg::CExpressionDlg(QWidget* parent, std::filesystem::path glossary)
    : CDialog(kTemplateId, parent), m_glossary(std::move(glossary)) {}

TExpressionLanguage CExpressionDlg::GetLastLanguage() {
  return g_lastLanguage;
}

void CExpressionDlg::SetLastLanguage(TExpressionLanguage language) {
  g_lastLanguage = language;
}

bool CExpressionDlg::OnInitDialog() {
  m_list = CExpressionList();
  m_list.Load(m_glossary);  // a missing glossary offers nothing, without a message
  auto* box = GetDlgItemAs<QComboBox>(kTermBox);
  if (!box) return true;
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  // An existing text decides the language; an empty one keeps the language used last.
  if (!m_text.empty()) g_lastLanguage = m_list.LanguageOf(m_text);
  FillTerms();
  box->setEditText(QString::fromStdString(m_text));
  // The language value is the offset of its radio button: value 2 is control 1181. OnLanguage
  // reverses this, so enum order and control ids must agree.
  CheckDlgButton(kFirstLanguage + static_cast<int>(g_lastLanguage), 1);
  ShowDefinition(m_text);
  connect(box, &QComboBox::editTextChanged, this,
          [this](const QString& text) { ShowDefinition(text.toStdString()); });
  connect(box, qOverload<int>(&QComboBox::activated), this, [this, box](int entry) {
    box->setEditText(box->itemText(entry));
    ShowDefinition(box->itemText(entry).toStdString());
  });
  for (int id = kFirstLanguage; id < kFirstLanguage + kLanguageCount; ++id)
    if (auto* radio = GetDlgItemAs<QAbstractButton>(id))
      connect(radio, &QAbstractButton::clicked, this, [this, id] { OnLanguage(id); });
  return true;
}

std::string CExpressionDlg::TypedText() const {
  const auto* box = GetDlgItemAs<QComboBox>(kTermBox);
  // Without the box the caller's text is returned, so OK leaves it unchanged.
  return box ? box->currentText().toStdString() : m_text;
}

void CExpressionDlg::FillTerms() {
  auto* box = GetDlgItemAs<QComboBox>(kTermBox);
  if (!box) return;
  const QString typed = box->currentText();
  QStringList terms;
  for (const std::string& term : m_list.TermsOf(g_lastLanguage))
    terms << QString::fromStdString(term);
  terms.sort(Qt::CaseInsensitive);  // the list is sorted
  // Clearing and filling an editable box changes its text, which would look up definitions for
  // passing values. Signals stay off until the typed text is back.
  const QSignalBlocker quiet(box);
  box->clear();
  box->addItems(terms);
  box->setEditText(typed);
}

void CExpressionDlg::ShowDefinition(const std::string& text) {
  SetDlgItemText(kDefinition, m_list.DefinitionOf(text));
}

void CExpressionDlg::OnLanguage(int id) {
  g_lastLanguage = static_cast<TExpressionLanguage>(id - kFirstLanguage);
  FillTerms();
}

void CExpressionDlg::OnOK() {
  m_text = TypedText();
  CDialog::OnOK();
}
