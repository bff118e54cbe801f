#pragma once
// The chord diagram control of the edit sheet's pages: it draws one chord's
// fretboard through the chord drawer, keeps where the strings and fret
// lines were drawn, and edits the diagram with the mouse (the tools of
// CGuchDiagramEditor). Without a chord it shows its text like a label.
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/guitar_chord_sheet_form.h"

class CGuchCtrl : public QWidget {
 public:
  explicit CGuchCtrl(QWidget* parent = nullptr);

  // The chord drawn and edited (or none); repaints.
  void SetChord(CGuitarChordChunk* chord);
  CGuitarChordChunk* GetChord() const { return m_chord; }
  // The tools; null without a chord.
  CGuchDiagramEditor* GetEditor() const { return m_editor.get(); }
  void SelectTool(int tool);
  void SetText(const QString& text);
  // Called after a button press or the end of a barre changed the diagram.
  void SetChanged(std::function<void()> changed) { m_changed = std::move(changed); }
  // Where the last drawing put the strings and the fret lines.
  const std::vector<int32_t>& GetStringXs() const { return m_stringXs; }
  const std::vector<int32_t>& GetFretYs() const { return m_fretYs; }
  // Draws the chord as it is now into an image of the control's size.
  QImage Render();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void UpdateCursor();

  CGuitarChordChunk* m_chord = nullptr;
  std::unique_ptr<CGuchDiagramEditor> m_editor;
  std::vector<int32_t> m_stringXs;
  std::vector<int32_t> m_fretYs;
  QString m_text;
  std::function<void()> m_changed;
};
