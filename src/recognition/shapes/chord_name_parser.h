#pragma once
// Reads a word found above a system's top staff as a chord symbol: root
// with accidental, quality, extension, one alteration and a bass. The word
// is a chord only when all of it is consumed.
#include <string_view>

struct CGuitarChunkData;

namespace nv::recognition {

// Fills the root, bass, quality, extension and alteration of `chord` (the
// caller clears it first; the other fields are left alone). On false the
// record may be partly written and is to be discarded.
bool ParseChordName(std::string_view text, CGuitarChunkData& chord);

}  // namespace nv::recognition
