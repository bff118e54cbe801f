/*
 * Ties the MIDI view windows to their document. A membership member adds the window to the
 * document's views on construction and removes it on destruction. Both update callbacks of a
 * window end in the same ReactToUpdate, with or without a hint, and both window kinds ask for file
 * settings through one shared dialog function.
 */
#include "app/ui/midi_view_windows.h"

#include "midi/model/midi_hints.h"
#include "midi/ui/midi_file_dialog.h"
#include "platform/message_box.h"

namespace {

// The file settings dialog; false when cancelled.
bool AskFileSettingsInDialog(QWidget* parent, const CMidi* midi, TMidiFileSettings& settings) {
  if (!midi) return false;
  CMidiFileDialog dialog(*midi, settings.namingScheme, parent);
  // The settings are written only after OK, so cancelling leaves the caller's values as they were.
  if (dialog.DoModal() != IDOK) return false;
  settings.bpm = dialog.GetTempo();
  settings.division = dialog.GetTimeBase();
  settings.numerator = dialog.GetNumerator();
  settings.denominator = dialog.GetDenominator();
  settings.key = dialog.GetKeySignature();
  settings.minor = dialog.GetMode() != 0;
  settings.namingScheme = dialog.GetNamingScheme();
  return true;
}

}  // namespace

CMidiViewMembership::CMidiViewMembership(CNotevander4Doc* document, IDocumentView* view)
    : m_pDocument(document), m_pView(view) {
  // A window may be built without a document; GetMidi then returns null and the file settings
  // dialog is refused.
  if (m_pDocument) m_pDocument->AddView(m_pView);
}

CMidiViewMembership::~CMidiViewMembership() {
  // The pointer is not owned, so the document has to outlive the window. The membership is a
  // member of the view, so it goes before the view's base classes do.
  if (m_pDocument) m_pDocument->RemoveView(m_pView);
}

CMidiScrView::CMidiScrView(CNotevander4Doc* document, QWidget* parent)
    : CScrView(parent), m_membership(document, this) {}

CMidi* CMidiScrView::GetMidi() const {
  const CNotevander4Doc* document = m_membership.GetDocument();
  return document ? document->GetMidi() : nullptr;
}

bool CMidiScrView::AskFileSettings(CMidiPart& part, TMidiFileSettings& settings) {
  (void)part;
  return AskFileSettingsInDialog(this, GetMidi(), settings);
}

void CMidiScrView::OnMidiUpdate(IDocumentView* sender, int code, CHint* hint) {
  (void)sender;
  ReactToUpdate(code, hint);
}

void CMidiScrView::OnUpdate(IDocumentView* sender, int code, void* hintObject) {
  (void)sender;
  (void)hintObject;
  ReactToUpdate(code, nullptr);
}

CMidiFormView::CMidiFormView(CNotevander4Doc* document, QWidget* parent)
    : QWidget(parent), m_membership(document, this) {}

bool CMidiFormView::AskFileSettings(CMidiPart& part, TMidiFileSettings& settings) {
  (void)part;
  return AskFileSettingsInDialog(this, GetMidi(), settings);
}

CMidi* CMidiFormView::GetMidi() const {
  const CNotevander4Doc* document = m_membership.GetDocument();
  return document ? document->GetMidi() : nullptr;
}

void CMidiFormView::OnMidiUpdate(IDocumentView* sender, int code, CHint* hint) {
  (void)sender;
  ReactToUpdate(code, hint);
}

void CMidiFormView::OnUpdate(IDocumentView* sender, int code, void* hintObject) {
  (void)sender;
  (void)hintObject;
  ReactToUpdate(code, nullptr);
}

bool CMidiFormView::OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) const {
  if (command != nv::midi_view_command::kShowActualPlayback)
    return UpdateMidiViewCommand(command, enabled, checked);
  // For this command the enabled result goes into a throwaway variable, so the caller's flag keeps
  // its value while checked is still filled in.
  bool ignored = false;
  return UpdateMidiViewCommand(command, ignored, checked);
}
