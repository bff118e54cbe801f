/*
 * Checks a reader of big-endian NIFF music files from raw bytes to loaded model. Most tests build
 * a file image with the fixture, sometimes damage a few bytes of it, pass it through Read or
 * ReadPath, and compare the result code, the message or the loaded pages, systems and staves.
 * Tests that look at the model keep their own CNiffRead and load it before they query it or open a
 * cursor. Damage is placed by searching the image for chunk codes, so those helpers depend on the
 * setup list coming first and the data list right behind it. Golden files from disk finish the
 * set.
 */
#include "interchange/niff/niff_read.h"

#include <gtest/gtest.h>

#include <functional>

#include "niff_fixture.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "support/test_support.h"

namespace {

using niff_fixture::Bytes;
using niff_fixture::TNiffFile;
using niff_fixture::TStaffPlan;

// Where the first chunk of LIST "data" begins: behind the RIFX header and
// the setup list.
size_t DataListAt(const Bytes& b) {
  // Offsets 12 to 15 hold the setup list's code and 16 to 19 its big-endian size. That size leaves
  // out the list's 8 header bytes and the pad byte after an odd length, so both are added below.
  const uint32_t setup =
      uint32_t(b[16]) << 24 | uint32_t(b[17]) << 16 | uint32_t(b[18]) << 8 | b[19];
  // The result is the offset of the data list's own header, so its size is at +4, its list type at
  // +8 and the first chunk inside it at +12.
  return 12 + 8 + setup + (setup & 1);
}

// Compares at every byte, not only at chunk boundaries, so a code inside a table or in chunk data
// matches too. Callers choose `from` to skip such places. Without a match the result is npos.
size_t Find(const Bytes& b, const char* code, size_t from = 0) {
  for (size_t i = from; i + 4 <= b.size(); ++i)
    if (std::equal(code, code + 4, b.begin() + long(i))) return i;
  return std::string::npos;
}

// The setup's length table names every chunk code first: the chunk itself
// is the last occurrence before the data list.
size_t LastBefore(const Bytes& b, const char* code, size_t end) {
  // Stays npos when the code does not occur before `end`. The loop needs no separate test for a
  // failed search, since npos is the largest size_t and so never below `end`.
  size_t found = std::string::npos;
  for (size_t at = Find(b, code); at < end; at = Find(b, code, at + 1)) found = at;
  return found;
}

// Overwrites four bytes in place, highest byte first, as the file stores its sizes: 0x7FFF becomes
// 00 00 7F FF. Nothing checks `at`, so the chunk searched for has to exist in the image.
void PutBe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// Pass a reader to go on querying the loaded model after the call. Without one, a local reader
// does the work and is gone on return, which is enough where only the result matters.
TNiffReadResult Read(const Bytes& bytes, CNiffRead* reader = nullptr) {
  CNiffRead own;
  CNiffRead& r = reader ? *reader : own;
  r.ReadBuffer(bytes, "song.nif");
  return r.GetResult();
}

class NiffReadFiles : public nv::test::ScratchDirTest {
 protected:
  NiffReadFiles() : ScratchDirTest("niff_read") {}
  // Goes through the disk so that ReadFile's comparison with the real file length is covered,
  // which ReadBuffer alone would not show. Each call writes the same path again. The write is
  // checked with EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  TNiffReadResult ReadPath(const Bytes& bytes) {
    const std::string path = (dir_ / "song.nif").string();
    EXPECT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
    CNiffRead reader;
    reader.ReadFile(path);
    return reader.GetResult();
  }
};

TEST_F(NiffReadFiles, FileSizeAgainstTheRifxSize) {
  const Bytes exact = niff_fixture::OneStaffFile();
  Bytes longer = exact;
  // Three extra bytes behind the RIFX chunk are accepted, while a single missing byte is a size
  // mismatch: the stored size is a lower limit for the file length, not an exact one.
  longer.insert(longer.end(), {1, 2, 3});
  Bytes shorter(exact.begin(), exact.end() - 1);
  EXPECT_EQ(ReadPath(exact).code, 0);
  EXPECT_EQ(ReadPath(longer).code, 0);
  const TNiffReadResult cut = ReadPath(shorter);
  EXPECT_EQ(cut.code, TNiffReadResult::kSizeMismatch);
  EXPECT_EQ(cut.messageId, 57360u);
  // The message has to name the file, so the path given to ReadFile must reach the message
  // arguments.
  EXPECT_NE(cut.Message().find((dir_ / "song.nif").string()), std::string::npos) << cut.Message();
}

TEST_F(NiffReadFiles, MissingFileIsReportedWithTheFileError) {
  CNiffRead reader;
  EXPECT_FALSE(reader.ReadFile((dir_ / "absent.nif").string()));
  EXPECT_EQ(reader.GetResult().code, TNiffReadResult::kFileError);
  EXPECT_FALSE(reader.GetResult().Message().empty());
}

// Each row breaks one thing, and the expected code tells which stage refused the file: the
// container, the setup list, the data list or the units.
TEST(NiffRead, ContainerAndSetupChecks) {
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    int code;
    uint32_t message;
  };
  // The byte offsets follow the layout: 3 is the last letter of RIFX, 8 the form type, 20 the
  // setup list's type, and DataListAt + 8 the data list's type. The last four rows vary the
  // standard and absolute units instead; a standard unit of 0 is refused even when absolute units
  // of 300 are given.
  const Case cases[] = {
      {"FFIN form",
       [] {
         Bytes b = niff_fixture::OneStaffFile();
         std::copy_n("FFIN", 4, b.begin() + 8);
         return b;
       },
       TNiffReadResult::kNotNiff, 57365},
      {"RIFF instead of RIFX",
       [] {
         Bytes b = niff_fixture::OneStaffFile();
         b[3] = 'F';
         return b;
       },
       TNiffReadResult::kNotNiff, 57365},
      {"12 bytes", [] { return Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 4, 'N', 'I', 'F', 'F'}; },
       TNiffReadResult::kNotNiff, 57365},
      {"no part",
       [] {
         TNiffFile file(true, "6b", 1, 300, false);
         file.Page();
         file.System();
         file.Staff();
         file.Slice(1, 0);
         return file.Write();
       },
       TNiffReadResult::kBadSetup, 57361},
      {"setup list renamed",
       [] {
         Bytes b = niff_fixture::OneStaffFile();
         std::copy_n("setq", 4, b.begin() + 20);
         return b;
       },
       TNiffReadResult::kBadSetup, 57361},
      {"data list renamed",
       [] {
         Bytes b = niff_fixture::OneStaffFile();
         std::copy_n("date", 4, b.begin() + long(DataListAt(b)) + 8);
         return b;
       },
       TNiffReadResult::kBadData, 57362},
      {"standard units 4", [] { return TNiffFile(true, "6b", 4, 300).Write(); },
       TNiffReadResult::kNoGraphics, 57364},
      {"negative absolute units", [] { return TNiffFile(true, "6b", 1, -3).Write(); },
       TNiffReadResult::kNoGraphics, 57364},
      {"no standard unit", [] { return TNiffFile(true, "6b", 0, 0).Write(); },
       TNiffReadResult::kNoGraphics, 57364},
      {"no standard unit with absolute units", [] { return TNiffFile(true, "6b", 0, 300).Write(); },
       TNiffReadResult::kNoGraphics, 57364},
  };
  for (const Case& c : cases) {
    const TNiffReadResult result = Read(c.make());
    EXPECT_EQ(result.code, c.code) << c.name;
    EXPECT_EQ(result.messageId, c.message) << c.name;
  }
}

TEST(NiffRead, VersionsAndUnits) {
  struct Case {
    const char* version;
    int standard, absolute;
    int code;
    int units;
    const char* shown;  // %2 of the version message
  };
  // The version must match 6a or 6b in either case, with nothing behind it: a trailing space is
  // already refused. Absolute units of 0 select a default that depends on the standard unit,
  // namely 300, 118 or 1 for standard units 1, 2 and 3. The last row shows that the version is cut
  // to seven characters in the message.
  const Case cases[] = {
      {"6b", 1, 300, 0, 300, ""},    {"6B", 1, 0, 0, 300, ""},
      {"6a", 2, 0, 0, 118, ""},      {"6A", 3, 0, 0, 1, ""},
      {"6b ", 1, 300, -6, 0, "6b "}, {"6c", 1, 300, -6, 0, "6c"},
      {"1.0", 1, 300, -6, 0, "1.0"}, {"6bcdefgh", 1, 300, -6, 0, "6bcdefg"},
  };
  for (const Case& c : cases) {
    TNiffFile file(true, c.version, c.standard, c.absolute);
    file.Page();
    file.System();
    file.Staff();
    file.Slice(1, 0);
    CNiffRead reader;
    const TNiffReadResult result = Read(file.Write(), &reader);
    EXPECT_EQ(result.code, c.code) << c.version;
    if (c.code == 0) EXPECT_EQ(reader.GetAbsoluteUnits(), c.units) << c.version;
    if (c.code == TNiffReadResult::kBadVersion) {
      EXPECT_EQ(result.messageId, 57363u);
      EXPECT_EQ(result.icon, unsigned(MB_ICONINFORMATION));
      // ASSERT stops the test here, because the next line would index past the end of a shorter
      // list. args counts from 0, so args[1] fills %2.
      ASSERT_EQ(result.args.size(), 2u);
      EXPECT_EQ(result.args[1], c.shown);
    }
  }
}

// Damaged sizes never let the reader past its parent or the buffer.
TEST(NiffRead, SizesRunningPastTheirParentAreABadDataSection) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    int code;
  };
  // The searches for tmsl start at the data list because the setup's length table holds the same
  // code earlier. In the tag row, 8 skips the chunk header, 5 the slice's fixed data and 1 the
  // tag's number, which leaves the tag's length byte. The page list row starts 4 bytes into the
  // data list so that it finds the next LIST and not the data list itself.
  const Case cases[] = {
      {"time slice past its staff",
       [](Bytes& b) { PutBe32(b, Find(b, "tmsl", DataListAt(b)) + 4, 0x7FFF); },
       TNiffReadResult::kBadData},
      {"tag past its chunk", [](Bytes& b) { b[Find(b, "tmsl", DataListAt(b)) + 8 + 5 + 1] = 200; },
       TNiffReadResult::kBadData},
      {"time slice without its kind byte",
       [](Bytes& b) {
         // The slice shrinks to no data: its 5 bytes and its tag become
         // padding the staff list holds after it.
         PutBe32(b, Find(b, "tmsl", DataListAt(b)) + 4, 0);
         std::copy_n("junk", 4, b.begin() + long(Find(b, "tmsl", DataListAt(b)) + 8));
         b[Find(b, "tmsl", DataListAt(b)) + 12] = 0;
       },
       TNiffReadResult::kBadData},
      {"string table without its last terminator",
       [](Bytes& b) {
         // The terminator to destroy is the table's last data byte, at the chunk's offset + 8 +
         // size - 1. The size is therefore read from the chunk itself, not from its entry in the
         // length table.
         const size_t at = LastBefore(b, "stbl", DataListAt(b));
         const uint32_t size = uint32_t(b[at + 4]) << 24 | uint32_t(b[at + 5]) << 16 |
                               uint32_t(b[at + 6]) << 8 | b[at + 7];
         b[at + 8 + size - 1] = 'x';
       },
       TNiffReadResult::kBadData},
      {"page list past the data list",
       [](Bytes& b) { PutBe32(b, Find(b, "LIST", DataListAt(b) + 4) + 4, 0x10000); },
       TNiffReadResult::kBadData},
      {"setup list past the file", [](Bytes& b) { PutBe32(b, 16, 0x100000); },
       TNiffReadResult::kBadSetup},
  };
  for (const Case& c : cases) {
    // A fresh image for each row keeps one row's damage out of the next.
    Bytes b = niff_fixture::OneStaffFile();
    c.damage(b);
    EXPECT_EQ(Read(b).code, c.code) << c.name;
  }
}

TEST(NiffRead, StaffDefaultsAndTags) {
  TNiffFile file;
  file.Page();
  file.System();
  // The first staff gives neither an id nor a line count, so it shows the defaults: 5 lines and id
  // -1. The second gives 7 and 4.
  file.Staff({100, 100, 2000, 40});
  file.Slice(1, 0);
  file.Staff({100, 300, 2000, 40, 7, 4});
  file.Slice(1, 0);
  CNiffRead reader;
  ASSERT_EQ(Read(file.Write(), &reader).code, 0);
  ASSERT_EQ(reader.Staves().size(), 2u);
  EXPECT_EQ(reader.Staves()[0].lines, 5);
  EXPECT_EQ(reader.Staves()[0].id, -1);
  EXPECT_EQ(reader.Staves()[1].lines, 4);
  EXPECT_EQ(reader.Staves()[1].id, 7);
  // Right and bottom are inclusive: 100 + 2000 - 1 = 2099 and 300 + 40 - 1 = 339. The system's
  // rectangle on the next line is the union of its two staves, so it starts at the first staff's y
  // of 100.
  EXPECT_EQ(reader.Staves()[1].rect, (TNiffRect{100, 300, 2099, 339}));
  EXPECT_EQ(reader.Systems()[0].rect, (TNiffRect{100, 100, 2099, 339}));
  EXPECT_EQ(reader.GetStaffLines(0, 0, 1), 4);
  // An index past the end yields -1 instead of a count, for the staff, the system and the page
  // alike.
  EXPECT_EQ(reader.GetStaffLines(0, 0, 2), -1);
  EXPECT_EQ(reader.GetStaffCount(0, 1), -1);
  EXPECT_EQ(reader.GetSystemCount(1), -1);
}

TEST(NiffRead, TagOf255BytesIsFollowedByItsPad) {
  // 255 is the largest value the tag's one-byte length can hold, and it is odd, so a pad byte has
  // to follow the data.
  class tag_Big : public fintag<99, 255> {};
  TNiffFile file;
  file.Page();
  file.System();
  file.Staff();
  auto* slice = file.Slice(1, 0);
  file.root.NewTag<tag_Big>(slice);
  file.root.NewTag<tag_ID>(slice)->SetValue(42);
  const Bytes b = file.Write();
  CNiffRead reader;
  ASSERT_EQ(Read(b, &reader).code, 0);
  const int c = reader.OpenCursor();
  const TNiffChunk chunk = reader.NextObject(c, 0);
  ASSERT_EQ(chunk.id, FourCC("tmsl"));
  const TNiffTag big = reader.FindTag(chunk, 99);
  const TNiffTag id = reader.FindTag(chunk, CNiffRead::kTagId);
  ASSERT_TRUE(big && id);
  // The distance is 2 bytes of tag header, 255 of data and 1 of pad. The length does not count the
  // pad, so a reader that forgot it would look for the ID tag one byte too early.
  EXPECT_EQ(id.at - big.at, 258u);
  EXPECT_EQ(reader.TagI16(id, 0), 42);
  EXPECT_FALSE(reader.FindTag(chunk, CNiffRead::kTagId, 3))
      << "a tag shorter than asked for counts as missing";
}

TEST(NiffRead, TimeSliceFallbackLayout) {
  struct Case {
    const char* name;
    int pageWidth, pageHeight;
    int systems;
    int code;
    TNiffRect second;  // the second system's staff
  };
  // W is the sum of the kind 1 slices, 600 + 400; the 30 of the kind 2 slice does not count. M is
  // half of what the page width leaves, (2000 - 1000) / 2, and H is two staves of 40. The same W
  // of 1000 does not fit the page of 900, so that row fails.
  const Case cases[] = {
      // W = 1000, M = 500, H = 80, F = 3000 - 1000 - 80 = 1920, G = 2,
      // D = 960: staves at y 500 and 500 + 40 + 960 + 960.
      {"two systems", 2000, 3000, 2, 0, {500, 2460, 1500, 2500}},
      {"a single staff has no gap", 2000, 3000, 1, TNiffReadResult::kBadData, {}},
      {"wider than the page", 900, 3000, 2, TNiffReadResult::kBadData, {}},
  };
  for (const Case& c : cases) {
    TNiffFile file;
    file.Page(c.pageWidth, c.pageHeight);
    for (int s = 0; s < c.systems; ++s) {
      file.System();
      // The final false leaves the staff without a placement of its own, which forces the reader
      // to derive the layout from its time slices.
      file.Staff({0, 0, 0, 0, -2, -1, false});
      file.Slice(1, 600, 40);
      file.Slice(2, 30, 0);
      file.Slice(1, 400, 40);
    }
    CNiffRead reader;
    ASSERT_EQ(Read(file.Write(), &reader).code, c.code) << c.name;
    // Staves() runs on across systems, so index 1 is the second system's only staff. Derived
    // rectangles end at start + size, 500 + 1000 = 1500 and 2460 + 40 = 2500, without the -1 of
    // placed staves.
    if (c.code == 0) EXPECT_EQ(reader.Staves()[1].rect, c.second) << c.name;
  }
  // A time slice without placement leaves too little to place the staff.
  TNiffFile file;
  file.Page();
  file.System();
  file.Staff({0, 0, 0, 0, -2, -1, false});
  // The chunk is created directly because the fixture's Slice would also give it a placement.
  file.root.NewChunk<chk_TimeSlice>()->SetKind(1);
  EXPECT_EQ(Read(file.Write()).code, TNiffReadResult::kNoGraphics);
}

TEST(NiffRead, PageFixUps) {
  struct Case {
    const char* name;
    int width, height;
    int staffY;
    int fixedWidth, fixedHeight;
  };
  // In the second row the staff ends at 2200 + 39 = 2239, below a height of 2000 but within the
  // width of 2550, so width and height are swapped. Swapping cannot help a square page: the staff
  // ends at 2519, and the height grows to 2519 + 78 + 1 = 2598 while the width stays.
  const Case cases[] = {
      {"fits", 2550, 3300, 100, 2550, 3300},
      {"landscape content on a portrait page", 2550, 2000, 2200, 2000, 2550},
      {"square page grows downwards", 2500, 2500, 2480, 2500, 2480 + 39 + 2 * 39 + 1},
  };
  for (const Case& c : cases) {
    TNiffFile file;
    file.Page(c.width, c.height);
    file.System();
    file.Staff({100, c.staffY, 1000, 40});
    file.Slice(1, 0);
    CNiffRead reader;
    ASSERT_EQ(Read(file.Write(), &reader).code, 0) << c.name;
    EXPECT_EQ(reader.Pages()[0].width, c.fixedWidth) << c.name;
    EXPECT_EQ(reader.Pages()[0].height, c.fixedHeight) << c.name;
  }
}

TEST(NiffRead, CursorsSeekAndWalk) {
  TNiffFile file;
  for (int p = 0; p < 2; ++p) {
    file.Page();
    for (int s = 0; s < 3; ++s) {
      file.System();
      for (int k = 0; k < 2; ++k) {
        // Page, system and staff index together give each staff a different id, so a single
        // GetStaffId call shows where a cursor really stands.
        file.Staff({100, 100 + 300 * s + 100 * k, 2000, 40, 10 * p + 3 * s + k});
        file.Slice(1, 0);
        file.Slice(2, 50);
      }
    }
  }
  CNiffRead reader;
  ASSERT_EQ(Read(file.Write(), &reader).code, 0);
  const int c = reader.OpenCursor();
  ASSERT_EQ(c, 0);
  // As a seek argument, -1 means last, -2 next, -3 previous and -4 unset, while 0 and up is an
  // index. Negative results are a separate set: -1 for no such neighbour or now unset, -2 for a
  // bad cursor, -4 for an index out of range. The same number can thus mean different things going
  // in and coming out.
  EXPECT_EQ(reader.SeekSystem(c, -2), 0) << "an unset page is taken as the first";
  EXPECT_EQ(reader.GetPageIndex(c), 0);
  EXPECT_EQ(reader.SeekSystem(c, -2), 1);
  EXPECT_EQ(reader.SeekSystem(c, -1), 2);
  EXPECT_EQ(reader.SeekSystem(c, -2), -1) << "no next system";
  EXPECT_EQ(reader.GetSystemIndex(c), 2) << "a failed seek leaves the cursor";
  EXPECT_EQ(reader.SeekSystem(c, -3), 1);
  EXPECT_EQ(reader.SeekSystem(c, 3), -4);
  EXPECT_EQ(reader.SeekStaff(c, -3), 1) << "previous from unset is the last";
  EXPECT_EQ(reader.GetStaffId(c), 3 + 1);
  EXPECT_EQ(reader.SeekPage(c, -2), 1);
  EXPECT_EQ(reader.GetSystemIndex(c), -1) << "moving a page resets the system";
  // The page move left the system unset, so seeking a staff takes the first system of page 1,
  // which makes the id 10 + 0 + 0.
  EXPECT_EQ(reader.SeekStaff(c, 0), 0);
  EXPECT_EQ(reader.GetStaffId(c), 10);
  EXPECT_EQ(reader.SeekPage(c, -4), -1);
  EXPECT_EQ(reader.GetPageIndex(c), -1);

  // The walk of a staff: header, measure start, time slice, end.
  EXPECT_EQ(reader.NextObject(c).id, FourCC("sthd"));
  EXPECT_EQ(reader.NextObject(c).id, FourCC("tmsl"));
  // Cloned after the first of two slices, so both cursors have the second one ahead. The original
  // then runs to the end without moving the clone.
  const int copy = reader.CloneCursor(c);
  EXPECT_EQ(reader.NextObject(c).id, FourCC("tmsl"));
  EXPECT_FALSE(reader.NextObject(c));
  EXPECT_EQ(reader.NextObject(copy).id, FourCC("tmsl")) << "a clone walks on its own";
  EXPECT_EQ(reader.NextObject(c, 0).id, FourCC("tmsl")) << "a restart passes over the header";
  int32_t x = -1, y = -1;
  EXPECT_TRUE(reader.GetAbsPlacement(c, &x, &y));
  // An x of 0 belongs to the first slice, the second being at 50, so this also confirms that the
  // restart went back to the beginning.
  EXPECT_EQ(x, 0);
  // -4 clears the current object, after which there is nothing left to take a placement from.
  EXPECT_FALSE(reader.NextObject(c, -4));
  EXPECT_FALSE(reader.GetAbsPlacement(c, &x, &y));

  // Eight cursors at most; closing frees a slot.
  std::vector<int> open;
  // Slots 0 and 1 are held by c and its clone. The loop fills the rest in rising order, so the
  // last one opened is 7.
  for (int i = 2; i < CNiffRead::kCursorCount; ++i) open.push_back(reader.OpenCursor());
  EXPECT_EQ(open.back(), 7);
  EXPECT_EQ(reader.OpenCursor(), -3);
  EXPECT_EQ(reader.CloneCursor(c), -3);
  EXPECT_EQ(reader.CloseCursor(3), 0);
  EXPECT_EQ(reader.CloseCursor(3), -2);
  // Fills the freed slot, so every slot is taken again. CloneCursor(-1) below still answers -2 and
  // not -3, which means the source cursor is checked before a free slot is looked for.
  EXPECT_EQ(reader.OpenCursor(), 3);
  EXPECT_EQ(reader.SeekPage(9, 0), -2);
  EXPECT_EQ(reader.CloneCursor(-1), -2);
}

TEST(NiffRead, StringsStayInsideTheTable) {
  TNiffFile file;
  const int64_t hello = file.String("hello");
  file.Page();
  file.System();
  file.Staff();
  file.Slice(1, 0);
  CNiffRead reader;
  ASSERT_EQ(Read(file.Write(), &reader).code, 0);
  EXPECT_EQ(reader.GetString(hello), "hello");
  // A string is addressed by its byte offset in the table, so an offset into the middle yields the
  // rest of that string. Offsets before or behind the table give an empty string.
  EXPECT_EQ(reader.GetString(hello + 2), "llo");
  EXPECT_EQ(reader.GetString(-1), "");
  EXPECT_EQ(reader.GetString(1 << 20), "");
  EXPECT_EQ(CNiffRead::ChunkKind(FourCC("pghd")), 1);
  EXPECT_EQ(CNiffRead::ChunkKind(FourCC("user")), 40);
  EXPECT_EQ(CNiffRead::ChunkKind(FourCC("stfg")), 0);
}

TEST(NiffRead, GoldenFilesLoad) {
  for (const char* name : {"directions", "grand-staff", "measures", "notes", "signatures"}) {
    Bytes bytes;
    // A golden file that cannot be read ends the whole test, whereas a failed check on a loaded
    // one still lets the remaining files run.
    ASSERT_TRUE(nv::ReadWholeFile(std::string(NV_TEST_DATA_DIR) + "/niff/" + name + ".nif", bytes))
        << name;
    CNiffRead reader;
    EXPECT_EQ(Read(bytes, &reader).code, 0) << name;
    EXPECT_TRUE(reader.IsLongVariant()) << name;
    EXPECT_GT(reader.Staves().size(), 0u) << name;
  }
}

}  // namespace
