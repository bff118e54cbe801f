/*
 * Checks the table of instrument templates through its two stored forms and its lookups. One form
 * is the big-endian VAZ block, handled by WriteVaz and ReadVaz; the other is a fixed-width text
 * file, handled by WriteText and ReadText, from which the constructor also fills a table. The
 * forms keep different things: the block stores the drum flags but no drum scheme, the text the
 * drum scheme but no drum flags. The expected data is assembled by hand in helpers, so an error
 * shared by writer and reader still shows. The last tests choose the files through environment
 * variables.
 */
#include "model/instrument_templates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/test_support.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

namespace fs = std::filesystem;
using nv::test::ScopedEnv;
using Bytes = std::vector<uint8_t>;

// Sets all the fields the comparisons look at, so the result can be compared with a whole
// template.
TInstrumentTemplate MakeTemplate(uint16_t index, const char* name, const char* abbreviation,
                                 int16_t program, int16_t transposition, COLORREF color,
                                 uint8_t drum) {
  TInstrumentTemplate t;
  t.index = index;
  t.SetName(name);
  t.SetAbbreviation(abbreviation);
  t.program = program;
  t.transposition = transposition;
  t.color = color;
  t.drum = drum;
  return t;
}

// Piano, a drum template and a transposing one; instrument scheme 3.
CInstrumentTemplates SampleTemplates() {
  CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
  table.SetInstrumentScheme(3);
  table.SetDrumScheme(9);
  const TInstrumentTemplate samples[] = {
      MakeTemplate(0, "Piano", "Pno", 0, 0, 0x0000FF, 0),
      MakeTemplate(1, "Drums", "Dr", 35, -2, 0x010203, 1),
      MakeTemplate(2, "Clarinet in B\xe2\x99\xad", "Cl", 71, -2, 0, 0),  // '♭' has no byte: '?'
  };
  for (const TInstrumentTemplate& t : samples) {
    // AddDefault makes the slot and the assignment then replaces it whole, index included. The
    // samples' indices equal their positions, so the table stays consistent.
    table.AddDefault();
    table.GetTemplate(table.GetCount() - 1) = t;
  }
  return table;
}

// The VAZ block, assembled from the field layout rather than by the writer.
class VazBlock {
 public:
  VazBlock& U16(uint16_t v) {
    // High byte first, so 0x8001 is stored as 80 01. U32 builds on this and puts the high word
    // first.
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  VazBlock& U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v));
  }
  // A counted string of `stored` bytes: the text, zero-padded or cut.
  VazBlock& Field(const std::string& text, size_t stored) {
    // The count states the stored width and not the text's length, so a reader has to find the end
    // of the text by its zero padding.
    U16(static_cast<uint16_t>(stored));
    std::string field = text;
    field.resize(stored, '\0');
    bytes.insert(bytes.end(), field.begin(), field.end());
    return *this;
  }
  VazBlock& Template(uint16_t word, const std::string& name, const std::string& abbreviation,
                     uint16_t program, uint16_t transposition, uint32_t color, bool old = false) {
    // The word holds the index with the drum flag in its top bit: 0x8001 is template 1 with the
    // flag set.
    U16(word).Field(name, 26).Field(abbreviation, 12).U16(program);
    // Old files have four extra bytes at this place. The conspicuous value would turn up in the
    // transposition and colour if a reader failed to skip them.
    if (old) U32(0xDEADBEEF);
    return U16(transposition).U32(color);
  }
  Bytes bytes;
};

Bytes SampleVaz(bool old = false) {
  VazBlock b;
  // The template count comes first, then the instrument scheme; both happen to be 3 here.
  b.U16(3).U16(3);
  b.Template(0x0000, "Piano", "Pno", 0, 0, 0x0000FF, old);
  // 0xFFFE is -2 as a signed 16-bit transposition.
  b.Template(0x8001, "Drums", "Dr", 35, 0xFFFE, 0x010203, old);
  b.Template(0x0002, "Clarinet in B?", "Cl", 71, 0xFFFE, 0, old);
  return b.bytes;
}

TEST(InstrumentTemplatesVaz, WritesFourPlusFiftyTwoBytesPerTemplate) {
  CVazWriter writer;
  SampleTemplates().WriteVaz(writer);
  // A template takes 2 for the word, 2 + 26 for the name, 2 + 12 for the abbreviation, 2 + 2 for
  // program and transposition and 4 for the colour: 52 bytes. The other 4 are the count and the
  // scheme.
  EXPECT_EQ(writer.Bytes().size(), 4u + 52u * 3u);
  EXPECT_EQ(writer.Bytes(), SampleVaz());
}

TEST(InstrumentTemplatesVaz, ReadsCurrentAndOldFilesAlike) {
  CInstrumentTemplates expected = SampleTemplates();
  // The flat sign was written as a question mark, so it cannot come back.
  expected.GetTemplate(2).SetName("Clarinet in B?");
  // The versions straddle the change of layout: 276 is the first without the extra four bytes and
  // 275 the last with them.
  for (uint16_t version : {530, 276, 275, 260}) {
    SCOPED_TRACE(version);
    CVazReader reader(SampleVaz(version < 276), nullptr);
    reader.SetVersion(version);
    CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
    table.SetDrumScheme(9);  // not stored: the table keeps its own
    table.ReadVaz(reader);
    EXPECT_FALSE(reader.Failed());
    // Reaching the end exactly shows that the layout chosen for the version has the right length.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(table, expected);
    EXPECT_EQ(table.GetTemplate(1).drum, 1);
    EXPECT_EQ(table.GetTemplate(1).index, 1);
  }
}

TEST(InstrumentTemplatesVaz, ReadReplacesALargerTableAndRoundTrips) {
  CInstrumentTemplates table = SampleTemplates();
  // Eight templates before the read against three in the block, so leftovers would show in the
  // count.
  for (int i = 0; i < 5; ++i) table.AddDefault();
  CVazReader reader(SampleVaz(), nullptr);
  table.ReadVaz(reader);
  EXPECT_EQ(table.GetCount(), 3);
  CVazWriter writer;
  table.WriteVaz(writer);
  EXPECT_EQ(writer.Bytes(), SampleVaz());
}

TEST(InstrumentTemplatesVaz, StoredStringsKeepAtMostTheFieldWidth) {
  const std::string name30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  VazBlock b;
  b.U16(1).U16(0).U16(0);
  // The name is stored wider than the table keeps, and the abbreviation narrower than the writer
  // would make it. The reader must step over all 30 bytes, or the fields after the name would be
  // read from the wrong place.
  b.Field(name30, 30).Field("Short", 5).U16(7).U16(1).U32(9);
  CVazReader reader(b.bytes, nullptr);
  CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
  table.ReadVaz(reader);
  ASSERT_FALSE(reader.Failed());
  const TInstrumentTemplate& t = table.GetTemplate(0);
  EXPECT_EQ(t.Name(), name30.substr(0, 26));
  EXPECT_EQ(t.Abbreviation(), "Short");
  EXPECT_EQ(t.program, 7);
  EXPECT_EQ(t.transposition, 1);
  EXPECT_EQ(t.color, 9u);
  // A name that fills its whole field is written back whole.
  CVazWriter writer;
  table.WriteVaz(writer);
  // The name's bytes start after the count, the scheme, the index word and the name's length, 2 +
  // 2 + 2 + 2 = 8, and end at 8 + 26 = 34.
  EXPECT_EQ(Bytes(writer.Bytes().begin() + 8, writer.Bytes().begin() + 34),
            Bytes(name30.begin(), name30.begin() + 26));
}

TEST(InstrumentTemplatesVaz, TruncatedOrOversizedBlocksFailAndChangeNothing) {
  const Bytes full = SampleVaz();
  // Tries cuts from the empty block up to one byte short, so a stop inside any field is covered.
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    CVazReader reader(Bytes(full.begin(), full.begin() + n), nullptr);
    CInstrumentTemplates table = SampleTemplates();
    // The block holds scheme 3, so a 1 afterwards shows that the read did not store its header
    // before failing.
    table.SetInstrumentScheme(1);
    table.ReadVaz(reader);
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(table.GetInstrumentScheme(), 1);
    EXPECT_EQ(table.GetCount(), 3);
  }
  // 257 is the first count over the limit and 0xFFFF the largest that the field can hold.
  for (uint16_t count : {257, 0xFFFF}) {
    Bytes bytes = full;
    bytes[0] = static_cast<uint8_t>(count >> 8);
    bytes[1] = static_cast<uint8_t>(count);
    CVazReader reader(bytes, nullptr);
    CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
    table.ReadVaz(reader);
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(table.GetCount(), 0);
  }
}

TEST(InstrumentTemplatesTable, NewTemplatesAndTheLimitOf256) {
  CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
  EXPECT_EQ(table.AddDefault(), 0);
  const TInstrumentTemplate& t = table.GetTemplate(0);
  // A new template repeats the name as its abbreviation and has zero in the other fields.
  EXPECT_EQ(t, MakeTemplate(0, "Piano", "Piano", 0, 0, 0, 0));
  while (table.GetCount() < 256) table.AddDefault();
  EXPECT_EQ(table.GetTemplate(255).index, 255);
  // A full table reports -1 in place of an index and does not grow.
  EXPECT_EQ(table.AddDefault(), -1);
  EXPECT_THROW(table.GetTemplate(256), std::out_of_range);

  const CInstrumentTemplates other = SampleTemplates();
  EXPECT_EQ(table.Add(other, 1), -1);
  EXPECT_EQ(table.Add(other, 0), -1);  // Piano with a colour is not the default Piano
  // Puts a match into the full table, so the merge can map the first template without needing
  // room.
  table.GetTemplate(7) = other.GetTemplate(0);
  std::vector<int> map;
  table.Merge(other, map);
  // The map has one entry per template of the other table: its index here, or -1 where it neither
  // matched nor fitted.
  EXPECT_EQ(map, (std::vector<int>{7, -1, -1}));
  EXPECT_EQ(table.GetCount(), 256);
}

TEST(InstrumentTemplatesTable, FindIgnoresTheIndexAndAddAppendsAtItsPosition) {
  CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
  table.AddDefault();
  CInstrumentTemplates other = SampleTemplates();
  // An index that fits neither table shows whether it takes part in the comparison or is carried
  // over.
  other.GetTemplate(1).index = 40;
  EXPECT_EQ(table.Find(other, 1), -1);
  EXPECT_EQ(table.Add(other, 1), 1);
  // The copy gets the index of its new position, 1, and not the 40 it came with.
  EXPECT_EQ(table.GetTemplate(1).index, 1);
  EXPECT_EQ(table.GetTemplate(1).drum, 1);
  EXPECT_EQ(table.Find(other, 1), 1);

  std::vector<int> map;
  table.Merge(other, map);
  // The default Piano at 0 differs from the sample in abbreviation and colour, so the sample is
  // appended as 2. The drums are found at 1, and the clarinet becomes 3.
  EXPECT_EQ(map, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(table.GetCount(), 4);
  // A second merge finds all three templates and adds nothing.
  table.Merge(other, map);
  EXPECT_EQ(map, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(table.GetCount(), 4);
}

TEST(InstrumentTemplatesTable, LookUpByProgramAndName) {
  CInstrumentTemplates table = SampleTemplates();
  // With two templates of program 0, the lookup below must return the first, index 0.
  table.AddDefault();  // a second program 0
  EXPECT_EQ(table.FindByProgram(71), 2);
  EXPECT_EQ(table.FindByProgram(0), 0);
  EXPECT_EQ(table.FindByProgram(5), -1);
  EXPECT_EQ(table.FindByName("Drums"), 1);
  // Names are compared with regard to case.
  EXPECT_EQ(table.FindByName("drums"), -1);
  EXPECT_EQ(table.FindByNameAndProgram("Piano", 0), 0);
  // With the first Piano renamed, the search has to go on to the default one at index 3.
  table.GetTemplate(0).SetName("Grand");
  EXPECT_EQ(table.FindByNameAndProgram("Piano", 0), 3);
  // Both values must belong to the same template; Drums has program 35, although program 0 exists
  // elsewhere.
  EXPECT_EQ(table.FindByNameAndProgram("Drums", 0), -1);
}

// ---- the template files ----

class InstrumentTemplateFiles : public nv::test::ScratchDirTest {
 protected:
  InstrumentTemplateFiles() : ScratchDirTest("instrument_templates") {}
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // test reads it.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() const { return nv::test::ReadFileText(path_); }
  static std::string Line(int i, const char* name, const char* abbreviation, int program,
                          int transposition, int color) {
    char line[256];
    // The order is index, name, abbreviation, program, transposition, a 0, colour and three fixed
    // fields. The backslash sequences are literal characters in the file, not zero bytes.
    std::snprintf(line, sizeof line,
                  "        %3d, \"%s\", \"%s\", %3d, %3d, 0, %3d, \"\\000\", \"\\000\", 0,\n", i,
                  name, abbreviation, program, transposition, color);
    return line;
  }

  // A field's text as the files hold it: the text, "\0", dots up to `chars`.
  static std::string Padded(const std::string& text, size_t chars) {
    // The text must not be longer than chars, since the unsigned difference would wrap. Pno with
    // 11 chars gives Pno, the end mark and 8 dots.
    return text + "\\0" + std::string(chars - text.size(), '.');
  }
  static std::string Line(int i, const char* name, int program, int color) {
    // The name serves as the abbreviation too, so it may have at most 11 characters.
    return Line(i, Padded(name, 25).c_str(), Padded(name, 11).c_str(), program, 0, color);
  }

  // Initialised from dir_, which the base class has set up by then.
  const fs::path path_ = dir_ / "instemp.def";
};

TEST_F(InstrumentTemplateFiles, WritesTheFixedWidthTextForm) {
  CInstrumentTemplates table = SampleTemplates();
  table.GetTemplate(0).SetName("ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // 26: cut to 25
  table.GetTemplate(1).SetName("ABCDEFGHIJKLMNOPQRSTUVWXY");   // exactly 25: no dots
  ASSERT_TRUE(table.WriteText(path_));
  // The header gives the count, the instrument scheme and the drum scheme. Colours are decimal:
  // 0x0000FF is 255 and 0x010203 is 66051.
  EXPECT_EQ(Read(), "3, 3, 9,\n" +
                        Line(0, "ABCDEFGHIJKLMNOPQRSTUVWXY\\0", "Pno\\0........", 0, 0, 255) +
                        Line(1, "ABCDEFGHIJKLMNOPQRSTUVWXY\\0", "Dr\\0.........", 35, -2, 66051) +
                        Line(2, "Clarinet in B?\\0...........", "Cl\\0.........", 71, -2, 0));
}

TEST_F(InstrumentTemplateFiles, TextRoundTripKeepsEverythingButDrumFlags) {
  const CInstrumentTemplates written = SampleTemplates();
  ASSERT_TRUE(written.WriteText(path_));
  CInstrumentTemplates read = CInstrumentTemplates::MakeEmpty();
  ASSERT_TRUE(read.ReadText(path_));
  ASSERT_EQ(read.GetCount(), 3);
  EXPECT_EQ(read.GetInstrumentScheme(), 3);
  EXPECT_EQ(read.GetDrumScheme(), 9);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TInstrumentTemplate expected = written.GetTemplate(i);
    // The text has no drum flag, so a template created by the read has 0, although template 1 was
    // written with 1.
    expected.drum = 0;
    if (i == 2) expected.SetName("Clarinet in B?");
    EXPECT_EQ(read.GetTemplate(i), expected);
  }
  // Templates that were there keep their index and drum flag.
  CInstrumentTemplates existing = SampleTemplates();
  // An index unlike the position shows that the read fills an existing template field by field and
  // leaves this one alone.
  existing.GetTemplate(0).index = 17;
  ASSERT_TRUE(existing.ReadText(path_));
  EXPECT_EQ(existing.GetTemplate(0).index, 17);
  EXPECT_EQ(existing.GetTemplate(1).drum, 1);
}

TEST_F(InstrumentTemplateFiles, ReadsWindowsLineEndsAndLowersTheCount) {
  std::string line = Line(0, "Flute\\0....................", "Fl\\0.........", 73, 0, 12);
  // Goes in before the final line feed, giving the line a Windows ending.
  line.insert(line.size() - 1, "\r");
  Write("1, 2, 8,\r\n" + line);
  CInstrumentTemplates table = SampleTemplates();
  ASSERT_TRUE(table.ReadText(path_));
  // The header's count of 1 cuts the table of three down.
  ASSERT_EQ(table.GetCount(), 1);
  EXPECT_EQ(table.GetTemplate(0).Name(), "Flute");
  EXPECT_EQ(table.GetTemplate(0).Abbreviation(), "Fl");
  EXPECT_EQ(table.GetTemplate(0).program, 73);
  EXPECT_EQ(table.GetTemplate(0).color, 12u);
  EXPECT_EQ(table.GetInstrumentScheme(), 2);
  EXPECT_EQ(table.GetDrumScheme(), 8);
}

TEST_F(InstrumentTemplateFiles, BadFilesFailAndKeepWhatWasRead) {
  const std::string flute = Line(0, "Flute\\0....................", "Fl\\0.........", 73, 0, 12);
  struct Case {
    const char* what;
    std::string text;
    int count;  // of the table afterwards, which starts empty
  };
  // A line must carry the index of its position: the 5 in second place ends the read, and the
  // flute before it stays. A header that promises more lines than follow fails as well, with the
  // same remainder.
  const Case cases[] = {
      {"count 0", "0, 0, 7,\n" + flute, 0},
      {"no header", "", 0},
      {"line out of place", "2, 0, 7,\n" + flute + Line(5, "Oboe", 68, 0), 1},
      {"lines missing", "3, 0, 7,\n" + flute, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.text);
    CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
    // None of the headers holds a 4, so finding it afterwards shows that a failed read leaves the
    // scheme alone.
    table.SetInstrumentScheme(4);
    EXPECT_FALSE(table.ReadText(path_));
    EXPECT_EQ(table.GetCount(), c.count);
    EXPECT_EQ(table.GetInstrumentScheme(), 4);
  }
  CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
  EXPECT_FALSE(table.ReadText(dir_ / "missing.def"));
}

TEST_F(InstrumentTemplateFiles, AFileOf257TemplatesStopsAtTheLimit) {
  std::string text = "257, 0, 7,\n";
  // The colour equals the line number, so a template's colour tells which line filled it. Programs
  // repeat after 127.
  for (int i = 0; i < 257; ++i) text += Line(i, "T", i % 128, i);
  Write(text);
  CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
  EXPECT_FALSE(table.ReadText(path_));
  // The read reports failure, yet the 256 templates that fit remain in the table.
  EXPECT_EQ(table.GetCount(), 256);
  EXPECT_EQ(table.GetTemplate(255).color, 255u);
}

// The lines break off inside a field, lack the end mark, overrun the field widths or hold numbers
// too large for 32 bits.
TEST_F(InstrumentTemplateFiles, MalformedLinesNeverReadOutsideTheLine) {
  const std::string lines[] = {
      "        0",
      "        0,",
      "        0, \"",
      "        0, \"Name without backslash, and more text than the window holds",
      "        0, \"\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\", \"\\",
      "        0, \"A\\0\", \"B\\0\"",
      "        0, \"A\\0\", \"B\\0\", 99999999999, -99999999999, 1, 2147483648,",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    Write("1, 0, 7,\n" + line);
    CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
    // Each line opens with the expected index 0, and that suffices for success; damage further
    // along does not make the read fail.
    EXPECT_TRUE(table.ReadText(path_));
    EXPECT_EQ(table.GetCount(), 1);
    // Text without an end mark is still limited to the 25 characters of the field.
    EXPECT_LE(table.GetTemplate(0).Name().size(), 25u);
  }
}

// The user's file is looked for in the data folder and the shipped one in the resource folder,
// under another extension. The three values in the files differ, so the result tells which was
// read.
TEST_F(InstrumentTemplateFiles, ConstructorPrefersTheUserFileOverTheShippedOne) {
  const fs::path data = dir_ / "data";
  const fs::path shipped = dir_ / "shipped";
  fs::create_directories(data / "Notevander");
  fs::create_directories(shipped);
  std::ofstream(data / "Notevander" / "instemp.def") << "1, 1, 8,\n" << Line(0, "User", 1, 0);
  std::ofstream(shipped / "instemp.dat") << "1, 2, 9,\n" << Line(0, "Factory", 2, 0);
  // The variables have to be set before a table is constructed, since the constructor looks for
  // the files.
  const ScopedEnv dataHome("XDG_DATA_HOME", data.string());
  const ScopedEnv resources("NOTEVANDER_RESOURCES", shipped.string());
  EXPECT_EQ(CInstrumentTemplates().GetTemplate(0).Name(), "User");
  // Without the user's file the constructor falls back to the shipped one.
  fs::remove(data / "Notevander" / "instemp.def");
  const CInstrumentTemplates factory;
  EXPECT_EQ(factory.GetTemplate(0).Name(), "Factory");
  EXPECT_EQ(factory.GetDrumScheme(), 9);
  fs::remove(shipped / "instemp.dat");
  const CInstrumentTemplates none;
  // With neither file the table is empty but usable, with instrument scheme 0 and drum scheme 7.
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_EQ(none.GetInstrumentScheme(), 0);
  EXPECT_EQ(none.GetDrumScheme(), 7);

  // The factory file shipped with the program reads.
  const ScopedEnv programResources("NOTEVANDER_RESOURCES", NV_RESOURCE_DIR);
  // The user's file is still gone, so this reads from the resource folder just set.
  const CInstrumentTemplates shippedTable;
  ASSERT_GE(shippedTable.GetCount(), 1);
  EXPECT_EQ(shippedTable.GetTemplate(0).Name(), "Piano");
}

}  // namespace
