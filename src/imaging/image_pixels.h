#pragma once
// Pixel access shared by the imaging sources: rows counted from the top,
// bit 7 of a byte the leftmost pixel.
#include <cstdint>

#include "imaging/image.h"

namespace nv::pixels {

inline uint8_t* Row(const TImage* image, int32_t row) {
  return image->topRow - static_cast<ptrdiff_t>(row) * image->stride;
}
inline bool GetBit(const uint8_t* row, int32_t x) {
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}
inline void SetBit(uint8_t* row, int32_t x) {
  row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}
inline void ClearBit(uint8_t* row, int32_t x) {
  row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
}
inline void PutBit(uint8_t* row, int32_t x, bool on) {
  on ? SetBit(row, x) : ClearBit(row, x);
}

}  // namespace nv::pixels
