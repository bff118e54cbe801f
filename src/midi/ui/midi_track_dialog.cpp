/*
 * Edits the name and transposition of one track and runs commands that delete, duplicate, add or
 * open a track. The buttons arrive in OnCommand, which performs the action and then calls OnOK, so
 * the typed name and transposition are applied after it. m_pTrack links the two steps: an action
 * may clear it or point it at another track, and OnOK works on whatever it then holds. Changes to
 * the model go through the document's operation manager.
 */
#include "midi/ui/midi_track_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/notevander4_doc.h"
#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_clipboard.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/ui/midi_param_editors.h"
#include "midi/viewmodels/midi_dialog_rules.h"
#include "platform/string_ids.h"
#include "platform/ui/spin_button.h"

namespace {
enum : int {
  kPropsNameEdit = 20928,
  kPropsTranspositionLabel = 20934,
  kPropsTranspositionEdit = 20935,
  kPropsTranspositionSpin = 20942,
  kPropsPianoRollButton = 20486,
  kPropsEventListButton = 20487,
  kPropsNewTrackButton = 20484,
  kPropsDeleteTrackButton = 20485,
  kPropsDuplicateTrackButton = 20488,
};
constexpr int32_t kPropsPianoRollView = 0;
constexpr int32_t kPropsEventListView = 1;
}  // namespace

CMidiTrackDialog::CMidiTrackDialog(CNotevander4Doc& document, CMidiTrack* track, QWidget* parent)
    : CDialog(kTemplateId, parent), m_document(document), m_pTrack(track) {}

bool CMidiTrackDialog::OnInitDialog() {
  // A null track is accepted; the controls then stay unfilled and the handlers do nothing with the
  // model.
  if (!m_pTrack) return true;
  CMidiPart* part = m_pTrack->GetPart();
  const CMidi* midi = m_pTrack->GetMidi();
  const bool master = m_pTrack->IsMaster();
  const bool editable = m_pTrack->IsEditable();
  const bool scored = part && part->GetScorePart();
  const bool deletable = part && part->CanDeleteTrack(m_pTrack);
  EnableDlgItem(kPropsPianoRollButton, !master);
  EnableDlgItem(kPropsDeleteTrackButton, !master && editable && deletable);
  // A track whose part has a score part cannot be duplicated from here, although it may still be
  // deleted if its part allows that.
  EnableDlgItem(kPropsDuplicateTrackButton, !master && editable && !scored);
  // A format 0 MIDI file holds a single track, so adding one is not offered.
  EnableDlgItem(kPropsNewTrackButton, midi && midi->GetFileFormat() != 0);
  for (int id : {kPropsTranspositionEdit, kPropsTranspositionLabel, kPropsTranspositionSpin})
    EnableDlgItem(id, !master && editable);
  SetDlgItemText(kPropsNameEdit, m_pTrack->GetName());
  // The field is a shift relative to the present notes, so it starts at 0, which OnOK treats as no
  // change.
  SetDlgItemInt(kPropsTranspositionEdit, 0);
  RefuseInvalidTyping(GetDlgItemAs<QLineEdit>(kPropsTranspositionEdit), IsTranspositionText);
  if (CSpinButtonCtrl* spin = GetSpin(kPropsTranspositionSpin)) {
    spin->SetRange(-64, 64);
    spin->SetOnDelta([this](int delta) {
      const int value = GetDlgItemInt(kPropsTranspositionEdit) + delta;
      // Steps are held to the same rule as typed text. At the upper limit of 64, a step of 1 would
      // give 65, so the field keeps its value and the program beeps.
      if (IsTranspositionText(std::to_string(value)))
        SetDlgItemInt(kPropsTranspositionEdit, value);
      else
        QApplication::beep();
    });
  }
  return true;
}

void CMidiTrackDialog::OnOK() {
  COperationManager* manager = m_document.GetOperationManager();
  if (m_pTrack && manager) {
    const std::string name = GetDlgItemText(kPropsNameEdit);
    // Renaming and transposing are recorded as two separate operations, and an unchanged value
    // records none. A master track can be renamed but is kept from being transposed below.
    if (name != m_pTrack->GetName()) {
      manager->Begin(IDS_CHANGE_STAFF_NAME);
      m_pTrack->Rename(*manager, name);
      manager->End();
    }
    const int32_t transposition = GetDlgItemInt(kPropsTranspositionEdit);
    if (transposition != 0 && m_pTrack->IsEditable() && !m_pTrack->IsMaster()) {
      manager->Begin(IDS_TRANSPOSE);
      m_pTrack->TransposeNotes(*manager, transposition, false);
      manager->End();
      m_pTrack->GetPart()->RelayoutScorePart();
      m_pTrack->GetPart()->RelayoutScorePart();
    }
    m_document.UpdateAllViews(nullptr);
  }
  CDialog::OnOK();
}

void CMidiTrackDialog::OnDeleteTrack() {
  COperationManager* manager = m_document.GetOperationManager();
  if (!m_pTrack || !manager || !m_pTrack->IsEditable() ||
      !m_pTrack->GetPart()->CanDeleteTrack(m_pTrack))
    return;
  m_pTrack->Delete(*manager);
  // OnCommand calls OnOK next; the null pointer stops it from renaming or transposing the track
  // that has just been deleted. GetTrack returns null from here on.
  m_pTrack = nullptr;
  m_document.UpdateAllViews(nullptr);
}

void CMidiTrackDialog::OnNewTrack() {
  COperationManager* manager = m_document.GetOperationManager();
  CMidi* midi = m_pTrack ? m_pTrack->GetMidi() : nullptr;
  if (!manager || !midi || midi->GetFileFormat() == 0) return;
  CMidiPart* part = m_pTrack->GetPart();
  if (CMidiTrack* made =
          AddMidiTrack(*manager, part, part->GetTrackCount(), GetDlgItemText(kPropsNameEdit)))
    m_pTrack = made;
}

// Adds a track at the end of the part and pastes the source's contents into it, with one Begin and
// End around both steps. m_pTrack stays on the source, so the OnOK that follows renames and
// transposes the source, not the copy.
void CMidiTrackDialog::OnDuplicateTrack() {
  COperationManager* manager = m_document.GetOperationManager();
  if (!m_pTrack || !manager || !m_pTrack->IsEditable() || m_pTrack->IsMaster()) return;
  CMidiPart* part = m_pTrack->GetPart();
  manager->Begin(IDS_ADD_MIDI_TRACK);
  CMidiTrack* copy =
      AddMidiTrack(*manager, part, part->GetTrackCount(), GetDlgItemText(kPropsNameEdit));
  if (copy) {
    CMidiClipboard clipboard;
    m_pTrack->SetMarkSavedAll(1, true);
    if (clipboard.CopyTrack(*m_pTrack)) {
      TMidiPasteOptions options;
      // Pasting at the clipboard's own start time keeps the events where they were in the source.
      options.time = clipboard.GetStart();
      options.startTrack = part->GetTrackIndex(copy);
      options.allIntoOneTrack = true;
      clipboard.Paste(*part, *manager, options);
    }
  }
  // Reached even when no track was made or nothing could be copied, so that Begin is matched by an
  // End.
  manager->End();
}

void CMidiTrackDialog::OnCommand(int id) {
  switch (id) {
    case kPropsDeleteTrackButton: OnDeleteTrack(); break;
    case kPropsNewTrackButton: OnNewTrack(); break;
    case kPropsDuplicateTrackButton: OnDuplicateTrack(); break;
    case kPropsPianoRollButton:
    case kPropsEventListButton:
      if (m_pTrack)
        m_document.OpenMidiView(
            id == kPropsPianoRollButton ? kPropsPianoRollView : kPropsEventListView,
            m_pTrack->GetPart(), m_pTrack);
      break;
    // Other commands go to the base class and return, so they do not also run the OnOK below.
    default: CDialog::OnCommand(id); return;
  }
  // Every button ends as OK does.
  OnOK();
}
