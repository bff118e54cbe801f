/*
 * Nested plan structs run from score through part, page, system and block down to record, and
 * LegacyVazWriter walks that tree in the same order, appending to one CVazWriter buffer. Nothing
 * is patched afterwards, so counts go out from the vector sizes before their elements. Comparisons
 * with the version decide whether a field is present and how wide it is; values the plans do not
 * model are written as zeros or fixed bytes. LegacySampleScore builds a ready plan, and
 * WriteLegacyVaz turns a plan into bytes with a writer of its own.
 */
#pragma once
// Writes VAZ files of the old page- and system-oriented layout (versions
// below 512) from a description of parts, pages, systems and staff blocks,
// field by field as that layout stores them, for any old version. The files
// are the inputs of the old-format tests, their golden files, the fuzz seeds
// and the benchmark file. Header-only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/score_types.h"
#include "vazfile/vaz_writer.h"

namespace nv::test {

// The body fields of one old record; which of them a tag stores, and in
// which width, depends on the tag and the version (LegacyRecordBody).
struct TLegacyFields {
  int kind = 0;
  // Shared by the records of one spanner: in the sample block "beam" and its "bea~" both carry 9,
  // "tieb" and its "tie-" both 8.
  int link = 0;
  int count = 0;  // spanner count, step count, step index, dots, key count
  // Stored as a 16-bit word, -1 becomes 0xFFFF; the "stem" record has only a byte for it and
  // writes 0 for a negative voice.
  int voice = -1;
  int endingByte = 0;
  int endingCount = 0;
  int numerator = 0;
  int denominator = 0;
  int textIndex = 0;
  int line = 0;
  int accidental = 0;
  int stemFlags = 0;
  int offset = 0;  // pedal step x offset, pixels
};

struct TLegacyRecordPlan {
  // Held as a bare pointer, so the characters must outlive the plan; string literals do.
  const char* tag = "sbeg";
  // Keeps its full 16 bits from version 285 on; older records have one byte for it.
  int16_t x = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t step = 1;
  uint8_t flags = 0;
  TLegacyFields fields;
};

struct TLegacyBlockPlan {
  uint16_t left = 100;
  uint16_t right = 2100;
  uint16_t stepTotal = 0;
  // Written in this order, which is also the order of the records in the file.
  std::vector<TLegacyRecordPlan> records;
  std::vector<uint8_t> text;  // the block's text data (version 266 on)
};

struct TLegacyStaffEntryPlan {
  uint8_t staff = 0;
  uint8_t size = 0;
  uint16_t spacing = 120;  // pixels
};

struct TLegacySystemPlan {
  std::vector<TLegacyStaffEntryPlan> entries;
  std::vector<TLegacyBlockPlan> blocks;  // one per entry
};

struct TLegacyPagePlan {
  uint16_t resolution = 300;
  uint16_t orientation = 0;
  uint16_t width = 2550, height = 3300;
  std::array<uint16_t, 4> margins{150, 150, 150, 150};
  std::string imagePath;
  uint16_t imageNumber = 1;
  std::vector<TLegacySystemPlan> systems;
};

struct TLegacyStaffPlan {
  std::array<uint8_t, 4> programs{0, 0, 0, 0};
  uint16_t bracketing = 0;
  int16_t instrument = -1;
  std::string name;
  std::string shortName;
};

struct TLegacyPartPlan {
  std::vector<TLegacyStaffPlan> staves;
  std::string name;
  std::vector<TLegacyPagePlan> pages;
};

struct TLegacyStylePlan {
  std::string name;
  int32_t height = -16;
  int32_t width = 0;
  int32_t weight = 400;
  uint8_t italic = 0;
  std::string face = "Arial";
  uint32_t color = 0;
};

struct TLegacyScorePlan {
  uint16_t version = 299;
  std::vector<TLegacyStylePlan> styles;
  std::vector<std::array<uint16_t, 2>> sizes{{0, 96}};
  std::string title;
  std::string composer;
  std::vector<TLegacyPartPlan> parts;
};

// Keeps the version and the growing output. The version given here steers the layout, and the one
// inside the plan is not read by Write.
class LegacyVazWriter {
 public:
  explicit LegacyVazWriter(uint16_t version) : v_(version) {}

  // Nothing here empties w_ between calls, so a writer serves for one file. The parts come last,
  // but their count goes out earlier, ahead of the title.
  std::vector<uint8_t> Write(const TLegacyScorePlan& score) {
    w_.WriteU32(MakeTag("VAZ "));
    w_.WriteU16(v_);
    // Older versions have no style table, so the plan's styles leave no trace in them.
    if (v_ >= 267) {
      w_.WriteU16(static_cast<uint16_t>(score.styles.size()));
      for (const TLegacyStylePlan& style : score.styles) Style(style);
    }
    w_.WriteU16(static_cast<uint16_t>(score.sizes.size()));
    for (const auto& size : score.sizes) {
      w_.WriteU16(size[0]);
      w_.WriteU16(size[1]);
    }
    w_.WriteU16(0);  // no instrument templates
    w_.WriteU16(0);
    // An empty counted string is just its zero length, so both branches put out the same two zero
    // bytes; below 292 there are none.
    if (v_ >= 296)
      w_.WriteU16(0);
    else if (v_ >= 292)
      Counted("", 0);
    Zeros(22);
    if (v_ <= 275) OldPartTable();
    w_.WriteU16(static_cast<uint16_t>(score.parts.size()));
    Counted(score.title, 48);
    Counted(score.composer, 48);
    if (v_ >= 286) w_.WriteU16(0);
    w_.WriteU16(0);
    if (v_ >= 265) w_.WriteU16(0);
    if (v_ >= 271) {
      w_.WriteU16(3);
      Zeros(3);
    }
    if (v_ >= 276) Zeros(518);
    if (v_ >= 287) Zeros(33);
    for (const TLegacyPartPlan& part : score.parts) Part(part);
    return w_.Bytes();
  }

 private:
  void Zeros(size_t n) {
    for (size_t i = 0; i < n; ++i) w_.WriteU8(0);
  }
  // A counted string of at most `field` bytes, NUL-padded to it (0: as is).
  void Counted(const std::string& text, size_t field) {
    // The length is taken after resizing, so with a field of 48 the title "Old title" is stored
    // with the count 48, nine letters and 39 NULs. A longer text is cut to the field.
    std::string stored = text;
    if (field) stored.resize(field, '\0');
    w_.WriteU16(static_cast<uint16_t>(stored.size()));
    w_.WriteRaw(stored.data(), stored.size());
  }
  // Lowest byte first: -16 goes out as F0 FF FF FF. The cast to unsigned keeps the shifts free of
  // the sign.
  void LittleEndian(int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) w_.WriteU8(static_cast<uint8_t>(u >> (8 * i)));
  }
  // A style has a fixed length of 132 bytes: 64 for the name, 20 for five numbers, 8 single bytes,
  // 32 for the face and 8 for the last two numbers. Longer names are cut by resize, which keeps
  // the styles after them in place.
  void Style(const TLegacyStylePlan& style) {
    std::string name = style.name;
    name.resize(64, '\0');
    w_.WriteRaw(name.data(), name.size());
    for (int32_t value : {style.height, style.width, 0, 0, style.weight}) LittleEndian(value);
    for (uint8_t value : {style.italic, uint8_t{0}, uint8_t{0}, uint8_t{1}, uint8_t{0}, uint8_t{0},
                          uint8_t{0}, uint8_t{0}})
      w_.WriteU8(value);
    std::string face = style.face;
    face.resize(32, 'x');  // the reader ends the face at its last byte
    w_.WriteRaw(face.data(), face.size());
    LittleEndian(static_cast<int32_t>(style.color));
    LittleEndian(0);
  }
  // The 1 is followed by as many zeros as one staff record in Part takes: 15 bytes before version
  // 273, 11 from then on. Up to version 275 the table appears once for the score and again in each
  // part.
  void OldPartTable() {
    Zeros(4);
    w_.WriteU16(1);
    Zeros(v_ < 273 ? 15 : 11);
  }
  void Part(const TLegacyPartPlan& part) {
    Zeros(26);
    if (v_ <= 275) OldPartTable();
    Zeros(4);
    w_.WriteU16(static_cast<uint16_t>(part.staves.size()));
    // The staves are walked twice, because the fixed-size records of all staves come before the
    // first name. Joining the two loops would interleave them and shift everything that follows.
    for (const TLegacyStaffPlan& staff : part.staves) {
      Zeros(3);
      for (uint8_t program : staff.programs) w_.WriteU8(program);
      if (v_ < 273) Zeros(4);
      w_.WriteU16(0);
      w_.WriteU16(staff.bracketing);
    }
    for (const TLegacyStaffPlan& staff : part.staves) {
      // The default of -1 is stored as 0xFFFF.
      if (v_ >= 276) w_.WriteU16(static_cast<uint16_t>(staff.instrument));
      Counted(staff.name, 0);
      Counted(staff.shortName, 0);
    }
    // 1280 zero bytes for versions 276 to 287, 1440 from 288 on.
    if (v_ >= 276) Zeros((v_ >= 288 ? 36 : 32) * 40);
    if (v_ >= 282) Zeros(3);
    if (v_ >= 283) Zeros(1);
    Counted(part.name, 0);
    Counted("", 0);
    w_.WriteU16(static_cast<uint16_t>(part.pages.size()));
    for (const TLegacyPagePlan& page : part.pages) Page(page);
  }
  // Two zero bytes and eleven words make 24 bytes before the image path, whose length varies with
  // its text.
  void Page(const TLegacyPagePlan& page) {
    Zeros(2);
    for (uint16_t value :
         {uint16_t{0}, page.orientation, uint16_t{0}, page.resolution, uint16_t{0}, page.width,
          page.height, page.margins[0], page.margins[1], page.margins[2], page.margins[3]})
      w_.WriteU16(value);
    Counted(page.imagePath, 0);
    w_.WriteU16(page.imageNumber);
    w_.WriteU16(static_cast<uint16_t>(page.systems.size()));
    for (const TLegacySystemPlan& system : page.systems) System(system);
  }
  void System(const TLegacySystemPlan& system) {
    Zeros(6);
    w_.WriteU16(static_cast<uint16_t>(system.entries.size()));
    // An entry takes 15 bytes before version 273 and 11 from then on; the difference lies in the
    // zeros between size and spacing.
    for (const TLegacyStaffEntryPlan& entry : system.entries) {
      w_.WriteU8(entry.staff);
      Zeros(1);
      w_.WriteU8(entry.size);
      Zeros(v_ < 273 ? 8 : 4);
      w_.WriteU16(entry.spacing);
      w_.WriteU16(0);
    }
    Zeros(10);
    // Blocks have no count of their own. The number of entries written above stands for both, so a
    // plan must hold as many blocks as entries.
    for (const TLegacyBlockPlan& block : system.blocks) Block(block);
  }
  void Block(const TLegacyBlockPlan& block) {
    Zeros(2);
    for (uint16_t value : {block.left, uint16_t{0}, block.right, uint16_t{0}}) w_.WriteU16(value);
    if (v_ >= 279) Zeros(2);
    Zeros(4 + 6);
    w_.WriteU16(block.stepTotal);
    // The length of the text goes here in the block's header, while the text itself follows the
    // last record.
    if (v_ >= 266) w_.WriteU16(static_cast<uint16_t>(block.text.size()));
    // No record count is written either; the sample block opens its list with "sbeg" and closes it
    // with "send".
    for (const TLegacyRecordPlan& record : block.records) Record(record);
    w_.WriteRaw(block.text.data(), block.text.size());
  }
  void Record(const TLegacyRecordPlan& r) {
    const std::string tag = r.tag;
    w_.WriteU32(TagFromString(r.tag));
    // The position takes four bytes from version 285 on and two before. In the short form the step
    // loses its top bit, the flags are left out and x keeps its low byte, so an x of 300 is stored
    // as 44.
    if (v_ >= 285) {
      w_.WriteU8(r.step);
      w_.WriteU8(r.flags);
      w_.WriteU16(static_cast<uint16_t>(r.x));
    } else {
      w_.WriteU8(r.step & 0x7f);
      w_.WriteU8(static_cast<uint8_t>(r.x));
    }
    // Tags ending in "~" or "^" have no rectangle, which makes their records eight bytes shorter;
    // the edges in the plan are then ignored.
    if (tag.back() != '~' && tag.back() != '^')
      for (int16_t value : {r.left, r.top, r.right, r.bottom})
        w_.WriteU16(static_cast<uint16_t>(value));
    Body(tag, r.fields);
  }
  void U8(int value) { w_.WriteU8(static_cast<uint8_t>(value)); }
  void U16(int value) { w_.WriteU16(static_cast<uint16_t>(value)); }
  // Picks the fields by tag. The comma operator runs its calls from left to right, so reading a
  // branch from left to right gives the byte order in the file. Tags without a branch, such as
  // "sbeg" and "send", end after the rectangle.
  void Body(const std::string& t, const TLegacyFields& f) {
    auto any = [&t](std::initializer_list<const char*> tags) {
      for (const char* tag : tags)
        if (t == tag) return true;
      return false;
    };
    // The version checks add up per tag: "cre^" takes 7 bytes at version 265 and 12 at version
    // 299, where "acc^", "all^" and "rit^" take 10.
    if (any({"acc^", "all^", "cre^", "rit^"})) {
      U16(0), U16(0), U16(0);
      if (v_ < 278) U8(0);
      if (v_ >= 284) U16(0);
      if (any({"cre^", "acc^"}) && v_ >= 290) U16(0);
      if (t == "rit^" && v_ >= 297) U16(0);
      if (any({"cre^", "all^"}) && v_ >= 291) U16(0);
    } else if (any({"acct", "all8", "cres", "ritt"})) {
      U16(f.link), U16(f.count);
      // Only the low byte fits before version 278, so the sample's "all8" kind of 4096 is stored
      // as 0 there and in full from 278 on.
      if (v_ < 278)
        U8(f.kind);
      else
        U16(f.kind);
      if (any({"cres", "acct"}) && v_ >= 290) U16(0);
      if (t == "ritt" && v_ >= 297) U16(0);
      if (any({"cres", "all8"}) && v_ >= 291) U16(f.voice);
    } else if (t == "arpg") {
      U16(f.link), U8(0), U8(0), U8(f.kind);
      if (v_ >= 299) U8(f.count);
    } else if (t == "barl") {
      U16(0), U16(0), U8(f.kind), U8(0), U8(f.endingByte), U8(f.endingCount);
    } else if (t == "beam") {
      U16(f.link), U8(0);
      if (v_ >= 280) U16(0), U16(0);
    } else if (t == "bea~") {
      U16(f.link), U8(0), U8(0);
    } else if (any({"bowg", "brth", "fing", "pedl"})) {
      U8(f.kind);
    } else if (any({"clef", "repe", "dyns"})) {
      U8(f.kind), U8(0);
    } else if (t == "dyn-") {
      U16(0), U8(0);
      if (v_ >= 290) U8(0);
      if (v_ >= 291) U16(0);
    } else if (t == "dyna") {
      U16(f.link), U8(f.kind);
      if (v_ >= 290) U8(0);
      if (v_ >= 291) U16(f.voice);
    } else if (any({"grcn", "vrte"})) {
      w_.WriteU32(0), U8(0), U8(0);
      // Appears at the same version as the text length in the block header.
      if (v_ >= 266) U16(f.textIndex);
    } else if (t == "guch") {
      U8(0), U8(0);
      // The chord is fixed and takes nothing from the plan. Its three counted strings fill 3, 5
      // and 2 bytes, which makes the body 18 bytes long.
      Counted("C", 0), Counted("maj", 0), Counted("", 0);
      U8(2 << 4), U8(0), U16(0), U16(0);
    } else if (t == "kysg") {
      U16(0), U8(0), U8(0), U8(f.accidental), U8(f.count), U8(0);
    } else if (t == "not~") {
      U8(0), U8(f.line), U8(0), U8(0), U8(f.accidental);
      if (v_ < 290)
        U8(0);
      else
        U16(0);
      if (v_ >= 274) U8(0), U8(0);
    } else if (any({"ped^", "ped~"})) {
      // The order changes at 275 as well as the width. For offset 20, link 11, count 1 and kind
      // 16, newer files hold the words 20, 11, 1 and the byte 16; older ones the word 11, the
      // bytes 1 and 16, and the word 20.
      if (v_ >= 275) {
        U16(f.offset), U16(f.link), U16(f.count), U8(f.kind);
      } else {
        U16(f.link), U8(f.count), U8(f.kind), U16(f.offset);
      }
    } else if (t == "pedd") {
      U16(f.link);
      if (v_ < 275)
        U8(f.count);
      else
        U16(f.count);
      U8(f.kind);
    } else if (any({"rep-", "rept"})) {
      U16(0), U8(0);
    } else if (any({"slu-", "slur", "tie-", "tieb"})) {
      U16(f.link), U8(0);
      // Eight words from 0 to 70 in steps of ten, so each differs from its neighbours when read
      // back.
      for (int i = 0; i < 8; ++i) U16(10 * i);
      U16(0), U16(0);
      // Slurs store their voice from version 291 on, ties only from 294.
      if (any({"slur", "slu-"}) && v_ >= 291) U16(f.voice);
      if (any({"tieb", "tie-"}) && v_ >= 294) U16(f.voice);
      if (any({"slur", "slu-"}) && v_ >= 295) U8(0);
    } else if (t == "stem") {
      U8(f.kind), U8(f.count), U8(f.stemFlags), U8(f.voice < 0 ? 0 : f.voice), U8(0), U8(0);
      if (v_ < 273) {
        U8(0), U8(0);
      } else {
        // Eight zero bytes from version 289 on, five from 273 to 288; with the rest of the branch
        // the body grows from 9 bytes at version 265 to 20 at 299.
        for (int i = 0; i < (v_ >= 289 ? 8 : 5); ++i) U8(0);
      }
      U8(0);
      if (v_ >= 293) U8(0);
      if (v_ >= 296) U8(0), U8(0), U8(0), U8(0);
    } else if (t == "temk") {
      U16(f.kind), U16(f.count);
    } else if (t == "temp") {
      U8(f.kind), U8(0);
      if (v_ >= 290) w_.WriteU32(0);
    } else if (t == "text") {
      U16(f.textIndex), U16(0);
    } else if (t == "tmsg") {
      U16(0), U8(f.numerator), U8(f.denominator);
    } else if (t == "tri-") {
      U16(0), U8(0);
      if (v_ >= 291) U16(0);
    } else if (t == "tril") {
      U16(f.link), U8(f.kind);
      // The checks stand in file order, not version order: the byte that begins with 292 goes
      // before the word that begins with 291. Swapping them would move the voice by one byte.
      if (v_ >= 292) U8(0);
      if (v_ >= 291) U16(f.voice);
    } else if (t == "tupl") {
      U16(f.link), U8(0), U8(0);
      if (v_ >= 280) U16(0), U16(0);
      U8(f.numerator), U8(f.denominator), U8(0), U8(0), U8(0), U8(0);
    } else if (t == "tup~") {
      U16(f.link);
      for (int i = 0; i < 6; ++i) U8(0);
    }
  }

  uint16_t v_;
  CVazWriter w_;
};

// A record with a rectangle from left to right, 40 to 80 px high.
inline TLegacyRecordPlan LegacyRecord(const char* tag, int16_t left, int16_t right = 0,
                                      TLegacyFields f = {}) {
  TLegacyRecordPlan r;
  r.tag = tag;
  r.left = left;
  // A right edge of 0 stands for "same as left", so "sbeg" at 100 gets a rectangle of no width.
  r.right = right ? right : left;
  r.top = 40;
  r.bottom = 80;
  r.fields = f;
  return r;
}

// A block of two bars (the "barl" at pixel 1000, the "send" at the staff's
// right) holding one record of every kind.
inline TLegacyBlockPlan LegacyFullBlock() {
  TLegacyBlockPlan block;
  // Spanners run from 450 to 600, between the chords at 240 and 620, and link numbers 1 to 12 keep
  // them apart. The designated initializers must follow the order in which TLegacyFields declares
  // its members.
  block.records = {
      LegacyRecord("sbeg", 100),
      LegacyRecord("clef", 110, 140, {.kind = 0x01}),
      LegacyRecord("kysg", 145, 170, {.count = 2, .accidental = 16}),
      LegacyRecord("tmsg", 175, 200, {.numerator = 3, .denominator = 4}),
      LegacyRecord("grcn", 220, 230, {.textIndex = 0}),
      LegacyRecord("vrte", 240, 250, {.textIndex = 0}),
      LegacyRecord("stem", 240, 250, {.kind = 4, .count = 1, .voice = 0, .stemFlags = 8}),
      LegacyRecord("not~", 0, 0, {.line = 3, .accidental = 1}),
      LegacyRecord("dyns", 300, 320, {.kind = 3}),
      LegacyRecord("temp", 330, 340, {.kind = 2}),
      LegacyRecord("brth", 350, 360, {.kind = 0}),
      LegacyRecord("fing", 370, 380, {.kind = 2}),
      LegacyRecord("pedl", 390, 400, {.kind = 1}),
      LegacyRecord("bowg", 405, 410, {.kind = 1}),
      LegacyRecord("guch", 410, 420),
      LegacyRecord("temk", 425, 430, {.kind = 4, .count = 96}),
      LegacyRecord("text", 435, 440, {.textIndex = 0}),
      LegacyRecord("dyna", 450, 600, {.kind = 1, .link = 1, .voice = 0}),
      LegacyRecord("dyn-", 450, 600),
      LegacyRecord("cres", 450, 600, {.kind = 1, .link = 2, .count = 1, .voice = 0}),
      LegacyRecord("cre^", 0),
      LegacyRecord("all8", 450, 600, {.kind = 4096, .link = 3, .voice = 0}),
      LegacyRecord("all^", 0),
      LegacyRecord("acct", 450, 600, {.kind = 4, .link = 4}),
      LegacyRecord("acc^", 0),
      LegacyRecord("ritt", 450, 600, {.link = 5}),
      LegacyRecord("rit^", 0),
      LegacyRecord("tril", 450, 600, {.kind = 2, .link = 6, .voice = 0}),
      LegacyRecord("tri-", 450, 600),
      LegacyRecord("slur", 450, 600, {.link = 7, .voice = 0}),
      LegacyRecord("slu-", 450, 600, {.link = 7, .voice = 0}),
      LegacyRecord("tieb", 450, 600, {.link = 8, .voice = 0}),
      LegacyRecord("beam", 450, 600, {.link = 9}),
      LegacyRecord("vrte", 620, 630),
      LegacyRecord("stem", 620, 630, {.kind = 4, .voice = 0, .stemFlags = 8}),
      LegacyRecord("not~", 0, 0, {.line = 3}),
      LegacyRecord("tie-", 450, 600, {.link = 8, .voice = 0}),
      LegacyRecord("bea~", 0, 0, {.link = 9}),
      LegacyRecord("tupl", 450, 600, {.link = 10, .numerator = 3, .denominator = 2}),
      LegacyRecord("tup~", 0, 0, {.link = 10}),
      LegacyRecord("pedd", 450, 600, {.kind = 16, .link = 11, .count = 3}),
      LegacyRecord("ped^", 0, 0, {.kind = 16, .link = 11, .count = 1, .offset = 20}),
      LegacyRecord("ped~", 0, 0, {.kind = 16, .link = 11, .count = 2, .offset = 40}),
      LegacyRecord("arpg", 610, 620, {.kind = 1, .link = 12, .count = 1}),
      LegacyRecord("rep-", 620, 630),
      LegacyRecord("rept", 620, 630),
      LegacyRecord("barl", 1000, 1010, {.kind = 131, .endingByte = 0x11, .endingCount = 2}),
      LegacyRecord("repe", 1500, 1600, {.kind = 10}),
      LegacyRecord("clef", 1700, 1720, {.kind = 0x81}),
      LegacyRecord("send", 2100),
  };
  return block;
}

inline TLegacySystemPlan LegacyTwoStaffSystem() {
  TLegacySystemPlan system;
  system.entries = {{0, 0, 120}, {1, 0, 140}};
  system.blocks = {LegacyFullBlock(), LegacyFullBlock()};
  return system;
}

// Two parts (two staves and one), pages of `systems` systems each, every
// system two bars holding a record of every kind.
inline TLegacyScorePlan LegacySampleScore(uint16_t version, int pages = 2, int systems = 2) {
  // With the default two pages of two systems, each part has four systems. The first part holds
  // two blocks in each and the second one, so the file carries the full block twelve times.
  TLegacyScorePlan score;
  score.version = version;
  score.title = "Old title";
  score.composer = "Old composer";
  score.styles = {{"First"}, {"Second"}, {"Third"}, {"Fourth"}, {"Fifth"}, {"Sixth"}};
  for (int p = 0; p < 2; ++p) {
    TLegacyPartPlan part;
    part.name = p == 0 ? "Piano" : "Voice";
    part.staves = {{.programs = {1, 2, 3, 4}, .bracketing = 3, .name = "Upper", .shortName = "U"}};
    if (p == 0) part.staves.push_back({.name = "Lower"});
    for (int g = 0; g < pages; ++g) {
      TLegacyPagePlan page;
      page.imagePath = g == 0 ? "C:\\scans\\page.tif" : "page.tif";
      page.imageNumber = static_cast<uint16_t>(g + 1);
      for (int k = 0; k < systems; ++k) {
        TLegacySystemPlan system = LegacyTwoStaffSystem();
        // Entries and blocks are cut together to the part's single staff, which keeps one block
        // for each entry.
        if (p == 1) {
          system.entries.resize(1);
          system.blocks.resize(1);
        }
        page.systems.push_back(system);
      }
      part.pages.push_back(page);
    }
    score.parts.push_back(part);
  }
  return score;
}

// One version on each side of every layout change, as golden files.
inline constexpr uint16_t kLegacyGoldenVersions[] = {265, 266, 272, 274, 277, 284,
                                                     285, 290, 294, 297, 298, 299};

// Takes the writer's version from the plan, so the two agree, and starts each file with an empty
// buffer.
inline std::vector<uint8_t> WriteLegacyVaz(const TLegacyScorePlan& score) {
  return LegacyVazWriter(score.version).Write(score);
}

}  // namespace nv::test
