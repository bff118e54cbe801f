/*
 * Edits the values of one MIDI event by laying a param editor over each place-holder of the
 * template. OnInitDialog makes one param per column and installs the dialog as editor factory, so
 * the params' editors are made by CreateEditor here. OnOK passes params and editors, paired by
 * column, to ApplyMidiEventEdits inside one recorded step, while OnCancel drops them.
 */
#include "midi/ui/midi_event_dialog.h"

#include <algorithm>

#include "app/midi_event_rows.h"
#include "app/notevander4_doc.h"
#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_track_event.h"
#include "midi/ui/midi_param_editors.h"
#include "platform/string_ids.h"

namespace {
constexpr int kEventColumns = 10;
// Field place i (1 to 9): its label and its place-holder.
constexpr int kEventFieldLabels[CMidiEventDialog::kFieldPlaces] = {
    20883, 20962, 20881, 20886, 20965, 20967, 20969, 20971, 20973};
constexpr int kEventFieldPlaces[CMidiEventDialog::kFieldPlaces] = {
    20960, 20961, 20963, 20964, 20966, 20968, 20970, 20972, 20974};
// The dialog keeps at least two rows of field places.
constexpr int kLowestKeptPlace = 3;
}  // namespace

CMidiEventDialog::CMidiEventDialog(CMidiTrackEvent& event, QWidget* parent)
    : CDialog(kTemplateId, parent),
      m_event(event),
      m_params(kEventColumns),
      m_editors(kEventColumns, nullptr) {}

CMidiEventDialog::~CMidiEventDialog() {
  DestroyEditors();
}

// m_pCreating names the param being served. It is set only around the call in OnInitDialog, so a
// request at another time gets null.
IMidiParamEditor* CMidiEventDialog::CreateEditor(const TMidiParamEditorLayout& layout,
                                                 const CRect& rect, CWnd* parent, int controlId) {
  (void)parent;
  (void)controlId;
  if (!m_pCreating) return nullptr;
  IMidiParamEditor* editor = MakeMidiParamEditor(*m_pCreating, layout, this, {});
  if (auto* widget = dynamic_cast<QWidget*>(editor))
    widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  return editor;
}

QWidget* CMidiEventDialog::GetEditor(int column) const {
  return column > 0 && column < kEventColumns ? m_editors[static_cast<size_t>(column)] : nullptr;
}

bool CMidiEventDialog::OnInitDialog() {
  setWindowTitle(QString::fromStdString(m_event.GetColumnText(0, m_valueMode == 1)));
  // The cap at ten keeps column - 1 at 8 or below, inside the nine-entry label and place tables.
  const int columns = std::min(m_event.GetColumnCount(), kEventColumns);
  int lowest = kLowestKeptPlace;
  CMidiParam::SetEditorFactory(this);
  for (int column = 1; column < columns; ++column) {
    std::unique_ptr<CMidiParam> param = m_event.CreateParam(column);
    if (!param) continue;
    param->SetNotated(m_valueMode);
    param->Reload();
    const QWidget* place = GetDlgItem(kEventFieldPlaces[column - 1]);
    if (!place) continue;
    const QRect r = place->geometry();
    m_pCreating = param.get();
    // QRect::right() is the last pixel inside, while CRect wants the edge after it. A place at
    // left 10 with width 50 has right() 59, so 60 is passed and the width stays 50.
    IMidiParamEditor* editor = param->CreateEditor(
        CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1), nullptr, column + 3);
    m_pCreating = nullptr;
    m_params[static_cast<size_t>(column)] = std::move(param);
    auto* widget = dynamic_cast<QWidget*>(editor);
    if (!widget) continue;
    m_editors[static_cast<size_t>(column)] = widget;
    SetDlgItemText(kEventFieldLabels[column - 1], m_event.GetColumnTitle(column));
    widget->show();
    // Places count from 0. Columns 1 and 2 alone leave this at 3, while an editor in column 9
    // raises it to 8.
    lowest = std::max(lowest, column - 1);
  }
  // The factory is set on the CMidiParam class, so it must not keep pointing at this dialog.
  CMidiParam::SetEditorFactory(nullptr);
  const QWidget* lowestPlace = GetDlgItem(kEventFieldPlaces[lowest]);
  // Leaves one place height free below the lowest row: with bottom() 119 and height 20 the dialog
  // becomes 140 high.
  if (lowestPlace) setFixedHeight(lowestPlace->geometry().bottom() + 1 + lowestPlace->height());
  return true;
}

// Editors go before the params they were made from. Cleared pointers make repeated calls harmless,
// as OnOK and the destructor need.
void CMidiEventDialog::DestroyEditors() {
  for (QWidget*& editor : m_editors) {
    delete editor;
    editor = nullptr;
  }
  for (auto& param : m_params) param.reset();
}

void CMidiEventDialog::OnOK() {
  CMidi* midi = m_event.GetMidi();
  COperationManager* recorder = midi ? midi->GetOperationRecorder() : nullptr;
  bool changed = false;
  // Edits are applied only under a recorder. So changed can be true only when midi is not null,
  // which the view update below relies on.
  if (recorder) {
    recorder->Begin(IDS_CHANGE_MIDI_EVENT);
    std::vector<IMidiParamEditor*> editors;
    // Columns without an editor stay in the list as null, which keeps each index equal to its
    // column.
    for (QWidget* widget : m_editors) editors.push_back(dynamic_cast<IMidiParamEditor*>(widget));
    changed = ApplyMidiEventEdits(m_event, m_params, editors);
    DestroyEditors();
    recorder->End();
  }
  DestroyEditors();
  if (changed)
    if (auto* document = dynamic_cast<CNotevander4Doc*>(midi->GetDocument()))
      document->UpdateAllViews(nullptr);
  CDialog::OnOK();
}

void CMidiEventDialog::OnCancel() {
  DestroyEditors();
  CDialog::OnCancel();
}
