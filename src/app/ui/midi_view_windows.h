#pragma once
// The two window bases of the MIDI views: CMidiScrView for the scrolled
// drawing views (a ruler strip along the top, a header strip on the left)
// and CMidiFormView for the form of the event list. Both join their
// document's views, hear its MIDI updates and take the commands every MIDI
// view shares; the concrete views fill in the reactions.
#include <QWidget>

#include "app/midi_view.h"
#include "app/ui/scroll_views.h"

// Joins a document's views for the life of a MIDI window.
class CMidiViewMembership {
 public:
  CMidiViewMembership(CNotevander4Doc* document, IDocumentView* view);
  ~CMidiViewMembership();
  CMidiViewMembership(const CMidiViewMembership&) = delete;
  CMidiViewMembership& operator=(const CMidiViewMembership&) = delete;
  CNotevander4Doc* GetDocument() const { return m_pDocument; }

 private:
  CNotevander4Doc* m_pDocument;
  IDocumentView* m_pView;
};

class CMidiScrView : public CScrView, public CMidiView {
  Q_OBJECT

 public:
  explicit CMidiScrView(CNotevander4Doc* document, QWidget* parent = nullptr);

  CMidi* GetMidi() const override;
  void OnMidiUpdate(IDocumentView* sender, int code, CHint* hint) override;
  // The framework's update: its hint objects are not the MIDI views' (the
  // score views' highlights travel there), so only the code counts.
  void OnUpdate(IDocumentView* sender, int code, void* hintObject) override;
  bool OnCommand(uint32_t command) { return OnMidiViewCommand(command); }
  bool OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) const {
    return UpdateMidiViewCommand(command, enabled, checked);
  }

 protected:
  void Redraw() override { viewport()->update(); }
  // The file settings dialog (20595).
  bool AskFileSettings(CMidiPart& part, TMidiFileSettings& settings) override;

 private:
  CMidiViewMembership m_membership;
};

class CMidiFormView : public QWidget, public CMidiView {
  Q_OBJECT

 public:
  explicit CMidiFormView(CNotevander4Doc* document, QWidget* parent = nullptr);

  CMidi* GetMidi() const override;
  void OnMidiUpdate(IDocumentView* sender, int code, CHint* hint) override;
  void OnUpdate(IDocumentView* sender, int code, void* hintObject) override;
  bool OnCommand(uint32_t command) { return OnMidiViewCommand(command); }
  // The form shows the actual-playback mark but leaves the item enabled
  // state to the frame.
  bool OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) const;

 protected:
  void Redraw() override { update(); }
  bool AskFileSettings(CMidiPart& part, TMidiFileSettings& settings) override;

 private:
  CMidiViewMembership m_membership;
};
