#pragma once
// The rules of the Tempo dialog without its window: the tempo edit, the
// slider and the base-note list kept in step, and the tempo converted so
// that a new base note keeps the speed.
#include <array>
#include <cstdint>

namespace nv::tempo {

inline constexpr int kMinTempo = 30;
inline constexpr int kMaxTempo = 200;
inline constexpr int kSliderMin = 3;  // slider positions are tempo / 10
inline constexpr int kSliderMax = 20;

// The base-note list in order: text and item value dots * 256 + note code
// (duration codes: 3 half, 4 quarter, 5 eighth).
struct TBaseNote {
  const char* text;
  int32_t value;
};
inline constexpr std::array<TBaseNote, 4> kBaseNotes = {
    {{"eighth", 5}, {"quarter", 4}, {"dotted quarter", 0x104}, {"half", 3}}};
inline constexpr int kQuarterEntry = 1;

// a * b / c rounded half away from zero; -1 for c == 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

}  // namespace nv::tempo

// A metronome mark: beats per minute of a base note with its dots.
struct TTempoMark {
  int32_t noteCode = 4;
  int32_t dots = 0;
  int32_t tempo = 120;
};

class CTempoForm {
 public:
  // The list entry matching the mark is selected, the quarter when none does.
  explicit CTempoForm(const TTempoMark& mark);

  int GetBaseNoteEntry() const { return m_entry; }
  int GetSliderPosition() const { return m_slider; }
  // The tempo kept: the last number typed, within 30-200.
  int32_t GetTempo() const { return m_mark.tempo; }
  const TTempoMark& GetMark() const { return m_mark; }

  // A number typed in the tempo edit; true when the slider moved.
  bool OnTempoTyped(int32_t value);
  // The slider moved: the edit shows position * 10 (and that text counts as
  // typed). Answers the number the edit shows.
  int32_t OnSliderMoved(int position);
  // Another list entry: the tempo is converted to keep the speed. Answers
  // the number the edit shows (within 30-200; that text counts as typed).
  int32_t OnBaseNoteChosen(int entry);
  // OK: the selected entry's note and dots with the clamped number shown.
  TTempoMark Confirm(int32_t shownTempo) const;

 private:
  TTempoMark m_mark;
  int m_entry = nv::tempo::kQuarterEntry;
  int m_slider = 12;
};
