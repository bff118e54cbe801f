/*
 * Checks TPageFormatList, which holds a layout kind, a paper and orientation, four position
 * formats and a list of recognised pages, and picks from these the format of a given page. The
 * kinds that go by position choose among the four formats, while From Recognition and Center on
 * Page draw on the recognised pages. Many tests give formats telling names or widths, so that the
 * one handed back shows where it came from. The last tests cover the written form, its older short
 * form and a page count that cannot be true.
 */
#include "model/page_format_list.h"

#include <gtest/gtest.h>

#include "platform/string_table.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

TPageFormat Preset(int row) {
  TPageFormat f;
  f.SetFromPreset(row);
  return f;
}

TPageFormat Named(const std::string& name, int32_t width = 77724) {
  TPageFormat f;
  f.name = name;
  f.width = width;
  return f;
}

// A list whose four position formats and recognised pages can be told apart.
TPageFormatList MarkedList() {
  TPageFormatList list;
  for (int i = 0; i < TPageFormatList::kPositionCount; ++i)
    list.SetPositionFormat(i, Named("position " + std::to_string(i)));
  // The recognised pages go in without names because the list numbers them itself, as "Recognized
  // page 1" and "Recognized page 2"; the widths tell them apart as well.
  list.AddRecognizedPage(Named("", 1000));
  list.AddRecognizedPage(Named("", 2000));
  return list;
}

TEST(PageFormatList, LayoutKindNames) {
  const char* names[] = {
      "From Recognition",        "Loose Leaf",    "Loose Leaf with Header Page", "Facing",
      "Facing with Header Page", "Center on Page"};
  for (int kind = 0; kind < TPageFormatList::kLayoutKindCount; ++kind)
    EXPECT_EQ(nv::LoadResString(TPageFormatList::LayoutKindNameId(kind)), names[kind]);
  // One past the last kind and one below the first both give 0 instead of a string id.
  EXPECT_EQ(TPageFormatList::LayoutKindNameId(6), 0u);
  EXPECT_EQ(TPageFormatList::LayoutKindNameId(-1), 0u);
}

TEST(PageFormatList, DefaultsTakeThePaperGroupOfThePresets) {
  struct Case {
    int32_t paper, orientation;
    int rows[4];  // centred, header, left, right
  };
  // The preset rows do not follow the paper codes: paper 1 starts at row 0, paper 0 at row 4 and
  // paper 2 at row 8, and landscape adds 12. Inside a group the header row comes before the
  // centred one, so paper 0 in landscape has its header at 16 and its centred format at 17.
  const Case cases[] = {
      {0, 0, {5, 4, 6, 7}},     {1, 0, {1, 0, 2, 3}},     {2, 0, {9, 8, 10, 11}},
      {0, 1, {17, 16, 18, 19}}, {1, 1, {13, 12, 14, 15}}, {2, 1, {21, 20, 22, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paper << "/" << c.orientation);
    TPageFormatList list;
    // Starting from another kind shows that SetDefaults puts the layout back to Loose Leaf.
    list.SetLayoutKind(TPageFormatList::kFacing);
    list.SetDefaults(c.paper, c.orientation);
    EXPECT_EQ(list.GetLayoutKind(), TPageFormatList::kLooseLeaf);
    EXPECT_EQ(list.GetPaper(), c.paper);
    EXPECT_EQ(list.GetOrientation(), c.orientation);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(list.GetPositionFormat(i), Preset(c.rows[i])) << "position " << i;
      EXPECT_EQ(list.GetPositionFormat(i).role, TPageFormat::kRoleNotSet);
    }
  }
}

TEST(PageFormatList, DefaultsOutsideThePresetsLeaveThePositionFormats) {
  for (auto [paper, orientation] : {std::pair{3, 0}, {0, 2}, {-1, 0}}) {
    TPageFormatList list = MarkedList();
    list.SetDefaults(paper, orientation);
    EXPECT_EQ(list.GetLayoutKind(), TPageFormatList::kLooseLeaf);
    // The paper is stored as given even though no preset group belongs to it, and the layout kind
    // is still reset; the position formats stay as they were.
    EXPECT_EQ(list.GetPaper(), paper);
    EXPECT_EQ(list.GetPositionFormat(2).name, "position 2");
  }
}

TEST(PageFormatList, ConstructionReadsTheDefaultPaperOptions) {
  nv::SetPageFormatOptionReader([](int) { return 1; });  // A4, landscape
  const TPageFormatList list;
  // The reader is shared by all lists, so it is taken out as soon as the list is built. That list
  // keeps the values it read during construction.
  nv::SetPageFormatOptionReader(nullptr);
  EXPECT_EQ(list.GetPaper(), TPageFormat::kA4);
  EXPECT_EQ(list.GetOrientation(), TPageFormat::kLandscape);
  EXPECT_EQ(list.GetPositionFormat(0), Preset(13));
  EXPECT_EQ(list.GetRecognizedPageCount(), 0);

  const TPageFormatList letter;  // without the settings every option reads 0
  EXPECT_EQ(letter.GetPositionFormat(0), Preset(5));
}

TEST(PageFormatList, SetPositionFormatGivesTheRoleOfThePosition) {
  TPageFormatList list;
  TPageFormat f = Preset(3);
  f.role = TPageFormat::kRoleNotSet;
  list.SetPositionFormat(TPageFormatList::kRight, f);
  // The stored copy has a role and f has none, yet the two compare equal: the comparison leaves
  // the role out. A test that cares about the role therefore has to check it separately, as the
  // next line does.
  EXPECT_EQ(list.GetPositionFormat(3), f);
  EXPECT_EQ(list.GetPositionFormat(3).role, TPageFormat::kRoleRight);
  // Position 4 is one past the last, and the call must leave all four formats untouched.
  list.SetPositionFormat(4, Named("out of range"));
  for (int i = 0; i < 4; ++i) EXPECT_NE(list.GetPositionFormat(i).name, "out of range");
}

TEST(PageFormatList, PositionKindsChooseTheFormatOfEachPage) {
  struct Case {
    int32_t kind;
    int page;
    const char* name;
  };
  // Kind 3 alternates left and right from page 0. Kind 4 spends page 0 on the header format, which
  // moves the alternation on by one: page 1 is left, page 2 right and page 3 left again. Kind 2
  // has the header once and the centred format from then on.
  const Case cases[] = {
      {1, 0, "position 0"},
      {1, 7, "position 0"},
      {2, 0, "position 1"},
      {2, 1, "position 0"},
      {2, 2, "position 0"},
      {3, 0, "position 2"},
      {3, 1, "position 3"},
      {3, 2, "position 2"},  // starts on a left page
      {4, 0, "position 1"},
      {4, 1, "position 2"},
      {4, 2, "position 3"},
      {4, 3, "position 2"},
      {0, 0, "Recognized page 1"},
      {0, 1, "Recognized page 2"},
      {0, 5, "Recognized page 2"},  // past the last recognised page
      {9, 0, ""},                   // unknown kind: a new format
  };
  TPageFormatList list = MarkedList();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " page " << c.page);
    list.SetLayoutKind(c.kind);
    EXPECT_EQ(list.GetPageFormat(c.page).name, c.name);
  }
}

TEST(PageFormatList, FromRecognitionHandsOnExtrasUnapplied) {
  TPageFormatList list;
  list.SetLayoutKind(TPageFormatList::kFromRecognition);
  TPageFormat page;
  page.extraTop = 500;
  list.AddRecognizedPage(page);
  // The margin of a new format comes back unchanged and the 500 stays in extraTop, so the caller
  // still has to apply it. Center on Page differs: it adds the extras to the margins itself.
  EXPECT_EQ(list.GetPageFormat(0).topMargin, 4572);
  EXPECT_EQ(list.GetPageFormat(0).extraTop, 500);
}

TEST(PageFormatList, RecognitionKindsWithoutRecognisedPagesGiveANewFormat) {
  TPageFormatList list;
  // Both kinds use the last recognised page for numbers past the end. Without any page there is
  // nothing to fall back on, and page 3 gets a new format.
  for (int32_t kind : {TPageFormatList::kFromRecognition, TPageFormatList::kCenterOnPage}) {
    list.SetLayoutKind(kind);
    EXPECT_EQ(list.GetPageFormat(3), TPageFormat());
  }
}

TEST(PageFormatList, CenterOnPageFitsTheRecognisedPageToThePaper) {
  TPageFormat scanned;  // Letter portrait with 0.75 in margins
  scanned.topMargin = scanned.bottomMargin = scanned.leftMargin = scanned.rightMargin = 6858;
  scanned.extraTop = 100;
  scanned.extraBottom = 200;
  TPageFormatList list;
  list.AddRecognizedPage(scanned);
  list.SetLayoutKind(TPageFormatList::kCenterOnPage);

  list.SetPaper(TPageFormat::kA4);
  list.SetOrientation(TPageFormat::kLandscape);
  // Page 4 lies past the only recognised page and is fitted from that same page, so both numbers
  // must give equal results.
  for (int page : {0, 4}) {
    const TPageFormat f = list.GetPageFormat(page);
    EXPECT_EQ(f.width, 106920);
    EXPECT_EQ(f.height, 75600);
    EXPECT_EQ(f.leftMargin, 21456);  // 6858 + (106920 - 77724) / 2
    EXPECT_EQ(f.rightMargin, 21456);
    // The paper is lower than the scan, so half the difference, -12492, takes the margin below
    // zero, and it is not cut off at 0.
    EXPECT_EQ(f.topMargin, -5634 + 100);  // 6858 + (75600 - 100584) / 2, then the extras
    EXPECT_EQ(f.bottomMargin, -5634 + 200);
    EXPECT_EQ(f.paper, TPageFormat::kA4);
    EXPECT_EQ(f.orientation, TPageFormat::kLandscape);
  }

  list.SetPaper(TPageFormat::kLegal);
  list.SetOrientation(TPageFormat::kPortrait);
  const TPageFormat f = list.GetPageFormat(0);
  EXPECT_EQ(f.width, 77724);
  EXPECT_EQ(f.height, 128016);
  // Legal is as wide as the scan, so the side margins gain nothing and only the difference in
  // height is shared out.
  EXPECT_EQ(f.leftMargin, 6858);
  EXPECT_EQ(f.topMargin, 20574 + 100);  // (128016 + 13716 - 100584) / 2
  EXPECT_EQ(f.bottomMargin, 20574 + 200);
  // The part's own list is not changed.
  EXPECT_EQ(list.GetLastRecognizedPage().width, 77724);
  EXPECT_EQ(list.GetLastRecognizedPage().topMargin, 6858);
}

TEST(PageFormatList, NextPageFormatFollowsThePageOrder) {
  TPageFormatList list = MarkedList();
  list.SetLayoutKind(TPageFormatList::kFacingWithHeader);
  list.ResetPageCounter();
  EXPECT_EQ(list.NextPageFormat().name, "position 1");
  EXPECT_EQ(list.NextPageFormat().name, "position 2");
  EXPECT_EQ(list.NextPageFormat().name, "position 3");
  // Without this reset the next call would be for page 3 and give the left format, "position 2",
  // instead of the header.
  list.ResetPageCounter();
  EXPECT_EQ(list.NextPageFormat().name, "position 1");
}

TEST(PageFormatList, RecognisedPagesAreNamedAndAppended) {
  TPageFormatList list = MarkedList();
  list.AddRecognizedPage(Named("scan", 3000));
  ASSERT_EQ(list.GetRecognizedPageCount(), 3);
  // The name passed in, "scan", gives way to the number of the page in the list.
  EXPECT_EQ(list.GetLastRecognizedPage().name, "Recognized page 3");
  EXPECT_EQ(list.GetLastRecognizedPage().width, 3000);

  TPageFormatList other;
  other.AddRecognizedPage(Named("", 4000));
  list.AppendRecognizedPages(other);
  // Source and target are the same list here, so the pages to copy must be settled before it
  // grows; a loop running to the end of the source would never finish. The count goes from 3 to 4
  // with the other list, then to 8.
  list.AppendRecognizedPages(list);  // joining a part with itself doubles it
  ASSERT_EQ(list.GetRecognizedPageCount(), 8);
  EXPECT_EQ(list.GetRecognizedPages()[3].name, "Recognized page 1");  // names kept
  EXPECT_EQ(list.GetRecognizedPages()[3].width, 4000);
  EXPECT_EQ(list.GetRecognizedPages()[7].width, 4000);

  list.ResizeRecognizedPages(1);
  EXPECT_EQ(list.GetLastRecognizedPage().width, 1000);
  // Growing again adds a new format and does not bring back the page of width 2000 that the
  // shrinking cut off.
  list.ResizeRecognizedPages(2);
  EXPECT_EQ(list.GetLastRecognizedPage(), TPageFormat());
}

TEST(PageFormatList, ExtrasLengthenTheRecognisedPagesWithCopiesOfTheLast) {
  TPageFormatList list = MarkedList();
  // Page 5 needs six entries and the list has two, so entries 2 to 5 become copies of entry 1,
  // name included. The extra then goes to entry 5 alone.
  list.AddExtraTop(5, 360);
  ASSERT_EQ(list.GetRecognizedPageCount(), 6);
  for (int i = 2; i < 6; ++i) {
    EXPECT_EQ(list.GetRecognizedPages()[i].name, "Recognized page 2");
    EXPECT_EQ(list.GetRecognizedPages()[i].width, 2000);
  }
  EXPECT_EQ(list.GetRecognizedPages()[5].extraTop, 360);
  EXPECT_EQ(list.GetRecognizedPages()[4].extraTop, 0);
  list.AddExtraBottom(0, -10);
  // Extras add up over calls and may be negative.
  list.AddExtraBottom(0, -10);
  EXPECT_EQ(list.GetRecognizedPages()[0].extraBottom, -20);
  EXPECT_EQ(list.GetRecognizedPageCount(), 6);

  // With no last page to copy, the calls add nothing, not even for page 0.
  TPageFormatList empty;
  empty.AddExtraTop(3, 360);
  empty.AddExtraBottom(0, 360);
  EXPECT_EQ(empty.GetRecognizedPageCount(), 0);
}

TEST(PageFormatList, VazFormRoundTrips) {
  TPageFormatList list = MarkedList();
  list.SetLayoutKind(TPageFormatList::kFacingWithHeader);
  list.SetPaper(TPageFormat::kLegal);
  list.SetOrientation(TPageFormat::kLandscape);
  // This also adds a third recognised page, and its extra is a value that the short form has no
  // place for.
  list.AddExtraTop(2, 77);
  CVazWriter writer;
  list.Write(writer);
  // The kind is found in byte 1 because numbers are written with the high byte first.
  EXPECT_EQ(writer.Bytes()[1], TPageFormatList::kFacingWithHeader);  // u16 kind first

  CVazReader reader(writer, nullptr);
  TPageFormatList read;
  // Four pages are more than the three that were written, so any left in place would show up as a
  // surplus: Read has to replace the pages, not append to them.
  read.AddRecognizedPage(Named("dropped"));
  read.AddRecognizedPage(Named("dropped"));
  read.AddRecognizedPage(Named("dropped"));
  read.AddRecognizedPage(Named("dropped"));
  read.Read(reader);
  EXPECT_FALSE(reader.Failed());
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(read.GetLayoutKind(), TPageFormatList::kFacingWithHeader);
  EXPECT_EQ(read.GetPaper(), TPageFormat::kLegal);
  EXPECT_EQ(read.GetOrientation(), TPageFormat::kLandscape);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(read.GetPositionFormat(i), list.GetPositionFormat(i));
    EXPECT_EQ(read.GetPositionFormat(i).role, i);
  }
  EXPECT_EQ(read.GetRecognizedPages(), list.GetRecognizedPages());

  // Comparing the bytes of a second write covers the stored fields without resting on the equality
  // of formats, which ignores the role.
  CVazWriter again;
  read.Write(again);
  EXPECT_EQ(again.Bytes(), writer.Bytes());
}

// A version-517 part holds its page formats in the short form.
TEST(PageFormatList, OldVersionReadsEveryFormatInTheShortForm) {
  CVazWriter writer;
  // The list opens with the layout kind, 0 for From Recognition, and the paper, 1 for A4, each as
  // a u16.
  writer.WriteU16(0);
  writer.WriteU16(1);
  writer.WriteU16(0);
  // Writes one format by hand in the order the reader expects. It has no field for the extras, so
  // a page read from it ends up with extraTop 0.
  auto shortForm = [&](int32_t width, const char* name) {
    writer.WriteI32(width);
    writer.WriteI32(106920);
    for (int i = 0; i < 4; ++i) writer.WriteU16(6858);
    writer.WriteU8(1);
    writer.WriteU8(0);
    writer.WriteStdString(name);
    writer.WriteU8(5);
  };
  // Each position gets its own width, so 75603 at position 3 shows that the formats were read in
  // order.
  for (int i = 0; i < 4; ++i) shortForm(75600 + i, "pos");
  writer.WriteU32(2);
  shortForm(1, "Recognized page 1");
  shortForm(2, "Recognized page 2");

  CVazReader reader(std::vector<uint8_t>(writer.Bytes()), nullptr);
  // Read goes by the version of the reader to choose the form, so it must be set before the call.
  reader.SetVersion(517);
  TPageFormatList list;
  list.Read(reader);
  EXPECT_FALSE(reader.Failed());
  // Reaching the end exactly shows that each format took up its full length, its closing byte
  // included.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(list.GetLayoutKind(), TPageFormatList::kFromRecognition);
  EXPECT_EQ(list.GetPaper(), TPageFormat::kA4);
  EXPECT_EQ(list.GetPositionFormat(3).width, 75603);
  EXPECT_EQ(list.GetPositionFormat(3).leftMargin, 6858);
  ASSERT_EQ(list.GetRecognizedPageCount(), 2);
  EXPECT_EQ(list.GetRecognizedPages()[1].width, 2);
  EXPECT_EQ(list.GetRecognizedPages()[1].extraTop, 0);
}

TEST(PageFormatList, CraftedPageCountFailsTheReaderWithoutAllocating) {
  CVazWriter writer;
  TPageFormatList().Write(writer);
  std::vector<uint8_t> bytes = writer.Bytes();
  // The count is the last field of a list without recognised pages.
  for (size_t i = bytes.size() - 4; i < bytes.size(); ++i) bytes[i] = 0xFF;
  // The extra bytes leave data after the count, so it is the count that must be refused:
  // 0xFFFFFFFF pages cannot fit into 100 bytes.
  bytes.resize(bytes.size() + 100);
  CVazReader reader(bytes, nullptr);
  TPageFormatList list;
  list.Read(reader);
  EXPECT_TRUE(reader.Failed());
  // A failed reader also reports its end, so AtEnd in the tests above proves a full read only
  // together with Failed being false.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(list.GetRecognizedPageCount(), 0);
}

}  // namespace
