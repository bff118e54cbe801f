#include "app/notevander4_doc.h"

#include "history/document_options.h"
#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/model/midi_instrument.h"
#include "model/score.h"
#include "model/vaz_reader.h"
#include "model/vaz_writer.h"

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
  SetScore(std::make_unique<CScore>());
  CVazReader reader(path, this);
  if (!reader.LoadFile() || !m_pScore->OpenFromBuffer(this, reader)) {
    m_pScore.reset();
    return false;
  }
  SetPathName(path);
  SetModifiedFlag(false);
  return true;
}

bool CNotevander4Doc::OnSaveDocument(const std::string& path) {
  if (!m_pScore) return false;
  CVazWriter writer(path);
  m_pScore->Write(writer);
  if (!writer.SaveToFile()) return false;
  SetPathName(path);
  SetModifiedFlag(false);
  return true;
}

bool CNotevander4Doc::OwnsScore() const {
  return m_pScore && m_pScore->GetDocument() == this;
}
