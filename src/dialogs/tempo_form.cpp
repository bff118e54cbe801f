/*
 * Holds a metronome mark, a slider position and a base-note entry and keeps them in step. A new
 * number goes through OnTempoTyped, which clamps it and sets the slider; the slider and base-note
 * handlers work out their number first and pass it there. Confirm builds its result from the
 * selected entry and the number handed to it, not from the stored mark.
 */
#include "dialogs/tempo_form.h"

#include <algorithm>
#include <cstdlib>

#include "notation/tempo_change.h"

namespace nv::tempo {

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  // Half the divisor is added to the magnitude before the division, and the sign is put back
  // afterwards, so both signs round alike: 100 * 2 / 3 gives (200 + 1) / 3 = 67, and -5 * 1 / 2
  // gives -3.
  const int64_t half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace nv::tempo

namespace {

using namespace nv::tempo;

int32_t ClampTempo(int32_t value) {
  return std::clamp<int32_t>(value, kMinTempo, kMaxTempo);
}

int32_t NoteOf(int32_t value) {
  return value & 0xF;
}
int32_t DotsOf(int32_t value) {
  return value / 256;
}

}  // namespace

CTempoForm::CTempoForm(const TTempoMark& mark) : m_mark(mark) {
  const int32_t wanted = mark.dots * 256 + mark.noteCode;
  const auto found = std::find_if(kBaseNotes.begin(), kBaseNotes.end(),
                                  [&](const TBaseNote& note) { return note.value == wanted; });
  m_entry =
      found == kBaseNotes.end() ? kQuarterEntry : static_cast<int>(found - kBaseNotes.begin());
  OnTempoTyped(mark.tempo);
  m_slider = std::clamp((m_mark.tempo + 5) / 10, kSliderMin, kSliderMax);
}

bool CTempoForm::OnTempoTyped(int32_t value) {
  m_mark.tempo = ClampTempo(value);
  // Rounds to the nearest ten, halves up: 124 gives 12 and 125 gives 13. The clamped tempo keeps
  // the result within 3 to 20.
  const int position = (m_mark.tempo + 5) / 10;
  if (position == m_slider) return false;
  m_slider = position;
  return true;
}

int32_t CTempoForm::OnSliderMoved(int position) {
  m_slider = std::clamp(position, kSliderMin, kSliderMax);
  const int32_t shown = m_slider * 10;
  OnTempoTyped(shown);
  return shown;
}

int32_t CTempoForm::OnBaseNoteChosen(int entry) {
  if (entry < 0 || entry >= static_cast<int>(kBaseNotes.size())) return m_mark.tempo;
  // Must be read before the mark takes the new note, because the conversion needs both lengths.
  const int32_t oldLength = GetDurationLength(m_mark.noteCode, m_mark.dots);
  m_entry = entry;
  const int32_t value = kBaseNotes[static_cast<size_t>(entry)].value;
  m_mark.noteCode = NoteOf(value);
  m_mark.dots = DotsOf(value);
  const int32_t newLength = GetDurationLength(m_mark.noteCode, m_mark.dots);
  // For a note twice as long, 120 becomes 60. Clamping can lose the speed: 120 converted to a note
  // half as long gives 240, kept as 200, and converting back then gives 100.
  const int32_t shown = ClampTempo(MulDiv(m_mark.tempo, oldLength, newLength));
  OnTempoTyped(shown);
  return shown;
}

TTempoMark CTempoForm::Confirm(int32_t shownTempo) const {
  const int32_t value = kBaseNotes[static_cast<size_t>(m_entry)].value;
  return {NoteOf(value), DotsOf(value), ClampTempo(shownTempo)};
}
