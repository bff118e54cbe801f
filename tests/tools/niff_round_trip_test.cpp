// Scores written as NIFF and opened again as the program opens a ".nif"
// file give back their music: the layout-free listing of every score part
// equals the source's, apart from what the two formats cannot carry, which
// kCannotCarry names once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/notevander4_doc.h"
#include "app/program_document_formats.h"
#include "interchange/niff/niff_export.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "music_dump.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/ve_base_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/file_io.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// What a NIFF file does not hold, as patterns removed from both listings:
// bowing marks and ornament accidentals without their mordent; expression
// marks; hairpins and other lines that a line break cuts; barline kinds 7
// and 8, written as a start repeat; lyric extenders, read as the end of a
// word. Beyond these, a staff of a NIFF system has every bar of the system
// (ossia staves and bars with hidden measures come back shown), and a note
// head stands on its stem's staff (a head drawn on the other staff of a
// grand staff comes back on its own, with its pitch): the fixtures with them
// (scoreconv/parts_ossia_percussion, recognition/engraved/cross-staff) are
// not listed here.
const std::vector<std::pair<std::regex, std::string>> kCannotCarry = {
    {std::regex(" a8=-?[0-9]+"), ""},
    {std::regex(" ornament-accidentals [0-9]+/[0-9]+"), ""},
    {std::regex("    expr [0-9]+\n"), ""},
    {std::regex("  spanner (dyn-|cre-|acc-) [0-9]+ from bar [0-9]+ t-1 to bar [0-9]+ t-1\n"), ""},
    {std::regex(" barline [78]\n"), " barline 4\n"},
    {std::regex("'_'\n"), "' '\n"},
};

std::string Carried(std::string listing) {
  for (const auto& [pattern, replacement] : kCannotCarry)
    listing = std::regex_replace(listing, pattern, replacement);
  return listing;
}

class NiffRoundTrip : public nv::test::ScratchDirTest,
                      public ::testing::WithParamInterface<const char*> {
 protected:
  NiffRoundTrip() : ScratchDirTest("niff_round_trip") { RegisterProgramDocumentFormats(); }
};

TEST_P(NiffRoundTrip, ImportGivesBackTheMusicOfEveryPart) {
  nv::test::MessageCapture messages;
  const std::string name = GetParam();
  CNotevander4Doc source;
  ASSERT_TRUE(source.OnOpenDocument((fs::path(NV_TEST_DATA_DIR) / (name + ".vaz")).string()));
  CScore& score = *source.GetScore();
  const std::vector<std::string> expected = DescribeMusic(score);
  PrepareNiffExport(score);
  for (int part = 0; part < score.GetPartCount(); ++part) {
    TNiffBytes bytes;
    std::string error;
    ASSERT_TRUE(ComposeNiffFile(score, part, &bytes, &error)) << error;
    const fs::path file = dir_ / ("part" + std::to_string(part) + ".nif");
    ASSERT_TRUE(nv::WriteFileAtomically(file, bytes.data(), bytes.size()));
    CNotevander4Doc imported;
    ASSERT_TRUE(imported.OnOpenDocument(file.string())) << name << " part " << part;
    const std::vector<std::string> listing = DescribeMusic(*imported.GetScore());
    ASSERT_EQ(listing.size(), 1u);
    // The imported score holds the one part of its file.
    const std::string source =
        std::regex_replace(expected[size_t(part)], std::regex("^part [0-9]+"), "part 1");
    EXPECT_EQ(Carried(listing[0]), Carried(source)) << name << " part " << part;
  }
  EXPECT_TRUE(messages.messages.empty()) << messages.messages.front();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NiffRoundTrip,
                         ::testing::Values("render/grand-staff", "render/endings",
                                           "render/bar-starts", "render/bar-starts-unspaced",
                                           "musicxml/notes", "musicxml/measures",
                                           "musicxml/directions", "scoreconv/ties_grace_lyrics",
                                           "scoreconv/slur_hairpin", "niff/every-symbol",
                                           "niff/three-parts", "render/signatures"));

}  // namespace

namespace {

// The tools do the same: scoreconv opens a NIFF file and saves it as VAZ,
// and vazdump lists the NIFF file and the saved score alike; a damaged NIFF
// file makes scoreconv exit with 2 and its message.
TEST_F(NiffRoundTrip, ScoreconvSavesANiffFileAsVaz) {
  const std::string nif = (fs::path(NV_TEST_DATA_DIR) / "niff" / "every-symbol.nif").string();
  const std::string vaz = (dir_ / "every-symbol.vaz").string();
  const auto converted =
      nv::test::RunCommand(std::string(NV_SCORECONV) + " '" + nif + "' '" + vaz + "' 2>&1");
  ASSERT_EQ(converted.exitCode, 0) << converted.output;
  const auto fromNiff = nv::test::RunCommand(std::string(NV_VAZDUMP) + " --music '" + nif + "'");
  const auto fromVaz = nv::test::RunCommand(std::string(NV_VAZDUMP) + " --music '" + vaz + "'");
  ASSERT_EQ(fromNiff.exitCode, 0);
  EXPECT_NE(fromNiff.output.find("spanner tup- 0"), std::string::npos) << fromNiff.output;
  EXPECT_EQ(fromVaz.output, fromNiff.output);

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(nv::ReadWholeFile(nif, bytes));
  bytes.resize(bytes.size() / 2);
  const fs::path cut = dir_ / "cut.nif";
  ASSERT_TRUE(nv::WriteFileAtomically(cut, bytes.data(), bytes.size()));
  const auto refused = nv::test::RunCommand(std::string(NV_SCORECONV) + " '" + cut.string() +
                                            "' '" + vaz + "x.vaz' 2>&1");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.output.find("has size mismatch"), std::string::npos) << refused.output;
}

}  // namespace

namespace {

// Every score of the test data, the damaged files aside, saved as NIFF the
// way Save As saves it (a file per part) and each part file opened again:
// per staff, every bar keeps its time signature, multi-measure rest count,
// closing barline and measure repeat, the clef and key in effect, and every
// note its sounding key, start and written length.
//
// What a NIFF file cannot hold is left out of the listing, as the README's
// list of what the formats keep names it: a staff's playing setup (the
// channel, port, program, transposition and velocity of its voices), the
// played length and strength set on a note's staccato, tenuto and accent,
// and which bars of a system line show a staff (a NIFF staff runs through
// its whole system line: an ossia staff comes back shown, without notes, in
// the bars of its lines that hid it); a note head drawn on the other staff
// of a grand staff comes back on its stem's staff, keeping its key, which is
// what the listing compares. Accidentals are compared by the keys
// they make sound; a note whose accidental code names no accidental is not
// (NIFF has no such accidental).

std::string Length(const CDurationChunk& duration) {
  std::string text = std::to_string(duration.GetDurationCode());
  if (duration.GetDots()) text += "." + std::to_string(duration.GetDots());
  for (const CTupletChunkData* tuplet : duration.GetTuplets())
    if (tuplet)
      text += " tuplet " + std::to_string(tuplet->GetCount()) + ":" +
              std::to_string(tuplet->GetInTheTimeOf());
  return text;
}

// The bars and notes of a part, without layout, ids or playing settings.
std::string BarsAndNotes(const CPart& part) {
  std::ostringstream out;
  const CSystemManager& bars = *part.GetSystemManager();
  for (const CStaff* staff : bars.GetStaves()) {
    out << "staff " << staff->GetIndex() + 1 << "\n";
    std::string clefInEffect, keyInEffect;
    for (const CSystem* bar : bars.GetSystems()) {
      out << " bar " << bar->GetIndex() + 1;
      if (const CTimeSignatureChunk* time = bar->GetTimeSignature())
        out << " time " << time->GetNumerator() << "/" << time->GetStoredDenominator();
      if (bar->GetMeasureCount() > 1) out << " bars " << bar->GetMeasureCount();
      // A double or final barline before a start repeat is read as a start
      // repeat.
      if (const CBarlineChunk* end = bar->GetBarline(false))
        out << " barline " << (end->GetKind() == 7 || end->GetKind() == 8 ? 4 : end->GetKind());
      const CMeasure* measure = bar->GetMeasure(staff->GetIndex());
      if (measure) {
        const CClefChunk* clef = measure->GetStartClef();
        const std::string clefText = clef ? std::to_string(clef->GetKind()) : "none";
        if (clefText != clefInEffect) out << " clef " << (clefInEffect = clefText);
        const CKeySignatureChunk* key = measure->GetKeySignature();
        const std::string keyText =
            key ? std::to_string(key->GetCount()) + "x" + std::to_string(key->GetKind()) : "none";
        if (keyText != keyInEffect) out << " key " << (keyInEffect = keyText);
        if (measure->IsRepeatLast()) out << " repeat-last";
      }
      out << "\n";
      if (!measure) continue;
      for (const CMeasureChunk* chunk : measure->GetChunks()) {
        if (chunk->GetTag() != tags::kVerticalEvent) continue;
        const auto& event = static_cast<const CVerticalEventChunk&>(*chunk);
        for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
          const CDurationChunk* voice = event.GetVoiceChunk(slot);
          if (!voice) continue;
          out << "  t" << event.GetTime() << (event.IsGrace() ? " grace" : "");
          if (voice->GetTag() != tags::kStem) {
            out << " rest " << Length(*voice) << "\n";
            continue;
          }
          out << " notes " << Length(*voice) << " keys";
          for (const CNoteChunk* note : static_cast<const CStemChunk&>(*voice).GetNotes()) {
            // A code that names no accidental (older files have them) is
            // written as none, so the notes after it keep their keys.
            int32_t alteration = 0;
            if (note->GetAccidental() &&
                !accidentals::AlterationOfCode(note->GetAccidental(), alteration))
              out << " ?";
            else
              out << " " << note->GetSoundingKey();
            if (note->GetTieOut()) out << "~";
          }
          out << "\n";
        }
      }
    }
  }
  return out.str();
}

// The imported listing with the keys the source lists as "?" blanked the
// same way, line by line and word by word.
std::string Masked(const std::string& imported, const std::string& source) {
  std::istringstream in(imported), from(source);
  std::string result, line, sourceLine;
  while (std::getline(in, line)) {
    if (std::getline(from, sourceLine) && sourceLine.find(" ?") != std::string::npos) {
      std::istringstream words(line), sourceWords(sourceLine);
      std::string word, sourceWord, masked;
      while (words >> word) {
        sourceWords >> sourceWord;
        if (sourceWord.rfind("?", 0) == 0) word = sourceWord;
        masked += (masked.empty() ? std::string(line.find_first_not_of(' '), ' ') : " ") + word;
      }
      line = masked;
    }
    result += line + "\n";
  }
  return result;
}

std::vector<std::string> ScoresOfTheTestData() {
  std::vector<std::string> names;
  for (const char* folder : {"vaz", "recognition", "recognition/engraved", "niff", "render",
                             "musicxml", "scoreconv", "midiviews"})
    for (const auto& entry : fs::directory_iterator(fs::path(NV_TEST_DATA_DIR) / folder)) {
      const std::string name = std::string(folder) + "/" + entry.path().stem().string();
      if (entry.path().extension() == ".vaz" &&
          entry.path().filename().string().rfind("damaged-", 0) != 0)
        names.push_back(name);
    }
  std::sort(names.begin(), names.end());
  return names;
}

class NiffRoundTripTable : public nv::test::ScratchDirTest,
                           public ::testing::WithParamInterface<std::string> {
 protected:
  NiffRoundTripTable() : ScratchDirTest("niff_round_trip_table") {
    RegisterProgramDocumentFormats();
  }
};

TEST_P(NiffRoundTripTable, EveryPartFileKeepsItsBarsAndNotes) {
  nv::test::MessageCapture messages;
  const std::string name = GetParam();
  CNotevander4Doc source;
  ASSERT_TRUE(source.OnOpenDocument((fs::path(NV_TEST_DATA_DIR) / (name + ".vaz")).string()));
  CScore& score = *source.GetScore();
  PrepareNiffExport(score);
  const fs::path target = dir_ / "score.nif";
  std::string error;
  ASSERT_TRUE(ExportNiff(score, target.string(), &error)) << error;
  const int parts = score.GetPartCount();
  for (int i = 0; i < parts; ++i) {
    const CPart& part = *score.GetParts()[size_t(i)];
    const fs::path file =
        parts == 1 ? target : dir_ / ("score_part" + std::to_string(i + 1) + ".nif");
    CNotevander4Doc imported;
    const bool opened = imported.OnOpenDocument(file.string());
    if (part.GetSystemManager()->GetStaffCount() == 0) {
      // A part without staves has no page to write: its file is refused
      // with a message, not opened as an empty part.
      EXPECT_FALSE(opened) << name << " part " << i + 1;
      ASSERT_EQ(messages.messages.size(), 1u) << name << " part " << i + 1;
      EXPECT_NE(messages.messages[0].find(file.filename().string()), std::string::npos)
          << messages.messages[0];
      messages.messages.clear();
      continue;
    }
    ASSERT_TRUE(opened) << name << " part " << i + 1;
    ASSERT_EQ(imported.GetScore()->GetPartCount(), 1);
    const std::string expected = BarsAndNotes(part);
    EXPECT_EQ(Masked(BarsAndNotes(*imported.GetScore()->GetParts()[0]), expected), expected)
        << name << " part " << i + 1;
  }
  EXPECT_TRUE(messages.messages.empty()) << messages.messages.front();
}

INSTANTIATE_TEST_SUITE_P(TestData, NiffRoundTripTable, ::testing::ValuesIn(ScoresOfTheTestData()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
