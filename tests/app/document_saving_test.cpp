// Saving a score document: which save type each Save As filter picks, what
// each type does to the document's saved state, failures that must leave
// the previous file and the modified flag alone, the question about
// articulations in MIDI files, exports, and the save before closing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "midi/model/midi.h"
#include "model/part.h"
#include "options/option_ids.h"
#include "platform/string_table.h"
#include "support/document_app.h"

namespace {
namespace fs = std::filesystem;
using nv::test::AnyMessageHas;
using nv::test::ReadFileBytes;

// Shared by the saving tests, which write score files into the test's own folder and read back
// messages, dialogs and settings from the base fixture.
class DocumentSavingTest : public nv::test::DocumentAppTest {
 protected:
  DocumentSavingTest() : DocumentAppTest("document_saving") {}

  // A document opened from a score file of `parts` parts, then edited.
  std::unique_ptr<CNotevander4Doc> OpenEdited(const std::string& name, int parts = 1) {
    auto document = std::make_unique<CNotevander4Doc>();
    EXPECT_TRUE(document->OnOpenDocument(WriteScore(name, parts)));
    // Sets the flag without an entry in the undo history, so the document counts as edited while
    // its content still equals the file.
    document->SetModifiedFlag(true);
    return document;
  }

  // The newest entry. The list must not be empty, so a document has to be opened first.
  std::string RecentFile() const { return app_.GetRecentFiles().front(); }
};

// Filter positions count from 1, and a position outside the list gives -1. With a score, position
// 1 is type 0; without one the list begins with type 1, so the same position means another type.
TEST(SaveAsFilters, EachFilterPositionPicksItsSaveType) {
  struct Case {
    bool ownsScore;
    int filter;
    int type;
  };
  const Case cases[] = {
      {true, 1, 0},  {true, 2, 1},  {true, 3, 2},  {true, 4, 3},  {true, 5, 4},   {true, 6, 5},
      {true, 7, -1}, {true, 0, -1}, {false, 1, 1}, {false, 2, 2}, {false, 3, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SaveTypeOfFilter(c.ownsScore, c.filter), c.type) << c.ownsScore << " " << c.filter;
}

// Only formats that can be written are offered, keeping their order.
TEST(SaveAsFilters, TheDialogOffersOnlyWhatCanBeWritten) {
  // Reduces the offered choices to the numbers of their save types, in dialog order.
  auto types = [](bool ownsScore) {
    std::vector<int> out;
    for (const TSaveAsChoice& choice : SaveAsChoices(ownsScore))
      out.push_back(static_cast<int>(choice.type));
    return out;
  };
  // With no writer registered, a score document can still be saved in its own format, while a
  // document without a score has nothing to offer.
  EXPECT_EQ(types(true), std::vector<int>{0});
  EXPECT_TRUE(types(false).empty());
  {
    nv::test::CScopedFormats formats;
    formats.Export({SaveType::kMidiFormat0, SaveType::kMidiFormat1, SaveType::kNiff});
    // The types without a writer, 3 and 5, are left out and the others keep their order. A
    // document without a score is offered only the MIDI types, although a NIFF writer exists.
    EXPECT_EQ(types(true), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(types(false), (std::vector<int>{1, 2}));
    // The index is the place in the offered list, not the type's number: NIFF has type 4 but
    // stands at index 3, because type 3 is absent.
    const std::vector<TSaveAsChoice> choices = SaveAsChoices(true);
    EXPECT_EQ(choices[2].filter.name, "MIDI Format 1 (*.mid)");
    EXPECT_EQ(choices[3].filter.patterns, "*.nif");
  }
  // Registrations end with their scope.
  EXPECT_EQ(types(true), std::vector<int>{0});
}

TEST_F(DocumentSavingTest, OnlyAWrittenVazFileMakesTheDocumentSaved) {
  nv::test::CScopedFormats formats;
  // The scope registers one fake writer for all these types; it notes each job and, for MIDI, the
  // format asked for.
  auto writer = formats.Export({SaveType::kMidiFormat0, SaveType::kMidiFormat1, SaveType::kMusicXml,
                                SaveType::kNiff, SaveType::kFfin});
  struct Case {
    SaveType type;
    const char* target;
    bool saved;   // path and modified flag follow the file
    bool recent;  // the file joins the recent-file list
  };
  const Case cases[] = {
      {SaveType::kVaz, "other.vaz", true, true},
      {SaveType::kMidiFormat0, "song0.mid", false, true},
      {SaveType::kMidiFormat1, "song1.mid", false, true},
      {SaveType::kMusicXml, "score.xml", false, false},
      {SaveType::kNiff, "score.nif", false, false},
      {SaveType::kFfin, "score.fin", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // A new document for each row, since a VAZ save moves the document to another path.
    auto document = OpenEdited("score.vaz");
    // Taken after opening, so it names score.vaz: an export that must not join the list has to
    // leave exactly this entry in front.
    const std::string before = RecentFile();
    const std::string target = PathOf(c.target);
    EXPECT_TRUE(document->SaveAsType(target, c.type, true));
    EXPECT_EQ(document->GetPathName(), c.saved ? target : PathOf("score.vaz"));
    EXPECT_EQ(document->GetTitle(), c.saved ? c.target : "score.vaz");
    // An export writes a copy in another format, so the edits still count as unsaved afterwards.
    EXPECT_EQ(document->IsModified(), !c.saved);
    EXPECT_EQ(RecentFile(), c.recent ? target : before);
    // This setting follows the document's own path, not the recent-file list: a MIDI export joins
    // the list but does not change the setting.
    EXPECT_EQ(app_.GetSettingString(nv::opt::kLastScoreFile),
              c.saved ? target : PathOf("score.vaz"));
    EXPECT_TRUE(document->IsIdle());
  }
  // MIDI is written in the format of its type, and the model keeps its own.
  EXPECT_EQ(writer->midiFormats, (std::vector<int32_t>{0, 1}));
}

TEST_F(DocumentSavingTest, SaveWritesTheSameFileAgainAndKeepsTheTitle) {
  auto document = OpenEdited("score.vaz", 2);
  document->OnFileSave();
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(document->GetTitle(), "score.vaz");
  // The document has a path, so Save must not ask for a name.
  EXPECT_TRUE(shell_.saveDialogs.empty());
  // Loaded and saved again unchanged: the same bytes.
  const std::vector<uint8_t> saved = ReadFileBytes(PathOf("score.vaz"));
  // Reading and writing without an edit must give identical bytes, so nothing may be lost on
  // loading and nothing that varies from save to save may enter the file.
  CNotevander4Doc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(PathOf("score.vaz")));
  reopened.SetModifiedFlag(true);
  reopened.OnFileSave();
  EXPECT_FALSE(reopened.IsModified());
  EXPECT_EQ(ReadFileBytes(PathOf("score.vaz")), saved);
}

// A save that fails part way: the previous file stays as it was, the user
// is told, and the document stays modified under its old path. The failing
// save runs in a child process, which reports what it saw through a pipe.
class FailingSaveTest : public DocumentSavingTest {
 protected:
  // `prepare` limits the process in ways that would stay in force for later tests, so it runs only
  // in the child. The child works on its own copy of the document; its state comes back as text,
  // first "modified" or "saved" with the path, then the messages on the lines below.
  std::string SaveInChild(CNotevander4Doc& document, const std::function<void()>& prepare) {
    return nv::test::RunInChildProcess([&] {
      prepare();
      document.OnFileSave();
      std::string report = document.IsModified() ? "modified" : "saved";
      report += " " + document.GetPathName();
      for (const std::string& message : messages_) report += "\n" + message;
      return report;
    });
  }
};

TEST_F(FailingSaveTest, AFullDiskKeepsThePreviousFile) {
  // A folder holding nothing but the score, so that counting its entries reveals a leftover
  // temporary file.
  fs::create_directories(dir_ / "full");
  const std::string path = (dir_ / "full" / "score.vaz").string();
  fs::copy_file(WriteScore("original.vaz"), path);
  auto document = std::make_unique<CNotevander4Doc>();
  ASSERT_TRUE(document->OnOpenDocument(path));
  document->SetModifiedFlag(true);
  const std::vector<uint8_t> previous = ReadFileBytes(path);
  // More to write than the disk takes.
  COperationManager& manager = *document->GetOperationManager();
  // Eight more parts make the file larger than the 512 bytes the child may write, so the save
  // breaks off in the middle of writing.
  for (int i = 0; i < 8; ++i) document->GetScore()->InsertPartUndoable(manager, 0);
  const std::string report = SaveInChild(*document, [] { nv::test::LimitFileSize(512); });
  // Only the first line holds state and path. Without any message there is no line break, and
  // substr then returns the whole report.
  EXPECT_EQ(report.substr(0, report.find('\n')), "modified " + path);
  EXPECT_NE(report.find("The score cannot be saved"), std::string::npos) << report;
  // Compared in the parent, after the child has ended, so this is what really remains on disk.
  EXPECT_EQ(ReadFileBytes(path), previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "full"), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

TEST_F(FailingSaveTest, AFolderMadeReadOnlyKeepsThePreviousFile) {
  fs::create_directories(dir_ / "locked");
  auto document = std::make_unique<CNotevander4Doc>();
  const std::string path = (dir_ / "locked" / "score.vaz").string();
  fs::copy_file(WriteScore("original.vaz"), path);
  ASSERT_TRUE(document->OnOpenDocument(path));
  document->SetModifiedFlag(true);
  const std::vector<uint8_t> previous = ReadFileBytes(path);
  // The superuser writes anywhere: the child gives up the privilege, and
  // the file itself stays writable so that only the folder refuses.
  ::chmod(path.c_str(), 0666);
  ::chmod((dir_ / "locked").c_str(), 0555);
  // Permission bits do not hold back the superuser, so a run as root changes to another user
  // first. The group has to change before the user, because afterwards the right to do so is gone.
  // If either fails, the child exits without saving.
  const std::string report = SaveInChild(*document, [] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
  });
  ::chmod((dir_ / "locked").c_str(), 0755);
  // The folder was made writable again before these checks, so it can be emptied even if one of
  // them fails.
  EXPECT_EQ(report.substr(0, report.find('\n')), "modified " + path);
  EXPECT_NE(report.find("The score cannot be saved"), std::string::npos) << report;
  EXPECT_EQ(ReadFileBytes(path), previous);
  // Only score.vaz itself: the refused save has left no other file in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "locked"), fs::directory_iterator()), 1);
}

TEST_F(DocumentSavingTest, ExportResultsAreReportedAndLeaveTheDocumentModified) {
  nv::test::CScopedFormats formats;
  auto writer = formats.Export({SaveType::kMidiFormat1, SaveType::kMusicXml, SaveType::kFfin});
  // Each export now fails and hands back the fake writer's error text, which the document has to
  // pass on to the user.
  writer->succeed = false;
  for (SaveType type : {SaveType::kMidiFormat1, SaveType::kMusicXml, SaveType::kFfin}) {
    messages_.clear();
    auto document = OpenEdited("score.vaz");
    // The last argument suppresses questions, not errors: the message below appears even in a
    // silent save.
    EXPECT_FALSE(document->SaveAsType(PathOf("out.x"), type, true));
    // The message names the file without its folder, and appears once.
    EXPECT_EQ(messages_,
              std::vector<std::string>{"The file \"out.x\" was not written: the disk is on fire"});
    EXPECT_TRUE(document->IsModified());
  }
}

TEST_F(DocumentSavingTest, FormatsWithoutAWriterSayTheyAreNotAvailable) {
  // No formats are registered in this test, so each of these types lacks a writer.
  auto document = OpenEdited("score.vaz");
  EXPECT_FALSE(document->SaveAsType(PathOf("song.mid"), SaveType::kMidiFormat0, false));
  EXPECT_FALSE(document->SaveAsType(PathOf("score.xml"), SaveType::kMusicXml, false));
  // One message for each attempt, in order. The format is named in words, and the file without its
  // folder.
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "Saving as MIDI is not available in this version yet: \"song.mid\" "
                           "was not written.",
                           "Saving as MusicXML is not available in this version yet: "
                           "\"score.xml\" was not written."}));
  EXPECT_FALSE(fs::exists(PathOf("song.mid")));
  EXPECT_TRUE(document->IsModified());
}

TEST_F(DocumentSavingTest, MusicXmlAndNiffTellOfOneFilePerPart) {
  nv::test::CScopedFormats formats;
  auto writer = formats.Export({SaveType::kMusicXml, SaveType::kNiff, SaveType::kFfin});
  // The notice counts the parts, so it is expected only in the rows with three of them.
  const std::string separate =
      "This VAZ contains 3 score parts.\nEach one will be saved in a separate file.";
  struct Case {
    SaveType type;
    int parts;
    std::vector<std::string> messages;
    std::vector<int> partsWritten;
  };
  // Three parts in MusicXML make three jobs, 0 to 2. NIFF shows the same notice but starts a
  // single job with part 0, and FFIN does so without a notice. One part alone needs no notice
  // either.
  const std::vector<Case> cases = {
      {SaveType::kMusicXml, 3, {separate}, {0, 1, 2}},
      {SaveType::kNiff, 3, {separate}, {0}},
      {SaveType::kFfin, 3, {}, {0}},
      {SaveType::kMusicXml, 1, {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    messages_.clear();
    // The fake writer keeps its jobs across rows, so they are cleared along with the messages.
    writer->jobs.clear();
    auto document = OpenEdited("parts.vaz", c.parts);
    EXPECT_TRUE(document->SaveAsType(PathOf("parts.out"), c.type, false));
    EXPECT_EQ(messages_, c.messages);
    std::vector<int> written;
    for (const TExportJob& job : writer->jobs) {
      written.push_back(job.partIndex);
      EXPECT_EQ(job.score, document->GetScore());
      // Every job of a save carries the chosen path unchanged; only partIndex tells the parts
      // apart.
      EXPECT_EQ(job.path, PathOf("parts.out"));
    }
    EXPECT_EQ(written, c.partsWritten);
  }
}

TEST_F(DocumentSavingTest, TheArticulationQuestionFollowsItsPreferences) {
  nv::test::CScopedFormats formats;
  auto writer = formats.Export({SaveType::kMidiFormat0});
  struct Case {
    const char* name;
    bool ask;      // preference 1443
    // 0 writes without articulations and 1 writes with them. The answer to the question is stored
    // here.
    int32_t mode;  // preference 1442
    bool silent;
    int answer;  // IDYES: the first button, remove articulations
    bool tick;
    bool asked;
    int defaultButton;
    bool forNotation;
    int32_t modeAfter;
    bool askAfter;
  };
  // The default button follows the stored mode: mode 1 preselects button 2, mode 0 button 1. In
  // the first row mode 1 meets the answer "remove", so the file is written for notation and the
  // mode becomes 0. In the second, mode 0 meets "keep", which gives mode 1, and the tick switches
  // the question off. The silent row ignores mode 0, keeps the articulations and changes neither
  // preference.
  const Case cases[] = {
      {"asked, removes", true, 1, false, IDYES, false, true, 2, true, 0, true},
      {"asked, keeps, silenced", true, 0, false, IDNO, true, true, 1, false, 1, false},
      {"not asked: with articulations", false, 1, false, 0, false, false, 0, false, 1, false},
      {"not asked: without articulations", false, 0, false, 0, false, false, 0, true, 0, false},
      {"silent: always with articulations", true, 0, true, 0, false, false, 0, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each row, because an answered question changes the stored mode and a tick
    // switches the question off.
    app_.SetPrefBool(nv::opt::kAskMidiWriteFormat, c.ask);
    app_.SetPrefInt(nv::opt::kMidiWriteMode, c.mode);
    checkedAnswer_ = c.answer;
    tickCheckBox_ = c.tick;
    checkedBoxes_.clear();
    writer->jobs.clear();
    auto document = OpenEdited("score.vaz");
    EXPECT_TRUE(document->SaveAsType(PathOf("song.mid"), SaveType::kMidiFormat0, c.silent));
    // An ASSERT, because the next lines index the first box and the first job.
    ASSERT_EQ(checkedBoxes_.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(checkedBoxes_[0].defaultButton, c.defaultButton);
      EXPECT_EQ(checkedBoxes_[0].captions[0], "Remove Articulations\n(For notation programs)");
      EXPECT_EQ(checkedBoxes_[0].checkText, "Do not display this dialog box in the future");
    }
    ASSERT_EQ(writer->jobs.size(), 1u);
    EXPECT_EQ(writer->jobs[0].forNotation, c.forNotation);
    EXPECT_EQ(app_.GetPrefInt(nv::opt::kMidiWriteMode), c.modeAfter);
    EXPECT_EQ(app_.GetPrefBool(nv::opt::kAskMidiWriteFormat), c.askAfter);
  }
}

TEST_F(DocumentSavingTest, AMidiOnlyDocumentIsNeverAskedAndSavesAsMidiBeforeClosing) {
  // For a score this mode would leave the articulations out. The job below must not do so, which
  // shows that the preference has no say in a document without a score.
  app_.SetPrefInt(nv::opt::kMidiWriteMode, 0);
  // The flag makes OnNewDocument create a document with a MIDI model and no score.
  app_.SetFlags(CNotevander4App::NewMidiDocument);
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnNewDocument());
  document.SetModifiedFlag(true);
  const std::string path = PathOf("take.mid");

  // Without a MIDI writer nothing is written, the user is told so and the
  // document stays modified.
  EXPECT_FALSE(document.OnSaveDocument(path));
  EXPECT_TRUE(AnyMessageHas(messages_, "Saving as MIDI is not available"));
  EXPECT_TRUE(document.IsModified());

  nv::test::CScopedFormats formats;
  auto writer = formats.Export({SaveType::kMidiFormat0, SaveType::kMidiFormat1});
  // The same document and path as in the refused attempt: once a writer is there, the save goes
  // through.
  EXPECT_TRUE(document.OnSaveDocument(path));
  // MIDI is this document's own format, so writing it clears the flag and sets the path, unlike a
  // MIDI export from a score document.
  EXPECT_FALSE(document.IsModified());
  EXPECT_EQ(document.GetPathName(), path);
  EXPECT_TRUE(checkedBoxes_.empty());
  ASSERT_EQ(writer->jobs.size(), 1u);
  EXPECT_FALSE(writer->jobs[0].forNotation);
  // In the model's own format.
  EXPECT_EQ(writer->midiFormats, std::vector<int32_t>{document.GetMidi()->GetFileFormat()});
}

TEST_F(DocumentSavingTest, RecognisedScoresAskForANameUntilSavedAsVaz) {
  nv::test::CScopedFormats formats;
  formats.Export({SaveType::kMidiFormat0});
  auto document = OpenEdited("scan.vaz");
  document->SetMadeByRecognition(true);
  // Kept to show at the end that none of the three saves wrote to the scan's file.
  const std::vector<uint8_t> scan = ReadFileBytes(PathOf("scan.vaz"));

  // Save asks for a name although the document has a path; an export
  // chosen there leaves it a recognised score.
  shell_.saveAnswer = PathOf("export.mid");
  // Position 2 is MIDI format 0, right behind VAZ. It is also the only format registered here, so
  // the dialog offers nothing beyond it.
  shell_.saveFilter = 2;
  document->OnFileSave();
  ASSERT_EQ(shell_.saveDialogs.size(), 1u);
  EXPECT_TRUE(document->IsMadeByRecognition());
  EXPECT_EQ(document->GetPathName(), PathOf("scan.vaz"));

  shell_.saveAnswer = PathOf("mine.vaz");
  // Position 1 is VAZ. Only this choice gives the document a new path and ends its state as a
  // recognised score.
  shell_.saveFilter = 1;
  document->OnFileSave();
  EXPECT_EQ(shell_.saveDialogs.size(), 2u);
  EXPECT_FALSE(document->IsMadeByRecognition());
  EXPECT_EQ(document->GetPathName(), PathOf("mine.vaz"));

  // From now on Save writes the chosen file without asking, and the scan's
  // file was never touched.
  document->SetModifiedFlag(true);
  document->OnFileSave();
  EXPECT_EQ(shell_.saveDialogs.size(), 2u);
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(ReadFileBytes(PathOf("scan.vaz")), scan);
}

TEST_F(DocumentSavingTest, SaveAsProposesTheNameWithoutItsExtension) {
  struct Case {
    const char* name;
    std::string path;
    // An empty string gives a score without a title, which is another case than no score at all.
    const char* title;  // null: no score
    std::string proposed;
  };
  // A path takes precedence over the title, and only a dot in the last component starts an
  // extension. Cutting "/music/a.b/score" at its last dot would give "/music/a".
  const std::vector<Case> cases = {
      {"untitled without a score", "", nullptr, "Unnamed"},
      {"untitled score without a title", "", "", "Unnamed"},
      {"untitled score", "", "Sonata No. 2", "Sonata No. 2"},
      {"saved", "/music/a.b/score.vaz", "Sonata", "/music/a.b/score"},
      {"dot only in a folder", "/music/a.b/score", "Sonata", "/music/a.b/score"},
  };
  nv::test::CScopedFormats formats;
  // Gives the document without a score a format to offer; with none, Save As shows a message
  // instead of the dialog.
  formats.Export({SaveType::kMidiFormat1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell_.saveDialogs.clear();
    CNotevander4Doc document;
    if (c.title) {
      document.SetScore(std::make_unique<CScore>());
      document.GetScore()->SetTitle(c.title);
    } else {
      app_.SetFlags(CNotevander4App::NewMidiDocument);
      ASSERT_TRUE(document.OnNewDocument());
    }
    // Sets the path without a file behind it, since only the proposed name is looked at and no
    // answer is given to the dialog.
    if (!c.path.empty()) document.SetPathName(c.path);
    document.OnFileSaveAs();
    ASSERT_EQ(shell_.saveDialogs.size(), 1u);
    EXPECT_EQ(shell_.saveDialogs[0].proposedName, c.proposed);
    // The default extension is the same for all rows, even the one without a score.
    EXPECT_EQ(shell_.saveDialogs[0].defaultExtension, "vaz");
  }
}

TEST_F(DocumentSavingTest, SaveAsWithNothingToWriteSaysSo) {
  // A document without a score, and no MIDI writer registered, so the list of choices is empty.
  app_.SetFlags(CNotevander4App::NewMidiDocument);
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnNewDocument());
  document.OnFileSaveAs();
  EXPECT_TRUE(shell_.saveDialogs.empty());
  EXPECT_TRUE(AnyMessageHas(messages_, "cannot be saved in any format"));
}

TEST_F(DocumentSavingTest, TheRecoveryCopyLeavesTheDocumentAsItWas) {
  auto document = OpenEdited("score.vaz");
  // The copy goes to its own path, while path, title and modified flag keep pointing at the
  // unsaved original. A copy treated as a save would hide that the edits are still unsaved.
  ASSERT_TRUE(document->WriteRecoveryFile(PathOf("copy.vaz")));
  EXPECT_EQ(document->GetPathName(), PathOf("score.vaz"));
  EXPECT_EQ(document->GetTitle(), "score.vaz");
  EXPECT_TRUE(document->IsModified());
  CNotevander4Doc copy;
  EXPECT_TRUE(copy.OnOpenDocument(PathOf("copy.vaz")));

  // With nothing in the document the call fails and must not leave an empty file behind.
  CNotevander4Doc empty;
  EXPECT_FALSE(empty.WriteRecoveryFile(PathOf("nothing.vaz")));
  EXPECT_FALSE(fs::exists(PathOf("nothing.vaz")));
}

TEST_F(DocumentSavingTest, ClosingAsksToSaveAModifiedDocument) {
  struct Case {
    const char* name;
    bool modified;
    bool untitled;
    int answer;
    std::string dialogAnswer;
    bool mayClose;
    // Whether the file named by `target` is expected to change.
    bool written;
  };
  const Case cases[] = {
      {"unmodified", false, false, IDYES, "", true, false},
      {"no", true, false, IDNO, "", true, false},
      {"cancel", true, false, IDCANCEL, "", false, false},
      {"yes", true, false, IDYES, "", true, true},
      {"yes, untitled, named", true, true, IDYES, "named.vaz", true, true},
      {"yes, untitled, dialog cancelled", true, true, IDYES, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    auto document = OpenEdited("close.vaz", 2);
    const std::vector<uint8_t> before = ReadFileBytes(PathOf("close.vaz"));
    COperationManager& manager = *document->GetOperationManager();
    // A real edit in each row, so a written file must differ from `before`. The row "unmodified"
    // is edited too and has its flag cleared next, which shows that the flag decides and not the
    // content.
    document->GetScore()->InsertPartUndoable(manager, 0);
    document->SetModifiedFlag(c.modified);
    // Without a path the save has to go through the Save As dialog.
    if (c.untitled) document->SetPathName({});
    answer_ = c.answer;
    // An empty answer stands for a cancelled dialog, and the cancelled save must keep the document
    // open.
    shell_.saveAnswer = c.dialogAnswer.empty() ? "" : PathOf(c.dialogAnswer);
    EXPECT_EQ(document->SaveModified(), c.mayClose);
    // The question itself is the only message, and it is not asked for an unmodified document.
    EXPECT_EQ(messages_.size(), c.modified ? 1u : 0u);
    const std::string target = c.untitled ? shell_.saveAnswer : PathOf("close.vaz");
    if (c.written) {
      EXPECT_FALSE(document->IsModified());
      EXPECT_EQ(document->GetPathName(), target);
      EXPECT_NE(ReadFileBytes(target), before);
    } else {
      // Neither "no" nor a cancelled dialog may touch the file the document was read from.
      EXPECT_EQ(ReadFileBytes(PathOf("close.vaz")), before);
    }
  }
}

}  // namespace

// The modified flag follows the undo history: back at the step last saved
// (or read) the document is unmodified; a save moves that step; steps
// undone past it and replaced, or a change outside the history, leave no
// way back.
TEST_F(DocumentSavingTest, UndoingEveryEditSinceTheSaveLeavesTheDocumentUnmodified) {
  using Doc = CNotevander4Doc;
  // Each insertion is one step of the undo history.
  const auto edit = [](Doc& document) {
    document.GetScore()->InsertPartUndoable(*document.GetOperationManager(), 0);
  };
  // The ASSERT leaves only this lambda, not the test; the failure is still recorded.
  const auto undo = [](Doc& document) { ASSERT_TRUE(document.GetUndoHistory().Undo()); };
  const auto redo = [](Doc& document) { ASSERT_TRUE(document.GetUndoHistory().Redo()); };
  struct Case {
    const char* name;
    std::vector<std::function<void(Doc&)>> steps;
    bool modified;
  };
  // Counting edits, the file read is step 0 and a save after one edit moves the clean step to 1.
  // Undoing then leads to step 0, which is modified, and redoing to step 1, which is clean. If
  // step 1 is undone and replaced by a new edit, the saved state is gone from the history, so
  // undoing to step 0 stays modified. A flag set directly belongs to no step, so no undo clears
  // it.
  const std::vector<Case> cases = {
      {"nothing done", {}, false},
      {"an edit", {edit}, true},
      {"an edit undone", {edit, undo}, false},
      {"two edits undone", {edit, edit, undo, undo}, false},
      {"two edits, one undone", {edit, edit, undo}, true},
      {"an edit undone and redone", {edit, undo, redo}, true},
      {"an edit saved",
       {edit, [&](Doc& d) { EXPECT_TRUE(d.SaveAsType(d.GetPathName(), SaveType::kVaz, true)); }},
       false},
      {"an edit saved, then undone",
       {edit, [&](Doc& d) { EXPECT_TRUE(d.SaveAsType(d.GetPathName(), SaveType::kVaz, true)); },
        undo},
       true},
      {"an edit saved, undone and redone",
       {edit, [&](Doc& d) { EXPECT_TRUE(d.SaveAsType(d.GetPathName(), SaveType::kVaz, true)); },
        undo, redo},
       false},
      {"the saved step undone and replaced",
       {edit, [&](Doc& d) { EXPECT_TRUE(d.SaveAsType(d.GetPathName(), SaveType::kVaz, true)); },
        undo, edit, undo},
       true},
      {"a change outside the history, then an edit undone",
       {[](Doc& d) { d.SetModifiedFlag(true); }, edit, undo},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a newly written and opened file with an empty history.
    Doc document;
    ASSERT_TRUE(document.OnOpenDocument(WriteScore("clean.vaz", 1)));
    // Opening must not count as a change, or the rows that expect false would fail for the wrong
    // reason.
    ASSERT_FALSE(document.IsModified());
    for (const auto& step : c.steps) step(document);
    EXPECT_EQ(document.IsModified(), c.modified);
  }
}
