/*
 * Runs the dialog that matches a chord label with the records of a guitar chord library. User
 * input goes to the form object, which holds the chord, the current record and the scale, and the
 * handlers then rewrite the controls from the form. m_filling is the state they share: it is set
 * while code writes to the controls, so that the signals those writes cause are not taken for user
 * input. Both ways out of the dialog pass through CloseLibrary, which stores the last used chord
 * and saves a changed library. The free functions at the end run the dialog modally and, for a
 * lookup, hand the result back to the caller.
 */
#include "dialogs/ui/guitar_chord_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <array>
#include <string>

#include "dialogs/ui/guitar_chord_label_controls.h"
#include "dialogs/ui/guitar_chord_library_dlg.h"
#include "dialogs/ui/guitar_chord_sheet.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/draw/dc.h"
#include "platform/message_box.h"
#include "platform/string_table.h"
#include "platform/ui/main_wnd.h"
#include "platform/ui/spin_button.h"

namespace {

// The position in this list is the display mode itself: the combo box is set from GetDisplayMode
// and its index goes straight to SetDisplayChoice. Reordering the strings would change what each
// mode means.
constexpr std::array<uint32_t, 4> kChordDisplayStrings = {55016, 55002, 55003, 55004};
// Tool tips: control, string.
constexpr std::array<std::pair<int, uint32_t>, 7> kChordToolTips = {
    {{1029, 86}, {1024, 87}, {1025, 88}, {1027, 89}, {1026, 90}, {1153, 91}, {1154, 92}}};
constexpr char kNoChordEntry[] =
    "There is no entry for this label in the current Guitar Chord Library. Press [Add] button to "
    "create one.";
constexpr double kChordPreviewScale = 100.0;  // percent, in device units

// Without an options owner the long form is used.
bool LongTonality(const IPropertiesOwner* options) {
  return !options || options->GetPrefInt(nv::opt::kChordLongTonalityNames) != 0;
}

// The preview in the dialog font's size.
LOGFONTA ChordPreviewFont() {
  // By the Windows convention a negative height asks for a character height of 14 units, not a
  // line cell of that height.
  LOGFONTA font;
  font.lfHeight = -14;
  font.SetFaceName("Times New Roman");
  return font;
}

}  // namespace

CGuchMainDlg::CGuchMainDlg(const CGuitarChunkData& chord, int32_t displayMode,
                           IPropertiesOwner* options, CGuchLibrary& library, QWidget* parent)
    : CDialog(kTemplateId, parent) {
  // An empty library is filled before the form is built on it. The message alone decides whether
  // the user is warned.
  if (library.GetSize() == 0) {
    std::string message;
    library.LoadDefault(&message);
    if (!message.empty()) AfxMessageBox(message, MB_OK | MB_ICONWARNING);
  }
  m_form = std::make_unique<CGuitarChordForm>(chord, displayMode, options, library);
  // Both callbacks are defaults that the setters can replace before the dialog runs. They capture
  // this, so they must not be called after the dialog is gone.
  m_manager = [this](CGuchLibrary& managed) { return RunGuitarChordLibraryManager(managed, this); };
  m_sheet = [this](bool addMode, CGuitarChunkData& edited, CGuchLibrary& managed, int32_t& added) {
    return RunGuchEditSheet(addMode, edited, managed, added, m_form->GetChord().GetOptionOwner(),
                            this);
  };
}

bool CGuchMainDlg::OnInitDialog() {
  // The guard stays up for the whole first fill. FillLabelControls saves and restores the flag, so
  // its nested use does not lower it early.
  m_filling = true;
  guch_label::FillLists(*this);
  if (auto* display = GetDlgItemAs<QComboBox>(kDisplay)) {
    for (uint32_t id : kChordDisplayStrings)
      display->addItem(QString::fromStdString(nv::LoadResString(id)));
    display->setCurrentIndex(m_form->GetChord().GetDisplayMode());
    // Qt emits activated for a user's choice and not for setCurrentIndex, so this handler needs no
    // m_filling check.
    connect(display, qOverload<int>(&QComboBox::activated), this, [this](int choice) {
      m_form->SetDisplayChoice(choice);
      ShowRecordState();
    });
  }
  CheckDlgButton(kLongTonality, LongTonality(m_form->GetChord().GetOptionOwner()) ? 1 : 0);
  for (const auto& [id, tip] : kChordToolTips)
    if (QWidget* control = GetDlgItem(id))
      control->setToolTip(QString::fromStdString(nv::LoadResString(tip)));
  if (QWidget* area = GetDlgItem(kDiagram)) {
    // DrawDiagram finds this label again by its object name, so the two strings must agree. The
    // image takes the size the area has now and is reused for every drawing.
    auto* view = new QLabel(area);
    view->setObjectName("diagramView");
    view->setGeometry(area->rect());
    view->setAlignment(Qt::AlignCenter);
    view->setWordWrap(true);
    view->show();
    m_diagram = QImage(area->size(), QImage::Format_RGB32);
  }
  if (auto* preview = GetDlgItemAs<QLineEdit>(kPreview)) preview->setReadOnly(true);
  FillLabelControls();
  m_filling = false;

  guch_label::Connect(*this, [this] { OnLabelChanged(); });
  if (auto* box = GetDlgItemAs<QAbstractButton>(kLongTonality))
    connect(box, &QAbstractButton::clicked, this, [this](bool checked) {
      // The form is told first because RelabelTonality takes the long or short form from the
      // options behind the form's chord, not from the box. OnLabelChanged then passes the
      // rewritten tonality text on.
      m_form->SetLongTonality(checked);
      RelabelTonality();
      OnLabelChanged();
    });
  if (auto* box = GetDlgItemAs<QAbstractButton>(kPrimary))
    connect(box, &QAbstractButton::clicked, this, [this](bool checked) {
      m_form->SetPrimary(checked);
      ShowRecordState();
    });
  if (auto* slider = GetDlgItemAs<QScrollBar>(kSlider)) {
    slider->setPageStep(10);
    // valueChanged also fires when ShowRecordState moves the slider; without the check that
    // refresh would come back here as a request for another record.
    connect(slider, &QAbstractSlider::valueChanged, this, [this](int position) {
      if (m_filling) return;
      m_form->ShowRecord(position);
      FillLabelControls();
    });
  }
  if (auto* index = GetDlgItemAs<QLineEdit>(kIndexEdit))
    connect(index, &QLineEdit::textChanged, this, [this] { OnIndexTyped(); });
  if (auto* scale = GetDlgItemAs<QLineEdit>(kScaleEdit))
    connect(scale, &QLineEdit::textChanged, this, [this] { OnScaleTyped(); });
  if (CSpinButtonCtrl* spin = GetSpin(kScaleSpin)) {
    spin->SetRange(CGuitarChordForm::kLowestScale, CGuitarChordForm::kHighestScale);
    spin->SetPos(m_form->GetScale());
  }
  SetDlgItemInt(kScaleEdit, m_form->GetScale());
  ShowRecordState();
  if (m_startCommand != -1) {
    // The zero timer lets OnInitDialog return before the command runs from the event loop.
    // m_startCommand itself stays set, since OnSheet still has to compare it.
    const int command = m_startCommand;
    QTimer::singleShot(0, this, [this, command] { OnCommand(command); });
  }
  return true;
}

// The label controls from the chord; the tonality in the form the option
// chooses.
void CGuchMainDlg::FillLabelControls() {
  // The old value is restored instead of false, because OnInitDialog calls this with the guard
  // already up.
  const bool filling = m_filling;
  m_filling = true;
  guch_label::Show(*this, m_form->GetChord().GetChord(),
                   LongTonality(m_form->GetChord().GetOptionOwner()));
  m_filling = filling;
  ShowRecordState();
}

// The guard swallows the text change made here, so a caller has to follow with OnLabelChanged if
// the form is to learn the new tonality text.
void CGuchMainDlg::RelabelTonality() {
  const bool filling = m_filling;
  m_filling = true;
  guch_label::RelabelTonality(*this, LongTonality(m_form->GetChord().GetOptionOwner()));
  m_filling = filling;
}

void CGuchMainDlg::OnLabelChanged() {
  if (m_filling) return;
  // The whole label is read on each change, whichever control caused it. The label controls are
  // not written back, which would disturb the text being typed.
  const guch_label::TLabelCodes label = guch_label::Read(*this);
  m_form->SetLabel(label.root, label.bass, label.quality, label.suffix1, label.suffix2);
  ShowRecordState();
}

// The preview, the slider, the index and variants, the primary box, the
// buttons and the diagram after any change.
void CGuchMainDlg::ShowRecordState() {
  const bool filling = m_filling;
  m_filling = true;
  const CGuitarChordForm& form = *m_form;
  std::string label;
  form.GetChord().GetChordName(label);
  SetDlgItemText(kPreview, label);
  const int32_t count = form.GetLibrary().GetSize();
  if (auto* slider = GetDlgItemAs<QScrollBar>(kSlider)) {
    // Slider positions are zero-based record indexes with -1 below them, while the index edit
    // counts from one. With 3 records the slider runs from -1 to 2 and the spin button from 0 to
    // 3, and record 0 reads as 1.
    slider->setRange(-1, count - 1);
    slider->setValue(form.GetCurrent());
  }
  if (CSpinButtonCtrl* spin = GetSpin(kIndexSpin)) spin->SetRange(0, count);
  SetDlgItemText(kIndexEdit,
                 form.HasRecord() ? std::to_string(form.GetCurrent() + 1) : std::string());
  const std::string indexLabel = GetDlgItemText(kIndexLabel);
  // Everything from the first '(' is cut before the range is appended, so a range in parentheses
  // is replaced on each refresh instead of piling up. Without a '(' find returns npos and substr
  // keeps the whole text.
  SetDlgItemText(kIndexLabel, indexLabel.substr(0, indexLabel.find('(')) + form.IndexRange());
  SetDlgItemText(kVariants, form.VariantText());
  CheckDlgButton(kPrimary, form.IsPrimary() ? 1 : 0);
  EnableDlgItem(kPrimary, form.CanMarkPrimary());
  EnableDlgItem(kChange, form.CanChangeOrDelete() && m_sheet != nullptr);
  EnableDlgItem(kDelete, form.CanChangeOrDelete());
  EnableDlgItem(kReorder, form.CanReorder());
  EnableDlgItem(kAdd, m_sheet != nullptr);
  EnableDlgItem(kFile, m_manager != nullptr);
  for (int id : {kSlider, kIndexEdit, kIndexSpin}) EnableDlgItem(id, form.CanBrowse());
  m_filling = filling;
  DrawDiagram();
}

void CGuchMainDlg::DrawDiagram() {
  auto* view =
      GetDlgItem(kDiagram) ? GetDlgItem(kDiagram)->findChild<QLabel*>("diagramView") : nullptr;
  // The image is null until OnInitDialog has found the diagram control.
  if (!view || m_diagram.isNull()) return;
  if (!m_form->HasRecord()) {
    view->setPixmap(QPixmap());
    view->setText(kNoChordEntry);
    return;
  }
  {
    // The inner block destroys the drawing context before the image is turned into a pixmap below.
    CDC dc(&m_diagram);
    dc.FillSolidRect(CRect(0, 0, m_diagram.width(), m_diagram.height()), RGB(255, 255, 255));
    std::string label;
    m_form->GetChord().GetChordName(label);
    // The centre is worked out in whole pixels, multiplying before dividing: an image 120 wide and
    // 160 high gives 60 and 100, where the true middle would be 80 down.
    const CGuitarChordChunkDrawer drawer(m_form->GetChord().GetChord(), label, ChordPreviewFont(),
                                         RGB(0, 0, 0));
    // The name stands above the grid: the grid a little below the middle.
    drawer.DrawCentred(&dc, m_diagram.width() / 2, m_diagram.height() * 5 / 8,
                       m_form->GetChord().GetScalePercent(), kChordPreviewScale, RGB(0, 0, 0),
                       RGB(0, 0, 0));
  }
  // A QLabel shows either text or a pixmap, and setting one drops the other, so the pixmap comes
  // last.
  view->setText(QString());
  view->setPixmap(QPixmap::fromImage(m_diagram));
}

void CGuchMainDlg::OnIndexTyped() {
  if (m_filling) return;
  bool number = false;
  const int typed = GetDlgItemInt(kIndexEdit, &number);
  // An edit that is blank or not a number leaves the current record alone, so the user can clear
  // the field and type anew.
  if (!number) return;
  m_form->SetTypedIndex(typed);
  FillLabelControls();
}

void CGuchMainDlg::OnScaleTyped() {
  if (m_filling) return;
  bool number = false;
  const int typed = GetDlgItemInt(kScaleEdit, &number);
  if (!number) return;
  const int kept = m_form->SetScale(typed);
  // The edit is rewritten just when the form kept another value than the one typed. The guard
  // stops that write from re-entering this handler.
  if (kept != typed) {
    m_filling = true;
    SetDlgItemInt(kScaleEdit, kept);
    m_filling = false;
  }
  DrawDiagram();
}

void CGuchMainDlg::OnSheet(bool addMode) {
  // Opened to change the chord at once: the dialog ends with the sheet.
  const bool endWithSheet = !addMode && m_startCommand == kChange;
  // The start command counts once: a later press of the change button must not close the dialog.
  m_startCommand = -1;
  if (!m_sheet || (!addMode && !m_form->HasRecord())) {
    if (endWithSheet) OnCancel();
    return;
  }
  // The sheet works on a copy, so cancelling a change leaves the form's chord as it was.
  CGuitarChunkData chord = addMode ? m_form->ChordToAdd() : m_form->GetChord().GetChord();
  int32_t added = 0;
  const bool ok = m_sheet(addMode, chord, m_form->GetLibrary(), added);
  // Added is called even when the sheet was cancelled, because the sheet may have appended records
  // by then; added carries their number.
  if (addMode)
    m_form->Added(chord, added);
  else if (ok)
    m_form->Changed(chord);
  FillLabelControls();
  if (endWithSheet) ok ? OnOK() : OnCancel();
}

void CGuchMainDlg::OnCommand(int id) {
  switch (id) {
    case kAdd: OnSheet(true); return;
    case kChange: OnSheet(false); return;
    case kDelete:
      m_form->DeleteCurrent();
      FillLabelControls();
      return;
    case kReorder:
      m_form->Reorder();
      ShowRecordState();
      return;
    case kFile:
      // The manager may have replaced or emptied the records, so the form gets its end code before
      // the controls are refilled.
      if (m_manager) m_form->FileActionDone(m_manager(m_form->GetLibrary()));
      FillLabelControls();
      return;
    default: CDialog::OnCommand(id);
  }
}

void CGuchMainDlg::CloseLibrary() {
  // The chord is stored before the save, so it is remembered even if writing the library fails.
  LastUsedGuitarChord() = m_form->GetChord().GetChord();
  std::string message;
  if (!m_form->SaveIfChanged(&message) && !message.empty())
    AfxMessageBox(message, MB_OK | MB_ICONWARNING);
}

// Library changes are kept, and the chord becomes the last used, whichever
// button ends the dialog.
void CGuchMainDlg::OnOK() {
  CloseLibrary();
  CDialog::OnOK();
}

void CGuchMainDlg::OnCancel() {
  CloseLibrary();
  CDialog::OnCancel();
}

void RunGuitarChordLibraryBrowser(IPropertiesOwner* documentOptions, QWidget* parent) {
  CGuchLibrary library;
  std::string message;
  library.LoadDefault(&message);
  if (!message.empty()) AfxMessageBox(message, MB_OK | MB_ICONWARNING);
  // The library has to be loaded by now, since a missing last used chord is defined from it.
  if (IsUndefinedGuitarChord(LastUsedGuitarChord())) DefineLastUsedGuitarChord(library);
  CGuchMainDlg dialog(LastUsedGuitarChord(), 0, documentOptions, library, parent);
  dialog.DoModal();
}

// The preview and the index are written on OK alone. Library changes are different: they stay in
// the caller's library after a cancel too. The index is the form's zero-based one, not the number
// shown in the edit.
bool RunGuitarChordLibraryDialog(CGuitarChordChunk& preview, CGuchLibrary& library,
                                 int32_t& index) {
  CGuchMainDlg dialog(preview.GetChord(), preview.GetDisplayMode(), preview.GetOptionOwner(),
                      library, AfxGetMainWnd());
  if (dialog.DoModal() != IDOK) return false;
  preview.SetChord(dialog.GetForm().GetChord().GetChord());
  preview.SetDisplayMode(dialog.GetForm().GetChord().GetDisplayMode());
  index = dialog.GetForm().GetCurrent();
  return true;
}
