/*
 * Moves option values between memory and two stores: the settings file, keyed by the option id in
 * hexadecimal, and the VAZ stream, where a type letter precedes the value. The base class supplies
 * empty stream and load methods, and the value types override them. Reading chooses the layout of
 * some types by the reader's file version, while writing consults no version. Loading and reading
 * set only the value, so the edit copy stays stale until Exchange(false) refreshes it.
 */
#include "options/property_item.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/profile_store.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace nv {

// Id 300 becomes "12c". A negative id prints as its unsigned bit pattern, at most eight digits,
// which fits the buffer with its terminator.
std::string OptionProfileName(int32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "%x", static_cast<unsigned>(id));
  return name;
}

int32_t DoubleToHundredths(double value) {
  const double hundredths = std::round(value * 100.0);
  // NaN fails both range comparisons below and would reach the integer cast, which is undefined
  // for it, so it is caught here and becomes 0.
  if (std::isnan(hundredths)) return 0;
  // The limits are compared as doubles, before the cast, so infinities and huge values clamp as
  // well: 1e9 gives 1e11 hundredths and ends as 2147483647.
  if (hundredths >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (hundredths <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(hundredths);
}

double HundredthsToDouble(int32_t hundredths) {
  return hundredths / 100.0;
}

}  // namespace nv

// ---------------------------------------------------------------- base

CPropertyItem::~CPropertyItem() = default;

// Command items keep this empty pair: nothing is written after their id, so nothing may be
// consumed when they are read back.
void CPropertyItem::ReadVaz(CVazReader&) {}
void CPropertyItem::WriteVaz(CVazWriter&) const {}
void CPropertyItem::LoadFromProfile(const nv::CProfileStore&) {}

// The letter goes out as a single byte. TPropertySet::ReadVaz peeks at it to choose how to skip an
// option whose id it does not know.
void CPropertyItem::WriteCode(CVazWriter& writer) const {
  writer.WriteU8(static_cast<uint8_t>(m_code));
}

// ---------------------------------------------------------------- bool

CPropertyItem_bool::CPropertyItem_bool(int32_t id, bool defaultValue)
    : TPropertyValueItem(id, PropertyTypeCode::kBool, defaultValue) {}

void CPropertyItem_bool::SaveToProfile(nv::CProfileStore& store) const {
  store.WriteProfileInt(nv::kSettingsSection, ProfileName(), GetValue() ? 1 : 0);
}

// The default travels as the fallback number, and any nonzero result counts as true.
void CPropertyItem_bool::LoadFromProfile(const nv::CProfileStore& store) {
  SetValue(store.GetProfileInt(nv::kSettingsSection, ProfileName(), GetDefault() ? 1 : 0) != 0);
}

void CPropertyItem_bool::ReadVaz(CVazReader& reader) {
  reader.ReadU8();  // type letter
  SetValue(reader.ReadU8() != 0);
}

void CPropertyItem_bool::WriteVaz(CVazWriter& writer) const {
  WriteCode(writer);
  writer.WriteU8(GetValue() ? 1 : 0);
}

// ---------------------------------------------------------------- int, dword

void CPropertyItem_int::SaveToProfile(nv::CProfileStore& store) const {
  store.WriteProfileInt(nv::kSettingsSection, ProfileName(), GetValue());
}

void CPropertyItem_int::LoadFromProfile(const nv::CProfileStore& store) {
  SetValue(store.GetProfileInt(nv::kSettingsSection, ProfileName(), GetDefault()));
}

void CPropertyItem_int::ReadVaz(CVazReader& reader) {
  reader.ReadU8();
  // The width must match what the file holds: taking four bytes from a one-byte body would swallow
  // part of the next option's id and put the rest of the set out of step.
  if (reader.GetVersion() < vaz::kOptionFourByteValues)
    SetValue(reader.ReadU8());
  else
    SetValue(reader.ReadI32());
}

void CPropertyItem_int::WriteVaz(CVazWriter& writer) const {
  WriteCode(writer);
  writer.WriteI32(GetValue());
}

// The cast keeps all 32 bits, so 0xFFFFFFFF is held as -1 and GetDword turns it back. Saving,
// loading and writing are inherited from the int item.
CPropertyItem_dword::CPropertyItem_dword(int32_t id, uint32_t defaultValue)
    : CPropertyItem_int(id, static_cast<int32_t>(defaultValue), PropertyTypeCode::kDword) {}

// Overrides the int version because that one would take a single byte from an older file.
void CPropertyItem_dword::ReadVaz(CVazReader& reader) {
  reader.ReadU8();
  SetValue(reader.ReadI32());
}

// ---------------------------------------------------------------- double

CPropertyItem_double::CPropertyItem_double(int32_t id, double defaultValue)
    : TPropertyValueItem(id, PropertyTypeCode::kDouble, defaultValue) {}

void CPropertyItem_double::SaveToProfile(nv::CProfileStore& store) const {
  store.WriteProfileInt(nv::kSettingsSection, ProfileName(), nv::DoubleToHundredths(GetValue()));
}

// The default passes through hundredths too, so a default of 0.125 comes back as 0.13 when nothing
// is stored.
void CPropertyItem_double::LoadFromProfile(const nv::CProfileStore& store) {
  SetValue(nv::HundredthsToDouble(store.GetProfileInt(nv::kSettingsSection, ProfileName(),
                                                      nv::DoubleToHundredths(GetDefault()))));
}

void CPropertyItem_double::ReadVaz(CVazReader& reader) {
  reader.ReadU8();
  // The one-byte form can express only 0 to 2.55.
  if (reader.GetVersion() < vaz::kOptionFourByteValues)
    SetValue(nv::HundredthsToDouble(reader.ReadU8()));
  else
    SetValue(nv::HundredthsToDouble(reader.ReadI32()));
}

void CPropertyItem_double::WriteVaz(CVazWriter& writer) const {
  WriteCode(writer);
  // Anything finer than a hundredth is lost here, while the value in memory keeps its full
  // precision.
  writer.WriteI32(nv::DoubleToHundredths(GetValue()));
}

// ---------------------------------------------------------------- string

CPropertyItem_string::CPropertyItem_string(int32_t id, std::string defaultValue)
    : TPropertyValueItem(id, PropertyTypeCode::kString, std::move(defaultValue)) {}

void CPropertyItem_string::SaveToProfile(nv::CProfileStore& store) const {
  store.WriteProfileString(nv::kSettingsSection, ProfileName(), GetValue());
}

void CPropertyItem_string::LoadFromProfile(const nv::CProfileStore& store) {
  SetValue(store.GetProfileString(nv::kSettingsSection, ProfileName(), GetDefault()));
}

void CPropertyItem_string::ReadVaz(CVazReader& reader) {
  reader.ReadU8();
  SetValue(reader.ReadStdString());
}

void CPropertyItem_string::WriteVaz(CVazWriter& writer) const {
  WriteCode(writer);
  writer.WriteStdString(GetValue());
}

// ---------------------------------------------------------------- font

CPropertyItem_font::CPropertyItem_font(int32_t id, const LOGFONTA& defaultValue)
    : TPropertyValueItem(id, PropertyTypeCode::kFont, defaultValue) {}

void CPropertyItem_font::SaveToProfile(nv::CProfileStore& store) const {
  const auto raw = GetValue().ToRaw();
  store.WriteProfileBinary(nv::kSettingsSection, ProfileName(),
                           std::vector<uint8_t>(raw.begin(), raw.end()));
}

void CPropertyItem_font::LoadFromProfile(const nv::CProfileStore& store) {
  const auto raw = store.GetProfileBinary(nv::kSettingsSection, ProfileName());
  // FromRaw receives only a pointer, so the length has to be checked before the call.
  SetValue(raw && raw->size() == LOGFONTA::kRawSize ? LOGFONTA::FromRaw(raw->data())
                                                    : GetDefault());
}

void CPropertyItem_font::ReadVaz(CVazReader& reader) {
  reader.ReadU8();
  if (reader.GetVersion() < vaz::kOptionFontFields) {
    // The record as it lay in memory: little-endian fields, at most 60 bytes
    // of it count; a shorter one changes only the bytes it holds.
    std::vector<uint8_t> stored;
    reader.ReadByteVector(stored);
    // Starting from the current value is what preserves the tail: a 28-byte record replaces the
    // first 28 bytes and leaves the other 32.
    auto raw = GetValue().ToRaw();
    // An empty vector may answer a null data pointer, which memcpy does not allow even for zero
    // bytes. The minimum keeps a longer record from running past the raw buffer.
    if (!stored.empty())
      std::memcpy(raw.data(), stored.data(), std::min(stored.size(), raw.size()));
    SetValue(LOGFONTA::FromRaw(raw.data()));
    return;
  }
  // Up to 32 bytes fill the face field; a longer name is cut, the stream
  // moves past all of it.
  LOGFONTA f;
  // Read into a fresh record, not over the current value as in the older form.
  reader.ReadLogFont(f);
  SetValue(f);
}

void CPropertyItem_font::WriteVaz(CVazWriter& writer) const {
  WriteCode(writer);
  // The face field holds Windows-1252 bytes already: stored as they are.
  writer.WriteLogFont(GetValue());
}
