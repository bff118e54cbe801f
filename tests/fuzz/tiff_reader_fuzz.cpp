// Arbitrary bytes through the TIFF reader, as stored pages and converted to
// bilevel, and every stored page measured as the page information measures
// it. Nothing is kept between inputs: the messages of each run are taken and
// dropped.
#include <cstddef>
#include <cstdint>

#include "fuzz/page_measurements.h"
#include "imaging/image_file.h"
#include "imaging/image_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool bilevel : {false, true}) {
    int code = 0;
    nv::TShellPtr pages(nv::ReadTiffPages(data, size, bilevel, 0, &code));
    if (!bilevel) nv::fuzz::MeasurePages(pages.get());
  }
  nv::ClearImagingMessages();
  return 0;
}
