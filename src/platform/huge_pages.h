#pragma once
// Large buffers that are filled at once (a saved score's image) ask the
// system for huge pages: their first touch then costs one fault per two
// megabytes rather than one per page, which on a virtual machine is most
// of the time a large save takes.
#include <cstddef>

namespace nv {

// Asks for huge pages over the whole huge pages inside the range; nothing
// for a range too small to hold one, or where the system has none.
void AdviseHugePages(void* data, size_t bytes);

}  // namespace nv
