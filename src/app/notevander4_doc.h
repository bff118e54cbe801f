#pragma once
// The score document: owns the score, the MIDI model derived from it, the
// MIDI instrument list, the undo history, the edit transaction and the
// object-id counter from which every new score and MIDI object takes its id.
#include <cstdint>
#include <memory>
#include <string>

#include "history/properties_owner.h"
#include "platform/document.h"

class CScore;
class CMidi;
class CMidiInstrumentList;
class CUndoHistory;
class COperationManager;

class CNotevander4Doc : public CDocument, public IPropertiesOwner {
 public:
  CNotevander4Doc();
  ~CNotevander4Doc() override;

  // Builds the document's option sets: the preference tree and an empty
  // setting set.
  void DefinePreferencesTree();

  // Opens a VAZ score file into this document. False when the file cannot be
  // read or is not a sound VAZ file; the document then holds no score.
  bool OnOpenDocument(const std::string& path);
  // Writes the score as a VAZ file; only a written file clears the modified
  // flag and becomes the document's path.
  bool OnSaveDocument(const std::string& path);

  CScore* GetScore() const { return m_pScore.get(); }
  // Takes ownership; the previous score is deleted.
  void SetScore(std::unique_ptr<CScore> score);
  CMidi* GetMidi() const { return m_pMidi; }
  CMidiInstrumentList* GetMidiInstrumentList() const { return m_pInstrumentList.get(); }

  CUndoHistory& GetUndoHistory() { return *m_pUndoHistory; }
  COperationManager* GetOperationManager() const { return m_pOperationManager.get(); }

  // The counter of object ids (new ids by pre-increment).
  uint32_t* GetIdCounter() { return &m_idCounter; }

  // A score exists and belongs to this document.
  bool OwnsScore() const;

  // Called by the undo history for every step pushed, undone or redone while
  // the document has a score: the step count that drives autosave.
  virtual void OnUndoStepCounted() {}

 private:
  std::unique_ptr<CScore> m_pScore;
  CMidi* m_pMidi = nullptr;
  std::unique_ptr<CMidiInstrumentList> m_pInstrumentList;
  std::unique_ptr<CUndoHistory> m_pUndoHistory;
  uint32_t m_idCounter = 0;
  std::unique_ptr<COperationManager> m_pOperationManager;
};
