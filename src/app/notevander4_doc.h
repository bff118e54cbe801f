#pragma once
// The score document behind every score window and every MIDI window. It
// owns the score, the MIDI model (derived from the score, or read from a
// MIDI file without a score), the MIDI instrument list, the undo history,
// the edit transaction, the object-id counter from which every new score
// and MIDI object takes its id, its option sets and its autosave counter.
// The score model and the MIDI model see it through IScoreDocument.
//
// A document is made empty and filled once: as a new document (by one of
// the ways the application's one-shot request bits choose), from a file, or
// as a copy of another document's score. It saves as VAZ when it owns a
// score and as MIDI when it owns only a MIDI model; only a written VAZ file
// makes it "saved" (path, title, modified flag).
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/document_formats.h"
#include "model/score_document.h"
#include "options/autosave_counter.h"
#include "options/properties_owner.h"
#include "platform/document.h"

struct TMidiConversionChoice;
struct TRecordTracksChoice;
class CMidiPart;
class CMidiTrack;
class CPart;
class CUndoHistory;
class COperationManager;
struct TNewScoreSetup;
struct TVazRecordHeader;

// A MIDI view of a document (the MIDI editor's views): told of the updates
// of the document's MIDI model.
class IMidiDocumentView : public IDocumentView {
 public:
  virtual void OnMidiUpdate(IDocumentView* sender, int code, CHint* hint) = 0;
};

class CRecogList;
class IRecogHost;
struct TRecogOptions;

class CNotevander4Doc : public CDocument, public IPropertiesOwner, public IScoreDocument {
 public:
  // Filled by a successful recognition run.
  struct TRecogStatistics {
    int32_t total1 = 0;
    int32_t total2 = 0;
    int32_t maximum = 0;
    int32_t maximumCompanion1 = 0;
    int32_t maximumCompanion2 = 0;
    int32_t minimum = INT32_MAX;
    int32_t minimumCompanion1 = 0;
    int32_t minimumCompanion2 = 0;
  };
  // The score views' timer that drives autosave by minutes (60 s).
  static constexpr int kAutosaveTimerId = 1;

  CNotevander4Doc();
  ~CNotevander4Doc() override;

  // Builds the document's option sets: the preference tree and an empty
  // setting set.
  void DefinePreferencesTree();

  // ---- filling
  // Fills a new document in the way the application's request bits choose,
  // the first set bit winning: recognition, the score-structure editor, the
  // conversion of another document's MIDI model, the recovery file, an empty
  // MIDI document; with none, the New document dialog. False leaves a
  // document that the template drops.
  bool OnNewDocument() override;
  // "Convert MIDI to VAZ" once its dialog was answered: the model is
  // quantised as chosen and File New makes a document of the score written
  // from it. Answers that document; null when none was made.
  CNotevander4Doc* ConvertMidiToScore(const TMidiConversionChoice& choice);
  // Opens a file by its extension (the text after the last dot, case
  // ignored): "vaz" a score, "mid", "midi" and "rmi" a MIDI file, "nif" a
  // NIFF file. Any other extension, or none, opens nothing and says
  // nothing. A VAZ file loads on a worker under the progress dialog; a file
  // that cannot be read, or is not a sound file of its kind, is reported.
  bool OnOpenDocument(const std::string& path) override;
  // A copy of one part of the source document's score with the source's
  // options, as an unsaved new document; false when it cannot be copied.
  bool InitAsCopy(const CNotevander4Doc& source, const CPart& part);

  // ---- saving (Save, Save As, exports)
  // Saves under the document's path in its own format; a document without
  // a path, or one made by recognition, asks for a name first.
  void OnFileSave();
  // Asks for a name and a format (only those that can be written are
  // offered) and saves.
  void OnFileSaveAs();
  // Writes the document in the save type; true when the file was written.
  // VAZ makes the document saved; the other types are exports that leave
  // its path and modified flag alone. A failure is reported. `silent`
  // suppresses the question about articulations in MIDI files.
  bool SaveAsType(const std::string& path, SaveType type, bool silent);
  // MIDI format 1 with articulations and no question (the CD writer).
  bool SaveMidiForCd(const std::string& path);
  // One MusicXML file per score part; nothing without a score. True when
  // every file was written.
  bool ExportMusicXml(const std::string& path);
  // NIFF (kNiff, one file per part) or FFIN (kFfin, one file); nothing
  // without a score. True when written.
  bool ExportNiff(const std::string& path, SaveType type);
  // The hook of the save before closing: a score is written as VAZ, a MIDI
  // model without a score as MIDI in its file format. Only a written file
  // becomes the path and clears the modified flag; false otherwise.
  bool OnSaveDocument(const std::string& path) override;
  // Before the document closes: a modified document asks whether to save.
  // False when the user cancelled, or wanted to save and it was not saved.
  bool SaveModified();
  // The document has a new path (or none): its title and captions follow.
  void TakePathName(const std::string& path);
  // The autosave writer: the score as VAZ, without touching the path, title
  // or modified flag.
  bool WriteRecoveryFile(const std::string& path) override;

  // ---- closing and views
  // Stops playback and recording and resets the play position.
  void OnCloseDocument() override;
  // Passes an update to every MIDI view of the document but the sender, in
  // view order, then to the playback console.
  void NotifyMidiViews(IDocumentView* sender, int code, CHint* hint);

  // ---- playback commands (document_playback.cpp)
  // The commands on the document's MIDI model: play, stop, rewind and the
  // play range; the recordings; the MIDI views and the console; Convert
  // MIDI to VAZ, Swing, Default Tempo, Instrument Templates, the drum
  // pattern; the metronome, external-timer and synchro-start options.
  // False for another command.
  bool OnPlayCommand(uint32_t command);
  // Whether the command is one of the document's own (those above).
  static bool IsPlayCommand(uint32_t command);
  bool UpdatePlayCommand(uint32_t command, bool& enabled) const;
  bool UpdatePlayCommand(uint32_t command, bool& enabled, bool& checked) const;
  // Stops the model; a recording into an armed view is quantised (with a
  // score: its tracks with a staff, written back, as one step) and the
  // arming ends.
  void StopRecording();
  void RecordDrumKit(CMidiTrack* track, int32_t voice);
  void RecordTracks(CMidiTrack* track, int32_t voice, CMidiTrack* secondTrack, int32_t secondVoice,
                    int32_t splitKey);
  // A new track "new track" at the end of the first part, its piano roll
  // armed; pressed while armed it disarms.
  void OnRecordNewTrack();
  void OnStepTimeRecord();
  void OnVirtualDrumKit();
  void OnPlayRange();
  // A MIDI view of the kind (0 piano roll, 1 event list, 2 overview, 3
  // karaoke) on the part and track; null when none opened.
  IDocumentView* OpenMidiView(int32_t kind, CMidiPart* part, CMidiTrack* track);
  // The new-view dialog preset to the kind, then the chosen view.
  void OnNewMidiView(int32_t kind);
  void OnOverview();
  void OnSwing();
  void OnInstrumentTemplates();
  bool IsTimerAvailable() const;
  bool IsNewTrackArmed() const { return m_newTrackArmed; }
  bool IsStepTimeArmed() const { return m_stepTimeArmed; }
  bool IsDrumKitArmed() const { return m_drumKitArmed; }
  IDocumentView* GetSecondArmedView() const { return m_pSecondArmedView; }
  // A piano roll arms itself as the first record target (the second
  // target goes), with or without the virtual drum kit; null disarms.
  void SetRecordTarget(IDocumentView* view, bool drumKit);
  // A view going away stops being a record target.
  void ForgetRecordTarget(const IDocumentView* view);
  int32_t GetSplitKey() const { return m_splitKey; }
  void OnPlay();
  void OnPause();
  void OnStop();
  void OnRewind();
  // Disarms an armed recording; otherwise, when recording is possible and
  // nothing plays, arms the piano rolls of the tracks the user chooses.
  // The consoles hear the play-state code either way.
  void OnRecord();
  // A MIDI input port and the timer library are there.
  bool IsRecordingAvailable() const;
  // Asks how the MIDI model becomes a score and makes a new document of
  // it; the views are refreshed also after Cancel.
  void OnConvertMidiToVaz();
  // The MIDI model is not the one made from the document's score.
  bool CanConvertMidiToVaz() const;
  // The score's default tempo from the tempo dialog, as one undo step.
  void OnDefaultTempo();
  // A score view's timer; the one-minute timer counts for autosave.
  void OnViewTimer(int timerId);
  // The palette set shows rehearsal marks as document preference 8224 says.
  void ApplyRehearsalMarkStyle();

  // ---- state
  // A score exists and belongs to this document.
  bool OwnsScore() const;
  bool OwnsMidi() const;
  // An editing command runs under a progress dialog, or a new score
  // structure is being applied.
  bool IsBusy() const;
  void SetBusy(bool busy) { m_busy = busy; }
  // False while the document is being filled or saved.
  bool IsIdle() const { return m_idle; }
  // Built by recognition and not yet saved under a name of the user's
  // choice: Save asks for a name.
  bool IsMadeByRecognition() const { return m_madeByRecognition; }
  void SetMadeByRecognition(bool value) { m_madeByRecognition = value; }
  bool IsRecognitionFollowUpDone() const { return m_recognitionFollowUpDone; }
  void SetRecognitionFollowUpDone(bool done) { m_recognitionFollowUpDone = done; }
  bool IsFromRecoveryFile() const { return m_fromRecoveryFile; }
  void SetFromRecoveryFile(bool value) { m_fromRecoveryFile = value; }
  const TRecogStatistics& GetRecognitionStatistics() const { return m_recognitionStatistics; }
  // The recognition options of the program (its defaults without one),
  // read on the main thread before a run.
  static TRecogOptions CurrentRecognitionOptions();
  // The worker of a recognition run: recognises the job's pages into a new
  // score of this document, which the main thread does not touch until the
  // run has ended. True when at least one page was recognised; the run's
  // figures are then kept.
  bool RecognizeAllPages(CRecogList& job, IRecogHost& host, const TRecogOptions& options);
  // Back on the main thread after a successful run: the MIDI model of the
  // recognised score.
  void FinishRecognisedScore();
  // The view whose track takes the next recording; null when none is armed.
  IDocumentView* GetArmedRecordingView() const { return m_pArmedView; }
  AutosaveCounter& GetAutosaveCounter() { return m_autosave; }

  // --- IScoreDocument
  CScore* GetScore() const override { return m_pScore.get(); }
  CMidi* GetMidi() const override { return m_pMidi.get(); }
  CMidiInstrumentList* GetMidiInstrumentList() const override { return m_pInstrumentList.get(); }
  IMidiServices* GetMidiServices() const override { return m_pMidiServices.get(); }
  TObjectIdCounter& GetIdCounter() override { return m_idCounter; }
  IPropertiesOwner& GetOptions() override { return *this; }
  COperationManager* GetOperationManager() const override { return m_pOperationManager.get(); }
  // The imaging layer reads the parts' page images.
  IPageImageLoader* GetPageImageLoader() const override;
  // Saved (or read), the document is clean at the present step of its undo
  // history; marked modified from outside the history (an option, the page
  // images), no undo makes it clean again.
  void SetModifiedFlag(bool modified = true) override;
  void OnStepDone() override { CDocument::SetModifiedFlag(true); }
  void OnCleanStateChanged(bool clean) override { CDocument::SetModifiedFlag(!clean); }
  void OnUndoStepCounted() override { m_autosave.OnOperation(); }
  bool HasUnsavedChanges() const override { return IsModified(); }
  // The path, or the title of a document without one.
  std::string GetRecoveryJobName() const override;
  void NotifyMidiViews(int code, CHint* hint) override { NotifyMidiViews(nullptr, code, hint); }
  // The MIDI views and the console hear every code; the score views light
  // the score twins of the notes played (code 1).
  void UpdatePlayViews(int code, CHint* hint) override;
  bool HasMidiRecordTarget() const override { return m_pArmedView != nullptr; }
  void RefreshScoreViews() override;

  // Takes ownership; the previous score is deleted.
  void SetScore(std::unique_ptr<CScore> score);
  CUndoHistory& GetUndoHistory() { return *m_pUndoHistory; }

 private:
  // Clears the idle flag while the document is filled or saved, and puts
  // the value back on every way out.
  class CNotIdleScope {
   public:
    explicit CNotIdleScope(bool& idle) : m_idle(idle), m_saved(idle) { m_idle = false; }
    ~CNotIdleScope() { m_idle = m_saved; }
    CNotIdleScope(const CNotIdleScope&) = delete;
    CNotIdleScope& operator=(const CNotIdleScope&) = delete;

   private:
    bool& m_idle;
    bool m_saved;
  };

  // The ways of filling a new document.
  bool RunRecognition();
  bool NewScoreFromStructure();
  bool NewScoreFromMidi();
  bool OpenRecoveryFile();
  bool CreateEmptyMidi(bool arm);
  bool NewScoreFromWizard(const TNewScoreSetup& setup);

  bool OpenVazFile(const std::string& path);
  bool OpenNiffFile(const std::string& path);
  bool OpenMidiFile(const std::string& path);
  // A MIDI model for the score, linked to it.
  void AttachMidiToScore();
  void MakeInstrumentList();
  void ClearRecordingArm();
  // Arms the piano rolls of the chosen tracks (two stacked, the second on top).
  void ArmTracks(const TRecordTracksChoice& choice);
  void TellConsolesOfArming();

  // Writes the score as VAZ; the user is asked first when the score was
  // loaded with records this build could not read. A failure is reported.
  bool WriteVazFile(const std::string& path);
  bool WriteMidiFile(const std::string& path, SaveType type, bool silent);
  // The save type a document without a score saves in: its model's format.
  SaveType OwnMidiSaveType() const;
  // Writes the document in its own format (VAZ with a score, else MIDI in
  // the type given); a written file becomes the path and clears the
  // modified flag.
  bool SaveInOwnFormat(const std::string& path, SaveType type);
  // The name Save As proposes, without its extension.
  std::string ProposedSaveName() const;
  // Asks for a name and a type among the choices; false when cancelled.
  bool AskForSaveName(const std::vector<TSaveAsChoice>& choices, std::string& path, SaveType& type);

  bool m_busy = false;
  bool m_madeByRecognition = false;
  bool m_recognitionFollowUpDone = false;
  bool m_fromRecoveryFile = false;
  bool m_idle = true;
  TRecogStatistics m_recognitionStatistics;
  std::unique_ptr<CScore> m_pScore;
  std::unique_ptr<CMidi> m_pMidi;
  std::unique_ptr<CMidiInstrumentList> m_pInstrumentList;
  std::unique_ptr<IMidiServices> m_pMidiServices;
  std::unique_ptr<CUndoHistory> m_pUndoHistory;
  TObjectIdCounter m_idCounter;
  std::unique_ptr<COperationManager> m_pOperationManager;
  IDocumentView* m_pArmedView = nullptr;
  IDocumentView* m_pSecondArmedView = nullptr;
  int32_t m_splitKey = 0;
  bool m_drumKitArmed = false;
  bool m_stepTimeArmed = false;
  bool m_newTrackArmed = false;
  // Destroyed first: it deletes the recovery file.
  AutosaveCounter m_autosave;
};

// The unread records of a load for a message: each tag with its count, in
// the order first met, e.g. "staf" (3), "syst" (1).
std::string DescribeUnreadRecords(const std::vector<TVazRecordHeader>& records);
