/*
 * Tracks whether the insert guide is shown: Erase and Draw update that state and return whether
 * there is something to erase or draw, and Move runs them in that order.
 */
#include "editor/insert_guide.h"

std::vector<int32_t> TInsertGuide::LedgerSteps(int32_t step) {
  std::vector<int32_t> steps;
  // Step 13 gives 10 and 12, step -5 gives -2 and -4, and steps from -1 to 9 give none.
  for (int32_t line = -2; line >= step; line -= 2) steps.push_back(line);
  for (int32_t line = 10; line <= step; line += 2) steps.push_back(line);
  return steps;
}

void TInsertGuide::SetOn(bool on) {
  if (!on && m_shown) m_shown = false;
  m_on = on;
}

bool TInsertGuide::Erase() {
  if (m_eraseSkip > 0) {
    --m_eraseSkip;
    m_shown = false;
    return false;
  }
  const bool was = m_shown;
  m_shown = false;
  return was;
}

bool TInsertGuide::Draw(const TGuidePosition& position) {
  m_last = position;
  if (m_drawSkip > 0) {
    --m_drawSkip;
    return false;
  }
  if (!m_on || !IsInRange(position.step)) return false;
  m_shown = true;
  return true;
}

bool TInsertGuide::Move(const TGuidePosition& position) {
  const bool erased = Erase();
  return Draw(position) || erased;
}
