#pragma once
// The ghost of the note a click would insert: a small grey circle at the
// pitch under the pointer with the ledger lines that pitch needs. The view
// paints it on its overlay layer; this keeps what stands there. Erasing and
// drawing each have a skip counter: while one is above 0 that drawing is
// skipped (the counter goes down by one), so that the ghost a repaint wiped
// away is not erased a second time and one that a click would hide is not
// drawn back too early.
#include <cstdint>
#include <vector>

struct TGuidePosition {
  int32_t x = 0;  // device
  int32_t y = 0;  // device
  // Steps above the staff's bottom line (a line every 2 steps).
  int32_t step = 0;
  bool operator==(const TGuidePosition&) const = default;
};

class TInsertGuide {
 public:
  static constexpr int32_t kLowestStep = -11;
  static constexpr int32_t kHighestStep = 19;
  static constexpr uint32_t kColour = 0x808080;

  static bool IsInRange(int32_t step) { return step >= kLowestStep && step <= kHighestStep; }
  // The ledger lines (steps above the bottom line) a note at the step
  // needs: below the staff from -2 down, above it from 10 up.
  static std::vector<int32_t> LedgerSteps(int32_t step);

  bool IsOn() const { return m_on; }
  // Switching off erases what stands.
  void SetOn(bool on);
  void SetEraseSkip(int32_t count) { m_eraseSkip = count; }
  void SetDrawSkip(int32_t count) { m_drawSkip = count; }
  int32_t GetEraseSkip() const { return m_eraseSkip; }
  int32_t GetDrawSkip() const { return m_drawSkip; }

  // Takes the ghost away (or counts a skip; a skipped erase means the
  // ghost is gone already). True when the overlay changed.
  bool Erase();
  // Shows the ghost at the position, when on, in range and not skipped.
  bool Draw(const TGuidePosition& position);
  // The pointer moved: the previous ghost goes, the new one comes.
  bool Move(const TGuidePosition& position);
  void Redraw() { Draw(m_last); }
  bool IsShown() const { return m_shown; }
  const TGuidePosition& GetPosition() const { return m_last; }

 private:
  bool m_on = false;
  bool m_shown = false;
  int32_t m_eraseSkip = 1;
  int32_t m_drawSkip = 0;
  TGuidePosition m_last;
};
