#pragma once
// The drum set dialog: a canvas with a staff, one box per staff position
// and the General MIDI drums on both sides, linked by lines. Drag a drum
// onto a position (or back) to link them, right-click a position to unlink
// it, Shift+click a box to hear its drum.
#include <QWidget>
#include <memory>

#include "midi/viewmodels/drum_set_model.h"
#include "platform/ui/dialog.h"

class CMidiInstrument;
class CScore;
class COperationManager;

class QPixmap;

class CDrumStatic : public QWidget {
 public:
  explicit CDrumStatic(QWidget* parent = nullptr);
  ~CDrumStatic() override;
  // Lays the boxes out around the staff picture (bitmap 129); false, with
  // no boxes, when the picture cannot be loaded.
  bool Init(const TPercussionMap& map);
  CDrumSetModel& GetModel() { return m_model; }
  // The preview instrument every canvas shares while one exists.
  static CMidiInstrument* GetPreviewInstrument();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void PreviewAt(const QPoint& point);
  void StopPreview();
  void CancelDrag();

  CDrumSetModel m_model;
  const QPixmap* m_pPicture = nullptr;  // the cache's
  const TDrumField* m_pStart = nullptr;
  const TDrumField* m_pTarget = nullptr;
  int m_previewKey = -1;
};

class CDrumSetDlg : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 102;
  explicit CDrumSetDlg(QWidget* parent = nullptr);
  TPercussionMap m_map;
  CDrumStatic* GetCanvas() const { return m_pCanvas; }
  // Tests answer the incomplete-set question and run the steps directly.
  void SetQuestionAnswer(int answer) { m_testAnswer = answer; }
  bool OnInitDialogForTest() { return OnInitDialog(); }
  void OnOKForTest() { OnOK(); }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  void OnOK() override;

 private:
  void LayoutControls();
  CDrumStatic* m_pCanvas = nullptr;
  int m_testAnswer = 0;
};

// Opens the dialog on the score's map; OK records the new map as one undo
// step. False when cancelled or nothing changed.
bool EditScoreDrumSet(CScore& score, COperationManager& manager, QWidget* parent);
