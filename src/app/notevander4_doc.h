#pragma once
// The score document: owns the score, the MIDI model derived from it, the
// MIDI instrument list, the undo history, the edit transaction and the
// object-id counter from which every new score and MIDI object takes its id.
// The score model and the MIDI model see it through IScoreDocument.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "history/properties_owner.h"
#include "model/score_document.h"
#include "platform/document.h"

class CUndoHistory;
class COperationManager;
class IMidiServices;
struct TVazRecordHeader;

class CNotevander4Doc : public CDocument, public IPropertiesOwner, public IScoreDocument {
 public:
  CNotevander4Doc();
  ~CNotevander4Doc() override;

  // Builds the document's option sets: the preference tree and an empty
  // setting set.
  void DefinePreferencesTree();

  // Opens a VAZ score file into this document, loading it on a worker under
  // the progress dialog. False when the file cannot be read or is not a
  // sound VAZ file: the user is told why and the document holds no score.
  // Records this build cannot read are named in a warning.
  bool OnOpenDocument(const std::string& path) override;
  // Writes the score as a VAZ file; only a written file clears the modified
  // flag and becomes the document's path. When the loaded file held records
  // this build could not read, the user is asked first, since the saved file
  // will not hold them.
  bool OnSaveDocument(const std::string& path);

  // --- IScoreDocument
  CScore* GetScore() const override { return m_pScore.get(); }
  CMidi* GetMidi() const override { return m_pMidi; }
  CMidiInstrumentList* GetMidiInstrumentList() const override { return m_pInstrumentList.get(); }
  IMidiServices* GetMidiServices() const override { return m_pMidiServices.get(); }
  TObjectIdCounter& GetIdCounter() override { return m_idCounter; }
  IPropertiesOwner& GetOptions() override { return *this; }
  void SetModifiedFlag(bool modified = true) override { CDocument::SetModifiedFlag(modified); }
  void OnUndoStepCounted() override {}

  // Takes ownership; the previous score is deleted.
  void SetScore(std::unique_ptr<CScore> score);

  CUndoHistory& GetUndoHistory() { return *m_pUndoHistory; }
  COperationManager* GetOperationManager() const override { return m_pOperationManager.get(); }

  // A score exists and belongs to this document.
  bool OwnsScore() const;

 private:
  std::unique_ptr<CScore> m_pScore;
  CMidi* m_pMidi = nullptr;
  std::unique_ptr<CMidiInstrumentList> m_pInstrumentList;
  std::unique_ptr<IMidiServices> m_pMidiServices;
  std::unique_ptr<CUndoHistory> m_pUndoHistory;
  TObjectIdCounter m_idCounter;
  std::unique_ptr<COperationManager> m_pOperationManager;
};

// The unread records of a load for a message: each tag with its count, in
// the order first met, e.g. "staf" (3), "syst" (1).
std::string DescribeUnreadRecords(const std::vector<TVazRecordHeader>& records);
