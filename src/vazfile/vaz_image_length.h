#pragma once
// The length of the last whole score image this process read or wrote. A
// save makes room for about as much before its first record, so that the
// image of a large score is not copied at every doubling of its buffer.
#include <cstddef>

namespace vaz {

void NoteImageLength(size_t bytes);
size_t LastImageLength();

}  // namespace vaz
