/*
 * Keeps a dialog chord and an index into a chord library in step while the user browses, relabels
 * and edits. Browsing and label changes settle m_current first and then copy that record into
 * m_chord, or clear its diagram when there is none. Edits go to the caller's library at once and
 * set m_changed, which SaveIfChanged later turns into one file write. Separate functions hold a
 * last-used chord for the whole run, marked by a text in suffix2 until it is defined.
 */
#include "dialogs/guitar_chord_form.h"

#include <algorithm>
#include <cstring>

#include "options/option_ids.h"
#include "options/properties_owner.h"

namespace {

constexpr uint8_t kChordRootC = 1;
constexpr int32_t kChordFullWidth = 100;

// A stand-alone chunk holding the record, for the library's lookups.
std::unique_ptr<CGuitarChordChunk> ChordChunkOf(const CGuitarChunkData& data) {
  std::unique_ptr<CGuitarChordChunk> chunk(CGuitarChordChunk::CreateStandalone());
  chunk->SetChord(data);
  return chunk;
}

constexpr char kUndefinedChordMark[] = "undefined";
constexpr int32_t kFirstUseRecord = 1;

CGuitarChunkData UndefinedChord() {
  CGuitarChunkData chord;
  CGuitarChordChunk::SetText(chord.suffix2, kUndefinedChordMark, sizeof chord.suffix2);
  return chord;
}

}  // namespace

CGuitarChunkData& LastUsedGuitarChord() {
  static CGuitarChunkData chord = UndefinedChord();
  return chord;
}

// The length is bounded because a text that fills suffix2 need not end in a zero byte.
bool IsUndefinedGuitarChord(const CGuitarChunkData& chord) {
  return std::string(chord.suffix2, strnlen(chord.suffix2, sizeof chord.suffix2)) ==
         kUndefinedChordMark;
}

void DefineLastUsedGuitarChord(const CGuchLibrary& library) {
  CGuitarChunkData& last = LastUsedGuitarChord();
  if (!IsUndefinedGuitarChord(last)) return;
  if (library.GetSize() > kFirstUseRecord) {
    std::unique_ptr<CGuitarChordChunk> record(CGuitarChordChunk::CreateStandalone());
    library.GetChord(kFirstUseRecord, *record);
    last = record->GetChord();
  } else {
    std::memset(last.suffix2, 0, sizeof last.suffix2);
  }
}

void ClearUndefinedGuitarChordMark() {
  CGuitarChunkData& last = LastUsedGuitarChord();
  if (IsUndefinedGuitarChord(last)) std::memset(last.suffix2, 0, sizeof last.suffix2);
}

CGuitarChordForm::CGuitarChordForm(const CGuitarChunkData& chord, int32_t displayMode,
                                   IPropertiesOwner* options, CGuchLibrary& library)
    : m_chord(CGuitarChordChunk::CreateStandalone()), m_library(library) {
  m_chord->SetChord(chord);
  m_chord->SetDisplayMode(displayMode);
  m_chord->SetOptionOwner(options);
  // A chord without a root letter opens on the first record. One with a root and a diagram is
  // looked up as it stands; with a root but no diagram m_current stays -1.
  if ((chord.root & CGuitarChunkData::kLetterMask) == 0) {
    m_current = m_library.GetSize() > 0 ? 0 : -1;
    if (m_current >= 0) CopyCurrentIntoChord();
  } else if (chord.stringsAndFrets != 0) {
    m_current = m_library.FindSameChord(*m_chord);
  }
}

void CGuitarChordForm::CopyCurrentIntoChord() {
  if (HasRecord())
    m_library.GetChord(m_current, *m_chord);
  else
    m_chord->ClearDiagram();
}

void CGuitarChordForm::FitChordWidth() {
  const IPropertiesOwner* options = m_chord->GetOptionOwner();
  const int32_t scaleOption = options ? options->GetPrefInt(nv::opt::kChordDiagramScale) : 2;
  // Option 2 gives 110 - 10 = 100 and option 8 gives 70; options below 2 would pass 100 and are
  // capped.
  m_chord->SetSize(std::min(110 - 5 * scaleOption, kChordFullWidth));
}

void CGuitarChordForm::SetLabel(uint8_t root, uint8_t bass, const std::string& quality,
                                const std::string& suffix1, const std::string& suffix2) {
  if (!m_chord->SetLabel(root, bass, quality.c_str(), suffix1.c_str(), suffix2.c_str())) return;
  m_current = m_library.FindChord(m_chord.get(), 0);
  CopyCurrentIntoChord();
}

void CGuitarChordForm::SetDisplayChoice(int32_t choice) {
  m_chord->SetDisplayMode(
      std::clamp(choice, 0, static_cast<int32_t>(CGuitarChordChunk::kNameOnly)));
}

void CGuitarChordForm::SetLongTonality(bool longForm) {
  if (IPropertiesOwner* options = m_chord->GetOptionOwner())
    options->SetPrefInt(nv::opt::kChordLongTonalityNames, longForm ? 1 : 0);
}

// Typing 5 with 3 records wants index 4, settles on 2 and answers true. The empty library is
// handled apart because std::clamp needs a lower bound that is not above the upper one.
bool CGuitarChordForm::SetTypedIndex(int32_t typed) {
  const int32_t count = m_library.GetSize();
  const int32_t wanted = typed - 1;
  m_current = count == 0 ? -1 : std::clamp(wanted, 0, count - 1);
  CopyCurrentIntoChord();
  return m_current != wanted;
}

void CGuitarChordForm::ShowRecord(int32_t index) {
  // In an empty library both bounds are -1, which means no record.
  m_current = std::clamp(index, -1, m_library.GetSize() - 1);
  CopyCurrentIntoChord();
}

std::string CGuitarChordForm::IndexRange() const {
  return "(1.." + std::to_string(m_library.GetSize()) + ")";
}

std::string CGuitarChordForm::VariantText() const {
  int32_t place = m_current;
  const int32_t count = m_library.CountVariants(place);
  return std::to_string(place + 1) + "/" + std::to_string(count);
}

bool CGuitarChordForm::CanMarkPrimary() const {
  int32_t place = m_current;
  return HasRecord() && m_library.CountVariants(place) > 1;
}

bool CGuitarChordForm::IsPrimary() const {
  return HasRecord() && (m_library.GetAt(m_current).baseFret & CGuchLibrary::kPrimary) != 0;
}

int32_t CGuitarChordForm::GetScale() const {
  const IPropertiesOwner* options = m_chord->GetOptionOwner();
  return kHighestScale - (options ? options->GetPrefInt(nv::opt::kChordDiagramScale) : 0);
}

// The option runs the other way from the scale: scale 2 stores 0 and gives width 100, scale -6
// stores 8 and gives width 60. Without an options owner only the width changes.
int32_t CGuitarChordForm::SetScale(int32_t scale) {
  scale = std::clamp(scale, kLowestScale, kHighestScale);
  if (IPropertiesOwner* options = m_chord->GetOptionOwner())
    options->SetPrefInt(nv::opt::kChordDiagramScale, kHighestScale - scale);
  m_chord->SetSize(5 * scale + 90);
  return scale;
}

// Works on a copy, so the dialog's own chord stays as it is. Root and diagram are filled in
// separately: a labelled chord without a diagram keeps its label and gets only an empty frame.
CGuitarChunkData CGuitarChordForm::ChordToAdd() const {
  CGuitarChunkData chord = m_chord->GetChord();
  if ((chord.root & CGuitarChunkData::kLetterMask) == 0) {
    chord.root = kChordRootC;
    chord.bass = 0;
  }
  if (chord.stringsAndFrets == 0) {
    chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
    chord.baseFret = 1;
    std::fill(std::begin(chord.strings), std::end(chord.strings), uint16_t{0});
  }
  return chord;
}

void CGuitarChordForm::Added(const CGuitarChunkData& sheetChord, int32_t recordsAdded) {
  // Records the sheet appended are kept even when its last chord is not
  // among them.
  if (recordsAdded > 0) m_changed = true;
  const int32_t found = m_library.FindSameChord(*ChordChunkOf(sheetChord));
  if (found < 0) return;
  m_chord->SetChord(sheetChord);
  FitChordWidth();
  m_current = found;
  m_changed = true;
}

void CGuitarChordForm::Changed(const CGuitarChunkData& sheetChord) {
  if (!HasRecord()) return;
  m_library.SetChord(m_current, *ChordChunkOf(sheetChord));
  m_chord->SetChord(sheetChord);
  FitChordWidth();
  m_changed = true;
}

void CGuitarChordForm::DeleteCurrent() {
  if (!HasRecord()) return;
  m_library.RemoveAt(m_current);
  m_changed = true;
  m_chord->ClearDiagram();
  // Searched after the removal, when the old index may already name another record. A remaining
  // record with the same label takes over; without one the diagram stays cleared.
  m_current = m_library.FindChord(m_chord.get(), 0);
  if (m_current >= 0) CopyCurrentIntoChord();
}

void CGuitarChordForm::Reorder() {
  if (m_library.GetSize() == 0) return;
  m_library.Sort();
  // Sorting can move records, so the old index no longer counts; the chord itself finds its new
  // place.
  m_current = m_library.FindSameChord(*m_chord);
  m_changed = true;
}

void CGuitarChordForm::SetPrimary(bool primary) {
  if (!HasRecord()) return;
  m_changed = true;
  if (primary) {
    m_library.SetPrimary(m_current);
    Reorder();
    return;
  }
  CGuitarChunkData record = m_library.GetAt(m_current);
  // The flag shares baseFret with the position, so only the flag is masked out and the fret stays.
  record.baseFret = static_cast<uint8_t>(record.baseFret & ~CGuchLibrary::kPrimary);
  m_library.SetChord(m_current, *ChordChunkOf(record));
}

void CGuitarChordForm::FileActionDone(int32_t code) {
  // Export and no action leave the library alone, so there is nothing to show anew or to save.
  if (code != kImported && code != kReset && code != kCleared && code != -1) return;
  m_changed = true;
  if (m_library.GetSize() > 0) {
    m_current = 0;
    CopyCurrentIntoChord();
    return;
  }
  m_current = -1;
  // With no record left the chord falls back to root kChordRootC without a bass; its other fields
  // stay.
  CGuitarChunkData chord = m_chord->GetChord();
  chord.root = kChordRootC;
  chord.bass = 0;
  m_chord->SetChord(chord);
}

bool CGuitarChordForm::SaveIfChanged(std::string* message) {
  if (!m_changed) return true;
  m_changed = false;
  return m_library.WriteFile(CGuchLibrary::GetDefaultPath(), message);
}
