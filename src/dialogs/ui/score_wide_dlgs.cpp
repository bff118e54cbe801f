/*
 * Fills template dialogs from plain members when they open and writes the members back on OK.
 * OnInitDialog puts the values into the controls and, where a tick greys other controls, connects
 * the clicks to UpdateEnabling and runs it once. The two dialogs with number checks read into a
 * separate form, ask the scorewide rules for a fault, and either stay open with a message or
 * replace m_form and call CDialog::OnOK. Go To shares one number field between three kinds, so the
 * typed number is stored whenever the kind changes.
 */
#include "dialogs/ui/score_wide_dlgs.h"

#include <QAbstractButton>
#include <QFontDialog>
#include <QLineEdit>
#include <QPainter>
#include <array>
#include <cmath>
#include <cstdlib>

#include "app/ui/color_dialog.h"
#include "dialogs/score_wide_rules.h"
#include "platform/draw/font_faces.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/spin_button.h"

namespace {

using nv::scorewide::TIntRange;

// The range message of a number field, with the field ready to be mended.
void RefuseWideNumber(CDialog& dialog, int edit, const std::string& lower,
                      const std::string& upper) {
  // The message is modal, so the focus is set only after it has closed. Callers return straight
  // after this without reaching CDialog::OnOK, which keeps the dialog open with the bad text
  // selected for overtyping.
  AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_ENTER_INTEGER_BETWEEN), {lower, upper}),
                MB_ICONEXCLAMATION);
  if (auto* field = dialog.GetDlgItemAs<QLineEdit>(edit)) {
    field->setFocus();
    field->selectAll();
  }
}

// Takes the limits from the same TIntRange that the refusal message quotes, so the arrows and the
// message agree. An id without a spin control is passed over.
void SetWideSpinRange(CDialog& dialog, int spin, const TIntRange& range) {
  if (CSpinButtonCtrl* control = dialog.GetSpin(spin)) control->SetRange(range.lower, range.upper);
}

// A typed integer; one below the range when the text is not a number, so
// that the range check refuses it.
int32_t TypedWideInt(const CDialog& dialog, int edit, const TIntRange& range) {
  // GetDlgItemInt reports a failed reading through the flag, not through its value. For a range
  // that starts at 1, unreadable text gives 0 here and takes the same refusal path as a typed 0.
  bool translated = false;
  const int value = dialog.GetDlgItemInt(edit, &translated);
  return translated ? value : range.lower - 1;
}

// The dialog is the context object of each connection, so the action, which captures the dialog,
// is dropped together with it. The clicked signal is not sent by setChecked, so callers run the
// action once themselves after filling the boxes.
void ConnectWideClicks(CDialog& dialog, std::initializer_list<int> ids,
                       const std::function<void()>& action) {
  for (int id : ids)
    if (auto* button = dialog.GetDlgItemAs<QAbstractButton>(id))
      QObject::connect(button, &QAbstractButton::clicked, &dialog, action);
}

}  // namespace

// ---- Add empty pages

bool CAddEmptyPagesDlg::OnInitDialog() {
  SetWideSpinRange(*this, 1168, nv::scorewide::kEmptySystemsRange);
  SetWideSpinRange(*this, 1170, nv::scorewide::kMeasuresPerSystemRange);
  SetDlgItemInt(kSystems, m_form.systems);
  SetDlgItemInt(kMeasures, m_form.measuresPerSystem);
  return true;
}

void CAddEmptyPagesDlg::OnOK() {
  // Read into a local form, so a refused entry leaves m_form as the caller filled it.
  const TAddEmptyPagesForm typed{
      TypedWideInt(*this, kSystems, nv::scorewide::kEmptySystemsRange),
      TypedWideInt(*this, kMeasures, nv::scorewide::kMeasuresPerSystemRange)};
  // The fault is the index of the field to mend: 0 is the systems field, anything else the
  // measures field. It picks both the range quoted and the edit that gets the focus.
  if (const std::optional<int> fault = nv::scorewide::FindAddEmptyPagesFault(typed)) {
    const TIntRange& range =
        *fault == 0 ? nv::scorewide::kEmptySystemsRange : nv::scorewide::kMeasuresPerSystemRange;
    return RefuseWideNumber(*this, *fault == 0 ? kSystems : kMeasures, std::to_string(range.lower),
                            std::to_string(range.upper));
  }
  m_form = typed;
  CDialog::OnOK();
}

// ---- Repeats

bool CAltEndRepDlg::OnInitDialog() {
  // Endings count from 1 and boxes from kFirstBox, hence the - 1: ending 3 is box 1042. A mask of
  // 5 (bits 0 and 2) ticks the boxes 1040 and 1042.
  for (int ending = 1; ending <= nv::scorewide::kEndingBoxes; ++ending)
    CheckDlgButton(kFirstBox + ending - 1, nv::scorewide::HasEnding(m_mask, ending) ? 1 : 0);
  return true;
}

void CAltEndRepDlg::OnOK() {
  // The mask is updated one ending at a time and not rebuilt from zero, because it may hold bits
  // that have no box here.
  for (int ending = 1; ending <= nv::scorewide::kEndingBoxes; ++ending)
    m_mask =
        nv::scorewide::WithEnding(m_mask, ending, IsDlgButtonChecked(kFirstBox + ending - 1) == 1);
  CDialog::OnOK();
}

// ---- Format Score

namespace {

// What each box enables.
struct TFormatEnabling {
  int box;
  std::array<int, 8> controls;  // 0 ends the list
};
// Unused places are zero-filled and skipped by UpdateEnabling. The spacing row already fills all
// eight places, so its last unit label, 2082, is kept apart as kFormatLastUnitLabel; one more id
// in that row needs a larger array.
constexpr std::array<TFormatEnabling, 3> kFormatEnabling = {{
    {CFormatScoreDlg::kSetMeasures, {CFormatScoreDlg::kMeasures, 1168}},
    {CFormatScoreDlg::kIndents, {CFormatScoreDlg::kIndent, 2078, 2079}},
    {CFormatScoreDlg::kSpacing,
     {CFormatScoreDlg::kOverStaff, CFormatScoreDlg::kBelowStaff, CFormatScoreDlg::kBetweenSystems,
      2083, 2084, 2085, 2080, 2081}},
}};
constexpr int kFormatLastUnitLabel = 2082;
constexpr std::array<int, 4> kFormatUnitLabels = {2079, 2080, 2081, kFormatLastUnitLabel};
// The order is a contract: indent, over staff, below staff, between systems. The lengths in
// OnInitDialog, the field pointers in OnOK and the fault numbers 1 to 4 all index this array by
// position.
constexpr std::array<int, 4> kFormatLengthEdits = {
    CFormatScoreDlg::kIndent, CFormatScoreDlg::kOverStaff, CFormatScoreDlg::kBelowStaff,
    CFormatScoreDlg::kBetweenSystems};

std::string FormatLength(double value) {
  // Thousandths of the unit, as the lengths are kept.
  const double rounded = std::round(value * 1000.0) / 1000.0;
  // std::to_string writes six decimals, so there is always a decimal mark that stops the removal
  // of zeros: 100 becomes "100.000000", then "100.", then "100", while 12.5 ends as "12.5".
  std::string text = std::to_string(rounded);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// A typed decimal number; NaN when the text is none.
double TypedLength(const CDialog& dialog, int edit) {
  const std::string text = dialog.GetDlgItemText(edit);
  // strtod stops at the first character it can't use. The text counts as a number only if
  // something was read and nothing but spaces follows: "12.5 " gives 12.5, while "12mm" and an
  // empty field give NaN. The end pointer points into text, so text must stay alive until the
  // check is done.
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  const bool whole =
      end && end != text.c_str() && std::string(end).find_first_not_of(' ') == std::string::npos;
  return whole ? value : std::nan("");
}

}  // namespace

bool CFormatScoreDlg::OnInitDialog() {
  SetWideSpinRange(*this, 1168, nv::scorewide::kMeasuresPerSystemRange);
  CheckDlgButton(kSetMeasures, m_form.setBarsPerLine ? 1 : 0);
  CheckDlgButton(kPunctuation, m_form.applyPunctuation ? 1 : 0);
  CheckDlgButton(kIndents, m_form.setupIndents ? 1 : 0);
  CheckDlgButton(kSpacing, m_form.setupSpacing ? 1 : 0);
  SetDlgItemInt(kMeasures, m_form.barsPerLine);
  const std::array<double, 4> lengths = {m_form.firstIndent, m_form.overStaff, m_form.belowStaff,
                                         m_form.betweenSystems};
  for (size_t i = 0; i < lengths.size(); ++i)
    SetDlgItemText(kFormatLengthEdits[i], FormatLength(lengths[i]));
  for (int label : kFormatUnitLabels) SetDlgItemText(label, "[" + m_unit + "]");
  ConnectWideClicks(*this, {kSetMeasures, kPunctuation, kIndents, kSpacing},
                    [this] { UpdateEnabling(); });
  // Brings the greyed state in line with the ticks just set, before the first click.
  UpdateEnabling();
  return true;
}

// Runs over the whole table at each click, so the result depends on the current ticks alone and
// not on which box was clicked.
void CFormatScoreDlg::UpdateEnabling() {
  for (const TFormatEnabling& row : kFormatEnabling) {
    const bool on = IsDlgButtonChecked(row.box) == 1;
    for (int id : row.controls)
      if (id) EnableDlgItem(id, on);
  }
  // The ninth control of the spacing box, which has no place in its table row.
  EnableDlgItem(kFormatLastUnitLabel, IsDlgButtonChecked(kSpacing) == 1);
}

void CFormatScoreDlg::OnOK() {
  TFormatScoreForm typed;
  typed.setBarsPerLine = IsDlgButtonChecked(kSetMeasures) == 1;
  typed.applyPunctuation = IsDlgButtonChecked(kPunctuation) == 1;
  typed.setupIndents = IsDlgButtonChecked(kIndents) == 1;
  typed.setupSpacing = IsDlgButtonChecked(kSpacing) == 1;
  // The measure count is read only when its box is ticked; otherwise the old count stays, so
  // leftover text in the greyed field can't block OK.
  typed.barsPerLine = typed.setBarsPerLine
                          ? TypedWideInt(*this, kMeasures, nv::scorewide::kMeasuresPerSystemRange)
                          : m_form.barsPerLine;
  std::array<double*, 4> fields = {&typed.firstIndent, &typed.overStaff, &typed.belowStaff,
                                   &typed.betweenSystems};
  for (size_t i = 0; i < fields.size(); ++i) {
    const double value = TypedLength(*this, kFormatLengthEdits[i]);
    *fields[i] = value;  // not a number: refused below when used
  }
  // Lengths of an unticked box go back to their old values before the check. This replaces a NaN
  // from text in a greyed field, which would otherwise reach the fault search.
  if (!typed.setupIndents) typed.firstIndent = m_form.firstIndent;
  if (!typed.setupSpacing) {
    typed.overStaff = m_form.overStaff;
    typed.belowStaff = m_form.belowStaff;
    typed.betweenSystems = m_form.betweenSystems;
  }
  // Fault 0 is the measure count, an integer with its own message; the later numbers are the
  // lengths.
  if (const std::optional<int> fault = nv::scorewide::FindFormatScoreFault(typed)) {
    if (*fault == 0) {
      const TIntRange& range = nv::scorewide::kMeasuresPerSystemRange;
      return RefuseWideNumber(*this, kMeasures, std::to_string(range.lower),
                              std::to_string(range.upper));
    }
    // Length faults start at 1, so 3 gives index 2, the below-staff field.
    const int edit = kFormatLengthEdits[static_cast<size_t>(*fault - 1)];
    AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_ENTER_NUMBER_BETWEEN),
                                        {FormatLength(nv::scorewide::kLeastFormatLength),
                                         FormatLength(nv::scorewide::kMostFormatLength)}),
                  MB_ICONEXCLAMATION);
    if (auto* field = GetDlgItemAs<QLineEdit>(edit)) {
      field->setFocus();
      field->selectAll();
    }
    return;
  }
  // Reached only without a fault, so the caller sees either the old form or a fully checked one.
  m_form = typed;
  CDialog::OnOK();
}

// ---- Header

CFirstPageDlg::CFirstPageDlg(QWidget* parent)
    : CDialog(kTemplateId, parent), m_chooseFont(ChooseFontWithColour) {}

bool CFirstPageDlg::OnInitDialog() {
  SetDlgItemText(kTitle, m_title);
  SetDlgItemText(kComposer, m_composer);
  SetDlgItemText(kPartName, m_partName);
  CheckDlgButton(kPrintTitle, m_printTitle ? 1 : 0);
  CheckDlgButton(kPrintComposer, m_printComposer ? 1 : 0);
  CheckDlgButton(kPrintPartName, m_printPartName ? 1 : 0);
  // The first character typed into an empty field ticks its box.
  for (int id : {kTitle, kComposer, kPartName})
    if (auto* edit = GetDlgItemAs<QLineEdit>(id))
      connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        // The print boxes lie in the same order as their fields, 112 ids lower: 1153 - 112 = 1041,
        // the composer's box. A new field must keep that distance. textEdited comes from the
        // user's typing, not from setText, so filling the field in code doesn't tick the box.
        if (text.size() == 1) CheckDlgButton(id - (kTitle - kPrintTitle), 1);
      });
  return true;
}

// The font buttons write straight into the font and colour members, while the texts and ticks wait
// for OnOK. With an empty chooser the ids go on to the base class like other commands.
void CFirstPageDlg::OnCommand(int id) {
  if (id == kTitleFont && m_chooseFont)
    m_chooseFont(this, m_titleFont, m_titleColour);
  else if (id == kComposerFont && m_chooseFont)
    m_chooseFont(this, m_composerFont, m_composerColour);
  else
    CDialog::OnCommand(id);
}

void CFirstPageDlg::OnOK() {
  m_title = GetDlgItemText(kTitle);
  m_composer = GetDlgItemText(kComposer);
  m_partName = GetDlgItemText(kPartName);
  m_printTitle = IsDlgButtonChecked(kPrintTitle) == 1;
  m_printComposer = IsDlgButtonChecked(kPrintComposer) == 1;
  m_printPartName = IsDlgButtonChecked(kPrintPartName) == 1;
  CDialog::OnOK();
}

// Cancelling the font dialog leaves font and colour untouched and returns false. Cancelling only
// the colour dialog that follows keeps the new font with the old colour and still returns true.
bool ChooseFontWithColour(QWidget* parent, LOGFONTA& font, uint32_t& colour) {
  constexpr int kBold = 700, kNormal = 400;
  bool chosen = false;
  const QFont picked = QFontDialog::getFont(&chosen, nv::FontForChooser(font), parent, QString(),
                                            QFontDialog::ScalableFonts);
  if (!chosen) return false;
  font.SetFaceName(nv::ChosenFace(picked, font.FaceName()));
  font.lfHeight = nv::ChosenPixelHeight(picked);
  // The weight is reduced to two steps: whatever QFont counts as bold is stored as 700, the rest
  // as 400.
  font.lfWeight = picked.bold() ? kBold : kNormal;
  font.lfItalic = picked.italic() ? 1 : 0;
  font.lfUnderline = picked.underline() ? 1 : 0;
  font.lfStrikeOut = picked.strikeOut() ? 1 : 0;
  // The font's colour, as the font chooser's effects offer it.
  CNVColorDlg colours(colour, parent);
  if (colours.DoModal() == IDOK) colour = colours.GetColor();
  return true;
}

// ---- Go To

CGotoDlg::CGotoDlg(const TGoToForm& form, QWidget* parent)
    : CDialog(kTemplateId, parent), m_form(form), m_kind(std::clamp(form.choice, 0, 2)) {}

bool CGotoDlg::OnInitDialog() {
  // The tick needs both the wish and the possibility: newWindow without newWindowAvailable shows
  // an empty, greyed box.
  CheckDlgButton(kNewView, m_form.newWindow && m_form.newWindowAvailable ? 1 : 0);
  EnableDlgItem(kNewView, m_form.newWindowAvailable);
  // m_kind was clamped to 0 to 2 in the constructor, so this id is one of the three radio buttons,
  // 1056 to 1058.
  CheckDlgButton(kFirstKind + m_kind, 1);
  for (int kind = 0; kind < 3; ++kind)
    if (auto* radio = GetDlgItemAs<QAbstractButton>(kFirstKind + kind))
      connect(radio, &QAbstractButton::clicked, this, [this, kind] { ChooseKind(kind); });
  ShowKind();
  return true;
}

// Text that is not a number counts as the base of the form, so leaving a kind or pressing OK has a
// number to pass on.
int CGotoDlg::TypedNumber() const {
  bool translated = false;
  const int typed = GetDlgItemInt(kNumber, &translated);
  return translated ? typed : m_form.base;
}

// Loads range text, spin limits and number for m_kind from m_form. It overwrites the number field,
// so a typed number must be stored first.
void CGotoDlg::ShowKind() {
  const nv::scorewide::CGoToChoices choices(m_form);
  SetDlgItemText(kRange, choices.RangeText(m_kind));
  if (CSpinButtonCtrl* spin = GetSpin(1168))
    spin->SetRange(choices.Minimum(), choices.Maximum(m_kind));
  SetDlgItemInt(kNumber, choices.Value(m_kind));
}

// A click on the kind already shown returns at once and keeps the text being typed.
void CGotoDlg::ChooseKind(int kind) {
  if (kind == m_kind) return;
  // Must come before m_kind changes, or the number would be filed under the new kind.
  nv::scorewide::CGoToChoices(m_form).Store(m_kind, TypedNumber());
  m_form.newWindow = IsDlgButtonChecked(kNewView) == 1;
  m_kind = kind;
  ShowKind();
  update();  // the connector moves to the new button
}

void CGotoDlg::OnOK() {
  nv::scorewide::CGoToChoices(m_form).Finish(m_kind, TypedNumber());
  m_form.newWindow = IsDlgButtonChecked(kNewView) == 1;
  CDialog::OnOK();
}

void CGotoDlg::paintEvent(QPaintEvent* event) {
  CDialog::paintEvent(event);
  // The base class has painted by now, so the line lies on top of the dialog's background.
  const QWidget* radio = GetDlgItem(kFirstKind + m_kind);
  const QWidget* label = GetDlgItem(kNumberLabel);
  if (!radio || !label) return;
  // The chosen kind's button is linked to the number it goes with; the
  // line starts after the button's text.
  const auto* button = qobject_cast<const QAbstractButton*>(radio);
  // A radio button can be wider than its text, so the smaller of width and size hint is used: at x
  // 20, with width 120 and hint 70, the text ends at 90 and the line starts at 92.
  const int textEnd = button ? radio->x() + std::min(radio->width(), button->sizeHint().width())
                             : radio->geometry().right();
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawLine(textEnd + 2, radio->geometry().center().y(), label->x() - 2,
                   label->geometry().center().y());
}

// ---- Unify signatures

bool CUnifyScoreDlg::OnInitDialog() {
  CheckDlgButton(kKeys, m_unifyKeys ? 1 : 0);
  // Basis 1 ticks the first measure and any other value the topmost line; OnOK then gives back
  // just 0 or 1.
  CheckDlgButton(m_keyBasis == 1 ? kFirstMeasure : kTopmost, 1);
  CheckDlgButton(kTimes, m_unifyTimes ? 1 : 0);
  CheckDlgButton(kClefs, m_unifyClefs ? 1 : 0);
  CheckDlgButton(kParse, m_parseForChanges ? 1 : 0);
  CheckDlgButton(kNotAfterRecognition, m_notAfterRecognition ? 1 : 0);
  // Only keys and clefs have dependent controls, so the other boxes need no connection.
  ConnectWideClicks(*this, {kKeys, kClefs}, [this] { UpdateEnabling(); });
  UpdateEnabling();
  return true;
}

void CUnifyScoreDlg::UpdateEnabling() {
  const bool keys = IsDlgButtonChecked(kKeys) == 1;
  EnableDlgItem(kTopmost, keys);
  EnableDlgItem(kFirstMeasure, keys);
  EnableDlgItem(kParse, IsDlgButtonChecked(kClefs) == 1);
}

// Greyed controls are read as they stand: the key basis and the parse tick keep their state even
// when keys or clefs are not to be unified.
void CUnifyScoreDlg::OnOK() {
  m_unifyKeys = IsDlgButtonChecked(kKeys) == 1;
  m_keyBasis = IsDlgButtonChecked(kFirstMeasure) == 1 ? 1 : 0;
  m_unifyTimes = IsDlgButtonChecked(kTimes) == 1;
  m_unifyClefs = IsDlgButtonChecked(kClefs) == 1;
  m_parseForChanges = IsDlgButtonChecked(kParse) == 1;
  m_notAfterRecognition = IsDlgButtonChecked(kNotAfterRecognition) == 1;
  CDialog::OnOK();
}
