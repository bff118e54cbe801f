// A NIFF file opened as a document: its part comes in through the import
// registered at start-up, and a damaged file is refused with its message
// while the program goes on.
#include <gtest/gtest.h>

#include "app/niff_file_format.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system_manager.h"
#include "platform/file_io.h"
#include "support/document_app.h"

namespace {
namespace fs = std::filesystem;

class NiffFileDocumentTest : public nv::test::DocumentAppTest {
 protected:
  NiffFileDocumentTest() : DocumentAppTest("niff_file_document") { RegisterNiffFileFormats(); }
  ~NiffFileDocumentTest() override {
    // Passing null here keeps this fixture's converters from staying registered for tests that run
    // later in the same process.
    RegisterImport(ImportKind::kNiff, nullptr);
    RegisterExport(SaveType::kNiff, nullptr);
    RegisterExport(SaveType::kFfin, nullptr);
  }
  // Writes at most the first keep bytes of a test data file to PathOf(name) and returns that path.
  // Because of the minimum, the default SIZE_MAX keeps the whole file, and a file shorter than
  // keep is not padded with zeros.
  std::string Copy(const std::string& name, size_t keep = SIZE_MAX) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(nv::ReadWholeFile(fs::path(NV_TEST_DATA_DIR) / "niff" / name, bytes));
    bytes.resize(std::min(bytes.size(), keep));
    const std::string path = PathOf(name);
    EXPECT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
    return path;
  }
};

TEST_F(NiffFileDocumentTest, ANiffFileOpensWithItsPart) {
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(Copy("grand-staff.nif")));
  ASSERT_NE(document.GetScore(), nullptr);
  ASSERT_EQ(document.GetScore()->GetPartCount(), 1);
  const CSystemManager& bars = *document.GetScore()->GetParts()[0]->GetSystemManager();
  EXPECT_EQ(bars.GetStaffCount(), 2);
  EXPECT_GT(bars.GetSystemCount(), 1);
  // The streamed front() is evaluated only when the check fails, so it is never called on an empty
  // list.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(NiffFileDocumentTest, ADamagedFileShowsItsMessageAndTheProgramGoesOn) {
  CNotevander4Doc damaged;
  const std::string cut = Copy("notes.nif", 300);
  EXPECT_FALSE(damaged.OnOpenDocument(cut));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "File \"" + cut + "\" has size mismatch !");
  EXPECT_EQ(damaged.GetScore(), nullptr);
  messages_.clear();
  CNotevander4Doc next;
  // This copy has the same name as the cut one, so it overwrites those 300 bytes with the whole
  // file before the open.
  EXPECT_TRUE(next.OnOpenDocument(Copy("notes.nif")));
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
