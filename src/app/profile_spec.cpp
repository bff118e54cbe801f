/*
 * Turns a resource string into section, key and default, then reads or writes the matching value
 * in a profile store. Every accessor splits its string first and gives up with 0 or false when
 * there is none. Rectangles travel as packed bytes through the binary values, so their reader and
 * writer must agree on length and order.
 */
#include "app/profile_spec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/string_table.h"

namespace {

constexpr size_t kRectBytes = 8;

struct TProfileSpec {
  std::string section, key, defaultValue;
};

bool LoadSpec(uint32_t stringId, TProfileSpec& spec) {
  return SplitProfileSpec(stringId, spec.section, spec.key, spec.defaultValue);
}

// Low byte first, keeping only the lower 16 bits: -2 is stored as FE FF.
void PutI16(std::vector<uint8_t>& out, int32_t value) {
  const uint16_t v = static_cast<uint16_t>(value);
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

int32_t GetI16(const uint8_t* p) {
  // The cast restores the sign: FE FF joins to 65534 and becomes -2.
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

}  // namespace

namespace nv {

// "-12x" skips the sign, gathers 12, stops at the x and gives -12.
int ParseProfileDefault(const std::string& text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  // Unsigned arithmetic: an over-long default wraps instead of overflowing.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int>(negative ? 0u - value : value);
}

}  // namespace nv

bool SplitProfileSpec(uint32_t stringId, std::string& section, std::string& key,
                      std::string& defaultValue) {
  // Cleared before the lookup, so a missing string never leaves old values behind.
  section.clear();
  key.clear();
  defaultValue.clear();
  if (!nv::HasResString(stringId)) return false;
  const std::string& text = nv::LoadResString(stringId);
  const size_t first = text.find('\n');
  section = text.substr(0, first);
  if (first == std::string::npos) return true;
  const size_t second = text.find('\n', first + 1);
  // In "Settings\nZoomWndFlags\n65796" the newlines are at 8 and 21, so the key starts at 9 and is
  // 21 - 8 - 1 = 12 long.
  key =
      text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (second != std::string::npos) defaultValue = text.substr(second + 1);
  return true;
}

int GetProfileIntByString(uint32_t stringId, nv::CProfileStore& store) {
  TProfileSpec spec;
  if (!LoadSpec(stringId, spec)) return 0;
  return store.GetProfileInt(spec.section, spec.key, nv::ParseProfileDefault(spec.defaultValue));
}

bool WriteProfileIntByString(uint32_t stringId, int value, nv::CProfileStore& store) {
  TProfileSpec spec;
  return LoadSpec(stringId, spec) && store.WriteProfileInt(spec.section, spec.key, value);
}

bool GetProfileBinaryByString(uint32_t stringId, void* buffer, size_t size,
                              nv::CProfileStore& store) {
  TProfileSpec spec;
  if (!LoadSpec(stringId, spec)) return false;
  const auto stored = store.GetProfileBinary(spec.section, spec.key);
  if (!stored) return false;
  // A shorter stored value leaves the rest of the buffer untouched, and the result does not tell
  // how much was copied. A null buffer only asks whether the value exists.
  if (buffer && !stored->empty())
    std::memcpy(buffer, stored->data(), std::min(size, stored->size()));
  return true;
}

bool WriteProfileBinaryByString(uint32_t stringId, const void* data, size_t size,
                                nv::CProfileStore& store) {
  TProfileSpec spec;
  if (!LoadSpec(stringId, spec)) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Null data counts as zero bytes whatever the size says, so an empty value is written.
  return store.WriteProfileBinary(spec.section, spec.key,
                                  std::vector<uint8_t>(bytes, bytes + (bytes ? size : 0)));
}

bool GetProfileRectByString(uint32_t stringId, CRect& rect, nv::CProfileStore& store) {
  TProfileSpec spec;
  if (!LoadSpec(stringId, spec)) return false;
  const auto stored = store.GetProfileBinary(spec.section, spec.key);
  // Only the 8-byte form is a rectangle; anything else would read past it.
  if (!stored || stored->size() != kRectBytes) return false;
  const uint8_t* p = stored->data();
  rect = CRect(GetI16(p), GetI16(p + 2), GetI16(p + 4), GetI16(p + 6));
  return true;
}

bool WriteProfileRectByString(uint32_t stringId, const CRect& rect, nv::CProfileStore& store) {
  std::vector<uint8_t> bytes;
  bytes.reserve(kRectBytes);
  // The order must match the offsets 0, 2, 4 and 6 in GetProfileRectByString; four numbers of two
  // bytes make the 8 it insists on.
  for (int32_t v : {rect.left, rect.top, rect.right, rect.bottom}) PutI16(bytes, v);
  return WriteProfileBinaryByString(stringId, bytes.data(), bytes.size(), store);
}
