/*
 * Adds whole tie chains to a set of notes or takes them out again.
 */
#include "app/play_highlight.h"

#include "notation/note_chunk.h"

void CPlayHighlights::Apply(const TNoteHighlight& hint) {
  if (!hint.note) return;
  for (const CNoteChunk* note : hint.note->GetTieChain()) {
    if (hint.on)
      m_notes.insert(note);
    else
      m_notes.erase(note);
  }
}
