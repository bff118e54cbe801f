/*
 * Fixes the byte layout of each record at compile time: the template arguments give the id and the
 * payload size, and the setters store values at fixed byte positions in that payload. Setters of
 * one class write separate bytes, so their order does not matter. Where a short and a long class
 * exist, both come from one template whose Off is the width of the string offset in bytes, 2 or 4.
 * The two share the same id and differ in size and in the position of the fields after the offset.
 * Fields are packed without alignment gaps.
 */
#pragma once
// Every chunk and tag kind the NIFF and FFIN writer creates, one thin class
// each, with setters named after the fields. Classes with an "l" after the
// prefix are the long variants (NIFF 6b), whose string offsets are 32 bits
// wide; the short ones (NIFF 6a, FFIN) hold 16-bit offsets.
#include <string>

#include "interchange/niff/niff_chunk.h"

// ---- setup section ----

class chk_FFINInfo : public finchunk<FourCC("nnfo"), 14> {
 public:
  // Fills the whole eight-byte field: "1.0" gives three characters and five zeros. Longer text is
  // cut at eight characters, and text of eight or more leaves no closing zero.
  void SetVersion(const std::string& text) {
    for (size_t i = 0; i < 8; ++i) Put8(i, i < text.size() ? uint8_t(text[i]) : 0);
  }
  void SetProgramType(int v) { Put8(8, v); }
  void SetStandardUnits(int v) { Put8(9, v); }
  void SetAbsoluteUnits(int v) { Put16(10, v); }
  void SetMidiClocksPerQuarter(int v) { Put16(12, v); }
};

// The two string offsets sit between the part id and the single-byte fields, so those move with
// Off. Short: name at 2, abbreviation at 4, staves at 6, last byte at 9, size 10. Long: name at 2,
// abbreviation at 6, staves at 10, last byte at 13, size 14. N must match Off.
template <uint32_t Id, size_t N, size_t Off>
class TNiffPartDescr : public finchunk<Id, N> {
 public:
  static constexpr size_t kOff = Off;
  // The base depends on the template arguments, so Put16 is found only through this->. The classes
  // below that are not templates call it directly.
  void SetPartId(int v) { this->Put16(0, v); }
  void SetName(int64_t off) { PutOff(2, off); }
  void SetAbbreviation(int64_t off) { PutOff(2 + Off, off); }
  void SetStaves(int v) { this->Put8(2 + 2 * Off, v); }
  void SetMidiChannel(int v) { this->Put8(3 + 2 * Off, v); }
  void SetMidiCable(int v) { this->Put8(4 + 2 * Off, v); }
  void SetTransposition(int v) { this->Put8(5 + 2 * Off, v); }

 private:
  // Off is a constant, so a given class always takes the same branch. Sixteen bits reach to 65535;
  // a string further into the table needs the long class.
  void PutOff(size_t at, int64_t off) { Off == 2 ? this->Put16(at, off) : this->Put32(at, off); }
};
class chk_PartDescr : public TNiffPartDescr<FourCC("part"), 10, 2> {};
class chk_lPartDescr : public TNiffPartDescr<FourCC("part"), 14, 4> {};

// The offset comes first, so the later fields are counted from Off. Short: size at 2, spacing at
// 4, where used at 6, style at 8, 9 bytes in all. Long: 4, 6, 8 and 10, 11 bytes in all.
template <size_t N, size_t Off>
class TNiffFontDescr : public finchunk<FourCC("fntd"), N> {
 public:
  void SetName(int64_t off) { Off == 2 ? this->Put16(0, off) : this->Put32(0, off); }
  void SetFontSize(int v) { this->Put16(Off, v); }
  void SetSpacing(int v) { this->Put16(Off + 2, v); }
  void SetWhereUsed(int v) { this->Put16(Off + 4, v); }
  void SetStyle(int v) { this->Put8(Off + 6, v); }
};
class chk_FontDescr : public TNiffFontDescr<9, 2> {};
class chk_lFontDescr : public TNiffFontDescr<11, 4> {};

// ---- data section ----

class chk_PageHdr : public finchunk<FourCC("pghd"), 0> {};
class chk_SystemHdr : public finchunk<FourCC("syhd"), 0> {};
class chk_StaffHdr : public finchunk<FourCC("sthd"), 0> {};

// One byte of kind, then two 16-bit numbers at the odd positions 1 and 3, which makes 5 bytes.
class chk_StaffGrp : public finchunk<FourCC("stfg"), 5> {
 public:
  void SetKind(int v) { Put8(0, v); }
  void SetFirst(int v) { Put16(1, v); }
  void SetLast(int v) { Put16(3, v); }
};

class chk_TimeSlice : public finchunk<FourCC("tmsl"), 5> {
 public:
  void SetKind(int v) { Put8(0, v); }
  // The fraction is stored as given, without reducing it, and each half has 16 bits. For 3/4 the 3
  // goes to bytes 1 and 2 and the 4 to bytes 3 and 4.
  void SetStart(int64_t numerator, int64_t denominator) {
    Put16(1, numerator);
    Put16(3, denominator);
  }
};

// A chunk whose only field is one shape, kind or code of `Bytes` bytes.
template <uint32_t Id, size_t Bytes>
class TNiffShapeChunk : public finchunk<Id, Bytes> {
 public:
  // Whatever is not 1 takes the 16-bit branch, so Bytes has to be 1 or 2.
  void SetShape(int v) { Bytes == 1 ? this->Put8(0, v) : this->Put16(0, v); }
};
class chk_Accidental : public TNiffShapeChunk<FourCC("acdl"), 1> {};
class chk_Articln : public TNiffShapeChunk<FourCC("artc"), 2> {};
class chk_Dynamic : public TNiffShapeChunk<FourCC("dynm"), 1> {};
class chk_Fingering : public TNiffShapeChunk<FourCC("fing"), 1> {};
class chk_Hairpin : public TNiffShapeChunk<FourCC("hrpn"), 1> {};
class chk_KeySgn : public TNiffShapeChunk<FourCC("keys"), 1> {};
class chk_Ornament : public TNiffShapeChunk<FourCC("ornm"), 2> {};
class chk_Parenthesis : public TNiffShapeChunk<FourCC("pren"), 1> {};
class chk_PedalPiano : public TNiffShapeChunk<FourCC("pdlp"), 1> {};
class chk_Arpeggio : public TNiffShapeChunk<FourCC("arpg"), 1> {};

// These chunks have no payload bytes and so no setters; the id alone says what they are.
class chk_AugmnDot : public finchunk<FourCC("augd"), 0> {};
class chk_Slur : public finchunk<FourCC("slur"), 0> {};
class chk_Stem : public finchunk<FourCC("stem"), 0> {};
class chk_Tie : public finchunk<FourCC("tie "), 0> {};
class chk_Tuplet : public finchunk<FourCC("tupl"), 0> {};
class chk_Glissando : public finchunk<FourCC("glis"), 0> {};

// Two single bytes, then the 16-bit staff count at 2, which fills the 4 bytes.
class chk_Barline : public finchunk<FourCC("barl"), 4> {
 public:
  void SetKind(int v) { Put8(0, v); }
  void SetExtendsTo(int v) { Put8(1, v); }
  void SetStaves(int v) { Put16(2, v); }
};

class chk_Beam : public finchunk<FourCC("beam"), 2> {
 public:
  void SetPartsLeft(int v) { Put8(0, v); }
  void SetPartsRight(int v) { Put8(1, v); }
};

class chk_Clef : public finchunk<FourCC("clef"), 3> {
 public:
  void SetShape(int v) { Put8(0, v); }
  void SetStaffStep(int v) { Put8(1, v); }
  void SetOctave(int v) { Put8(2, v); }
};

// Note heads and rests share one layout.
template <uint32_t Id>
class TNiffDurationChunk : public finchunk<Id, 6> {
 public:
  void SetShape(int v) { this->Put8(0, v); }
  void SetStaffStep(int v) { this->Put8(1, v); }
  // Follows the two single bytes, with the numerator at 2 and the denominator at 4. The fraction
  // is not reduced, and each half must fit 16 bits.
  void SetDuration(int64_t numerator, int64_t denominator) {
    this->Put16(2, numerator);
    this->Put16(4, denominator);
  }
};
// Note heads and rests differ in nothing but the id.
class chk_Notehead : public TNiffDurationChunk<FourCC("note")> {};
class chk_Rest : public TNiffDurationChunk<FourCC("rest")> {};

// The graphical code is 16 bits wide and the logical one 8, so the second starts at 2 and the size
// is 3.
class chk_RepeatSign : public finchunk<FourCC("rept"), 3> {
 public:
  void SetGraphical(int v) { Put16(0, v); }
  void SetLogical(int v) { Put8(2, v); }
};

class chk_TimeSgn : public finchunk<FourCC("time"), 2> {
 public:
  void SetTop(int v) { Put8(0, v); }
  void SetBottom(int v) { Put8(1, v); }
};

class chk_Tremolo : public finchunk<FourCC("tmlo"), 2> {
 public:
  void SetStrokes(int v) { Put8(0, v); }
  void SetSecond(int v) { Put8(1, v); }
};

// Chunks that start with a string offset, short (2 bytes) or long (4).
template <uint32_t Id, size_t N, size_t Off>
class TNiffTextChunk : public finchunk<Id, N> {
 public:
  static constexpr size_t kOff = Off;
  // The offset is at byte 0, so a derived class places its own fields from byte Off on and adds
  // their width to N.
  void SetText(int64_t off) { PutOff(0, off); }

 protected:
  void PutOff(size_t at, int64_t off) { Off == 2 ? this->Put16(at, off) : this->Put32(at, off); }
};
class chk_Text : public TNiffTextChunk<FourCC("text"), 2, 2> {};
class chk_lText : public TNiffTextChunk<FourCC("text"), 4, 4> {};
class chk_ChordSymbol : public TNiffTextChunk<FourCC("chrd"), 2, 2> {};
class chk_lChordSymbol : public TNiffTextChunk<FourCC("chrd"), 4, 4> {};

// The verse byte follows the offset: at 2 of 3 bytes in the short class, at 4 of 5 in the long
// one.
template <size_t N, size_t Off>
class TNiffLyric : public TNiffTextChunk<FourCC("lyrc"), N, Off> {
 public:
  void SetVerse(int v) { this->Put8(Off, v); }
};
class chk_Lyric : public TNiffLyric<3, 2> {};
class chk_lLyric : public TNiffLyric<5, 4> {};

// Three 16-bit numbers follow the offset, at 2, 4 and 6 in the short class (8 bytes) and at 4, 6
// and 8 in the long one (10 bytes).
template <size_t N, size_t Off>
class TNiffTempo : public TNiffTextChunk<FourCC("tmpo"), N, Off> {
 public:
  void SetNumbers(int a, int b, int c) {
    this->Put16(Off, a);
    this->Put16(Off + 2, b);
    this->Put16(Off + 4, c);
  }
};
class chk_Tempo : public TNiffTempo<8, 2> {};
class chk_lTempo : public TNiffTempo<10, 4> {};

// Here the offset comes last, at byte 2 after the two counts, so this is no TNiffTextChunk. The
// size is 2 + Off: 4 or 6.
template <size_t N, size_t Off>
class TNiffGuitarGrid : public finchunk<FourCC("gtgr"), N> {
 public:
  void SetFrets(int v) { this->Put8(0, v); }
  void SetStrings(int v) { this->Put8(1, v); }
  void SetText(int64_t off) { Off == 2 ? this->Put16(2, off) : this->Put32(2, off); }
};
class chk_GuitarGrid : public TNiffGuitarGrid<4, 2> {};
class chk_lGuitarGrid : public TNiffGuitarGrid<6, 4> {};

// The offset again comes last, at byte 3 after three single bytes, so the size is 3 + Off: 5 or 7.
template <size_t N, size_t Off>
class TNiffOctaveSign : public finchunk<FourCC("octv"), N> {
 public:
  void SetOctaves(int v) { this->Put8(0, v); }
  void SetAboveBelow(int v) { this->Put8(1, v); }
  void SetKind(int v) { this->Put8(2, v); }
  void SetText(int64_t off) { Off == 2 ? this->Put16(3, off) : this->Put32(3, off); }
};
class chk_OctaveSign : public TNiffOctaveSign<5, 2> {};
class chk_lOctaveSign : public TNiffOctaveSign<7, 4> {};

// ---- tags ----

// Tags holding one point (horizontal, vertical), two signed 16-bit values.
template <uint8_t Id>
class TNiffPointTag : public fintag<Id, 4> {
 public:
  void SetPoint(int64_t x, int64_t y) {
    this->Put16(0, x);
    this->Put16(2, y);
  }
};
class tag_AbsPlace : public TNiffPointTag<1> {};
class tag_BezierIn : public TNiffPointTag<5> {};
class tag_BezierOut : public TNiffPointTag<6> {};

// Tags holding one value of `Bytes` bytes.
template <uint8_t Id, size_t Bytes>
class TNiffValueTag : public fintag<Id, Bytes> {
 public:
  // One branch is compiled for each width. Another value of Bytes would compile too but store
  // nothing, so it has to be 1, 2 or 4.
  void SetValue(int64_t v) {
    if constexpr (Bytes == 1) this->Put8(0, v);
    if constexpr (Bytes == 2) this->Put16(0, v);
    if constexpr (Bytes == 4) this->Put32(0, v);
  }
};
// The first number is the tag id, the second the payload size in bytes.
class tag_AlterEnd : public TNiffValueTag<2, 1> {};
class tag_AnchorOvr : public TNiffValueTag<3, 4> {};
class tag_FontID : public TNiffValueTag<13, 2> {};
class tag_Height : public TNiffValueTag<17, 2> {};
class tag_ID : public TNiffValueTag<18, 2> {};
class tag_NumFlags : public TNiffValueTag<27, 1> {};
class tag_NumNodes : public TNiffValueTag<28, 2> {};
class tag_PartID : public TNiffValueTag<32, 2> {};
class tag_TieDir : public TNiffValueTag<44, 1> {};
class tag_VoiceID : public TNiffValueTag<47, 2> {};
class tag_Width : public TNiffValueTag<48, 2> {};
class tag_MultiSPart : public TNiffValueTag<160, 2> {};
// The number of bars a multi-measure rest stands for.
class tag_MultiMeasure : public TNiffValueTag<35, 2> {};

// These tags carry no value; being present is the whole message.
class tag_Invisible : public fintag<19, 0> {};
class tag_MEndSys : public fintag<25, 0> {};
class tag_MStartSys : public fintag<26, 0> {};
class tag_Slashed : public fintag<37, 0> {};
class tag_SmallSize : public fintag<38, 0> {};
class tag_StaffName : public fintag<41, 0> {};

class tag_GraceNote : public fintag<14, 4> {
 public:
  void SetDuration(int64_t numerator, int64_t denominator) {
    Put16(0, numerator);
    Put16(2, denominator);
  }
};

class tag_LogPlace : public fintag<22, 3> {
 public:
  void SetPlace(int horizontal, int vertical, int proximity) {
    Put8(0, horizontal);
    Put8(1, vertical);
    Put8(2, proximity);
  }
};

// The verse takes one byte, so the 16-bit offset starts at the odd position 1.
class tag_LyricVOff : public fintag<23, 3> {
 public:
  void SetVerseOffset(int verse, int offset) {
    Put8(0, verse);
    Put16(1, offset);
  }
};

class tag_RefPointOvr : public fintag<33, 4> {
 public:
  void SetCodes(int a, int b, int c, int d) {
    Put8(0, a);
    Put8(1, b);
    Put8(2, c);
    Put8(3, d);
  }
};

// Four 16-bit numbers take bytes 0 to 7, and the last two bytes are written as 0. SetRatios(3, 8,
// 1, 4) puts 3 at 0, 8 at 2, 1 at 4 and 4 at 6.
class tag_TupletDes : public fintag<45, 10> {
 public:
  void SetRatios(int n1, int d1, int n2, int d2) {
    Put16(0, n1);
    Put16(2, d1);
    Put16(4, n2);
    Put16(6, d2);
    Put8(8, 0);
    Put8(9, 0);
  }
};

// The name offset follows the 16-bit index at byte 2, so N is 2 + Off: 4 or 6.
template <size_t N, size_t Off>
class TNiffSPartID : public fintag<161, N> {
 public:
  void SetPart(int index, int64_t nameOff) {
    this->Put16(0, index);
    Off == 2 ? this->Put16(2, nameOff) : this->Put32(2, nameOff);
  }
};
class tag_SPartID : public TNiffSPartID<4, 2> {};
class tag_lSPartID : public TNiffSPartID<6, 4> {};
