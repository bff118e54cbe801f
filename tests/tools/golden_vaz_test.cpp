// The golden VAZ files, one per version that changed the score or part
// records, one per version that changed the staff and bar records and one
// per version that changed the measure record, one per version that
// changed the stem record: each
// loads to its expected model dump, and saving is stable.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/notevander4_doc.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system_manager.h"
#include "model_dump.h"
#include "notation/midi_chunk.h"
#include "support/document_resave.h"
#include "support/legacy_vaz_builder.h"
#include "support/score_fixture.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(NV_TEST_DATA_DIR) / "vaz";
constexpr int kVersions[] = {512, 513, 516, 518, 523, 525, 528, 530};
constexpr int kStaffVersions[] = {518, 521, 527, 530};
constexpr int kMeasureVersions[] = {517, 518, 530};
constexpr int kNoteVersions[] = {512, 513, 517, 530};

fs::path Golden(int version, const char* extension, const char* kind = "golden-") {
  return kGoldenDir / (kind + std::to_string(version) + extension);
}

// Every golden file: the kind ("golden-" or "golden-staves-") and version.
std::vector<std::pair<const char*, int>> AllGolden() {
  std::vector<std::pair<const char*, int>> files;
  for (int version : kVersions) files.emplace_back("golden-", version);
  for (int version : kStaffVersions) files.emplace_back("golden-staves-", version);
  for (int version : kMeasureVersions) files.emplace_back("golden-measures-", version);
  for (int version : kNoteVersions) files.emplace_back("golden-notes-", version);
  for (int version : nv::test::kLegacyGoldenVersions) files.emplace_back("golden-legacy-", version);
  return files;
}

// The records of a file after its header, each as its bytes.
std::vector<std::vector<uint8_t>> RecordsOf(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> records;
  for (size_t at = 6; at + 10 <= file.size();) {
    const size_t length = (size_t{file[at + 4]} << 8) | file[at + 5];
    if (length < 10 || at + length > file.size()) break;
    records.emplace_back(file.begin() + static_cast<long>(at),
                         file.begin() + static_cast<long>(at + length));
    at += length;
  }
  return records;
}

std::string DumpOf(const fs::path& file) {
  CNotevander4Doc document;
  if (!document.OnOpenDocument(file.string())) return "cannot be opened";
  std::ostringstream out;
  DumpScoreModel(document, out);
  return out.str();
}

class GoldenVaz : public nv::test::ScratchDirTest {
 protected:
  GoldenVaz() : ScratchDirTest("golden_vaz") {}
  fs::path Resave(const fs::path& in, const std::string& name) {
    const fs::path out = dir_ / name;
    nv::test::ResaveDocument(in, out);
    return out;
  }
};

TEST_F(GoldenVaz, EachVersionLoadsToItsExpectedDump) {
  for (const auto& [kind, version] : AllGolden()) {
    SCOPED_TRACE(std::string(kind) + std::to_string(version));
    EXPECT_EQ(DumpOf(Golden(version, ".vaz", kind)),
              nv::test::ReadFileText(Golden(version, ".dump", kind)))
        << "regenerate with tests/data/vaz/regenerate.sh only where the model grew";
  }
}

// Staves, bars, measures, barlines, clefs, key and time signatures, vertical
// events, stems, note heads and rests of a current file are saved back byte for byte, voice setups
// that follow their defaults included. The score record differs: a save writes every document
// option. The files hold no track-name events: the load gives every normal staff one, named as
// the staff, which is taken out again before the save (in a document without MIDI, whose track
// would rename the staff when its name event goes).
TEST_F(GoldenVaz, StaffAndBarRecordsOfACurrentFileComeBackByteForByte) {
  for (const char* kind : {"golden-staves-", "golden-measures-", "golden-notes-"}) {
    SCOPED_TRACE(kind);
    const fs::path current = Golden(530, ".vaz", kind);
    nv::test::CTestDocument document;
    auto score = nv::test::LoadBytes(document, nv::test::ReadFileBytes(current));
    ASSERT_TRUE(score);
    for (CPart* part : score->GetParts())
      for (CStaff* staff : part->GetSystemManager()->GetStaves()) {
        CMetaEvChunk* event = staff->FindNameMetaEvent();
        ASSERT_EQ(event != nullptr, staff->IsNormal());
        if (!event) continue;
        EXPECT_EQ(event->GetText(), staff->GetDisplayName());
        EXPECT_EQ(event->GetMeasure(), staff->GetMeasure(0));
        ASSERT_TRUE(event->GetMeasure()->RemoveChunk(event, true, nullptr));
      }
    const auto in = RecordsOf(nv::test::ReadFileBytes(current));
    const auto out = RecordsOf(nv::test::SaveBytes(*score));
    ASSERT_EQ(in.size(), out.size());
    ASSERT_GT(in.size(), 15u);
    for (size_t i = 1; i < in.size(); ++i) {
      SCOPED_TRACE(std::string(in[i].begin(), in[i].begin() + 4) + " record " + std::to_string(i));
      EXPECT_EQ(out[i], in[i]);
    }
  }
}

// A dump without what differs between an old file and its save in the
// current format: the objects' ids and the ids that name other objects (a
// load numbers them in record order),
// and the drum track's mix (which old files do not store).
std::string WithoutIdsAndMix(const std::string& dump) {
  static const std::regex ids(
      "\\bid [0-9]+|\\b(staff|start|end|next|previous|voices|data|of|beam|[a-z0-9]{3}-) [0-9]+|"
      "\\b(notes|stems|steps|ties)( -?[0-9]+)+|\\b(above) -?[0-9]+ below -?[0-9]+");
  static const std::regex mix("percussion-instrument[^\\n]*\\n");
  std::string text = std::regex_replace(dump, ids, "$1$2$4");
  return std::regex_replace(text, mix, "");
}

TEST_F(GoldenVaz, OldFilesKeepTheirModelInTheCurrentFormat) {
  for (int version : nv::test::kLegacyGoldenVersions) {
    SCOPED_TRACE(version);
    const fs::path old = Golden(version, ".vaz", "golden-legacy-");
    const fs::path saved = Resave(old, "legacy-" + std::to_string(version) + ".vaz");
    EXPECT_EQ(WithoutIdsAndMix(DumpOf(saved)), WithoutIdsAndMix(DumpOf(old)));
  }
}

TEST_F(GoldenVaz, SavingIsStable) {
  // A current file is saved back byte for byte.
  const fs::path current = Golden(530, ".vaz");
  EXPECT_EQ(nv::test::ReadFileBytes(Resave(current, "530.vaz")), nv::test::ReadFileBytes(current));
  // Any file reaches a form that saving keeps after two saves: the first
  // writes the parts in score order, the second gives them their ids in that
  // order (a load numbers objects in record order).
  for (const auto& [kind, version] : AllGolden()) {
    const std::string name = kind + std::to_string(version);
    SCOPED_TRACE(name);
    const fs::path once = Resave(Golden(version, ".vaz", kind), name + "-1.vaz");
    const fs::path twice = Resave(once, name + "-2.vaz");
    const fs::path thrice = Resave(twice, name + "-3.vaz");
    EXPECT_EQ(nv::test::ReadFileBytes(twice), nv::test::ReadFileBytes(thrice));
  }
}

}  // namespace
