// Saving a score document: Save, Save As, the one routine that writes each
// save type, the exports, the save before closing and the autosave writer.
#include <algorithm>
#include <filesystem>

#include "app/app_shell.h"
#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/progress_context.h"
#include "interchange/musicxml/musicxml_export.h"
#include "midi/model/midi.h"
#include "model/score.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "platform/checked_message_box.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "vazfile/vaz_writer.h"

namespace {

// The title shown in message boxes.
constexpr uint32_t kAppTitleId = 57344;
constexpr uint32_t kUntitledId = 24613;

// Gives the last path component only, so messages show "song.vaz" rather than the whole path.
std::string SaveFileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

void ReportWriteNotAvailable(SaveType type, const std::string& path) {
  AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_FORMAT_WRITE_NOT_AVAILABLE),
                                      {SaveTypeFormatName(type), SaveFileNameOf(path)}),
                MB_ICONERROR);
}

void ReportExportFailure(const std::string& path, const std::string& error) {
  AfxMessageBox(
      nv::FormatPercentArgs(nv::LoadResString(IDS_EXPORT_FAILED), {SaveFileNameOf(path), error}),
      MB_ICONERROR);
}

// Each part of a score goes to a file of its own: the user is told how many.
void TellPartsGoToSeparateFiles(uint32_t textId, int parts) {
  // The resource string is a printf format that receives the part count. A score with one part, or
  // none, gets no message.
  if (parts > 1) AfxMessageBox(nv::FormatPrintf(nv::LoadResString(textId).c_str(), parts), MB_OK);
}

void AddToRecentFiles(const std::string& path) {
  if (CNotevander4App* app = CNotevander4App::Get()) app->AddToRecentFileList(path);
}

// Answers false when there is no application object, so callers need no null check of their own.
bool NoAssociationWarning() {
  const CNotevander4App* app = CNotevander4App::Get();
  return app && app->HasFlag(CNotevander4App::NoAssociationWarning);
}

}  // namespace

// ---------------------------------------------------------------------------
// The commands

void CNotevander4Doc::OnFileSave() {
  const std::string path = GetPathName();
  // A recognized score is asked for a name even when a path is set. Once OnFileSaveAs has stored
  // it as VAZ the flag is cleared, and from then on Save writes straight to the path.
  if (path.empty() || m_madeByRecognition) {
    OnFileSaveAs();
    return;
  }
  // A score goes out as VAZ and a document that owns only MIDI keeps its MIDI format. With
  // neither, Save does nothing.
  if (OwnsScore())
    SaveAsType(path, SaveType::kVaz, false);
  else if (OwnsMidi())
    SaveAsType(path, OwnMidiSaveType(), false);
}

void CNotevander4Doc::OnFileSaveAs() {
  const std::vector<TSaveAsChoice> choices = SaveAsChoices(OwnsScore());
  if (choices.empty()) {
    AfxMessageBox(IDS_NOTHING_TO_SAVE_AS, MB_ICONINFORMATION);
    return;
  }
  std::string path;
  SaveType type = SaveType::kVaz;
  // Cancelling ends here, before anything is written, so the path, the modified flag and the
  // recognition flag stay as they were.
  if (!AskForSaveName(choices, path, type)) return;
  // Only a score saved as VAZ under a name of the user's choice stops being
  // "made by recognition": after an export, Save still asks for a name.
  if (SaveAsType(path, type, false) && type == SaveType::kVaz) m_madeByRecognition = false;
}

std::string CNotevander4Doc::ProposedSaveName() const {
  std::string name = GetPathName();
  // The added ".vaz" shields dots in the title from the extension removal below: "Op. 5" becomes
  // "Op. 5.vaz" and comes back as "Op. 5", not "Op".
  if (name.empty() && m_pScore && !m_pScore->GetTitle().empty())
    name = m_pScore->GetTitle() + ".vaz";
  if (name.empty()) name = nv::LoadResString(IDS_UNNAMED_VAZ);
  // The extension goes; a dot in a folder name is no extension.
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // For "/a.b/song" the last dot is at 2 and the last slash at 4, so the name stays whole.
  // "/a.b/song.vaz" loses its ending.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  return name;
}

// The choices must not be empty, because the first one serves as the fallback; both callers check
// this beforehand. The path and type are assigned only when the answer is true.
bool CNotevander4Doc::AskForSaveName(const std::vector<TSaveAsChoice>& choices, std::string& path,
                                     SaveType& type) {
  TSaveFileDialogRequest request;
  request.defaultExtension = "vaz";
  request.proposedName = ProposedSaveName();
  for (const TSaveAsChoice& choice : choices) request.filters.push_back(choice.filter);
  if (!CNotevander4App::CurrentShell().ShowSaveFileDialog(request) || request.path.empty())
    return false;
  const int chosen = request.chosenFilterIndex;
  // The dialog counts filters from 1, in the order they were pushed: index 2 selects choices[1].
  // An index of 0 or one beyond the list falls back to the first choice.
  type = choices[chosen >= 1 && chosen <= static_cast<int>(choices.size()) ? chosen - 1 : 0].type;
  path = request.path;
  return true;
}

// ---------------------------------------------------------------------------
// Writing

bool CNotevander4Doc::SaveAsType(const std::string& path, SaveType type, bool silent) {
  // Lives until the function returns, so it spans the write and any message box shown on the way.
  CNotIdleScope busy(m_idle);
  switch (type) {
    case SaveType::kVaz:
      // The modified flag, the path and the recent files change only after the write has
      // succeeded. A failed or declined save leaves the document modified under its old name.
      if (!WriteVazFile(path)) return false;
      SetModifiedFlag(false);
      TakePathName(path);
      if (CNotevander4App* app = CNotevander4App::Get()) {
        app->SetSettingString(nv::opt::kLastScoreFile, path);
        app->AddToRecentFileList(path);
      }
      return true;
    case SaveType::kMidiFormat0:
    case SaveType::kMidiFormat1:
      if (!WriteMidiFile(path, type, silent)) return false;
      // Unlike the VAZ case, this leaves the document's path and modified flag alone.
      if (!NoAssociationWarning()) AddToRecentFiles(path);
      return true;
    case SaveType::kMusicXml: return ExportMusicXml(path);
    case SaveType::kNiff:
    case SaveType::kFfin: return ExportNiff(path, type);
  }
  return false;
}

// Silent mode skips the articulations question and also keeps the job's forNotation off, whatever
// the stored preference says.
bool CNotevander4Doc::SaveMidiForCd(const std::string& path) {
  return SaveAsType(path, SaveType::kMidiFormat1, true);
}

bool CNotevander4Doc::WriteVazFile(const std::string& path) {
  if (!m_pScore) return false;
  // Records that reading could not take in would be missing from the new file, so the user must
  // agree first. No is the default button, and it returns before a writer is created.
  if (!m_pScore->GetUnreadRecords().empty()) {
    const std::string question = nv::FormatPercentArgs(
        nv::LoadResString(IDS_SAVE_LOSES_RECORDS),
        {SaveFileNameOf(path), DescribeUnreadRecords(m_pScore->GetUnreadRecords())});
    if (AfxMessageBox(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return false;
  }
  CVazWriter writer(path);
  m_pScore->Write(writer);
  std::string error;
  // The failure is reported here, so callers just pass the false result on and show no second
  // message.
  if (!writer.SaveToFile(&error)) {
    AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_CANNOT_SAVE_SCORE), {error}),
                  MB_ICONERROR);
    return false;
  }
  return true;
}

SaveType CNotevander4Doc::OwnMidiSaveType() const {
  // Anything but format 1 maps to format 0, including a format 2 file or a document without MIDI.
  return m_pMidi && m_pMidi->GetFileFormat() == 1 ? SaveType::kMidiFormat1 : SaveType::kMidiFormat0;
}

bool CNotevander4Doc::WriteMidiFile(const std::string& path, SaveType type, bool silent) {
  if (!m_pMidi) return false;
  IDocumentExport* writer = FindExport(type);
  if (!writer) {
    ReportWriteNotAvailable(type, path);
    return false;
  }
  IPropertiesOwner* program = GetProgramOptions();
  // Without program options the articulations are kept; otherwise a stored mode of 0 means remove
  // them.
  bool keepArticulations = !program || program->GetPrefInt(nv::opt::kMidiWriteMode) != 0;
  // MIDI with no score attached always keeps its articulations, and the question is not asked.
  if (!m_pMidi->GetScore()) {
    keepArticulations = true;
  } else if (program && program->GetPrefBool(nv::opt::kAskMidiWriteFormat) && !silent) {
    int ticked = 0;
    // Yes is the button that removes articulations, so any other answer keeps them. The last
    // argument follows the current mode: 2 for leave, 1 for remove.
    const int answer = CheckedMessageBoxButtonIds(
        kAppTitleId, IDS_MIDI_ARTICULATIONS_QUESTION, IDS_DONT_SHOW_DIALOG_AGAIN,
        IDS_REMOVE_ARTICULATIONS, IDS_LEAVE_ARTICULATIONS, 0, MB_YESNO | MB_ICONQUESTION, &ticked,
        keepArticulations ? 2 : 1);
    keepArticulations = answer != IDYES;
    // The answer is stored even without the tick, so the next question starts from it. With the
    // tick, later saves use the stored mode without asking.
    program->SetPrefInt(nv::opt::kMidiWriteMode, keepArticulations ? 1 : 0);
    if (ticked) program->SetPrefBool(nv::opt::kAskMidiWriteFormat, false);
  }
  TExportJob job;
  job.midi = m_pMidi.get();
  job.path = path;
  job.forNotation = !keepArticulations && !silent;
  const int32_t ownFormat = m_pMidi->GetFileFormat();
  // The requested format is set on the document's own MIDI object just for the write and put back
  // whether Write succeeds or fails. A format 0 document saved as format 1 is format 0 again
  // afterwards.
  m_pMidi->SetFileFormat(type == SaveType::kMidiFormat1 ? 1 : 0);
  std::string error;
  const bool written = writer->Write(job, &error);
  m_pMidi->SetFileFormat(ownFormat);
  if (!written) ReportExportFailure(path, error);
  return written;
}

bool CNotevander4Doc::ExportMusicXml(const std::string& path) {
  if (!m_pScore) return false;
  IDocumentExport* writer = FindExport(SaveType::kMusicXml);
  if (!writer) {
    ReportWriteNotAvailable(SaveType::kMusicXml, path);
    return false;
  }
  const int parts = m_pScore->GetPartCount();
  TellPartsGoToSeparateFiles(IDS_MUSICXML_PARTS_SEPARATE, parts);
  // The lines are laid out here, on the views' thread; the worker only reads.
  PrepareMusicXmlExport(*m_pScore);
  std::string error;
  bool written = true;
  // Runs one job per part, all with the same path and told apart by partIndex. The first failure
  // ends the loop, so the error text belongs to that part and later parts are not attempted. The
  // lambda works on this function's locals by reference.
  CProgressContext progress(
      [&](CProgressContext& context, void*) {
        context.PushRange(parts);
        for (int part = 0; part < parts && written; ++part) {
          TExportJob job;
          job.score = m_pScore.get();
          job.path = path;
          job.partIndex = part;
          job.progress = &context;
          written = writer->Write(job, &error);
          context.Step(1);
        }
        // A failed part ends the loop instead of returning, so the pushed range is popped in
        // either case.
        context.PopRange();
        return 0;
      },
      this);
  // Must come before the result is read: written and error are filled in by the lambda.
  progress.Run();
  if (!written) ReportExportFailure(path, error);
  return written;
}

bool CNotevander4Doc::ExportNiff(const std::string& path, SaveType type) {
  if (!m_pScore || (type != SaveType::kNiff && type != SaveType::kFfin)) return false;
  IDocumentExport* writer = FindExport(type);
  if (!writer) {
    ReportWriteNotAvailable(type, path);
    return false;
  }
  // Done only once a writer is known to exist, so an unavailable format leaves the layout
  // untouched.
  m_pScore->RelayoutParts(nullptr);
  // FFIN holds the whole score in one file.
  if (type == SaveType::kNiff)
    TellPartsGoToSeparateFiles(IDS_NIFF_PARTS_SEPARATE, m_pScore->GetPartCount());
  // One job covers the whole score; unlike the MusicXML export, no part index is set here.
  TExportJob job;
  job.score = m_pScore.get();
  job.path = path;
  std::string error;
  const bool written = writer->Write(job, &error);
  if (!written) ReportExportFailure(path, error);
  return written;
}

void CNotevander4Doc::TakePathName(const std::string& path) {
  SetPathName(path);
  if (path.empty()) SetTitle(nv::LoadResString(kUntitledId));
  // The shell is told last, when the path and any fallback title are already in place.
  CNotevander4App::CurrentShell().OnDocumentTitleChanged(*this);
}

// Takes the first that is not empty: the path, the title, then the untitled text.
std::string CNotevander4Doc::GetRecoveryJobName() const {
  if (!GetPathName().empty()) return GetPathName();
  return GetTitle().empty() ? nv::LoadResString(kUntitledId) : GetTitle();
}

// Writes the same data as WriteVazFile but asks nothing and shows no message; failure shows only
// in the result. The path and modified flag stay unchanged, so an autosave does not count as a
// save.
bool CNotevander4Doc::WriteRecoveryFile(const std::string& path) {
  if (!m_pScore) return false;
  CVazWriter writer(path);
  m_pScore->Write(writer);
  return writer.SaveToFile(nullptr);
}

// ---------------------------------------------------------------------------
// Saving before closing

bool CNotevander4Doc::SaveInOwnFormat(const std::string& path, SaveType type) {
  // With a score the type is ignored and VAZ is written; it matters only for a document that owns
  // just MIDI. Both kinds then take over the path and count as unmodified.
  CNotIdleScope busy(m_idle);
  const bool written = m_pScore     ? WriteVazFile(path)
                       : OwnsMidi() ? WriteMidiFile(path, type, false)
                                    : false;
  if (!written) return false;
  SetModifiedFlag(false);
  TakePathName(path);
  AddToRecentFiles(path);
  return true;
}

bool CNotevander4Doc::OnSaveDocument(const std::string& path) {
  return SaveInOwnFormat(path, m_pScore ? SaveType::kVaz : OwnMidiSaveType());
}

// True means the document may close. Cancel, an abandoned name dialog and a failed write all
// answer false and keep it open.
bool CNotevander4Doc::SaveModified() {
  // A document being read for a new score structure stays open until the
  // structure is built.
  if (IsBusy()) return false;
  if (!IsModified()) return true;
  const std::string name = GetTitle().empty() ? nv::LoadResString(kUntitledId) : GetTitle();
  const int answer =
      AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_ASK_TO_SAVE), {name}),
                    MB_YESNOCANCEL | MB_ICONEXCLAMATION);
  if (answer == IDCANCEL) return false;
  // No lets the document close with its changes unsaved.
  if (answer != IDYES) return true;

  std::string path = GetPathName();
  SaveType type = m_pScore ? SaveType::kVaz : OwnMidiSaveType();
  if (path.empty() || m_madeByRecognition) {
    // Only the document's own format keeps what it holds.
    std::vector<TSaveAsChoice> choices = SaveAsChoices(OwnsScore());
    // With a score, only the VAZ choice survives; for a MIDI document nothing is removed.
    std::erase_if(choices, [&](const TSaveAsChoice& choice) {
      return m_pScore ? choice.type != SaveType::kVaz : false;
    });
    if (choices.empty()) {
      AfxMessageBox(IDS_NOTHING_TO_SAVE_AS, MB_ICONINFORMATION);
      return false;
    }
    if (!AskForSaveName(choices, path, type)) return false;
  }
  if (!SaveInOwnFormat(path, type)) return false;
  if (type == SaveType::kVaz) m_madeByRecognition = false;
  return true;
}
