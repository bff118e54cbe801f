#pragma once
// The rules of the Guitar Chord dialog, without widgets: the dialog's chord,
// the library record shown for its label, the library changes (kept on OK
// and Cancel alike) and the two document options the dialog sets, the
// diagram scale and the long tonality form.
#include <cstdint>
#include <memory>
#include <string>

#include "notation/guitar_chord_chunk.h"
#include "notation/guitar_chord_library.h"

class CGuitarChordForm {
 public:
  static constexpr int32_t kLowestScale = -6;
  static constexpr int32_t kHighestScale = 2;
  // The end codes of the library management dialog that replace the library.
  enum FileAction : int32_t {
    kNoFileAction = 0,
    kExported = 1,
    kImported = 2,
    kReset = 3,
    kCleared = 4
  };

  // The chord (copied) and the library, loaded by the caller when empty.
  CGuitarChordForm(const CGuitarChunkData& chord, int32_t displayMode, IPropertiesOwner* options,
                   CGuchLibrary& library);

  const CGuitarChordChunk& GetChord() const { return *m_chord; }
  CGuitarChordChunk& GetChord() { return *m_chord; }
  const CGuchLibrary& GetLibrary() const { return m_library; }
  CGuchLibrary& GetLibrary() { return m_library; }
  int32_t GetCurrent() const { return m_current; }
  bool IsLibraryChanged() const { return m_changed; }

  // --- Label: a change looks its first record up (or clears the diagram).
  void SetLabel(uint8_t root, uint8_t bass, const std::string& quality, const std::string& suffix1,
                const std::string& suffix2);
  void SetDisplayChoice(int32_t choice);
  void SetLongTonality(bool longForm);

  // --- Browsing. A typed index (from 1) is kept to the library; answers
  // whether it had to be (the edit is then rewritten).
  bool SetTypedIndex(int32_t typed);
  // The slider's position (-1 shows no record).
  void ShowRecord(int32_t index);
  // "(1..n)" of the index label; "k/n" of the variants display.
  std::string IndexRange() const;
  std::string VariantText() const;

  // --- States of the controls.
  bool HasRecord() const { return m_current >= 0 && m_current < m_library.GetSize(); }
  bool CanChangeOrDelete() const { return HasRecord(); }
  bool CanReorder() const { return m_library.GetSize() > 1; }
  bool CanBrowse() const { return m_library.GetSize() > 0; }
  bool CanMarkPrimary() const;
  bool IsPrimary() const;

  // --- Scale: kept to -6..2; option 8195 becomes 2 - scale, the chord's
  // width 5 x scale + 90. Answers the scale kept.
  int32_t GetScale() const;
  int32_t SetScale(int32_t scale);

  // --- Library edits.
  // The chord the edit sheet starts from, adding: a root and a diagram frame
  // where the chord has none.
  CGuitarChunkData ChordToAdd() const;
  // After the add sheet, which appended `recordsAdded` records: the chord
  // becomes the sheet's when the library holds it.
  void Added(const CGuitarChunkData& sheetChord, int32_t recordsAdded);
  // The sheet's OK in change mode: the record and the chord become the
  // sheet's chord.
  void Changed(const CGuitarChunkData& sheetChord);
  void DeleteCurrent();
  void Reorder();
  void SetPrimary(bool primary);
  // After the library management dialog ended with the code.
  void FileActionDone(int32_t code);
  // OK and Cancel: a changed library is written to the default file; false
  // when that fails (`message` says why).
  bool SaveIfChanged(std::string* message = nullptr);

 private:
  void CopyCurrentIntoChord();
  void FitChordWidth();

  std::unique_ptr<CGuitarChordChunk> m_chord;
  CGuchLibrary& m_library;
  int32_t m_current = -1;
  bool m_changed = false;
};

// The chord last chosen in the chord dialog during this run (on OK and
// Cancel alike). Until a new chord symbol first takes one it is marked
// undefined in its augmentation text.
CGuitarChunkData& LastUsedGuitarChord();
bool IsUndefinedGuitarChord(const CGuitarChunkData& chord);
// For a new chord symbol: an undefined last-used chord becomes the
// library's second record; a library too small for that only loses the
// mark, so the mark is never shown as a label.
void DefineLastUsedGuitarChord(const CGuchLibrary& library);
// Editing a chord symbol: the mark goes, the chord stays.
void ClearUndefinedGuitarChordMark();
