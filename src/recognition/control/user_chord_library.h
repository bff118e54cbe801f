#pragma once
// The chord library a recognition run names its chords from: the user's
// guitar-chord library, loaded when the page's first chord comes. A chord
// read from its text joins it when it is new, so that the later diagrams of
// the page find their names among those the page already spelt.
#include <memory>

#include "notation/guitar_chord_library.h"
#include "recognition/control/score_builder.h"

class CUserChordLibrary : public IChordLibrary {
 public:
  // The user's library file, else the shipped one; empty when neither reads.
  static std::unique_ptr<CUserChordLibrary> LoadDefault();
  explicit CUserChordLibrary(CGuchLibrary library) : m_library(std::move(library)) {}

  // Same label and same diagram.
  bool Contains(const CGuitarChunkData& chord) const override;
  // Into its place in the library's order.
  void Add(const CGuitarChunkData& chord) override;
  // Spells a frame's printed name after the entries that show its diagram
  // under the same chord, with the key's sharps or flats preferred. The page
  // has the last word: a name no such entry agrees with stays as printed, a
  // frame printed without a name stays without one, and the diagram stays
  // as read.
  bool SpellName(CGuitarChordChunk& chord, bool sharpKey, bool flatKey) const override;

  const CGuchLibrary& GetLibrary() const { return m_library; }

 private:
  CGuchLibrary m_library;
};
