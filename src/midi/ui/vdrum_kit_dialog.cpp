/*
 * Edits which computer key, with Shift and Ctrl, plays which drum. The edited rows live in a list,
 * and after each change the whole list is written to the keyboard map, so the keys can be tried
 * while the dialog is open. The dialog is either idle, waiting for a key, or waiting for a drum;
 * adding a row runs the two waits one after the other. OK refuses duplicates, then saves the map
 * to the program options.
 */
#include "midi/ui/vdrum_kit_dialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QMouseEvent>
#include <cstdio>

#include "midi/playback/midi_keyboard_map.h"
#include "model/instrument_names.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/virtual_keys.h"

namespace {
enum : int {
  kVdkDefault = 1024,
  kVdkChangeKey = 1025,
  kVdkChangeInstrument = 1026,
  kVdkAdd = 1027,
  kVdkDelete = 1028,
  kVdkPrompt = 1088,
  kVdkKeyHeading = 1089,
  kVdkList = 1120,
  kVdkCombo = 1136,
};
// Passed to every GetDrumName call here, so that rows, combo box and error text name a drum alike.
constexpr int kVdkDrumScheme = 7;

std::string ModifierName(uint32_t id, const char* fallback) {
  const std::string& text = nv::LoadResString(id);
  return text.empty() ? fallback : text;
}

std::string RowText(const TVdkAssignment& row) {
  return GetDrumName(row.pitch, kVdkDrumScheme) + "\t" +
         VdkKeyText(row.key, VirtualKeyDisplayName, ModifierName(IDS_KEY_SHIFT, "Shift"),
                    ModifierName(IDS_KEY_CTRL, "Ctrl"));
}

// Qt gives the keypad digits the same key codes as the main row; only the modifier tells them
// apart.
int VirtualKeyOf(const QKeyEvent& event) {
  return nv::VirtualKeyFromQtKey(event.key(), (event.modifiers() & Qt::KeypadModifier) != 0);
}

// The text of a format string with one %s.
std::string Formatted(uint32_t id, const std::string& argument) {
  const std::string& format = nv::LoadResString(id);
  // Replaced by hand, so a percent sign in the argument is plain text. Without a %s the argument
  // goes at the end.
  const size_t at = format.find("%s");
  if (at == std::string::npos) return format + argument;
  return format.substr(0, at) + argument + format.substr(at + 2);
}
}  // namespace

std::string VirtualKeyDisplayName(int virtualKey) {
  bool keypad = false;
  const int qtKey = nv::QtKeyFromVirtualKey(virtualKey, &keypad);
  // A key with no Qt counterpart is shown as its number.
  if (qtKey == 0) return std::to_string(virtualKey);
  return QKeySequence(qtKey | (keypad ? Qt::KeypadModifier : Qt::NoModifier))
      .toString(QKeySequence::NativeText)
      .toStdString();
}

CMidiVDrumKitDialog::CMidiVDrumKitDialog(CMidiKeyboardMap& map, QWidget* parent)
    : CDialog(kTemplateId, parent), m_map(map) {}

// Ends the activation made in OnInitDialog. The map is held by reference and must outlive the
// dialog.
CMidiVDrumKitDialog::~CMidiVDrumKitDialog() {
  m_map.Deactivate();
}

bool CMidiVDrumKitDialog::OnInitDialog() {
  m_pRows = GetDlgItemAs<QListWidget>(kVdkList);
  m_pDrums = GetDlgItemAs<QComboBox>(kVdkCombo);
  if (!m_pRows || !m_pDrums) return false;
  // Filled before currentRowChanged is connected, so UpdateControls does not run for half-made
  // contents; it is called once at the end.
  FillList();
  m_map.Activate(false);
  // All 128 pitches are added in order, so an item's index equals its pitch. StartInstrumentChoice
  // depends on that.
  for (int pitch = 0; pitch < 128; ++pitch)
    m_pDrums->addItem(QString::fromStdString(GetDrumName(pitch, kVdkDrumScheme)), pitch);
  // The activated signal comes only from the user, also when the same drum is picked again.
  // Setting the index in code therefore does not end the choice.
  QObject::connect(m_pDrums, &QComboBox::activated, this, [this](int index) {
    EndChoice(index >= 0 ? m_pDrums->itemData(index).toInt() : kVdkKeepPitch);
  });
  QObject::connect(m_pRows, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
  // Mouse events of an item view go to its viewport, not to the list widget itself.
  m_pRows->viewport()->installEventFilter(this);
  UpdateControls();
  return true;
}

bool CMidiVDrumKitDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only double clicks in the idle state are handled here; everything else goes to the base class.
  if (!m_pRows || watched != m_pRows->viewport() || event->type() != QEvent::MouseButtonDblClick ||
      m_capturing || m_choosing)
    return CDialog::eventFilter(watched, event);
  const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
  const int row = m_pRows->row(m_pRows->itemAt(point));
  // A double click below the last row hits no item and is swallowed.
  if (row < 0) return true;
  m_pRows->setCurrentRow(row);
  const QWidget* keyHeading = GetDlgItem(kVdkKeyHeading);
  // Brought into dialog coordinates, to be comparable with the heading's x. Without a heading the
  // key is changed.
  const int x = m_pRows->viewport()->mapTo(this, point).x();
  if (keyHeading && x < keyHeading->x())
    StartInstrumentChoice();
  else
    StartKeyCapture();
  return true;
}

void CMidiVDrumKitDialog::FillList() {
  m_list.Clear();
  for (const auto& [key, note] : m_map.GetMap()) m_list.Add(static_cast<uint16_t>(key), note);
  ShowRows(-1);
}

// Clearing the widget loses the selection, so the caller names the row to select again; -1 selects
// none.
void CMidiVDrumKitDialog::ShowRows(int select) {
  m_pRows->clear();
  for (const TVdkAssignment& row : m_list.GetRows())
    m_pRows->addItem(QString::fromStdString(RowText(row)));
  m_pRows->setCurrentRow(select);
}

int CMidiVDrumKitDialog::GetSelectedRow() const {
  return m_pRows ? m_pRows->currentRow() : -1;
}

// Sets every control from the two mode flags and the selection, so it must follow each change of
// them. While a key or drum is awaited, OK, the list and the edit buttons are off; Cancel is not
// touched and ends the wait.
void CMidiVDrumKitDialog::UpdateControls() {
  const bool selected = GetSelectedRow() >= 0;
  const bool idle = !m_capturing && !m_choosing;
  for (int id : {static_cast<int>(IDOK), static_cast<int>(kVdkList), static_cast<int>(kVdkAdd),
                 static_cast<int>(kVdkDefault)})
    EnableDlgItem(id, idle);
  for (int id : {kVdkDelete, kVdkChangeInstrument, kVdkChangeKey})
    EnableDlgItem(id, idle && selected);
  ShowDlgItem(kVdkPrompt, m_capturing);
  EnableDlgItem(kVdkPrompt, m_capturing);
  ShowDlgItem(kVdkCombo, m_choosing);
  EnableDlgItem(kVdkCombo, m_choosing);
  // Key presses have to reach the dialog's own handlers, not the list or a button.
  setFocus();
}

void CMidiVDrumKitDialog::HandToMap() {
  // Cleared first, or keys that were deleted or replaced in the list would go on playing.
  m_map.Clear();
  for (const TVdkAssignment& row : m_list.GetRows()) m_map.Assign(row.key, row.pitch);
}

void CMidiVDrumKitDialog::StartKeyCapture() {
  const int row = GetSelectedRow();
  if (row < 0) return;
  const QRect item = m_pRows->visualItemRect(m_pRows->item(row));
  QWidget* prompt = GetDlgItem(kVdkPrompt);
  if (prompt) {
    // The prompt goes under the row, or above it when it would pass the list's bottom. With the
    // row's bottom at 190, a row height of 16, a prompt height of 20 and the list ending at 200,
    // 191 + 20 is too far, so top becomes 190 - 16 - 20 = 154.
    const QPoint origin = m_pRows->viewport()->mapTo(this, item.bottomLeft());
    int top = origin.y() + 1;
    if (top + prompt->height() > m_pRows->geometry().bottom())
      top = origin.y() - item.height() - prompt->height();
    prompt->move(m_pRows->x() + 2, top);
  }
  m_capturing = true;
  UpdateControls();
}

void CMidiVDrumKitDialog::StartInstrumentChoice() {
  const int row = GetSelectedRow();
  if (row < 0) return;
  m_pDrums->setCurrentIndex(m_list.GetRows()[static_cast<size_t>(row)].pitch);
  const QRect item = m_pRows->visualItemRect(m_pRows->item(row));
  const QPoint origin = m_pRows->viewport()->mapTo(this, item.topLeft());
  m_pDrums->move(m_pRows->x() + 2, origin.y() - 2);
  m_choosing = true;
  UpdateControls();
  // Must come after UpdateControls, which gives the focus to the dialog.
  m_pDrums->setFocus();
}

void CMidiVDrumKitDialog::EndCapture(uint16_t code) {
  const int row = GetSelectedRow();
  // kVdkKeepKey means the capture was cancelled, and the row stays as it is.
  if (row >= 0 && code != kVdkKeepKey) {
    m_list.Replace(row, code, kVdkKeepPitch);
    ShowRows(row);
    HandToMap();
  }
  m_capturing = false;
  // While adding, the drum choice follows even after a cancelled capture.
  if (m_adding) {
    StartInstrumentChoice();
    return;
  }
  UpdateControls();
}

void CMidiVDrumKitDialog::EndChoice(int pitch) {
  int row = GetSelectedRow();
  // A pitch outside 0 to 127 changes nothing, but the choice still ends.
  if (row >= 0 && pitch >= 0 && pitch < 128) {
    // Replace returns the row to select afterwards, which is used in place of the old index.
    row = m_list.Replace(row, kVdkKeepKey, pitch);
    ShowRows(row);
    HandToMap();
  }
  m_choosing = false;
  m_adding = false;
  UpdateControls();
}

void CMidiVDrumKitDialog::OnCommand(int id) {
  switch (id) {
    case kVdkChangeInstrument: StartInstrumentChoice(); return;
    case kVdkChangeKey: StartKeyCapture(); return;
    case kVdkAdd: {
      // The new row starts as key A with drum 0. The capture and the choice then replace these,
      // and a cancelled step keeps its starting value.
      const int row = m_list.Add('A', 0);
      ShowRows(row);
      StartKeyCapture();
      m_adding = true;
      HandToMap();
      return;
    }
    case kVdkDelete: {
      const int row = GetSelectedRow();
      if (!m_list.Remove(row)) return;
      // Selects the row that moved into the gap, or the new last one: deleting row 2 of rows 0 to
      // 2 gives min(2, 1) = 1. An emptied list gives -1.
      ShowRows(std::min(row, static_cast<int>(m_list.GetRows().size()) - 1));
      UpdateControls();
      HandToMap();
      return;
    }
    case kVdkDefault:
      // The map is loaded first because FillList reads the rows from it.
      m_map.LoadDefaults();
      FillList();
      UpdateControls();
      return;
    default: CDialog::OnCommand(id);
  }
}

void CMidiVDrumKitDialog::OnOK() {
  m_lastError.clear();
  std::string keys;
  for (uint16_t key : m_list.DuplicatedKeys())
    keys += "   " + VdkKeyText(key, VirtualKeyDisplayName, ModifierName(IDS_KEY_SHIFT, "Shift"),
                               ModifierName(IDS_KEY_CTRL, "Ctrl"));
  std::string drums;
  for (int pitch : m_list.DuplicatedPitches())
    drums += "\n   " + GetDrumName(pitch, kVdkDrumScheme);
  if (!keys.empty() || !drums.empty()) {
    // Duplicate keys are reported before duplicate drums, one kind at a time. The text is stored
    // even when the dialog is not visible and no message box appears.
    m_lastError = !keys.empty() ? Formatted(IDS_DUPLICATED_KEYS, keys)
                                : Formatted(IDS_DUPLICATED_DRUMS, drums);
    if (isVisible()) AfxMessageBox(m_lastError, MB_ICONERROR);
    return;
  }
  HandToMap();
  // Without program options nothing is saved, but the dialog still closes with OK.
  if (IPropertiesOwner* settings = GetProgramOptions()) m_map.Save(*settings);
  CDialog::OnOK();
}

// The first Cancel only ends a running capture or choice; the dialog closes on the next.
void CMidiVDrumKitDialog::OnCancel() {
  if (m_capturing) {
    EndCapture(kVdkKeepKey);
    return;
  }
  if (m_choosing) {
    EndChoice(kVdkKeepPitch);
    return;
  }
  CDialog::OnCancel();
}

void CMidiVDrumKitDialog::keyPressEvent(QKeyEvent* event) {
  const int key = VirtualKeyOf(*event);
  const Qt::KeyboardModifiers modifiers =
      QGuiApplication::queryKeyboardModifiers() | event->modifiers();
  // During a capture every key goes to CaptureVdkKey and none to the map. An ignored key leaves
  // the capture waiting.
  if (m_capturing) {
    uint16_t code = 0;
    switch (
        CaptureVdkKey(key, modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier, code)) {
      case VdkCaptureResult::kCancelled: EndCapture(kVdkKeepKey); break;
      case VdkCaptureResult::kCaptured: EndCapture(code); break;
      case VdkCaptureResult::kIgnored: break;
    }
    return;
  }
  // Escape is kept from the map, and ends a drum choice before it closes the dialog.
  if (event->key() == Qt::Key_Escape) {
    OnCancel();
    return;
  }
  // The key is cut to its low 14 bits before the modifier flags are added.
  uint16_t code = static_cast<uint16_t>(key & 0x3FFF);
  if (modifiers & Qt::ShiftModifier) code |= kVdkShift;
  if (modifiers & Qt::ControlModifier) code |= kVdkCtrl;
  m_map.KeyDown(code, event->isAutoRepeat());
}

void CMidiVDrumKitDialog::keyReleaseEvent(QKeyEvent* event) {
  // During a capture the presses do not go to the map, so the releases are held back as well.
  if (m_capturing) return;
  uint16_t code = static_cast<uint16_t>(VirtualKeyOf(*event) & 0x3FFF);
  if (event->modifiers() & Qt::ShiftModifier) code |= kVdkShift;
  if (event->modifiers() & Qt::ControlModifier) code |= kVdkCtrl;
  m_map.KeyUp(code);
}
