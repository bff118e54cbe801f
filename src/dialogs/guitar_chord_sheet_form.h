#pragma once
// The rules of the chord edit sheet, without widgets: the diagram edited
// with the mouse (string and fret under a point, the three tools), the
// sheet's frame-size and position lists, Clear all, the program-wide
// diagram clipboard and adding chords to the library.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "notation/guitar_chord_chunk.h"
#include "notation/guitar_chord_library.h"

// Mouse editing of one chord's diagram over the string and fret positions
// of its last drawing. Every answer says whether the diagram changed.
class CGuchDiagramEditor {
 public:
  enum Tool : int32_t { kStringMarker = 1024, kMuteMarker = 1025, kBarreMarker = 1026 };
  static constexpr int32_t kBarreDrawingCursor = 1039;

  explicit CGuchDiagramEditor(CGuitarChordChunk& chord) : m_chord(chord) {}

  // The x of each string and the y of each fret line, as drawn.
  void SetGrid(std::vector<int32_t> stringXs, std::vector<int32_t> fretYs);
  // (string, fret) under the point; fret 0 is the space above the nut.
  std::pair<int32_t, int32_t> HitTest(int32_t x, int32_t y) const;

  int32_t GetTool() const { return m_tool; }
  void SelectTool(int32_t tool);
  // The cursor resource shown over the diagram.
  int32_t GetCursor() const { return m_barreStart >= 0 ? kBarreDrawingCursor : m_tool; }
  bool IsDrawingBarre() const { return m_barreStart >= 0; }

  // Left button: a marker, or the start of a barre (the mute tool on a
  // fret places a string marker and stays the string-marker tool).
  bool LeftDown(int32_t x, int32_t y);
  // While a barre is drawn: its end string follows the point.
  bool MouseMove(int32_t x, int32_t y);
  // Ends a barre; a barre left on one string goes.
  bool LeftUp();
  // Right button: the string's marker and barre go.
  bool RightDown(int32_t x, int32_t y);

 private:
  CGuitarChordChunk& m_chord;
  std::vector<int32_t> m_stringXs;
  std::vector<int32_t> m_fretYs;
  int32_t m_tool = kStringMarker;
  int32_t m_barreStart = -1;
};

class CGuchSheetForm {
 public:
  // The "Strings x Frets" list: frame size bytes (strings high nibble,
  // fret lines low).
  static constexpr std::array<uint8_t, 15> kFrameSizes = {
      0x65, 0x66, 0x67, 0x45, 0x46, 0x47, 0x55, 0x56, 0x57, 0x75, 0x76, 0x77, 0x85, 0x86, 0x87};
  // The "Position Selector" list: "Open", "2 Fr" .. "10 Fr", "12 Fr".
  static constexpr std::array<uint8_t, 11> kPositions = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
  static constexpr uint8_t kPositionMask = 0x0f;

  // Add mode with a library (chords are appended to it), change mode
  // without. The chord is copied, with the caller's options.
  CGuchSheetForm(const CGuitarChunkData& chord, IPropertiesOwner* options, CGuchLibrary* library);

  bool IsAddMode() const { return m_library != nullptr; }
  CGuitarChordChunk& GetChord() { return *m_chord; }
  const CGuitarChordChunk& GetChord() const { return *m_chord; }
  std::string GetLabel() const;

  // List items of the chord's frame size and position; -1 when not listed.
  int32_t FrameSizeItem() const;
  int32_t PositionItem() const;
  // An item outside the list chooses its first entry.
  void SetFrameSizeItem(int32_t item);
  void SetPositionItem(int32_t item);
  // Every string value 0; frame size and position stay.
  void ClearAll();
  // The diagram part (frame size, position and flags, string values) into
  // and out of the clipboard; the label stays.
  void CopyDiagram() const;
  void PasteDiagram();
  static bool CanPaste();

  // Add mode: only a chord the library does not hold in label and diagram.
  bool CanAdd() const;
  // Whether the library has the label already (with another diagram: the
  // user is asked first).
  bool LabelInLibrary() const;
  // Appends the chord; false for a blank label (nothing happens).
  bool Add();
  int32_t GetAddedCount() const { return m_added; }

 private:
  std::unique_ptr<CGuitarChordChunk> m_chord;
  CGuchLibrary* m_library;
  int32_t m_added = 0;
};

// The diagram the Copy button keeps for the rest of the run (starts as six
// strings, four frets, no markers).
CGuitarChunkData& GuitarChordClipboard();
