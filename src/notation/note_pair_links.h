#pragma once
// How a spanner joining two note heads (a tie, a glissando) and its heads
// keep pointing at each other: the first head links to it as outgoing, the
// second as incoming, and a head has at most one such spanner each way.
#include <vector>

#include "model/score_types.h"
#include "notation/note_chunk.h"

class CGlissChunkData;
class CTieChunkData;

// The head's link of the spanner kind on the side given.
template <class Spanner>
struct TNoteLinks;

template <>
struct TNoteLinks<CTieChunkData> {
  static CTieChunkData* Get(const CNoteChunk& note, bool incoming) {
    return incoming ? note.GetTieIn() : note.GetTieOut();
  }
  static void Set(CNoteChunk& note, CTieChunkData* tie, bool incoming) {
    note.SetTieLink(tie, incoming);
  }
};

template <>
struct TNoteLinks<CGlissChunkData> {
  static CGlissChunkData* Get(const CNoteChunk& note, bool incoming) {
    return incoming ? note.GetGlissIn() : note.GetGlissOut();
  }
  static void Set(CNoteChunk& note, CGlissChunkData* gliss, bool incoming) {
    note.SetGlissLink(gliss, incoming);
  }
};

// Makes the head the spanner's end (0 first, 1 second): the head the end
// had lets go through detach, and so does the spanner the new head had on
// that side.
template <class Spanner>
void JoinNoteEnd(Spanner& spanner, CNoteChunk*& end, int index, CNoteChunk* note,
                 void (Spanner::*detach)(CNoteChunk*)) {
  const bool incoming = index == 1;
  if (end && end != note) (spanner.*detach)(end);
  if (note) {
    Spanner* previous = TNoteLinks<Spanner>::Get(*note, incoming);
    if (previous && previous != &spanner) (previous->*detach)(note);
  }
  end = note;
  if (note) TNoteLinks<Spanner>::Set(*note, &spanner, incoming);
}

// A spanner going away: heads still pointing at it let go.
template <class Spanner>
void ReleaseNoteLinks(Spanner& spanner, CNoteChunk* first, CNoteChunk* second) {
  if (second && TNoteLinks<Spanner>::Get(*second, true) == &spanner)
    TNoteLinks<Spanner>::Set(*second, nullptr, true);
  if (first && TNoteLinks<Spanner>::Get(*first, false) == &spanner)
    TNoteLinks<Spanner>::Set(*first, nullptr, false);
}

// After a load: a head whose own record names another spanner of the kind
// is not this one's.
template <class Spanner>
void DropForeignNotes(const Spanner& spanner, CNoteChunk*& first, CNoteChunk*& second) {
  if (first && TNoteLinks<Spanner>::Get(*first, false) != &spanner) first = nullptr;
  if (second && TNoteLinks<Spanner>::Get(*second, true) != &spanner) second = nullptr;
}

// Which end (0 first, 1 second) the stored head ids give the object; -1
// when neither.
inline int StoredNoteIndex(const TIdGroup& ids, ObjectId id) {
  for (size_t i = 0; i < ids.size() && i < 2; ++i)
    if (ids[i] == id) return static_cast<int>(i);
  return -1;
}
