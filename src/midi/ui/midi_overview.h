#pragma once
// CMidiOverView: every track of one MIDI part at once, one row per track
// and one column per bar, each note a short bar placed by its pitch in the
// track's own pitch window. A click on a row header marks the whole track,
// a double click opens it in a piano roll and a right click shows its
// properties; notes are moved, and their start or end dragged, but their
// velocity is not.
#include "app/ui/child_frame.h"
#include "midi/ui/midi_grid_view.h"

class CMidiOverView : public CMidiViewBase {
  Q_OBJECT

 public:
  explicit CMidiOverView(CNotevander4Doc* document, QWidget* parent = nullptr);

  void SetPart(CMidiPart* part) override;
  bool GetShowTrack0() const;
  void SetShowTrack0(bool show);
  void SetScoreWriteBack(IMidiScoreWriteBack* writeBack) { m_pWriteBack = writeBack; }
  void PickPositionInRect(const CRect& client) override;
  // The overview's commands (Show Track 0, pages, clipboard, select all,
  // delete track, velocity/duration); false for any other.
  bool OnCommand(uint32_t command);
  bool OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) const;
  // The one marked track among the rows; null when none or several are.
  CMidiTrack* GetSingleMarkedTrack() const;

 protected:
  void OnSnapCommand(int32_t command) override;
  void DrawRow(CDC& dc, int32_t y1, int32_t y2, int32_t row) override;
  void UpdateHover(CPoint client) override;
  void OnAutoScrollTick(CPoint client) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  COverviewCells& RowCells() const;
  // The track of the row header under a client point; null elsewhere.
  CMidiTrack* TrackAtHeader(CPoint client) const;

  IMidiScoreWriteBack* m_pWriteBack = nullptr;
};

// The plain MIDI frame of the overview, which hands it the commands.
class CMidiOverviewFrame : public CChildFrame {
  Q_OBJECT

 public:
  CMidiOverviewFrame(CNotevander4Doc& document, QWidget* parent = nullptr);
  CMidiOverView* GetOverview() const { return m_pView; }
  bool OnCommand(uint32_t command) override { return m_pView->OnCommand(command); }
  bool OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) override {
    return m_pView->OnUpdateCommand(command, enabled, checked);
  }

 private:
  CMidiOverView* m_pView;
};
