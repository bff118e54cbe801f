#pragma once
// The score document as the score model, its operations and the MIDI model
// see it: the models it owns, the object-id counter every new object takes
// its id from, and its options. The application's score document implements
// it; the lower layers never reach the document class itself.
#include <string>

#include "model/score_types.h"

class CHint;
class COperationManager;
class CScore;
class CMidi;
class CMidiInstrumentList;
class IMidiServices;
class IPageImageLoader;
class IPropertiesOwner;

class IScoreDocument {
 public:
  virtual ~IScoreDocument() = default;

  virtual CScore* GetScore() const = 0;
  // The MIDI model derived from the score; null while there is none.
  virtual CMidi* GetMidi() const = 0;
  virtual CMidiInstrumentList* GetMidiInstrumentList() const = 0;
  // What the score asks of the MIDI side (null for a document without one).
  virtual IMidiServices* GetMidiServices() const = 0;
  virtual TObjectIdCounter& GetIdCounter() = 0;
  // The document options (ids 8192 and up).
  virtual IPropertiesOwner& GetOptions() = 0;
  // How the page images of the parts are read (the imaging layer); null
  // where images are not read (the pages then show placeholders).
  virtual IPageImageLoader* GetPageImageLoader() const { return nullptr; }
  // The document's edit transaction; null for a document without one.
  virtual COperationManager* GetOperationManager() const { return nullptr; }

  // Passes an update code (and its hint object, or null) of the MIDI model
  // to the document's MIDI views and the playback console.
  virtual void NotifyMidiViews(int code, CHint* hint) {
    (void)code;
    (void)hint;
  }
  // What playback tells every view of the document: the MIDI views and the
  // console as NotifyMidiViews, and the score views the played notes
  // (code 1).
  virtual void UpdatePlayViews(int code, CHint* hint) { NotifyMidiViews(code, hint); }
  // The score was rewritten and laid out again outside the score windows
  // (the MIDI views' write-back): they draw it anew.
  virtual void RefreshScoreViews() {}
  // Whether a MIDI track view is armed as the recording target.
  virtual bool HasMidiRecordTarget() const { return false; }

  // Marks the document modified (or not), as a change made outside the
  // undo history does.
  virtual void SetModifiedFlag(bool modified = true) = 0;
  // A finished edit, pushed to the undo history, marks the document
  // modified.
  virtual void OnStepDone() { SetModifiedFlag(true); }
  // An undo or redo brought the document to the state it was last saved in
  // (clean), or away from it: its modified flag follows.
  virtual void OnCleanStateChanged(bool clean) { SetModifiedFlag(!clean); }
  // Every step pushed, undone or redone while the document has a score: the
  // step count that drives autosave.
  virtual void OnUndoStepCounted() {}
  // Whether the document holds changes that no save has written; an
  // autosave copy is kept only for those.
  virtual bool HasUnsavedChanges() const { return true; }
  // What the user knows the document by (its file, or its title when it
  // has none): the recovery question names it.
  virtual std::string GetRecoveryJobName() const { return {}; }
  // Writes the score as a VAZ file to the path without touching the
  // document's path, title or modified flag (the autosave copy); false when
  // there is no score or the file was not written.
  virtual bool WriteRecoveryFile(const std::string& path) {
    (void)path;
    return false;
  }
};
