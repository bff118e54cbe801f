#pragma once
// The event list view: the events of one track as a table (form 20779)
// with the kind filter boxes, New and Delete, stepping through the tracks,
// the clipboard commands, snapping of the marked notes and the play
// position followed while "Scroll when playing" is on.
#include <QWidget>
#include <map>
#include <string>

#include "app/ui/child_frame.h"
#include "app/ui/midi_view_windows.h"

class CMidiEventListBox;
class QAbstractButton;
class QLabel;

class CMidiEventList : public CMidiFormView, public CMidiPerTrackView {
  Q_OBJECT

 public:
  static constexpr uint32_t kFormId = 20779;

  explicit CMidiEventList(CNotevander4Doc* document, QWidget* parent = nullptr);

  CMidiEventListBox* GetListBox() const { return m_pListBox; }
  QWidget* GetControl(int id) const;

  // CMidiPerTrackView
  CMidiTrack* GetTrack() const override { return m_pTrack; }
  void SetTrack(CMidiTrack* track) override;
  // The marked events to the MIDI clipboard and the selected rows as text
  // to the system clipboard.
  bool CopyTrack() override;
  // The selected rows as the text Copy puts on the clipboard.
  std::string GetCopyText() const;

  void OnMidiUpdate(IDocumentView* sender, int code, CHint* hint) override;
  void OnInitialUpdate();
  bool OnEventListCommand(uint32_t command);
  bool OnUpdateEventListCommand(uint32_t command, bool& enabled) const;
  // A command of the menus: Copy, Cut and Paste go first to an edit that
  // has the keyboard focus (an in-place editor handles its own text).
  bool OnMenuCommand(uint32_t command);
  bool OnUpdateMenuCommand(uint32_t command, bool& enabled, bool& checked) const;
  // A click on a filter box (by id) after its state changed.
  void OnFilterBox(int id);
  bool IsScrollWhenPlaying() const { return m_scrollWhenPlaying; }

  // The frame closes the view (its track and the model's tracks are gone).
  std::function<void()> closeFrame;

 protected:
  void RebuildAll() override;
  void RebuildTitle() override;
  void ShowPlayTime(const CPlayTimeHint& time) override;
  void ScrollToTick(int32_t tick, int32_t partIndex) override;
  void LeaveShownTrackOrPart() override;
  void OnSnapCommand(int32_t command) override;
  bool AskVelocityDuration(int32_t& velocityPercent, int32_t& durationPercent) override;
  bool AskPaste(CMidiPart& part, TMidiPasteChoice& choice) override;
  void OpenSelectionDialog() override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void BuildForm();
  void LayoutControls();
  void WidenTypeColumn();
  void SetColumnsFromHeaders();
  void UpdateFilterBoxes();
  void StepTrack(bool next);
  void SyncOtherViews(int32_t tick);

  CMidiEventListBox* m_pListBox = nullptr;
  std::map<int, QWidget*> m_controls;
  QColor m_background{255, 235, 245};
  bool m_initialised = false;
  bool m_scrollWhenPlaying = false;
  CMidiTrack* m_pTrack = nullptr;
};

// The plain MIDI frame of the event list, which hands it the commands of
// the menus.
class CMidiEventListFrame : public CChildFrame {
  Q_OBJECT

 public:
  explicit CMidiEventListFrame(CNotevander4Doc& document, QWidget* parent = nullptr);
  CMidiEventList* GetEventList() const { return m_pView; }
  bool OnCommand(uint32_t command) override { return m_pView->OnMenuCommand(command); }
  bool OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) override {
    return m_pView->OnUpdateMenuCommand(command, enabled, checked);
  }

 private:
  CMidiEventList* m_pView;
};
