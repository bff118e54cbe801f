#pragma once
// The hint object of update code 1: a note that playback starts or stops,
// and the notes the score view shows highlighted. A tied note sounds as one
// with the notes it is tied to, so the whole tie chain follows it.
#include <unordered_set>

class CNoteChunk;

struct TNoteHighlight {
  CNoteChunk* note = nullptr;
  bool on = false;
};

class CPlayHighlights {
 public:
  // Switches the highlight of the note's whole tie chain on or off.
  void Apply(const TNoteHighlight& hint);
  bool IsHighlighted(const CNoteChunk* note) const { return m_notes.count(note) != 0; }
  bool IsEmpty() const { return m_notes.empty(); }
  void Clear() { m_notes.clear(); }

 private:
  std::unordered_set<const CNoteChunk*> m_notes;
};
