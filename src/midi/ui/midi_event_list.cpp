/*
 * Shows the events of one MIDI track as a table in a form and turns buttons, check boxes and menu
 * commands into edits of that track. BuildForm makes the widgets from a dialog template and wires
 * the list box's callbacks to this view. OnInitialUpdate then gives the list box its value mode
 * and track, lays out the form and fills the rows. Buttons and menu both end in
 * OnEventListCommand, which passes unknown commands to the shared handler. m_pTrack is the track
 * shown, and m_pListBox stays null when the template cannot be loaded.
 */
#include "midi/ui/midi_event_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "app/notevander4_app.h"
#include "app/ui/child_frame.h"
#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/conversion/midi_quantizer.h"
#include "midi/model/midi.h"
#include "midi/model/midi_clipboard.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_track_event.h"
#include "midi/ui/midi_event_dialog.h"
#include "midi/ui/midi_event_list_box.h"
#include "midi/ui/midi_paste_dialog.h"
#include "midi/ui/midi_selection_dialog.h"
#include "midi/ui/midi_velocity_duration_dialog.h"
#include "midi/ui/new_event_dialog.h"
#include "model/score.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/ui/dialog.h"

namespace {

// Button ids double as command numbers: BuildForm sends the id of a clicked button straight to
// OnEventListCommand, which handles it beside the menu commands.
enum : int {
  kListPreviousTrack = 32807,
  kListNextTrack = 32808,
  kListNewButton = 20901,
  kListDeleteButton = 20905,
  kListApplyButton = 20900,
  kListCancelButton = 20904,
  kListScrollWhenPlaying = 1109,
  kListNotesOnBox = 20920,
  kListNotesOffBox = 20921,
  kListControlBox = 20922,
  kListMetaBox = 20923,
  kListSysExBox = 20924,
  kListOtherHeader = 20912,
  kListTableBox = 20891,
};

enum : uint32_t {
  kListEditUndo = 57643,
  kListEditRedo = 57644,
  kListEditSelectAll = 57642,
  kListEditCopy = 57634,
  kListEditCut = 57635,
  kListEditDelete = 57632,
  kListEditPaste = 57637,
  kListPasteSpecial = 22457,
  kListVelocityDuration = 22465,
  kListDeleteTrack = 22460,
  kListFileSettings = 22418,
};

// The header frames of the ten columns, in column order.
constexpr int kEventListHeaders[CMidiEventListBox::kColumns] = {20907, 20908, 20909, 20910, 20911,
                                                                20912, 20927, 20929, 20931, 20933};
// The captions Copy writes first.
constexpr int kEventListCaptions[] = {20913, 20914, 20915, 20916, 20917, 20918};

// Ties a check box to the row filter bits it switches. UpdateFilterBoxes reads the table from bits
// to boxes and OnFilterBox from box to bits, so a new filter box needs just its id and an entry
// here.
struct TEventListFilterBox {
  int id;
  uint16_t bits;
};
constexpr TEventListFilterBox kEventListFilterBoxes[] = {
    {kListNotesOnBox, nv::midi_row_filter::kNoteOn},
    {kListNotesOffBox, nv::midi_row_filter::kNoteOff},
    {kListControlBox, nv::midi_row_filter::kControlGroup},
    {kListMetaBox, nv::midi_row_filter::kMeta},
    {kListSysExBox, nv::midi_row_filter::kSysEx},
};

// Callers pass the result of GetMidiDocument() unchecked, so a null document is accepted and
// nothing happens.
void UpdateEventListDocumentViews(CNotevander4Doc* document) {
  if (document) document->UpdateAllViews(nullptr, nv::midi_update::kRefreshAll);
}

}  // namespace

CMidiEventList::CMidiEventList(CNotevander4Doc* document, QWidget* parent)
    : CMidiFormView(document, parent) {
  BuildForm();
}

// Makes one child widget per template control and files it in m_controls under its id. Control
// kinds without a case below are skipped. Without a template the form stays empty and m_pListBox
// is not set.
void CMidiEventList::BuildForm() {
  const nv::TDialogTemplate* form = nv::LoadDialogTemplate(kFormId);
  if (!form) return;
  const QFont font = DialogFont(*form);
  setFont(font);
  const QSize units = DialogBaseUnits(font);
  // Template rectangles are in dialog units, a quarter of the base width and an eighth of the base
  // height, and the base units come from the font set above. With base units of 6 by 13, left 40
  // becomes 40 * 6 / 4 = 60 pixels and top 16 becomes 16 * 13 / 8 = 26.
  auto toPixels = [&](const CRect& r) {
    return QRect(r.left * units.width() / 4, r.top * units.height() / 8,
                 r.Width() * units.width() / 4, r.Height() * units.height() / 8);
  };
  for (const nv::TDialogControl& control : form->controls) {
    QWidget* widget = nullptr;
    const QString text = QString::fromStdString(control.text);
    switch (control.kind) {
      case nv::DialogControlKind::kButton: {
        auto* button = new QPushButton(text, this);
        const int id = control.id;
        connect(button, &QPushButton::clicked, this,
                [this, id] { OnEventListCommand(static_cast<uint32_t>(id)); });
        widget = button;
        break;
      }
      case nv::DialogControlKind::kCheckBox: {
        auto* box = new QCheckBox(text, this);
        const int id = control.id;
        // clicked is emitted for the user's clicks but not for setChecked, so UpdateFilterBoxes
        // can set the boxes without coming back through OnFilterBox.
        connect(box, &QCheckBox::clicked, this, [this, id] { OnFilterBox(id); });
        widget = box;
        break;
      }
      case nv::DialogControlKind::kLeftText:
        widget = new QLabel(text, this);
        widget->setAttribute(Qt::WA_TranslucentBackground);
        break;
      case nv::DialogControlKind::kCustom:
        if (control.id == kListTableBox) {
          m_pListBox = new CMidiEventListBox(this);
          widget = m_pListBox;
        } else {
          // The other custom controls become plain boxes. The column headers are looked up among
          // the form's controls later, and their geometry gives the list box its column edges.
          auto* frame = new QFrame(this);
          frame->setFrameShape(QFrame::Box);
          widget = frame;
        }
        break;
      default: break;
    }
    if (!widget) continue;
    widget->setGeometry(toPixels(control.rect));
    widget->setVisible((control.flags & nv::kControlHidden) == 0);
    widget->setEnabled((control.flags & nv::kControlDisabled) == 0);
    // If two controls share an id, the later one is the one GetControl finds. The earlier one
    // still shows as a child of the form.
    m_controls[control.id] = widget;
  }
  // Runs after the loop because it measures with the list box and moves header controls that must
  // already exist.
  WidenTypeColumn();
  // The labels stand over their frames.
  for (int id : kEventListCaptions)
    if (QWidget* label = GetControl(id)) label->raise();
  if (m_pListBox) {
    // A selection made in the table is passed on to the other MIDI views, with this view named as
    // the sender.
    m_pListBox->selectionChanged = [this] {
      if (CNotevander4Doc* document = GetMidiDocument())
        document->NotifyMidiViews(this, nv::midi_update::kSelectionChanged, nullptr);
    };
    m_pListBox->scrolledToTime = [this](int32_t tick) { SyncOtherViews(tick); };
    // kind goes in as the dialog's preset. kind and subType are written back only after OK, so a
    // cancelled dialog leaves the caller's values as they were.
    m_pListBox->askNewEvent = [this](const TMidiNewEventMask& mask, uint32_t& kind,
                                     int32_t& subType) {
      CNewEventDialog dialog(this);
      dialog.kindMask = mask.mask;
      dialog.kind = kind;
      dialog.scorePresent = mask.scorePresent;
      dialog.masterTrack = mask.masterTrack;
      if (dialog.DoModal() != IDOK) return false;
      kind = dialog.kind;
      subType = dialog.subType;
      return true;
    };
    m_pListBox->editEventInDialog = [this](CMidiTrackEvent& event) {
      CMidiEventDialog dialog(event, this);
      return dialog.DoModal() == IDOK;
    };
  }
}

// The form's type column is narrower than the longest kind name in the
// row font ("End of System Exclusive", the long controller names): the
// column grows to it and the headers right of it move along.
void CMidiEventList::WidenTypeColumn() {
  QWidget* type = GetControl(kEventListHeaders[0]);
  if (!type || !m_pListBox) return;
  int needed = 0;
  for (const std::string& name : GetAllTypeColumnNames())
    needed = std::max(needed, m_pListBox->ColumnWidthFor(name));
  const QRect frame = type->geometry();
  // If the longest name needs 130 pixels and the frame has 90, extra is 40, and a header that
  // starts at 200 moves to 240. A frame that is already wide enough changes nothing.
  const int extra = needed - frame.width();
  if (extra <= 0) return;
  for (const auto& [id, widget] : m_controls) {
    const QRect r = widget->geometry();
    // A control belongs to the header row when its top edge lies within the height of the type
    // frame. This takes in captions as well as frames, so a caption moves together with its
    // column, while controls above or below stay in place.
    const bool inHeaderRow = r.top() >= frame.top() && r.top() <= frame.bottom();
    if (widget != m_pListBox && inHeaderRow && r.left() > frame.right())
      widget->move(r.left() + extra, r.top());
  }
  type->resize(needed, frame.height());
}

QWidget* CMidiEventList::GetControl(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// The list box must have the new track before RebuildAll refills it. A null track gives an empty
// title suffix.
void CMidiEventList::SetTrack(CMidiTrack* track) {
  m_pTrack = track;
  if (m_pListBox) m_pListBox->SetTrack(track);
  RebuildTitle();
  RebuildAll();
}

void CMidiEventList::OnInitialUpdate() {
  // Opening the view applies the stored snap again; it does not snap notes.
  OnMidiInitialUpdate();
  if (m_pListBox) {
    m_pListBox->SetValueMode(GetValueMode());
    m_pListBox->SetTrack(m_pTrack);
  }
  // LayoutControls returns at once until this is set, so resize events that come earlier leave the
  // template geometry alone. It therefore has to precede the call below.
  m_initialised = true;
  LayoutControls();
  SetColumnsFromHeaders();
  UpdateFilterBoxes();
  if (auto* box = dynamic_cast<QCheckBox*>(GetControl(kListScrollWhenPlaying)))
    box->setChecked(m_scrollWhenPlaying);
  if (m_pListBox) m_pListBox->Refill();
}

void CMidiEventList::SetColumnsFromHeaders() {
  if (!m_pListBox) return;
  std::vector<std::pair<int, int>> edges;
  for (int id : kEventListHeaders) {
    const QWidget* frame = GetControl(id);
    // A missing header counts as an empty rectangle and yields a column of width 0, so the later
    // columns keep their numbers.
    const QRect r = frame ? frame->geometry() : QRect();
    // The header frames are placed in form coordinates, while the list box takes its column edges
    // relative to its viewport.
    const QPoint left = m_pListBox->viewport()->mapFrom(this, r.topLeft());
    edges.push_back({left.x(), left.x() + r.width()});
  }
  // Column 5 is the header that LayoutControls stretches to the right border of the form, so its
  // frame runs on past the columns after it. The column is cut where column 6 starts: with a frame
  // from 300 to 900 and the next header at 380, it ends at 380.
  edges[5].second = edges[6].first;
  m_pListBox->SetColumnEdges(edges);
}

// A box shows as checked when at least one of its bits is set, whereas OnFilterBox sets or clears
// all of them together. For a box with bits 0x06 and a filter of 0x04 the check is on, and
// unchecking it leaves 0.
void CMidiEventList::UpdateFilterBoxes() {
  if (!m_pListBox) return;
  const uint16_t filter = m_pListBox->GetFilter();
  for (const TEventListFilterBox& box : kEventListFilterBoxes)
    if (auto* check = dynamic_cast<QCheckBox*>(GetControl(box.id)))
      check->setChecked((filter & box.bits) != 0);
}

void CMidiEventList::OnFilterBox(int id) {
  auto* check = dynamic_cast<QCheckBox*>(GetControl(id));
  if (!check) return;
  // This box is no row filter. It only sets the flag that ShowPlayTime tests, so the rows need no
  // refill.
  if (id == kListScrollWhenPlaying) {
    m_scrollWhenPlaying = check->isChecked();
    return;
  }
  if (!m_pListBox) return;
  for (const TEventListFilterBox& box : kEventListFilterBoxes) {
    if (box.id != id) continue;
    uint16_t filter = m_pListBox->GetFilter();
    filter = check->isChecked() ? static_cast<uint16_t>(filter | box.bits)
                                : static_cast<uint16_t>(filter & ~box.bits);
    m_pListBox->SetFilter(filter);
    m_pListBox->Refill();
  }
}

// Stretches the table and the header of column 5 to the form's right border, and the table to its
// bottom as well. The lower limit of 1 keeps sizes positive when the form is smaller than the
// table's offset. Left edges do not move and column 5 ends at column 6, so the column edges need
// no new calculation after a resize.
void CMidiEventList::LayoutControls() {
  if (!m_initialised || !m_pListBox) return;
  const QRect list = m_pListBox->geometry();
  m_pListBox->setGeometry(list.left(), list.top(), std::max(1, width() - list.left()),
                          std::max(1, height() - list.top()));
  if (QWidget* other = GetControl(kListOtherHeader)) {
    const QRect r = other->geometry();
    other->setGeometry(r.left(), r.top(), std::max(1, width() - r.left()), r.height());
  }
}

void CMidiEventList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutControls();
}

void CMidiEventList::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.fillRect(rect(), m_background);
}

// A press arrives here when no child widget has taken it, so clicking a free spot of the form
// clears the marks.
void CMidiEventList::mousePressEvent(QMouseEvent* event) {
  if (CMidi* midi = GetMidi()) midi->UnmarkAll(true);
  QWidget::mousePressEvent(event);
}

// ------------------------------------------------------------ updates

void CMidiEventList::OnMidiUpdate(IDocumentView* sender, int code, CHint* hint) {
  // Marks changed elsewhere are taken over into the table and the rows are refilled, without going
  // on to the base class. Without a track or list box the base class handles this code too.
  if (code == nv::midi_update::kSelectionChanged && m_pTrack && m_pListBox) {
    m_pListBox->SyncSelection();
    RebuildAll();
    return;
  }
  CMidiFormView::OnMidiUpdate(sender, code, hint);
}

void CMidiEventList::RebuildAll() {
  if (!m_pListBox) return;
  // The mode has to be set before the refill, so that the rows are made with the values of the
  // current mode.
  m_pListBox->SetValueMode(GetValueMode());
  m_pListBox->Refill();
}

void CMidiEventList::RebuildTitle() {
  SetFrameTitleSuffix(this, m_pTrack ? m_pTrack->GetDisplayName(false) : std::string());
}

void CMidiEventList::ShowPlayTime(const CPlayTimeHint& time) {
  if (!m_scrollWhenPlaying || !m_pTrack || !m_pListBox) return;
  const CMidi* midi = GetMidi();
  // Play positions are kept per part, so the track's part selects the entry. The index is -1
  // without a MIDI, and the range test below also covers a hint with fewer positions than parts.
  const int index = midi ? midi->GetPartIndex(m_pTrack->GetPart()) : -1;
  const auto& positions = time.GetPartPositions();
  if (index >= 0 && index < static_cast<int>(positions.size()))
    m_pListBox->ScrollToTime(positions[static_cast<size_t>(index)]);
}

// The counterpart of SyncOtherViews: follows a tick only if it belongs to the part of the shown
// track. Negative ticks are ignored.
void CMidiEventList::ScrollToTick(int32_t tick, int32_t partIndex) {
  const CMidi* midi = GetMidi();
  if (!m_pTrack || !m_pListBox || !midi || tick < 0 ||
      partIndex != midi->GetPartIndex(m_pTrack->GetPart()))
    return;
  m_pListBox->ScrollToTime(tick);
}

void CMidiEventList::SyncOtherViews(int32_t tick) {
  const CMidi* midi = GetMidi();
  if (!m_pTrack || !midi) return;
  SendSynchronize(tick, midi->GetPartIndex(m_pTrack->GetPart()));
}

// Moves to the next track, or to the previous one if there is none after it. With no neighbour
// left, the view and the list box both drop the track before the frame is asked to close.
void CMidiEventList::LeaveShownTrackOrPart() {
  CMidi* midi = GetMidi();
  CMidiTrack* other = nullptr;
  if (midi && m_pTrack) {
    other = midi->GetNextTrack(m_pTrack);
    if (!other) other = midi->GetPreviousTrack(m_pTrack);
  }
  if (other) {
    SetTrack(other);
    return;
  }
  m_pTrack = nullptr;
  if (m_pListBox) m_pListBox->SetTrack(nullptr);
  if (closeFrame) closeFrame();
}

void CMidiEventList::StepTrack(bool next) {
  CMidi* midi = GetMidi();
  if (!midi || !m_pTrack) return;
  CMidiTrack* track = next ? midi->GetNextTrack(m_pTrack) : midi->GetPreviousTrack(m_pTrack);
  // Past either end the stepping wraps round.
  if (!track) track = next ? midi->GetNextTrack(nullptr) : midi->GetPreviousTrack(nullptr);
  if (track) SetTrack(track);
}

// ------------------------------------------------------------ commands

void CMidiEventList::OnSnapCommand(int32_t command) {
  // The base class handles the command first, and the grid is read from the MIDI only afterwards.
  // The rest runs only when notated values are shown and the track has marks.
  CMidiView::OnSnapCommand(command);
  CMidi* midi = GetMidi();
  if (!m_pTrack || GetValueMode() != kNotatedValues || !m_pTrack->HasMarks() || !midi) return;
  COperationManager* manager = midi->GetOperationRecorder();
  if (!manager) return;
  m_pListBox->PrepareCommand();
  // SetRedraw returns the former state, and that state is put back at the end instead of plain
  // true. A caller that had already turned drawing off thus keeps it off.
  const bool redraw = m_pListBox->SetRedraw(false);
  manager->Begin(IDS_SNAP_NOTES);
  const int32_t grid = std::max(1, midi->GetSnapTicks());
  CMidiQuantizer quantizer;
  quantizer.mode = CMidiQuantizer::kLengthen;
  quantizer.markedOnly = true;
  // A third of the grid, but at least 1: a grid of 120 gives 40, and a grid of 2 would give 0 by
  // integer division and is raised to 1.
  quantizer.tolerance = std::max(1, grid / 3);
  quantizer.manager = manager;
  quantizer.QuantizeTrack(*m_pTrack, grid, grid);
  // A track with a staff has its measures written to the score and its part laid out again, while
  // one without a staff has its instruments assigned anew. Both happen before End, in the same
  // recorded step as the quantizing.
  if (m_pTrack->GetStaff()) {
    std::vector<CMidiMeasure*> measures;
    for (CMidiMeasure* m = m_pTrack->GetFirstMeasure(); m; m = m->GetNextMeasure())
      measures.push_back(m);
    WriteMidiMeasuresToScore(*manager, measures);
    m_pTrack->GetPart()->RelayoutScorePart();
    m_pTrack->GetPart()->RelayoutScorePart();
  } else {
    m_pTrack->ReassignInstruments(*manager);
  }
  manager->End();
  UpdateEventListDocumentViews(GetMidiDocument());
  m_pListBox->SetRedraw(redraw);
}

void CMidiEventList::OpenSelectionDialog() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  CMidiSelectionDialog dialog(*midi, this);
  dialog.preselectedTrack = m_pTrack;
  dialog.DoModal();
}

bool CMidiEventList::AskPaste(CMidiPart& part, TMidiPasteChoice& choice) {
  return AskMidiPasteChoice(this, part, choice);
}

bool CMidiEventList::AskVelocityDuration(int32_t& velocityPercent, int32_t& durationPercent) {
  return AskMidiVelocityDuration(this, velocityPercent, durationPercent);
}

// A missing caption label adds an empty string, so the captions after it keep their places.
std::string CMidiEventList::GetCopyText() const {
  std::vector<std::string> captions;
  for (int id : kEventListCaptions) {
    const auto* label = dynamic_cast<const QLabel*>(GetControl(id));
    captions.push_back(label ? label->text().toStdString() : std::string());
  }
  return MidiRowsCopyText(
      captions, m_pListBox ? m_pListBox->GetSelectedEvents() : std::vector<CMidiTrackEvent*>{});
}

bool CMidiEventList::CopyTrack() {
  // The text goes to the system clipboard only after the base class has copied and if rows are
  // selected. Otherwise the text already there stays.
  if (!CMidiPerTrackView::CopyTrack()) return false;
  if (!m_pListBox || m_pListBox->GetSelectedRows().empty()) return false;
  QApplication::clipboard()->setText(QString::fromStdString(GetCopyText()));
  return true;
}

bool CMidiEventList::OnMenuCommand(uint32_t command) {
  // While a text field has the focus, these three commands act on its text and not on the events
  // of the track.
  if (command == kListEditCopy || command == kListEditCut || command == kListEditPaste) {
    // The focus within the window whose menu sent the command.
    QWidget* focus = window()->focusWidget();
    auto* edit = qobject_cast<QLineEdit*>(focus);
    // lineEdit() is null for a combo box that is not editable, and the command then goes to the
    // events as usual.
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && !edit) edit = combo->lineEdit();
    if (edit && focus != this) {
      if (command == kListEditCopy)
        edit->copy();
      else if (command == kListEditCut)
        edit->cut();
      else
        edit->paste();
      return true;
    }
  }
  return OnEventListCommand(command);
}

bool CMidiEventList::OnUpdateMenuCommand(uint32_t command, bool& enabled, bool& checked) const {
  if (OnUpdateEventListCommand(command, enabled)) return true;
  // The shared commands of the MIDI views stay enabled where the form only
  // shows their check.
  enabled = true;
  return CMidiFormView::OnUpdateCommand(command, enabled, checked);
}

// True means the command belongs to this list and enabled has been set. False leaves enabled
// untouched, and OnUpdateMenuCommand asks the shared handler. Copy needs just a selection, while
// cut, delete and velocity/duration need notated values too.
bool CMidiEventList::OnUpdateEventListCommand(uint32_t command, bool& enabled) const {
  const bool notated = GetValueMode() == kNotatedValues;
  const bool selection = m_pListBox && !m_pListBox->GetSelectedRows().empty();
  CNotevander4Doc* document = GetMidiDocument();
  const CMidi* midi = GetMidi();
  switch (command) {
    case kListNewButton:
    case kListDeleteButton:
    case kListApplyButton:
    case kListCancelButton:
    case kListEditSelectAll: enabled = true; return true;
    case kListEditUndo: enabled = document && document->GetUndoHistory().CanUndo(); return true;
    case kListEditRedo: enabled = document && document->GetUndoHistory().CanRedo(); return true;
    case kListEditCopy: enabled = selection; return true;
    case kListEditCut:
    case kListEditDelete:
    case kListVelocityDuration: enabled = notated && selection; return true;
    case kListEditPaste:
    case kListPasteSpecial: {
      // Paste depends on the MIDI clipboard. Text that CopyTrack put on the system clipboard does
      // not count here.
      const CMidiClipboard* clipboard = GetClipboard();
      enabled = notated && clipboard && !clipboard->IsEmpty();
      return true;
    }
    case kListDeleteTrack:
      enabled = m_pTrack && m_pTrack->GetPart() && m_pTrack->GetPart()->CanDeleteTrack(m_pTrack);
      return true;
    case kListPreviousTrack:
      enabled = m_pTrack && midi && midi->GetPreviousTrack(m_pTrack);
      return true;
    case kListNextTrack: enabled = m_pTrack && midi && midi->GetNextTrack(m_pTrack); return true;
    default: return false;
  }
}

// True means the command was taken, even if a condition such as the value mode kept it from doing
// anything. This stops a refused command from reaching the shared handler. Without a list box no
// command is taken at all.
bool CMidiEventList::OnEventListCommand(uint32_t command) {
  CNotevander4Doc* document = GetMidiDocument();
  CMidiEventListBox* box = m_pListBox;
  if (!box) return false;
  const bool notated = GetValueMode() == kNotatedValues;
  auto withoutRedraw = [box](const std::function<void()>& action) {
    const bool redraw = box->SetRedraw(false);
    action();
    box->SetRedraw(redraw);
  };
  switch (command) {
    case kListNewButton: box->NewEvent(); return true;
    case kListDeleteButton:
    case kListEditDelete:
      // The menu command is held back outside notated values. The form's Delete button has no such
      // condition, which matches its entry in OnUpdateEventListCommand.
      if (command == kListEditDelete && !notated) return true;
      box->PrepareCommand();
      withoutRedraw([&] {
        box->SetBusy(true);
        DeleteMarked();
        box->SetBusy(false);
      });
      return true;
    case kListApplyButton: box->FinishEdit(true); return true;
    case kListCancelButton: box->FinishEdit(false); return true;
    case kListEditUndo:
    case kListEditRedo:
      if (!document) return true;
      if (command == kListEditUndo)
        document->GetUndoHistory().Undo();
      else
        document->GetUndoHistory().Redo();
      // The undone or redone step may have touched the score, so a score the document owns is laid
      // out before the views refresh.
      if (document->OwnsScore() && document->GetScore())
        document->GetScore()->RelayoutParts(nullptr);
      UpdateEventListDocumentViews(document);
      return true;
    case kListEditSelectAll:
      box->SelectAllRows();
      if (document) document->UpdateAllViews(this, nv::midi_update::kSelectionChanged);
      return true;
    case kListEditCopy: CopyTrack(); return true;
    case kListEditCut:
      if (!notated) return true;
      box->PrepareCommand();
      withoutRedraw([&] { CutMarked(); });
      return true;
    case kListEditPaste:
    case kListPasteSpecial: {
      if (!notated) return true;
      box->PrepareCommand();
      const CMidiTrackEvent* current = box->GetCurrentEvent();
      // Pasting starts at the current event, or at tick 0 when no event is current, as in an empty
      // track.
      const int32_t tick = current ? current->GetAbsoluteTick() : 0;
      withoutRedraw([&] {
        if (command == kListEditPaste)
          PasteAt(tick);
        else
          PasteSpecialCommand(tick);
      });
      return true;
    }
    case kListVelocityDuration:
      if (!notated) return true;
      box->PrepareCommand();
      withoutRedraw([&] { VelocityDurationCommand(); });
      return true;
    case kListDeleteTrack: {
      COperationManager* manager = GetMidi() ? GetMidi()->GetOperationRecorder() : nullptr;
      if (!m_pTrack || !manager || !m_pTrack->GetPart()->CanDeleteTrack(m_pTrack)) return true;
      m_pTrack->Delete(*manager);
      // The views are refreshed before the frame closes. closeFrame comes last because the view
      // should not be used once its frame is closing.
      UpdateEventListDocumentViews(document);
      if (closeFrame) closeFrame();
      return true;
    }
    case kListPreviousTrack: StepTrack(false); return true;
    case kListNextTrack: StepTrack(true); return true;
    case kListFileSettings:
      if (m_pTrack) EditFileSettings(m_pTrack->GetPart(), m_pTrack);
      return true;
    default: return OnCommand(command);
  }
}

CMidiEventListFrame::CMidiEventListFrame(CNotevander4Doc& document, QWidget* parent)
    : CChildFrame(document, parent), m_pView(new CMidiEventList(&document, this)) {
  setWidget(m_pView);
  // Activating the frame shows the palettes of the MIDI views.
  SetViewKind(CNotevander4App::kEventList);
  // Lets the view close its frame without knowing the frame's class. It is used after the shown
  // track has been deleted and when LeaveShownTrackOrPart finds no other track.
  m_pView->closeFrame = [this] { close(); };
}
