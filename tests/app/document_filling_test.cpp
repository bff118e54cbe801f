// Filling a score document: the ways of a new document and the precedence
// of the request bits that choose them, opening by extension, the messages
// of files that do not open, closing, and the notifications of MIDI views.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "history/undo_history.h"
#include "imaging/image_doc.h"
#include "imaging/image_file.h"
#include "imaging/recognition_start.h"
#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_part.h"
#include "model/measure.h"
#include "model/new_part_settings.h"
#include "model/part.h"
#include "model/part_pages.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/edit_mode_bits.h"
#include "notation/midi_chunk.h"
#include "options/option_ids.h"
#include "platform/string_ids.h"
#include "render/page_breaking.h"
#include "support/document_app.h"
#include "support/staff_page.h"

namespace {
using nv::test::AnyMessageHas;
using App = CNotevander4App;

// The base fixture supplies the application app_, the fake shell shell_ that records events and
// answers dialogs, the collected messages_, and helpers for files in the test's own folder.
class DocumentFillingTest : public nv::test::DocumentAppTest {
 protected:
  DocumentFillingTest() : DocumentAppTest("document_filling") {}
};

// An empty view of a document; the MIDI kind records its updates.
class PlainViewStub : public IDocumentView {};
// Keeps the sender and hint as bare pointers, so a test can check that the very same objects
// arrived. They may be compared only while the test's own objects are alive.
class MidiViewRecorder : public IMidiDocumentView {
 public:
  void OnMidiUpdate(IDocumentView* sender, int code, CHint* hint) override {
    updates.push_back({sender, code, hint});
  }
  struct Update {
    IDocumentView* sender;
    int code;
    CHint* hint;
  };
  std::vector<Update> updates;
};

// Several request bits may be set at once. OnNewDocument acts on the first one in a fixed order
// and clears it, and a way that fails does not fall through to the next.
TEST_F(DocumentFillingTest, TheFirstRequestBitSetChoosesTheWayOfFilling) {
  constexpr uint32_t kRecognize = App::RecognizeOnNextNew, kStructure = 0x2000, kConvert = 0x2,
                     kRecovered = App::OpenRecoveredFile, kNewMidi = App::NewMidiDocument,
                     kMidiInput = App::MidiInputDocument;
  constexpr uint32_t kAll = kRecognize | kStructure | kConvert | kRecovered | kNewMidi | kMidiInput;
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t flagsAfter;
    bool filled;
    const char* message;  // null: none
  };
  // Each row drops the bits that won in the rows before, so the next in the order must win. In the
  // third row kConvert, kRecovered and kNewMidi are set; only kConvert is cleared, and the other
  // two remain for a later document. The empty MIDI document is the exception: it clears kNewMidi
  // and kMidiInput together, because the second only modifies the first.
  const Case cases[] = {
      {"recognition first", kAll, kAll & ~kRecognize, false, "Recognition is not available"},
      {"then the score structure", kAll & ~kRecognize,
       kConvert | kRecovered | kNewMidi | kMidiInput, false,
       "from a score structure is not available"},
      {"then the MIDI conversion", kConvert | kRecovered | kNewMidi, kRecovered | kNewMidi, false,
       "Converting MIDI into a score is not available"},
      {"then the recovery file", kRecovered | kNewMidi | kMidiInput, kNewMidi | kMidiInput, false,
       nullptr},
      {"then an empty MIDI document", kNewMidi | kMidiInput, 0, true, nullptr},
      {"none: the New document dialog, cancelled", 0, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    // The flags belong to the application, not the document, so bits left by the previous case
    // would otherwise decide this one.
    app_.ClearFlags(0xFFFFFFFF);
    app_.SetFlags(c.flags);
    CNotevander4Doc document;
    EXPECT_EQ(document.OnNewDocument(), c.filled);
    EXPECT_EQ(app_.GetFlags(), c.flagsAfter);
    // The document must be idle again after the failed ways as well as after the successful one.
    EXPECT_TRUE(document.IsIdle());
    if (c.message)
      EXPECT_TRUE(AnyMessageHas(messages_, c.message)) << messages_.size();
    else
      EXPECT_TRUE(messages_.empty()) << messages_.front();
  }
}

TEST_F(DocumentFillingTest, AnEmptyMidiDocumentHasOnePartOneTrackAndOneBar) {
  for (bool input : {false, true}) {
    SCOPED_TRACE(input);
    PlainViewStub pianoRoll;
    // The view the shell hands out for the new track. It is set in both passes, so only the input
    // bit can explain whether the document arms it.
    shell_.midiView = &pianoRoll;
    shell_.consoleCodes.clear();
    // The input bit accompanies NewMidiDocument rather than replacing it; the document is
    // otherwise filled the same way in both passes.
    app_.SetFlags(App::NewMidiDocument | (input ? uint32_t{App::MidiInputDocument} : 0u));
    CNotevander4Doc document;
    ASSERT_TRUE(document.OnNewDocument());
    EXPECT_EQ(document.GetScore(), nullptr);
    EXPECT_TRUE(document.OwnsMidi());
    ASSERT_EQ(document.GetMidi()->GetPartCount(), 1);
    const CMidiPart& part = *document.GetMidi()->GetPart(0);
    EXPECT_EQ(part.GetTrackCount(), 2);  // the master track and one more
    EXPECT_EQ(part.GetSystemCount(), 1);
    // Only a document for MIDI input arms the view made for its track.
    EXPECT_EQ(document.GetArmedRecordingView(), input ? &pianoRoll : nullptr);
    // After the part and track were announced, the play state.
    ASSERT_FALSE(shell_.consoleCodes.empty());
    // Only the last code is compared, so the number of announcements before it may change without
    // breaking the test.
    EXPECT_EQ(shell_.consoleCodes.back(), nv::midi_update::kPlayState);
    EXPECT_EQ(shell_.miniConsoleCodes.back(), nv::midi_update::kPlayState);
    EXPECT_FALSE(document.IsModified());
  }
}

TEST_F(DocumentFillingTest, ANewScoreFromTheDialogStartsWithDefaultsAndItsEditModes) {
  shell_.confirmNewDocument = true;
  CNotevander4Doc document;
  // A value other than the default, set before filling: the check for 1 below shows that a new
  // score resets the document's options instead of inheriting what was there.
  document.SetPrefInt(nv::opt::kFirstMeasureNumber, 5);
  ASSERT_TRUE(document.OnNewDocument());
  ASSERT_NE(document.GetScore(), nullptr);
  EXPECT_EQ(document.GetScore()->GetPartCount(), 1);
  // The MIDI model is derived from the new score.
  ASSERT_NE(document.GetMidi(), nullptr);
  EXPECT_EQ(document.GetMidi()->GetScore(), document.GetScore());
  EXPECT_EQ(document.GetPrefInt(nv::opt::kFirstMeasureNumber), 1);
  EXPECT_EQ(document.GetScore()->GetTextStyles().GetSize(), 5);
  // Every mode bit cleared, automatic beaming and spacing on.
  using namespace nv::edit_mode;
  // Each pair is the mask of the bits to change followed by their new values. Bits in the mask but
  // not in the values are switched off. One entry also means that the modes are set in a single
  // call.
  const std::vector<std::pair<uint32_t, uint32_t>> modes = {
      {kModeMask | kAutoBeaming | kAutoSpacing, kAutoBeaming | kAutoSpacing}};
  EXPECT_EQ(shell_.modeCalls, modes);
  // Compared as a whole list, so the order counts: the dialog comes first, then the tools, then
  // the palettes, and nothing else happens.
  EXPECT_EQ(shell_.events,
            (std::vector<std::string>{"new document dialog", "reset tools", "palette layout"}));
  EXPECT_TRUE(document.GetPathName().empty());
  EXPECT_FALSE(document.IsModified());
}

// A new score's lines hold the bars per line asked for; a piano score's
// staves pan apart (the upper one right, the lower one left) in every voice.
TEST_F(DocumentFillingTest, ANewScoreHasItsBarsPerLineAndAPianoItsPans) {
  layout::InstallPageLayout();
  struct Case {
    int32_t kind;
    int32_t staves;
    int32_t barsPerLine;
    bool panned;
  };
  // Pans need both the piano kind and two staves. The second case has two staves of another kind
  // and the third a piano kind with one staff, and neither gets any. The three bar counts differ
  // so that a fixed number per line would be noticed.
  for (const Case c : {Case{TNewPartSettings::kPianoKind, 2, 4, true}, Case{0, 2, 3, false},
                       Case{TNewPartSettings::kPianoKind, 1, 5, false}}) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.staves));
    // Stands in for the dialog; returning true confirms it. The case is captured by reference,
    // which holds because OnNewDocument calls this within the same pass of the loop.
    shell_.newDocumentDialog = [&](TNewScoreSetup& setup) {
      setup.part.scoreKind = c.kind;
      setup.part.staffCount = c.staves;
      setup.part.lineCount = 3;
      setup.part.barsPerLine = c.barsPerLine;
      setup.part.clefs = {1, 2};
      return true;
    };
    CNotevander4Doc document;
    ASSERT_TRUE(document.OnNewDocument());
    const CPart& part = *document.GetScore()->GetParts().front();
    const std::vector<std::vector<CSystem*>> lines = part.GetLayoutPages()->GetLineBars();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_EQ(line.size(), static_cast<size_t>(c.barsPerLine));
    const int32_t pans[] = {CStaff::kUpperStaffPan, CStaff::kLowerStaffPan};
    for (int staff = 0; staff < c.staves; ++staff) {
      // Collects the controller events of the staff's first measure. Controller 10 is pan in the
      // MIDI standard, and chunks of other types or other controllers are passed over.
      std::vector<std::pair<int32_t, int32_t>> found;  // voice, value
      for (const CMeasureChunk* chunk :
           part.GetSystemManager()->GetStaff(staff)->GetMeasure(0)->GetChunks())
        if (const auto* control = dynamic_cast<const CControlEvChunk*>(chunk);
            control && control->GetController(0) == 10)
          found.emplace_back(control->GetEventVoice(0), control->GetValue(0));
      std::vector<std::pair<int32_t, int32_t>> expected;
      // One pan per voice, in voice order, since the vectors are compared element by element. The
      // value is stored shifted left by seven bits: a pan of 64 would be found as 64 * 128 = 8192.
      // Without panning the list must be empty.
      if (c.panned)
        for (int32_t voice = 0; voice < 4; ++voice) expected.emplace_back(voice, pans[staff] << 7);
      EXPECT_EQ(found, expected) << "staff " << staff;
    }
  }
}

TEST_F(DocumentFillingTest, FilesOpenByTheTextAfterTheLastDot) {
  nv::test::CScopedFormats formats;
  // A stub reader that records the paths it is given, so the test can tell which files were sent
  // to the MIDI import without parsing any.
  auto midiReader = formats.Import(ImportKind::kMidi);
  const std::string score = WriteScore("score.vaz");
  const std::vector<uint8_t> vazBytes = nv::test::ReadFileBytes(score);
  struct Case {
    const char* name;
    bool vazContent;
    bool opens;
    bool readByMidi;
    const char* message;  // null: none
  };
  // The name alone decides. Several rows hold a valid score under a name without a known extension
  // and still do not open, without a message. In "dotted.folder/name" the last dot lies in the
  // folder, so the text after it is "folder/name", which matches no format. Upper and lower case
  // are treated alike.
  const Case cases[] = {
      {"a.b.vaz", true, true, false, nullptr},
      {"UPPER.VAZ", true, true, false, nullptr},
      {"SONG.MID", false, true, true, nullptr},
      {"song.midi", false, true, true, nullptr},
      {"song.rmi", false, true, true, nullptr},
      {"no_dot_at_all", true, false, false, nullptr},
      {"dotted.folder/name", true, false, false, nullptr},
      {"notes.txt", true, false, false, nullptr},
      {"page.nif", false, false, false, "Opening NIFF files is not available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    midiReader->paths.clear();
    const std::filesystem::path path = dir_ / c.name;
    // Needed for the row whose name contains a folder; for the others the folder is already there.
    std::filesystem::create_directories(path.parent_path());
    // Two bytes are enough for the MIDI rows because the stub reader does not look at the content.
    const std::vector<uint8_t> bytes = c.vazContent ? vazBytes : std::vector<uint8_t>{'M', 'T'};
    ASSERT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
    CNotevander4Doc document;
    EXPECT_EQ(document.OnOpenDocument(path.string()), c.opens);
    EXPECT_EQ(midiReader->paths.size(), c.readByMidi ? 1u : 0u);
    if (c.opens) {
      EXPECT_EQ(document.GetPathName(), path.string());
      // A score exists only when the file was read as one; a MIDI file fills the MIDI model alone.
      // That model is there in both cases, as the next check shows.
      EXPECT_EQ(document.GetScore() != nullptr, !c.readByMidi);
      EXPECT_NE(document.GetMidi(), nullptr);
    }
    if (c.message)
      EXPECT_TRUE(AnyMessageHas(messages_, c.message));
    else
      EXPECT_TRUE(messages_.empty()) << messages_.front();
  }
}

TEST_F(DocumentFillingTest, AMidiFileThatFailsNamesThePositionInHexadecimal) {
  nv::test::CScopedFormats formats;
  auto reader = formats.Import(ImportKind::kMidi);
  reader->succeed = false;
  // 500 in decimal. A message that printed the position in decimal would therefore not match.
  reader->position = 0x1F4;
  const std::string path = PathOf("broken.mid");
  ASSERT_TRUE(nv::WriteFileAtomically(path, "MThd", 4));
  struct Case {
    const char* readerText;
    const char* message;
  };
  // The message is built in three ways. A reader's text is prefixed with the quoted file name, an
  // empty text is replaced by a general one, and a text that already contains the file name is
  // left without the prefix so the name does not appear twice. The position is appended in all
  // three.
  const Case cases[] = {
      {"Unexpected end of track", "\"broken.mid\": Unexpected end of track at position 0x1F4"},
      {"", "\"broken.mid\": Error while opening MIDI file at position 0x1F4"},
      {"broken.mid is cut short", "broken.mid is cut short at position 0x1F4"},
  };
  for (const Case& c : cases) {
    messages_.clear();
    reader->failure = c.readerText;
    CNotevander4Doc document;
    EXPECT_FALSE(document.OnOpenDocument(path));
    EXPECT_EQ(messages_, std::vector<std::string>{c.message});
  }
}

TEST_F(DocumentFillingTest, WithoutAMidiReaderOpeningSaysSo) {
  const std::string path = PathOf("song.mid");
  ASSERT_TRUE(nv::WriteFileAtomically(path, "MThd", 4));
  // No CScopedFormats is made in this test, so no stub reader is registered. The message must name
  // the file and be the only one.
  CNotevander4Doc document;
  EXPECT_FALSE(document.OnOpenDocument(path));
  EXPECT_EQ(messages_, std::vector<std::string>{"Opening MIDI files is not available in this "
                                                "version yet: \"song.mid\" was not opened."});
}

TEST_F(DocumentFillingTest, AMissingFileIsReportedWhateverItsName) {
  // The second name has no extension. An existing file of that sort fails silently, so a message
  // here shows that a missing file is noticed before the extension is judged.
  for (const char* name : {"gone.vaz", "gone"}) {
    messages_.clear();
    CNotevander4Doc document;
    EXPECT_FALSE(document.OnOpenDocument(PathOf(name)));
    EXPECT_TRUE(AnyMessageHas(messages_, "The file cannot be opened")) << name;
  }
}

TEST_F(DocumentFillingTest, AnOpenedScoreIsRememberedAndShowsItsPalettes) {
  const std::string path = WriteScore("remembered.vaz", 2);
  shell_.events.clear();  // the fixture's own save
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(path));
  EXPECT_EQ(app_.GetSettingString(nv::opt::kLastScoreFile), path);
  // The tools are reset last, after the palettes for the document kind have been chosen and laid
  // out.
  EXPECT_EQ(shell_.events,
            (std::vector<std::string>{"palettes 1", "palette layout", "reset tools"}));
  EXPECT_EQ(document.GetMidi()->GetScore(), document.GetScore());
  EXPECT_FALSE(document.IsFromRecoveryFile());

  // Documents opened without the user do not move the tools.
  shell_.events.clear();
  // The flag is set on the application before the second document opens; the same file then gives
  // the same palette events but no "reset tools".
  app_.SetFlags(App::NoAssociationWarning);
  CNotevander4Doc quiet;
  ASSERT_TRUE(quiet.OnOpenDocument(path));
  EXPECT_EQ(shell_.events, (std::vector<std::string>{"palettes 1", "palette layout"}));
}

TEST_F(DocumentFillingTest, ACopyOfOnePartTakesTheSourcesOptions) {
  const std::string path = WriteScore("source.vaz", 3);
  CNotevander4Doc source;
  ASSERT_TRUE(source.OnOpenDocument(path));
  // Changed after opening and different from the default of 1, so finding 9 in the copy proves it
  // came from the source document and not from the file or the defaults.
  source.SetPrefInt(nv::opt::kFirstMeasureNumber, 9);
  CNotevander4Doc copy;
  // The middle one of three parts; the copy must hold that part alone.
  ASSERT_TRUE(copy.InitAsCopy(source, *source.GetScore()->GetParts()[1]));
  ASSERT_NE(copy.GetScore(), nullptr);
  EXPECT_EQ(copy.GetScore()->GetPartCount(), 1);
  // The copied score must point to its new document; a pointer to the source would send later
  // edits and notifications to the wrong one.
  EXPECT_EQ(copy.GetScore()->GetDocument(), &copy);
  EXPECT_EQ(copy.GetPrefInt(nv::opt::kFirstMeasureNumber), 9);
  EXPECT_EQ(copy.GetMidi()->GetScore(), copy.GetScore());
  EXPECT_TRUE(copy.GetPathName().empty());
  EXPECT_FALSE(copy.IsModified());
}

TEST_F(DocumentFillingTest, MidiUpdatesReachEveryOtherMidiViewThenTheConsole) {
  CNotevander4Doc document;
  MidiViewRecorder first, second;
  // Not a MIDI view, and placed between the two that are, so the notification has to skip it and
  // still reach the second.
  PlainViewStub scoreView;
  document.AddView(&first);
  document.AddView(&scoreView);
  document.AddView(&second);
  CHint hint(nv::midi_update::kTrackInserted);
  // The view that caused the change is passed as the sender and is left out, since it already
  // knows. The hint is handed on as the same object, and the console is told once.
  document.NotifyMidiViews(&first, nv::midi_update::kTrackInserted, &hint);
  EXPECT_TRUE(first.updates.empty());
  ASSERT_EQ(second.updates.size(), 1u);
  EXPECT_EQ(second.updates[0].sender, &first);
  EXPECT_EQ(second.updates[0].code, nv::midi_update::kTrackInserted);
  EXPECT_EQ(second.updates[0].hint, &hint);
  EXPECT_EQ(shell_.consoleCodes, std::vector<int>{nv::midi_update::kTrackInserted});

  // The MIDI model's own updates come from no view: every MIDI view hears
  // them.
  static_cast<IScoreDocument&>(document).NotifyMidiViews(nv::midi_update::kTempo, nullptr);
  EXPECT_EQ(first.updates.size(), 1u);
  EXPECT_EQ(second.updates.size(), 2u);
}

// Steps pushed, undone and redone count for autosave; the score views'
// minute timers count once a minute however many views run one.
TEST_F(DocumentFillingTest, EditsAndViewTimersDriveTheDocumentsAutosave) {
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(WriteScore("edited.vaz")));
  COperationManager& manager = *document.GetOperationManager();
  // Begin and End enclose one undoable step, which the undo history below can take back as a
  // whole.
  manager.Begin(IDS_INSERT_PART);
  document.GetScore()->InsertPartUndoable(manager, 1);
  manager.End();
  document.GetUndoHistory().Undo();
  document.GetUndoHistory().Redo();
  // Pushing the step, undoing it and redoing it count one each. Undo does not lower the count,
  // because it too changes what would have to be saved.
  EXPECT_EQ(document.GetAutosaveCounter().GetStepCount(), 3);
  EXPECT_TRUE(document.IsModified());

  // Two ticks in quick succession stand for two views running the same timer and add one minute.
  // The call with id 2 belongs to another timer and adds nothing.
  document.OnViewTimer(CNotevander4Doc::kAutosaveTimerId);
  document.OnViewTimer(CNotevander4Doc::kAutosaveTimerId);  // a second view's
  document.OnViewTimer(2);
  EXPECT_EQ(document.GetAutosaveCounter().GetMinuteCount(), 1);
}

TEST_F(DocumentFillingTest, ClosingResetsThePlayCursor) {
  app_.SetFlags(App::NewMidiDocument);
  // An empty path asks the template for a new document, which the flag set above turns into an
  // empty MIDI document, so no dialog is needed.
  CDocument* document = app_.GetTemplates()[1]->OpenDocumentFile({});
  ASSERT_NE(document, nullptr);
  CMidi* midi = static_cast<CNotevander4Doc*>(document)->GetMidi();
  // Moves the play position away from the start, so that closing has something to reset.
  midi->SetCurrentTime(480);
  // Creating the document has already sent codes to the console. They are dropped here so that the
  // list below holds only what closing sends.
  shell_.consoleCodes.clear();
  app_.CloseDocument(document);
  EXPECT_EQ(shell_.consoleCodes, std::vector<int>{nv::midi_update::kPlayCursor});
  EXPECT_TRUE(app_.GetTemplates()[1]->GetDocuments().empty());
}

}  // namespace

namespace {

// A saved scan of two drawn pages, or the file of the image window that
// asked, fills the new document through the recognition run: one part of
// both pages, named after the file.
TEST_F(DocumentFillingTest, ASavedScanIsRecognisedIntoTheNewDocument) {
  nv::TImagePtr page = nv::test::DrawKnownBarsPage();
  // The same drawn page twice, so every figure for the document is a multiple of the figures for
  // one page.
  TImage* pages[2] = {page.get(), page.get()};
  const std::string scan = PathOf("scan.tif");
  ASSERT_EQ(nv::SaveImages(scan, pages, 2, nv::kSaveTiffG4), 0);
  // Read once before both passes; the comparison at the end of each pass raises it by one, so each
  // recognition must count exactly one run.
  int runs = app_.GetSettingInt(nv::opt::kRecognitionRunCount);
  for (const bool fromWindow : {false, true}) {
    SCOPED_TRACE(fromWindow);
    // The two ways of naming the scan. The scope object must stay alive until OnNewDocument has
    // run, so it is held here for the whole pass; the other way leaves the path with the
    // application.
    std::optional<nv::CRecognitionStartScope> started;
    if (fromWindow)
      started.emplace(scan);
    else
      app_.SetScanImagePath(scan);
    app_.SetFlags(App::RecognizeOnNextNew);
    CNotevander4Doc document;
    ASSERT_TRUE(document.OnNewDocument()) << (messages_.empty() ? "" : messages_.front());
    EXPECT_TRUE(messages_.empty());
    ASSERT_NE(document.GetScore(), nullptr);
    ASSERT_EQ(document.GetScore()->GetPartCount(), 1);
    const CPart& part = *document.GetScore()->GetParts().front();
    // The bars of both pages follow each other in one part, hence twice the count of a single
    // page.
    EXPECT_EQ(part.GetSystemManager()->GetSystemCount(), 2 * nv::test::kKnownBarsPageBars);
    EXPECT_EQ(part.GetPageImages().GetSlotCount(), 2u);
    EXPECT_NE(document.GetMidi(), nullptr);
    EXPECT_TRUE(document.IsMadeByRecognition());
    // The name of the scan with the extension of a score: scan.tif becomes scan.vaz.
    EXPECT_EQ(std::filesystem::path(document.GetPathName()).filename(), "scan.vaz");
    const CNotevander4Doc::TRecogStatistics& figures = document.GetRecognitionStatistics();
    // Two systems on the drawn page, met twice, make four.
    EXPECT_EQ(figures.total1, 4);  // systems
    EXPECT_EQ(figures.total2, 2);  // pages
    EXPECT_EQ(figures.maximum, 2);
    EXPECT_EQ(figures.minimum, 1);
    EXPECT_EQ(app_.GetFlags() & App::RecognizeOnNextNew, 0u);
    EXPECT_EQ(app_.GetSettingInt(nv::opt::kRecognitionRunCount), ++runs) << "runs counted";
  }
}

// The options are asked for before the run: Cancel recognises nothing and
// leaves no request behind.
TEST_F(DocumentFillingTest, CancelledRecognitionOptionsRecogniseNothing) {
  nv::TImagePtr page = nv::test::DrawKnownBarsPage();
  TImage* pages[1] = {page.get()};
  const std::string scan = PathOf("scan.tif");
  ASSERT_EQ(nv::SaveImages(scan, pages, 1, nv::kSaveTiffG4), 0);
  app_.SetScanImagePath(scan);
  app_.SetFlags(App::RecognizeOnNextNew);
  // The shell answers the options dialog with Cancel.
  shell_.confirmRecognitionOptions = false;
  shell_.events.clear();
  const int runs = app_.GetSettingInt(nv::opt::kRecognitionRunCount);
  CNotevander4Doc document;
  EXPECT_FALSE(document.OnNewDocument());
  // A cancelled run must not count, unlike the completed runs in the test above.
  EXPECT_EQ(app_.GetSettingInt(nv::opt::kRecognitionRunCount), runs);
  EXPECT_EQ(document.GetScore(), nullptr);
  // Exactly one: the options were really asked for, and not asked again after Cancel.
  EXPECT_EQ(std::count(shell_.events.begin(), shell_.events.end(), "recognition options"), 1);
  EXPECT_EQ(app_.GetFlags() & App::RecognizeOnNextNew, 0u);
  // The request consists of the flag and the path. If either stayed behind, the next new document
  // could pick up a scan the user had already given up.
  EXPECT_TRUE(app_.TakeScanImagePath().empty());
}

}  // namespace

namespace {

// A score whose second part shows a scan: opening it warns once when the
// scan is gone, unless the document is opened without the user.
TEST_F(DocumentFillingTest, AScoreWhoseScansDoNotLoadWarnsOnOpening) {
  const std::string warning =
      "Invalid image associations.\nChoose \"Associate Image Files\" \"View\" menu.";
  const std::string scan = PathOf("page.tif");
  const std::string path = PathOf("scanned.vaz");
  {
    nv::TImagePtr page(nv::AllocImage());
    // Group 4 compression codes two-level images, so the page has to be bilevel.
    ASSERT_EQ(nv::InitImage(page.get(), 20, 40, nv::kImageBilevel), 0);
    TImage* pages[1] = {page.get()};
    ASSERT_EQ(nv::SaveImages(scan, pages, 1, nv::kSaveTiffG4), 0);
    CNotevander4Doc document;
    document.SetScore(std::make_unique<CScore>());
    COperationManager manager(&document, nullptr, &document.GetIdCounter());
    for (int i = 0; i < 2; ++i) document.GetScore()->InsertPartUndoable(manager, i);
    // The scan is attached to the second part only, so a check that looked no further than the
    // first part would miss it.
    ASSERT_TRUE(document.GetScore()->GetParts()[1]->SetPageImage(0, scan, 1, ""));
    ASSERT_TRUE(document.OnSaveDocument(path));
  }
  struct Case {
    const char* name;
    bool scanThere;
    bool withoutUser;
    bool warns;
  };
  // The order matters: the scan is deleted in the second case and stays deleted for the third, so
  // the loading case has to come first.
  const Case cases[] = {
      {"the scan loads", true, false, false},
      {"the scan is gone", false, false, true},
      {"the scan is gone, opened without the user", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the third case the file is already gone; remove then returns false and does not throw.
    if (!c.scanThere) std::filesystem::remove(scan);
    app_.ClearFlags(0xFFFFFFFF);
    if (c.withoutUser) app_.SetFlags(App::NoAssociationWarning);
    messages_.clear();
    CNotevander4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(path));
    // The whole list is compared, so the warning must appear once and nothing else may be
    // reported. The document opens in all three cases.
    EXPECT_EQ(messages_, c.warns ? std::vector<std::string>{warning} : std::vector<std::string>{});
  }

  // A score saved elsewhere, its scans not on this machine.
  messages_.clear();
  app_.ClearFlags(0xFFFFFFFF);
  const std::string copied = PathOf("golden.vaz");
  // The test opens a copy in its own folder and leaves the stored file alone. copy_file throws if
  // the target already exists, so the name must not be used earlier in this test.
  std::filesystem::copy_file(std::filesystem::path(NV_TEST_DATA_DIR) / "vaz" / "golden-530.vaz",
                             copied);
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(copied));
  EXPECT_EQ(messages_, std::vector<std::string>{warning});
}

}  // namespace
