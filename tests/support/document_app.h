#pragma once
// A running application object for the tests of score documents: a user
// interface that records what the documents ask of it, message boxes
// answered as a test says and recorded, settings, desktop data and the
// autosave folder in the test's own folder, and readers and writers of the
// other file formats that tests register for their own life.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_shell.h"
#include "app/doc_template.h"
#include "app/document_formats.h"
#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "model/score.h"
#include "platform/checked_message_box.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "support/score_skeleton.h"
#include "support/test_support.h"

namespace nv::test {

class CDocumentShellSpy : public IAppShell {
 public:
  bool CreateMainFrame(const std::string&) override { return true; }
  bool ShowOpenFileDialog(TOpenFileDialogRequest& request) override {
    openDialogs.push_back(request);
    if (openAnswer.empty()) return false;
    request.paths = openAnswer;
    request.chosenFilterIndex = openFilter;
    return true;
  }
  bool ShowSaveFileDialog(TSaveFileDialogRequest& request) override {
    saveDialogs.push_back(request);
    if (saveAnswer.empty()) return false;
    request.path = saveAnswer;
    request.chosenFilterIndex = saveFilter;
    return true;
  }
  bool RunNewDocumentDialog(TNewScoreSetup& setup) override {
    events.push_back("new document dialog");
    return newDocumentDialog ? newDocumentDialog(setup) : confirmNewDocument;
  }
  bool RunRecognitionOptionsDialog() override {
    events.push_back("recognition options");
    return confirmRecognitionOptions;
  }
  void SetEditModeFlags(uint32_t mask, uint32_t bits) override {
    modeCalls.push_back({mask, bits});
  }
  void ApplyPaletteLayout() override { events.push_back("palette layout"); }
  void ResetToolsAndPalettes() override { events.push_back("reset tools"); }
  void ShowPalettesForDocumentKind(uint32_t kind) override {
    events.push_back("palettes " + std::to_string(kind));
  }
  void ShowPlaybackConsole(CDocument&) override { events.push_back("console"); }
  void NotifyMidiConsole(CDocument&, int code, CHint*) override { consoleCodes.push_back(code); }
  void NotifyMiniConsole(CDocument&, int code) override { miniConsoleCodes.push_back(code); }
  IDocumentView* OpenMidiView(CDocument&, int kind, CMidiPart*, CMidiTrack*) override {
    events.push_back("midi view " + std::to_string(kind));
    return midiView;
  }
  bool AskMidiConversion(CMidi& midi, TMidiConversionChoice& choice) override {
    events.push_back("midi to score dialog");
    return midiConversion ? midiConversion(midi, choice) : false;
  }
  bool AskTempo(int32_t& noteValue, int32_t& dots, int32_t& perMinute) override {
    events.push_back("tempo dialog " + std::to_string(perMinute));
    if (tempoAnswer <= 0) return false;
    noteValue = 4;
    dots = 0;
    perMinute = tempoAnswer;
    return true;
  }
  bool ChooseMidiView(CDocument&, int32_t& kind, CMidiTrack*&) override {
    events.push_back("new view dialog " + std::to_string(kind));
    return false;
  }
  void StackMidiViews(IDocumentView&, IDocumentView&) override { events.push_back("stacked"); }
  void BringViewToTop(IDocumentView& view) override { raisedViews.push_back(&view); }
  bool ChooseRecordTracks(CDocument&, TRecordTracksChoice& choice) override {
    events.push_back("record tracks dialog");
    if (!recordTracks.track) return false;
    choice = recordTracks;
    return true;
  }
  void OnDocumentOpened(CMultiExtDocTemplate&, CDocument& document) override {
    events.push_back("opened " + document.GetPathName());
  }
  void OnDocumentTitleChanged(CDocument& document) override {
    events.push_back("title " + document.GetTitle());
  }

  // The Save As dialog answers this path (cancelled when empty) with this
  // filter.
  // The file-open dialog's answer (1-based filter); cancelled when empty.
  std::vector<std::string> openAnswer;
  int openFilter = 1;
  std::vector<TOpenFileDialogRequest> openDialogs;
  std::string saveAnswer;
  int saveFilter = 1;
  std::vector<TSaveFileDialogRequest> saveDialogs;
  bool confirmNewDocument = false;
  bool confirmRecognitionOptions = true;
  // When set, the New document dialog instead of confirmNewDocument.
  std::function<bool(TNewScoreSetup&)> newDocumentDialog;
  IDocumentView* midiView = nullptr;
  // When set, the answer of the MIDI-to-score dialog; cancelled otherwise.
  std::function<bool(CMidi&, TMidiConversionChoice&)> midiConversion;
  // The record dialog's answer; cancelled without a track.
  TRecordTracksChoice recordTracks;
  // The tempo dialog's answer in quarters per minute; cancelled when 0.
  int tempoAnswer = 0;
  std::vector<std::pair<uint32_t, uint32_t>> modeCalls;
  std::vector<std::string> events;
  std::vector<IDocumentView*> raisedViews;
  std::vector<int> consoleCodes;
  std::vector<int> miniConsoleCodes;
};

// A writer or reader of another format, for a test's life; it records what
// it was asked and answers as told.
class CFormatSpy : public IDocumentExport, public IDocumentImport {
 public:
  bool Write(const TExportJob& job, std::string* error) override {
    jobs.push_back(job);
    if (job.midi) midiFormats.push_back(job.midi->GetFileFormat());
    if (!succeed && error) *error = failure;
    return succeed;
  }
  bool Read(TImportJob& job) override {
    paths.push_back(job.path);
    if (succeed) return true;
    job.errorText = failure;
    job.position = position;
    return false;
  }
  bool succeed = true;
  std::string failure = "the disk is on fire";
  uint64_t position = 0;
  std::vector<TExportJob> jobs;
  std::vector<int32_t> midiFormats;
  std::vector<std::string> paths;
};

class CScopedFormats {
 public:
  CScopedFormats() = default;
  ~CScopedFormats() {
    for (SaveType type : m_exports) RegisterExport(type, nullptr);
    for (ImportKind kind : m_imports) RegisterImport(kind, nullptr);
  }
  CScopedFormats(const CScopedFormats&) = delete;
  CScopedFormats& operator=(const CScopedFormats&) = delete;

  std::shared_ptr<CFormatSpy> Export(std::initializer_list<SaveType> types) {
    auto spy = std::make_shared<CFormatSpy>();
    for (SaveType type : types) {
      RegisterExport(type, spy);
      m_exports.push_back(type);
    }
    return spy;
  }
  std::shared_ptr<CFormatSpy> Import(ImportKind kind) {
    auto spy = std::make_shared<CFormatSpy>();
    RegisterImport(kind, spy);
    m_imports.push_back(kind);
    return spy;
  }

 private:
  std::vector<SaveType> m_exports;
  std::vector<ImportKind> m_imports;
};

class DocumentAppTest : public ScratchDirTest {
 protected:
  explicit DocumentAppTest(const std::string& folder) : ScratchDirTest(folder) {
    std::filesystem::create_directories(dir_ / "bin");
    previousBox_ = SetMessageBoxHandler([this](const std::string& text, unsigned type) {
      messages_.push_back(text);
      return answer_ ? answer_ : DefaultMessageBoxAnswer(type);
    });
    previousChecked_ = SetCheckedMessageBoxDialog([this](TCheckedMessageBoxRequest& request) {
      checkedBoxes_.push_back(request);
      request.checkState = tickCheckBox_ ? 1 : 0;
      return checkedAnswer_;
    });
    EXPECT_TRUE(app_.InitInstance({}));
    messages_.clear();
  }
  ~DocumentAppTest() override {
    app_.ExitInstance();
    SetMessageBoxHandler(previousBox_);
    SetCheckedMessageBoxDialog(previousChecked_);
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  // A score of `parts` parts saved as a VAZ file.
  std::string WriteScore(const std::string& name, int parts = 1) {
    CNotevander4Doc document;
    document.SetScore(std::make_unique<CScore>());
    COperationManager manager(&document, nullptr, &document.GetIdCounter());
    for (int i = 0; i < parts; ++i) document.GetScore()->InsertPartUndoable(manager, i);
    nv::test::NameStaves(*document.GetScore());
    const std::string path = PathOf(name);
    EXPECT_TRUE(document.OnSaveDocument(path));
    return path;
  }

  CMultiExtDocTemplate& ScoreTemplate() const { return *app_.GetTemplates().front(); }

  // Everything the application reads goes to the test's folder, and no
  // desktop tools are started.
  ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "share").string()};
  ScopedEnv cache_{"XDG_CACHE_HOME", (dir_ / "cache").string()};
  ScopedEnv path_{"PATH", (dir_ / "bin").string()};
  CProfileStore store_{dir_ / "Notevander.conf"};
  CDocumentShellSpy shell_;
  CNotevander4App app_{shell_, nullptr, &store_};
  std::vector<std::string> messages_;
  int answer_ = 0;  // 0: the default button
  std::vector<TCheckedMessageBoxRequest> checkedBoxes_;
  int checkedAnswer_ = IDNO;
  bool tickCheckBox_ = false;
  MessageBoxHandler previousBox_;
  CheckedMessageBoxDialog previousChecked_;
};

// Whether some message holds the text.
inline bool AnyMessageHas(const std::vector<std::string>& messages, const std::string& text) {
  for (const std::string& message : messages)
    if (message.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace nv::test
