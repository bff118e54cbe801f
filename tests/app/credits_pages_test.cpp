#include "app/credits_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CreditsScrambler, OneStepBothWaysAndControlCharactersStay) {
  std::string every;
  for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
  const std::string scrambled = nv::ScrambleCreditsText(every);
  EXPECT_NE(scrambled, every);
  EXPECT_EQ(nv::ScrambleCreditsText(scrambled), every);
  for (size_t i = 0; i < every.size(); ++i) {
    const auto in = static_cast<uint8_t>(every[i]);
    const auto out = static_cast<uint8_t>(scrambled[i]);
    // Control characters stay; the others stay out of the control range,
    // so the same step finds them again.
    if (in < 32)
      EXPECT_EQ(out, in);
    else
      EXPECT_GE(out, 32) << int(in);
  }
}

TEST(CreditsScrambler, StoredFormEscapesWhatTheStringTableWouldTake) {
  const std::string clear = "A\r\nB";
  const std::string stored = nv::StoredCreditsForm(clear);
  EXPECT_NE(stored.find("\\r\\n"), std::string::npos);
  EXPECT_EQ(stored.find('\n'), std::string::npos);
  // A character that scrambles into a backslash is doubled.
  std::string backslash(1, static_cast<char>('\\' ^ 0x1F));
  EXPECT_EQ(nv::StoredCreditsForm(backslash), "\\\\");
}

TEST(CreditsPages, SixReadablePagesFromTheStringTable) {
  for (int page = 0; page < nv::kCreditsPageCount; ++page) {
    const std::string text = nv::LoadCreditsPage(page);
    ASSERT_FALSE(text.empty()) << page;
    for (char c : text)
      EXPECT_TRUE((c >= 32 && c < 127) || c == '\r' || c == '\n') << page << " " << int(c);
  }
  EXPECT_EQ(nv::LoadCreditsPage(0).rfind("Notevander", 0), 0u);
  EXPECT_TRUE(nv::LoadCreditsPage(-1).empty());
  EXPECT_TRUE(nv::LoadCreditsPage(6).empty());
}

// Page 0 on opening; "Next" shows pages 1-5, retitles the dialog
// "Developers" with page 2 and "Music" (button "OK") with page 5, and the
// press after that closes.
TEST(CreditsPages, NextWalksTheSixPagesThenCloses) {
  nv::CCreditsPager pager;
  EXPECT_EQ(pager.Open(), 0);
  const struct {
    int page;
    uint32_t caption, button;
  } steps[] = {{1, 0, 0}, {2, 246, 0}, {3, 0, 0}, {4, 0, 0}, {5, 247, 24604}};
  for (const auto& expected : steps) {
    const nv::CCreditsPager::TStep step = pager.Next();
    EXPECT_FALSE(step.close);
    EXPECT_EQ(step.page, expected.page);
    EXPECT_EQ(step.caption, expected.caption) << expected.page;
    EXPECT_EQ(step.button, expected.button) << expected.page;
  }
  EXPECT_TRUE(pager.Next().close);
}

}  // namespace
