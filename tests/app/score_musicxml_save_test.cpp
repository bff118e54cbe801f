// Save As MusicXML through the registered exporter: one file per score part
// next to the chosen name, and a file that cannot be written reported
// without touching the document's saved state.
#include <gtest/gtest.h>

#include "app/musicxml_file_format.h"
#include "support/document_app.h"

namespace {
namespace fs = std::filesystem;

// Registration goes through a free function and is tied to no document, so the destructor puts a
// null exporter back for kMusicXml; otherwise it would still be registered for later tests in the
// same process.
class MusicXmlSaveTest : public nv::test::DocumentAppTest {
 protected:
  MusicXmlSaveTest() : DocumentAppTest("musicxml_save") { RegisterMusicXmlFileFormat(); }
  ~MusicXmlSaveTest() override { RegisterExport(SaveType::kMusicXml, nullptr); }

  // Sets the modified flag so that a test can tell whether the export clears it, and empties
  // messages_ last, so that what a test finds there comes from the save alone.
  std::unique_ptr<CNotevander4Doc> Open(const std::string& name, int parts) {
    auto document = std::make_unique<CNotevander4Doc>();
    EXPECT_TRUE(document->OnOpenDocument(WriteScore(name, parts)));
    document->SetModifiedFlag(true);
    messages_.clear();
    return document;
  }
};

TEST_F(MusicXmlSaveTest, EveryScorePartGoesToAFileOfItsOwn) {
  auto document = Open("three.vaz", 3);
  ASSERT_TRUE(document->SaveAsType(PathOf("song.xml"), SaveType::kMusicXml, false));
  EXPECT_EQ(messages_, std::vector<std::string>{"This VAZ contains 3 score parts.\nEach one "
                                                "will be saved in a separate file."});
  // With several parts the chosen name is only a stem: song.xml gives song_part1.xml to
  // song_part3.xml, and song.xml itself is not made.
  EXPECT_FALSE(fs::exists(PathOf("song.xml")));
  for (int i = 1; i <= 3; ++i) {
    const auto bytes = nv::test::ReadFileBytes(PathOf("song_part" + std::to_string(i) + ".xml"));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>", 0), 0u);
    EXPECT_NE(text.find("<part id=\"P1\">"), std::string::npos);
  }
  EXPECT_TRUE(document->IsModified());

  auto single = Open("one.vaz", 1);
  ASSERT_TRUE(single->SaveAsType(PathOf("one.xml"), SaveType::kMusicXml, false));
  // A single part keeps the chosen name, and no notice is shown.
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(fs::exists(PathOf("one.xml")));
}

TEST_F(MusicXmlSaveTest, AFileThatCannotBeWrittenIsReported) {
  auto document = Open("one.vaz", 1);
  // The folder "missing" is never created, so the write must fail; the message names the file
  // without its folder.
  EXPECT_FALSE(document->SaveAsType(PathOf("missing/one.xml"), SaveType::kMusicXml, false));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("The file \"one.xml\" was not written: ", 0), 0u) << messages_[0];
  EXPECT_TRUE(document->IsModified());
}

}  // namespace
