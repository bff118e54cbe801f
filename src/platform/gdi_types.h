#pragma once
// Plain drawing records shared by settings, text styles and the painters,
// laid out as the files that store them expect.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

// A colour as 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) {
  return static_cast<uint8_t>(c);
}
constexpr uint8_t GetGValue(COLORREF c) {
  return static_cast<uint8_t>(c >> 8);
}
constexpr uint8_t GetBValue(COLORREF c) {
  return static_cast<uint8_t>(c >> 16);
}

// A logical font description: 60 bytes in its stored form (five 32-bit
// fields, eight bytes, a 32-byte face name in Windows-1252 ending in NUL).
struct LOGFONTA {
  static constexpr size_t kFaceSize = 32;
  static constexpr size_t kRawSize = 60;

  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char lfFaceName[kFaceSize] = {};

  bool operator==(const LOGFONTA& o) const { return ToRaw() == o.ToRaw(); }

  // The face name up to its NUL (Windows-1252 bytes).
  std::string FaceName() const { return std::string(lfFaceName, strnlen(lfFaceName, kFaceSize)); }
  // Stores at most 31 bytes and the terminating NUL; the rest is zeroed.
  void SetFaceName(const std::string& face) {
    std::memset(lfFaceName, 0, kFaceSize);
    std::memcpy(lfFaceName, face.data(), std::min(face.size(), kFaceSize - 1));
  }

  // The 60-byte form with little-endian fields, as raw registry values and
  // old files hold it.
  std::array<uint8_t, kRawSize> ToRaw() const {
    std::array<uint8_t, kRawSize> raw{};
    const int32_t ints[5] = {lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight};
    for (int i = 0; i < 5; ++i)
      for (int b = 0; b < 4; ++b)
        raw[static_cast<size_t>(4 * i + b)] =
            static_cast<uint8_t>(static_cast<uint32_t>(ints[i]) >> (8 * b));
    const uint8_t bytes[8] = {lfItalic,       lfUnderline,     lfStrikeOut, lfCharSet,
                              lfOutPrecision, lfClipPrecision, lfQuality,   lfPitchAndFamily};
    std::memcpy(&raw[20], bytes, 8);
    std::memcpy(&raw[28], lfFaceName, kFaceSize);
    return raw;
  }
  static LOGFONTA FromRaw(const uint8_t* raw) {
    LOGFONTA f;
    int32_t* ints[5] = {&f.lfHeight, &f.lfWidth, &f.lfEscapement, &f.lfOrientation, &f.lfWeight};
    for (int i = 0; i < 5; ++i) {
      uint32_t v = 0;
      for (int b = 3; b >= 0; --b) v = (v << 8) | raw[4 * i + b];
      *ints[i] = static_cast<int32_t>(v);
    }
    uint8_t* bytes[8] = {&f.lfItalic,  &f.lfUnderline,     &f.lfStrikeOut,
                         &f.lfCharSet, &f.lfOutPrecision,  &f.lfClipPrecision,
                         &f.lfQuality, &f.lfPitchAndFamily};
    for (int i = 0; i < 8; ++i) *bytes[i] = raw[20 + i];
    std::memcpy(f.lfFaceName, raw + 28, kFaceSize);
    return f;
  }
};
static_assert(LOGFONTA::kRawSize == 5 * 4 + 8 + LOGFONTA::kFaceSize);
