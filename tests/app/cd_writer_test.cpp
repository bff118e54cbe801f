// The CD writer command: its library belongs to another system, so here the
// command says that the library is missing, after the modified scores were
// offered for saving; and the library's call back writes a score as MIDI.
#include "app/cd_writer.h"

#include <gtest/gtest.h>

#include "app/document_formats.h"
#include "app/notevander4_doc.h"
#include "platform/message_box.h"
#include "platform/string_table.h"
#include "support/document_app.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t kLibraryMissing = 34104;

class CdWriterTest : public nv::test::DocumentAppTest {
 protected:
  CdWriterTest() : DocumentAppTest("cd_writer") {}
};

TEST_F(CdWriterTest, WithoutItsLibraryTheCommandSaysSo) {
  const std::string missing = nv::LoadResString(kLibraryMissing);
  ASSERT_NE(missing.find("Please install"), std::string::npos);
  struct Case {
    const char* what;
    bool modifiedScore;
    int answer;  // to the question about saving
    bool toldMissing;
    size_t messages;
  };
  const Case cases[] = {
      {"no score open", false, 0, true, 1},
      {"a modified score, not saved", true, IDNO, true, 2},
      {"a modified score, Cancel ends the command", true, IDCANCEL, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDocument* score = nullptr;
    if (c.modifiedScore) {
      score = app_.OpenDocumentFile(WriteScore("modified.vaz"));
      ASSERT_NE(score, nullptr);
      score->SetModifiedFlag(true);
    }
    messages_.clear();
    answer_ = c.answer;
    RunCdWriter(app_, nullptr);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back() == missing, c.toldMissing) << messages_.back();
    EXPECT_EQ(messages_.size(), c.messages);
    if (score) {
      score->SetModifiedFlag(false);
      app_.CloseDocument(score);
    }
  }
}

// The library asks for each score as a MIDI file: an open score is written
// as it stands; a closed one is opened for it and closed again.
TEST_F(CdWriterTest, TheCallBackWritesAScoreAsMidi) {
  nv::test::CScopedFormats formats;
  const auto writer = formats.Export({SaveType::kMidiFormat1});
  const std::string open = WriteScore("open.vaz");
  const std::string closed = WriteScore("closed.vaz");
  ASSERT_NE(app_.OpenDocumentFile(open), nullptr);
  const size_t documents = ScoreTemplate().GetDocuments().size();
  for (const std::string& score : {open, closed}) {
    SCOPED_TRACE(score);
    const std::string target = score + ".mid";
    writer->jobs.clear();
    EXPECT_EQ(ExportScoreForCd(score.c_str(), target.c_str()), 1);
    ASSERT_EQ(writer->jobs.size(), 1u);
    EXPECT_EQ(writer->jobs.front().path, target);
    EXPECT_NE(writer->jobs.front().midi, nullptr);
    EXPECT_EQ(ScoreTemplate().GetDocuments().size(), documents);
  }
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(ExportScoreForCd(nullptr, "x.mid"), 0);
}

}  // namespace
