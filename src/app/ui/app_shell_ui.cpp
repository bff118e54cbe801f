/*
 * Connects the application core to its windows: it creates the main frame, opens document windows
 * and wraps the dialogs the core asks for. CreateMainFrame comes first and may find that another
 * running instance took over the command line; ShowMainWindow follows only when it returned true.
 * Later calls share m_frame and m_pActiveDocument, the document used when no child frame is
 * active. Dialog wrappers copy the caller's values in, run the dialog modally and write results
 * back only on acceptance. The free functions at the top translate file filters into Qt's form and
 * back.
 */
#include "app/ui/app_shell_ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QScreen>
#include <QTimer>

#include "app/doc_template.h"
#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/single_instance.h"
#include "app/ui/about_box.h"
#include "app/ui/child_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/splash.h"
#include "dialogs/ui/new_emf_dlg.h"
#include "dialogs/ui/paste_dlg.h"
#include "dialogs/ui/per_system_commands.h"
#include "dialogs/ui/tempo_dlg.h"
#include "editor/palette_set.h"
#include "imaging/image_doc.h"
#include "imaging/ui/image_dialogs.h"
#include "imaging/ui/image_doc_ui.h"
#include "imaging/ui/image_frame.h"
#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/timer/midi_device_system.h"
#include "midi/ui/drum_track_create_dialog.h"
#include "midi/ui/karaoke_view.h"
#include "midi/ui/midi_event_list.h"
#include "midi/ui/midi_frame.h"
#include "midi/ui/midi_metronome_dialog.h"
#include "midi/ui/midi_new_track_dialog.h"
#include "midi/ui/midi_new_view_dialog.h"
#include "midi/ui/midi_overview.h"
#include "midi/ui/midi_piano_roll.h"
#include "midi/ui/midi_play_range_dialog.h"
#include "midi/ui/midi_to_score_dialog.h"
#include "midi/ui/playback_console.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "platform/checked_message_box.h"
#include "platform/main_thread_relay.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/main_wnd.h"
#include "recognition/control/ui/recog_opt.h"
#include "recognition/control/ui/recognition_dlg.h"

namespace {

// The main window class name: later starts meet the running program under it.
constexpr uint32_t kWindowClassName = 24616;
constexpr uint32_t kResetToolsAndPalettesCommand = 32928;
constexpr uint32_t kAppTitle = 57344;
// At most this many characters of the name are used.
constexpr size_t kMaxClassNameLength = 31;

// Replaces each letter by a bracket pair of its two cases: "*.mid" becomes "*.[mM][iI][dD]". "*.*"
// becomes "*", because as a glob it would leave out names without a dot.
std::string CaseBlindPattern(const std::string& pattern) {
  if (pattern == "*.*") return "*";
  std::string out;
  for (char c : pattern) {
    const QChar ch = QLatin1Char(c);
    if (ch.isLetter()) {
      out += '[';
      out += ch.toLower().toLatin1();
      out += ch.toUpper().toLatin1();
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// The frame fills the desktop's work area but for a strip of 54 pixels on
// the left.
void PlaceOnWorkArea(QWidget& frame) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // On a work area 1920 wide starting at x = 0, the frame starts at 54 and is 1866 wide, so its
  // right edge still meets the area's edge.
  const int left = area.x() + 54;
  frame.setGeometry(left, area.y(), area.x() + area.width() - left, area.height());
}

}  // namespace

// Joins the patterns into Qt's form, each as written and then case-blind: the name "Text" with
// "*.txt;*.*" gives "Text (*.txt *.[tT][xX][tT] *)".
std::string QtNameFilter(const TFileDialogFilter& filter) {
  std::string patterns;
  size_t start = 0;
  for (;;) {
    const size_t end = filter.patterns.find(';', start);
    // For the last pattern end is npos, and the resulting huge count makes substr take the rest of
    // the string.
    const std::string pattern = filter.patterns.substr(start, end - start);
    // Empty pieces, as a doubled or trailing semicolon leaves them, are skipped.
    if (!pattern.empty()) {
      // The pattern as written comes first: the file dialog takes a chosen
      // filter's extension from its first pattern and writes it into the
      // name typed.
      const std::string caseBlind = CaseBlindPattern(pattern);
      const auto add = [&patterns](const std::string& each) {
        if (!patterns.empty()) patterns += ' ';
        patterns += each;
      };
      // "*.*" is added only in its rewritten form "*", and a pattern without letters only once,
      // since both its forms are equal.
      if (pattern != "*.*") add(pattern);
      if (caseBlind != pattern) add(caseBlind);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return filter.name + " (" + patterns + ")";
}

// The dialogs hide the filter details, so the chosen text is accepted either in full or as the
// bare name, with white space evened out. The first match wins. The result counts from 0 and is -1
// for no match, which callers turn into 0 by adding 1.
qsizetype ChosenFilterIndex(const std::vector<TFileDialogFilter>& filters, const QString& chosen) {
  for (size_t i = 0; i < filters.size(); ++i)
    if (chosen == QString::fromStdString(QtNameFilter(filters[i])) ||
        chosen.simplified() == QString::fromStdString(filters[i].name).simplified())
      return static_cast<qsizetype>(i);
  return -1;
}

// Takes the extension from the first pattern only: "*.mid;*.midi" gives "mid". "*.*", "*" and
// patterns not starting with "*." give an empty string, and the save dialog then uses the
// request's default extension.
std::string FilterExtension(const TFileDialogFilter& filter) {
  const std::string first = filter.patterns.substr(0, filter.patterns.find(';'));
  if (first.size() < 3 || first.compare(0, 2, "*.") != 0 || first == "*.*") return {};
  return first.substr(2);
}

CAppShellUi::CAppShellUi() = default;

CAppShellUi::~CAppShellUi() {
  // The clipboard belongs to the program, which may outlive this shell.
  if (m_pasteAsker && &CNotevander4App::CurrentShell() == this)
    CNotevander4App::Get()->GetScoreClipboard().SetOptionsAsker(nullptr);
  // These two global pointers refer to the frame, which is destroyed with the members after this
  // body, so they are cleared while it still exists.
  nv::CMainThreadRelay::SetTarget(nullptr);
  AfxSetMainWnd(nullptr);
}

bool CAppShellUi::CreateMainFrame(const std::string& commandLine) {
  // Each start must arrive at the same name to find the running program, so the text is cut to the
  // same length every time.
  const std::string name = nv::LoadResString(kWindowClassName).substr(0, kMaxClassNameLength);
  m_instance = std::make_unique<nv::CSingleInstance>(name);
  // Claimed before any window is made: a start that hands its command line over returns without
  // showing a frame. m_handedOver records that this was the reason for the false result.
  if (m_instance->Claim(commandLine) == nv::CSingleInstance::Role::kHandedOver) {
    m_handedOver = true;
    return false;
  }
  m_frame = std::make_unique<CMainFrame>();
  CImageDocUi::Install();
  // A frame position that cannot be restored is replaced by the default place on the work area.
  if (!m_frame->RestoreFrameRect()) PlaceOnWorkArea(*m_frame);
  AfxSetMainWnd(m_frame.get());
  nv::CMainThreadRelay::SetTarget(m_frame.get());
  CMainFrame* frame = m_frame.get();
  if (CNotevander4App* app = CNotevander4App::Get()) {
    // The shell owns the asker and the clipboard gets only a plain pointer to it, which is why the
    // destructor takes it back.
    m_pasteAsker = std::make_unique<CPasteOptionsDialogAsker>(frame);
    app->GetScoreClipboard().SetOptionsAsker(m_pasteAsker.get());
  }
  // Connected before the receiver is set, so the signal has its handler when the first hand-over
  // arrives. The window is raised first and the file opened after that.
  QObject::connect(frame, &CMainFrame::openFromOtherInstance, frame, [frame](const QString& text) {
    frame->BringToFront();
    if (CNotevander4App* app = CNotevander4App::Get())
      app->OnOpenFromOtherInstance(text.toStdString());
  });
  // The receiver only emits the frame's signal; the handler connected above does the work.
  m_instance->SetReceiver([frame](const std::string& handedOver) {
    emit frame->openFromOtherInstance(QString::fromStdString(handedOver));
  });
  return true;
}

// Runs the command from the event loop after the current call has returned. Without a frame it is
// dropped, and it is also dropped if the frame is destroyed while the command waits.
void CAppShellUi::PostCommand(uint32_t command) {
  if (!m_frame) return;
  const QPointer<CMainFrame> frame = m_frame.get();
  QTimer::singleShot(0, m_frame.get(), [frame, command] {
    if (frame) frame->OnCommand(command);
  });
}

// The mini console follows the active score document, so play state changes of other documents are
// ignored here.
void CAppShellUi::NotifyMiniConsole(CDocument& document, int code) {
  if (m_frame && code == nv::midi_update::kPlayState &&
      m_frame->GetActiveScoreDocument() == &document)
    m_frame->UpdateMiniConsole();
}

// Uses m_frame without a check, so CreateMainFrame must have returned true before.
void CAppShellUi::ShowMainWindow() {
  m_frame->show();
  m_frame->activateWindow();
  m_frame->setAcceptDrops(true);
  // What keeps the program silent (no sound device, no sequencer) is told
  // once the main window stands, never in front of it.
  QTimer::singleShot(0, m_frame.get(), [] { ShowMidiDeviceNotices(); });
}

void ShowMidiDeviceNotices() {
  // The notices are fetched before the setting is looked at, even if none of them will be shown.
  const std::vector<std::string> notices = TakeMidiDeviceNotices();
  CNotevander4App* app = CNotevander4App::Get();
  if (!app || !app->GetSettingBool(nv::opt::kShowMidiDeviceNotices)) return;
  for (const std::string& notice : notices) {
    TCheckedMessageBoxRequest request;
    request.title = nv::LoadResString(kAppTitle);
    request.message = notice;
    request.checkText = nv::LoadResString(IDS_DONT_DISPLAY_INFORMATION);
    request.style = MB_OK | MB_ICONINFORMATION;
    request.checkState = 0;
    ShowCheckedMessageBox(request);
    // Ticking the box turns the setting off for later starts and also skips the notices still left
    // in this round.
    if (request.checkState) {
      app->SetSettingBool(nv::opt::kShowMidiDeviceNotices, false);
      return;
    }
  }
}

// Both Shift and Ctrl must be held; the beep tells the user that the key combination was noticed.
bool CAppShellUi::WantsFolderBrowser() const {
  const Qt::KeyboardModifiers held = QApplication::queryKeyboardModifiers();
  if (!(held & Qt::ShiftModifier) || !(held & Qt::ControlModifier)) return false;
  QApplication::beep();
  return true;
}

// A cancelled dialog gives an empty string.
std::string CAppShellUi::BrowseForFolder(const std::string& title) {
  return QFileDialog::getExistingDirectory(AfxGetMainWnd(), QString::fromStdString(title))
      .toStdString();
}

bool CAppShellUi::ShowOpenFileDialog(TOpenFileDialogRequest& request) {
  // An answer set beforehand replaces the dialog and is returned as if the user had chosen it.
  if (!m_testOpenAnswer.empty()) {
    request.paths = {m_testOpenAnswer};
    request.chosenFilterIndex = request.filterIndex;
    return true;
  }
  QFileDialog dialog(AfxGetMainWnd());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!request.title.empty()) dialog.setWindowTitle(QString::fromStdString(request.title));
  dialog.setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles
                                               : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  QStringList filters;
  for (const TFileDialogFilter& filter : request.filters)
    filters.push_back(QString::fromStdString(QtNameFilter(filter)));
  dialog.setNameFilters(filters);
  // The request counts filters from 1 and Qt's list from 0, so index 2 selects filters[1]. An
  // index outside the list leaves the dialog's own choice.
  if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
    dialog.selectNameFilter(filters[request.filterIndex - 1]);
  if (!request.startFolder.empty())
    dialog.setDirectory(QString::fromStdString(request.startFolder));
  // Cancelling returns before anything is written, so the request keeps its old paths and filter
  // index.
  if (dialog.exec() != QDialog::Accepted) return false;
  request.paths.clear();
  for (const QString& file : dialog.selectedFiles()) request.paths.push_back(file.toStdString());
  request.chosenFilterIndex =
      static_cast<int>(ChosenFilterIndex(request.filters, dialog.selectedNameFilter())) + 1;
  // If the chosen filter cannot be matched, the index the caller asked for is reported.
  if (request.chosenFilterIndex < 1) request.chosenFilterIndex = request.filterIndex;
  return true;
}

bool CAppShellUi::ShowSaveFileDialog(TSaveFileDialogRequest& request) {
  if (!m_testSaveAnswer.empty()) {
    request.path = m_testSaveAnswer;
    request.chosenFilterIndex = 1;
    return true;
  }
  QFileDialog dialog(AfxGetMainWnd());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  QStringList filters;
  for (const TFileDialogFilter& filter : request.filters)
    filters.push_back(QString::fromStdString(QtNameFilter(filter)));
  dialog.setNameFilters(filters);
  // A name typed without an extension takes the chosen filter's.
  auto suffixOf = [&](qsizetype index) {
    // A filter without a usable extension, such as "*.*", and an index outside the list both fall
    // back to the request's default extension.
    const std::string extension =
        index >= 0 && index < static_cast<qsizetype>(request.filters.size())
            ? FilterExtension(request.filters[index])
            : std::string();
    return QString::fromStdString(extension.empty() ? request.defaultExtension : extension);
  };
  // Turns the request's index, counted from 1, into a list index; a value out of range selects the
  // first filter.
  const qsizetype first = request.filterIndex >= 1 && request.filterIndex <= filters.size()
                              ? request.filterIndex - 1
                              : 0;
  if (!filters.isEmpty()) dialog.selectNameFilter(filters[first]);
  dialog.setDefaultSuffix(suffixOf(first));
  // Follows the filter while the dialog is open, so the suffix added to a typed name belongs to
  // the filter now selected. The captured locals live until exec() has returned.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    dialog.setDefaultSuffix(suffixOf(ChosenFilterIndex(request.filters, filter)));
  });
  if (!request.proposedName.empty())
    dialog.selectFile(QString::fromStdString(request.proposedName));
  // Besides a cancel, an accepted dialog without a file also counts as no answer, because the
  // first entry is read next.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  request.path = dialog.selectedFiles().first().toStdString();
  request.chosenFilterIndex =
      static_cast<int>(ChosenFilterIndex(request.filters, dialog.selectedNameFilter())) + 1;
  if (request.chosenFilterIndex < 1) request.chosenFilterIndex = request.filterIndex;
  return true;
}

bool CAppShellUi::CanShowDocumentKind(uint32_t kind) const {
  // A MIDI file comes through the overview's template and opens in the
  // piano roll's frame.
  return kind == CNotevander4App::kScoreView || kind == CNotevander4App::kImageView ||
         kind == CNotevander4App::kMidiOverview || kind == CNotevander4App::kPianoRoll;
}

void CAppShellUi::OnDocumentTitleChanged(CDocument& document) {
  if (m_frame) m_frame->UpdateCaptionsOf(document);
}

void CAppShellUi::OnDocumentOpened(CMultiExtDocTemplate&, CDocument& document) {
  // Noted even if no window opens, so GetActiveDocument has an answer while no child frame is
  // active.
  m_pActiveDocument = &document;
  // A document with both a score and MIDI gets the score window only; the piano roll is for those
  // without a score.
  auto* score = dynamic_cast<CNotevander4Doc*>(&document);
  if (m_frame && score && score->GetScore()) m_frame->OpenScoreWindow(*score);
  // A document without a score (a MIDI file) shows its MIDI in a piano roll.
  if (m_frame && score && !score->GetScore() && score->GetMidi())
    OpenMidiView(*score, 0, nullptr, nullptr);
  if (auto* image = dynamic_cast<CImageDoc*>(&document); m_frame && image)
    nv::OpenImageWindow(*image);
}

namespace {
// The MIDI view kinds of the new-view dialog.
constexpr int kMidiViewPianoRoll = 0;
constexpr int kMidiViewEventList = 1;
constexpr int kMidiViewOverview = 2;
constexpr int kMidiViewKaraoke = 3;
}  // namespace

// Returns null without a main frame, for a document without MIDI and for an unknown kind. In each
// branch the new frame joins the main window first and the view's initial update follows.
IDocumentView* CAppShellUi::OpenMidiView(CDocument& document, int kind, CMidiPart* part,
                                         CMidiTrack* track) {
  auto* midiDocument = dynamic_cast<CNotevander4Doc*>(&document);
  if (!m_frame || !midiDocument || !midiDocument->GetMidi()) return nullptr;
  if (kind == kMidiViewPianoRoll) {
    auto* frame = new CMidiFrame(*midiDocument);
    m_frame->AddDocumentWindow(frame);
    frame->InitialUpdate(part, track);
    return frame->GetPianoRoll();
  }
  if (kind == kMidiViewOverview) {
    auto* frame = new CMidiOverviewFrame(*midiDocument);
    CMidiOverView* view = frame->GetOverview();
    m_frame->AddDocumentWindow(frame);
    view->OnMidiInitialUpdate();
    // The overview shows a part, so a request that names only a track is widened to the part
    // holding it.
    if (!part && track) part = track->GetPart();
    if (part) view->SetPart(part);
    view->OnMidiUpdate(nullptr, 0, nullptr);
    return view;
  }
  if (kind == kMidiViewEventList) {
    // The list shows one track: the one asked for, else the part's or the
    // piece's first.
    if (!track && !part && midiDocument->GetMidi()->GetPartCount() > 0)
      part = midiDocument->GetMidi()->GetPart(0);
    if (!track && part) track = part->GetFirstTrack();
    // With no track to show, the function leaves before a frame is made, so no empty window
    // appears.
    if (!track) return nullptr;
    auto* frame = new CMidiEventListFrame(*midiDocument);
    CMidiEventList* view = frame->GetEventList();
    m_frame->AddDocumentWindow(frame);
    view->SetTrack(track);
    view->OnInitialUpdate();
    return view;
  }
  if (kind == kMidiViewKaraoke) {
    auto* frame = new CChildFrame(*midiDocument);
    auto* view = new CMidiKaraokeView(midiDocument, frame);
    frame->setWidget(view);
    frame->SetViewKind(CNotevander4App::kKaraoke);
    m_frame->AddDocumentWindow(frame);
    view->OnMidiInitialUpdate();
    view->RefreshAll();
    return view;
  }
  return nullptr;
}

void CAppShellUi::StackMidiViews(IDocumentView& top, IDocumentView& bottom) {
  // The views are handed over by their document interface; the casts reach the widget side of the
  // same objects and give null for a view that is no widget.
  StackFramesOfViews(dynamic_cast<QWidget*>(&top), dynamic_cast<QWidget*>(&bottom));
}

void CAppShellUi::BringViewToTop(IDocumentView& view) {
  BringFrameOfViewToTop(dynamic_cast<QWidget*>(&view));
}

void CAppShellUi::ActivateDocument(CDocument& document) {
  m_pActiveDocument = &document;
  if (m_frame) m_frame->ActivateWindowOf(document);
}

void CAppShellUi::ShowPlaybackConsole(CDocument& document) {
  auto* score = dynamic_cast<CNotevander4Doc*>(&document);
  if (!score || !score->GetMidi()) return;
  ShowMidiConsole(score->GetMidi(), m_frame.get());
}

// The member has the same name as the free function it forwards to, so the call below needs the
// leading "::" to reach that function instead of this class's own.
void CAppShellUi::NotifyMidiConsole(CDocument& document, int code, CHint* /*hint*/) {
  auto* score = dynamic_cast<CNotevander4Doc*>(&document);
  if (!score) return;
  // The player's position reports move the console's position bar.
  if (code == nv::midi_update::kPlayTime)
    UpdateConsolePosition(score->GetMidi());
  else
    ::NotifyMidiConsole(score->GetMidi(), code);
}

// The choice is written only after OK, so a cancel leaves the caller's values alone.
bool CAppShellUi::AskMidiConversion(CMidi& midi, TMidiConversionChoice& choice) {
  CMidi2ScoreDialog dialog(midi, m_frame.get());
  if (dialog.DoModal() != IDOK) return false;
  choice = dialog.GetChoice();
  return true;
}

// The arguments serve both ways: they fill the dialog at first and receive its values after OK.
bool CAppShellUi::AskTempo(int32_t& noteValue, int32_t& dots, int32_t& perMinute) {
  CTempoDlg dialog(m_frame.get());
  dialog.m_noteCode = noteValue;
  dialog.m_dots = dots;
  dialog.m_tempo = perMinute;
  if (dialog.DoModal() != IDOK) return false;
  noteValue = dialog.m_noteCode;
  dots = dialog.m_dots;
  perMinute = dialog.m_tempo;
  return true;
}

bool CAppShellUi::ChooseRecordTracks(CDocument& document, TRecordTracksChoice& choice) {
  auto* score = dynamic_cast<CNotevander4Doc*>(&document);
  if (!score || !score->GetMidi()) return false;
  CMidiNewTrackDialog dialog(*score, m_frame.get());
  // The caller's twoHands only says whether the dialog may offer two hands; whether the user took
  // it shows in the second track.
  dialog.twoHandsOffered = choice.twoHands;
  dialog.splitPitch = choice.splitKey;
  // OK without a track counts as a cancel, so a true result always comes with a track.
  if (dialog.DoModal() != IDOK || !dialog.track) return false;
  choice.track = dialog.track;
  // Null means that one track takes the whole recording.
  choice.secondTrack = dialog.twoHands ? dialog.rightTrack : nullptr;
  choice.splitKey = dialog.splitPitch;
  return true;
}

bool CAppShellUi::ChooseMidiView(CDocument& document, int32_t& kind, CMidiTrack*& track) {
  auto* score = dynamic_cast<CNotevander4Doc*>(&document);
  if (!score || !score->GetMidi()) return false;
  CMidiNewView dialog(*score, m_frame.get());
  dialog.type = kind;
  if (dialog.DoModal() != IDOK) return false;
  kind = dialog.type;
  track = dialog.chosenTrack;
  return true;
}

bool CAppShellUi::AskPlayRange(int32_t barCount, int32_t& fromBar, int32_t& toBar, bool& playAll,
                               bool& loop) {
  // Bars run from 1 to barCount. If the whole piece was chosen before, -1 is passed in place of
  // the first bar.
  CMidiPlayRangeDialog dialog(1, barCount, playAll ? -1 : fromBar, toBar, m_frame.get());
  dialog.loop = loop;
  if (dialog.DoModal() != IDOK) return false;
  fromBar = dialog.fromBar;
  toBar = dialog.toBar;
  playAll = dialog.playAll;
  loop = dialog.loop;
  return true;
}

void CAppShellUi::TogglePlaybackConsole(CDocument& document) {
  auto* score = dynamic_cast<CNotevander4Doc*>(&document);
  if (!score || !score->GetMidi()) return;
  // Closes the console only if it shows this document's MIDI; with no console, or one for another
  // piece, the console is asked to show this one.
  if (IsPlaybackConsoleShowing(document))
    CMidiConsole::GetInstance()->Close();
  else
    ShowMidiConsole(score->GetMidi(), m_frame.get());
}

bool CAppShellUi::IsPlaybackConsoleShowing(const CDocument& document) const {
  const auto* score = dynamic_cast<const CNotevander4Doc*>(&document);
  const CMidiConsole* console = CMidiConsole::GetInstance();
  // The console belongs to a document if both hold the same MIDI object. The test for null keeps a
  // document without MIDI from matching a console that has none either.
  return score && console && score->GetMidi() && console->GetMidi() == score->GetMidi();
}

void CAppShellUi::RunMetronomeDialog() {
  if (CNotevander4App* app = CNotevander4App::Get()) {
    CMidiMetronomeDialog dialog(*app, m_frame.get());
    dialog.DoModal();
  }
}

void CAppShellUi::RunDrumPatternDialog(CDocument& document) {
  auto* score = dynamic_cast<CNotevander4Doc*>(&document);
  if (!score || !score->GetMidi()) return;
  CDrumTrackCreateDialog dialog(*score->GetMidi(), m_frame.get());
  dialog.DoModal();
}

bool CAppShellUi::RunInstrumentTemplatesDialog(CDocument& document) {
  auto* score = dynamic_cast<CNotevander4Doc*>(&document);
  // The command changes the score through the operation manager, so a document lacking either one
  // is refused.
  if (!score || !score->GetScore() || !score->GetOperationManager()) return false;
  return RunInstrumentTemplatesCommand(*score->GetOperationManager(), *score->GetScore(),
                                       m_frame.get());
}

void CAppShellUi::OnDocumentClosing(CDocument& document) {
  // Forgotten first, so GetActiveDocument cannot return a document that is going away.
  if (m_pActiveDocument == &document) m_pActiveDocument = nullptr;
  if (auto* score = dynamic_cast<CNotevander4Doc*>(&document)) {
    CMidiConsole* console = CMidiConsole::GetInstance();
    // The console refers to the document's MIDI, so it is removed here, before the document's
    // windows are closed.
    if (console && score->GetMidi() && console->GetMidi() == score->GetMidi()) delete console;
  }
  if (m_frame) m_frame->CloseWindowsOf(document);
}

// The active child frame decides; the remembered document answers only if there is no such frame,
// or no main frame yet.
CDocument* CAppShellUi::GetActiveDocument() const {
  if (m_frame)
    if (CChildFrame* frame = m_frame->GetActiveFrame()) return &frame->GetDocument();
  return m_pActiveDocument;
}

uint32_t CAppShellUi::GetActiveViewKind() const {
  return m_frame ? m_frame->GetActiveViewKind() : 0;
}

void CAppShellUi::UpdateAllViews(CDocument& document, int hint, void* hintObject) {
  document.UpdateAllViews(nullptr, hint, hintObject);
}

void CAppShellUi::ShowSplash() {
  // A splash that is already there is kept, so repeated calls do not stack several.
  if (!m_splash) m_splash = new CSplash();
}

void CAppShellUi::CloseSplash() {
  if (m_splash) m_splash->Close();
}

void CAppShellUi::ShowAboutBoxTimed() {
  if (!m_frame) return;
  // Not modal: start-up goes on, and the box closes itself.
  auto* about = new CAboutDlg(true, m_frame.get());
  // Nobody keeps a pointer to the box, so it has to delete itself when it closes.
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->show();
}

void CAppShellUi::SetEditModeFlags(uint32_t mask, uint32_t bits) {
  nv::ThePaletteSet().SetModeFlags(mask, bits);
}

void CAppShellUi::ResetToolsAndPalettes() {
  // Sends the command straight to the frame, without the delay of PostCommand, so the reset goes
  // through the frame's command handling.
  if (m_frame) m_frame->OnCommand(kResetToolsAndPalettesCommand);
}

void CAppShellUi::SetRehearsalMarkLetters(bool letters) {
  nv::CPaletteSet& set = nv::ThePaletteSet();
  // Leaves early if the style is already set. Otherwise the new style is stored before the images
  // and the cursor are refreshed.
  if (set.GetRehearsalLetters() == letters) return;
  set.SetRehearsalLetters(letters);
  if (m_frame) m_frame->UpdateRehearsalImages();
  set.RefreshCursor(false, false, false);
}

void CAppShellUi::ShowPalettesForDocumentKind(uint32_t kind) {
  if (m_frame) m_frame->ShowPalettesForKind(kind);
}

// Goes through the documents of every template and closes their windows; without a frame or an
// application object there is nothing to do.
void CAppShellUi::DestroyDocumentWindows() {
  CNotevander4App* app = CNotevander4App::Get();
  if (!m_frame || !app) return;
  for (const auto& docTemplate : app->GetTemplates())
    for (const auto& document : docTemplate->GetDocuments()) m_frame->CloseWindowsOf(*document);
}

bool CAppShellUi::AskPageResolution(const std::string& fileName, int32_t page, int32_t* xDpi,
                                    int32_t* yDpi) {
  CDlgImgRes dialog(AfxGetMainWnd());
  dialog.m_fileName = fileName;
  dialog.m_page = page;
  // Both pointers are read here to preset the dialog, so neither may be null; they are written
  // only after OK.
  dialog.m_xDpi = *xDpi;
  dialog.m_yDpi = *yDpi;
  if (dialog.DoModal() != IDOK) return false;
  *xDpi = dialog.m_xDpi;
  *yDpi = dialog.m_yDpi;
  return true;
}

bool CAppShellUi::RunNewDocumentDialog(TNewScoreSetup& setup) {
  CNotevander4App* app = CNotevander4App::Get();
  // False can mean a missing application object as well as a dialog that was not completed.
  return app && RunNewScoreDialog(setup, *app, AfxGetMainWnd());
}

// Returns 1 for OK, 0 for a cancel and -1 if there are no program options to build the dialog
// from, so callers must not treat the result as a plain yes or no.
int CAppShellUi::RunBeginRecognitionDialog(CRecogList& job, const std::string& startPath) {
  IPropertiesOwner* settings = GetProgramOptions();
  if (!settings) return -1;
  CRecognitionDlg dialog(*settings, job, startPath, AfxGetMainWnd());
  return dialog.DoModal() == IDOK ? 1 : 0;
}

bool CAppShellUi::RunRecognitionOptionsDialog() {
  IPropertiesOwner* settings = GetProgramOptions();
  // Without program options no dialog appears and the answer is true, the same as after OK, so the
  // caller goes on.
  if (!settings) return true;
  CRecogOpt dialog(*settings, AfxGetMainWnd());
  return dialog.DoModal() == IDOK;
}
