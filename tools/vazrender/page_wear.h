#pragma once
// Wears of a whole page beside DegradePage's, as scanners, copiers and
// cameras hand pages over: salt-and-pepper specks, a blur that breaks thin
// strokes, a copier's dark band, a gray photograph lit unevenly, and a
// page that went through JPEG before it was made bilevel. Each starts from
// the page in gray and is the same for the same seed on every platform.
#include <cstdint>
#include <string>

#include "imaging/image.h"

namespace nv::recogkit {

enum class EPageWear { kSpeck, kBlur, kDarkBand, kPhoto, kJpeg };

// The wear of a name: speck, blur, band, photo or jpeg; false for any other.
bool FindPageWear(const std::string& name, EPageWear* wear);
inline constexpr const char* kPageWearNames = "speck, blur, band, photo or jpeg";

// The gray form of a bilevel page, paper white and ink black, its edges
// softened as a scanner's optics soften them. Null when memory runs out.
TImagePtr GrayOfBilevel(const TImage* page);

// The gray page worn: bilevel (made so with the program's own threshold)
// for speck, blur and jpeg, as a scanner hands them over; gray for band
// and photo, which the program thresholds itself. Null when memory runs
// out or the page is not gray.
TImagePtr WearPage(const TImage* gray, EPageWear wear, uint32_t seed);

}  // namespace nv::recogkit
