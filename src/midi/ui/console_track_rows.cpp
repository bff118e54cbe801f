/*
 * Builds the rows of a mixing console, one strip per instrument row, and ties each strip's
 * controls to the MIDI model. The panel measures a template row once, keeps light strip objects
 * for all rows, and creates a strip's controls when ShowRows first reaches it. A user action goes
 * from the control to OnControl, which changes the model and then has the affected rows reread it
 * through Refresh. Because several panels can be open and rows can share a channel and port, these
 * refreshes go through a registry of live panels instead of touching one strip only.
 */
#include "midi/ui/console_track_rows.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <set>

#include "app/notevander4_doc.h"
#include "app/ui/color_dialog.h"
#include "history/operation_manager.h"
#include "history/staff_operations.h"
#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/playback/console_model.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/ui/console_kit.h"
#include "midi/viewmodels/console_rules.h"
#include "model/instrument_names.h"
#include "model/score.h"
#include "model/staff.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/ui/color_ref.h"

namespace {

constexpr uint32_t kCheckOffBitmap = 20815;
constexpr uint32_t kCheckOnBitmap = 20814;
constexpr int kDrumNamingScheme = 7;

// Registry of live panels: the constructor of CTrPlDlg inserts, its destructor erases. As a
// function-local static it is built on first use, so no order of start-up matters.
std::set<CTrPlDlg*>& Panels() {
  static std::set<CTrPlDlg*> panels;
  return panels;
}

// The bar is centred vertically in its cell. Its track leaves 3 pixels free at each end, and the
// range 0 to 127 is that of a MIDI controller value.
CMCScrollBar* MakeBar(QWidget* parent, const QRect& cell, int height) {
  auto* bar = new CMCScrollBar(parent);
  const QRect place(cell.left(), cell.center().y() - height / 2, cell.width(), height);
  bar->Create(false, place, true);
  bar->SetImages(761, 763, 3, 0, cell.width() - 3, height, 762, 764);
  bar->SetRange(0, 127);
  return bar;
}

}  // namespace

// Reaches the strips of every live panel. A null instrument matches every row; otherwise rows on
// the same channel and port are refreshed. Both column bounds are inclusive.
void RefreshConsoleStrips(const CMidiInstrument* instrument, int first, int last) {
  for (CTrPlDlg* panel : Panels()) panel->RefreshStrips(instrument, first, last);
}

// Same filter as RefreshConsoleStrips, narrowed further to the rows of one track.
void RefreshTrackStrips(const CMidiTrack* track, const CMidiInstrument* instrument, int first,
                        int last) {
  for (CTrPlDlg* panel : Panels()) panel->RefreshStrips(instrument, first, last, track);
}

// --- TConsoleStrip

TConsoleStrip::TConsoleStrip(CTrPlDlg& panel, const TConsoleRow& row, const QRect& rowRect)
    : m_panel(panel), m_row(row), m_rect(rowRect) {}

// The controls are children of the panel but are deleted here, because their callbacks capture
// this strip and must not outlive it. Columns without a control hold null, which delete accepts.
TConsoleStrip::~TConsoleStrip() {
  for (QWidget* control : m_controls) delete control;
}

// Needs a panel with a MIDI object. That holds for each strip, since OnInitDialog makes rows only
// when there is one.
CMidi& TConsoleStrip::Midi() const {
  return *m_panel.GetMidi();
}

bool TConsoleStrip::IsPlaying() const {
  return Midi().IsPlaying();
}

void TConsoleStrip::UpdateViews() const {
  if (auto* document = dynamic_cast<CNotevander4Doc*>(Midi().GetDocument()))
    document->UpdateAllViews(nullptr);
}

// Runs once per strip; later calls return at once. Order matters at the end: the program names
// must be in their combo before Refresh can select one by index.
void TConsoleStrip::Create(const std::array<TConsoleColumnLayout, kConsoleColumns>& layout) {
  if (m_created) return;
  m_created = true;
  const QRect rowRect = m_rect;
  QWidget* parent = &m_panel;
  const int rowHeight = rowRect.height();
  const int middle = rowRect.center().y();
  CMidiInstrument* instrument = m_row.instrument;
  for (const TConsoleColumnLayout& column : layout) {
    // Column offsets are relative to the row's left edge, so one layout serves all rows.
    const QRect cell(rowRect.left() + column.x, rowRect.top(), column.width, rowHeight);
    const int c = column.column;
    QWidget* control = nullptr;
    switch (c) {
      case kColTrack:
      case kColNameStatic:
      case kColVolumeText:
      case kColPanText: {
        auto* label = new QLabel(parent);
        label->setAlignment((c == kColTrack ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        label->setGeometry(cell.adjusted(0, 2, 0, 0));
        label->setVisible(c != kColNameStatic);
        control = label;
        break;
      }
      case kColVoice: {
        auto* box = new CChanBox(parent);
        // A square of three quarters of the row height, but no wider than the cell: a row 24 high
        // gives 18, or 15 in a cell 15 wide.
        const int side = std::min(cell.width(), rowHeight * 3 / 4);
        // Number and colour are placeholders until the Refresh at the end of Create.
        box->Create(-1, 0, QRect(cell.center().x() - side / 2, middle - side / 2, side, side));
        box->SetNotify([this] { OnControl(kColVoice, 0, 0); });
        if (const QCursor* hand = CMCBitmapCache::GetCursor(kHandCursorId)) box->setCursor(*hand);
        control = box;
        break;
      }
      case kColName: {
        auto* edit = new QLineEdit(parent);
        const int height = rowHeight * 4 / 5;
        edit->setGeometry(cell.left(), middle - height / 2, cell.width(), height);
        // editingFinished comes on Return and on loss of focus, so it can arrive without a change
        // of text; OnControl compares the names to filter that out.
        QObject::connect(edit, &QLineEdit::editingFinished, edit,
                         [this] { OnControl(kColName, 0, 0); });
        control = edit;
        break;
      }
      case kColChannel:
      case kColPort:
      case kColProgram:
      case kColTransposition: {
        auto* combo = new CMCComboBox(parent);
        const int height = rowHeight * 4 / 5;
        combo->Create(QRect(cell.left(), middle - height / 2, cell.width(), height));
        combo->SetItemHeight(0, height);
        if (c == kColChannel) {
          // The item index is the channel itself, 0 to 15, which Refresh and OnControl rely on;
          // only the text is one higher.
          for (int channel = 0; channel < 16; ++channel) combo->AddString(NumberBoxText(channel));
        } else if (c == kColPort) {
          // Without a port manager the list stays empty. The port goes into the item data because
          // an item's place in the list need not equal its port number.
          if (CMidiPortManager* ports = CMidiPortManager::GetInstance()) {
            for (const TPortItem& item :
                 MakePortItems(*ports, ports->GetOutputMask(), PortLabel::kLetter, false)) {
              combo->SetItemData(combo->AddString(item.label), item.port);
            }
          }
        } else if (c == kColTransposition) {
          for (const TTranspositionItem& item : MakeTranspositionItems())
            combo->SetItemData(combo->AddString(item.label), item.value);
        } else {
          combo->SetTextAlignment(0);
          // The pop-up is twice as wide as the cell, to give instrument names more room than the
          // face has.
          combo->SetDropWidth(cell.width() * 2);
        }
        // The code passed here is not read for combos; OnControl uses code and position for volume
        // and pan alone.
        combo->SetNotify([this, c] { OnControl(c, 1, 0); });
        control = combo;
        break;
      }
      case kColLock:
      case kColMute:
      case kColSolo: {
        auto* box = new CMCCheckBox(parent);
        box->SetImages(kCheckOffBitmap, kCheckOnBitmap);
        const QSize size = box->GetImageExtent();
        box->setGeometry(cell.center().x() - size.width() / 2, middle - size.height() / 2,
                         size.width(), size.height());
        box->SetNotify([this, c] { OnControl(c, 0, 0); });
        control = box;
        break;
      }
      case kColVolume:
      case kColPan: {
        // Seven eighths of the row height, rounded to the nearest pixel: 20 gives 144 / 8 = 18.
        CMCScrollBar* bar = MakeBar(parent, cell, (rowHeight * 7 + 4) / 8);
        bar->SetNotify([this, c](int code, int position) { OnControl(c, code, position); });
        control = bar;
        break;
      }
      default: break;
    }
    // A column with no case here keeps no control, so code that looks one up has to allow for
    // null.
    if (!control) continue;
    control->setFont(m_panel.font());
    control->show();
    // The show() above would reveal this label. It must stay hidden, as it only stores the last
    // known track name for comparison with the edit box.
    if (c == kColNameStatic) control->hide();
    m_controls[c] = control;
  }
  // Locking is offered only when the MIDI object has a score.
  if (auto* lock = m_controls[kColLock]) lock->setVisible(Midi().GetScore() != nullptr);
  // Remembered so that a later change of channel or port can tell whether the name list must be
  // swapped.
  m_wasDrum = instrument->IsDrum();
  FillInstrumentNames();
  Refresh(0, kConsoleColumns - 1);
}

// Lists drum or instrument names, depending on what the instrument is now. An item's index is its
// program number, so the selection taken before the reset still means the same program afterwards.
void TConsoleStrip::FillInstrumentNames() {
  auto* combo = dynamic_cast<CMCComboBox*>(m_controls[kColProgram]);
  if (!combo) return;
  const int selection = combo->GetCurSel();
  combo->ResetContent();
  const bool drum = m_row.instrument->IsDrum();
  for (int n = 0; n < 128; ++n)
    combo->AddString(drum ? GetDrumName(n, kDrumNamingScheme) : GetInstrumentName(n, 0));
  combo->SelectIndex(selection);
}

// Combos and bars paint their own background and so need the band's colour. Labels get just the
// panel's text colour, and the band painted by the panel shows behind them. Call it after Create,
// since missing controls are skipped.
void TConsoleStrip::SetBandColor(COLORREF colour) {
  for (int c : {kColChannel, kColPort, kColProgram, kColTransposition})
    if (auto* combo = dynamic_cast<CMCComboBox*>(m_controls[c])) combo->SetFaceColor(colour);
  for (int c : {kColVolume, kColPan})
    if (auto* bar = dynamic_cast<CMCScrollBar*>(m_controls[c])) bar->SetBackgroundColor(colour);
  for (int c : {kColTrack, kColVolumeText, kColPanText}) {
    if (auto* label = dynamic_cast<QLabel*>(m_controls[c])) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, ColorRefToQColor(m_panel.GetTextColor()));
      label->setPalette(palette);
    }
  }
}

// Copies model values into the controls of columns first to last, inclusive, with the bounds cut
// to the valid columns. Columns without a control are skipped, which lets callers refresh rows
// that ShowRows has not created yet.
void TConsoleStrip::Refresh(int first, int last) {
  const CMidiInstrument& instrument = *m_row.instrument;
  const CMidiTrack& track = *m_row.track;
  for (int c = std::max(first, 0); c <= std::min(last, kConsoleColumns - 1); ++c) {
    QWidget* control = m_controls[c];
    if (!control) continue;
    switch (c) {
      case kColTrack:
        static_cast<QLabel*>(control)->setText(
            QString::fromStdString(ConsoleRowNumber(Midi(), track)));
        break;
      case kColVoice: {
        auto* box = static_cast<CChanBox*>(control);
        box->SetColor(instrument.GetColour());
        box->SetNumber(instrument.GetChannelOrVoice());
        break;
      }
      case kColNameStatic:
        static_cast<QLabel*>(control)->setText(QString::fromStdString(track.GetName()));
        break;
      case kColName:
        static_cast<QLineEdit*>(control)->setText(QString::fromStdString(track.GetName()));
        // The hidden copy has to change together with the edit box; otherwise the next
        // editingFinished would look like a rename by the user.
        if (auto* hidden = static_cast<QLabel*>(m_controls[kColNameStatic]))
          hidden->setText(QString::fromStdString(track.GetName()));
        break;
      case kColChannel:
        static_cast<CMCComboBox*>(control)->SelectIndex(instrument.GetChannel());
        break;
      case kColPort: {
        auto* combo = static_cast<CMCComboBox*>(control);
        // Ports are matched by item data, not by index. If the instrument's port isn't listed, the
        // selection stays as it was.
        for (int i = 0; i < combo->GetCount(); ++i)
          if (combo->GetItemData(i) == instrument.GetPort()) combo->SelectIndex(i);
        break;
      }
      case kColLock: static_cast<CMCCheckBox*>(control)->SetChecked(instrument.IsLocked()); break;
      case kColProgram:
        static_cast<CMCComboBox*>(control)->SelectIndex(instrument.GetCurrentProgram());
        break;
      case kColMute: static_cast<CMCCheckBox*>(control)->SetChecked(instrument.IsMuted()); break;
      case kColSolo: static_cast<CMCCheckBox*>(control)->SetChecked(instrument.IsSolo()); break;
      case kColVolume:
      case kColPan: {
        auto* bar = static_cast<CMCScrollBar*>(control);
        const int value = c == kColVolume ? instrument.GetVolume() : instrument.GetPan();
        // Setting a position redraws the bar by default, so an unchanged value is left alone.
        if (bar->GetPos() != value) bar->SetPos(value);
        break;
      }
      case kColVolumeText: static_cast<QLabel*>(control)->setNum(instrument.GetVolume()); break;
      // Pan is shown relative to the centre: 64 reads 0, 0 reads -64 and 127 reads 63.
      case kColPanText: static_cast<QLabel*>(control)->setNum(instrument.GetPan() - 64); break;
      case kColTransposition:
        static_cast<CMCComboBox*>(control)->SelectIndex(
            TranspositionItemIndex(instrument.GetTransposition()));
        break;
      default: break;
    }
  }
}

// Entry point for all control callbacks. Each case reads the new value from its control, applies
// it to the model and then refreshes every strip that may show it. Cases that record an undoable
// operation do nothing without a recorder, while lock and transposition are set on the instrument
// directly.
void TConsoleStrip::OnControl(int column, int code, int position) {
  CMidiInstrument& instrument = *m_row.instrument;
  CMidi& midi = Midi();
  COperationManager* recorder = midi.GetOperationRecorder();
  switch (column) {
    case kColVoice: {
      CStaff* staff = instrument.GetStaff();
      const IPropertiesOwner* settings = midi.GetProgramSettings();
      // The colour can be edited only with a score, a staff for this instrument and a display mode
      // of 2 in the low two bits of the view flags. Otherwise the user gets a message and nothing
      // changes.
      const bool colourByPart =
          midi.GetScore() && staff && settings &&
          (settings->GetSettingDword(nv::opt::kScoreViewDisplayFlags) & 3) == 2;
      if (!colourByPart) {
        AfxMessageBox(IDS_VOICE_COLOR_MODE_ONLY, MB_ICONERROR);
        return;
      }
      CNVColorDlg dialog(instrument.GetColour(), &m_panel);
      // The tests run left to right, so the change is attempted only after OK, with a different
      // colour and a recorder. If it is refused, no view is updated.
      if (dialog.DoModal() != IDOK || dialog.GetColor() == instrument.GetColour() || !recorder ||
          !ChangeConsoleVoiceColour(midi, *recorder, instrument, dialog.GetColor()))
        return;
      UpdateViews();
      RefreshConsoleStrips(nullptr, kColVoice, kColVoice);
      return;
    }
    case kColName: {
      auto* edit = static_cast<QLineEdit*>(m_controls[kColName]);
      auto* hidden = static_cast<QLabel*>(m_controls[kColNameStatic]);
      const std::string name = edit->text().toStdString();
      // The hidden label holds the name as last refreshed. After a rename the refresh below brings
      // both into line, so a second editingFinished for the same text ends here.
      if (!hidden || name == hidden->text().toStdString() || !recorder) return;
      RenameConsoleTrack(*recorder, *m_row.track, name);
      RefreshConsoleStrips(nullptr, kColName, kColName);
      UpdateViews();
      return;
    }
    case kColChannel:
    case kColPort: {
      auto* combo = static_cast<CMCComboBox*>(m_controls[column]);
      const int selection = combo->GetCurSel();
      // Start from the instrument's present port and channel and replace the one whose combo
      // changed; choosing the current value again ends at the comparison below.
      int port = instrument.GetPort();
      int channel = instrument.GetChannel();
      if (column == kColChannel)
        channel = selection;
      else
        port = static_cast<int>(combo->GetItemData(selection));
      if (port == instrument.GetPort() && channel == instrument.GetChannel()) return;
      if (CMidiPortManager* ports = CMidiPortManager::GetInstance())
        ports->MoveInstrument(&instrument, port, channel);
      UpdateViews();
      RefreshTrackStrips(m_row.track, &instrument, kColNameStatic, kColTransposition);
      // The move may have turned a melodic instrument into a drum one or back, and then the
      // program list needs the other set of names.
      if (instrument.IsDrum() != m_wasDrum) {
        m_wasDrum = instrument.IsDrum();
        FillInstrumentNames();
      }
      // For a soloed instrument, mute and solo are reread in every row, not just in this one.
      if (instrument.IsSolo()) RefreshConsoleStrips(nullptr, kColMute, kColSolo);
      return;
    }
    case kColLock:
      instrument.SetLocked(static_cast<CMCCheckBox*>(m_controls[kColLock])->IsChecked());
      return;
    case kColProgram: {
      if (!recorder) return;
      const int program = static_cast<CMCComboBox*>(m_controls[kColProgram])->GetCurSel();
      instrument.ChangeProgram(*recorder, program);
      // During playback the new program takes effect at once: sounding notes are stopped before
      // the setup is sent, so none hangs on across the change. When stopped, the current program
      // is instead read back from the track at position 0.
      if (IsPlaying()) {
        instrument.SetCurrentProgram(static_cast<uint8_t>(program));
        SendAllNotesOff(instrument);
        instrument.SendSetup();
      } else {
        instrument.ReadProgramAt(m_row.track, 0);
      }
      RefreshConsoleStrips(&instrument, kColChannel, kColProgram);
      UpdateViews();
      return;
    }
    case kColMute:
      ApplyConsoleMute(midi, instrument,
                       static_cast<CMCCheckBox*>(m_controls[kColMute])->IsChecked(), IsPlaying());
      // Mute and solo are reread together and for all rows, because this row's switch is not the
      // only one that may need to change.
      RefreshConsoleStrips(nullptr, kColMute, kColSolo);
      return;
    case kColSolo:
      ApplyConsoleSolo(midi, instrument,
                       static_cast<CMCCheckBox*>(m_controls[kColSolo])->IsChecked(), IsPlaying());
      RefreshConsoleStrips(nullptr, kColMute, kColSolo);
      return;
    case kColVolume:
    case kColPan: {
      // The standard MIDI controller numbers: 7 is channel volume, 10 is pan.
      const int controller = column == kColVolume ? 7 : 10;
      bool recorded = false;
      const int value = ApplyConsoleController(recorder, instrument, controller, code, position,
                                               IsPlaying(), &recorded);
      // The bar follows the value that was actually applied, which need not be the position it
      // sent.
      static_cast<CMCScrollBar*>(m_controls[column])->SetPos(value);
      // The number label is found as the next column, so each text column must directly follow its
      // bar in the column order.
      if (auto* text = static_cast<QLabel*>(m_controls[column + 1]))
        text->setNum(column == kColVolume ? value : value - 64);
      // While stopped, steps that record nothing update just this strip; other rows on the same
      // channel and port follow once a value is recorded. During playback they follow every step.
      if (IsPlaying() || recorded) RefreshConsoleStrips(&instrument, column, column + 1);
      if (recorded) UpdateViews();
      return;
    }
    case kColTransposition: {
      auto* combo = static_cast<CMCComboBox*>(m_controls[kColTransposition]);
      instrument.SetTransposition(static_cast<int>(combo->GetItemData(combo->GetCurSel())));
      // Notes already sounding have the old pitch, so they are ended before the setup is sent
      // again.
      if (IsPlaying()) {
        SendAllNotesOff(instrument);
        instrument.SendSetup();
      }
      RefreshConsoleStrips(&instrument, kColTransposition, kColTransposition);
      return;
    }
    default: return;
  }
}

// --- CTrPlDlg

CTrPlDlg::CTrPlDlg(CMidi* midi, QWidget* parent) : CDialog(kTemplateId, parent), m_pMidi(midi) {
  // Makes the dialog a plain child widget, embedded in its parent instead of being a window of its
  // own.
  setWindowFlags(Qt::Widget);
  Panels().insert(this);
}

CTrPlDlg::~CTrPlDlg() {
  // Leave the registry first, so that no refresh can reach a panel whose rows are going. The
  // strips then delete their controls while the panel is still whole, and QWidget's destructor
  // finds only the remaining children.
  Panels().erase(this);
  m_rows.clear();
}

bool CTrPlDlg::CreatePanel() {
  if (!Create()) return false;
  return OnInitDialog();
}

// Measures the template's row, whose controls must have consecutive ids from kFirstId in column
// order. They serve as a ruler only and are hidden afterwards. Strips are made here without
// controls. Fails if the first template control is missing.
bool CTrPlDlg::OnInitDialog() {
  const QColor face = palette().color(QPalette::Button);
  m_bandColours[0] = ShiftColor(QColorToColorRef(face), 10);
  m_bandColours[1] = ShiftColor(QColorToColorRef(face), -5);
  QWidget* first = GetDlgItem(kFirstId);
  if (!first) return false;
  const int left = first->geometry().left();
  int right = left;
  int bottom = 0;
  for (int c = 0; c < kConsoleColumns; ++c) {
    QWidget* control = GetDlgItem(kFirstId + c);
    if (!control) continue;
    const QRect place = control->geometry();
    m_layout[c] = {c, place.left() - left, place.width()};
    // QRect::right() and bottom() name the last pixel inside, hence the + 1 for an outer edge.
    right = std::max(right, place.right() + 1);
    bottom = std::max(bottom, place.bottom() + 1);
    control->hide();
  }
  // A quarter of the row's height is added as spacing: a bottom of 20 gives a pitch of 25.
  m_rowPitch = bottom + bottom / 4;
  m_rowRect = QRect(left, 0, right - left, m_rowPitch);
  if (m_pMidi) {
    QRect row = m_rowRect;
    for (const TConsoleRow& entry : CollectConsoleRows(*m_pMidi)) {
      m_rows.push_back(std::make_unique<TConsoleStrip>(*this, entry, row));
      row.translate(0, m_rowPitch);
    }
  }
  // With a pitch of 25, four rows give 100 plus a margin of 25 / 6 = 4, so 104; an empty panel
  // keeps half a pitch, 12.
  const int height = std::max(static_cast<int>(m_rows.size()) * m_rowPitch, m_rowPitch / 2);
  setFixedHeight(height + (m_rows.empty() ? 0 : m_rowPitch / 6));
  setMinimumWidth(m_rowRect.right() + 2);
  return true;
}

// Creates the controls of the rows between top and bottom, in panel coordinates, and leaves
// existing ones alone. With a pitch of 25 and ten rows, 60 to 130 covers rows 2 to 5.
void CTrPlDlg::ShowRows(int top, int bottom) {
  if (m_rowPitch <= 0 || m_rows.empty()) return;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // No more than a screenful is created per call, however large the range asked for.
  if (screen) bottom = std::min(bottom, top + screen->availableGeometry().height());
  const int rows = static_cast<int>(m_rows.size());
  const int first = std::clamp(top / m_rowPitch, 0, rows);
  // Using first as the lower bound makes an inverted range create nothing.
  const int end = std::clamp(bottom / m_rowPitch + 1, first, rows);
  for (int i = first; i < end; ++i) {
    TConsoleStrip& strip = *m_rows[static_cast<size_t>(i)];
    if (strip.IsCreated()) continue;
    strip.Create(m_layout);
    // Has to follow Create, as the colour is handed to the controls themselves.
    strip.SetBandColor(m_bandColours[strip.GetBand()]);
  }
}

// Both filters are optional and combine; null lets every row through. Rows are compared by channel
// and port, so several can match one instrument.
void CTrPlDlg::RefreshStrips(const CMidiInstrument* instrument, int first, int last,
                             const CMidiTrack* track) {
  for (const auto& row : m_rows) {
    if (track && row->GetTrack() != track) continue;
    if (instrument && !row->GetInstrument()->SameChannelPort(instrument)) continue;
    row->Refresh(first, last);
  }
}

void CTrPlDlg::SetRecordArmed(bool armed) {
  if (armed == m_armed) return;
  m_armed = armed;
  if (armed) return;
  // Rows that haven't been created yet have no combo, hence the null test.
  for (const auto& row : m_rows)
    if (QWidget* combo = row->GetControl(kColTransposition)) combo->setEnabled(true);
}

// Paints the bands behind the strips. Their alternation must agree with each strip's GetBand,
// which picks the colour of the combos and bars lying on them.
void CTrPlDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Bands: one per track; each boundary a third of the way from the upper
  // band's last row to the next row's top.
  int top = 0;
  int band = 0;
  // The gap used below the last track when there is no earlier boundary to take it from, as with a
  // single track.
  int lastGap = 5;
  size_t i = 0;
  while (i < m_rows.size()) {
    size_t j = i;
    while (j + 1 < m_rows.size() && m_rows[j + 1]->GetTrack() == m_rows[i]->GetTrack()) ++j;
    const int lastBottom = m_rows[j]->GetRect().top() + m_rowPitch * 4 / 5;
    int bottom;
    if (j + 1 < m_rows.size()) {
      const int nextTop = m_rows[j + 1]->GetRect().top();
      // Lies two thirds of the way down the gap. With a pitch of 25, a last row at 25 and the next
      // at 50, lastBottom is 45 and the boundary is (45 + 100) / 3 = 48; lastGap becomes 3 and is
      // used again below the final track.
      bottom = (lastBottom + 2 * nextTop) / 3;
      lastGap = bottom - lastBottom;
    } else {
      bottom = lastBottom + lastGap;
    }
    painter.fillRect(QRect(0, top, width(), bottom - top), ColorRefToQColor(m_bandColours[band]));
    top = bottom;
    band = 1 - band;
    i = j + 1;
  }
  // The rest of the panel continues the alternation; the maximum guards against a negative height
  // when the bands already reach the lower edge.
  painter.fillRect(QRect(0, top, width(), std::max(height() - top, 0)),
                   ColorRefToQColor(m_bandColours[band]));
}

void CTrPlDlg::keyPressEvent(QKeyEvent* event) {
  // The installed key handler goes first; a true result ends the event, otherwise the dialog
  // handles the key.
  if (m_keys && m_keys(event->key())) return;
  CDialog::keyPressEvent(event);
}

// A left press on the panel's free area starts dragging the whole console window. The mouse is
// grabbed so that moves keep coming when the pointer leaves the panel, and mouseReleaseEvent must
// release it.
void CTrPlDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_dragging = true;
  m_dragPoint = event->globalPosition().toPoint();
  grabMouse();
}

void CTrPlDlg::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  // Global coordinates are needed because the panel moves along with the window, which would shift
  // local ones. Each step moves the window by the distance since the previous event.
  const QPoint point = event->globalPosition().toPoint();
  QWidget* console = window();
  console->move(console->pos() + point - m_dragPoint);
  m_dragPoint = point;
}

void CTrPlDlg::mouseReleaseEvent(QMouseEvent*) {
  if (!m_dragging) return;
  m_dragging = false;
  releaseMouse();
}
