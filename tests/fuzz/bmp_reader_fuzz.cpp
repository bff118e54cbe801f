// Arbitrary bytes through the BMP reader, as stored and converted to
// bilevel, the first page written back and every stored page measured as the
// page information measures it. Nothing is kept between inputs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/page_measurements.h"
#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/image_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool bilevel : {false, true}) {
    int code = 0;
    nv::TShellPtr pages(nv::ReadBmpPages(data, size, bilevel, &code));
    std::vector<uint8_t> encoded;
    if (pages) nv::EncodeBmp(pages.get(), encoded);
    if (!bilevel) nv::fuzz::MeasurePages(pages.get());
  }
  nv::ClearImagingMessages();
  return 0;
}
