/*
 * Edits one chord's diagram by mouse and by list choices, and adds the chord to a library. The
 * mouse editor turns a point into a string and fret through the grid of the last SetGrid call,
 * then changes the chord it refers to; a barre lives from LeftDown through MouseMove to LeftUp,
 * with m_barreStart as its state. The sheet owns its copy of the chord and changes plain fields by
 * copying the record out, altering it and setting it back. The clipboard is one object for the
 * whole program.
 */
#include "dialogs/guitar_chord_sheet_form.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint16_t kSheetStringMarkBits = 0x10;
constexpr uint16_t kSheetMuteMarkBits = 0x20;

// The first index whose boundary lies beyond the value, else the last;
// boundaries[i] is where entry i ends.
int32_t FirstBefore(const std::vector<int32_t>& boundaries, int32_t value, int32_t count) {
  // With boundaries 15 and 25 and a count of 3, value 20 passes 15 and stops at index 1; a value
  // equal to a boundary belongs to the next entry. A count of 0 answers 0.
  int32_t i = 0;
  while (i < count - 1 && i < static_cast<int32_t>(boundaries.size()) &&
         value >= boundaries[static_cast<size_t>(i)])
    ++i;
  return std::clamp(i, 0, std::max(count - 1, 0));
}

void CopyDiagramPart(const CGuitarChunkData& from, CGuitarChunkData& to) {
  to.stringsAndFrets = from.stringsAndFrets;
  to.baseFret = from.baseFret;
  std::copy(std::begin(from.strings), std::end(from.strings), std::begin(to.strings));
}

CGuitarChunkData NewClipboardDiagram() {
  CGuitarChunkData chord;
  chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
  chord.baseFret = 1;
  return chord;
}

}  // namespace

CGuitarChunkData& GuitarChordClipboard() {
  static CGuitarChunkData clipboard = NewClipboardDiagram();
  return clipboard;
}

// ---- mouse editing

void CGuchDiagramEditor::SetGrid(std::vector<int32_t> stringXs, std::vector<int32_t> fretYs) {
  m_stringXs = std::move(stringXs);
  m_fretYs = std::move(fretYs);
}

std::pair<int32_t, int32_t> CGuchDiagramEditor::HitTest(int32_t x, int32_t y) const {
  const CGuitarChunkData& chord = m_chord.GetChord();
  const int32_t strings =
      std::min<int32_t>(chord.GetStringCount(), static_cast<int32_t>(m_stringXs.size()));
  const int32_t frets =
      std::min<int32_t>(chord.GetFretCount(), static_cast<int32_t>(m_fretYs.size()));
  // A string reaches to the middle between it and the next one.
  std::vector<int32_t> middles;
  for (int32_t i = 0; i + 1 < strings; ++i)
    middles.push_back(
        (m_stringXs[static_cast<size_t>(i)] + m_stringXs[static_cast<size_t>(i) + 1]) / 2);
  // The fret lines serve as boundaries themselves: with lines at 10, 30 and 50, y 5 is fret 0 and
  // y 35 is fret 2. A point below the last line still gives the last index, and an empty grid
  // gives (0, 0).
  return {FirstBefore(middles, x, strings), FirstBefore(m_fretYs, y, frets)};
}

void CGuchDiagramEditor::SelectTool(int32_t tool) {
  if (tool == kStringMarker || tool == kMuteMarker || tool == kBarreMarker) m_tool = tool;
}

bool CGuchDiagramEditor::LeftDown(int32_t x, int32_t y) {
  const auto [string, fret] = HitTest(x, y);
  // Switched before the mark is chosen below, so this very click places a string marker.
  if (m_tool == kMuteMarker && fret > 0) SelectTool(kStringMarker);
  if (m_tool == kBarreMarker) {
    // When the start fret is refused, no new barre begins.
    if (!m_chord.SetFret(string, fret)) return false;
    m_barreStart = string;
    return true;
  }
  return m_chord.SetStringMark(string, fret,
                               m_tool == kMuteMarker ? kSheetMuteMarkBits : kSheetStringMarkBits);
}

bool CGuchDiagramEditor::MouseMove(int32_t x, int32_t y) {
  if (m_barreStart < 0) return false;
  const int32_t end = HitTest(x, y).first;
  if (end < m_barreStart) return false;
  // The chord is compared before and after, so a move that leaves the barre's end on the same
  // string reports no change.
  const CGuitarChunkData before = m_chord.GetChord();
  m_chord.SetBarre(m_barreStart, end);
  return !(before == m_chord.GetChord());
}

bool CGuchDiagramEditor::LeftUp() {
  if (m_barreStart < 0) return false;
  // Ends the drawing state, which also makes GetCursor answer the tool's cursor again.
  m_barreStart = -1;
  m_chord.ClearOpenBarres();
  return true;
}

bool CGuchDiagramEditor::RightDown(int32_t x, int32_t y) {
  return m_chord.ClearString(HitTest(x, y).first);
}

// ---- the sheet

CGuchSheetForm::CGuchSheetForm(const CGuitarChunkData& chord, IPropertiesOwner* options,
                               CGuchLibrary* library)
    : m_chord(CGuitarChordChunk::CreateStandalone()), m_library(library) {
  m_chord->SetChord(chord);
  m_chord->SetOptionOwner(options);
}

std::string CGuchSheetForm::GetLabel() const {
  std::string label;
  m_chord->GetChordName(label);
  return label;
}

int32_t CGuchSheetForm::FrameSizeItem() const {
  const auto* found =
      std::find(kFrameSizes.begin(), kFrameSizes.end(), m_chord->GetChord().stringsAndFrets);
  return found == kFrameSizes.end() ? -1 : static_cast<int32_t>(found - kFrameSizes.begin());
}

int32_t CGuchSheetForm::PositionItem() const {
  // The mask drops the flag bits. Position 11 is not in the list and gives -1.
  const uint8_t position = m_chord->GetChord().baseFret & kPositionMask;
  const auto* found = std::find(kPositions.begin(), kPositions.end(), position);
  return found == kPositions.end() ? -1 : static_cast<int32_t>(found - kPositions.begin());
}

void CGuchSheetForm::SetFrameSizeItem(int32_t item) {
  CGuitarChunkData chord = m_chord->GetChord();
  chord.stringsAndFrets = item >= 0 && item < static_cast<int32_t>(kFrameSizes.size())
                              ? kFrameSizes[static_cast<size_t>(item)]
                              : kFrameSizes[0];
  m_chord->SetChord(chord);
}

void CGuchSheetForm::SetPositionItem(int32_t item) {
  CGuitarChunkData chord = m_chord->GetChord();
  const uint8_t position = item >= 0 && item < static_cast<int32_t>(kPositions.size())
                               ? kPositions[static_cast<size_t>(item)]
                               : kPositions[0];
  // Only the low four bits change: 0x83 with item 10 (position 12) becomes 0x8c.
  chord.baseFret = static_cast<uint8_t>((chord.baseFret & ~kPositionMask) | position);
  m_chord->SetChord(chord);
}

void CGuchSheetForm::ClearAll() {
  CGuitarChunkData chord = m_chord->GetChord();
  std::fill(std::begin(chord.strings), std::end(chord.strings), uint16_t{0});
  m_chord->SetChord(chord);
}

void CGuchSheetForm::CopyDiagram() const {
  CopyDiagramPart(m_chord->GetChord(), GuitarChordClipboard());
}

void CGuchSheetForm::PasteDiagram() {
  CGuitarChunkData chord = m_chord->GetChord();
  CopyDiagramPart(GuitarChordClipboard(), chord);
  m_chord->SetChord(chord);
}

bool CGuchSheetForm::CanPaste() {
  // A frame size byte of 0 means there is no diagram to paste.
  return GuitarChordClipboard().stringsAndFrets != 0;
}

bool CGuchSheetForm::CanAdd() const {
  return m_library && m_library->FindSameChord(*m_chord) < 0;
}

bool CGuchSheetForm::LabelInLibrary() const {
  return m_library && m_library->FindChord(m_chord.get(), 0) >= 0;
}

// Neither CanAdd nor LabelInLibrary is asked here, so a caller that wants no duplicates checks
// them first.
bool CGuchSheetForm::Add() {
  // A chord without root or texts is named by a blank: it has no label.
  if (!m_library || GetLabel().find_first_not_of(' ') == std::string::npos) return false;
  m_library->AppendChord(*m_chord);
  ++m_added;
  return true;
}
