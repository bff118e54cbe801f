/*
 * Edits the links between drum keys and staff positions, and records the edited map in a score as
 * an operation. Mouse events on the canvas become hit tests and link changes in its model, and
 * painting reads the links back from there. The dialog gives the model its own map when it opens
 * and takes the model's map back only once OK goes through, so a cancel leaves m_map untouched.
 * Previews sound through a single drum instrument that the living canvases share by count.
 */
#include "midi/ui/drum_set_dialog.h"

#include <QMouseEvent>
#include <QPainter>

#include "history/operation_manager.h"
#include "history/score_operations.h"
#include "midi/model/midi_instrument.h"
#include "midi/playback/midi_playback.h"
#include "midi/ui/console_kit.h"
#include "model/instrument_names.h"
#include "model/score.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"

namespace {

constexpr uint32_t kStaffPictureId = 129;
constexpr int kDrumScheme = 7;
const QColor kHighlight(0, 0, 255);  // Windows 0xFF0000

// The instrument exists exactly while users is above zero; the canvas constructor and destructor
// keep the two in step.
struct TPreviewShare {
  std::unique_ptr<CMidiInstrument> instrument;
  int users = 0;
};
TPreviewShare& PreviewShare() {
  static TPreviewShare share;
  return share;
}

QRect ToQRect(const CRect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

CDrumStatic::CDrumStatic(QWidget* parent) : QWidget(parent) {
  setFixedSize(CDrumSetModel::kCanvasWidth, CDrumSetModel::kCanvasHeight);
  setFocusPolicy(Qt::ClickFocus);
  TPreviewShare& share = PreviewShare();
  // The first canvas reads 0 here and builds the instrument; a second reads 1 and reuses it. The
  // count has no lock, so it relies on widgets living in the GUI thread.
  if (share.users++ == 0) {
    share.instrument = std::make_unique<CMidiInstrument>(-1, nullptr);
    share.instrument->SetDrum(true);
    share.instrument->SetProgram(0);
    share.instrument->SetTransposition(0);
    share.instrument->SetChanged(true);
  }
}

CDrumStatic::~CDrumStatic() {
  // Playback was handed a raw pointer to the shared instrument, so the preview must end before the
  // last canvas frees it.
  StopPreview();
  TPreviewShare& share = PreviewShare();
  if (--share.users == 0) share.instrument.reset();
}

CMidiInstrument* CDrumStatic::GetPreviewInstrument() {
  return PreviewShare().instrument.get();
}

bool CDrumStatic::Init(const TPercussionMap& map) {
  QSize size;
  m_pPicture = CMCBitmapCache::GetBitmap(kStaffPictureId, &size);
  if (!m_pPicture) {
    m_model.Clear(map);
    update();
    return false;
  }
  m_model.Init(map, CSize{size.width(), size.height()});
  update();
  return true;
}

void CDrumStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(Qt::black);
  const CRect picture = m_model.GetPictureRect();
  if (m_pPicture) painter.drawPixmap(picture.left, picture.top, *m_pPicture);
  QFont font;
  font.setFamilies({"Arial", "Liberation Sans", "DejaVu Sans"});
  font.setPixelSize(12);
  painter.setFont(font);
  const int centre = (picture.left + picture.right) / 2;
  for (const TDrumField& drum : m_model.GetDrums()) {
    // Fields are matched by address: start and target are pointers that HitTest returned, so they
    // must not outlive the model's field lists.
    const bool lit = &drum == m_pStart || &drum == m_pTarget;
    painter.setPen(lit ? kHighlight : Qt::black);
    const Qt::Alignment side = drum.box.left < centre ? Qt::AlignLeft : Qt::AlignRight;
    painter.drawText(ToQRect(drum.box), side | Qt::AlignVCenter,
                     QString::fromStdString(GetDrumName(drum.key, kDrumScheme)));
  }
  for (const TDrumField& position : m_model.GetPositions()) {
    if (&position == m_pStart || &position == m_pTarget) {
      painter.setPen(kHighlight);
      // A one-pixel outline covers one pixel more than its rectangle each way, so a 20 by 10 box
      // is drawn as 19 by 9 to stay inside.
      painter.drawRect(ToQRect(position.box).adjusted(0, 0, -1, -1));
    }
  }
  // The links.
  painter.setPen(QPen(Qt::black, 1));
  for (const TDrumField& position : m_model.GetPositions()) {
    // Key 0 marks a position without a drum, and a key that has no drum box gets no line either.
    const TDrumField* drum = position.key ? m_model.FindDrum(position.key) : nullptr;
    if (!drum) continue;
    const auto [from, to] = ClosestLinkPoints(position, *drum);
    painter.drawLine(from.x, from.y, to.x, to.y);
  }
  // The link being dragged is drawn last so that it lies over the black ones.
  if (m_pStart && m_pTarget) {
    painter.setPen(QPen(kHighlight, 2));
    const auto [from, to] = ClosestLinkPoints(*m_pStart, *m_pTarget);
    painter.drawLine(from.x, from.y, to.x, to.y);
  }
}

void CDrumStatic::PreviewAt(const QPoint& point) {
  const int key = m_model.PreviewKeyAt(CPoint{point.x(), point.y()});
  if (key < 0) {
    StopPreview();
    return;
  }
  // Moves inside the same box stop here, otherwise each mouse move would strike the note again.
  if (key == m_previewKey) return;
  m_previewKey = key;
  if (CMidiPlayback* playback = CMidiPlayback::GetInstance())
    playback->PlayPreviewNote(key, 0, GetPreviewInstrument(), true);
}

void CDrumStatic::StopPreview() {
  // A key of -1 means no preview is running, so release, focus loss and the destructor can all
  // call this without checking.
  if (m_previewKey < 0) return;
  m_previewKey = -1;
  if (CMidiPlayback* playback = CMidiPlayback::GetInstance()) playback->StopPreview();
}

void CDrumStatic::CancelDrag() {
  m_pStart = m_pTarget = nullptr;
  update();
}

void CDrumStatic::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    // During a drag the right button only abandons the drag; the link under the pointer stays.
    if (m_pStart) {
      CancelDrag();
      return;
    }
    const TDrumField* field = m_model.HitTest(CPoint{point.x(), point.y()});
    if (field && field->kind == TDrumField::kPosition) {
      m_model.Unlink(field->index);
      update();
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Focus is taken so that losing it later reaches focusOutEvent, which ends the drag and the
  // preview.
  setFocus();
  if (event->modifiers() & Qt::ShiftModifier) PreviewAt(point);
  m_pStart = m_model.HitTest(CPoint{point.x(), point.y()});
  m_pTarget = nullptr;
  update();
}

void CDrumStatic::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if ((event->buttons() & Qt::LeftButton) && (event->modifiers() & Qt::ShiftModifier))
    PreviewAt(point);
  if (!m_pStart) return;
  const TDrumField* field = m_model.HitTest(CPoint{point.x(), point.y()});
  // Only a field of the other kind is a target: a drum accepts a position and a position a drum.
  // Over empty space or the same kind the target falls back to null.
  const TDrumField* target = field && field->kind != m_pStart->kind ? field : nullptr;
  if (target != m_pTarget) {
    m_pTarget = target;
    update();
  }
}

void CDrumStatic::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // This must come before CancelDrag, which clears both pointers. Without a target the release
  // changes no link.
  if (m_pStart && m_pTarget) m_model.FinishDrag(*m_pStart, *m_pTarget);
  CancelDrag();
  StopPreview();
}

void CDrumStatic::focusOutEvent(QFocusEvent* event) {
  CancelDrag();
  StopPreview();
  QWidget::focusOutEvent(event);
}

// --- CDrumSetDlg

CDrumSetDlg::CDrumSetDlg(QWidget* parent) : CDialog(kTemplateId, parent) {
  // A caller may replace these defaults until the dialog opens, because OnInitDialog is what
  // passes the map to the canvas.
  m_map.InitDefaults();
}

bool CDrumSetDlg::OnInitDialog() {
  m_pCanvas = new CDrumStatic(this);
  if (m_pCanvas->Init(m_map)) LayoutControls();
  return true;
}

void CDrumSetDlg::LayoutControls() {
  const int margin = 8;
  QWidget* placeholder = GetDlgItem(1088);
  if (placeholder) placeholder->hide();
  // The extra pixel leaves room for the frame's line around the canvas, which is why the frame is
  // two pixels larger.
  m_pCanvas->move(margin + 1, margin + 1);
  m_pCanvas->show();
  if (QWidget* frame = GetDlgItem(1089)) {
    frame->setGeometry(margin, margin, m_pCanvas->width() + 2, m_pCanvas->height() + 2);
    if (auto* box = dynamic_cast<QFrame*>(frame)) box->setFrameShape(QFrame::Box);
  }
  int y = margin + m_pCanvas->height() + 8;
  const int width = m_pCanvas->width() + 2 * margin + 2;
  if (QWidget* hint = GetDlgItem(1090)) {
    hint->setGeometry(margin, y, width - 2 * margin, hint->sizeHint().height() * 2);
    y += hint->height() + 6;
  }
  const int ids[] = {1, 1024, 2};
  int buttonHeight = 0;
  for (int i = 0; i < 3; ++i) {
    QWidget* button = GetDlgItem(ids[i]);
    if (!button) continue;
    const int w = button->width();
    buttonHeight = button->height();
    // Centres the buttons at one, three and five sixths of the width. At width 600 the centres are
    // 100, 300 and 500, so a button 80 wide starts at 60, 260 or 460.
    button->move(width * (2 * i + 1) / 6 - w / 2, y);
  }
  setFixedSize(width, y + buttonHeight + margin);
}

void CDrumSetDlg::OnCommand(int id) {
  // Only the model is reset; m_map keeps its value until OK, so a cancel still discards the reset.
  if (id == 1024) {
    m_pCanvas->GetModel().ResetToDefaults();
    m_pCanvas->update();
    return;
  }
  CDialog::OnCommand(id);
}

void CDrumSetDlg::OnOK() {
  if (!m_pCanvas->GetModel().IsComplete()) {
    // A preset answer other than 0 takes the place of the message box. Anything but yes keeps the
    // dialog open with its links.
    const int answer = m_testAnswer
                           ? m_testAnswer
                           : AfxMessageBox(IDS_DRUM_SET_INCOMPLETE, MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return;
  }
  m_map = m_pCanvas->GetModel().GetMap();
  CDialog::OnOK();
}

bool EditScoreDrumSet(CScore& score, COperationManager& manager, QWidget* parent) {
  CDrumSetDlg dialog(parent);
  dialog.m_map = score.GetPercussionMap();
  // Comparing with the score's map keeps an OK without changes from adding an empty undo step.
  if (dialog.DoModal() != IDOK || dialog.m_map == score.GetPercussionMap()) return false;
  manager.Begin(IDS_CHANGE_DRUM_SET);
  manager.Add(new COpScoreDrumSet(&score, dialog.m_map));
  manager.End();
  return true;
}
