// The golden VAZ files, one per version that changed the score or part
// records: each loads to its expected model dump, and saving is stable.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/notevander4_doc.h"
#include "model_dump.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(NV_TEST_DATA_DIR) / "vaz";
constexpr int kVersions[] = {512, 513, 516, 518, 523, 525, 528, 530};

fs::path Golden(int version, const char* extension) {
  return kGoldenDir / ("golden-" + std::to_string(version) + extension);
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
    CNotevander4Doc document;
    EXPECT_TRUE(document.OnOpenDocument(in.string())) << in;
    const fs::path out = dir_ / name;
    EXPECT_TRUE(document.OnSaveDocument(out.string())) << out;
    return out;
  }
};

TEST_F(GoldenVaz, EachVersionLoadsToItsExpectedDump) {
  for (int version : kVersions) {
    SCOPED_TRACE(version);
    EXPECT_EQ(DumpOf(Golden(version, ".vaz")), nv::test::ReadFileText(Golden(version, ".dump")))
        << "regenerate with tests/data/vaz/regenerate.sh only where the model grew";
  }
}

TEST_F(GoldenVaz, SavingIsStable) {
  // A current file is saved back byte for byte.
  const fs::path current = Golden(530, ".vaz");
  EXPECT_EQ(nv::test::ReadFileBytes(Resave(current, "530.vaz")), nv::test::ReadFileBytes(current));
  // Any file reaches a form that saving keeps after two saves: the first
  // writes the parts in score order, the second gives them their ids in that
  // order (a load numbers objects in record order).
  for (int version : kVersions) {
    SCOPED_TRACE(version);
    const std::string name = std::to_string(version);
    const fs::path once = Resave(Golden(version, ".vaz"), name + "-1.vaz");
    const fs::path twice = Resave(once, name + "-2.vaz");
    const fs::path thrice = Resave(twice, name + "-3.vaz");
    EXPECT_EQ(nv::test::ReadFileBytes(twice), nv::test::ReadFileBytes(thrice));
  }
}

}  // namespace
