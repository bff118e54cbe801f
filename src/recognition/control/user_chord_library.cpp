#include "recognition/control/user_chord_library.h"

#include <algorithm>

#include "notation/guitar_chord_chunk.h"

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
  // A chord read from its text shows no diagram to be found by.
  if (chord.GetChord().GetStringCount() == 0) return false;
  return chord.FindInLibraryByDiagram(m_library, sharpKey, flatKey);
}
