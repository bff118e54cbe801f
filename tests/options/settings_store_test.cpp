/*
 * Checks option sets in three forms: the items held by an IPropertiesOwner, the byte stream passed
 * between CVazWriter and CVazReader, and the text file behind CProfileStore. The builder calls
 * depend on order: a Begin call opens a set, later Add calls fill it, and controls attach to the
 * item added last. DefineSample and SampleStream describe the same options, once as calls and once
 * as bytes, so a change to one needs the same change in the other. Tests that load values register
 * other defaults first, so that a right answer must come from the stream or the file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "support/test_support.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A settings file of its own per test, in a folder the store creates.
class SettingsFileTest : public nv::test::ScratchDirTest {
 protected:
  // With kLeaveAbsent the folder does not exist when a test starts, so a test that writes the file
  // itself has to create the folder first.
  SettingsFileTest() : ScratchDirTest("settings_store", nv::test::ScratchDir::kLeaveAbsent) {}
  // Built from dir_, which belongs to the base class and is therefore ready before this member is
  // initialised.
  const fs::path file_ = dir_ / "Notevander.conf";
};

// The weight 700 is 0x02BC, the byte pair found in the font record of SampleStream. Changing a
// field here means changing that record too.
LOGFONTA ArialBold() {
  LOGFONTA f;
  f.lfHeight = 10;
  f.lfWeight = 700;
  f.lfItalic = 1;
  f.lfCharSet = 0;
  f.lfPitchAndFamily = 0x22;
  f.SetFaceName("Arial");
  return f;
}

// One item of every type in the preference set and one int in the setting
// set, with the given defaults (so that a reader can start from others).
void DefineSample(IPropertiesOwner& o, bool flag, int32_t number, uint32_t colour, double ratio,
                  const std::string& text, const LOGFONTA& font, int32_t counter) {
  // Items go to the set begun last, so the counter at the end lands in the setting set. The false
  // passed to each Add call keeps an item from loading a stored value when it is registered.
  o.BeginPrefSet();
  o.AddBool(0x10, false, flag);
  o.AddInt(0x20, false, number);
  o.AddDword(0x21, false, colour);
  o.AddDouble(0x30, false, ratio);
  o.AddString(0x40, false, text);
  o.AddFont(0x50, false, font);
  o.AddCommand(0x60, 33212);
  o.BeginSettingSet();
  o.AddInt(0x70, false, counter);
}

// Takes ints so that values above 127 and characters can stand in one list without narrowing
// errors; the cast keeps the low eight bits of each.
void Append(Bytes& b, std::initializer_list<int> bytes) {
  for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
}

// The stream form of DefineSample(true, 200, 0x00CC0020, 4.3, "Flûte",
// ArialBold(), -1), written out from the layout of the format.
Bytes SampleStream() {
  // A record is a four-byte id with the high byte first, a type letter and a body whose length
  // depends on the letter. An id of zero closes a set, so the preference records end at the first
  // zero id and the setting records at the second.
  Bytes b;
  Append(b, {0, 0, 0, 0x10, 'b', 1});
  Append(b, {0, 0, 0, 0x20, 'i', 0, 0, 0, 200});
  Append(b, {0, 0, 0, 0x21, '2', 0x00, 0xCC, 0x00, 0x20});
  Append(b, {0, 0, 0, 0x30, 'd', 0, 0, 0x01, 0xAE});  // 430 hundredths
  // The length takes two bytes and counts stream bytes, not those in memory: the accented letter
  // is two bytes of UTF-8 in the owner but the single byte 0xFB here, which makes 5 and not 6.
  Append(b, {0, 0, 0, 0x40, 's', 0, 5, 'F', 'l', 0xFB, 't', 'e'});
  // Five four-byte ints come first, from height 10 to weight 0x02BC = 700. Eight single bytes
  // follow, from italic 1 to pitch and family 0x22, and then the face name with its two-byte
  // length.
  Append(b, {0, 0, 0, 0x50, 'f',  0, 0, 0, 10, 0, 0, 0, 0,    0, 0, 0,   0,   0,   0,   0,
             0, 0, 0, 0x02, 0xBC, 1, 0, 0, 0,  0, 0, 0, 0x22, 0, 5, 'A', 'r', 'i', 'a', 'l'});
  Append(b, {0, 0, 0, 0x60});  // a command item: its id only
  Append(b, {0, 0, 0, 0});
  // Minus one is stored in two's complement, hence four bytes of 0xFF.
  Append(b, {0, 0, 0, 0x70, 'i', 0xFF, 0xFF, 0xFF, 0xFF});
  Append(b, {0, 0, 0, 0});
  return b;
}

// ---------------------------------------------------------------------------
// Stream form

TEST(PropertyStream, WritesTheLayoutOfBothSetsByteForByte) {
  IPropertiesOwner owner;
  // The escape \xbb ends before the t because t is no hexadecimal digit; a letter from a to f in
  // that place would be taken into the escape.
  DefineSample(owner, true, 200, 0x00CC0020, 4.3, "Fl\xc3\xbbte", ArialBold(), -1);
  CVazWriter w;
  owner.WriteVaz(w);
  // Compares with bytes written by hand, not with what the reader makes of them, so a mistake
  // shared by writer and reader still shows.
  EXPECT_EQ(w.Bytes(), SampleStream());
}

TEST(PropertyStream, ReadsBackIntoAnOwnerWithOtherValuesAndWritesTheSameBytes) {
  IPropertiesOwner owner;
  // Each default differs from the sample value, so none of the expectations below can hold unless
  // its record was read.
  DefineSample(owner, false, 0, 0, 0.0, "", LOGFONTA{}, 0);
  CVazReader r(SampleStream(), nullptr);
  owner.ReadVaz(r);
  EXPECT_FALSE(r.Failed());
  // Being at the end proves that both sets were read together with their closing zero ids.
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(owner.GetPrefBool(0x10));
  EXPECT_EQ(owner.GetPrefInt(0x20), 200);
  EXPECT_EQ(owner.GetPrefDword(0x21), 0x00CC0020u);
  // An exact comparison on purpose: 430 hundredths must give the very double that the literal 4.3
  // stands for.
  EXPECT_EQ(owner.GetPrefDouble(0x30), 4.3);
  EXPECT_EQ(owner.GetPrefString(0x40), "Fl\xc3\xbbte");
  EXPECT_EQ(owner.GetPrefFont(0x50), ArialBold());
  EXPECT_EQ(owner.GetSettingInt(0x70), -1);

  CVazWriter again;
  owner.WriteVaz(again);
  EXPECT_EQ(again.Bytes(), SampleStream());
}

TEST(PropertyStream, CopiesOptionsFromOneOwnerToAnother) {
  IPropertiesOwner source, target;
  // 0.25 is a whole number of hundredths, so the stream form loses nothing of it.
  DefineSample(source, true, 7, 0x123456, 0.25, "x", ArialBold(), 9);
  DefineSample(target, false, 0, 0, 0.0, "", LOGFONTA{}, 0);
  CVazWriter w;
  source.WriteVaz(w);
  CVazReader r(w, nullptr);
  target.ReadVaz(r);
  CVazWriter check;
  target.WriteVaz(check);
  // Comparing the two streams covers every item of both sets at once, including any added to
  // DefineSample later.
  EXPECT_EQ(check.Bytes(), w.Bytes());
}

TEST(PropertyStream, KeepsAFaceNameOfAll32Characters) {
  IPropertiesOwner source, target;
  LOGFONTA f = ArialBold();
  std::memset(f.lfFaceName, 'W', LOGFONTA::kFaceSize);  // no terminator
  DefineSample(source, true, 1, 1, 1.0, "", f, 1);
  DefineSample(target, false, 0, 0, 0.0, "", LOGFONTA{}, 0);
  CVazWriter w;
  source.WriteVaz(w);
  CVazReader r(w, nullptr);
  target.ReadVaz(r);
  // With no terminator in the field, FaceName has to stop at the field size of 32, and the stream
  // has to carry the length 32 for the name to survive.
  EXPECT_EQ(target.GetPrefFont(0x50).FaceName(), std::string(32, 'W'));
  EXPECT_EQ(target.GetPrefFont(0x50), f);
}

// A longer face name fills the field and the rest is passed over.
TEST(PropertyStream, CutsALongerFaceNameAndStaysInStep) {
  IPropertiesOwner owner;
  DefineSample(owner, false, 0, 0, 0.0, "", LOGFONTA{}, 0);
  Bytes b;
  Append(b, {0, 0, 0, 0x50, 'f'});
  // Zeros for the five ints, then for the eight single-byte fields, which brings the reader to the
  // length of the face name.
  for (int i = 0; i < 20; ++i) b.push_back(0);
  for (int i = 0; i < 8; ++i) b.push_back(0);
  Append(b, {0, 40});
  // The letters run from a to z and start again, so the 32 that fit end in f. The other eight, g
  // to n, must still be consumed, or the reader would take them for the id of the next record.
  for (int i = 0; i < 40; ++i) b.push_back(static_cast<uint8_t>('a' + i % 26));
  Append(b, {0, 0, 0, 0x10, 'b', 1, 0, 0, 0, 0});
  CVazReader r(b, nullptr);
  // Reads through the set and not through the owner, because the data holds one set with one
  // closing id; the owner would go on to look for the setting set.
  owner.GetPrefSet()->ReadVaz(r);
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(owner.GetPrefFont(0x50).FaceName(), "abcdefghijklmnopqrstuvwxyzabcdef");
  EXPECT_TRUE(owner.GetPrefBool(0x10));
}

// Bodies of older files: ints and doubles in one unsigned byte before 528,
// fonts as a counted little-endian record before 526.
struct VersionCase {
  const char* name;
  uint16_t version;
  Bytes body;  // id and body of one record
  // The expected values default to those the test registers, so a case names only the item its
  // record changes and also checks that the others stayed as they were.
  int32_t expectInt = 0;
  double expectDouble = 0.0;
  uint32_t expectDword = 0;
  int32_t expectHeight = 0;
};

// Writes the declared size as two bytes, high byte first, and then that many bytes of the raw
// structure. Past the end of the structure it pads with 0xEE: a declared 64 against a raw size of
// 60 gives four bytes that the reader has to skip.
Bytes OldFontRecord(size_t declared) {
  LOGFONTA f = ArialBold();
  // A negative height makes the byte order visible, since -13 is F3 FF FF FF in the little-endian
  // record and would be a very different number read the other way round.
  f.lfHeight = -13;
  const auto raw = f.ToRaw();
  Bytes b = {
      0, 0, 0, 0x50, 'f', static_cast<uint8_t>(declared >> 8), static_cast<uint8_t>(declared)};
  for (size_t i = 0; i < declared; ++i) b.push_back(i < raw.size() ? raw[i] : 0xEE);
  return b;
}

// Height, four zero ints, eight zero bytes and the face "X".
Bytes NewFontRecord(int8_t height) {
  // Only the low byte of the height is filled in, so the result is right for heights from 0 to
  // 127; 12 becomes 00 00 00 0C.
  Bytes b = {0, 0, 0, 0x50, 'f', 0, 0, 0, static_cast<uint8_t>(height)};
  b.insert(b.end(), 16 + 8, 0);
  Append(b, {0, 1, 'X'});
  return b;
}

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// the struct. Failures then show the case name instead of a dump of bytes.
void PrintTo(const VersionCase& c, std::ostream* os) {
  *os << c.name;
}

class PropertyStreamVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PropertyStreamVersion, ReadsTheBodyOfTheFileVersion) {
  const VersionCase& c = GetParam();
  IPropertiesOwner owner;
  DefineSample(owner, false, 0, 0, 0.0, "", LOGFONTA{}, 0);
  Bytes b = c.body;
  Append(b, {0, 0, 0, 0x10, 'b', 1, 0, 0, 0, 0});  // the next record must still be found
  CVazReader r(b, nullptr);
  // The version has to be set before reading, as it decides how long the bodies of ints, doubles
  // and fonts are.
  r.SetVersion(c.version);
  owner.GetPrefSet()->ReadVaz(r);
  EXPECT_FALSE(r.Failed());
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(owner.GetPrefBool(0x10));
  EXPECT_EQ(owner.GetPrefInt(0x20), c.expectInt);
  EXPECT_DOUBLE_EQ(owner.GetPrefDouble(0x30), c.expectDouble);
  EXPECT_EQ(owner.GetPrefDword(0x21), c.expectDword);
  EXPECT_EQ(owner.GetPrefFont(0x50).lfHeight, c.expectHeight);
}

// The int and double cases sit on both sides of the change at 528. The byte 200 must be taken as
// unsigned, since a signed read would give -56, while the four bytes FF FF FF 38 are signed and
// give -200. For doubles, 150 means 1.5 and 0x01AE = 430 means 4.3. A dword has four bytes even at
// 525. The trailing numbers of a case fill the int, double, dword and height fields in that order.
INSTANTIATE_TEST_SUITE_P(
    Versions, PropertyStreamVersion,
    ::testing::Values(
        VersionCase{"Int525OneByte", 525, {0, 0, 0, 0x20, 'i', 200}, 200},
        VersionCase{"Int527OneByte", 527, {0, 0, 0, 0x20, 'i', 200}, 200},
        VersionCase{"Int528FourBytes", 528, {0, 0, 0, 0x20, 'i', 0xFF, 0xFF, 0xFF, 0x38}, -200},
        VersionCase{"Double527OneByte", 527, {0, 0, 0, 0x30, 'd', 150}, 0, 1.5},
        VersionCase{"Double528FourBytes", 528, {0, 0, 0, 0x30, 'd', 0, 0, 0x01, 0xAE}, 0, 4.3},
        VersionCase{
            "Dword525FourBytes", 525, {0, 0, 0, 0x21, '2', 0, 0xCC, 0, 0x20}, 0, 0, 0x00CC0020},
        VersionCase{"Font525RawRecord", 525, OldFontRecord(60), 0, 0, 0, -13},
        VersionCase{"Font525LongRecordSkipsTheRest", 525, OldFontRecord(64), 0, 0, 0, -13},
        VersionCase{"Font527FieldByField", 527, NewFontRecord(12), 0, 0, 0, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// The version cases look only at the height; here the whole structure is compared, so a field read
// from the wrong offset is noticed.
TEST(PropertyStream, OldFontRecordTakesEveryField) {
  IPropertiesOwner owner;
  DefineSample(owner, false, 0, 0, 0.0, "", LOGFONTA{}, 0);
  Bytes b = OldFontRecord(60);
  Append(b, {0, 0, 0, 0});
  CVazReader r(b, nullptr);
  r.SetVersion(525);
  owner.GetPrefSet()->ReadVaz(r);
  LOGFONTA expected = ArialBold();
  expected.lfHeight = -13;
  EXPECT_EQ(owner.GetPrefFont(0x50), expected);
}

// Records of options the reading set does not know are read by their type
// letter and dropped; a command record has no body. Bodies whose length is no
// multiple of four make a misread show as a reader out of step.
struct SkipCase {
  const char* name;
  uint16_t version;
  // Begins with the type letter, except for a command, where it is empty.
  Bytes body;  // what follows the unknown id
};

// Takes the head by value and returns the changed copy: head, then n filler bytes, then the tail.
// It lets long font bodies be written in one expression.
Bytes Repeat(Bytes head, size_t n, uint8_t byte, std::initializer_list<int> tail) {
  head.insert(head.end(), n, byte);
  Append(head, tail);
  return head;
}

void PrintTo(const SkipCase& c, std::ostream* os) {
  *os << c.name;
}

class PropertyStreamSkip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(PropertyStreamSkip, PassesOverTheBodyAndReadsTheNextRecord) {
  // The id 0x0901 is not registered in the set below, so the reader has only the type letter and
  // the version to tell it how much to skip.
  Bytes b = {0, 0, 0x09, 0x01};
  b.insert(b.end(), GetParam().body.begin(), GetParam().body.end());
  Append(b, {0, 0, 0, 0x10, 'b', 1, 0, 0, 0, 0});
  // These bytes show that reading ends at the zero id: the position must be three short of the
  // size, neither at the end nor before the closing id.
  Append(b, {0xAB, 0xAB, 0xAB});  // after the set

  IPropertiesOwner owner;
  owner.BeginPrefSet();
  owner.AddBool(0x10, false, false);
  CVazReader r(b, nullptr);
  r.SetVersion(GetParam().version);
  owner.GetPrefSet()->ReadVaz(r);
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(r.GetPosition(), r.GetSize() - 3);
  EXPECT_TRUE(owner.GetPrefBool(0x10));
  // An unknown record must not add an item to the set.
  EXPECT_EQ(owner.GetPrefSet()->GetItems().size(), 1u);
}

// The new font body is 28 filler bytes, 20 for the ints and 8 for the single-byte fields, plus a
// counted name; the old one is a count of 62 and as many bytes. In the command case the byte after
// the unknown id is 0, the top byte of the next id and no type letter, so it must be left for the
// next record.
INSTANTIATE_TEST_SUITE_P(
    Letters, PropertyStreamSkip,
    ::testing::Values(
        SkipCase{"Bool", 530, {'b', 1}}, SkipCase{"Int525", 525, {'i', 9}},
        SkipCase{"Int530", 530, {'i', 0, 0, 0, 9}}, SkipCase{"Dword525", 525, {'2', 1, 2, 3, 4}},
        SkipCase{"Double527", 527, {'d', 100}}, SkipCase{"Double530", 530, {'d', 0, 0, 1, 0}},
        SkipCase{"String", 530, {'s', 0, 2, 'h', 'i'}},
        SkipCase{"Font530", 530, Repeat({'f'}, 28, 0x7F, {0, 2, 'F', 'F'})},
        SkipCase{"Font525", 525, Repeat({'f', 0, 62}, 62, 0x7F, {})}, SkipCase{"Command", 530, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the command is a registered item, unlike the unknown one in the skip cases. Its id is
// followed directly by the id 0x61; a reader expecting a letter or a body would lose the bool.
TEST(PropertyStream, ACommandItemConsumesOnlyItsId) {
  IPropertiesOwner owner;
  owner.BeginPrefSet();
  owner.AddCommand(0x60, 1);
  owner.AddBool(0x61, false, false);
  CVazReader r(Bytes{0, 0, 0, 0x60, 0, 0, 0, 0x61, 'b', 1, 0, 0, 0, 0}, nullptr);
  owner.GetPrefSet()->ReadVaz(r);
  EXPECT_TRUE(owner.GetPrefBool(0x61));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.Failed());
}

TEST(PropertyStream, TruncatedDataStopsAtTheEndAndFailsTheReader) {
  const Bytes whole = SampleStream();
  // Tries every proper prefix, including the empty one. Even a cut between two records must fail,
  // because the closing zero id is then missing, and so must the longest prefix, which lacks one
  // byte of the second closing id.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    IPropertiesOwner owner;
    DefineSample(owner, false, 0, 0, 0.0, "", LOGFONTA{}, 0);
    CVazReader r(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), nullptr);
    owner.ReadVaz(r);
    EXPECT_TRUE(r.Failed()) << cut;
    EXPECT_TRUE(r.AtEnd()) << cut;
  }
}

// A set that was not begun leaves no trace in the stream, not even a closing id. Nothing in the
// stream tells which set comes next, so writer and reader must have begun the same sets.
TEST(PropertyStream, AMissingSetIsNeitherWrittenNorRead) {
  IPropertiesOwner owner;
  owner.BeginPrefSet();
  owner.AddInt(5, false, 3);
  CVazWriter w;
  owner.WriteVaz(w);
  EXPECT_EQ(w.Bytes(), (Bytes{0, 0, 0, 5, 'i', 0, 0, 0, 3, 0, 0, 0, 0}));

  IPropertiesOwner none;
  CVazReader r(Bytes{0, 0, 0, 0}, nullptr);
  none.ReadVaz(r);
  // The four zero bytes would be a valid empty set, but with no set to fill the reader must not
  // move.
  EXPECT_EQ(r.GetPosition(), 0);
}

// ---------------------------------------------------------------------------
// Getters and setters

TEST(PropertyValues, GettersAnswerFixedValuesForMissingSetsIdsAndTypes) {
  // With no set at all, numbers answer 0 and strings are empty. Once a set exists, a missing id or
  // a wrong type gives -1 for ints and doubles and "error" for strings, as the second half shows;
  // dwords give 0 either way.
  IPropertiesOwner empty;
  EXPECT_FALSE(empty.GetPrefBool(1));
  EXPECT_FALSE(empty.GetSettingBool(1));
  EXPECT_EQ(empty.GetPrefInt(1), 0);
  EXPECT_EQ(empty.GetSettingInt(1), 0);
  EXPECT_EQ(empty.GetPrefDouble(1), 0.0);
  EXPECT_EQ(empty.GetPrefDword(1), 0u);
  EXPECT_EQ(empty.GetSettingDword(1), 0u);
  EXPECT_EQ(empty.GetPrefString(1), "");
  EXPECT_EQ(empty.GetSettingString(1), "");
  EXPECT_EQ(empty.GetPrefFont(1), LOGFONTA{});

  IPropertiesOwner owner;
  DefineSample(owner, true, 200, 0x00CC0020, 4.3, "text", ArialBold(), 5);
  // Goes to the setting set, the one DefineSample began last.
  owner.AddString(0x71, false, "kept");
  // Missing ids.
  EXPECT_FALSE(owner.GetPrefBool(0x99));
  EXPECT_EQ(owner.GetPrefInt(0x99), -1);
  EXPECT_EQ(owner.GetSettingInt(0x99), -1);
  EXPECT_EQ(owner.GetPrefDouble(0x99), -1.0);
  EXPECT_EQ(owner.GetPrefDword(0x99), 0u);
  EXPECT_EQ(owner.GetPrefString(0x99), "error");
  EXPECT_EQ(owner.GetSettingString(0x99), "error");
  EXPECT_EQ(owner.GetPrefFont(0x99), LOGFONTA{});
  // Other types: an int is no dword and a dword no int.
  EXPECT_EQ(owner.GetPrefInt(0x21), -1);
  EXPECT_EQ(owner.GetPrefDword(0x20), 0u);
  EXPECT_FALSE(owner.GetPrefBool(0x20));
  EXPECT_EQ(owner.GetPrefDouble(0x20), -1.0);
  EXPECT_EQ(owner.GetPrefString(0x20), "error");
  EXPECT_EQ(owner.GetPrefFont(0x40), LOGFONTA{});
  // The two sets are apart.
  EXPECT_EQ(owner.GetSettingInt(0x20), -1);
  // The id 0x70 exists in the setting set with the value 5, so -1 shows that the lookup does not
  // cross over.
  EXPECT_EQ(owner.GetPrefInt(0x70), -1);
  EXPECT_EQ(owner.GetSettingString(0x71), "kept");
}

// The sample items are registered as not persistent and the setters still write them: that flag
// keeps stored values from being loaded, not set values from being saved.
TEST_F(SettingsFileTest, SettersSaveAtOnceAndOnlyForTheirOwnType) {
  nv::CProfileStore store(file_);
  IPropertiesOwner owner(store);
  DefineSample(owner, false, 1, 2, 0.5, "a", ArialBold(), 3);
  owner.AddString(0x71, false, "");

  owner.SetPrefBool(0x10, true);
  owner.SetPrefInt(0x20, -42);
  owner.SetPrefDword(0x21, 0xFFFFFFFE);
  owner.SetSettingInt(0x70, 77);
  owner.SetSettingString(0x71, "/home/user/Fl\xc3\xbbte.vaz");
  // Setters of another type change nothing.
  owner.SetPrefInt(0x21, 5);
  owner.SetPrefDword(0x20, 5);
  owner.SetSettingBool(0x70, true);
  owner.SetSettingDword(0x70, 5);
  owner.SetPrefInt(0x70, 5);  // a setting, not a preference

  EXPECT_TRUE(owner.GetPrefBool(0x10));
  EXPECT_EQ(owner.GetPrefInt(0x20), -42);
  EXPECT_EQ(owner.GetPrefDword(0x21), 0xFFFFFFFEu);
  EXPECT_EQ(owner.GetSettingInt(0x70), 77);

  // A second store reads the file while the first is still alive, so the values must have been
  // written by the setters and not on destruction. The fallback 9 differs from each expected
  // number.
  nv::CProfileStore reopened(file_);
  EXPECT_EQ(reopened.GetProfileInt("Settings", "10", 9), 1);
  EXPECT_EQ(reopened.GetProfileInt("Settings", "20", 9), -42);
  // The store deals in signed ints, where the bits 0xFFFFFFFE are -2; the cast brings the dword
  // back.
  EXPECT_EQ(static_cast<uint32_t>(reopened.GetProfileInt("Settings", "21", 9)), 0xFFFFFFFEu);
  EXPECT_EQ(reopened.GetProfileInt("Settings", "70", 9), 77);
  EXPECT_EQ(reopened.GetProfileString("Settings", "71", ""), "/home/user/Fl\xc3\xbbte.vaz");
  // A setter leaves the edit copy and the default alone.
  auto* item = static_cast<CPropertyItem_int*>(owner.GetPrefSet()->FindItem(0x20));
  // The default is still the 1 given at registration, and the edit copy is still 0 because nothing
  // has called Exchange(false).
  EXPECT_EQ(item->GetDefault(), 1);
  EXPECT_EQ(item->GetEdit(), 0);
}

// A value set through one owner is what a new owner registered on the same
// settings file starts with; the value names are the ids in lower-case hex.
TEST_F(SettingsFileTest, PersistentItemsComeBackFromTheSettingsFile) {
  LOGFONTA font = ArialBold();
  // Both owners register the same items.
  const auto define = [](IPropertiesOwner& owner) {
    // The defaults differ from the values set below, so the second owner can only pass by loading
    // the file.
    owner.BeginPrefSet();
    owner.AddBool(1061, true, true);
    owner.AddInt(8249, true, 5);
    owner.AddDword(1552, true, 0);
    owner.AddDouble(49, true, 4.3);
    owner.AddFont(0xABC, true, LOGFONTA{});
    owner.BeginSettingSet();
    owner.AddString(265, true, "");
    owner.AddInt(1537, true, 0);
  };
  {
    nv::CProfileStore store(file_);
    IPropertiesOwner owner(store);
    define(owner);

    owner.SetPrefBool(1061, false);
    owner.SetPrefInt(8249, 123);
    owner.SetPrefDword(1552, RGB(1, 2, 3));
    owner.SetSettingString(265, "score.vaz");
    owner.SetSettingInt(1537, 12);
    // Doubles and fonts change through the dialog: edit copy, apply, save.
    auto* ratio = static_cast<CPropertyItem_double*>(owner.GetPrefSet()->FindItem(49));
    ratio->SetEdit(1.15);
    auto* face = static_cast<CPropertyItem_font*>(owner.GetPrefSet()->FindItem(0xABC));
    face->SetEdit(font);
    // Applied to these two items alone. The setters left the other edit copies unfilled, so
    // ExchangeAll(true) would put those over the values just set.
    ratio->Exchange(true);
    face->Exchange(true);
    owner.GetPrefSet()->SaveAllToProfile();
  }
  const std::string text = nv::test::ReadFileText(file_);
  EXPECT_NE(text.find("[Settings]"), std::string::npos);
  // The names are the ids in hexadecimal, for example 1061 = 0x425. The colour is 1 + 2 * 256 + 3
  // * 65536 = 197121, and 1.15 is kept as 115. Searching with a newline on both sides matches
  // whole lines, so 601=12 is not found inside 601=123.
  for (const char* line : {"425=0", "2039=123", "610=197121", "31=115", "109=score.vaz", "601=12"})
    EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line;
  // Only the name of the font value is looked for; its content is checked by loading it again
  // below.
  EXPECT_NE(text.find("\nabc="), std::string::npos);

  nv::CProfileStore store(file_);
  IPropertiesOwner owner(store);
  define(owner);
  EXPECT_FALSE(owner.GetPrefBool(1061));
  EXPECT_EQ(owner.GetPrefInt(8249), 123);
  EXPECT_EQ(owner.GetPrefDword(1552), RGB(1, 2, 3));
  EXPECT_EQ(owner.GetPrefDouble(49), 1.15);
  EXPECT_EQ(owner.GetPrefFont(0xABC), font);
  EXPECT_EQ(owner.GetSettingString(265), "score.vaz");
  EXPECT_EQ(owner.GetSettingInt(1537), 12);
}

TEST_F(SettingsFileTest, NonPersistentItemsIgnoreTheSettingsFile) {
  nv::CProfileStore store(file_);
  // 0x208 is 520. The stored 1 contradicts the default false, so the item would turn true if it
  // were loaded.
  store.WriteProfileInt("Settings", "208", 1);
  IPropertiesOwner owner(store);
  owner.BeginSettingSet();
  owner.AddBool(520, false, false);
  EXPECT_FALSE(owner.GetSettingBool(520));
}

TEST_F(SettingsFileTest, DoublesAreStoredInHundredths) {
  nv::CProfileStore store(file_);
  IPropertiesOwner owner(store);
  owner.BeginPrefSet();
  owner.AddDouble(49, true, 4.3);
  owner.GetPrefSet()->SaveAllToProfile();
  EXPECT_EQ(store.GetProfileInt("Settings", "31", 0), 430);

  // Negative values keep their sign on the way back.
  store.WriteProfileInt("Settings", "32", -150);
  // Registered after the write because a persistent item takes its stored value when it is added;
  // 50 is 0x32, the name written above.
  owner.AddDouble(50, true, 0.0);
  EXPECT_EQ(owner.GetPrefDouble(50), -1.5);
}

TEST_F(SettingsFileTest, UnusableStoredValuesGiveTheDefault) {
  // The folder is absent at this point, and an ofstream does not create folders.
  fs::create_directories(dir_);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // store opens the file. The values are a word, a number with letters after it, nothing, and text
  // where a font record belongs; 12abc must give the default 7 and not 12.
  std::ofstream(file_) << "[Settings]\n10=yes\n20=12abc\n30=\n50=Arial\n";
  nv::CProfileStore store(file_);
  store.WriteProfileBinary("Settings", "51", Bytes(59, 1));  // one byte short
  IPropertiesOwner owner(store);
  owner.BeginPrefSet();
  owner.AddBool(0x10, true, true);
  owner.AddInt(0x20, true, 7);
  owner.AddDouble(0x30, true, 2.5);
  owner.AddFont(0x50, true, ArialBold());
  owner.AddFont(0x51, true, ArialBold());
  owner.AddString(0x52, true, "dflt");
  EXPECT_TRUE(owner.GetPrefBool(0x10));
  EXPECT_EQ(owner.GetPrefInt(0x20), 7);
  EXPECT_EQ(owner.GetPrefDouble(0x30), 2.5);
  EXPECT_EQ(owner.GetPrefFont(0x50), ArialBold());
  EXPECT_EQ(owner.GetPrefFont(0x51), ArialBold());
  EXPECT_EQ(owner.GetPrefString(0x52), "dflt");

  // Neither the file nor its folder exists, which must count as having no stored values.
  nv::CProfileStore missing(dir_ / "absent" / "none.conf");
  IPropertiesOwner other(missing);
  other.BeginPrefSet();
  other.AddInt(0x20, true, 7);
  EXPECT_EQ(other.GetPrefInt(0x20), 7);
}

TEST(PropertyValues, ValueNamesAreLowerCaseHexadecimal) {
  EXPECT_EQ(nv::OptionProfileName(8249), "2039");
  EXPECT_EQ(nv::OptionProfileName(1537), "601");
  EXPECT_EQ(nv::OptionProfileName(1552), "610");
  EXPECT_EQ(nv::OptionProfileName(0xABCD), "abcd");
  EXPECT_EQ(nv::OptionProfileName(0), "0");
}

TEST(PropertyValues, HundredthsRoundToTheNearestAndClamp) {
  EXPECT_EQ(nv::DoubleToHundredths(4.3), 430);
  // In binary, 1.15 * 100 comes out just below 115, so cutting off the fraction would give 114;
  // hence the rounding.
  EXPECT_EQ(nv::DoubleToHundredths(1.15), 115);
  EXPECT_EQ(nv::DoubleToHundredths(-2.5), -250);
  // A hundred times 1e12 is far outside 32 bits, so the result stops at the limit on either side,
  // while NaN has no nearest number and gives 0.
  EXPECT_EQ(nv::DoubleToHundredths(1e12), INT32_MAX);
  EXPECT_EQ(nv::DoubleToHundredths(-1e12), INT32_MIN);
  EXPECT_EQ(nv::DoubleToHundredths(std::nan("")), 0);
  EXPECT_EQ(nv::HundredthsToDouble(430), 4.3);
}

TEST(PropertyValues, ExchangeAndResetMoveValuesBetweenValueEditAndDefault) {
  IPropertiesOwner owner;
  DefineSample(owner, true, 200, 1, 4.3, "d", ArialBold(), 5);
  owner.AddBool(0x72, false, false);
  TPropertySet& prefs = *owner.GetPrefSet();
  prefs.ExchangeAll(false);  // a dialog opens: edit = value
  auto* flag = static_cast<CPropertyItem_bool*>(prefs.FindItem(0x10));
  auto* number = static_cast<CPropertyItem_int*>(prefs.FindItem(0x20));
  EXPECT_EQ(flag->GetEdit(), 1);
  EXPECT_EQ(number->GetEdit(), 200);

  flag->SetEdit(0);
  number->SetEdit(17);
  // True copies from edit to value, the direction of a dialog being confirmed; false copies the
  // other way.
  prefs.ExchangeAll(true);
  EXPECT_FALSE(owner.GetPrefBool(0x10));
  EXPECT_EQ(owner.GetPrefInt(0x20), 17);

  // Apply makes a bool exactly true or false.
  flag->SetEdit(5);
  // The edit copy of a bool is an int, so it can hold 5. Applying it and copying it back gives 1,
  // which shows that the value in between was a plain true.
  flag->Exchange(true);
  flag->Exchange(false);
  EXPECT_EQ(flag->GetEdit(), 1);
}

TEST_F(SettingsFileTest, ResetToDefaultsRestoresBothSets) {
  nv::CProfileStore store(file_);
  IPropertiesOwner owner(store);
  DefineSample(owner, true, 200, 1, 4.3, "d", ArialBold(), 5);
  owner.SetPrefBool(0x10, false);
  owner.SetPrefInt(0x20, 1);
  owner.SetSettingInt(0x70, 9);
  CVazReader r(SampleStream(), nullptr);
  owner.ReadVaz(r);  // overwrite every value
  owner.ResetToDefaults();
  // Compared in stream form with an owner that was never changed, which covers every item of both
  // sets.
  CVazWriter w;
  owner.WriteVaz(w);
  IPropertiesOwner fresh;
  DefineSample(fresh, true, 200, 1, 4.3, "d", ArialBold(), 5);
  CVazWriter expected;
  fresh.WriteVaz(expected);
  EXPECT_EQ(w.Bytes(), expected.Bytes());
  auto* number = static_cast<CPropertyItem_int*>(owner.GetPrefSet()->FindItem(0x20));
  // The reset reaches the edit copy as well as the value, so both hold the default again.
  EXPECT_EQ(number->GetEdit(), 200);
}

// ---------------------------------------------------------------------------
// Building

TEST(PropertyBuilder, ControlIdsFollowTheLinkMode) {
  using Kind = nv::PropertyControlKind;
  IPropertiesOwner owner;
  owner.BeginPrefSet();
  owner.AddPage(1);
  owner.AddGroup(2, {0, 0, 10, 10});
  owner.AddInt(100, false, 0);
  owner.AddLabel(0, {}, 0);                          // 0: a label
  owner.AddChangeButton(0, {}, 7);                   // other: unbound
  owner.AddText("", {}, nv::kLinkDisplay);           // item id + 0x4000
  owner.AddRadioButton(0, {}, nv::kLinkEdit, 2);     // item id + value
  owner.AddRadioButton(0, {}, nv::kLinkDisplay, 3);  // unbound
  owner.AddSpinEdit({}, nv::kLinkEdit, true, 1, 100);
  const auto& controls = owner.GetPrefSet()->FindItem(100)->GetControls();
  ASSERT_EQ(controls.size(), 6u);
  // The numbers follow from item id 100: 100 + 0x4000 for a display control, 100 + 2 for the radio
  // button with value 2, and 100 itself for the edit field. Its spin button takes 101, so items
  // with ids close together can collide in a dialog; 0xFFFF marks an unbound control.
  const int32_t expected[] = {0, 0xFFFF, 100 + 0x4000, 102, 0xFFFF, 100};
  for (size_t i = 0; i < controls.size(); ++i) {
    EXPECT_EQ(controls[i].controlId, expected[i]) << i;
    EXPECT_EQ(controls[i].pageIndex, 0);
  }
  EXPECT_EQ(controls[5].SpinControlId(), 101);
  EXPECT_TRUE(controls[5].HasSpin());
  EXPECT_EQ(controls[5].minimum, 1);
  EXPECT_EQ(controls[5].maximum, 100);
  // The edit kind is the kind of the last control bound with link mode 1.
  EXPECT_EQ(owner.GetPrefSet()->FindItem(100)->GetEditKind(), static_cast<int>(Kind::kNumericEdit));
}

TEST(PropertyBuilder, ControlsWithoutAnItemAreDroppedAndDuplicateIdsKeepTheFirst) {
  IPropertiesOwner owner;
  owner.BeginPrefSet();
  owner.AddCheckBox(0, {}, nv::kLinkEdit);  // before any item: dropped
  owner.AddInt(5, false, 1);
  owner.AddCheckBox(0, {}, nv::kLinkEdit);
  owner.AddBool(5, false, true);  // same id: the int stays
  // Dropped as well: after a refused duplicate, controls do not fall back to the earlier item with
  // that id. The check box therefore stays the only control, and the edit kind is the one it set.
  owner.AddSpinEdit({}, nv::kLinkEdit, false, 0, 0);
  const TPropertySet& set = *owner.GetPrefSet();
  ASSERT_EQ(set.GetItems().size(), 1u);
  EXPECT_EQ(owner.GetPrefInt(5), 1);
  ASSERT_EQ(set.FindItem(5)->GetControls().size(), 1u);
  EXPECT_EQ(set.FindItem(5)->GetEditKind(), 3);
}

TEST(PropertyBuilder, PagesAndGroupsAreNumberedAcrossTheSet) {
  IPropertiesOwner owner;
  owner.BeginPrefSet();
  owner.AddInt(1, false, 0);  // before any page: in the set only
  owner.AddGroup(9, {});      // no page: no group
  owner.AddInt(2, false, 0);
  owner.AddPage(100);
  owner.AddGroup(200, {0, 0, 500, 50});
  owner.AddInt(4, false, 0);
  // Added after item 4 although its id is lower, so that the order seen below comes from the ids
  // and not from the calls.
  owner.AddInt(3, false, 0);
  owner.AddGroup(201, {0, 60, 500, 130});
  owner.AddPage(101);
  owner.AddGroup(202, {1, 2, 3, 4});
  owner.AddInt(5, false, 0);
  owner.AddCheckBox(0, {}, nv::kLinkEdit);

  // These references lead into the first set. After the second BeginPrefSet below, the test asks
  // the owner again instead of using them.
  const TPropertySet& set = *owner.GetPrefSet();
  ASSERT_EQ(set.GetPages().size(), 2u);
  const TPropertySetPage& first = *set.GetPages().at(0);
  const TPropertySetPage& second = *set.GetPages().at(1);
  EXPECT_EQ(first.labelId, 100u);
  EXPECT_EQ(second.labelId, 101u);
  ASSERT_EQ(first.groups.size(), 2u);
  EXPECT_EQ(first.groups.at(0)->labelId, 200u);
  EXPECT_EQ(first.groups.at(1)->labelId, 201u);
  ASSERT_EQ(second.groups.size(), 1u);
  // The key is 2 although this is the first group of its page, because keys 0 and 1 were used on
  // the page before. Code that looks up groups must not assume that each page starts at 0.
  EXPECT_EQ(second.groups.at(2)->labelId, 202u);  // indexes run on
  EXPECT_EQ(second.groups.at(2)->rect, CRect(1, 2, 3, 4));
  EXPECT_EQ(second.groups.at(2)->page, &second);

  const auto& items = first.groups.at(0)->items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items.begin()->first, 3);  // ascending id
  // The page's map owns the group, and the item refers to it by a plain pointer. Items added
  // before any group exists have a null one.
  EXPECT_EQ(set.FindItem(4)->GetGroup(), first.groups.at(0).get());
  EXPECT_EQ(set.FindItem(1)->GetGroup(), nullptr);
  EXPECT_EQ(set.FindItem(2)->GetGroup(), nullptr);
  EXPECT_EQ(set.FindItem(5)->GetControls().at(0).pageIndex, 1);
  EXPECT_EQ(set.GetItems().size(), 5u);

  // A new set starts over: page and group counters, and nothing attaches to
  // the old last item.
  owner.BeginPrefSet();
  owner.AddCheckBox(0, {}, nv::kLinkEdit);
  owner.AddPage(7);
  owner.AddGroup(8, {});
  EXPECT_EQ(owner.GetPrefSet()->GetItems().size(), 0u);
  // The key 0 shows that the group counter was reset along with the set.
  EXPECT_EQ(owner.GetPrefSet()->GetPages().at(0)->groups.count(0), 1u);
}

TEST(PropertyBuilder, TitleGoesToThePreferenceSetOnly) {
  IPropertiesOwner owner;
  owner.SetPrefTitle("lost");  // no set yet
  owner.BeginPrefSet();
  owner.BeginSettingSet();
  // The setting set was begun last, yet the title goes to the preference set: unlike the Add
  // calls, this one does not follow the current set.
  owner.SetPrefTitle("Preferences");
  EXPECT_EQ(owner.GetPrefSet()->GetTitle(), "Preferences");
  EXPECT_EQ(owner.GetSettingSet()->GetTitle(), "");
}

TEST(PropertyBuilder, ChoiceListsByIdAreNeverSorted) {
  IPropertiesOwner owner;
  owner.BeginPrefSet();
  owner.AddInt(1, false, 0);
  // The last argument asks for sorting, but a list given by ids comes out with the flag off. The
  // texts keep the order of the ids, and an id without text leaves an empty entry, so positions
  // still match.
  owner.AddChoiceListIds({54025, 54024, 1}, {}, nv::kLinkEdit, true);  // 1 has no text
  owner.AddChoiceList({"b", "a"}, {}, nv::kLinkEdit, true);
  const auto& controls = owner.GetPrefSet()->FindItem(1)->GetControls();
  EXPECT_EQ(controls[0].texts, (std::vector<std::string>{"Right", "Left", ""}));
  EXPECT_FALSE(controls[0].flag);
  // For a list given as texts the flag is kept, but the stored texts stay in the order given.
  EXPECT_EQ(controls[1].texts, (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(controls[1].flag);
}

TEST(PropertyBuilder, TheDefaultFontIsTenPointTimesNewRoman) {
  IPropertiesOwner owner;
  LOGFONTA expected;
  expected.lfHeight = 10;
  expected.SetFaceName("Times New Roman");
  EXPECT_EQ(owner.GetDefaultFont(), expected);
}

}  // namespace

namespace {

TEST_F(SettingsFileTest, PreferenceDialogSeesEditCopiesOfTheValuesAndAnswersCancelWithoutUi) {
  nv::CProfileStore store(file_);
  IPropertiesOwner owner(store);
  DefineSample(owner, true, 200, 0x00CC0020, 4.3, "Flute", ArialBold(), -1);
  auto* number = dynamic_cast<CPropertyItem_int*>(owner.GetPrefSet()->FindItem(0x20));
  ASSERT_NE(number, nullptr);
  number->SetValue(7);
  number->SetEdit(99);  // left over from an earlier dialog

  // An empty runner stands for having no user interface. The call returns the runner in use
  // before, kept here so that it can be put back.
  const nv::PropertyDialogRunner previous = nv::SetPropertyDialogRunner({});
  EXPECT_EQ(owner.ShowPrefDialog(), IDCANCEL);
  // The edit copy went from 99 to 7 although no dialog ran, so the values are copied before the
  // runner is called for.
  EXPECT_EQ(number->GetEdit(), 7);

  int seenEdit = -1;
  // The lambda holds a reference to a local variable, so it must not stay installed after this
  // test ends.
  nv::SetPropertyDialogRunner([&](TPropertySet& set, const nv::PropertyCommandTarget&) {
    seenEdit = dynamic_cast<CPropertyItem_int&>(*set.FindItem(0x20)).GetEdit();
    return IDOK;
  });
  number->SetEdit(99);
  EXPECT_EQ(owner.ShowPrefDialog(), IDOK);
  // The runner saw 7 and not the stale 99, and its own answer IDOK was passed on to the caller.
  EXPECT_EQ(seenEdit, 7);
  nv::SetPropertyDialogRunner(previous);

  // No preference set was begun here, so there is nothing to show and the answer is IDCANCEL
  // whatever runner is installed.
  IPropertiesOwner empty(store);
  EXPECT_EQ(empty.ShowPrefDialog(), IDCANCEL);
}

}  // namespace
