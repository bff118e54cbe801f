#pragma once
// Large buffers that are filled at once (a saved score's image) ask the
// system for huge pages: their first touch then costs one fault per two
// megabytes rather than one per page, which on a virtual machine is most
// of the time a large save takes.
#include <cstddef>

namespace nv {

// The size of a huge page where the system has them.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Asks for huge pages over the whole huge pages inside the range; nothing
// for a range too small to hold one, or where the system has none.
void AdviseHugePages(void* data, size_t bytes);

// Memory for `bytes` that will be filled at once, uncleared, to be given
// back with std::free: from a huge page or more it starts on a huge-page
// boundary, so that all but its tail lies in huge pages, and is so
// advised. Throws std::bad_alloc when there is none.
void* AllocateForHugePages(size_t bytes);

}  // namespace nv
