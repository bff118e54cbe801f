/*
 * Shows the transposition settings on two tabs, Type and Limits, and moves them between the
 * controls and two forms owned by the caller. Radio buttons, lists of parts and voices and the key
 * scroll bar change their form at once, and the form then says which controls are enabled; typed
 * numbers and several check boxes are read after OK. A new type on the first page is passed on to
 * the second. Because the forms change while the sheet is open, callers must go by the result of
 * Run. The m_writing flags keep a page's own writes from being taken for the user's.
 */
#include "dialogs/ui/transpose_sheet.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/draw/dc.h"
#include "platform/draw/music_font.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/color_ref.h"
#include "platform/ui/spin_button.h"

using namespace nv::transpose;

namespace {

// "Type" page.
constexpr int kTypeRadios[] = {1056, 1057, 1058};  // clef, key, change pitch
constexpr int kMajorText = 1089, kMinorText = 1090, kKeyScroll = 1168, kThumb = 1088;
constexpr int kMoveNotes = 1040, kClosest = 1061, kUp = 1059, kDown = 1060;
constexpr int kHalfStepsEdit = 1152, kHalfStepsSpin = 1169, kEnharmonically = 1041;
constexpr int kOctavesEdit = 1153, kOctavesSpin = 1170;
constexpr int kAdjustStems = 1042, kMoveRests = 1045, kTransposeSymbols = 1043, kAskForChord = 1044;
constexpr int kStrategyList = 1136;
// The order matters: WriteToPage and ReadFromPage take entry 1 as linking accidentals to the key
// and entry 0 as keeping the line or space.
constexpr const char* kStrategies[] = {"Keep Line-Space", "Link Accidentals to Key"};
constexpr uint32_t kMajorSuffix = 24693, kMinorSuffix = 24692;
// "Limits" page.
constexpr int kRangeRadios[] = {1056, 1057, 1058};  // entire score, selected area, measure
// Ids repeat between the pages: 1152 is the first bar here but the half steps on the Type page. An
// id is therefore good only with its own page.
constexpr int kFromEdit = 1152, kThroughEdit = 1153, kFromSpin = 1168, kThroughSpin = 1169;
constexpr int kPartList = 1136, kVoiceList = 1137;
constexpr const char* kVoices[] = {"All Voices", "Voice 1", "Voice 2", "Voice 3", "Voice 4"};

// The preview's staff: five lines 10 pixels apart, the top one 20 above the
// middle; the music font at cell height 62.
constexpr int kLineGap = 10, kTopLineAboveMiddle = 20, kThumbFontHeight = 62, kInset = 2;
// A step is half a line gap, 5 pixels. The top line is step 8, so the bottom line, four gaps
// lower, is step 0. kAccidentalTop lifts the text origin so that the glyph lands on its step.
constexpr int kSharpGap = 12, kFlatGap = 10, kAccidentalTop = 40, kStepPixels = 5, kTopLineStep = 8;
constexpr char kSharpGlyph = 'r', kFlatGlyph = 't', kOctaveDot = '.';

QAbstractButton* Button(const CDialog& page, int id) {
  return page.GetDlgItemAs<QAbstractButton>(id);
}

}  // namespace

// ---- preview

void CThumbKey::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Without a form, or when pitch is changed, there is no clef or key to show, and the button
  // colour lets the preview merge into the page.
  if (!m_form || m_form->GetChangeType() == kTransposeChangePitch) {
    painter.fillRect(rect(), palette().color(QPalette::Button));
    return;
  }
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const QRect area = rect().adjusted(kInset, kInset, -kInset, -kInset);
  // For a height of 100 the lines lie at 30, 40, 50, 60 and 70, with the middle one at half the
  // height.
  const int top = rect().height() / 2 - kTopLineAboveMiddle;
  painter.setPen(palette().color(QPalette::WindowText));
  for (int line = 0; line < 5; ++line)
    painter.drawLine(area.left(), top + line * kLineGap, area.right(), top + line * kLineGap);

  const bool clefMode = m_form->GetChangeType() == kTransposeClef;
  const COLORREF strong = QColorToColorRef(palette().color(QPalette::WindowText));
  const COLORREF gray = QColorToColorRef(palette().color(QPalette::Disabled, QPalette::WindowText));
  CDC dc(&painter);
  LOGFONTA font;
  font.lfHeight = kThumbFontHeight;
  font.SetFaceName(nv::kMusicFontFace);
  CFont music;
  music.CreateFontIndirect(&font);
  dc.SelectObject(&music);
  dc.SetBkMode(TRANSPARENT);
  const int x = area.left();
  const int32_t clefKind = m_form->GetClef();
  const TThumbClef& clef = ThumbClef(clefKind);
  // The part that the current type changes is drawn in the text colour and the other in gray: the
  // clef stands out in clef mode, the key signature in key mode.
  dc.SetTextColor(clefMode ? strong : gray);
  dc.TextOut(x + 2, top + clef.dy, std::string(1, clef.glyph));
  if (clef.octaveDot)
    dc.TextOut(x + clef.dotDx, top + clef.dy + clef.dotDy, std::string(1, kOctaveDot));

  dc.SetTextColor(clefMode ? gray : strong);
  // The sign tells the kind and the size the count: -3 draws three flats, at 0, 10 and 20 pixels
  // from the clef's keyStart, while 0 draws none.
  const int32_t key = m_form->GetKey();
  const bool sharps = key > 0;
  for (int n = 0; n < std::abs(key); ++n) {
    // The step depends on the clef, since the same accidental sits elsewhere under another one.
    // Step 8 gives a text origin 40 pixels above the top line, step 4 one 20 pixels lower.
    const int step = KeyAccidentalStep(clefKind, sharps, n);
    dc.TextOut(x + clef.keyStart + n * (sharps ? kSharpGap : kFlatGap),
               top - kAccidentalTop + kStepPixels * (kTopLineStep - step),
               std::string(1, sharps ? kSharpGlyph : kFlatGlyph));
  }
}

// ---- "Type" page

CTransposeTypePage::CTransposeTypePage(CTransposeTypeForm& form, CTransposeRangePage& limits,
                                       QWidget* parent)
    : CDialog(kTemplateId, parent), m_form(form), m_limits(limits) {}

bool CTransposeTypePage::Open() {
  // The controls exist only after Create, so all lookups come after it. A false result means that
  // the page cannot be used.
  if (!Create()) return false;
  m_scroll = GetDlgItemAs<QScrollBar>(kKeyScroll);
  auto* strategies = GetDlgItemAs<QComboBox>(kStrategyList);
  QWidget* place = GetDlgItem(kThumb);
  if (!m_scroll || !strategies || !place) return false;
  m_thumb = new CThumbKey(this);
  m_thumb->setGeometry(place->geometry());
  // The template's control only marks the place: the preview takes over its geometry and is
  // registered under its id.
  place->hide();
  m_thumb->show();
  RegisterControl(kThumb, m_thumb);
  m_thumb->SetForm(&m_form);
  for (const char* strategy : kStrategies) strategies->addItem(QString::fromUtf8(strategy));
  if (CSpinButtonCtrl* spin = GetSpin(kHalfStepsSpin)) spin->SetRange(kMinHalfSteps, kMaxHalfSteps);
  if (CSpinButtonCtrl* spin = GetSpin(kOctavesSpin)) spin->SetRange(kMinOctaves, kMaxOctaves);
  // Written before the signals are connected, so that the first values do not run the handlers.
  WriteToPage();

  // A change of radio button signals twice, off for the old one and on for the new; testing "on"
  // handles it once. The position in kTypeRadios is the type itself.
  for (int type = 0; type < 3; ++type)
    connect(Button(*this, kTypeRadios[type]), &QAbstractButton::toggled, this,
            [this, type](bool on) {
              if (on && !m_writing) OnTypeRadio(type);
            });
  connect(Button(*this, kMoveNotes), &QAbstractButton::toggled, this, [this](bool on) {
    if (m_writing) return;
    // The form may answer the switch with other settings, so the page is written again from it.
    m_form.SetMoveNotes(on);
    WriteToPage();
  });
  const std::pair<int, int32_t> directions[] = {
      {kClosest, kMoveClosest}, {kUp, kMoveUp}, {kDown, kMoveDown}};
  for (const auto& [id, direction] : directions)
    connect(Button(*this, id), &QAbstractButton::toggled, this, [this, move = direction](bool on) {
      if (on && !m_writing) m_form.SetDirection(move);
    });
  connect(Button(*this, kTransposeSymbols), &QAbstractButton::toggled, this, [this](bool on) {
    if (m_writing) return;
    // Stored at once, because UpdateControls asks the form for the enabling right afterwards.
    m_form.Settings().transposeSymbols = on;
    UpdateControls();
  });
  // Qt sends this signal after moving the slider position but before taking it over as the value,
  // so OnScrollAction can still put its own position in place.
  connect(m_scroll, &QAbstractSlider::actionTriggered, this, [this](int action) {
    // An action not listed here, such as SliderToMinimum, is passed on as kScrollEnd.
    const int code = action == QAbstractSlider::SliderSingleStepSub   ? nv::kScrollLineUp
                     : action == QAbstractSlider::SliderSingleStepAdd ? nv::kScrollLineDown
                     : action == QAbstractSlider::SliderPageStepSub   ? nv::kScrollPageUp
                     : action == QAbstractSlider::SliderPageStepAdd   ? nv::kScrollPageDown
                     : action == QAbstractSlider::SliderMove          ? nv::kScrollThumbTrack
                                                                      : nv::kScrollEnd;
    OnScrollAction(code, m_scroll->sliderPosition());
  });
  return true;
}

void CTransposeTypePage::OnScrollAction(int code, int trackPosition) {
  const CTransposeTypeForm::TScroll scroll = m_form.GetScroll();
  if (!scroll.enabled) return;
  const int position =
      ScrollPosition(code, scroll.position, trackPosition, scroll.minimum, scroll.maximum);
  // Nothing to change, but Qt has already moved the slider position, so it is set back to the
  // form's. Dragging does not stop here even when the position is the same.
  if (position == scroll.position && code != nv::kScrollThumbTrack) {
    m_scroll->setSliderPosition(position);
    return;
  }
  // The form comes first, since the key names and the preview below are read from it.
  m_form.OnScroll(position);
  m_scroll->setSliderPosition(position);
  UpdateKeyLabels();
  m_thumb->update();
}

void CTransposeTypePage::WriteToPage() {
  // Checking a button sends its toggled signal. Without the flag OnTypeRadio would run in the
  // middle and read a half-written page back into the form.
  m_writing = true;
  const TTransposeSettings& s = m_form.Settings();
  // A type out of range selects the nearest radio button, so 5 shows as the third one; the setting
  // itself is not changed.
  Button(*this, kTypeRadios[std::clamp(s.changeType, 0, 2)])->setChecked(true);
  CheckDlgButton(kMoveNotes, m_form.IsMoveNotes() ? 1 : 0);
  // A direction that is neither up nor down shows as closest.
  const int direction = s.moveDirection == kMoveUp     ? kUp
                        : s.moveDirection == kMoveDown ? kDown
                                                       : kClosest;
  Button(*this, direction)->setChecked(true);
  SetDlgItemInt(kHalfStepsEdit, s.halfSteps);
  SetDlgItemInt(kOctavesEdit, s.octaves);
  CheckDlgButton(kEnharmonically, s.enharmonically ? 1 : 0);
  CheckDlgButton(kAdjustStems, s.adjustStems ? 1 : 0);
  CheckDlgButton(kMoveRests, s.moveRests ? 1 : 0);
  CheckDlgButton(kTransposeSymbols, s.transposeSymbols ? 1 : 0);
  CheckDlgButton(kAskForChord, s.askForNewChord ? 1 : 0);
  GetDlgItemAs<QComboBox>(kStrategyList)
      ->setCurrentIndex(s.strategy == kLinkAccidentalsToKey ? 1 : 0);
  m_writing = false;
  UpdateControls();
}

void CTransposeTypePage::ReadFromPage() {
  // Type, direction and "move notes" are not read here, as their handlers have already stored them
  // in the form.
  TTransposeSettings& s = m_form.Settings();
  s.halfSteps = GetDlgItemInt(kHalfStepsEdit);
  s.octaves = GetDlgItemInt(kOctavesEdit);
  s.enharmonically = IsDlgButtonChecked(kEnharmonically) == 1;
  s.adjustStems = IsDlgButtonChecked(kAdjustStems) == 1;
  s.moveRests = IsDlgButtonChecked(kMoveRests) == 1;
  s.transposeSymbols = IsDlgButtonChecked(kTransposeSymbols) == 1;
  s.askForNewChord = IsDlgButtonChecked(kAskForChord) == 1;
  // Anything but the second entry, even no selection at all, counts as keeping the line or space.
  s.strategy = GetDlgItemAs<QComboBox>(kStrategyList)->currentIndex() == 1 ? kLinkAccidentalsToKey
                                                                           : kKeepLineSpace;
}

void CTransposeTypePage::OnTypeRadio(int32_t type) {
  // What the user has typed must reach the form first, because WriteToPage at the end overwrites
  // the controls with the form's values.
  ReadFromPage();
  // The form gets the part now chosen on the Limits page and returns the one to choose there under
  // the new type.
  m_limits.SetPart(m_form.SwitchType(type, m_limits.GetPart()));
  m_limits.SetChangeType(type);
  WriteToPage();
}

void CTransposeTypePage::UpdateControls() {
  const CTransposeTypeForm::TEnabling on = m_form.GetEnabling();
  for (int id : {kMajorText, kMinorText, kKeyScroll}) EnableDlgItem(id, on.keyLabels);
  EnableDlgItem(kMoveNotes, on.moveNotes);
  for (int id : {kClosest, kUp, kDown}) EnableDlgItem(id, on.directions);
  for (int id : {kHalfStepsEdit, kHalfStepsSpin, kEnharmonically}) EnableDlgItem(id, on.halfSteps);
  for (int id : {kOctavesEdit, kOctavesSpin}) EnableDlgItem(id, on.octaves);
  EnableDlgItem(kAskForChord, on.askForNewChord);
  const CTransposeTypeForm::TScroll scroll = m_form.GetScroll();
  // While scrolling is off, the bar keeps its last range and position.
  if (scroll.enabled) {
    const QSignalBlocker quiet(m_scroll);
    // The range goes before the value: a scroll bar limits a value to its range, so a position
    // outside the old range would be cut.
    m_scroll->setRange(scroll.minimum, scroll.maximum);
    m_scroll->setPageStep(1);
    m_scroll->setValue(scroll.position);
  }
  UpdateKeyLabels();
  m_thumb->update();
}

void CTransposeTypePage::UpdateKeyLabels() {
  SetDlgItemText(kMajorText, std::string(m_form.GetMajorName()) + nv::LoadResString(kMajorSuffix));
  SetDlgItemText(kMinorText, std::string(m_form.GetMinorName()) + nv::LoadResString(kMinorSuffix));
}

// ---- "Limits" page

CTransposeRangePage::CTransposeRangePage(CTransposeRangeForm& form,
                                         const std::vector<std::string>& staffNames,
                                         QWidget* parent)
    : CDialog(kTemplateId, parent), m_form(form), m_staffNames(staffNames) {}

bool CTransposeRangePage::Open() {
  if (!Create()) return false;
  auto* parts = GetDlgItemAs<QComboBox>(kPartList);
  auto* voices = GetDlgItemAs<QComboBox>(kVoiceList);
  if (!parts || !voices) return false;
  m_writing = true;
  // "All Parts" takes entry 0, so the first staff name is entry 1. Entries are handed to the form
  // as they are, which means that part numbers count from 1.
  parts->addItem("All Parts");
  for (const std::string& name : m_staffNames) parts->addItem(QString::fromStdString(name));
  for (const char* voice : kVoices) voices->addItem(QString::fromUtf8(voice));
  for (int id : {kFromSpin, kThroughSpin})
    if (CSpinButtonCtrl* spin = GetSpin(id)) spin->SetRange(1, m_form.GetBarCount());
  // The bars are written only here. UpdateControls leaves them alone, so typed numbers survive a
  // change of range, part or voice.
  SetDlgItemInt(kFromEdit, m_form.GetFirstBar());
  SetDlgItemInt(kThroughEdit, m_form.GetLastBar());
  m_writing = false;
  UpdateControls();
  // The position in kRangeRadios is the range value given to the form, and UpdateControls indexes
  // the same array with it.
  for (int range = 0; range < 3; ++range)
    connect(Button(*this, kRangeRadios[range]), &QAbstractButton::toggled, this,
            [this, range](bool on) {
              if (!on || m_writing) return;
              m_form.SetRange(range);
              UpdateControls();
            });
  connect(parts, &QComboBox::currentIndexChanged, this, [this](int entry) {
    if (m_writing) return;
    m_form.SetPart(entry);
    UpdateControls();
  });
  connect(voices, &QComboBox::currentIndexChanged, this, [this](int entry) {
    if (m_writing) return;
    m_form.SetVoice(entry);
    UpdateControls();
  });
  return true;
}

// Called by the Type page when the type changes, as is SetChangeType; each updates the form and
// then shows the result.
void CTransposeRangePage::SetPart(int part) {
  m_form.SetPart(part);
  UpdateControls();
}

void CTransposeRangePage::SetChangeType(int32_t type) {
  m_form.SetChangeType(type);
  UpdateControls();
}

void CTransposeRangePage::UpdateControls() {
  auto* parts = GetDlgItemAs<QComboBox>(kPartList);
  auto* voices = GetDlgItemAs<QComboBox>(kVoiceList);
  if (!parts || !voices) return;
  // Setting the lists and radio buttons below sends their change signals, whose handlers would
  // call this method again.
  m_writing = true;
  const CTransposeRangeForm::TEnabling on = m_form.GetEnabling();
  Button(*this, kRangeRadios[m_form.GetRange()])->setChecked(true);
  EnableDlgItem(kRangeRadios[CTransposeRangeForm::kSelectedArea], on.selectedArea);
  for (int id : {kFromEdit, kThroughEdit, kFromSpin, kThroughSpin}) EnableDlgItem(id, on.bars);
  // A part beyond the list shows as the last entry: with "All Parts" and two staves, part 5
  // selects entry 2. The form keeps its own number.
  parts->setCurrentIndex(std::min(m_form.GetPart(), parts->count() - 1));
  parts->setEnabled(on.part);
  voices->setCurrentIndex(m_form.GetVoice());
  voices->setEnabled(on.voice);
  m_writing = false;
}

bool CTransposeRangePage::ValidateBars() {
  // Bars count only for a range of measures; otherwise whatever stands in the edits does not hold
  // up OK.
  if (m_form.GetRange() != CTransposeRangeForm::kMeasure) return true;
  const int count = m_form.GetBarCount();
  bool isNumber = false;
  const int first = GetDlgItemInt(kFromEdit, &isNumber);
  // Tells the user the allowed bounds, moves the focus to the edit at fault and returns false, so
  // that a check can end with it.
  const auto refuse = [this](int edit, int lower, int upper) {
    AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_ENTER_INTEGER_BETWEEN),
                                        {std::to_string(lower), std::to_string(upper)}),
                  MB_ICONEXCLAMATION);
    if (QWidget* control = GetDlgItem(edit)) control->setFocus();
    return false;
  };
  // The first bar is checked before the last because it is the lower bound for it. With 32 bars
  // and a first bar of 5, a last bar of 4 is refused with the bounds 5 and 32.
  if (!isNumber || first < 1 || first > count) return refuse(kFromEdit, 1, count);
  const int last = GetDlgItemInt(kThroughEdit, &isNumber);
  if (!isNumber || last < first || last > count) return refuse(kThroughEdit, first, count);
  return true;
}

// The numbers are taken without a check, so ValidateBars must have passed; accept sees to that
// before Run calls this. Range, part and voice are in the form already.
void CTransposeRangePage::ReadFromPage() {
  // Bars outside the part keep what the page opened with.
  if (m_form.GetRange() == CTransposeRangeForm::kMeasure)
    m_form.SetBars(GetDlgItemInt(kFromEdit), GetDlgItemInt(kThroughEdit));
}

// ---- sheet

void CTransposeSheet::accept() {
  if (m_range && !m_range->ValidateBars()) {
    // The wrong edit may lie behind the Type tab, so its page is brought to the front, and the
    // sheet stays open.
    m_tabs->setCurrentWidget(m_range);
    return;
  }
  QDialog::accept();
}

bool CTransposeSheet::Run(CTransposeTypeForm& type, CTransposeRangeForm& range,
                          const std::vector<std::string>& staffNames) {
  setWindowTitle(QString::fromStdString(nv::LoadResString(kSheetCaption)));
  m_tabs = new QTabWidget(this);
  // Made before the Type page, which keeps a reference to it.
  m_range = new CTransposeRangePage(range, staffNames);
  m_type = new CTransposeTypePage(type, *m_range);
  // The pages are dialogs and would open as windows of their own; the plain widget flag lets them
  // sit inside the tabs.
  for (QDialog* page : {static_cast<QDialog*>(m_type), static_cast<QDialog*>(m_range)})
    page->setWindowFlags(Qt::Widget);
  if (!m_range->Open() || !m_type->Open()) return false;
  m_tabs->addTab(m_type, QString::fromUtf8("Type"));
  m_tabs->addTab(m_range, QString::fromUtf8("Limits"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept is virtual, so OK reaches the sheet's own version above and its check of the bars.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(buttons);
  const bool ok = exec() == QDialog::Accepted;
  if (ok) {
    // The pages and their controls outlive exec, so they can still be read here. After Cancel the
    // typed values are left unread.
    m_type->ReadFromPage();
    m_range->ReadFromPage();
  }
  return ok;
}
