#pragma once
// The setup chunks whose content is not a fixed data block with tags: the
// chunk length table, the string table and the RIFF INFO texts.
#include <string>
#include <unordered_map>

#include "interchange/niff/niff_chunk.h"

struct TNiffChunkLength {
  char id[5];
  int32_t shortLength;  // NIFF 6a and FFIN
  int32_t longLength;   // NIFF 6b
};

// Fixed data bytes before the tags of every chunk kind, in the order readers
// expect them (not alphabetical); -1 for the two chunks of variable content.
inline constexpr TNiffChunkLength kChunkLengths[] = {
    {"acdl", 1, 1}, {"altg", 3, 5}, {"arpg", 1, 1},   {"artc", 2, 2},   {"augd", 0, 0},
    {"barl", 4, 4}, {"beam", 2, 2}, {"chrd", 2, 4},   {"clef", 3, 3},   {"clt ", -1, -1},
    {"dynm", 1, 1}, {"fing", 1, 1}, {"fntd", 9, 11},  {"glis", 0, 0},   {"gtgr", 4, 6},
    {"hrpn", 1, 1}, {"keys", 1, 1}, {"lyrc", 3, 5},   {"nnfo", 14, 14}, {"note", 6, 6},
    {"octv", 5, 7}, {"ornm", 2, 2}, {"part", 10, 14}, {"pghd", 0, 0},   {"pren", 1, 1},
    {"pdlp", 1, 1}, {"rept", 3, 3}, {"rest", 6, 6},   {"slur", 0, 0},   {"stbl", -1, -1},
    {"stem", 0, 0}, {"sthd", 0, 0}, {"stfg", 5, 5},   {"syhd", 0, 0},   {"text", 2, 4},
    {"tie ", 0, 0}, {"time", 2, 2}, {"tmlo", 2, 2},   {"tmpo", 8, 10},  {"tmsl", 5, 5},
    {"tupl", 0, 0},
};
static_assert(std::size(kChunkLengths) == 41);

template <bool Long>
class TNiffLengthTbl : public chunk {
 public:
  TNiffLengthTbl() : chunk(FourCC("clt "), 8 * std::size(kChunkLengths)) {}
  void Write(TNiffBytes& out) const override {
    chunk::Write(out);
    for (const TNiffChunkLength& entry : kChunkLengths) {
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(entry.id[i]));
      AppendU32(out, uint32_t(Long ? entry.longLength : entry.shortLength));
    }
  }
};
class chk_LengthTbl : public TNiffLengthTbl<false> {};
class chk_lLengthTbl : public TNiffLengthTbl<true> {};

// Every text of the file once; chunks and tags refer to texts by offset.
class chk_StringTbl : public chunk {
 public:
  chk_StringTbl() : chunk(FourCC("stbl"), 0) {}
  // The offset of the text, stored now unless it is stored already. In the
  // short variant a string beyond 32767 is not reused (its offset would not
  // read back as a positive 16-bit number), so the text is stored again.
  int64_t AddString(const std::string& text, bool longVariant);
  // The offset of the first stored string equal to the text, or -1.
  int64_t FindString(const std::string& text) const;
  void Write(TNiffBytes& out) const override;

 private:
  std::string m_content;  // every string with its zero byte
  std::unordered_map<std::string, int64_t> m_firstOffset;
};

// One identification text of LIST "INFO".
template <uint32_t Id>
class chk_RiffInfo : public chunk {
 public:
  chk_RiffInfo() : chunk(Id, 0) {}
  // Called once per chunk, after it was attached.
  void SetText(const std::string& text) {
    m_text = text;
    GrowContent(uint32_t(text.size() + 1));
  }
  void Write(TNiffBytes& out) const override {
    chunk::Write(out);
    out.insert(out.end(), m_text.begin(), m_text.end());
    out.push_back(0);
    WritePad(out);
  }

 private:
  std::string m_text;
};
using chk_IART = chk_RiffInfo<FourCC("IART")>;
using chk_ICOP = chk_RiffInfo<FourCC("ICOP")>;
using chk_IENG = chk_RiffInfo<FourCC("IENG")>;
using chk_INAM = chk_RiffInfo<FourCC("INAM")>;
using chk_ISFT = chk_RiffInfo<FourCC("ISFT")>;
