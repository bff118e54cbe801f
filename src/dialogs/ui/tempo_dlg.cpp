/*
 * Edits a metronome mark in a dialog and paints a live preview of it. The number edit is the
 * centre of the flow: the slider and list handlers ask the form for a tempo and write it into the
 * edit, and the edit's change signal then updates the form, the slider and the preview. Callers
 * must set the note, dots and tempo before the dialog opens, because the form is built from them
 * then, and they are written back only on OK.
 */
#include "dialogs/ui/tempo_dlg.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>

#include "platform/draw/dc.h"
#include "platform/ui/color_ref.h"
#include "platform/ui/spin_button.h"
#include "render/music_font_painter.h"

namespace {

constexpr int kPreview = 1088, kSlider = 1169, kSpin = 1168, kTempoValueEdit = 1152,
              kBaseNoteList = 1136;
constexpr int kPreviewSize = 12;
constexpr int kPreviewLeft = 10;
constexpr int kPreviewBaseline = 20;  // above the bottom

}  // namespace

// ---- preview

CTempoCtrl::CTempoCtrl(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the widget first with this attribute, so paintEvent must cover it: the
  // one-pixel frame and the image inside it do so together.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTempoCtrl::SetMark(const TTempoMark& mark, bool visible) {
  m_mark = mark;
  m_visible = visible;
  update();
}

void CTempoCtrl::paintEvent(QPaintEvent*) {
  // One pixel on each side is left for the frame: a widget of 100 by 60 gets an image of 98 by 58.
  const QRect area = rect().adjusted(1, 1, -1, -1);
  if (area.isEmpty()) return;
  // Drawn off screen first, so that the mark never flickers while the
  // tempo is typed.
  QImage buffer(area.size(), QImage::Format_RGB32);
  buffer.fill(palette().color(QPalette::Base));
  {
    CDC dc(&buffer);
    const QColor text = m_visible ? palette().color(QPalette::WindowText)
                                  : palette().color(QPalette::Disabled, QPalette::WindowText);
    dc.SetTextColor(QColorToColorRef(text));
    CMusicFontPainter painter;
    painter.PrepareDC(&dc, kPreviewSize);
    // The baseline counts from the bottom of the image: at height 58 it lies at y 38.
    painter.DrawMetronomeMark(kPreviewLeft, area.height() - kPreviewBaseline, m_mark.noteCode,
                              m_mark.dots, m_mark.tempo);
  }
  QPainter screen(this);
  screen.setPen(palette().color(QPalette::Dark));
  screen.drawRect(rect().adjusted(0, 0, -1, -1));  // the preview's frame
  screen.drawImage(area.topLeft(), buffer);
}

// ---- dialog

CTempoDlg::CTempoDlg(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CTempoDlg::OnInitDialog() {
  using namespace nv::tempo;
  auto* list = GetDlgItemAs<QComboBox>(kBaseNoteList);
  auto* edit = GetDlgItemAs<QLineEdit>(kTempoValueEdit);
  // Leaving here keeps m_form empty, the state the other methods test for.
  if (!list || !edit || !GetDlgItem(1040)) return true;
  m_slider = ReplaceDlgItem(kSlider, new QSlider(Qt::Horizontal, this));
  m_slider->setRange(kSliderMin, kSliderMax);
  m_slider->setTickPosition(QSlider::TicksBelow);
  m_slider->show();
  m_preview = ReplaceDlgItem(kPreview, new CTempoCtrl(this));
  m_preview->show();
  for (const TBaseNote& note : kBaseNotes) list->addItem(QString::fromUtf8(note.text), note.value);
  if (CSpinButtonCtrl* spin = GetSpin(kSpin)) spin->SetRange(kMinTempo, kMaxTempo);

  m_form.emplace(TTempoMark{m_noteCode, m_dots, m_tempo});
  list->setCurrentIndex(m_form->GetBaseNoteEntry());
  m_slider->setValue(m_form->GetSliderPosition());
  if (GetDlgItemInt(kTempoValueEdit) != m_tempo) ShowTempo(m_tempo);
  RefreshPreview();

  // Connected last, because filling the controls above would otherwise run the handlers; the first
  // item added to an empty combo box already changes its index.
  connect(edit, &QLineEdit::textChanged, this, [this] { OnTempoEdited(); });
  connect(m_slider, &QSlider::valueChanged, this,
          [this](int position) { OnSliderMoved(position); });
  connect(list, &QComboBox::currentIndexChanged, this,
          [this](int entry) { OnBaseNoteChosen(entry); });
  return true;
}

void CTempoDlg::ShowTempo(int32_t tempo) {
  // Writing the edit runs the edit's rule, as typing does.
  SetDlgItemInt(kTempoValueEdit, tempo);
}

void CTempoDlg::OnTempoEdited() {
  if (!m_form) return;
  if (m_form->OnTempoTyped(GetDlgItemInt(kTempoValueEdit))) {
    // Unblocked, the slider would report the move to OnSliderMoved, which writes the edit again
    // and could replace the number being typed.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(m_form->GetSliderPosition());
  }
  RefreshPreview();
}

void CTempoDlg::OnSliderMoved(int position) {
  if (!m_form) return;
  ShowTempo(m_form->OnSliderMoved(position));
}

void CTempoDlg::OnBaseNoteChosen(int entry) {
  if (!m_form) return;
  ShowTempo(m_form->OnBaseNoteChosen(entry));
}

void CTempoDlg::RefreshPreview() {
  if (m_preview && m_form) m_preview->SetMark(m_form->GetMark(), m_visible != 0);
}

void CTempoDlg::OnOK() {
  if (!m_form) return;
  // The values stored are those Confirm returns, not the raw number of the edit.
  const TTempoMark mark = m_form->Confirm(GetDlgItemInt(kTempoValueEdit));
  m_noteCode = mark.noteCode;
  m_dots = mark.dots;
  m_tempo = mark.tempo;
  CDialog::OnOK();
}
