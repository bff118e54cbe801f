/*
 * Checks how a glossary text becomes entries of language, term and definition, and how those
 * entries are looked up again. Parse goes line by line with a current language, which starts as
 * Italian and changes at an @ line that names a known one; the lookups then match terms without
 * regard to case. Load fills the same kind of list from a file's bytes and turns them into UTF-8
 * on the way.
 */
#include "dialogs/expression_list.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using Language = TExpressionLanguage;

TEST(ExpressionList, ReadsLanguagesTermsAndDefinitions) {
  CExpressionList list;
  list.Parse(
      "before any directive|Italian by default\n"
      "@ENGLISH\r\n"
      "slowly|at a slow pace\n"
      "@latin\n"  // no such language: nothing changes
      "briskly|quick\n"
      "   @italian   \n"
      "abc\n"  // shorter than four characters
      "adagio|slow\n"
      "presto\n"                // no bar: the whole line defines an empty term
      "  largo | very slow \n"  // only the line's ends are trimmed
      "@German\n"
      "langsam|slow\n"
      "@french\n"
      "lent|slow|really\n");  // the first bar splits
  const std::vector<TExpressionEntry> expected = {
      {Language::kItalian, "before any directive", "Italian by default"},
      {Language::kEnglish, "slowly", "at a slow pace"},
      {Language::kEnglish, "briskly", "quick"},
      {Language::kItalian, "adagio", "slow"},
      {Language::kItalian, "", "presto"},
      {Language::kItalian, "largo ", " very slow"},
      {Language::kGerman, "langsam", "slow"},
      {Language::kFrench, "lent", "slow|really"},
  };
  EXPECT_EQ(list.GetEntries(), expected);
  // Terms keep the text's order and are gathered across sections: the line before @ENGLISH and
  // those after @italian form one list, with the empty term of "presto" among them.
  EXPECT_EQ(list.TermsOf(Language::kItalian),
            (std::vector<std::string>{"before any directive", "adagio", "", "largo "}));
  EXPECT_EQ(list.TermsOf(Language::kEnglish), (std::vector<std::string>{"slowly", "briskly"}));

  struct Case {
    const char* text;
    Language language;
    const char* definition;
  };
  const Case cases[] = {
      {"adagio", Language::kItalian, "slow"},           {"ADAGIO", Language::kItalian, "slow"},
      {"Slowly", Language::kEnglish, "at a slow pace"}, {"langsam", Language::kGerman, "slow"},
      {"no such term", Language::kItalian, ""},
  };
  // An unknown term reads as Italian with an empty definition, so LanguageOf alone cannot tell it
  // from a real Italian term.
  for (const Case& c : cases) {
    EXPECT_EQ(list.LanguageOf(c.text), c.language) << c.text;
    EXPECT_EQ(list.DefinitionOf(c.text), c.definition) << c.text;
  }
}

TEST(ExpressionList, CutsOverlongLinesAndGoesOn) {
  CExpressionList list;
  list.Parse("long|" + std::string(3000, 'x') + "\nshort|y\n");
  ASSERT_EQ(list.GetEntries().size(), 2u);
  // The limit counts the whole line, so the 5 characters of "long|" come off the definition. The
  // cut tail must not turn up as an entry of its own, hence exactly two entries.
  EXPECT_EQ(list.GetEntries()[0].definition.size(), CExpressionList::kMaxLineChars - 5);
  EXPECT_EQ(list.DefinitionOf("short"), "y");
}

class ExpressionFile : public nv::test::ScratchDirTest {
 protected:
  ExpressionFile() : ScratchDirTest("expression_list") {}
};

TEST_F(ExpressionFile, ReadsTheFileInItsCodePage) {
  const std::string text = "@french\r\nanim\xe9|animated\r\n";
  ASSERT_TRUE(nv::WriteFileAtomically(dir_ / "expressions.dat", text.data(), text.size()));
  CExpressionList list;
  ASSERT_TRUE(list.Load(dir_ / "expressions.dat"));
  // The single byte E9 in the file comes back as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(list.DefinitionOf("anim\xc3\xa9"), "animated");
  EXPECT_FALSE(list.Load(dir_ / "missing.dat"));
  // A failed Load leaves the entries read before it in place.
  EXPECT_EQ(list.GetEntries().size(), 1u);

  // The shipped glossary has terms in every language.
  CExpressionList shipped;
  ASSERT_TRUE(shipped.Load(CExpressionList::GetDefaultPath()));
  for (Language language :
       {Language::kItalian, Language::kGerman, Language::kFrench, Language::kEnglish})
    EXPECT_GT(shipped.TermsOf(language).size(), 10u);
  for (const TExpressionEntry& entry : shipped.GetEntries()) EXPECT_FALSE(entry.term.empty());
  EXPECT_EQ(shipped.DefinitionOf("Adagio"), "slow, at ease");
}

}  // namespace
