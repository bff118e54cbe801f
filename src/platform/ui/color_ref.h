#pragma once
// Colours as the program stores them (0x00BBGGRR) and as the widgets take
// them.
#include <QColor>
#include <cstdint>

inline QColor ColorRefToQColor(uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

inline uint32_t QColorToColorRef(const QColor& colour) {
  return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
         static_cast<uint32_t>(colour.blue()) << 16;
}
