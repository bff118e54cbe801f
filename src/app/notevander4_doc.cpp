/*
 * Fills, converts and closes the document behind the score and MIDI windows. OnNewDocument takes
 * one snapshot of the application's request bits and hands over to one filling routine, while
 * OnOpenDocument picks a reader by file extension. Either path makes the instrument list first,
 * because the MIDI services keep a raw pointer to it. A score then gets a MIDI model through
 * AttachMidiToScore, whereas a MIDI file or an empty MIDI document has a model and no score. Long
 * work runs inside progress objects, and their results are checked once Run has returned. A
 * filling routine that answers false makes the whole opening or creation fail.
 */
#include "app/notevander4_doc.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>

#include "app/app_shell.h"
#include "app/autosave_recovery.h"
#include "app/doc_template.h"
#include "app/notevander4_app.h"
#include "app/progress_context.h"
#include "app/recognition_job.h"
#include "app/recognition_run.h"
#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "imaging/image_doc.h"
#include "imaging/image_file.h"
#include "imaging/page_image_loader.h"
#include "imaging/recognition_start.h"
#include "midi/conversion/midi_conversion_choice.h"
#include "midi/conversion/midi_to_score.h"
#include "midi/conversion/score_midi_services.h"
#include "midi/model/midi.h"
#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "model/new_part_settings.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_structure_apply.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/edit_mode_bits.h"
#include "options/document_options.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "recognition/control/recog_controller.h"
#include "render/text_style_measure.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

// Request bits of the application's flag word that only the document reads.
constexpr uint32_t kConvertMidiOnNextNew = 0x2;
// NewScoreFromStructure clears this bit on each way out, so a request serves one File New and does
// not leak into the next.
constexpr uint32_t kStructureOnNextNew = 0x2000;

// Drops the folders: "songs/a.vaz" gives "a.vaz". Messages and the extension test both work on
// this short name.
std::string DocFileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Fills the "%s" of a resource text.
std::string WithFileName(const std::string& text, const std::string& name) {
  std::string out = text;
  // Replaces the first "%s" alone, two characters long. A text without the mark comes back
  // unchanged.
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, name);
  return out;
}

// The text after the last dot of the file name, lower-cased; empty when the
// name has no dot.
std::string OpeningExtension(const std::string& path) {
  const std::string name = DocFileNameOf(path);
  // Searching the bare file name keeps a dot in a folder from counting: "v1.2/score" has no
  // extension, while "take.2.MID" gives "mid".
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot + 1);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// Tells the user why a file did not open.
void ReportLoadFailure(const TVazLoadResult& result, const std::string& path) {
  const std::string name = DocFileNameOf(path);
  switch (result.status) {
    case VazLoadStatus::kLoaded: return;
    case VazLoadStatus::kNotVaz:
      AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_NOT_VAZ_FILE), {name}),
                    MB_ICONERROR);
      return;
    // The message takes three arguments in this order: the file name, the version found in the
    // file, and the newest version this program writes.
    case VazLoadStatus::kTooNew:
      AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_VAZ_TOO_NEW),
                                          {name, std::to_string(result.version),
                                           std::to_string(CVazWriter::kVersion)}),
                    MB_ICONERROR);
      return;
    case VazLoadStatus::kLegacy:
      AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_LEGACY_VAZ_DAMAGED),
                                          {name, std::to_string(result.version)}),
                    MB_ICONERROR);
      return;
    case VazLoadStatus::kDamaged:
      AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_DAMAGED_FILE), {name}),
                    MB_ICONERROR);
      return;
  }
}

// The application's requests that a recognition job answers.
constexpr uint32_t kRecognitionRequestFlags = 0x1 | 0x2 | 0x10 | 0x20 | 0x2000 | 0x8000;

// The argument is itself a string id: the name of the way is loaded first and then placed inside
// the general message.
void ReportWayNotAvailable(uint32_t wayNameId) {
  AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_NEW_SCORE_WAY_NOT_AVAILABLE),
                                      {nv::LoadResString(wayNameId)}),
                MB_ICONINFORMATION);
}

void ReportReadNotAvailable(const char* format, const std::string& path) {
  AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_FORMAT_READ_NOT_AVAILABLE),
                                      {format, DocFileNameOf(path)}),
                MB_ICONERROR);
}

void CountInSetting(int32_t id) {
  // A negative stored value counts as zero, so a setting of -1 becomes 1 and a setting of 4
  // becomes 5. Without an application nothing is counted.
  if (CNotevander4App* app = CNotevander4App::Get())
    app->SetSettingInt(id, std::max(0, app->GetSettingInt(id)) + 1);
}

// Without an application the answer is 0, which reads as "no request"; OnNewDocument then falls
// through to the dialog unless a conversion is current.
uint32_t AppFlags() {
  const CNotevander4App* app = CNotevander4App::Get();
  return app ? app->GetFlags() : 0;
}

void ClearAppFlags(uint32_t flags) {
  if (CNotevander4App* app = CNotevander4App::Get()) app->ClearFlags(flags);
}

}  // namespace

// The operation manager receives raw pointers to the history and the id counter. Both are declared
// before it in the class, so both exist when it is built; keep that declaration order.
CNotevander4Doc::CNotevander4Doc()
    : m_pUndoHistory(std::make_unique<CUndoHistory>()),
      m_pOperationManager(
          std::make_unique<COperationManager>(this, m_pUndoHistory.get(), &m_idCounter)) {
  DefinePreferencesTree();
  m_pUndoHistory->SetDocument(this);
  m_autosave.SetDocument(this);
}

void CNotevander4Doc::DefinePreferencesTree() {
  DefineDocumentPreferencesTree(*this);
  BeginSettingSet();
}

CNotevander4Doc::~CNotevander4Doc() {
  // The models go before the history whose operations refer to them.
  m_pScore.reset();
  m_pMidi.reset();
  // The operation manager holds a raw pointer to the undo history, so it goes first. The history
  // itself is left to member destruction, which runs after this body.
  m_pOperationManager.reset();
  // The services were built with a raw pointer to the instrument list and so must not outlive it.
  m_pMidiServices.reset();
  m_pInstrumentList.reset();
}

// Null is accepted and leaves the document without a score. Linking the score here means callers
// that fill it later already find its document set.
void CNotevander4Doc::SetScore(std::unique_ptr<CScore> score) {
  m_pScore = std::move(score);
  if (m_pScore) m_pScore->SetDocument(this);
}

bool CNotevander4Doc::OwnsScore() const {
  return m_pScore && m_pScore->GetDocument() == this;
}

bool CNotevander4Doc::OwnsMidi() const {
  return m_pMidi && m_pMidi->GetDocument() == this;
}

bool CNotevander4Doc::IsBusy() const {
  const CNotevander4App* app = CNotevander4App::Get();
  // The application's counter is shared, so while a score structure is being applied every
  // document reports busy, not just the one being built.
  return m_busy || (app && app->m_structureBusy != 0);
}

void CNotevander4Doc::MakeInstrumentList() {
  m_pInstrumentList = std::make_unique<CMidiInstrumentList>(this);
  // At this point m_pMidi is usually still null. The routines that create a model later build the
  // services again with the real pointer.
  m_pMidiServices = std::make_unique<CScoreMidiServices>(m_pMidi.get(), m_pInstrumentList.get());
}

// Needs a score and an instrument list; neither is checked here. It replaces an earlier MIDI model
// and its services, and it links the score last, once volumes and times are in place.
void CNotevander4Doc::AttachMidiToScore() {
  m_pMidi = std::make_unique<CMidi>();
  m_pMidi->AttachDocument(this);
  // The MIDI model holds the live port volumes from now on; it starts with
  // the score's, read while the score still answers them itself.
  for (int port = 0; port < CMidi::kPortCount; ++port) {
    m_pMidi->SetPortVolumeLeft(m_pScore->GetPortVolumeLeft(port), port);
    m_pMidi->SetPortVolumeRight(m_pScore->GetPortVolumeRight(port), port);
  }
  m_pMidiServices = std::make_unique<CScoreMidiServices>(m_pMidi.get(), m_pInstrumentList.get());
  // Files do not store the events' times: the MIDI model is derived from
  // times computed now.
  for (CPart* part : m_pScore->GetParts())
    if (CSystemManager* manager = part->GetSystemManager())
      for (CSystem* bar : manager->GetSystems()) bar->RecomputeTiming();
  // Must follow the RecomputeTiming loop, since linking the score is what lets the model take its
  // events from it.
  m_pMidi->SetScore(m_pScore.get());
}

// Forgets the armed views without closing them: the pointers are borrowed, and the views belong to
// the window side.
void CNotevander4Doc::ClearRecordingArm() {
  m_pArmedView = nullptr;
  m_pSecondArmedView = nullptr;
  m_splitKey = 0;
  m_drumKitArmed = false;
  m_stepTimeArmed = false;
  m_newTrackArmed = false;
}

// ---------------------------------------------------------------------------
// A new document

bool CNotevander4Doc::OnNewDocument() {
  // The idle flag is restored when this scope object is destroyed, so each early return below is
  // covered.
  CNotIdleScope busy(m_idle);
  if (!CDocument::OnNewDocument()) return false;
  MakeInstrumentList();
  IAppShell& shell = CNotevander4App::CurrentShell();

  // The bits are read once. The routines clear their own bits while running, and the snapshot
  // keeps that from changing which branch was chosen.
  const uint32_t flags = AppFlags();
  bool filled = false;
  if (flags & CNotevander4App::RecognizeOnNextNew) {
    // Cleared before the run, so a cancelled or failed recognition does not start again at the
    // next File New.
    ClearAppFlags(CNotevander4App::RecognizeOnNextNew);
    filled = RunRecognition();
    if (filled) {
      m_madeByRecognition = true;
      shell.SetEditModeFlags(nv::edit_mode::kAutoBeaming | nv::edit_mode::kAutoSpacing, 0);
      shell.ResetToolsAndPalettes();
      CountInSetting(nv::opt::kRecognizedDocumentCount);
    }
  } else if (flags & kStructureOnNextNew) {
    filled = NewScoreFromStructure();
  } else if ((flags & kConvertMidiOnNextNew) || CMidiToScoreConverter::GetCurrent()) {
    // While a conversion is prepared, the new document is its score.
    filled = NewScoreFromMidi();
    if (filled) CountInSetting(nv::opt::kMidiToScoreCount);
  } else if (flags & CNotevander4App::OpenRecoveredFile) {
    // Returns directly because the recovered file lives in a document of its own; this one is
    // given up whatever the result.
    return OpenRecoveryFile();
  } else if (flags & CNotevander4App::NewMidiDocument) {
    // The second bit does not choose a branch. It only decides whether the new track is also armed
    // for recording.
    filled = CreateEmptyMidi((flags & CNotevander4App::MidiInputDocument) != 0);
  } else {
    TNewScoreSetup setup;
    if (!shell.RunNewDocumentDialog(setup)) return false;
    filled = NewScoreFromWizard(setup);
    if (filled) {
      ResetToDefaults();
      m_pScore->GetTextStyles().SetDefaults();
      using namespace nv::edit_mode;
      shell.SetEditModeFlags(kModeMask | kAutoBeaming | kAutoSpacing, kAutoBeaming | kAutoSpacing);
      shell.ResetToolsAndPalettes();
    }
  }
  if (!filled) return false;

  // Serves scores from the structure editor, a MIDI conversion or the dialog. Recognition has
  // attached its model already in FinishRecognisedScore, and an empty MIDI document has no score.
  if (m_pScore && !m_pMidi) {
    AttachMidiToScore();
    ClearRecordingArm();
  }
  shell.ApplyPaletteLayout();
  // The new score's texts and syllables get their sizes before any edit.
  if (m_pScore) PrepareScoreLayout(*m_pScore);
  return true;
}

// Builds a page list from a saved scan, the dialog or the image window's file, loads the images,
// and recognises them on workers while the progress dialog blocks this thread. The model and the
// path are set only after success.
bool CNotevander4Doc::RunRecognition() {
  CNotevander4App* app = CNotevander4App::Get();
  IAppShell& shell = CNotevander4App::CurrentShell();
  std::unique_ptr<CRecogList> job;
  // A saved scan: every page of it, with the options asked for first.
  std::string scan = app ? app->TakeScanImagePath() : std::string();
  // Else the pages the user lists in Begin Recognition, starting with the
  // image window's file when one asked; without that dialog, that file.
  if (scan.empty()) {
    job = std::make_unique<CRecogList>();
    const int chosen = shell.RunBeginRecognitionDialog(*job, nv::GetRecognitionStartPath());
    // Zero means the user cancelled, and a positive answer with an empty list is treated the same
    // way. Either one drops all pending recognition requests.
    if (chosen == 0 || (chosen > 0 && job->GetCount() == 0)) {
      ClearAppFlags(kRecognitionRequestFlags);
      return false;
    }
    // A negative answer means the shell has no such dialog. The empty list is thrown away so that
    // the block below builds a job from the start path instead.
    if (chosen < 0) {
      job.reset();
      scan = nv::GetRecognitionStartPath();
      if (scan.empty()) {
        ReportWayNotAvailable(IDS_WAY_RECOGNITION);
        return false;
      }
    }
  }
  if (!job) {
    int pages = 0;
    // A failed count is forced to zero, so a value left behind by the failed call cannot reach the
    // job; HasPages then decides.
    if (nv::CountImageFilePages(scan, &pages) != 0) pages = 0;
    const TRecognitionJob scanJob = ScanRecognitionJob(scan, pages);
    // A job without a page would start a run that recognises nothing.
    if (!scanJob.HasPages()) {
      AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_NO_PAGES_TO_RECOGNIZE), {scan}),
                    MB_ICONWARNING);
      ClearAppFlags(kRecognitionRequestFlags);
      return false;
    }
    // The pages are given; the options are the user's to settle first.
    if (!shell.RunRecognitionOptionsDialog()) {
      ClearAppFlags(kRecognitionRequestFlags);
      return false;
    }
    job = MakeRecogList(scanJob);
  }
  // Taken while the job still exists, because the name is needed after the job has been released.
  const std::string documentName = RecognitionDocumentName(*job);
  // This number also caps the progress rows. With 8 processors, 3 pages give 3 rows and 20 pages
  // give 8; if hardware_concurrency answers 0, the outer max still leaves one row.
  const int units = RecognitionPageCount(*job);
  LoadRecognitionImages(*job);
  // One worker a processor, but none without a page: a row of the
  // progress dialog that never gets a page would stand there unlabelled.
  const int rows =
      std::max(1, std::min(units, static_cast<int>(std::thread::hardware_concurrency())));
  // The worker lambda captures this object and the job by reference. Both stay alive because Run
  // does not return before the work has ended.
  const TRecogOptions options = CurrentRecognitionOptions();
  // The workers never touch the cursor: the modal progress dialog is the
  // run's one busy sign.
  CMultithreadProgressJob progress(
      rows, units,
      [this, &job, &options](CMultithreadProgressJob& run, void*) {
        CProgressJobRecogHost host(run);
        return RecognizeAllPages(*job, host, options) ? 1 : 0;
      },
      this);
  const bool recognised = progress.Run() != 0;
  job.reset();
  if (!recognised) return false;
  // Counted here on the main thread: the settings have no lock.
  CountInSetting(nv::opt::kRecognitionRunCount);
  FinishRecognisedScore();
  // The path is a proposal at this stage: the recognition mark set just before makes Save ask for
  // a name.
  SetPathName(documentName);
  return true;
}

TRecogOptions CNotevander4Doc::CurrentRecognitionOptions() {
  if (const IPropertiesOwner* program = GetProgramOptions()) return TRecogOptions::From(*program);
  // Without program options, a temporary owner is filled with the registered defaults, so a run
  // gets a complete set either way.
  IPropertiesOwner defaults;
  RegisterProgramOptions(defaults);
  return TRecogOptions::From(defaults);
}

// Runs on a worker. The score stays in a local pointer until the controller succeeds, so a failed
// run leaves the document's score as it was.
bool CNotevander4Doc::RecognizeAllPages(CRecogList& job, IRecogHost& host,
                                        const TRecogOptions& options) {
  auto score = std::make_unique<CScore>();
  // Set by hand because SetScore, which normally makes this link, comes only after the run.
  score->SetDocument(this);
  CRecogController controller(score.get(), &job, options);
  if (!controller.Run(host)) return false;
  ::TRecogStatistics figures;
  controller.GetStatistics(&figures);
  // The values are matched by position: systems goes to total1, pagesEnded to total2, largest to
  // maximum and smallest to minimum. Reordering the fields of the nested struct would silently mix
  // up the figures.
  m_recognitionStatistics = {figures.systems,       figures.pagesEnded,  figures.largest,
                             figures.largestCount,  figures.largestPage, figures.smallest,
                             figures.smallestCount, figures.smallestPage};
  SetScore(std::move(score));
  return true;
}

void CNotevander4Doc::FinishRecognisedScore() {
  // The list and model tests let this follow a run started outside OnNewDocument as well, and keep
  // an existing model from being built twice.
  if (!m_pInstrumentList) MakeInstrumentList();
  if (m_pScore && !m_pMidi) {
    AttachMidiToScore();
    ClearRecordingArm();
  }
  m_madeByRecognition = true;
}

bool CNotevander4Doc::NewScoreFromStructure() {
  CScoreStructure4* structure = CScoreStructure4::GetCurrent();
  if (!structure) {
    ReportWayNotAvailable(IDS_WAY_SCORE_STRUCTURE);
    ClearAppFlags(kStructureOnNextNew);
    return false;
  }
  auto score = std::make_unique<CScore>();
  // The score is installed before Apply, which is given the document and not a score.
  SetScore(std::move(score));
  // The copies run on a worker under the progress dialog; the sources stay
  // busy meanwhile (the command keeps them so).
  const int built = structure->Apply(this, [](const std::function<int(IProgress&)>& body) {
    CProgressContext progress([&body](CProgressContext& context, void*) { return body(context); },
                              nullptr);
    // The body's own result passes through the progress context back to Apply, which can then see
    // a failed or stopped copy.
    return progress.Run();
  });
  ClearAppFlags(kStructureOnNextNew);
  if (built == 0) {
    m_pScore.reset();
    return false;
  }
  PrepareScoreLayout(*m_pScore);
  m_pScore->RelayoutParts(nullptr);
  m_pScore->RelayoutParts(nullptr);
  return true;
}

// Drives File New from the outside: it prepares a converter, raises the request bit and lets the
// new document fetch the converter in NewScoreFromMidi. File New returns no document here, so the
// result is found by comparing the open documents before and after.
CNotevander4Doc* CNotevander4Doc::ConvertMidiToScore(const TMidiConversionChoice& choice) {
  CNotevander4App* app = CNotevander4App::Get();
  if (!m_pMidi || !app) return nullptr;
  // Works on this document's own model, not on a copy, which is why the MIDI views are told to
  // synchronise straight afterwards.
  PrepareMidiForConversion(*m_pMidi, choice);
  NotifyMidiViews(nv::midi_update::kSynchronize, nullptr);
  CMidiToScoreConverter converter(*m_pMidi, ConversionSettingsFor(choice));
  // The converter must stay current during the whole of OnFileNewVaz, because NewScoreFromMidi
  // reaches it through GetCurrent.
  converter.Begin();
  std::vector<const CDocument*> before;
  for (const auto& docTemplate : app->GetTemplates())
    for (const auto& document : docTemplate->GetDocuments()) before.push_back(document.get());
  app->SetFlags(kConvertMidiOnNextNew);
  app->OnFileNewVaz();
  converter.End();
  // Normally cleared already by NewScoreFromMidi; this covers a File New that ended before getting
  // there.
  app->ClearFlags(kConvertMidiOnNextNew);
  for (const auto& docTemplate : app->GetTemplates())
    for (const auto& document : docTemplate->GetDocuments())
      if (std::find(before.begin(), before.end(), document.get()) == before.end()) {
        auto* made = dynamic_cast<CNotevander4Doc*>(document.get());
        // Untitled until saved, but its windows name the file it was
        // converted from.
        if (made) {
          made->SetTitle(GetTitle());
          CNotevander4App::CurrentShell().OnDocumentTitleChanged(*made);
        }
        return made;
      }
  return nullptr;
}

bool CNotevander4Doc::NewScoreFromMidi() {
  ClearAppFlags(kConvertMidiOnNextNew);
  CMidiToScoreConverter* converter = CMidiToScoreConverter::GetCurrent();
  if (!converter) {
    ReportWayNotAvailable(IDS_WAY_MIDI_CONVERSION);
    return false;
  }
  auto score = std::make_unique<CScore>();
  score->SetDocument(this);
  // The user's instrument table comes first, and the factory table fills in when that one does not
  // load.
  if (!score->GetInstrumentTable().LoadUser()) score->GetInstrumentTable().LoadFactory();
  CProgressContext progress(
      [&](CProgressContext& context, void*) { return converter->Run(*score, context) ? 1 : 0; },
      nullptr);
  // On failure the local score is destroyed here and m_pScore is never touched.
  if (progress.Run() == 0) return false;
  SetScore(std::move(score));
  return true;
}

bool CNotevander4Doc::OpenRecoveryFile() {
  CNotevander4App* app = CNotevander4App::Get();
  // The request is shared with the caller: the path comes in through it and the opened document
  // goes back in its opened field, since this function can only answer false.
  TRecoveryRequest& request = RecoveryRequest();
  CDocument* opened = app && !request.path.empty() ? app->OpenDocumentFile(request.path) : nullptr;
  if (opened) {
    // Untitled, so that the first Save asks for a name; modified, so that
    // closing asks to save. The recovery file's own name means nothing to
    // the user and is deleted next.
    opened->SetModifiedFlag(true);
    if (auto* recovered = dynamic_cast<CNotevander4Doc*>(opened))
      recovered->TakePathName({});
    else
      opened->SetPathName({});
    request.opened = opened;
  }
  // Cleared only now, because OnOpenDocument of the recovered document reads the same bit to set
  // m_fromRecoveryFile.
  ClearAppFlags(CNotevander4App::OpenRecoveredFile);
  // The document File-New was making is dropped.
  return false;
}

// Makes a model with one part and one track. A document that already has a model is left alone,
// though the request bits are still cleared.
bool CNotevander4Doc::CreateEmptyMidi(bool arm) {
  if (!m_pMidi) {
    m_pMidi = std::make_unique<CMidi>();
    m_pMidi->AttachDocument(this);
    m_pMidiServices = std::make_unique<CScoreMidiServices>(m_pMidi.get(), m_pInstrumentList.get());
    CMidiPart* part = m_pMidi->CreatePart(0);
    CMidiTrack* track = nullptr;
    if (part) {
      track = new CMidiTrack(m_pMidi->NextObjectId(), part, false);
      // After the master track.
      if (!part->InsertTrack(1, track)) {
        // The part owns the track only once the insertion succeeds. After a refusal it is freed
        // here, and the null pointer also prevents arming below.
        delete track;
        track = nullptr;
      }
      part->AppendSystem(true);
    }
    IAppShell& shell = CNotevander4App::CurrentShell();
    if (arm && part && track) {
      m_pArmedView = shell.OpenMidiView(*this, 0, part, track);
      m_pSecondArmedView = nullptr;
      m_drumKitArmed = false;
    }
    shell.NotifyMiniConsole(*this, nv::midi_update::kPlayState);
    shell.NotifyMidiConsole(*this, nv::midi_update::kPlayState, nullptr);
  }
  ClearAppFlags(CNotevander4App::NewMidiDocument | CNotevander4App::MidiInputDocument);
  return true;
}

bool CNotevander4Doc::NewScoreFromWizard(const TNewScoreSetup& setup) {
  auto score = std::make_unique<CScore>();
  // The setup goes into a local score, so a refused setup leaves the document without a half-built
  // one.
  if (!score->InitNew(this, setup)) return false;
  SetScore(std::move(score));
  return true;
}

// The score is duplicated directly, while the options travel through an in-memory VAZ stream: the
// source writes them and this document reads them back.
bool CNotevander4Doc::InitAsCopy(const CNotevander4Doc& source, const CPart& part) {
  CNotIdleScope busy(m_idle);
  MakeInstrumentList();
  std::unique_ptr<CScore> copy =
      source.GetScore() ? source.GetScore()->Duplicate(this, part) : nullptr;
  if (!copy) return false;
  SetScore(std::move(copy));
  CVazWriter options;
  source.WriteVaz(options);
  CVazReader reader(options, this);
  ReadVaz(reader);
  // Comes after the score and the options are both in place, since the MIDI model is derived from
  // the score.
  AttachMidiToScore();
  CNotevander4App::CurrentShell().ApplyPaletteLayout();
  // Calls the base class on purpose: this class's own OnNewDocument would look at the request bits
  // and try to fill the document again.
  return CDocument::OnNewDocument();
}

// ---------------------------------------------------------------------------
// Opening a file

bool CNotevander4Doc::OnOpenDocument(const std::string& path) {
  CNotIdleScope busy(m_idle);
  // The file must be there and readable, whatever its kind.
  std::vector<uint8_t> probe;
  std::string error;
  // The length 0 asks for no content; the call serves to learn whether the file can be opened and
  // to get the error text if not.
  if (!nv::ReadFilePrefix(path, 0, probe, &error)) {
    AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_CANNOT_OPEN_FILE), {error}),
                  MB_ICONERROR);
    return false;
  }
  MakeInstrumentList();
  const uint32_t flags = AppFlags();
  // Set before the file is read, so the mark already holds during loading.
  if (flags & CNotevander4App::OpenRecoveredFile) m_fromRecoveryFile = true;

  const std::string extension = OpeningExtension(path);
  bool opened = false;
  if (extension == "vaz")
    opened = OpenVazFile(path);
  else if (extension == "nif")
    opened = OpenNiffFile(path);
  else if (extension == "mid" || extension == "midi" || extension == "rmi")
    opened = OpenMidiFile(path);
  if (!opened) return false;

  ClearRecordingArm();
  IAppShell& shell = CNotevander4App::CurrentShell();
  shell.ApplyPaletteLayout();
  // The bit that silences the image warning also marks openings without a user, so the current
  // tools are left as they are.
  if (!(flags & CNotevander4App::NoAssociationWarning)) shell.ResetToolsAndPalettes();
  SetPathName(path);
  // Comes last because loading and setting the path may touch the document. It also marks the undo
  // history clean at this point.
  SetModifiedFlag(false);
  return true;
}

// Reads the file into the reader, parses it on a worker into the installed score, then does
// layout, messages and the MIDI model on the main thread. Both failure paths remove the score
// again.
bool CNotevander4Doc::OpenVazFile(const std::string& path) {
  SetScore(std::make_unique<CScore>());
  CVazReader reader(path, this);
  if (!reader.LoadFile()) {
    AfxMessageBox(
        nv::FormatPercentArgs(nv::LoadResString(IDS_CANNOT_OPEN_SCORE), {reader.GetError()}),
        MB_ICONERROR);
    m_pScore.reset();
    return false;
  }
  // The load runs on a worker while the progress dialog (the UI's waiter)
  // keeps the main thread responsive; the score is laid out afterwards, on
  // the main thread.
  TVazLoadResult result;
  CProgressContext progress(
      [&](CProgressContext& context, void*) {
        // The worker writes this local by reference, and it is read only after Run has returned,
        // so it needs no lock.
        result = m_pScore->OpenFromBuffer(this, reader, context);
        return result.Loaded() ? 1 : 0;
      },
      nullptr);
  progress.SetStatusText(WithFileName(nv::LoadResString(IDS_LOADING_FILE), DocFileNameOf(path)));
  progress.Run();
  // Tests the load result and not Run's answer, because the result also carries the reason and
  // version for the message.
  if (!result.Loaded()) {
    ReportLoadFailure(result, path);
    m_pScore.reset();
    return false;
  }
  // Sizes of texts and syllables are not stored: measured before the layout.
  PrepareScoreLayout(*m_pScore);
  m_pScore->RelayoutParts(nullptr);
  m_pScore->RelayoutParts(nullptr);
  // Unread records do not fail the load. The user gets a warning with the tags and counts, and the
  // score opens.
  if (!m_pScore->GetUnreadRecords().empty())
    AfxMessageBox(nv::FormatPercentArgs(
                      nv::LoadResString(IDS_UNREAD_RECORDS),
                      {DocFileNameOf(path), DescribeUnreadRecords(m_pScore->GetUnreadRecords())}),
                  MB_ICONWARNING);
  CNotevander4App* app = CNotevander4App::Get();
  if (app) app->SetSettingString(nv::opt::kLastScoreFile, path);
  // Scans moved or deleted since the save: the program's user can point the
  // pages at them again (View > Associate Image Files). Documents opened
  // without the user, and the tools, which have no such command, say nothing.
  if (app && !app->HasFlag(CNotevander4App::NoAssociationWarning) &&
      !m_pScore->CheckImageAssociations())
    AfxMessageBox(IDS_INVALID_IMAGE_ASSOCIATIONS, MB_ICONWARNING);
  AttachMidiToScore();
  CNotevander4App::CurrentShell().ShowPalettesForDocumentKind(CNotevander4App::kScoreView);
  return true;
}

bool CNotevander4Doc::OpenNiffFile(const std::string& path) {
  IDocumentImport* reader = FindImport(ImportKind::kNiff);
  if (!reader) {
    ReportReadNotAvailable("NIFF", path);
    return false;
  }
  SetScore(std::make_unique<CScore>());
  TImportJob job;
  job.path = path;
  job.document = this;
  // The job borrows the score; ownership stays with the document, which drops it if the import
  // fails.
  job.score = m_pScore.get();
  // The import shows its own messages.
  if (!reader->Read(job)) {
    m_pScore.reset();
    return false;
  }
  AttachMidiToScore();
  CNotevander4App::CurrentShell().ShowPalettesForDocumentKind(CNotevander4App::kScoreView);
  return true;
}

// Leaves m_pScore null: the file is read straight into the MIDI model, so AttachMidiToScore has no
// part in this path.
bool CNotevander4Doc::OpenMidiFile(const std::string& path) {
  IDocumentImport* reader = FindImport(ImportKind::kMidi);
  if (!reader) {
    ReportReadNotAvailable("MIDI", path);
    return false;
  }
  m_pMidi = std::make_unique<CMidi>();
  m_pMidi->AttachDocument(this);
  m_pMidiServices = std::make_unique<CScoreMidiServices>(m_pMidi.get(), m_pInstrumentList.get());
  TImportJob job;
  job.path = path;
  job.document = this;
  job.midi = m_pMidi.get();
  if (!reader->Read(job)) {
    std::string text =
        job.errorText.empty() ? nv::LoadResString(IDS_MIDI_OPEN_ERROR) : job.errorText;
    // The box names the file, once: a reader's text may name it already.
    const std::string name = DocFileNameOf(path);
    // For "a.mid", the text "Bad header" becomes "a.mid" in quotes, a colon and "Bad header"; a
    // text that already contains a.mid stays as it is.
    if (text.find(name) == std::string::npos) text = "\"" + name + "\": " + text;
    text = WithMidiErrorPosition(std::move(text), job.position);
    AfxMessageBox(text, MB_ICONERROR, nv::LoadResString(IDS_MIDI_FILE_CAPTION));
    return false;
  }
  // A warning comes with a successful read, so the document still opens after the box is closed.
  if (!job.warningText.empty())
    AfxMessageBox(job.warningText, MB_ICONWARNING, nv::LoadResString(IDS_MIDI_FILE_CAPTION));
  CNotevander4App::CurrentShell().ShowPlaybackConsole(*this);
  return true;
}

// ---------------------------------------------------------------------------
// Closing, views and small services

void CNotevander4Doc::OnCloseDocument() {
  // Playback stops and the views hear of the reset position before the base class closes the
  // document, while there are still views to tell.
  if (m_pMidi) {
    m_pMidi->Stop();
    m_pMidi->SetCurrentTime(-1);
    NotifyMidiViews(nullptr, nv::midi_update::kPlayCursor, nullptr);
  }
  CDocument::OnCloseDocument();
}

// A null sender excludes nobody. The cast skips score views, and the console is told even when no
// MIDI view is open.
void CNotevander4Doc::NotifyMidiViews(IDocumentView* sender, int code, CHint* hint) {
  // Iterates over a local copy, so a handler that changes the document's view list does not
  // disturb the loop.
  const std::vector<IDocumentView*> views = GetViews();
  for (IDocumentView* view : views)
    if (view != sender)
      if (auto* midiView = dynamic_cast<IMidiDocumentView*>(view))
        midiView->OnMidiUpdate(sender, code, hint);
  CNotevander4App::CurrentShell().NotifyMidiConsole(*this, code, hint);
}

void CNotevander4Doc::RefreshScoreViews() {
  // Hint 0 asks a score view to arrange and draw its pages again; the MIDI
  // views keep to their own updates.
  constexpr int kRefreshHint = 0;
  const std::vector<IDocumentView*> views = GetViews();
  for (IDocumentView* view : views)
    if (!dynamic_cast<IMidiDocumentView*>(view)) view->OnUpdate(nullptr, kRefreshHint, nullptr);
}

void CNotevander4Doc::OnViewTimer(int timerId) {
  // Other timer ids are ignored, so score views can run timers of their own through the same call.
  if (timerId == kAutosaveTimerId) m_autosave.OnMinuteTick();
}

void CNotevander4Doc::ApplyRehearsalMarkStyle() {
  CNotevander4App::CurrentShell().SetRehearsalMarkLetters(GetPrefInt(nv::opt::kRehearsalMarkType) ==
                                                          1);
}

std::string DescribeUnreadRecords(const std::vector<TVazRecordHeader>& records) {
  // A list of pairs searched in order, not a map, because a map would sort the tags and lose the
  // order in which they were met.
  std::vector<std::pair<ChunkTag, int>> counts;
  for (const TVazRecordHeader& record : records) {
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const auto& entry) { return entry.first == record.tag; });
    if (it == counts.end())
      counts.emplace_back(record.tag, 1);
    else
      ++it->second;
  }
  // Tags staf, syst, staf give "staf" (2), "syst" (1). The separator is added only once some text
  // exists, and no records give an empty text.
  std::string text;
  for (const auto& [tag, count] : counts) {
    if (!text.empty()) text += ", ";
    text += "\"" + TagToString(tag) + "\" (" + std::to_string(count) + ")";
  }
  return text;
}

IPageImageLoader* CNotevander4Doc::GetPageImageLoader() const {
  // One loader instance serves all documents; the caller gets a borrowed pointer and must not
  // delete it.
  return &CImagingPageLoader::Instance();
}

void CNotevander4Doc::SetModifiedFlag(bool modified) {
  // The history's own callbacks, OnStepDone and OnCleanStateChanged, call this base version
  // directly. Sending them through the override would make an ordinary edit or undo move or forget
  // the clean mark.
  CDocument::SetModifiedFlag(modified);
  if (modified)
    m_pUndoHistory->ForgetClean();
  else
    m_pUndoHistory->MarkClean();
}
