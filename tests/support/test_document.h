#pragma once
// A score document for the tests of the layers below the application: it
// owns a score, an undo history, the edit transaction and the id counter,
// holds the document options, and counts the undo steps it is told of. It
// has no MIDI model; a test may give it a MIDI side to watch what the score
// asks of it.
#include <functional>
#include <memory>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "model/score.h"
#include "model/score_document.h"
#include "options/document_options.h"
#include "options/properties_owner.h"

namespace nv::test {

class CTestDocument : public IScoreDocument, public IPropertiesOwner {
 public:
  CTestDocument() {
    m_history.SetDocument(this);
    DefineDocumentPreferencesTree(*this);
    BeginSettingSet();
  }

  CScore* GetScore() const override { return m_score.get(); }
  CMidi* GetMidi() const override { return nullptr; }
  CMidiInstrumentList* GetMidiInstrumentList() const override { return nullptr; }
  IMidiServices* GetMidiServices() const override { return m_pMidiServices; }
  TObjectIdCounter& GetIdCounter() override { return m_idCounter; }
  IPropertiesOwner& GetOptions() override { return *this; }
  void SetModifiedFlag(bool modified = true) override { m_modified = modified; }
  void OnUndoStepCounted() override {
    ++counted;
    if (whenCounted) whenCounted();
  }

  void SetScore(std::unique_ptr<CScore> score) {
    m_score = std::move(score);
    if (m_score) m_score->SetDocument(this);
  }
  bool IsModified() const { return m_modified; }
  // A MIDI side for the score to talk to (not owned); none by default.
  void SetMidiServices(IMidiServices* services) { m_pMidiServices = services; }
  CUndoHistory& GetUndoHistory() { return m_history; }
  COperationManager* GetOperationManager() const override { return &m_manager; }

  int counted = 0;
  // Runs at each count, where autosave would write its copy.
  std::function<void()> whenCounted;

 private:
  std::unique_ptr<CScore> m_score;
  CUndoHistory m_history;
  TObjectIdCounter m_idCounter;
  mutable COperationManager m_manager{this, &m_history, &m_idCounter};
  bool m_modified = false;
  IMidiServices* m_pMidiServices = nullptr;
};

}  // namespace nv::test
