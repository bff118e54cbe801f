/*
 * Checks chord records from spelling to storage: how labels are written and ordered, how a
 * CGuchLibrary sorts, searches and marks its records, and how two byte formats hold them. Chord,
 * WithStrings and GclHeader build the inputs, so many expectations rest on the defaults those
 * helpers set. Records go in through SetRecords, out as bytes through EncodeGcl or WriteFile, and
 * back through DecodeGcl, ReadFile or ImportFile, and are then compared whole. The file tests
 * reuse one library and one message string from step to step, so their steps cannot be reordered
 * freely.
 */
#include "notation/guitar_chord_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "support/test_support.h"

namespace {

namespace files = guitar_chord_files;

// The low bits of a root or bass number the letter from C = 1, 0x40 adds a sharp and 0x80 a flat:
// 0x44 is F#, 0x87 is Bb. A bass of 0 means none.
CGuitarChunkData Chord(uint8_t root, const char* quality = "", const char* suffix1 = "",
                       const char* suffix2 = "", uint8_t bass = 0) {
  CGuitarChunkData chord;
  chord.root = root;
  chord.bass = bass;
  // Copying at most size - 1 characters leaves the last byte of each text as the
  // default-constructed record has it, so the closing zero comes from there and not from strncpy.
  std::strncpy(chord.quality, quality, sizeof chord.quality - 1);
  std::strncpy(chord.suffix1, suffix1, sizeof chord.suffix1 - 1);
  std::strncpy(chord.suffix2, suffix2, sizeof chord.suffix2 - 1);
  // The high digit is the number of strings in use, six here; 0x45 makes a four-string chord.
  chord.stringsAndFrets = 0x65;
  chord.baseFret = 1;
  return chord;
}

// Despite its name, flags replaces the whole baseFret byte: the position in the low bits, plus
// 0x80 for the primary mark, so 0x81 is a primary diagram at position 1. Strings not listed keep
// the value they had, and the list must not be longer than the strings array.
CGuitarChunkData WithStrings(CGuitarChunkData chord, std::initializer_list<uint16_t> values,
                             uint8_t flags = 1) {
  int i = 0;
  for (uint16_t v : values) chord.strings[i++] = v;
  chord.baseFret = flags;
  return chord;
}

std::vector<uint8_t> GclHeader(uint32_t magic, uint32_t version, uint32_t count) {
  std::vector<uint8_t> out;
  // Each word goes out low byte first, so version 3 becomes 03 00 00 00 and the count takes bytes
  // 8 to 11 of the twelve.
  for (uint32_t v : {magic, version, count})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

// The flag picks the long spelling (min, maj) or the short one (m, M) whatever the record holds:
// "ma" gives "maj" or "M". A quality without a short form, such as "dim", is written as it stands.
TEST(GuitarChordLibrary, BuildsLabelsInBothForms) {
  const CGuitarChunkData fSharp = Chord(0x44, "min", "7", "", 3);
  EXPECT_EQ(FormatChordLabel(fSharp, true), "F#min7/E");
  EXPECT_EQ(FormatChordLabel(fSharp, false), "F#m7/E");
  EXPECT_EQ(FormatChordLabel(Chord(0x87, "ma", "9", "sus4"), true), "Bbmaj9sus4");
  EXPECT_EQ(FormatChordLabel(Chord(0x87, "ma", "9", "sus4"), false), "BbM9sus4");
  EXPECT_EQ(FormatChordLabel(Chord(2, "dim"), false), "Ddim");
}

TEST(GuitarChordLibrary, ComparesLabelsFieldByField) {
  struct Case {
    CGuitarChunkData a, b;
    int expected;
  };
  const Case cases[] = {
      {Chord(1, "m"), Chord(1, "min"), 0},  // short and long forms are one
      {Chord(1, "M"), Chord(1, "maj"), 0},
      {Chord(1), Chord(0x41), -1},                              // C before C#
      {Chord(0x41), Chord(0x82), -1},                           // C# before Db
      {Chord(7), Chord(0x41), -1},                              // every natural before any sharp
      {Chord(0x47), Chord(0x81), -1},                           // every sharp before any flat
      {Chord(1, "", "", "Sus4"), Chord(1, "", "", "sus4"), 0},  // second suffix ignores case
      {Chord(1, "", "Add9"), Chord(1, "", "add9"), -1},         // first suffix does not
      {Chord(1, "", "", "", 3), Chord(1, "", "", "", 0x43), -1},
      {Chord(1, "", "", "", 0), Chord(1, "", "", "", 3), -1},  // no bass first
      {Chord(2), Chord(1, "min"), 1},                          // the root decides first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareChordLabels(c.a, c.b), c.expected)
        << FormatChordLabel(c.a, true) << " vs " << FormatChordLabel(c.b, true);
    // Swapping the arguments must flip the sign exactly, since a sort over an order that
    // contradicts itself has undefined results.
    EXPECT_EQ(CompareChordLabels(c.b, c.a), -c.expected);
  }
}

TEST(GuitarChordLibrary, ComparesDiagramsAndSortsPrimaryFirst) {
  const CGuitarChunkData low = WithStrings(Chord(1), {0x00, 0x13});
  const CGuitarChunkData high = WithStrings(Chord(1), {0x00, 0x14});
  // Strings past the count in stringsAndFrets must not tell two diagrams apart, or stale values
  // there would make equal chords differ.
  CGuitarChunkData unused = low;
  unused.strings[7] = 0x1234;  // beyond the six strings in use
  CGuitarChunkData fourStrings = low;
  fourStrings.stringsAndFrets = 0x45;
  EXPECT_LT(CompareChordDiagrams(low, high), 0);
  EXPECT_EQ(CompareChordDiagrams(low, unused), 0);
  EXPECT_LT(CompareChordDiagrams(fourStrings, low), 0);
  EXPECT_GT(CompareChordDiagrams(WithStrings(Chord(1), {}, 2), high), 0);  // position first

  CGuchLibrary library;
  // The label sorts first, then the primary mark, then the diagram. Both C chords therefore
  // precede C# and Db, and the 0x14 diagram beats the lower 0x13 one only through its 0x81.
  library.SetRecords({Chord(0x82), low, WithStrings(high, {0x00, 0x14}, 0x81), Chord(0x41)});
  library.Sort();
  ASSERT_EQ(library.GetSize(), 4);
  EXPECT_EQ(library.GetAt(0).baseFret, 0x81);  // the primary C, though its diagram is higher
  EXPECT_EQ(library.GetAt(1), low);
  EXPECT_EQ(library.GetAt(2).root, 0x41);
  EXPECT_EQ(library.GetAt(3).root, 0x82);
  EXPECT_THROW(library.GetAt(4), std::out_of_range);
}

TEST(GuitarChordLibrary, CountsVariantsAndMarksThePrimary) {
  CGuchLibrary library;
  // Records 0, 2 and 3 are all C minor, since "m" and "min" compare equal; record 1 is a lone D
  // between them, so variants need not be neighbours.
  library.SetRecords({Chord(1, "m"), Chord(2), Chord(1, "min", "", ""),
                      WithStrings(Chord(1, "min"), {0x11}, 0x81)});
  struct Case {
    int32_t index, count, place;
  };
  for (const Case& c : {Case{2, 3, 1}, Case{0, 3, 0}, Case{3, 3, 2}, Case{1, 1, 0}, Case{4, 0, -1},
                        Case{-1, 0, -1}}) {
    // CountVariants overwrites its argument with the record's place among its variants, hence the
    // copy. Index 2 comes back as 1, because only record 0 precedes it in its group; an index
    // outside the library gives count 0 and place -1.
    int32_t index = c.index;
    EXPECT_EQ(library.CountVariants(index), c.count) << c.index;
    EXPECT_EQ(index, c.place) << c.index;
  }
  // The result is the size of the group, and the mark moves within it: record 0 goes from 0x01 to
  // 0x81 while record 3 drops back to 0x01. An index outside the library gives 0.
  EXPECT_EQ(library.SetPrimary(0), 3);
  EXPECT_EQ(library.GetAt(0).baseFret, 0x81);
  EXPECT_EQ(library.GetAt(3).baseFret, 0x01);
  EXPECT_EQ(library.SetPrimary(9), 0);

  std::unique_ptr<CGuitarChordChunk> chunk(CGuitarChordChunk::CreateStandalone());
  chunk->SetChord(WithStrings(Chord(1, "m"), {0x11}, 0x01));
  EXPECT_EQ(library.FindChord(chunk.get()), 0);
  // The second argument is where the search starts: from 1 it passes over the D and stops at
  // record 2.
  EXPECT_EQ(library.FindChord(chunk.get(), 1), 2);
  EXPECT_EQ(library.FindChord(nullptr), -1);
  // FindSameChord wants the diagram to match as well as the label. Records 0 and 2 have the label
  // but no strings set, so only record 3 with its 0x11 fits.
  EXPECT_EQ(library.FindSameChord(*chunk), 3);  // primary or not
  EXPECT_EQ(library.GetChord(1, *chunk), 1);
  EXPECT_EQ(chunk->GetChord().root, 2);
  // An index outside the library returns -1 and leaves the chunk with the D it got from the call
  // before.
  EXPECT_EQ(library.GetChord(7, *chunk), -1);
  EXPECT_EQ(chunk->GetChord().root, 2);
  EXPECT_EQ(library.SetChord(-1, *chunk), -1);
  EXPECT_EQ(library.AppendChord(*chunk), 4);
}

TEST(GuitarChordLibrary, DecodesEveryFileVersion) {
  const CGuitarChunkData a = WithStrings(Chord(1, "min", "7"), {0x13, 0x0380, 0x1080, 0x4}, 0x81);
  const CGuitarChunkData b = WithStrings(Chord(0x45, "", "", "sus4", 0x82), {0x20, 0x11});
  const std::vector<uint8_t> current = files::EncodeGcl({a, b});
  // A twelve-byte header is followed by 56 bytes for each of the two records.
  ASSERT_EQ(current.size(), 12u + 112u);
  std::vector<CGuitarChunkData> records;
  EXPECT_EQ(files::DecodeGcl(current, records), files::TGclStatus::kLoaded);
  EXPECT_EQ(records, (std::vector<CGuitarChunkData>{a, b}));
  EXPECT_EQ(files::EncodeGcl(records), current);

  // A version-3 file cut short holds nothing; so does one whose count
  // claims more records than the file could hold.
  EXPECT_EQ(files::DecodeGcl({current.begin(), current.begin() + 12 + 100}, records),
            files::TGclStatus::kTruncated);
  // The vector still held a and b from the decode above, so a refused file must also clear its
  // output.
  EXPECT_TRUE(records.empty());
  std::vector<uint8_t> huge = current;
  huge[8] = huge[9] = huge[10] = huge[11] = 0xff;
  EXPECT_EQ(files::DecodeGcl(huge, records), files::TGclStatus::kTruncated);
  EXPECT_TRUE(records.empty());

  // Older versions: 70-byte records whose last 56 bytes are the record;
  // versions 0 and 1 counted barre frets from 1.
  auto old = [&](uint32_t version, uint32_t count, size_t records) {
    std::vector<uint8_t> bytes = GclHeader(files::kMagic, version, count);
    // The bodies are cut from a current encoding of three records, so records may be at most 3
    // here. Inside this lambda the name means that number, not the vector outside.
    const std::vector<uint8_t> body = files::EncodeGcl({a, b, a});
    for (size_t i = 0; i < records; ++i) {
      // The 14 leading bytes are filled with 0xee so that a decoder reading from the start of the
      // 70-byte record, and not from its last 56, would give visibly wrong chords.
      bytes.insert(bytes.end(), 14, 0xee);
      bytes.insert(bytes.end(), body.begin() + 12 + 56 * i, body.begin() + 12 + 56 * (i + 1));
    }
    return bytes;
  };
  // Only the digit holding the barre fret drops: 0x0380 becomes 0x0280, while 0x1080 has fret 0
  // and must not wrap below it.
  CGuitarChunkData upgraded = a;
  upgraded.strings[1] = 0x0280;  // barre fret 3 -> 2; barre fret 0 stays
  struct Case {
    uint32_t version, count;
    size_t stored;
    std::vector<CGuitarChunkData> expected;
  };
  const Case cases[] = {
      {2, 3, 3, {a, b, a}},
      {2, 0xffffffff, 2, {a, b}},  // the whole records there are
      {1, 3, 3, {upgraded, b, upgraded}},
      {0, 1, 1, {upgraded}},
  };
  for (const Case& c : cases) {
    // In these versions a count larger than the file is no error, unlike in version 3: with
    // 0xffffffff claimed and two records stored, the two are loaded.
    EXPECT_EQ(files::DecodeGcl(old(c.version, c.count, c.stored), records),
              files::TGclStatus::kLoaded);
    EXPECT_EQ(records, c.expected) << "version " << c.version;
  }

  EXPECT_EQ(files::DecodeGcl(GclHeader(0x62494C47, 3, 0), records), files::TGclStatus::kForeign);
  EXPECT_EQ(files::DecodeGcl(GclHeader(files::kMagic, 4, 0), records), files::TGclStatus::kForeign);
  EXPECT_EQ(files::DecodeGcl({current.begin(), current.begin() + 11}, records),
            files::TGclStatus::kTooShort);
}

TEST(GuitarChordLibrary, BuiltInFormatRoundTripsAndRefusesDamage) {
  const std::vector<CGuitarChunkData> chords = {
      WithStrings(Chord(1, "m", "7", "sus4"), {0x00, 0x13, 0x12, 0x10, 0x11, 0x10}, 0x81),
      WithStrings(Chord(1, "", "", "", 2), {0x20, 0x20, 0x10, 0x10, 0x11, 0x10}),
  };
  const std::vector<uint8_t> bytes = files::EncodeBuiltIn(chords);
  // Four bytes come before the chords. The first chord takes 25: its texts with their closing
  // zeros need 2 + 2 + 5, and its six strings two bytes each. The second has three empty texts of
  // one byte each and takes 19, so the whole is 48.
  EXPECT_EQ(bytes.size(), 4u + (2 + 2 + 2 + 5 + 2 + 12) + (2 + 3 + 2 + 12));
  std::vector<CGuitarChunkData> back;
  ASSERT_TRUE(files::DecodeBuiltIn(bytes, back));
  EXPECT_EQ(back, chords);
  // Every proper prefix is tried, from no bytes to one byte short, so a cut at any field boundary
  // is refused as well as one inside a field.
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(files::DecodeBuiltIn({bytes.begin(), bytes.begin() + cut}, back)) << cut;
  std::vector<uint8_t> longText = bytes;
  longText[8] = 'x';  // the tonality "m\0" becomes "mx7" run into the extension
  longText[9] = 'y';
  EXPECT_FALSE(files::DecodeBuiltIn(longText, back));
  std::vector<uint8_t> bigCount = bytes;
  bigCount[3] = 0xff;
  EXPECT_FALSE(files::DecodeBuiltIn(bigCount, back));
}

class GuitarChordLibraryFiles : public nv::test::ScratchDirTest {
 protected:
  GuitarChordLibraryFiles() : ScratchDirTest("guitar_chord_library") {}
};

TEST_F(GuitarChordLibraryFiles, ReadsWritesAndFallsBack) {
  // This has to stand before the first use of the default path, because the test later writes and
  // deletes the file there; the scratch directory keeps that away from the user's own library.
  nv::test::ScopedEnv data("XDG_DATA_HOME", dir_.string());
  CGuchLibrary library;
  library.SetRecords({WithStrings(Chord(3, "m"), {0x12}), Chord(4)});
  const auto path = dir_ / "mine.GCL";
  ASSERT_TRUE(library.WriteFile(path));
  CGuchLibrary back;
  std::string message = "unset";
  EXPECT_EQ(back.ReadFile(path, &message), 2);
  EXPECT_EQ(back.GetRecords(), library.GetRecords());
  EXPECT_EQ(nv::test::ReadFileBytes(path), files::EncodeGcl(library.GetRecords()));
  EXPECT_EQ(back.ReadFile(dir_ / "missing.GCL", &message), -1);
  // A missing file returns -1 and keeps the two records already loaded.
  EXPECT_EQ(back.GetSize(), 2);
  EXPECT_EQ(message, "unset");  // a file that cannot be read says nothing

  // A foreign file says so and leaves the built-in library.
  const std::vector<uint8_t> foreign = GclHeader(0x62494C47, 3, 0);
  ASSERT_TRUE(nv::WriteFileAtomically(dir_ / "foreign.GCL", foreign.data(), foreign.size()));
  // The same -1 here goes with a changed library: the records are replaced by the built-in ones,
  // so a caller cannot take -1 to mean that nothing happened.
  EXPECT_EQ(back.ReadFile(dir_ / "foreign.GCL", &message), -1);
  EXPECT_EQ(message, nv::LoadResString(IDS_NOT_CHORD_LIBRARY));
  CGuchLibrary builtIn;
  EXPECT_GT(builtIn.LoadBuiltIn(), 0);
  EXPECT_EQ(back.GetRecords(), builtIn.GetRecords());

  // The default file is the user's; without it the shipped one loads.
  ASSERT_TRUE(library.WriteFile(CGuchLibrary::GetDefaultPath()));  // its folder is made
  CGuchLibrary loaded;
  EXPECT_EQ(loaded.LoadDefault(&message), 2);
  // The string still held the foreign-file text, so a successful load has to empty it.
  EXPECT_EQ(message, "");
  std::filesystem::remove(CGuchLibrary::GetDefaultPath());
  EXPECT_EQ(loaded.LoadDefault(&message), builtIn.GetSize());
  EXPECT_EQ(loaded.GetRecords(), builtIn.GetRecords());
  EXPECT_EQ(message, "");

  // A save that cannot be made keeps the old file and says why.
  std::filesystem::create_directory(dir_ / "folder.GCL");
  // A directory already has the target's name, which makes the save fail without relying on file
  // permissions.
  EXPECT_FALSE(library.WriteFile(dir_ / "folder.GCL", &message));
  EXPECT_FALSE(message.empty());
}

TEST(GuitarChordLibrary, ShipsTheTableInBothForms) {
  CGuchLibrary builtIn;
  // An assertion that stops the test, since GetAt throws for an index past the end and the loop
  // below reads the first three records.
  ASSERT_GT(builtIn.LoadBuiltIn(), 3);
  const CGuitarChunkData expected[] = {
      WithStrings(Chord(1), {0x00, 0x13, 0x12, 0x10, 0x11, 0x10}, 0x81),
      WithStrings(Chord(1), {0x00, 0x13, 0x12, 0x10, 0x11, 0x13}, 0x01),
      WithStrings(Chord(1, "", "", "", 2), {0x20, 0x20, 0x10, 0x10, 0x11, 0x10}, 0x01),
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(builtIn.GetAt(i), expected[i]) << i;
  CGuchLibrary fallback;
  std::string message;
  // The fallback must agree with LoadBuiltIn in count, order and content, so a change to the
  // shipped table has to reach both forms.
  EXPECT_EQ(fallback.LoadFallback(&message), builtIn.GetSize());
  EXPECT_EQ(fallback.GetRecords(), builtIn.GetRecords());
  EXPECT_EQ(message, "");
}

}  // namespace

namespace {

TEST(GuitarChordLibrary, NamesADiagramByTheLibraryWithThePreferredAccidental) {
  // One fingering, shifted up the neck: the recognised diagram sits at the
  // record's lowest position.
  const uint16_t shape[] = {0x20, 0x11, 0x13, 0x13, 0x13, 0x11};
  auto record = [&](uint8_t root, uint8_t position) {
    CGuitarChunkData chord = Chord(root, "m");
    std::copy(std::begin(shape), std::end(shape), chord.strings);
    chord.baseFret = position;
    return chord;
  };
  CGuchLibrary library;
  // The order is deliberate and left unsorted, because the search walks it from the front. With
  // sharps preferred it passes the flat 0x81 and the natural 0x05 and stops at 0x41.
  library.SetRecords({record(0x81, 0x81), record(0x05, 1), record(0x41, 1), record(0x82, 2)});
  struct Case {
    bool sharp, flat;
    bool found;
    uint8_t root;
  };
  const Case cases[] = {
      {false, false, true, 0x81},  // the first match, whatever its root
      {true, false, true, 0x41},   // walks on to the first sharp root
      {false, true, true, 0x81},   // a flat first match answers at once
  };
  for (const Case& c : cases) {
    std::unique_ptr<CGuitarChordChunk> chunk(CGuitarChordChunk::CreateStandalone());
    CGuitarChunkData drawn = record(0, 1);
    chunk->SetChord(drawn);
    EXPECT_EQ(chunk->FindInLibraryByDiagram(library, c.sharp, c.flat), c.found);
    EXPECT_EQ(chunk->GetChord().root, c.root) << c.sharp << c.flat;
    EXPECT_STREQ(chunk->GetChord().quality, "m");
    EXPECT_EQ(chunk->GetChord().baseFret, 1);  // never the library's primary mark
  }
  // No flat record after a natural one: the natural root stays, not found.
  library.SetRecords({record(0x07, 1), record(0x41, 1)});
  std::unique_ptr<CGuitarChordChunk> chunk(CGuitarChordChunk::CreateStandalone());
  chunk->SetChord(record(0, 1));
  // The chunk came in with root 0, so even a false result leaves the first match's root written
  // into it.
  EXPECT_FALSE(chunk->FindInLibraryByDiagram(library, false, true));
  EXPECT_EQ(chunk->GetChord().root, 0x07);
}

}  // namespace

namespace {

class GuitarChordLibraryImport : public nv::test::ScratchDirTest {
 protected:
  GuitarChordLibraryImport() : ScratchDirTest("guitar_chord_library_import") {}
};

TEST_F(GuitarChordLibraryImport, AFailedImportLeavesTheLibraryAsItWas) {
  CGuchLibrary library;
  library.SetRecords({Chord(1), Chord(2)});
  const std::vector<CGuitarChunkData> before = library.GetRecords();
  std::vector<uint8_t> truncated = files::EncodeGcl({Chord(3), Chord(4)});
  // One missing byte is enough: the header still claims two records, and the second is now 55
  // bytes long.
  truncated.resize(truncated.size() - 1);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> bad = {
      {"foreign.GCL", GclHeader(0x62494C47, 3, 0)},
      {"newer.GCL", GclHeader(files::kMagic, 4, 0)},
      {"truncated.GCL", truncated},
      {"header.GCL", {'g', 'l', 'i', 'b'}},
  };
  for (const auto& [name, bytes] : bad) {
    ASSERT_TRUE(nv::WriteFileAtomically(dir_ / name, bytes.data(), bytes.size()));
    std::string message;
    EXPECT_EQ(library.ImportFile(dir_ / name, &message), -1) << name;
    EXPECT_EQ(library.GetRecords(), before) << name;
    // The message has to contain the file's name, so the user can tell which import failed.
    EXPECT_NE(message.find(name), std::string::npos) << name << ": " << message;
  }
  {
    std::string message;
    EXPECT_EQ(library.ImportFile(dir_ / "missing.GCL", &message), -1);
    EXPECT_EQ(library.GetRecords(), before);
    // Unlike ReadFile, an import of a missing file does report a message.
    EXPECT_FALSE(message.empty());
  }
  // Reading a file (not importing it) takes a cut-short file as empty.
  CGuchLibrary plain;
  plain.SetRecords(before);
  // The result is 0 and not -1, and the two records held before are gone, which is why an import
  // cannot simply read into the live library.
  EXPECT_EQ(plain.ReadFile(dir_ / "truncated.GCL"), 0);
  EXPECT_EQ(plain.GetSize(), 0);

  const std::vector<uint8_t> good = files::EncodeGcl({Chord(5)});
  ASSERT_TRUE(nv::WriteFileAtomically(dir_ / "good.GCL", good.data(), good.size()));
  EXPECT_EQ(library.ImportFile(dir_ / "good.GCL"), 1);
  EXPECT_EQ(library.GetAt(0), Chord(5));
}

}  // namespace
