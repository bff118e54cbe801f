#include "app/ui/midi_view_windows.h"

#include "midi/model/midi_hints.h"

CMidiViewMembership::CMidiViewMembership(CNotevander4Doc* document, IDocumentView* view)
    : m_pDocument(document), m_pView(view) {
  if (m_pDocument) m_pDocument->AddView(m_pView);
}

CMidiViewMembership::~CMidiViewMembership() {
  if (m_pDocument) m_pDocument->RemoveView(m_pView);
}

CMidiScrView::CMidiScrView(CNotevander4Doc* document, QWidget* parent)
    : CScrView(parent), m_membership(document, this) {}

CMidi* CMidiScrView::GetMidi() const {
  const CNotevander4Doc* document = m_membership.GetDocument();
  return document ? document->GetMidi() : nullptr;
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
  bool ignored = false;
  return UpdateMidiViewCommand(command, ignored, checked);
}
