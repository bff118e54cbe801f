// Arbitrary bytes through the TIFF reader, as stored pages and converted to
// bilevel. Nothing is kept between inputs: the messages of each run are
// taken and dropped.
#include <cstddef>
#include <cstdint>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/image_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool bilevel : {false, true}) {
    int code = 0;
    nv::TShellPtr pages(nv::ReadTiffPages(data, size, bilevel, 0, &code));
    for (int32_t i = 0; i < nv::GetShellCount(pages.get()); ++i) nv::GetImageType(nv::GetShellImage(pages.get(), i));
  }
  nv::ClearImagingMessages();
  return 0;
}
