/*
 * Steps a number held as text in a buddy edit. No position is stored here: a step reads the text
 * back, clamps it, adds the delta and writes the result, unless a delta handler takes the step
 * over.
 */
#include "platform/ui/spin_button.h"

#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
  m_up->setArrowType(Qt::UpArrow);
  m_down->setArrowType(Qt::DownArrow);
  for (QToolButton* button : {m_up, m_down}) {
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
  }
  connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinButtonCtrl::SetRange(int lower, int upper) {
  m_lower = std::min(lower, upper);
  m_upper = std::max(lower, upper);
}

int CSpinButtonCtrl::GetPos() const {
  bool ok = false;
  // Text beyond the int range fails to convert too. With the range 0 to 100, "250" reads as 100
  // and "abc" as 0.
  const int value = m_buddy ? m_buddy->text().trimmed().toInt(&ok) : 0;
  return ok ? std::clamp(value, m_lower, m_upper) : m_lower;
}

void CSpinButtonCtrl::SetPos(int value) {
  if (m_buddy) m_buddy->setText(QString::number(std::clamp(value, m_lower, m_upper)));
}

void CSpinButtonCtrl::Step(int delta) {
  if (m_onDelta) {
    m_onDelta(delta);
    return;
  }
  // A blank edit reads as the lower end, so stepping down from it writes 0 without moving the
  // position; this flag still gets the listener told.
  const bool wasNumber = m_buddy && !m_buddy->text().trimmed().isEmpty();
  const int before = GetPos();
  // Wide, so a step from the int limit stays at it instead of wrapping.
  SetPos(static_cast<int>(
      std::clamp<long long>(static_cast<long long>(before) + delta, m_lower, m_upper)));
  if (m_onStep && (GetPos() != before || !wasNumber)) m_onStep(GetPos());
}

void CSpinButtonCtrl::resizeEvent(QResizeEvent*) {
  // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
  const int half = height() / 2;
  m_up->setGeometry(0, 0, width(), half);
  m_down->setGeometry(0, half, width(), height() - half);
}
