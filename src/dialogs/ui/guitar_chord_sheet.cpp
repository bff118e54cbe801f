/*
 * Runs a modal, tabbed sheet that edits one guitar chord: with a label page and a frets page while
 * chords are added to a library, with the frets page alone when a chord is changed. The pages work
 * on one form owned by the sheet. A page writes the user's edit into that form and then calls the
 * sheet's Changed, which refreshes the pages and, when adding, the Add button. A tool choice goes
 * through the sheet's SelectTool in the same way, so that the diagrams keep the same tool. A small
 * timed popup confirms each chord added.
 */
#include "dialogs/ui/guitar_chord_sheet.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "dialogs/ui/guitar_chord_ctrl.h"
#include "dialogs/ui/guitar_chord_label_controls.h"
#include "dialogs/ui/guitar_chord_pictures.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

constexpr int kSheetAddText = 24726;
constexpr int kSheetDoneText = 24727;
// CGuchPopupDlg clamps its time to these limits, in milliseconds: 20 becomes 100 and 9000 becomes
// 5000.
constexpr int kReadyShortest = 100;
constexpr int kReadyLongest = 5000;
constexpr int kReadyAfterAdd = 500;

// The tool buttons: control, tool tip, normal and pushed bitmaps (Paste
// also has a disabled one).
struct TSheetToolButton {
  int id;
  uint32_t tip;
  // A zero in disabled means no picture of its own; ToolIcon then adds none and QIcon makes the
  // greyed face from the normal one.
  int normal, pushed, disabled;
};
// The control ids repeat the constants of CGuchFretsDlg, so both have to change together. Controls
// and pictures are numbered apart: control 1025 shows picture 1028.
constexpr std::array<TSheetToolButton, 6> kSheetToolButtons = {{
    {1024, 80, 1024, 1025, 0},
    {1025, 81, 1028, 1029, 0},
    {1026, 82, 1032, 1033, 0},
    {1027, 83, 1036, 1037, 0},
    {1028, 84, 1040, 1041, 0},
    {1029, 85, 1044, 1045, 1046},
}};

bool SheetLongTonality(const IPropertiesOwner* options) {
  return !options || options->GetPrefInt(nv::opt::kChordLongTonalityNames) != 0;
}

// The pushed face goes in as the icon's normal picture, not as a button state, so a new icon has
// to be set whenever the current tool changes.
QIcon ToolIcon(const TSheetToolButton& button, bool pushed) {
  QIcon icon(GuitarChordBitmap(pushed ? button.pushed : button.normal));
  if (button.disabled) icon.addPixmap(GuitarChordBitmap(button.disabled), QIcon::Disabled);
  return icon;
}

}  // namespace

// ---- pages

CGuchTabDlg::CGuchTabDlg(int templateId, CGuchSheetForm& form, CGuchEditSheet& sheet)
    : CDialog(static_cast<uint32_t>(templateId)), m_form(form), m_sheet(sheet) {}

bool CGuchTabDlg::Open() {
  setWindowFlags(Qt::Widget);
  if (!Create()) return false;
  // The page grows with the sheet.
  setMinimumSize(size());
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  m_diagram = ReplaceDlgItem(kDiagram, new CGuchCtrl(this));
  // right() is left + width - 1, and resizeEvent builds its rectangle from corner points, so the
  // two agree. With a page 300 wide and right() at 279 the margin is 21; at 400 the right edge
  // moves to 379.
  m_diagramMargin =
      QSize(width() - m_diagram->geometry().right(), height() - m_diagram->geometry().bottom());
  m_diagram->SetChord(&m_form.GetChord());
  m_diagram->SetChanged([this] {
    // The mute tool may have turned into the string marker.
    if (m_diagram->GetEditor()) m_sheet.SelectTool(m_diagram->GetEditor()->GetTool());
    m_sheet.Changed();
  });
  if (auto* preview = GetDlgItemAs<QLineEdit>(kPreview)) preview->setReadOnly(true);
  if (!OpenPage()) return false;
  Refresh();
  return true;
}

void CGuchTabDlg::SelectTool(int tool) {
  if (m_diagram) m_diagram->SelectTool(tool);
}

void CGuchTabDlg::Refresh() {
  SetDlgItemText(kPreview, m_form.GetLabel());
  if (m_diagram) m_diagram->update();
}

// The diagram keeps its top left corner and grows with the page, keeping
// the template's margin to the page's edges.
void CGuchTabDlg::resizeEvent(QResizeEvent* event) {
  CDialog::resizeEvent(event);
  if (!m_diagram) return;
  const QPoint corner = m_diagram->geometry().topLeft();
  m_diagram->setGeometry(QRect(
      corner, QPoint(width() - m_diagramMargin.width(), height() - m_diagramMargin.height())));
  m_diagram->update();
}

bool CGuchLabelDlg::OpenPage() {
  m_filling = true;
  guch_label::FillLists(*this);
  guch_label::Show(*this, m_form.GetChord().GetChord(),
                   SheetLongTonality(m_form.GetChord().GetOptionOwner()));
  CheckDlgButton(kLongTonality, (m_form.GetChord().GetDialogFlags() & kShortTonalityFlag) ? 0 : 1);
  m_filling = false;
  // Connected after the lists and the label are in place, so that setting them up does not count
  // as an edit.
  guch_label::Connect(*this, [this] { OnLabelChanged(); });
  if (auto* box = GetDlgItemAs<QAbstractButton>(kLongTonality))
    connect(box, &QAbstractButton::clicked, this, [this](bool checked) {
      // The flag runs opposite to the check box: checked passes 0 for bit 0x10, unchecked passes
      // the bit itself.
      m_form.GetChord().UpdateFlags(kShortTonalityFlag, checked ? 0 : kShortTonalityFlag);
      OnLabelChanged();
    });
  return true;
}

// Reads the whole label from the controls, whichever of them changed. When SetLabel returns false
// the sheet is not refreshed.
void CGuchLabelDlg::OnLabelChanged() {
  if (m_filling) return;
  const guch_label::TLabelCodes label = guch_label::Read(*this);
  if (!m_form.GetChord().SetLabel(label.root, label.bass, label.quality.c_str(),
                                  label.suffix1.c_str(), label.suffix2.c_str()))
    return;
  m_sheet.Changed();
}

bool CGuchFretsDlg::OpenPage() {
  auto* frames = GetDlgItemAs<QComboBox>(kFrameSize);
  auto* positions = GetDlgItemAs<QComboBox>(kPosition);
  if (!frames || !positions) return false;
  // The high four bits give the first number, the low four less one the second: 0x65 would read 6
  // × 4. The list keeps the array's order, because SetFrameSizeItem gets the entry's index.
  for (uint8_t frame : CGuchSheetForm::kFrameSizes)
    frames->addItem(QString::fromUtf8("%1 × %2").arg(frame >> 4).arg((frame & 0x0f) - 1));
  for (uint8_t position : CGuchSheetForm::kPositions)
    positions->addItem(position == 1 ? QString("Open") : QString("%1 Fr").arg(position));
  ShowFrameLists();
  // activated comes only from the user's choice, not from setCurrentIndex, so ShowFrameLists can
  // set the lists without writing back into the form.
  connect(frames, qOverload<int>(&QComboBox::activated), this, [this](int item) {
    m_form.SetFrameSizeItem(item);
    m_sheet.Changed();
  });
  connect(positions, qOverload<int>(&QComboBox::activated), this, [this](int item) {
    m_form.SetPositionItem(item);
    m_sheet.Changed();
  });
  auto* picture = ReplaceDlgItem(kPicture, new QLabel(this));
  picture->setPixmap(GuitarChordBitmap(132));
  picture->setAlignment(Qt::AlignCenter);
  for (const TSheetToolButton& button : kSheetToolButtons)
    if (auto* push = GetDlgItemAs<QPushButton>(button.id)) {
      const QPixmap face = GuitarChordBitmap(button.normal);
      push->setIcon(ToolIcon(button, false));
      push->setIconSize(face.size());
      push->setFixedSize(face.size() + QSize(4, 4));
      push->setFlat(true);
      push->setToolTip(QString::fromStdString(nv::LoadResString(button.tip)));
    }
  EnableDlgItem(kPaste, CGuchSheetForm::CanPaste());
  SelectTool(m_diagram && m_diagram->GetEditor() ? m_diagram->GetEditor()->GetTool()
                                                 : kStringMarker);
  return true;
}

void CGuchFretsDlg::ShowFrameLists() {
  // A negative item number leaves the list on its present entry.
  if (auto* frames = GetDlgItemAs<QComboBox>(kFrameSize); frames && m_form.FrameSizeItem() >= 0)
    frames->setCurrentIndex(m_form.FrameSizeItem());
  if (auto* positions = GetDlgItemAs<QComboBox>(kPosition); positions && m_form.PositionItem() >= 0)
    positions->setCurrentIndex(m_form.PositionItem());
}

// The current tool's button shows pushed.
void CGuchFretsDlg::SelectTool(int tool) {
  CGuchTabDlg::SelectTool(tool);
  // Only ids up to kBarreMarker, 1026, are tools; Clear All, Copy and Paste keep the icon set in
  // OpenPage.
  for (const TSheetToolButton& button : kSheetToolButtons)
    if (button.id <= kBarreMarker)
      if (auto* push = GetDlgItemAs<QPushButton>(button.id))
        push->setIcon(ToolIcon(button, button.id == tool));
}

void CGuchFretsDlg::Refresh() {
  CGuchTabDlg::Refresh();
  ShowFrameLists();
}

void CGuchFretsDlg::OnCommand(int id) {
  switch (id) {
    // Through the sheet, not this page's own SelectTool, so that the label page's diagram changes
    // tool too.
    case kStringMarker:
    case kMuteMarker:
    case kBarreMarker: m_sheet.SelectTool(id); return;
    case kClearAll:
      m_form.ClearAll();
      m_sheet.Changed();
      return;
    case kCopy:
      m_form.CopyDiagram();
      EnableDlgItem(kPaste, CGuchSheetForm::CanPaste());
      return;
    case kPaste:
      m_form.PasteDiagram();
      m_sheet.Changed();
      return;
    default: CDialog::OnCommand(id);
  }
}

// ---- the sheet

CGuchEditSheet::CGuchEditSheet(const CGuitarChunkData& chord, IPropertiesOwner* options,
                               CGuchLibrary* library, QWidget* parent)
    : QDialog(parent), m_form(chord, options, library) {}

bool CGuchEditSheet::Run() {
  const bool add = m_form.IsAddMode();
  setWindowTitle(QString::fromStdString(nv::LoadResString(add ? kAddCaption : kChangeCaption)));
  m_tabs = new QTabWidget(this);
  if (add) m_pages.push_back(m_label = new CGuchLabelDlg(m_form, *this));
  m_pages.push_back(m_frets = new CGuchFretsDlg(m_form, *this));
  for (CGuchTabDlg* page : m_pages) {
    if (!page->Open()) return false;
    m_tabs->addTab(page, page->windowTitle());
  }
  connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
    for (CGuchTabDlg* page : m_pages) page->Refresh();
  });
  m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // When adding, the Ok button runs Add and leaves the sheet open, and Cancel serves as Done.
  // Nothing accepts the dialog then, so Run returns false however many chords were added.
  if (add) {
    m_buttons->button(QDialogButtonBox::Ok)
        ->setText(QString::fromStdString(nv::LoadResString(kSheetAddText)));
    m_buttons->button(QDialogButtonBox::Cancel)
        ->setText(QString::fromStdString(nv::LoadResString(kSheetDoneText)));
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] { Add(); });
  } else {
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  }
  connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs, 1);
  layout->addWidget(m_buttons);
  // The sheet may grow, never below its opening size.
  setMinimumSize(sizeHint());
  resize(sizeHint());
  SelectTool(CGuchDiagramEditor::kStringMarker);
  Changed();
  return exec() == QDialog::Accepted;
}

void CGuchEditSheet::Changed() {
  for (CGuchTabDlg* page : m_pages) page->Refresh();
  if (m_form.IsAddMode() && m_buttons)
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_form.CanAdd());
}

void CGuchEditSheet::SelectTool(int tool) {
  for (CGuchTabDlg* page : m_pages) page->SelectTool(tool);
}

void CGuchEditSheet::Add() {
  const std::string label = m_form.GetLabel();
  // An empty label, or one of blanks only, adds nothing.
  if (label.find_first_not_of(' ') == std::string::npos) return;
  if (m_form.LabelInLibrary() &&
      AfxMessageBox(
          nv::FormatPercentArgs(nv::LoadResString(IDS_GUITAR_CHORD_LABEL_EXISTS), {label}),
          MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  if (!m_form.Add()) return;
  // The popup blocks until it closes, so the sheet is brought up to date first.
  Changed();
  ShowReadyPopup(kReadyAfterAdd, this);
}

bool RunGuchEditSheet(bool addMode, CGuitarChunkData& chord, CGuchLibrary& library, int32_t& added,
                      IPropertiesOwner* options, QWidget* parent) {
  CGuchEditSheet sheet(chord, options, addMode ? &library : nullptr, parent);
  const bool ok = sheet.Run();
  // Done reports false as Cancel does, so add mode copies the chord back regardless; in change
  // mode a cancelled sheet leaves the caller's chord alone.
  if (addMode || ok) chord = sheet.GetForm().GetChord().GetChord();
  added = sheet.GetForm().GetAddedCount();
  return ok;
}

// ---- the Ready box

CGuchPopupDlg::CGuchPopupDlg(int milliseconds, QWidget* parent)
    : CDialog(kTemplateId, parent),
      m_milliseconds(std::clamp(milliseconds, kReadyShortest, kReadyLongest)) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

bool CGuchPopupDlg::OnInitDialog() {
  // No caption: a plain border instead.
  auto* border = new QFrame(this);
  border->setFrameShape(QFrame::Box);
  border->setGeometry(rect());
  // A new child is stacked above its siblings, so the frame is lowered behind the template's
  // controls.
  border->lower();
  border->show();
  // With this dialog as its context the timer does not fire once the dialog is destroyed.
  QTimer::singleShot(m_milliseconds, this, [this] { EndDialog(IDOK); });
  return true;
}

int ShowReadyPopup(int milliseconds, QWidget* parent) {
  CGuchPopupDlg popup(milliseconds, parent);
  return popup.DoModal();
}
