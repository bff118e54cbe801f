/*
 * Checks the binary format of a page layout library and the rules for loading and saving it. A
 * hand-written byte string is compared with the encoder's output and then given to the reader, so
 * both directions are held to fixed bytes and not merely to each other. Reading answers with a
 * status and a list of layouts; unusable input changes the status while the list still holds the
 * 24 presets. The file test works in a scratch folder, where later expectations rely on the file
 * saved earlier.
 */
#include "dialogs/page_templates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/test_support.h"

namespace {

std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> bytes;
  // Digits must come in whole pairs, with spaces only between pairs: the loop steps two characters
  // at a time and looks for the terminator only between bytes.
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return bytes;
}

TPageFormat Small() {
  TPageFormat f;
  f.width = 0x01020304;
  f.height = 0x11;
  f.topMargin = 1;
  f.bottomMargin = 2;
  f.leftMargin = 3;
  f.rightMargin = 4;
  f.paper = TPageFormat::kCustom;
  f.orientation = TPageFormat::kLandscape;
  f.name = "Ab";
  f.role = TPageFormat::kRoleLeft;
  f.extraTop = 5;
  f.extraBottom = -1;
  return f;
}

constexpr const char* kGolden =
    "0007 56455220303037 01"  // "VER 007", one layout
    "01020304 00000011 00000001 00000002 00000003 00000004 03 01 0002 4162 02 00000005 FFFFFFFF";

TEST(PageTemplates, GoldenBytesAndRoundTrip) {
  EXPECT_EQ(nv::EncodePageTemplates({Small()}), Hex(kGolden));
  const nv::TPageTemplates read = nv::ReadPageTemplates(Hex(kGolden));
  EXPECT_EQ(read.status, nv::TPageTemplates::kLoaded);
  ASSERT_EQ(read.layouts.size(), 1u);
  EXPECT_TRUE(read.layouts[0] == Small());
  EXPECT_EQ(read.layouts[0].role, TPageFormat::kRoleLeft);

  const std::vector<TPageFormat> presets = nv::DefaultPageTemplates();
  ASSERT_EQ(presets.size(), 24u);
  const nv::TPageTemplates again = nv::ReadPageTemplates(nv::EncodePageTemplates(presets));
  EXPECT_EQ(again.status, nv::TPageTemplates::kLoaded);
  EXPECT_EQ(again.layouts, presets);
}

// A file that is not ours, or not whole, yields the presets and is marked
// so that it is not replaced without asking; nothing is read past its end.
TEST(PageTemplates, ForeignShortAndOverlongFilesGiveThePresets) {
  const std::vector<uint8_t> golden = Hex(kGolden);
  std::vector<std::vector<uint8_t>> cases = {
      {},
      Hex("0007 56455220303036 00"),  // another version
      Hex("0006 564552203030 00"),
  };
  // The golden file has a 10-byte header: 2 bytes of length, 7 of version text and the layout
  // count at offset 9. A cut at 9 loses the count, 10 keeps a count of 1 with no layout behind it,
  // and 40 ends just before the role byte.
  for (size_t cut : {1u, 5u, 9u, 10u, 20u, 40u})
    cases.emplace_back(golden.begin(), golden.begin() + cut);
  cases.push_back(golden);
  cases.back().push_back(0);
  std::vector<uint8_t> counted = golden;
  counted[9] = 2;  // says two layouts, holds one
  cases.push_back(counted);
  for (const auto& bytes : cases) {
    const nv::TPageTemplates read = nv::ReadPageTemplates(bytes);
    EXPECT_EQ(read.status, nv::TPageTemplates::kForeign) << bytes.size();
    EXPECT_EQ(read.layouts.size(), 24u);
  }
  const nv::TPageTemplates empty = nv::ReadPageTemplates(Hex("0007 56455220303037 00"));
  EXPECT_EQ(empty.status, nv::TPageTemplates::kLoaded);
  EXPECT_TRUE(empty.layouts.empty());
}

struct PageTemplatesFile : nv::test::ScratchDirTest {
  PageTemplatesFile() : ScratchDirTest("page_templates") {}
};

TEST_F(PageTemplatesFile, MissingFileTooManyLayoutsAndWriteFailures) {
  const std::filesystem::path path = dir_ / "pages.nvp";
  EXPECT_EQ(nv::LoadPageTemplates(path).status, nv::TPageTemplates::kMissing);
  EXPECT_EQ(nv::LoadPageTemplates(path).layouts.size(), 24u);

  ASSERT_EQ(nv::SavePageTemplates(path, {Small()}), nv::PageTemplatesSave::kSaved);
  EXPECT_EQ(nv::LoadPageTemplates(path).status, nv::TPageTemplates::kLoaded);
  // The 256th layout cannot be counted: nothing is written rather than a
  // library that silently loses layouts.
  const std::vector<TPageFormat> many(nv::kMaxPageTemplates + 1, Small());
  EXPECT_TRUE(nv::EncodePageTemplates(many).empty());
  EXPECT_EQ(nv::SavePageTemplates(path, many), nv::PageTemplatesSave::kTooMany);
  // The refused save left the earlier file alone, so its single layout still loads.
  EXPECT_EQ(nv::LoadPageTemplates(path).layouts.size(), 1u);
  EXPECT_EQ(nv::EncodePageTemplates(std::vector<TPageFormat>(255, Small()))[9], 255);
  // A folder that does not exist cannot take the file.
  EXPECT_EQ(nv::SavePageTemplates(dir_ / "none" / "pages.nvp", {Small()}),
            nv::PageTemplatesSave::kWriteFailed);
}

// Both the position and the paper decide. Index 3 with a standard paper is fixed while index 4 is
// editable; a custom paper is editable even at index 0, but not at -1.
TEST(PageTemplates, DefaultLayoutsOfStandardPapersAreFixed) {
  const struct {
    int index;
    int32_t paper;
    bool editable;
  } cases[] = {
      {-1, TPageFormat::kA4, false},    {0, TPageFormat::kA4, false},
      {3, TPageFormat::kLetter, false}, {4, TPageFormat::kLegal, true},
      {0, TPageFormat::kCustom, true},  {-1, TPageFormat::kCustom, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nv::CanEditOrRemoveLayout(c.index, c.paper), c.editable) << c.index << " " << c.paper;
}

}  // namespace
