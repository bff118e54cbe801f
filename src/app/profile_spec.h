#pragma once
// Profile values named by a resource string "section\nkey\ndefault", e.g.
// 296 "Settings\nZoomWndFlags\n65796". Every accessor reads and writes the
// given store, by default the program's settings file. A missing string or a
// missing value answers false or the string's default.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/geometry.h"
#include "platform/profile_store.h"
#include "platform/string_ids.h"

// Splits the string: section before the first newline, key up to the second,
// the rest the default; missing parts are empty. False when there is no such
// string.
bool SplitProfileSpec(uint32_t stringId, std::string& section, std::string& key,
                      std::string& defaultValue);

// The stored integer, or the string's default read as a decimal number.
int GetProfileIntByString(uint32_t stringId,
                          nv::CProfileStore& store = nv::CProfileStore::Application());
bool WriteProfileIntByString(uint32_t stringId, int value,
                             nv::CProfileStore& store = nv::CProfileStore::Application());

// Copies at most size bytes of the stored binary value; true when it exists.
bool GetProfileBinaryByString(uint32_t stringId, void* buffer, size_t size,
                              nv::CProfileStore& store = nv::CProfileStore::Application());
bool WriteProfileBinaryByString(uint32_t stringId, const void* data, size_t size,
                                nv::CProfileStore& store = nv::CProfileStore::Application());

// A rectangle is stored as 8 bytes: left, top, right, bottom as 16-bit signed
// little-endian numbers. A stored value of another length reads as missing.
bool GetProfileRectByString(uint32_t stringId, CRect& rect,
                            nv::CProfileStore& store = nv::CProfileStore::Application());
bool WriteProfileRectByString(uint32_t stringId, const CRect& rect,
                              nv::CProfileStore& store = nv::CProfileStore::Application());

namespace nv {
// The default part of a spec as the accessors read it: decimal digits after
// an optional "-", up to the first other character (0 when there are none).
int ParseProfileDefault(const std::string& text);
}  // namespace nv
