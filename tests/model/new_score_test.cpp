/*
 * Exercises CScore::InitNew, which fills an empty score from a TNewScoreSetup, either by loading
 * the parts of a template file or by building one part from the settings. Each test pairs a fresh
 * document with a score, sets the setup fields it cares about and leaves the rest at their
 * defaults. The result is then read back through the parts and their system managers. Wherever the
 * call succeeds, the undo history must stay empty.
 */
#include <gtest/gtest.h>

#include "model/new_part_settings.h"
#include "support/score_fixture.h"
#include "support/test_document.h"
#include "support/test_support.h"

namespace {

class NewScore : public nv::test::ScratchDirTest {
 protected:
  NewScore() : ScratchDirTest("new_score") {}
};

TEST_F(NewScore, FromATemplateFileTheScoreTakesItsPartsAndTheGivenPageFormats) {
  // The source score has a document of its own, so whatever turns up in the new score can have
  // come only through the saved file.
  nv::test::CTestDocument source;
  source.SetScore(std::make_unique<CScore>());
  nv::test::AddPart(*source.GetScore(), 2, 3)->SetName("Quartet");
  // A second part makes the count of 2 below show that the whole file was taken, not just its
  // first part.
  nv::test::AddPart(*source.GetScore(), 1, 3);
  const std::string path = (dir_ / "template.vaz").string();
  const nv::test::Bytes bytes = nv::test::SaveBytes(*source.GetScore());
  ASSERT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));

  nv::test::CTestDocument doc;
  auto score = std::make_unique<CScore>();
  TNewScoreSetup setup;
  setup.templateFile = path;
  setup.title = "Opus 1";
  setup.tempoPerMinute = 90;
  setup.pageFormats.SetLayoutKind(TPageFormatList::kFacing);
  ASSERT_TRUE(score->InitNew(&doc, setup));
  EXPECT_EQ(score->GetTitle(), "Opus 1");
  EXPECT_EQ(score->GetDefaultTempo().perMinute, 90);
  ASSERT_EQ(score->GetPartCount(), 2);
  EXPECT_EQ(score->GetParts()[0]->GetName(), "Quartet");
  // The page formats of the setup go to every part of the template, so both are checked rather
  // than the first alone.
  for (const CPart* part : score->GetParts())
    EXPECT_EQ(part->GetPageFormats().GetLayoutKind(), TPageFormatList::kFacing);
  // Nothing of it can be undone.
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
}

TEST_F(NewScore, WithoutATemplateFileOnePartIsSetUpFromTheSettings) {
  nv::test::CTestDocument doc;
  auto score = std::make_unique<CScore>();
  TNewScoreSetup setup;
  setup.part.staffCount = 3;
  setup.part.barsPerLine = 2;
  setup.part.partName = "Trio";
  ASSERT_TRUE(score->InitNew(&doc, setup));
  ASSERT_EQ(score->GetPartCount(), 1);
  const CPart& part = *score->GetParts()[0];
  EXPECT_EQ(part.GetName(), "Trio");
  EXPECT_EQ(part.GetSystemManager()->GetStaffCount(), 3);
  // A system is one bar across all staves, so one line of 2 bars gives 2 systems.
  EXPECT_EQ(part.GetSystemManager()->GetSystemCount(), 2);
  nv::test::ExpectConsistent(*part.GetSystemManager());
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
}

TEST_F(NewScore, TheStavesStartWithTheClefsAndKeysOfTheSettings) {
  struct Case {
    int32_t scoreKind;
    bool clefsAndKeys;
    std::vector<int32_t> clefs;  // the first clef kind of each staff, 0: none
    std::vector<int32_t> keys;   // the first key, +sharps -flats; 99: none
  };
  // Turning clefsAndKeys off removes only the clefs: the keys 3, -2 and 0 are expected in both of
  // the first two rows.
  const Case cases[] = {
      {0, true, {2, 4, 1}, {3, -2, 0}},
      {0, false, {0, 0, 0}, {3, -2, 0}},
      // A system template: every staff takes the second clef, and no key.
      {TNewPartSettings::kFromSystemTemplateKind, true, {4, 4, 4}, {99, 99, 99}},
  };
  for (const Case& c : cases) {
    // Packs both inputs into one number: kind 0 reads 1 with the flag on and 0 with it off.
    SCOPED_TRACE(c.scoreKind * 10 + c.clefsAndKeys);
    nv::test::CTestDocument doc;
    auto score = std::make_unique<CScore>();
    TNewScoreSetup setup;
    setup.part.staffCount = 3;
    setup.part.scoreKind = c.scoreKind;
    setup.part.clefsAndKeys = c.clefsAndKeys;
    setup.part.clefs[0] = 2, setup.part.clefs[1] = 4, setup.part.clefs[2] = 1;
    setup.part.keys[0] = 3, setup.part.keys[1] = -2, setup.part.keys[2] = 0;
    ASSERT_TRUE(score->InitNew(&doc, setup));
    const CSystemManager& m = *score->GetParts()[0]->GetSystemManager();
    for (int staff = 0; staff < 3; ++staff) {
      const CMeasure& first = *m.GetStaff(staff)->GetMeasure(0);
      const CClefChunk* clef = first.GetClefAtStart();
      EXPECT_EQ(clef ? clef->GetKind() : 0, c.clefs[static_cast<size_t>(staff)]) << staff;
      const CKeySignatureChunk* key = first.GetKeySignature();
      // Folds kind and count into one signed number, so two flats give -2. A signature without
      // accidentals gives 0, which is why a missing one needs a value of its own, 99.
      const int32_t signedKey = !key                                            ? 99
                                : key->GetKind() == CKeySignatureChunk::kSharps ? key->GetCount()
                                                                                : -key->GetCount();
      EXPECT_EQ(signedKey, c.keys[static_cast<size_t>(staff)]) << staff;
      if (key) {
        EXPECT_TRUE(key->IsCourtesy());
      }
    }
    EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
  }
}

TEST_F(NewScore, AMissingOrForeignTemplateFileFails) {
  const std::string foreign = (dir_ / "foreign.vaz").string();
  // This file exists and can be read, but its eight bytes hold no score, so the failure has to
  // come from the content and not from opening it.
  ASSERT_TRUE(nv::WriteFileAtomically(foreign, "RIFF0000", 8));
  for (const std::string& path : {(dir_ / "missing.vaz").string(), foreign}) {
    nv::test::CTestDocument doc;
    CScore score;
    TNewScoreSetup setup;
    setup.templateFile = path;
    EXPECT_FALSE(score.InitNew(&doc, setup)) << path;
  }
}

}  // namespace
