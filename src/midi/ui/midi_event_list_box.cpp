/*
 * Draws a track's events as a scrolling table and lays editors over the cells of a row that is
 * selected alone. The vertical scroll bar counts rows, not pixels, so its value is the top row
 * from which cell and editor positions are worked out. Clicks and caret keys end in OnSelChange,
 * which writes the selection into the events, applies an open edit and may begin the next.
 * m_pEdited, m_params and m_editors belong together: BeginEdit fills them and DestroyEditors
 * clears them. Applying an edit notifies the document's views, which may rebuild the rows, so a
 * row number held across EndEdit has to be looked up again.
 */
#include "midi/ui/midi_event_list_box.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

#include "app/notevander4_doc.h"
#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_track_event.h"
#include "midi/ui/midi_param_editors.h"

namespace {

// The columns as the form lays out its header frames, in pixels, for a box
// that has not been given the form's.
constexpr int kEventListDefaultEdges[CMidiEventListBox::kColumns][2] = {
    {0, 96},    {96, 156},  {156, 216}, {216, 276}, {276, 336},
    {336, 378}, {378, 420}, {420, 462}, {462, 504}, {504, 546}};

}  // namespace

CMidiEventListBox::CMidiEventListBox(QWidget* parent)
    : QAbstractScrollArea(parent), m_editors(kColumns, nullptr), m_params(kColumns) {
  m_rowFont = QFont("Arial");
  m_rowFont.setPixelSize(12);
  m_rowFont.setWeight(QFont::Light);
  setFont(m_rowFont);
  const QFontMetrics metrics(m_rowFont);
  m_rowHeight = metrics.height() + metrics.leading() + 2;
  m_margin = std::max(1, metrics.averageCharWidth());
  for (const auto& edge : kEventListDefaultEdges) m_columnEdges.push_back({edge[0], edge[1]});
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(true);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Base, m_normalColor);
  palette.setColor(QPalette::Window, m_normalColor);
  viewport()->setPalette(palette);
  // One step of the bar is one row.
  verticalScrollBar()->setSingleStep(1);
}

CMidiEventListBox::~CMidiEventListBox() {
  DestroyEditors();
}

// The margin counts twice, as paintEvent insets the text on both sides: a text of 50 pixels with a
// margin of 6 needs a column of 62.
int CMidiEventListBox::ColumnWidthFor(const std::string& text) const {
  return QFontMetrics(m_rowFont).horizontalAdvance(QString::fromStdString(text)) + 2 * m_margin;
}

void CMidiEventListBox::SetTrack(CMidiTrack* track) {
  // Setting the same track again leaves an open edit alone. For another track the editors go
  // first, unapplied, because m_pEdited points to an event of the old one. The selection flags and
  // the scroll range are not touched here; Refill brings them in line.
  if (track != m_rows.GetTrack()) {
    DestroyEditors();
    m_rows.SetTrack(track);
  }
}

void CMidiEventListBox::SetColumnEdges(const std::vector<std::pair<int, int>>& edges) {
  m_columnEdges = edges;
  // CellRect indexes this list by column without a check, so it must hold kColumns entries. Edges
  // beyond that are dropped, and a column without edges gets {0, 0}, which CellRect draws one
  // pixel wide.
  m_columnEdges.resize(kColumns, {0, 0});
  viewport()->update();
}

bool CMidiEventListBox::SetRedraw(bool redraw) {
  // The old state is returned so that calls can nest: a Refill that runs inside FinishEdit puts
  // back "off" and leaves it to FinishEdit to turn drawing on.
  const bool previous = m_redraw;
  m_redraw = redraw;
  viewport()->setUpdatesEnabled(redraw);
  if (redraw) viewport()->update();
  return previous;
}

bool CMidiEventListBox::IsTrackEditable() const {
  const CMidiTrack* track = GetTrack();
  return track && track->IsEditable();
}

void CMidiEventListBox::UpdateAllViews() {
  // Without a track, a model or a document there is nobody to tell and nothing happens. The
  // program's own document takes the update through its general view call, other documents through
  // their MIDI notification.
  CMidi* midi = GetTrack() ? GetTrack()->GetMidi() : nullptr;
  IScoreDocument* document = midi ? midi->GetDocument() : nullptr;
  if (auto* own = dynamic_cast<CNotevander4Doc*>(document))
    own->UpdateAllViews(nullptr, nv::midi_update::kRefreshAll);
  else if (document)
    document->NotifyMidiViews(nv::midi_update::kRefreshAll, nullptr);
}

// ------------------------------------------------------------ rows

void CMidiEventListBox::Refill() {
  // Read before the rows change, since the new scroll range may clamp the bar's value.
  const int top = GetTopRow();
  const bool redraw = SetRedraw(false);
  m_rows.Refill();
  // Sized here as well as in SyncSelection, which returns early without a track and would leave
  // the flags at the old row count.
  m_selected.assign(static_cast<size_t>(m_rows.GetRowCount()), 0);
  // The caret stays inside the list: at row 4 with 3 rows left it goes to row 2, and with none
  // left to -1.
  if (m_caret >= m_rows.GetRowCount()) m_caret = m_rows.GetRowCount() - 1;
  if (m_pEdited) {
    const int row = m_rows.FindRow(m_pEdited, m_caret);
    if (row < 0) {
      DestroyEditors();
    } else {
      // The params remember the value mode they were made in. After a change of mode the edit is
      // dropped unapplied, and BeginEdit opens a new one only in mode 1.
      bool modeChanged = false;
      for (const auto& param : m_params)
        if (param && param->GetNotated() != GetValueMode()) modeChanged = true;
      if (modeChanged) {
        EndEdit(false);
        BeginEdit(row);
      }
    }
  }
  SyncSelection();
  UpdateScrollRange();
  // Has to follow UpdateScrollRange, because the bar clamps a value to the range it has at that
  // moment.
  if (top >= 0 && top < m_rows.GetRowCount()) SetTopRow(top);
  SetRedraw(redraw);
}

void CMidiEventListBox::SyncSelection() {
  if (!GetTrack()) return;
  m_selected.assign(static_cast<size_t>(m_rows.GetRowCount()), 0);
  for (int row = 0; row < m_rows.GetRowCount(); ++row)
    m_selected[static_cast<size_t>(row)] = m_rows.GetEvent(row)->IsSelected() ? 1 : 0;
  viewport()->update();
}

int CMidiEventListBox::VisibleRowCount() const {
  // Counts whole rows only, and at least one, so that paging moves even in a very low box: 100
  // pixels at 16 a row give 6.
  return std::max(1, viewport()->height() / std::max(1, m_rowHeight));
}

void CMidiEventListBox::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(VisibleRowCount());
  // The range ends at the last row, not at the last full page, so that ScrollToTime can bring any
  // row to the top: 50 rows give 0 to 49.
  bar->setRange(0, std::max(0, m_rows.GetRowCount() - 1));
}

int CMidiEventListBox::GetTopRow() const {
  return verticalScrollBar()->value();
}

void CMidiEventListBox::SetTopRow(int row) {
  verticalScrollBar()->setValue(row);
}

void CMidiEventListBox::ScrollToTime(int32_t tick) {
  const int row = m_rows.RowForTime(tick);
  if (row >= 0) SetTopRow(row);
}

int CMidiEventListBox::RowAt(int y) const {
  // With row 10 on top and rows of 16 pixels, y = 35 is row 10 + 2 = 12. Below the last row the
  // answer is -1.
  const int row = GetTopRow() + y / std::max(1, m_rowHeight);
  return row < m_rows.GetRowCount() ? row : -1;
}

CMidiTrackEvent* CMidiEventListBox::GetCurrentEvent() const {
  return m_pEdited ? m_pEdited : m_rows.GetEvent(m_caret);
}

std::vector<int> CMidiEventListBox::GetSelectedRows() const {
  std::vector<int> rows;
  for (size_t row = 0; row < m_selected.size(); ++row)
    if (m_selected[row]) rows.push_back(static_cast<int>(row));
  return rows;
}

std::vector<CMidiTrackEvent*> CMidiEventListBox::GetSelectedEvents() const {
  std::vector<CMidiTrackEvent*> events;
  for (int row : GetSelectedRows()) events.push_back(m_rows.GetEvent(row));
  return events;
}

// ------------------------------------------------------------ selection

void CMidiEventListBox::ClickRow(int row, Qt::KeyboardModifiers modifiers) {
  if (row < 0 || row >= m_rows.GetRowCount()) return;
  if (modifiers & Qt::ControlModifier) {
    // Flipping with ^= relies on the flags being exactly 0 or 1.
    m_selected[static_cast<size_t>(row)] ^= 1;
    m_anchor = row;
  } else if ((modifiers & Qt::ShiftModifier) && m_anchor >= 0) {
    // The range replaces the selection and the anchor stays put, so further Shift clicks start
    // from the same row: with the anchor at 3, a click on 6 selects 3 to 6 and a click on 1 then
    // selects 1 to 3.
    std::fill(m_selected.begin(), m_selected.end(), 0);
    for (int r = std::min(m_anchor, row); r <= std::max(m_anchor, row); ++r)
      m_selected[static_cast<size_t>(r)] = 1;
  } else {
    std::fill(m_selected.begin(), m_selected.end(), 0);
    m_selected[static_cast<size_t>(row)] = 1;
    m_anchor = row;
  }
  m_caret = row;
  OnSelChange(static_cast<int>(GetSelectedRows().size()));
}

// selectedBefore is the number of selected rows before partners join. One click on a note counts
// as 1 even when its partner row is then selected too, and so still opens the editors.
void CMidiEventListBox::OnSelChange(int selectedBefore) {
  const bool caretSelected =
      m_caret >= 0 && m_caret < static_cast<int>(m_selected.size()) && m_selected[m_caret];
  CMidiTrackEvent* caretEvent = m_rows.GetEvent(m_caret);
  if (selectedBefore > 0 && m_rows.ShowsNotePartners()) {
    // GetSelectedRows returns a copy, so rows added as partners during the loop are not visited
    // themselves.
    for (int row : GetSelectedRows()) {
      CMidiTrackEvent* event = m_rows.GetEvent(row);
      const int partner = m_rows.FindRow(MidiRowPartner(event), row);
      if (partner < 0) continue;
      m_selected[static_cast<size_t>(partner)] = 1;
      // A pair that holds the caret's event follows the caret row. With partners 4 and 9 selected,
      // Ctrl on row 4 clears it; row 9 would select it again as its partner, but here both end up
      // cleared.
      if (event == caretEvent || m_rows.GetEvent(partner) == caretEvent) {
        m_selected[static_cast<size_t>(row)] = caretSelected ? 1 : 0;
        m_selected[static_cast<size_t>(partner)] = caretSelected ? 1 : 0;
      }
    }
  }
  // The selection lives in the events, so that a rebuilt list keeps it.
  if (CMidiTrack* track = GetTrack()) {
    track->DeselectAll(false);
    for (CMidiTrackEvent* event : GetSelectedEvents()) event->Select();
  }
  MarkSelection();
  // Editors open only for a row that is selected alone and holds the caret.
  const bool singleRow = caretSelected && selectedBefore == 1;
  bool edit = singleRow;
  if (m_pEdited) {
    // The click hit the row already being edited: its editors stay, with what was typed in them.
    if (m_rows.GetEvent(m_caret) == m_pEdited && singleRow) {
      viewport()->update();
      edit = false;
    } else {
      EndEdit(true);
      // The applied edit may have rebuilt the rows: the edit goes on with
      // the caret's event wherever its row is now.
      const int row = m_rows.FindRow(caretEvent, m_caret);
      if (row >= 0)
        m_caret = row;
      else
        edit = false;
    }
  }
  if (edit) BeginEdit(m_caret);
  viewport()->update();
  // Called last, when the flags, the marks and the editors are all settled.
  if (selectionChanged) selectionChanged();
}

void CMidiEventListBox::MarkSelection() {
  CMidi* midi = GetTrack() ? GetTrack()->GetMidi() : nullptr;
  if (midi) MarkMidiRowEvents(*midi, GetSelectedEvents());
}

void CMidiEventListBox::SelectAllRows() {
  CMidiTrack* track = GetTrack();
  if (!track || !track->GetMidi()) return;
  // Comes before the flags are filled, since applying the edit may rebuild the rows and their
  // flags. This path does not go through OnSelChange: no editor opens, even for a single row, and
  // selectionChanged is not called.
  EndEdit(true);
  std::fill(m_selected.begin(), m_selected.end(), 1);
  track->DeselectAll(false);
  for (CMidiTrackEvent* event : GetSelectedEvents()) event->Select();
  MarkSelection();
  viewport()->update();
}

void CMidiEventListBox::PrepareCommand() {
  CMidiTrack* track = GetTrack();
  CMidi* midi = track ? track->GetMidi() : nullptr;
  if (GetValueMode() != 1 || !midi || !track->IsEditable()) return;
  // What is still being typed must be in the events before a command works on them. The selection
  // is marked again after that, and the default tempo loses its mark last, so that marking a
  // selected tempo row cannot bring it back.
  EndEdit(true);
  MarkSelection();
  if (CMidiTempo* tempo = midi->GetDefaultTempo(); tempo && tempo->IsMarked()) tempo->Unmark();
}

void CMidiEventListBox::MoveCaret(int key) {
  const int count = m_rows.GetRowCount();
  if (count == 0) return;
  // Without a caret the move starts from row 0, so Down then goes to row 1.
  int row = std::max(0, m_caret);
  switch (key) {
    case Qt::Key_Up: row -= 1; break;
    case Qt::Key_Down: row += 1; break;
    case Qt::Key_PageUp: row -= VisibleRowCount(); break;
    case Qt::Key_PageDown: row += VisibleRowCount(); break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count - 1; break;
    default: return;
  }
  row = std::clamp(row, 0, count - 1);
  if (row < GetTopRow()) SetTopRow(row);
  // Puts the row at the bottom of the page: row 12 with 6 whole rows in sight makes 7 the top row.
  // Scrolling comes before ClickRow so that the editors it opens are placed from the new top row.
  if (row >= GetTopRow() + VisibleRowCount()) SetTopRow(row - VisibleRowCount() + 1);
  ClickRow(row);
}

// ------------------------------------------------------------ editing

IMidiParamEditor* CMidiEventListBox::CreateEditor(const TMidiParamEditorLayout& layout,
                                                  const CRect& rect, CWnd* parent, int controlId) {
  (void)parent;
  // The factory call does not say which param it is for; BeginEdit leaves it in m_pCreating for
  // just the length of that call. At other times no editor is made.
  if (!m_pCreating) return nullptr;
  // The hooks may outlive the box; the QPointer turns null when the box is destroyed and the hook
  // then does nothing.
  QPointer<CMidiEventListBox> box = this;
  TMidiParamEditorHooks hooks;
  hooks.committed = [box](CMidiParam* param) {
    if (box) box->OnParamCommitted(param);
  };
  hooks.navigate = [box](int key) {
    if (box) box->MoveCaret(key);
  };
  IMidiParamEditor* editor = MakeMidiParamEditor(*m_pCreating, layout, viewport(), hooks);
  auto* widget = dynamic_cast<QWidget*>(editor);
  if (!widget) return editor;
  widget->setObjectName(QString::number(controlId));
  widget->setFont(m_rowFont);
  widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  return editor;
}

QWidget* CMidiEventListBox::GetEditor(int column) const {
  return column >= 0 && column < kColumns ? m_editors[static_cast<size_t>(column)] : nullptr;
}

QRect CMidiEventListBox::CellRect(int column, int rowTop, int columnCount) const {
  const auto& edge = m_columnEdges[static_cast<size_t>(column)];
  int right = edge.second;
  // An event's last column takes the rest of the row. With the default edges, column 5 of an event
  // with 6 columns runs from 336 to the right border instead of ending at 378.
  if (column == columnCount - 1 || column > 8) right = viewport()->width();
  return QRect(edge.first, rowTop, std::max(1, right - edge.first), m_rowHeight);
}

void CMidiEventListBox::PlaceEditors() {
  if (!m_pEdited) return;
  const int row = m_rows.FindRow(m_pEdited, m_caret);
  const int top = (row - GetTopRow()) * m_rowHeight;
  // Editors scrolled out of sight are hidden, not destroyed, so unfinished input is still there
  // when the row comes back. A row of -1 counts as out of sight too.
  const bool inSight = row >= GetTopRow() && top < viewport()->height();
  const int columns = std::min(m_pEdited->GetColumnCount(), kColumns);
  for (int column = 0; column < columns; ++column) {
    QWidget* editor = m_editors[static_cast<size_t>(column)];
    if (!editor) continue;
    editor->setGeometry(CellRect(column, top, columns));
    editor->setVisible(inSight);
  }
}

void CMidiEventListBox::BeginEdit(int row) {
  CMidiTrackEvent* event = m_rows.GetEvent(row);
  // m_busy keeps a second edit from starting while editors are being made or applied. An edit
  // already open is not closed here; callers end it first, or its params and editors would be
  // overwritten.
  if (GetValueMode() != 1 || !event || !IsTrackEditable() || m_busy) return;
  m_busy = true;
  m_pEdited = event;
  const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
  const int columns = std::min(event->GetColumnCount(), kColumns);
  const int top = (row - GetTopRow()) * m_rowHeight;
  QWidget* focus = nullptr;
  // The factory is shared by all params, so it is set only while this row's editors are made and
  // taken back afterwards.
  CMidiParam::SetEditorFactory(this);
  for (int column = 0; column < columns; ++column) {
    std::unique_ptr<CMidiParam> param = event->CreateParam(column);
    if (!param) continue;
    param->SetNotated(GetValueMode());
    param->Reload();
    const QRect cell = CellRect(column, top, columns);
    m_pCreating = param.get();
    // QRect::right() is the last pixel inside, while CRect's right edge lies just outside, hence
    // the + 1: a cell from 96 to 156 has right() 155 and must be passed as 156 to keep its width
    // of 60.
    IMidiParamEditor* editor =
        param->CreateEditor(CRect(cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1),
                            nullptr, kFirstEditorId + column);
    m_pCreating = nullptr;
    // Kept even when no editor comes of it; params and editors are matched by column index when
    // the edit is applied.
    m_params[static_cast<size_t>(column)] = std::move(param);
    auto* widget = dynamic_cast<QWidget*>(editor);
    if (!widget) continue;
    m_editors[static_cast<size_t>(column)] = widget;
    widget->show();
    // Only x is compared, so stepping through rows by key keeps the focus in the column under the
    // mouse pointer. With the pointer over no editor's column the focus is not moved.
    if (mouse.x() >= cell.left() && mouse.x() <= cell.right() && !focus) focus = widget;
  }
  CMidiParam::SetEditorFactory(nullptr);
  if (focus) focus->setFocus();
  m_busy = false;
  viewport()->update();
}

void CMidiEventListBox::DestroyEditors() {
  for (QWidget*& editor : m_editors) {
    if (editor) {
      editor->hide();
      // Deleted later because a commit can arrive from the editor's own handler, which must be
      // able to return first.
      editor->deleteLater();
    }
    editor = nullptr;
  }
  for (auto& param : m_params) param.reset();
  m_pEdited = nullptr;
}

void CMidiEventListBox::EndEdit(bool apply) {
  if (!m_pEdited) return;
  // An event that no longer belongs to a model cannot take the values, so the edit is dropped.
  if (!m_pEdited->GetMidi()) {
    DestroyEditors();
    return;
  }
  m_busy = true;
  bool changed = false;
  if (apply && GetValueMode() == 1) {
    std::vector<IMidiParamEditor*> editors;
    // Columns without an editor go in as null, which keeps this list in step with m_params.
    for (QWidget* widget : m_editors) editors.push_back(dynamic_cast<IMidiParamEditor*>(widget));
    changed = ApplyMidiEventEdits(*m_pEdited, m_params, editors);
  }
  // The edit is fully closed before the views are told, so that a Refill set off by the update
  // finds none to carry on.
  DestroyEditors();
  m_busy = false;
  if (changed) UpdateAllViews();
}

void CMidiEventListBox::FinishEdit(bool apply) {
  // Does nothing while editors are being made or applied. Otherwise drawing is held until the edit
  // is closed and any rebuild is done.
  if (!m_pEdited || m_busy) return;
  const bool redraw = SetRedraw(false);
  EndEdit(apply);
  SetRedraw(redraw);
  viewport()->update();
}

void CMidiEventListBox::OnParamCommitted(CMidiParam* param) {
  // A commit that arrives after its edit ended names a param that is gone.
  const bool current = std::any_of(m_params.begin(), m_params.end(),
                                   [param](const auto& own) { return own.get() == param; });
  if (!m_pEdited || !param || !current) return;
  // Read now, because EndEdit destroys the param.
  const int column = param->GetColumn();
  // A note of a score changes through the score, as a whole row's edit
  // does: the write-back notates it again and makes it anew.
  if (column == 2 || column == 3 || IsScoreLinkedRow(*m_pEdited)) {
    // After EndEdit this pointer serves only to look up the row. If the event was made anew no row
    // has it, and the edit goes on at the caret row.
    CMidiTrackEvent* edited = m_pEdited;
    EndEdit(true);
    // The event may have moved: it is edited again where it now is.
    const int row = m_rows.FindRow(edited, m_caret);
    if (row >= 0) {
      m_caret = row;
      BeginEdit(row);
    } else if (m_caret >= 0 && m_caret < m_rows.GetRowCount()) {
      BeginEdit(m_caret);
    }
    return;
  }
  CMidi* midi = m_pEdited->GetMidi();
  COperationManager* manager = midi ? midi->GetOperationRecorder() : nullptr;
  if (!manager) return;
  // Other columns are applied one at a time with the row's editors left open. The update may
  // rebuild the rows and end the edit, so param must not be used after it.
  param->Apply(*manager);
  UpdateAllViews();
}

void CMidiEventListBox::OnDoubleClick() {
  if (GetValueMode() != 1 || !IsTrackEditable()) return;
  // The first click of the pair has usually opened the row's editors. They are applied before the
  // dialog opens, and the event is fetched only afterwards because the rows may have been rebuilt.
  EndEdit(true);
  CMidiTrackEvent* event = m_rows.GetEvent(m_caret);
  if (!event || !editEventInDialog) return;
  if (editEventInDialog(*event))
    UpdateAllViews();
  else
    BeginEdit(m_caret);
}

void CMidiEventListBox::NewEvent() {
  CMidiTrack* track = GetTrack();
  if (GetValueMode() != 1 || !IsTrackEditable() || !track->GetMidi() || !askNewEvent) return;
  const TMidiNewEventMask mask = MidiNewEventMask(*track, GetFilter());
  // The answers start as a note-on with subtype 0, for the dialog to change.
  uint32_t kind = nv::midi_status::kNoteOn;
  int32_t subType = 0;
  if (!askNewEvent(mask, kind, subType) || kind == 0) return;
  // Only after the dialog is confirmed, so that cancelling leaves the open edit as it was; and
  // before the caret's event is fetched, since applying may move the rows.
  EndEdit(true);
  InsertNewMidiEvent(*track, m_rows.GetEvent(m_caret), kind, subType);
  UpdateAllViews();
}

// ------------------------------------------------------------ window

void CMidiEventListBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
  // The last column reaches to the right border, so its editor has to follow a change of width.
  PlaceEditors();
}

void CMidiEventListBox::scrollContentsBy(int dx, int dy) {
  (void)dx;
  (void)dy;
  PlaceEditors();
  viewport()->update();
  // Also runs when code moves the bar, as ScrollToTime does, not just when the user scrolls.
  if (scrolledToTime && m_rows.GetRowCount() > 0) scrolledToTime(m_rows.RowTime(GetTopRow()));
}

void CMidiEventListBox::paintEvent(QPaintEvent* event) {
  (void)event;
  // Nothing is drawn while editors are being made or applied; BeginEdit asks for a repaint when it
  // is done.
  if (m_busy) return;
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), m_normalColor);
  painter.setFont(m_rowFont);
  const bool notated = GetValueMode() == 1;
  const int first = GetTopRow();
  // One row more than fits whole, for the one cut off at the bottom.
  const int last = std::min(m_rows.GetRowCount(), first + VisibleRowCount() + 1);
  for (int row = first; row < last; ++row) {
    const CMidiTrackEvent* rowEvent = m_rows.GetEvent(row);
    const int top = (row - first) * m_rowHeight;
    const bool selected = m_selected[static_cast<size_t>(row)] != 0;
    const bool edited = rowEvent == m_pEdited && selected && row == m_caret;
    const int columns = std::min(rowEvent->GetColumnCount(), kColumns);
    const bool lyric = rowEvent->GetStatus() == nv::midi_status::kMeta &&
                       rowEvent->GetSubType() == nv::meta_type::kLyric;
    for (int column = 0; column < columns; ++column) {
      const QRect cell = CellRect(column, top, columns);
      // A cell covered by its editor is left unpainted; cells of the same row without one still
      // show their text.
      if (!(edited && m_editors[static_cast<size_t>(column)])) {
        painter.fillRect(cell, selected ? m_selectedColor : m_normalColor);
        const QString text = QString::fromStdString(rowEvent->GetColumnText(column, notated));
        const QRect textRect = cell.adjusted(m_margin, 0, -m_margin, 0);
        // Values are right-aligned, but text too wide for its cell goes left so that its beginning
        // stays readable.
        const bool left = column == 0 || column == columns - 1 ||
                          painter.fontMetrics().horizontalAdvance(text) > textRect.width() ||
                          (lyric && column >= 5);
        painter.setPen(Qt::black);
        painter.drawText(textRect, Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignRight),
                         text);
      }
      if (column > 0) {
        painter.setPen(m_separatorColor);
        painter.drawLine(cell.topLeft(), cell.bottomLeft());
      }
      // The lines come after the fill, which would cover them.
      painter.setPen(m_frameColor);
      painter.drawLine(cell.topLeft(), cell.topRight());
      painter.drawLine(cell.bottomLeft(), cell.bottomRight());
    }
  }
}

void CMidiEventListBox::mousePressEvent(QMouseEvent* event) {
  setFocus();
  const int row = RowAt(static_cast<int>(event->position().y()));
  // A click below the last row leaves the selection and an open edit alone.
  if (row >= 0) ClickRow(row, event->modifiers());
}

void CMidiEventListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  (void)event;
  OnDoubleClick();
}

void CMidiEventListBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    // Taken here because the scroll area would only scroll. Editors pass their keys to MoveCaret
    // through the navigate hook.
    case Qt::Key_End: MoveCaret(event->key()); return;
    default: QAbstractScrollArea::keyPressEvent(event);
  }
}
