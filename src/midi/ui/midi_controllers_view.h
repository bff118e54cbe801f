#pragma once
// CMidiControllersView: the lane under the piano roll. It shows one
// quantity of the piano roll's track over time (note velocities as sticks,
// the tempo or one controller as a step line), chosen in the combo in its
// corner; dragging over the sticks sets the velocities along a straight
// line from the last pointer position, dragging along the tempo or a
// controller line draws its values.
#include <QComboBox>
#include <memory>
#include <vector>

#include "midi/ui/midi_grid_view.h"
#include "midi/viewmodels/midi_lane_cells.h"

class CMidiMeasure;

class CMidiControllersView : public CMidiViewBase, public CMidiPerTrackView {
  Q_OBJECT

 public:
  explicit CMidiControllersView(CNotevander4Doc* document, QWidget* parent = nullptr);

  CMidiTrack* GetTrack() const override { return LaneCells().GetTrack(); }
  void SetTrack(CMidiTrack* track) override;
  void SetPart(CMidiPart* part) override;
  int32_t GetLane() const { return LaneCells().GetLane(); }
  void SetLane(int32_t lane);
  QComboBox* GetLaneCombo() const { return m_pCombo; }
  void RecalcLayout() override;
  bool IsTracking() const override { return m_drawing || CMidiViewBase::IsTracking(); }
  // Next and previous track; false for any other command.
  bool OnCommand(uint32_t command);

 protected:
  void UpdateTitle() override;
  void DrawFrame(CDC& dc) override;
  void DrawRow(CDC& dc, int32_t y1, int32_t y2, int32_t row) override;
  void DrawMarkedRanges(CDC&) override {}
  void UpdateHover(CPoint client) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CControllerLaneCells& LaneCells() const;
  bool CanDraw() const;
  // Velocities of the sticks between two logical points along the line.
  void DrawVelocityRamp(CPoint from, CPoint to);
  // The tempo or controller line drawn from the last point to the next.
  void DrawValueLine(CPoint from, CPoint to);
  void SetValueAt(COperationManager& manager, CPoint logical);
  // The instruments a drawn controller value goes to.
  std::vector<class CMidiInstrument*> ControllerInstruments() const;

  QComboBox* m_pCombo = nullptr;
  bool m_drawing = false;
  CPoint m_lastLogical;
  // The level a tempo drag began at.
  int32_t m_startLevel = 0;
  // While drawing on a score-linked track: the velocities change outside
  // the history, and the measures they touch are written back at the end.
  std::unique_ptr<COperationManager> m_pUnrecorded;
  std::vector<CMidiMeasure*> m_writeBackMeasures;
};
