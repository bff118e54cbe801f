#pragma once
// Named text styles (a name, a font and a colour): the table every score owns,
// which texts refer to by index, and its VAZ form.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi_types.h"

class CVazReader;
class CVazWriter;

// One text style. Its stored record is 132 bytes: a 64-byte name field, the
// font as a 60-byte LOGFONTA, the colour and an extra value.
struct tagETextStyle {
  static constexpr size_t kNameSize = 64;
  static constexpr size_t kRecordSize = 132;

  LOGFONTA font;
  COLORREF color = 0;
  // Meaning unknown; carried through every copy, comparison and file as it is.
  // 0 in every style the program creates.
  int32_t extra = 0;

  // The name in UTF-8.
  const std::string& Name() const { return m_name; }
  // Keeps what the 64-byte name field holds: the text up to its first NUL,
  // at most 64 Windows-1252 characters.
  void SetName(std::string_view utf8);

  // The record of the library file: the fields little-endian, the name
  // NUL-padded (no terminator when it fills all 64 bytes).
  std::array<uint8_t, kRecordSize> ToRecord() const;
  static tagETextStyle FromRecord(const uint8_t* record);

  // Every field, byte for byte (see IsSameStyle for the looser comparison).
  bool operator==(const tagETextStyle&) const = default;

 private:
  std::string m_name;
};

// Two styles are the same style when names and face names are equal byte for
// byte and colour, extra value, height, width, italic and underline agree;
// weight, escapement, orientation, strike-out, character set, precisions,
// quality and pitch do not count.
bool IsSameStyle(const tagETextStyle& a, const tagETextStyle& b);

// A score's table of text styles. Records 0 to 4 are the standard styles
// (Default, Lyric, Title, Composer, Part names); the text-style dialog
// neither deletes nor exports them and recognition adds its styles after them.
// Element access outside the table throws std::invalid_argument.
class CETextStyleMgr {
 public:
  static constexpr int kStandardStyleCount = 5;

  // Five zeroed records set to the standard styles.
  CETextStyleMgr();

  int GetSize() const { return static_cast<int>(m_styles.size()); }
  // Keeps the records below n and adds zeroed records above the old size.
  void SetSize(int n);
  void RemoveAll() { m_styles.clear(); }
  const tagETextStyle& GetAt(int index) const;
  tagETextStyle& ElementAt(int index);
  const tagETextStyle& operator[](int index) const { return GetAt(index); }
  tagETextStyle& operator[](int index) { return ElementAt(index); }
  // Appends; answers the new index.
  int Add(const tagETextStyle& style);
  void SetAt(int index, const tagETextStyle& style);
  // Grows the table with zeroed records when the index lies beyond it.
  void SetAtGrow(int index, const tagETextStyle& style);
  void RemoveAt(int index);

  // Writes the listed fields of the standard styles into records 0 to 4
  // (other fields keep their values); the table must hold at least five.
  void SetDefaults();

  // First style with exactly this name, or -1.
  int FindByName(std::string_view name) const;
  // First style that IsSameStyle as the given one, or -1.
  int FindEqual(const tagETextStyle& style) const;
  // Index here of a style equal to source record `index`: the first equal
  // one, else a copy appended at the end.
  int AddStyleFrom(const CETextStyleMgr& source, int index);
  // For every source record i in order, indexMap[i] becomes the index here
  // of an equal style, appending copies as needed.
  void MergeStyles(const CETextStyleMgr& source, std::vector<int>& indexMap);

  // Recognised texts get one style per font size and slant: a copy of style 0
  // with height -size, the italic flag and the name "Recognition <size>".
  // Standard styles are never answered; -1 when none matches.
  int FindRecognitionStyle(int size, bool italic) const;
  // Appends such a style and answers its index; the table must not be empty.
  int AddRecognitionStyle(int size, bool italic);

  // VAZ form: u32 count, then each style as WriteStyle writes it.
  void Write(CVazWriter& writer) const;
  // Resizes the table to the stored count and overwrites its records. A count
  // that the remaining bytes cannot hold marks the reader failed and leaves
  // the table unchanged.
  void Read(CVazReader& reader);
  // One style: counted name without terminator, five u32 (height, width,
  // escapement, orientation, weight), eight u8, counted face name without
  // terminator, u32 colour, u32 extra value.
  void WriteStyle(CVazWriter& writer, int index) const;
  // Clears name and face, then keeps at most 64 and 32 bytes of the stored
  // strings; every other field is overwritten.
  void ReadStyle(CVazReader& reader, int index);

  bool operator==(const CETextStyleMgr&) const = default;

 protected:
  std::vector<tagETextStyle> m_styles;
};
