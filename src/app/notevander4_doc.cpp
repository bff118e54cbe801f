#include "app/notevander4_doc.h"

#include <algorithm>
#include <filesystem>

#include "app/progress_context.h"
#include "history/document_options.h"
#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/model/midi_instrument.h"
#include "midi/performance/score_midi_services.h"
#include "model/score.h"
#include "model/vaz_reader.h"
#include "model/vaz_writer.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

std::string FileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Fills the "%s" of a resource text.
std::string WithFileName(const std::string& text, const std::string& name) {
  std::string out = text;
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, name);
  return out;
}

// Tells the user why a file did not open.
void ReportLoadFailure(const TVazLoadResult& result, const std::string& path) {
  const std::string name = FileNameOf(path);
  switch (result.status) {
    case VazLoadStatus::kLoaded: return;
    case VazLoadStatus::kNotVaz:
      AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_NOT_VAZ_FILE), {name}),
                    MB_ICONERROR);
      return;
    case VazLoadStatus::kTooNew: AfxMessageBox(IDS_INCORRECT_FILE_VERSION, MB_ICONERROR); return;
    case VazLoadStatus::kLegacy:
      AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_LEGACY_VAZ_FILE),
                                          {name, std::to_string(result.version)}),
                    MB_ICONERROR);
      return;
    case VazLoadStatus::kDamaged:
      AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_DAMAGED_FILE), {name}),
                    MB_ICONERROR);
      return;
  }
}

}  // namespace

CNotevander4Doc::CNotevander4Doc()
    : m_pUndoHistory(std::make_unique<CUndoHistory>()),
      m_pOperationManager(
          std::make_unique<COperationManager>(this, m_pUndoHistory.get(), &m_idCounter)) {
  m_pUndoHistory->SetDocument(this);
  DefinePreferencesTree();
}

void CNotevander4Doc::DefinePreferencesTree() {
  DefineDocumentPreferencesTree(*this);
  BeginSettingSet();
}

CNotevander4Doc::~CNotevander4Doc() = default;

void CNotevander4Doc::SetScore(std::unique_ptr<CScore> score) {
  m_pScore = std::move(score);
  if (m_pScore) m_pScore->SetDocument(this);
}

bool CNotevander4Doc::OnOpenDocument(const std::string& path) {
  m_pInstrumentList = std::make_unique<CMidiInstrumentList>(this);
  m_pMidiServices = std::make_unique<CScoreMidiServices>(m_pMidi, m_pInstrumentList.get());
  SetScore(std::make_unique<CScore>());
  CVazReader reader(path, this);
  if (!reader.LoadFile()) {
    AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_CANNOT_OPEN_SCORE),
                                        {reader.GetError()}),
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
        result = m_pScore->OpenFromBuffer(this, reader, context);
        return result.Loaded() ? 1 : 0;
      },
      nullptr);
  progress.SetStatusText(WithFileName(nv::LoadResString(IDS_LOADING_FILE), FileNameOf(path)));
  progress.Run();
  if (!result.Loaded()) {
    ReportLoadFailure(result, path);
    m_pScore.reset();
    return false;
  }
  m_pScore->RelayoutParts(nullptr);
  m_pScore->RelayoutParts(nullptr);
  if (!m_pScore->GetUnreadRecords().empty())
    AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_UNREAD_RECORDS),
                                        {FileNameOf(path),
                                         DescribeUnreadRecords(m_pScore->GetUnreadRecords())}),
                  MB_ICONWARNING);
  SetPathName(path);
  SetModifiedFlag(false);
  return true;
}

bool CNotevander4Doc::OnSaveDocument(const std::string& path) {
  if (!m_pScore) return false;
  if (!m_pScore->GetUnreadRecords().empty()) {
    const std::string question = nv::FormatPercentArgs(
        nv::LoadResString(IDS_SAVE_LOSES_RECORDS),
        {FileNameOf(path), DescribeUnreadRecords(m_pScore->GetUnreadRecords())});
    if (AfxMessageBox(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return false;
  }
  CVazWriter writer(path);
  m_pScore->Write(writer);
  std::string error;
  if (!writer.SaveToFile(&error)) {
    AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_CANNOT_SAVE_SCORE), {error}),
                  MB_ICONERROR);
    return false;
  }
  SetPathName(path);
  SetModifiedFlag(false);
  return true;
}

bool CNotevander4Doc::OwnsScore() const {
  return m_pScore && m_pScore->GetDocument() == this;
}

std::string DescribeUnreadRecords(const std::vector<TVazRecordHeader>& records) {
  std::vector<std::pair<ChunkTag, int>> counts;
  for (const TVazRecordHeader& record : records) {
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const auto& entry) { return entry.first == record.tag; });
    if (it == counts.end()) counts.emplace_back(record.tag, 1);
    else ++it->second;
  }
  std::string text;
  for (const auto& [tag, count] : counts) {
    if (!text.empty()) text += ", ";
    text += "\"" + TagToString(tag) + "\" (" + std::to_string(count) + ")";
  }
  return text;
}
