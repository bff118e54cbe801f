/*
 * Connects a page layout form to dialog controls and to a preview whose margin lines can be
 * dragged. OnInitDialog builds the form from the stored layout and hooks up the controls; after
 * that the form holds the edited values, and typing, spinning, choosing a list entry or dragging
 * changes the form first and the screen afterwards. Two flags mark the dialog's own writes, so the
 * change signals they cause are not taken for user input. OnOK copies the form's format back into
 * the stored layout.
 */
#include "dialogs/ui/page_template_dlg.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "model/page_format.h"
#include "platform/string_table.h"
#include "platform/ui/spin_button.h"

using namespace nv::page_layout;

namespace {

constexpr int kLayoutPaperList = 1137, kLayoutOrientationList = 1138, kLayoutNameEdit = 1185,
              kLayoutPreview = 1091;
constexpr uint32_t kInchesText = 52000, kCmText = 52001;
// Edit, spin and unit label of each field, in field order.
struct TFieldControls {
  int edit, spin, unitLabel;
};
// The rows have to stay in the order of the form's field indices, because a field number indexes
// this table directly: field 2 uses edit 1156, spin 1172 and label 1090.
constexpr TFieldControls kFields[kFieldCount] = {{1152, 1168, 1088}, {1153, 1169, 1089},
                                                 {1156, 1172, 1090}, {1157, 1173, 1092},
                                                 {1154, 1170, 1093}, {1155, 1171, 1094}};
constexpr int kShadowOffset = 4;

Qt::CursorShape CursorShape(TDragCursor cursor) {
  switch (cursor) {
    case TDragCursor::kSizeNS: return Qt::SizeVerCursor;
    case TDragCursor::kSizeWE: return Qt::SizeHorCursor;
    case TDragCursor::kSizeNWSE: return Qt::SizeFDiagCursor;
    case TDragCursor::kSizeNESW: return Qt::SizeBDiagCursor;
    case TDragCursor::kDefault: break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

// ---- preview

CPagePreviewWnd::CPagePreviewWnd(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background with this set, so paintEvent has to cover the whole widget;
  // filling the buffer does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves arrive only while a button is held, and the hit test that prepares a
  // drag would not run.
  setMouseTracking(true);
}

// The form is borrowed and has to outlive its use by the preview.
void CPagePreviewWnd::Attach(CPageLayoutForm* form, std::function<void()> onDragged) {
  m_form = form;
  m_onDragged = std::move(onDragged);
  update();
}

// Without a form a page of zero size stands in, so the geometry can still be computed.
TPreviewGeometry CPagePreviewWnd::GetGeometry() const {
  static const TPageFormat kNone = [] {
    TPageFormat none;
    none.width = none.height = 0;
    return none;
  }();
  return TPreviewGeometry(width(), height(), m_form ? m_form->GetFormat() : kNone);
}

void CPagePreviewWnd::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  // Drawn off screen first, so that a dragged margin never flickers.
  QImage buffer(size(), QImage::Format_RGB32);
  buffer.fill(palette().color(QPalette::Button));
  if (m_form) {
    const TPageFormat& format = m_form->GetFormat();
    const TPreviewGeometry g = GetGeometry();
    const QRectF box(g.left, g.top, g.width, g.height);
    const QColor shadow = palette().color(QPalette::Dark);
    QPainter painter(&buffer);
    // Drawn before the page, which then covers all of it but a strip of 4 pixels on the right and
    // below.
    if (m_background) painter.fillRect(box.translated(kShadowOffset, kShadowOffset), shadow);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    painter.setPen(QPen(shadow, 1));
    const double left = g.LeftLine(format), right = g.RightLine(format);
    const double top = g.TopLine(format), bottom = g.BottomLine(format);
    painter.drawLine(QPointF(left, box.top()), QPointF(left, box.bottom()));
    painter.drawLine(QPointF(right, box.top()), QPointF(right, box.bottom()));
    painter.drawLine(QPointF(box.left(), top), QPointF(box.right(), top));
    painter.drawLine(QPointF(box.left(), bottom), QPointF(box.right(), bottom));
  }
  QPainter(this).drawImage(0, 0, buffer);
}

void CPagePreviewWnd::ShowCursorFor(int dragState) {
  setCursor(CursorShape(CursorForDragState(dragState)));
}

// Without a drag, the move finds the margin line under the pointer and keeps it in m_dragState; a
// later press starts from that state. During a drag the state stays fixed and the form moves the
// margin.
void CPagePreviewWnd::mouseMoveEvent(QMouseEvent* event) {
  if (!m_form) return;
  double x = 0, y = 0;
  GetGeometry().ToPage(event->position().x(), event->position().y(), x, y);
  if (m_dragging) {
    // Outside the widget the margin stays where it was last dragged, and the drag goes on once the
    // pointer is back.
    if (!rect().contains(event->position().toPoint())) return;
    m_form->DragTo(m_dragState, x, y);
    update();
    if (m_onDragged) m_onDragged();
    return;
  }
  m_dragState = m_form->HitTest(x, y);
  ShowCursorFor(m_dragState);
}

void CPagePreviewWnd::mousePressEvent(QMouseEvent* event) {
  // The press does no hit test of its own; it relies on the state left by the last move.
  if (event->button() == Qt::LeftButton && m_dragState != 0) m_dragging = true;
}

void CPagePreviewWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_dragging) return;
  m_dragging = false;
  // Inside the widget the state is kept, so another press without a move grabs the same line
  // again.
  if (!rect().contains(event->position().toPoint())) {
    m_dragState = 0;
    ShowCursorFor(0);
  }
}

// ---- dialog

CPageTemplateSettings::CPageTemplateSettings(const TPageFormat& layout, QWidget* parent)
    : CDialog(kTemplateId, parent), m_layout(layout) {}

bool CPageTemplateSettings::OnInitDialog() {
  auto* papers = GetDlgItemAs<QComboBox>(kLayoutPaperList);
  auto* orientations = GetDlgItemAs<QComboBox>(kLayoutOrientationList);
  QWidget* place = GetDlgItem(kLayoutPreview);
  // Leaves m_form empty, which is why the handlers below test it first.
  if (!papers || !orientations || !place) return true;
  const int units = nv::ReadPageFormatOption(nv::kOptionPageUnits);
  m_form.emplace(m_layout, units);
  const std::string unitText = nv::LoadResString(units == kPageUnitsCm ? kCmText : kInchesText);
  for (const TFieldControls& field : kFields) SetDlgItemText(field.unitLabel, unitText);

  m_selectingList = true;
  for (const TPaper& paper : nv::page_layout::kPapers)
    papers->addItem(QString::fromUtf8(paper.entry));
  for (const char* orientation : nv::page_layout::kOrientations)
    orientations->addItem(QString::fromUtf8(orientation));
  m_selectingList = false;

  m_preview = new CPagePreviewWnd(this);
  m_preview->setGeometry(place->geometry());
  place->hide();
  m_preview->show();
  RegisterControl(kLayoutPreview, m_preview);
  // The form lives inside the optional, so its address holds as long as it is not emplaced again.
  // A drag step can change several fields, hence the full refill.
  m_preview->Attach(&*m_form, [this] { FillControls(); });

  for (int field = 0; field < kFieldCount; ++field) {
    auto* edit = GetDlgItemAs<QLineEdit>(kFields[field].edit);
    if (!edit) continue;
    connect(edit, &QLineEdit::textChanged, this, [this, field] { OnTyped(field); });
    // Once the user leaves the edit it shows what was kept.
    connect(edit, &QLineEdit::editingFinished, this, [this, field] { ShowField(field); });
    if (CSpinButtonCtrl* spin = GetSpin(kFields[field].spin))
      spin->SetOnDelta([this, field](int delta) { OnSpin(field, delta); });
  }
  // An empty combo box selects its first entry when filled; connected only now, the handler does
  // not see that as a choice.
  connect(papers, &QComboBox::currentIndexChanged, this, [this] { OnPaper(); });
  connect(orientations, &QComboBox::currentIndexChanged, this, [this] { OnOrientation(); });
  FillControls();
  SetDlgItemText(kLayoutNameEdit, m_layout.name);
  return true;
}

void CPageTemplateSettings::ShowField(int field) {
  if (!m_form) return;
  // Setting the text emits textChanged at once, so OnTyped runs inside this call. Without the flag
  // the formatted text would be fed back into the form as typed input.
  m_writingEdit = true;
  SetDlgItemText(kFields[field].edit, m_form->FormatValue(field));
  m_writingEdit = false;
}

void CPageTemplateSettings::FillControls() {
  if (!m_form) return;
  const bool sizeEditable = m_form->IsSizeEditable();
  for (int field = 0; field < kFieldCount; ++field) {
    if (CSpinButtonCtrl* spin = GetSpin(kFields[field].spin))
      spin->SetRange(m_form->GetSpinMin(field), m_form->GetSpinMax(field));
    ShowField(field);
    if (field == kWidth || field == kHeight) {
      EnableDlgItem(kFields[field].edit, sizeEditable);
      EnableDlgItem(kFields[field].spin, sizeEditable);
    }
  }
  // Selecting an entry from here would otherwise run OnPaper or OnOrientation, which set the form
  // again and call back into this method.
  m_selectingList = true;
  GetDlgItemAs<QComboBox>(kLayoutPaperList)->setCurrentIndex(m_form->GetFormat().paper);
  GetDlgItemAs<QComboBox>(kLayoutOrientationList)->setCurrentIndex(m_form->GetFormat().orientation);
  m_selectingList = false;
  RefreshPreview();
}

// The edit itself is not rewritten here, so half-typed text and the cursor stay put;
// editingFinished shows the kept value later.
void CPageTemplateSettings::OnTyped(int field) {
  if (m_writingEdit || !m_form) return;
  m_form->OnTyped(field, GetDlgItemText(kFields[field].edit));
  RefreshPreview();
}

void CPageTemplateSettings::OnSpin(int field, int delta) {
  if (m_form && m_form->OnSpin(field, delta)) ShowField(field);
  RefreshPreview();
}

void CPageTemplateSettings::OnPaper() {
  if (m_selectingList || !m_form) return;
  m_form->SetPaper(GetDlgItemAs<QComboBox>(kLayoutPaperList)->currentIndex());
  FillControls();
}

void CPageTemplateSettings::OnOrientation() {
  if (m_selectingList || !m_form) return;
  m_form->SetOrientation(GetDlgItemAs<QComboBox>(kLayoutOrientationList)->currentIndex());
  FillControls();
}

void CPageTemplateSettings::RefreshPreview() {
  if (m_preview) m_preview->update();
}

// The name is read only now, as no handler follows its edit. The layout is stored before the base
// class ends the dialog.
void CPageTemplateSettings::OnOK() {
  if (m_form) {
    m_form->SetName(GetDlgItemText(kLayoutNameEdit));
    m_layout = m_form->GetFormat();
  }
  CDialog::OnOK();
}
