/*
 * Checks the tree of lists, chunks and tags from which a NIFF file is written, byte by byte and
 * size by size. A score object opens pages, systems and staves in that order, and a chunk made
 * without a parent goes to the current staff. Sizes are kept up to date while the tree grows, so
 * many tests compare them with the number of bytes really written. Where a whole file is needed, a
 * separate walker reads it back and lists what it finds wrong.
 */
#include <gtest/gtest.h>

#include "interchange/niff/niff_score.h"
#include "niff_walk.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the chunk as it stands in a file: a 4-byte name, a 4-byte length with the high byte first,
// the data and, after an odd length, a pad byte.
Bytes WriteOne(const chunk& c) {
  Bytes out;
  c.Write(out);
  return out;
}

// A root with one page, system and staff, as the converter builds it before
// adding chunks without a parent.
struct TTree {
  finscore root{FourCC("NIFF")};
  // The length table is included because the walker takes the chunk lengths from it. The staff
  // must exist before a chunk without a parent can be added.
  TTree() {
    root.NewChunk<chk_lLengthTbl>();
    root.NewPage();
    root.NewSystem();
    root.NewStaff();
  }
  finlist* Staff() const { return root.Pages()[0].systems[0].staves[0]; }
  void ExpectWalks() const {
    niff_walk::TWalk walk = niff_walk::Walk(root.WriteFile());
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(walk.errors.empty()) << walk.errors.front();
  }
};

TEST(NiffChunkTree, SizesAndPadsOfChunksTagsAndLists) {
  struct Case {
    const char* name;
    Bytes expected;
    // Bytes by which the staff's size rises when the item is added, header and pad included.
    uint32_t parentGrowth;
  };
  TTree t;
  finlist* staff = t.Staff();
  std::vector<Case> cases;

  // The staff's size is noted before an item is made and read again after its last tag, so that
  // the growth covers the tags too.
  uint32_t before = staff->GetSize();
  finlist* empty = t.root.NewList(staff, FourCC("grup"));
  cases.push_back({"empty list",
                   {'L', 'I', 'S', 'T', 0, 0, 0, 4, 'g', 'r', 'u', 'p'},
                   staff->GetSize() - before});

  before = staff->GetSize();
  // One byte and two 16-bit values make a length of 5. The pad is not in that length, but it is in
  // the staff's growth of 8 + 5 + 1 = 14.
  auto* slice = t.root.NewChunk<chk_TimeSlice>();
  slice->SetKind(2);
  slice->SetStart(3, 8);
  cases.push_back({"time slice 3/8",
                   {'t', 'm', 's', 'l', 0, 0, 0, 5, 2, 0, 3, 0, 8, 0},
                   staff->GetSize() - before});

  before = staff->GetSize();
  // The 3-byte tag takes 2 bytes of header, its data and a pad of its own, which counts in the
  // chunk: 1 + 2 + 3 + 1 = 7. As 7 is odd, the chunk gets a further pad after it.
  auto* acc = t.root.NewChunk<chk_Accidental>();
  acc->SetShape(4);
  t.root.NewTag<tag_LogPlace>(acc)->SetPlace(1, 2, 3);
  cases.push_back({"1 data byte and a 3-byte tag",
                   {'a', 'c', 'd', 'l', 0, 0, 0, 7, 4, 22, 3, 1, 2, 3, 0, 0},
                   staff->GetSize() - before});

  before = staff->GetSize();
  // Tags alone fill this chunk: 2 bytes for the one without data, 4 for the 16-bit value and 6 for
  // the padded 3-byte one, 12 in all.
  auto* stem = t.root.NewChunk<chk_Stem>();
  t.root.NewTag<tag_Invisible>(stem);
  t.root.NewTag<tag_ID>(stem)->SetValue(-1);
  t.root.NewTag<tag_LyricVOff>(stem)->SetVerseOffset(2, 10);
  cases.push_back({"tags in creation order, -1 as FF FF, unaligned 16 bits",
                   {'s', 't', 'e', 'm', 0, 0, 0, 12, 19, 0, 18, 2, 0xFF, 0xFF, 23, 3, 2, 0, 10, 0},
                   staff->GetSize() - before});

  // Must stand in the order in which the cases were added, since the loop pairs them by index.
  const std::vector<const chunk*> made = {empty, slice, acc, stem};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Bytes written = WriteOne(*made[i]);
    EXPECT_EQ(written, cases[i].expected);
    EXPECT_EQ(cases[i].parentGrowth, written.size());
  }
  t.ExpectWalks();
}

TEST(NiffChunkTree, DataSizesOfBothVariants) {
  struct Case {
    const char* name;
    uint32_t size;
    uint32_t expected;
  };
  // These are data sizes without the 8-byte header. The long variant widens a string offset from 2
  // to 4 bytes, so a tempo with one text grows from 8 to 10 and a part with name and abbreviation
  // from 10 to 14.
  const Case cases[] = {
      {"short part", chk_PartDescr().GetSize(), 10},
      {"long part", chk_lPartDescr().GetSize(), 14},
      {"short font", chk_FontDescr().GetSize(), 9},
      {"long font", chk_lFontDescr().GetSize(), 11},
      {"short lyric", chk_Lyric().GetSize(), 3},
      {"long lyric", chk_lLyric().GetSize(), 5},
      {"short tempo", chk_Tempo().GetSize(), 8},
      {"long tempo", chk_lTempo().GetSize(), 10},
      {"short octave", chk_OctaveSign().GetSize(), 5},
      {"long octave", chk_lOctaveSign().GetSize(), 7},
      {"short grid", chk_GuitarGrid().GetSize(), 4},
      {"long grid", chk_lGuitarGrid().GetSize(), 6},
      {"info chunk", chk_FFINInfo().GetSize(), 14},
      {"length table", chk_LengthTbl().GetSize(), 328},
  };
  for (const Case& c : cases) EXPECT_EQ(c.size, c.expected) << c.name;
}

TEST(NiffChunkTree, FieldsLandAtTheirOffsetsInBothVariants) {
  // Values are stored with the high byte first, and -1 fills its field with FF whatever the width.
  // The transposition of -2 becomes FE.
  chk_lPartDescr longPart;
  longPart.SetPartId(7);
  longPart.SetName(0x01020304);
  longPart.SetAbbreviation(-1);
  longPart.SetStaves(1);
  longPart.SetMidiChannel(-1);
  longPart.SetMidiCable(-1);
  longPart.SetTransposition(-2);
  EXPECT_EQ(longPart.Data(), (std::array<uint8_t, 14>{0, 7, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 1,
                                                      0xFF, 0xFF, 0xFE}));

  chk_PartDescr shortPart;
  shortPart.SetPartId(7);
  shortPart.SetName(0x0304);
  shortPart.SetAbbreviation(5);
  shortPart.SetStaves(1);
  shortPart.SetMidiChannel(-1);
  shortPart.SetMidiCable(-1);
  shortPart.SetTransposition(3);
  EXPECT_EQ(shortPart.Data(), (std::array<uint8_t, 10>{0, 7, 3, 4, 0, 5, 1, 0xFF, 0xFF, 3}));

  chk_FFINInfo info;
  // The version takes 8 bytes and is filled up with zeros. The 300 further on is 1 x 256 + 44,
  // seen as 1, 44.
  info.SetVersion("6b");
  info.SetProgramType(2);
  info.SetStandardUnits(1);
  info.SetAbsoluteUnits(300);
  info.SetMidiClocksPerQuarter(-1);
  EXPECT_EQ(info.Data(),
            (std::array<uint8_t, 14>{'6', 'b', 0, 0, 0, 0, 0, 0, 2, 1, 1, 44, 0xFF, 0xFF}));

  chk_lTempo tempo;
  tempo.SetText(9);
  tempo.SetNumbers(1, 4, 120);
  EXPECT_EQ(tempo.Data(), (std::array<uint8_t, 10>{0, 0, 0, 9, 0, 1, 0, 4, 0, 120}));
}

TEST(NiffChunkTree, PageTableAndCurrentLevels) {
  finscore root(FourCC("FFIN"));
  // An index of -1 stands for no current page, system or staff.
  EXPECT_EQ(root.CurrentPage(), -1);
  EXPECT_EQ(root.NewChunk<chk_Stem>(), nullptr) << "no staff to put it in";
  root.NewPage();
  root.NewSystem();
  root.NewStaff();
  root.NewStaff();
  EXPECT_EQ(root.CurrentStaffIndex(), 1);
  // A new page has no systems yet, so the current system and staff go back to none.
  root.NewPage();
  EXPECT_EQ(root.CurrentPage(), 1);
  EXPECT_EQ(root.CurrentSystem(), -1);
  EXPECT_EQ(root.CurrentStaffIndex(), -1);
  // A staff in a system of the first page makes that page current again.
  ASSERT_NE(root.NewStaff(0, 0), nullptr);
  EXPECT_EQ(root.CurrentPage(), 0);
  EXPECT_EQ(root.CurrentStaffIndex(), 2);
  auto* clef = root.NewChunk<chk_Clef>();
  EXPECT_EQ(clef->GetParent(), root.Pages()[0].systems[0].staves[2]);
  // Setup chunks go to LIST "setp" whatever parent is named.
  EXPECT_EQ(root.NewChunk<chk_StringTbl>(root.Pages()[0].page)->GetParent(), root.Setup());
  EXPECT_FALSE(root.HasError());
  niff_walk::TWalk walk = niff_walk::Walk(root.WriteFile());
  // The walker reads chunk lengths from the file's table, which this tree
  // lacks, so only the clef is unknown to it.
  ASSERT_EQ(walk.errors.size(), 1u);
  EXPECT_NE(walk.errors[0].find("clef"), std::string::npos);
  EXPECT_EQ(walk.formType, "FFIN");
}

TEST(NiffStringTable, OffsetsReuseAndPadBookkeeping) {
  struct Step {
    const char* text;
    bool longVariant;
    int64_t offset;
    uint32_t size;
    // 1 while the table's size is odd, because the enclosing list counts the pad byte. It falls
    // back to 0 when a later string makes the size even.
    uint32_t setupCountsPad;
  };
  // A string takes its length plus a zero byte, so "BC" after "A" starts at 2 and ends at 5. The
  // second "A" is found again at 0 and adds nothing. The empty string gets a byte of its own at 7
  // and is reused from there.
  const std::vector<Step> steps = {
      {"A", true, 0, 2, 0}, {"BC", true, 2, 5, 1}, {"A", true, 0, 5, 1},    {"D", true, 5, 7, 1},
      {"", true, 7, 8, 0},  {"", false, 7, 8, 0},  {"EF", false, 8, 11, 1},
  };
  finscore root(FourCC("NIFF"));
  auto* table = root.NewChunk<chk_StringTbl>();
  // Taking off the table's 8-byte header leaves what the setup list holds besides the table.
  uint32_t setupBase = root.Setup()->GetSize() - 8;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(table->AddString(s.text, s.longVariant), s.offset);
    EXPECT_EQ(table->GetSize(), s.size);
    EXPECT_EQ(root.Setup()->GetSize(), setupBase + 8 + s.size + s.setupCountsPad);
    // The root's size leaves out the 8 bytes of name and length at the head of the file.
    EXPECT_EQ(root.GetSize(), root.WriteFile().size() - 8);
  }
  Bytes written = WriteOne(*table);
  EXPECT_EQ(Bytes(written.begin() + 8, written.end()),
            (Bytes{'A', 0, 'B', 'C', 0, 'D', 0, 0, 'E', 'F', 0, 0}));
}

TEST(NiffStringTable, ShortVariantStoresFarStringsAgain) {
  chk_StringTbl table;
  // With its zero byte this string fills 40000 bytes, so the next one starts beyond 32767, the
  // largest signed 16-bit value.
  table.AddString(std::string(39999, 'x'), false);
  EXPECT_EQ(table.AddString("far", false), 40000);
  // The short variant does not reuse the far offset and stores the text again, 4 bytes further on.
  // The long variant and FindString() still give the first copy.
  EXPECT_EQ(table.AddString("far", false), 40004) << "a 16-bit reader sees 40000 as negative";
  EXPECT_EQ(table.AddString("far", true), 40000);
  EXPECT_EQ(table.FindString("far"), 40000);
  EXPECT_EQ(table.FindString("near"), -1);
}

TEST(NiffInfoChunk, TextSizeAndPad) {
  struct Case {
    const char* text;
    uint32_t size;
    Bytes expected;
  };
  const Case cases[] = {
      {"abc", 4, {'I', 'C', 'O', 'P', 0, 0, 0, 4, 'a', 'b', 'c', 0}},
      {"ab", 3, {'I', 'C', 'O', 'P', 0, 0, 0, 3, 'a', 'b', 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    finscore root(FourCC("NIFF"));
    finlist* info = root.NewInfoList();
    auto* copyright = root.NewChunk<chk_ICOP>(info);
    copyright->SetText(c.text);
    // The size includes the closing zero but not the pad: "ab" counts 3 and is written with a pad,
    // "abc" counts 4 and needs none.
    EXPECT_EQ(copyright->GetSize(), c.size);
    // The 4 is the list's own type name; the chunk adds its header and pad.
    EXPECT_EQ(info->GetSize(), 4 + c.expected.size());
    EXPECT_EQ(WriteOne(*copyright), c.expected);
    EXPECT_EQ(root.GetSize(), root.WriteFile().size() - 8);
  }
}

TEST(NiffLengthTable, BothVariantsWriteTheirEntriesInTableOrder) {
  for (bool isLong : {false, true}) {
    Bytes out = isLong ? WriteOne(chk_lLengthTbl()) : WriteOne(chk_LengthTbl());
    // The table holds 41 entries of 8 bytes, a 4-byte name and a 4-byte length. Entry n starts at
    // 8 + 8 x n and its length 4 bytes later.
    ASSERT_EQ(out.size(), 8u + 328u);
    EXPECT_EQ(niff_walk::Id(out, 8), "acdl");
    EXPECT_EQ(niff_walk::Id(out, 8 + 40 * 8), "tupl");
    // "pghd", "pren", "pdlp" keep the order readers know.
    EXPECT_EQ(niff_walk::Id(out, 8 + 23 * 8) + niff_walk::Id(out, 8 + 24 * 8) +
                  niff_walk::Id(out, 8 + 25 * 8),
              "pghdprenpdlp");
    // "part": 10 or 14; "stbl": -1.
    EXPECT_EQ(niff_walk::Be(out, 8 + 22 * 8 + 4, 4), isLong ? 14u : 10u);
    EXPECT_EQ(niff_walk::Be(out, 8 + 29 * 8 + 4, 4), 0xFFFFFFFFu);
  }
}

}  // namespace
