#pragma once
// CMidiFrame: the child frame of the piano roll. Its client area is a
// splitter of at most two rows, the piano roll above and, after a split,
// the controllers lane below; the frame keeps both on the same part and
// track, value mode, header width, horizontal zoom and scroll position, so
// that the lane's bars stand under the piano roll's bars.
#include <QSplitter>

#include "app/ui/child_frame.h"
#include "midi/ui/midi_grid_view.h"

class CMidiPianoRoll;

class CMidiFrame : public CChildFrame, public IMidiPaneLink {
  Q_OBJECT

 public:
  CMidiFrame(CNotevander4Doc& document, QWidget* parent = nullptr);
  ~CMidiFrame() override;

  CMidiPianoRoll* GetPianoRoll() const { return m_pTop; }
  // The first showing: the piano roll takes the part and track (the
  // model's first part and its default track without), and the lane is
  // split off under it with a fifth of the height.
  void InitialUpdate(CMidiPart* part, CMidiTrack* track);
  QSplitter* GetSplitter() const { return m_pSplitter; }
  int GetRowCount() const { return m_pSplitter->count(); }
  // The lane under the piano roll, the top `topHeight` pixels staying with
  // it; false when the frame already has two rows.
  bool SplitRow(int topHeight);
  // Removes the lower pane (whatever row is named); false with one row.
  bool DeleteRow(int row);
  // The pane beside `view`; null without a second one.
  CMidiViewBase* GetOtherPane(const CMidiViewBase& view) const;

  void OnPaneGeometryChanged(CMidiViewBase& from) override;
  void OnPaneShowChanged(CMidiViewBase& from) override;
  void SyncValueMode(CMidiViewBase& from);
  uint32_t GetViewKind() const override;
  // The piano roll's commands.
  bool OnCommand(uint32_t command) override;
  bool OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) override;

 private:
  QSplitter* m_pSplitter;
  CMidiPianoRoll* m_pTop;
  CMidiViewBase* m_pBottom = nullptr;
  bool m_synchronising = false;
};
