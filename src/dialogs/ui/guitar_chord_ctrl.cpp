/*
 * Paints one guitar chord diagram and turns mouse actions into edits of the same chord. Each paint
 * goes through Render, which draws the chord, records where strings and frets fell, and gives
 * these positions to the diagram editor, so that clicks are matched against what is on screen.
 * Mouse handlers pass points to the editor, request a repaint and report finished changes through
 * m_changed. The editor exists just while a chord is set.
 */
#include "dialogs/ui/guitar_chord_ctrl.h"

#include <QMouseEvent>
#include <QPainter>

#include "dialogs/ui/guitar_chord_pictures.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/draw/dc.h"

namespace {

// The diagram at twice the dialog's preview scale, a little smaller than a
// score symbol of the chosen scale.
constexpr double kCtrlDrawScale = 200.0;
constexpr double kCtrlSizeShare = 0.7;
// A diagram that shows its position number (right of the grid) starts
// this far from the left edge.
constexpr int32_t kCtrlPositionRoom = 9;
constexpr COLORREF kCtrlMarkColour = RGB(0, 0, 0x80);

}  // namespace

CGuchCtrl::CGuchCtrl(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // Tells Qt not to erase the background first, which holds as long as paintEvent covers the whole
  // control with its image.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CGuchCtrl::SetChord(CGuitarChordChunk* chord) {
  // The tool is read from the old editor before that is replaced, so it carries over from chord to
  // chord. Setting no chord drops it, and the next chord starts with the string marker. The chord
  // is not owned here and must outlive its use by the control.
  const int tool = m_editor ? m_editor->GetTool() : CGuchDiagramEditor::kStringMarker;
  m_chord = chord;
  m_editor = chord ? std::make_unique<CGuchDiagramEditor>(*chord) : nullptr;
  if (m_editor) m_editor->SelectTool(tool);
  UpdateCursor();
  update();
}

void CGuchCtrl::SelectTool(int tool) {
  if (m_editor) m_editor->SelectTool(tool);
  UpdateCursor();
}

void CGuchCtrl::SetText(const QString& text) {
  m_text = text;
  update();
}

void CGuchCtrl::UpdateCursor() {
  setCursor(m_editor ? GuitarChordCursor(m_editor->GetCursor()) : QCursor());
}

QImage CGuchCtrl::Render() {
  // At least one pixel each way, since an image of size zero cannot be painted on.
  QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image.fill(palette().color(QPalette::Window));
  if (!m_chord) {
    QPainter painter(&image);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
    return image;
  }
  const IPropertiesOwner* options = m_chord->GetOptionOwner();
  LOGFONTA font;
  COLORREF colour = RGB(0, 0, 0);
  int32_t scaleOption = 2;
  if (options) {
    font = options->GetPrefFont(nv::opt::kChordFont);
    colour = options->GetPrefDword(nv::opt::kChordColour);
    scaleOption = options->GetPrefInt(nv::opt::kChordDiagramScale);
  }
  // The default option 2 gives (110 - 10) * 0.7 = 70; a higher option makes a smaller diagram.
  const auto diagramSize = static_cast<int32_t>((110 - 5 * scaleOption) * kCtrlSizeShare);
  CGuitarChunkData chord = m_chord->GetChord();
  const CGuitarChordChunkDrawer drawer(&chord, std::string(), font, colour);
  // A dry plan tells where the grid falls; it is then moved into place.
  std::vector<int32_t> xs, ys;
  drawer.Plan(0, 0, diagramSize, kCtrlDrawScale, CGuitarChordChunkDrawer::kDiagramOnly, &xs, &ys);
  // Centred unless a position above 1 is shown. Then the shift puts the first string at 9: if the
  // plan has it at -20, x becomes 29.
  int32_t x = width() / 2;
  if ((chord.baseFret & CGuchSheetForm::kPositionMask) > 1 && !xs.empty())
    x = kCtrlPositionRoom - xs.front();
  // Half the grid's height below the middle: a control 100 high with a grid of 60 gives y = 80.
  const int32_t y = ys.empty() ? height() / 2 : height() / 2 + (ys.back() - ys.front()) / 2;
  {
    // The inner block ends the drawing context before the image is returned.
    CDC dc(&image);
    drawer.Draw(&dc, x, y, diagramSize, kCtrlDrawScale, &m_stringXs, &m_fretYs, colour,
                kCtrlMarkColour, 0, CGuitarChordChunkDrawer::kDiagramOnly);
  }
  if (m_editor) m_editor->SetGrid(m_stringXs, m_fretYs);
  return image;
}

void CGuchCtrl::paintEvent(QPaintEvent*) {
  const QImage image = Render();
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void CGuchCtrl::mousePressEvent(QMouseEvent* event) {
  if (!m_editor || !rect().contains(event->position().toPoint())) return;
  const QPoint at = event->position().toPoint();
  bool changed = false;
  if (event->button() == Qt::LeftButton) {
    // The widget keeps the mouse while the button is down.
    changed = m_editor->LeftDown(at.x(), at.y());
  } else if (event->button() == Qt::RightButton) {
    // The arrow stays after a right press until the cursor is next updated, for example by a left
    // press or a change of tool.
    setCursor(Qt::ArrowCursor);
    changed = m_editor->RightDown(at.x(), at.y());
  }
  if (event->button() == Qt::LeftButton) UpdateCursor();
  update();
  if (changed && m_changed) m_changed();
}

void CGuchCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (!m_editor || !m_editor->IsDrawingBarre()) return;
  const QPoint at = event->position().toPoint();
  // Points outside the control are ignored, so a barre dragged beyond the edge keeps its last
  // extent.
  if (rect().contains(at) && m_editor->MouseMove(at.x(), at.y())) update();
}

void CGuchCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_editor || event->button() != Qt::LeftButton || !m_editor->IsDrawingBarre()) return;
  m_editor->LeftUp();
  UpdateCursor();
  update();
  // A barre is reported when the button is released, even if the mouse did not move in between.
  if (m_changed) m_changed();
}
