/*
 * Matches command numbers against small tables and single constants, then carries the command out
 * or sets the state of its menu action. RunAppCommand and UpdateAppCommand both offer the number
 * to the scan commands first and return true once it is recognised, even if nothing could be done
 * for lack of an application object. A command added to one of them usually needs its counterpart
 * in the other. The preferences dialog is tied in separately, through two callbacks that refresh
 * the active document and forward commands to the frame.
 */
#include "app/ui/app_commands.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <filesystem>

#include "app/cd_writer.h"
#include "app/command_reach.h"
#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/ui/main_frame.h"
#include "app/ui/scan_commands.h"
#include "app/ui/score_structure_command.h"
#include "app/ui/score_view.h"
#include "dialogs/ui/properties_dlg.h"
#include "editor/score_edit_context.h"
#include "midi/playback/midi_keyboard_map.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/ui/vdrum_kit_dialog.h"
#include "model/score.h"
#include "options/option_ids.h"
#include "platform/program_paths.h"

namespace {

// Display formats: command, setting, value it sets.
struct TDisplayFormat {
  uint32_t command;
  int32_t setting;
  int32_t value;
};
// Two rows share each setting and differ in the value, so they act like radio buttons: storing 1
// for the time display checks 22416 and unchecks 22417.
constexpr TDisplayFormat kDisplayFormats[] = {
    {22417, nv::opt::kMidiTimeDisplay, 0},      // measure:beat:tick
    {22416, nv::opt::kMidiTimeDisplay, 1},      // tick number
    {22414, nv::opt::kMidiVelocityDisplay, 1},  // value 0-127
    {22415, nv::opt::kMidiVelocityDisplay, 0},  // percent
};
constexpr uint32_t kManualOnThisComputer = 335;
constexpr uint32_t kProgramPreferences = 35023;
constexpr uint32_t kMidiThru = 22452;
constexpr uint32_t kVirtualDrumKit = 22475;
constexpr uint32_t kScoreStructure = 32820;
constexpr uint32_t kInstrumentSettings = 22468;
constexpr char kManualFile[] = "Using_Notevander_5.pdf";
constexpr uint32_t kCdWriter = 34103;

// The commands that make or open documents, whatever window is active.
enum class DocumentCommand {
  kNewScore,
  kNewMidi,
  kMidiRecord,
  kRecognize,
  kOpenScore,
  kOpenImage,
  kMidiToScore,
  kRecentScore
};
// Pairs a command number with its action, so that running and updating look the number up in the
// same table.
struct TDocumentCommand {
  uint32_t command;
  DocumentCommand action;
};
constexpr TDocumentCommand kDocumentCommands[] = {
    {57600, DocumentCommand::kNewScore},    {32923, DocumentCommand::kNewMidi},
    {32913, DocumentCommand::kMidiRecord},  {32863, DocumentCommand::kRecognize},
    {32914, DocumentCommand::kOpenScore},   {63528, DocumentCommand::kOpenImage},
    {63530, DocumentCommand::kMidiToScore}, {63529, DocumentCommand::kRecentScore},
};
// File-Open filter indexes of the open commands.
constexpr int kScoreFilter = 1;
constexpr int kMidiFilter = 2;
constexpr int kImageFilter = 3;

const TDocumentCommand* FindDocumentCommand(uint32_t command) {
  for (const TDocumentCommand& entry : kDocumentCommands)
    if (entry.command == command) return &entry;
  return nullptr;
}

void RunDocumentCommand(CNotevander4App& app, DocumentCommand action) {
  switch (action) {
    case DocumentCommand::kNewScore: app.OnFileNewVaz(); break;
    case DocumentCommand::kNewMidi: app.OnFileNewMidi(); break;
    case DocumentCommand::kMidiRecord: app.OnMidiRecord(); break;
    case DocumentCommand::kRecognize: app.OnRecognize(); break;
    case DocumentCommand::kOpenScore: app.OnFileOpenWithFilter(kScoreFilter); break;
    case DocumentCommand::kOpenImage: app.OnFileOpenWithFilter(kImageFilter); break;
    case DocumentCommand::kMidiToScore:
      // The conversion is handed along as a second argument; the other two open calls pass a
      // filter alone.
      app.OnFileOpenWithFilter(kMidiFilter, CNotevander4App::MidiToScore);
      break;
    case DocumentCommand::kRecentScore: app.OnOpenRecentScore(); break;
  }
}

bool IsHelpLink(uint32_t command) {
  for (const nv::THelpLink& link : nv::kHelpLinks)
    if (link.command == command) return true;
  return false;
}

const TDisplayFormat* FindFormat(uint32_t command) {
  for (const TDisplayFormat& format : kDisplayFormats)
    if (format.command == command) return &format;
  return nullptr;
}

// New option values reach the score of the active view and every view of
// its document.
void RefreshAfterPreferences(CMainFrame& frame) {
  // Without an active score view there is no document to recompute, and only the frame is
  // repainted.
  if (CNotevander4View* view = frame.GetActiveScoreView()) {
    CNotevander4Doc& document = view->GetDocument();
    // A document may have no score; its rehearsal mark style and its views are still brought up to
    // date below.
    if (CScore* score = document.GetScore()) {
      // The score is recomputed before UpdateAllViews, so that the views draw from the new
      // figures.
      score->RenumberAllBars();
      score->UpdateAllMidiBars();
      score->RecomputeAllTimings();
    }
    // The document's options lay the part out (part names, lyrics, page
    // numbers): Apply shows them while the dialog stays open.
    if (CScoreEditContext* context = view->GetEditContext()) context->RefreshPosition();
    document.ApplyRehearsalMarkStyle();
    frame.UpdateAllViews(document, 0, nullptr);
  }
  frame.update();
}

void OpenManual(CMainFrame& frame, CNotevander4App& app) {
  const std::filesystem::path shipped = nv::GetProgramFilePath(kManualFile);
  // With an error code the file check reports a failure as false instead of throwing, and the user
  // is then asked for the manual.
  std::error_code ec;
  if (std::filesystem::is_regular_file(shipped, ec)) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(shipped.string())));
    return;
  }
  const std::string last = app.GetSettingString(nv::opt::kLastPdfPath);
  // Starts at the PDF chosen last time, or in the program folder when none is stored yet.
  const QString start = QString::fromStdString(last.empty() ? nv::ProgramFolder().string() : last);
  const QString chosen =
      QFileDialog::getOpenFileName(&frame, QString(), start, "PDF (*.pdf *.PDF)");
  // Cancelling leaves the remembered path as it was.
  if (chosen.isEmpty()) return;
  app.SetSettingString(nv::opt::kLastPdfPath, chosen.toStdString());
  QDesktopServices::openUrl(QUrl::fromLocalFile(chosen));
}

}  // namespace

bool RunAppCommand(CMainFrame& frame, uint32_t command) {
  if (RunScanCommand(frame, command)) return true;
  CNotevander4App* app = CNotevander4App::Get();
  if (const TDisplayFormat* format = FindFormat(command)) {
    // Choosing the format already in force changes nothing and spares the documents an update.
    if (app && app->GetSettingInt(format->setting) != format->value) {
      app->SetSettingInt(format->setting, format->value);
      app->UpdateAllDocuments(0, nullptr);
    }
    return true;
  }
  if (const TDocumentCommand* entry = FindDocumentCommand(command)) {
    if (app) RunDocumentCommand(*app, entry->action);
    return true;
  }
  if (IsHelpLink(command)) {
    const std::string address = nv::HelpLinkAddress(command);
    // A link without an address opens nothing, yet the command still counts as handled.
    if (!address.empty()) QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    return true;
  }
  if (command == kCdWriter) {
    // The writer takes its owner window as an untyped pointer, so the frame's native window id is
    // cast to one.
    if (app) RunCdWriter(*app, reinterpret_cast<void*>(frame.winId()));
    return true;
  }
  if (command == kManualOnThisComputer) {
    if (app) OpenManual(frame, *app);
    return true;
  }
  if (command == kProgramPreferences) {
    if (app) app->ShowPrefDialog();
    return true;
  }
  if (command == kScoreStructure) {
    RunScoreStructureCommand(frame);
    return true;
  }
  if (command == kInstrumentSettings) {
    if (CMidiPortManager* ports = CMidiPortManager::GetInstance()) ports->EditInstrumentSettings();
    return true;
  }
  if (command == kVirtualDrumKit) {
    CMidiVDrumKitDialog dialog(GetMidiKeyboardMap(), &frame);
    dialog.DoModal();
    return true;
  }
  if (command == kMidiThru) {
    if (!app) return true;
    // Flips the stored setting and makes the running echo follow it: off becomes on and starts it,
    // on becomes off and stops it.
    const bool echo = !app->GetSettingBool(nv::opt::kMidiEcho);
    app->SetSettingBool(nv::opt::kMidiEcho, echo);
    if (echo)
      CMidiPlayback::StartEchoIfEnabled(true);
    else
      CMidiPlayback::StopEcho();
    return true;
  }
  return false;
}

bool UpdateAppCommand(QAction& action, uint32_t command) {
  if (UpdateScanCommand(action, command)) return true;
  if (const TDisplayFormat* format = FindFormat(command)) {
    const CNotevander4App* app = CNotevander4App::Get();
    action.setEnabled(true);
    action.setCheckable(true);
    // Without an application object the entry stays enabled but unchecked, as no stored value can
    // be compared.
    action.setChecked(app && app->GetSettingInt(format->setting) == format->value);
    return true;
  }
  if (command == kMidiThru) {
    const CNotevander4App* app = CNotevander4App::Get();
    action.setEnabled(app != nullptr);
    action.setCheckable(true);
    action.setChecked(app && app->GetSettingBool(nv::opt::kMidiEcho));
    return true;
  }
  if (command == kInstrumentSettings) {
    // The same condition under which RunAppCommand opens the instrument settings, so the entry is
    // grey when it would do nothing.
    action.setEnabled(CMidiPortManager::GetInstance() != nullptr);
    return true;
  }
  if (const TDocumentCommand* entry = FindDocumentCommand(command)) {
    const CNotevander4App* app = CNotevander4App::Get();
    // An application object is enough for all these commands but the recent score, which also
    // needs a stored path.
    action.setEnabled(app && (entry->action != DocumentCommand::kRecentScore ||
                              !app->GetSettingString(nv::opt::kLastScoreFile).empty()));
    return true;
  }
  if (IsHelpLink(command)) {
    // A link that is not offered disappears from the menu instead of staying there greyed out.
    action.setVisible(nv::IsCommandOffered(command));
    action.setEnabled(nv::IsCommandOffered(command));
    return true;
  }
  // Greyed without an application object, including the drum kit and the score structure, which
  // RunAppCommand starts without asking for one.
  if (command == kManualOnThisComputer || command == kProgramPreferences || command == kCdWriter ||
      command == kVirtualDrumKit || command == kScoreStructure) {
    action.setEnabled(CNotevander4App::Get() != nullptr);
    return true;
  }
  return false;
}

void InstallPreferencesDialog(CMainFrame& frame) {
  // Both callbacks hold the frame by reference, so it must outlive their use by the dialog. The
  // first runs the refresh, the second sends commands on to the frame.
  InstallPropertyDialog(
      [&frame] { RefreshAfterPreferences(frame); },
      [&frame](int32_t command) { frame.OnCommand(static_cast<uint32_t>(command)); });
}
