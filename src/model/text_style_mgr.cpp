/*
 * Keeps a score's text styles in one vector and finds, adds, merges, stores and loads them by
 * index. A new manager fills its first five slots from a constant table. Merging takes the source
 * style by style, matches each with a loose comparison and appends a copy only when nothing
 * matches, which yields a map from old to new indices. SetName cuts names to the fixed field, so a
 * style in memory holds no more than its record can. Reading and writing must keep the same field
 * order.
 */
#include "model/text_style_mgr.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/byte_order.h"
#include "platform/codepage.h"
#include "platform/string_table.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

// The standard styles. Fields left empty are not written by SetDefaults.
struct TStandardStyle {
  // A string-table id, so the name is looked up when the defaults are applied.
  uint32_t nameId;
  // Negative as in LOGFONT, where the sign asks for a character height instead of a cell height.
  int32_t height;
  std::optional<int32_t> weight;
  std::optional<uint8_t> italic;
  std::optional<COLORREF> color;
};
constexpr TStandardStyle kStandardStyles[CETextStyleMgr::kStandardStyleCount] = {
    {24580, -16, {}, {}, {}},              // "Default"
    {24581, -13, {}, {}, RGB(0, 0, 255)},  // "Lyric", blue
    {33209, -32, 700, 1, RGB(0, 0, 0)},    // " Title"
    {33208, -18, 700, 1, RGB(0, 0, 0)},    // " Composer"
    {33210, -12, 700, 1, RGB(0, 0, 0)},    // " Part names"
};
constexpr uint8_t kStandardCharSet = 1;
constexpr char kStandardFace[] = "Times New Roman";
constexpr char kRecognitionName[] = "Recognition %i";

// Smallest VAZ style: two empty strings (2 + 2), five u32, eight u8, two u32.
constexpr int32_t kMinStoredStyle = 2 + 20 + 8 + 2 + 4 + 4;

// With a 64-byte name and a 60-byte font, the colour lies at 124 and the extra value at 128. The
// assertion ties the end, 132, to the record size, so a changed width fails to build instead of
// shifting fields.
constexpr size_t kFontOffset = tagETextStyle::kNameSize;
constexpr size_t kColorOffset = kFontOffset + LOGFONTA::kRawSize;
constexpr size_t kExtraOffset = kColorOffset + 4;
static_assert(kExtraOffset + 4 == tagETextStyle::kRecordSize);

}  // namespace

void tagETextStyle::SetName(std::string_view utf8) {
  m_name = nv::KeptInFixedField(utf8, kNameSize);
}

std::array<uint8_t, tagETextStyle::kRecordSize> tagETextStyle::ToRecord() const {
  std::array<uint8_t, kRecordSize> record{};
  // Converted first, because the field is measured in stored bytes and the UTF-8 form can be
  // longer.
  const std::string bytes = nv::Utf8ToCp1252(m_name);
  std::memcpy(record.data(), bytes.data(), std::min(bytes.size(), kNameSize));
  const auto raw = font.ToRaw();
  std::memcpy(&record[kFontOffset], raw.data(), raw.size());
  nv::PutLe32(&record[kColorOffset], color);
  nv::PutLe32(&record[kExtraOffset], static_cast<uint32_t>(extra));
  return record;
}

// Takes no length: the caller must provide kRecordSize readable bytes.
tagETextStyle tagETextStyle::FromRecord(const uint8_t* record) {
  tagETextStyle style;
  style.m_name = nv::FixedFieldText(reinterpret_cast<const char*>(record), kNameSize);
  style.font = LOGFONTA::FromRaw(record + kFontOffset);
  style.color = nv::GetLe32(record + kColorOffset);
  style.extra = static_cast<int32_t>(nv::GetLe32(record + kExtraOffset));
  return style;
}

bool IsSameStyle(const tagETextStyle& a, const tagETextStyle& b) {
  return a.color == b.color && a.extra == b.extra && a.font.lfHeight == b.font.lfHeight &&
         a.font.lfWidth == b.font.lfWidth && a.font.lfItalic == b.font.lfItalic &&
         a.font.lfUnderline == b.font.lfUnderline && a.Name() == b.Name() &&
         a.font.FaceName() == b.font.FaceName();
}

// ---- CETextStyleMgr ----

CETextStyleMgr::CETextStyleMgr() : m_styles(kStandardStyleCount) {
  SetDefaults();
}

void CETextStyleMgr::SetSize(int n) {
  // Tested before the cast, which would turn -1 into a huge unsigned size.
  if (n < 0) throw std::invalid_argument("negative text style count");
  m_styles.resize(static_cast<size_t>(n));
}

const tagETextStyle& CETextStyleMgr::GetAt(int index) const {
  if (index < 0 || index >= GetSize()) throw std::invalid_argument("text style index");
  return m_styles[static_cast<size_t>(index)];
}

tagETextStyle& CETextStyleMgr::ElementAt(int index) {
  if (index < 0 || index >= GetSize()) throw std::invalid_argument("text style index");
  return m_styles[static_cast<size_t>(index)];
}

int CETextStyleMgr::Add(const tagETextStyle& style) {
  m_styles.push_back(style);
  return GetSize() - 1;
}

void CETextStyleMgr::SetAt(int index, const tagETextStyle& style) {
  ElementAt(index) = style;
}

void CETextStyleMgr::SetAtGrow(int index, const tagETextStyle& style) {
  if (index < 0) throw std::invalid_argument("text style index");
  // With 5 styles, index 7 grows the table to 8; records 5 and 6 stay zeroed and 7 is assigned
  // below.
  if (index >= GetSize()) SetSize(index + 1);
  m_styles[static_cast<size_t>(index)] = style;
}

void CETextStyleMgr::RemoveAt(int index) {
  // Called for its range check alone, as erasing at a bad iterator is undefined. Later styles move
  // down by one, so the caller has to renumber texts that refer to them.
  GetAt(index);
  m_styles.erase(m_styles.begin() + index);
}

void CETextStyleMgr::SetDefaults() {
  for (int i = 0; i < kStandardStyleCount; ++i) {
    const TStandardStyle& d = kStandardStyles[i];
    tagETextStyle& style = ElementAt(i);
    style.SetName(nv::LoadResString(d.nameId));
    style.font.lfHeight = d.height;
    // An empty optional leaves the current value, so applying the defaults again keeps, for
    // example, an edited colour of style 0.
    if (d.weight) style.font.lfWeight = *d.weight;
    if (d.italic) style.font.lfItalic = *d.italic;
    style.font.lfCharSet = kStandardCharSet;
    if (d.color) style.color = *d.color;
    style.font.SetFaceName(kStandardFace);
  }
}

int CETextStyleMgr::FindByName(std::string_view name) const {
  for (int i = 0; i < GetSize(); ++i)
    if (m_styles[static_cast<size_t>(i)].Name() == name) return i;
  return -1;
}

int CETextStyleMgr::FindEqual(const tagETextStyle& style) const {
  for (int i = 0; i < GetSize(); ++i)
    if (IsSameStyle(m_styles[static_cast<size_t>(i)], style)) return i;
  return -1;
}

int CETextStyleMgr::AddStyleFrom(const CETextStyleMgr& source, int index) {
  const tagETextStyle& style = source.GetAt(index);
  // A match may differ in weight, which the comparison ignores; the existing style then stands in
  // for the source one.
  const int found = FindEqual(style);
  return found >= 0 ? found : Add(tagETextStyle(style));
}

void CETextStyleMgr::MergeStyles(const CETextStyleMgr& source, std::vector<int>& indexMap) {
  // Sized to the source, so results of an earlier merge are replaced. Equal source styles share
  // one index, because the copy made for the first is found for the second.
  indexMap.resize(static_cast<size_t>(source.GetSize()));
  for (int i = 0; i < source.GetSize(); ++i)
    indexMap[static_cast<size_t>(i)] = AddStyleFrom(source, i);
}

int CETextStyleMgr::FindRecognitionStyle(int size, bool italic) const {
  for (int i = kStandardStyleCount; i < GetSize(); ++i) {
    const LOGFONTA& font = m_styles[static_cast<size_t>(i)].font;
    // Height and slant decide, not the name: size 12 matches a height of -12, and a nonzero italic
    // byte counts as italic.
    if (font.lfHeight == -size && (font.lfItalic != 0) == italic) return i;
  }
  return -1;
}

int CETextStyleMgr::AddRecognitionStyle(int size, bool italic) {
  // Works on a copy, so style 0 stays unchanged. There is no search for duplicates here; to keep
  // one style per size and slant, call FindRecognitionStyle first.
  tagETextStyle style = GetAt(0);
  style.font.lfHeight = -size;
  style.font.lfItalic = italic ? 1 : 0;
  char name[tagETextStyle::kNameSize];
  // The longest 32-bit value needs 12 + 11 characters, well within the buffer. Upright and italic
  // styles of one size get the same name.
  std::snprintf(name, sizeof name, kRecognitionName, size);
  style.SetName(name);
  return Add(style);
}

void CETextStyleMgr::Write(CVazWriter& writer) const {
  writer.WriteU32(static_cast<uint32_t>(GetSize()));
  for (int i = 0; i < GetSize(); ++i) WriteStyle(writer, i);
}

void CETextStyleMgr::Read(CVazReader& reader) {
  const uint32_t count = reader.ReadU32();
  // A failed read gives zero, which would otherwise be taken as an empty table.
  if (reader.Failed()) return;
  // Checked before the table grows: a crafted count must not allocate.
  if (!reader.CheckCount(count, kMinStoredStyle)) return;
  SetSize(static_cast<int>(count));
  for (int i = 0; i < GetSize(); ++i) ReadStyle(reader, i);
}

void CETextStyleMgr::WriteStyle(CVazWriter& writer, int index) const {
  const tagETextStyle& style = GetAt(index);
  writer.WriteStdString(style.Name());
  writer.WriteLogFont(style.font);
  writer.WriteU32(style.color);
  writer.WriteI32(style.extra);
}

void CETextStyleMgr::ReadStyle(CVazReader& reader, int index) {
  // Records below the old table size are reused, so a field left unassigned here would keep the
  // value of the replaced style.
  tagETextStyle& style = ElementAt(index);
  style.SetName(reader.ReadFixedFieldText(tagETextStyle::kNameSize));
  reader.ReadLogFont(style.font);
  style.color = reader.ReadU32();
  style.extra = reader.ReadI32();
}
