#include "recognition/control/user_chord_library.h"

#include <algorithm>
#include <iterator>

#include "notation/guitar_chord_chunk.h"

namespace {

bool ShowsADiagram(const CGuitarChunkData& chord) {
  const auto strings = std::begin(chord.strings);
  return chord.GetStringCount() > 0 &&
         std::any_of(
             strings,
             strings + std::min<int32_t>(chord.GetStringCount(), CGuitarChunkData::kMaxStrings),
             [](uint16_t value) { return value != 0; });
}

// Whether two labels name the same chord, however their notes are spelt
// (C# and Db, E# and F).
bool NameTheSameChord(const CGuitarChunkData& a, const CGuitarChunkData& b) {
  if (NotePitchClass(a.root) != NotePitchClass(b.root) ||
      NotePitchClass(a.bass) != NotePitchClass(b.bass))
    return false;
  // The notes agree, so the labels compare on their texts alone.
  CGuitarChunkData texts = b;
  texts.root = a.root;
  texts.bass = a.bass;
  return CompareChordLabels(a, texts) == 0;
}

}  // namespace

std::unique_ptr<CUserChordLibrary> CUserChordLibrary::LoadDefault() {
  CGuchLibrary library;
  // A library that cannot be read leaves the chords as recognised; the run
  // has no one to tell.
  library.LoadDefault(nullptr);
  return std::make_unique<CUserChordLibrary>(std::move(library));
}

bool CUserChordLibrary::Contains(const CGuitarChunkData& chord) const {
  const auto& records = m_library.GetRecords();
  return std::any_of(records.begin(), records.end(), [&](const CGuitarChunkData& record) {
    return CompareChordLabels(record, chord) == 0 && CompareChordDiagrams(record, chord) == 0;
  });
}

void CUserChordLibrary::Add(const CGuitarChunkData& chord) {
  std::vector<CGuitarChunkData> records = m_library.GetRecords();
  const auto place = std::upper_bound(records.begin(), records.end(), chord,
                                      [](const CGuitarChunkData& a, const CGuitarChunkData& b) {
                                        return CompareChordsForSort(a, b) < 0;
                                      });
  records.insert(place, chord);
  m_library.SetRecords(std::move(records));
}

bool CUserChordLibrary::SpellName(CGuitarChordChunk& chord, bool sharpKey, bool flatKey) const {
  const CGuitarChunkData read = chord.GetChord();
  // A chord read from its text shows no diagram to be found by, and a frame
  // printed without a name keeps showing none: a name the page does not
  // print would be made up.
  if (read.root == 0 || !ShowsADiagram(read)) return false;
  // A diagram read without its position number matches the library's shape
  // at every position, and open, muted and unmarked strings alike, so the
  // library may hold it under other chords than the printed one: only the
  // entries naming the printed chord may spell it.
  std::vector<CGuitarChunkData> spelling;
  for (const CGuitarChunkData& record : m_library.GetRecords())
    if (chord.DiagramsMatch(record) && NameTheSameChord(record, read)) spelling.push_back(record);
  if (spelling.empty()) return false;
  CGuchLibrary spellings;
  spellings.SetRecords(std::move(spelling));
  // Without a key the printed accidental is the one to keep.
  if (!sharpKey && !flatKey) {
    sharpKey = (read.root & CGuitarChunkData::kSharp) != 0;
    flatKey = (read.root & CGuitarChunkData::kFlat) != 0;
  }
  // An entry spelt otherwise than wanted leaves the spelling to the key.
  if (!chord.FindInLibraryByDiagram(spellings, sharpKey, flatKey)) {
    chord.SetChord(read);
    return false;
  }
  // The name is the library's, the diagram the page's.
  CGuitarChunkData respelt = chord.GetChord();
  respelt.stringsAndFrets = read.stringsAndFrets;
  respelt.baseFret = read.baseFret;
  std::copy(std::begin(read.strings), std::end(read.strings), std::begin(respelt.strings));
  chord.SetChord(respelt);
  return true;
}
