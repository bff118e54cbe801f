#pragma once
// The root of a score: its parts and score-wide settings (title, composer,
// default tempo, instrument table, text styles, percussion map, automatic
// drum-track plan, per-port MIDI volumes); the unit that is loaded from and
// saved to a VAZ file.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/auto_drum_track_list.h"
#include "model/instrument_templates.h"
#include "model/page_format.h"
#include "model/percussion_map.h"
#include "model/score_object.h"
#include "model/text_style_mgr.h"
#include "notation/layout_pools.h"
#include "vazfile/vaz_reader.h"

class COperationManager;
class CPart;
class IProgress;
class IMidiServices;
class ITextMeasure;
class IScoreDocument;
class CVazReader;
class CVazWriter;
class TPageFormatList;
struct TNewPartSettings;
struct TNewScoreSetup;

// How opening a VAZ image ended.
enum class VazLoadStatus {
  kLoaded,
  kNotVaz,   // no "VAZ " or "VAZN" header (or too short to hold one)
  kTooNew,   // a version above the one this program writes
  kLegacy,   // a version below 512 that does not fit the old layout
  kDamaged,  // a record frame or body could not be read
};
struct TVazLoadResult {
  VazLoadStatus status = VazLoadStatus::kDamaged;
  uint16_t version = 0;
  bool Loaded() const { return status == VazLoadStatus::kLoaded; }
};

class CScore : public CScoreObject {
 public:
  static constexpr int kPortCount = kMidiPortCount;
  enum ViewMode { kHorizontal = 0, kVertical = 1, kFacing = 2, kLongView = 3 };
  struct TDefaultTempo {
    int32_t noteValue = 4;  // quarter
    int32_t dotted = 0;
    int32_t perMinute = 120;
    bool operator==(const TDefaultTempo&) const = default;
  };

  CScore();
  ~CScore() override;

  IScoreDocument* GetDocument() const { return m_pDocument; }
  void SetDocument(IScoreDocument* document) { m_pDocument = document; }
  // The document's object-id counter; null while the score has no document.
  TObjectIdCounter* GetIdCounter() const;
  // What the score asks of the document's MIDI side; null without one.
  IMidiServices* GetMidiServices() const;

  // --- Files
  // Builds a new score for the document: from the setup's template file
  // (false when it cannot be read), or with one part set up from the
  // setup's part settings; the instrument table is read again from the
  // user's or the factory template file. None of it can be undone.
  bool InitNew(IScoreDocument* document, const TNewScoreSetup& setup);
  // A new score for another document holding a copy of one part of this
  // score, with this score's settings; null when the part cannot be copied.
  std::unique_ptr<CScore> Duplicate(IScoreDocument* document, const CPart& part) const;

  // Attaches to the document and loads the VAZ image in the reader's buffer:
  // header checks, then Load. Runs on whatever thread the caller chose (the
  // document runs it on a worker under its progress dialog) and shows
  // nothing: the caller tells the user what the result means, and lays the
  // score out afterwards on the main thread (RelayoutParts).
  TVazLoadResult OpenFromBuffer(IScoreDocument* document, CVazReader& reader, IProgress& progress);
  // The load sequence proper on a reader standing after the file header.
  // False when the file is damaged; the score is then left without parts.
  bool Load(CVazReader& reader, IProgress& progress);
  // Deletes, as one step, every clef that repeats the clef in effect (files
  // older than the chunk format store one at every line start).
  void RemoveUselessClefs(IProgress* progress);
  // Records of the last load whose tag this build cannot read, in file
  // order. Saving the score would lose them, so the document warns.
  const std::vector<TVazRecordHeader>& GetUnreadRecords() const { return m_unreadRecords; }
  // False when a page image of some part, named by the file, could not be
  // opened (moved or deleted scans); empty slots count as sound.
  bool CheckImageAssociations() const;
  // The whole file: header, score record, every part.
  void Write(CVazWriter& writer) const override;
  // Fields after the part ids of the score record.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

  // --- Parts
  const std::vector<CPart*>& GetParts() const { return m_parts; }
  int GetPartCount() const { return static_cast<int>(m_parts.size()); }
  // Appends the part and takes ownership.
  void AddPart(CPart* part);
  // A part of one staff and one bar (its measure and two barlines) under the
  // given ids, inserted at the index (appended past the end).
  CPart* InsertPartAt(int index, ObjectId partId, ObjectId staffId, ObjectId barId,
                      ObjectId measureId, ObjectId startBarlineId, ObjectId endBarlineId);
  // Removes and deletes the part at the index.
  void RemovePartAt(int index);
  // --- Recognised pages joining the score (none of it can be undone)
  // Takes the page score's part: its text styles become recognition
  // styles of this score; it becomes a new last part (asNewPart, or when
  // this score has none) or joins the last part, its staves paired from the
  // bottom (pairFromEnd) or from the top. The page score is left without
  // parts.
  void MergePageScore(CScore& page, bool asNewPart, bool pairFromEnd);
  // Deletes the ossia staves that no ossia span shows.
  void RemoveUnusedOssiaStaves(COperationManager& manager);
  // The clean-up once every page was merged: the default staff set-up of
  // every part, timings and layout, useless clefs, the measures before the
  // first shown one, and tempo 60 for a first bar in two.
  // joinOffsetVoices: the recognition option "Join Offset Voices" (0 to 4).
  void PostProcessRecognition(int32_t joinOffsetVoices = 1);
  // The bars that recognition gave a multi-measure-rest count: a bar that
  // also holds notes keeps them and stands for one bar again; in any other
  // the events found there (rests read from the sign itself) go, as a bar
  // standing for several holds none of its own.
  void FinishMergedBars(COperationManager& manager);
  // Step "Insert part": a part of one staff and one bar; null when it cannot
  // be found afterwards.
  CPart* InsertPartUndoable(COperationManager& manager, int index);
  // The same step, with the part set up from the new-document settings.
  CPart* InsertPartFromInfoUndoable(COperationManager& manager, int index,
                                    const TNewPartSettings& settings);
  // Every part deletes its selected objects; no step of its own.
  void DeleteSelection(COperationManager& manager);
  // Step "Delete part".
  void DeletePartUndoable(CPart* part, COperationManager& manager);
  // Every part's page formats take the list's layout kind, paper,
  // orientation and position formats (each keeps its recognised pages).
  void ApplyPageTemplates(COperationManager& manager, const TPageFormatList& formats,
                          bool keepLayout, IProgress* progress);
  void RenumberAllBars();
  // Every whole-selected measure not on an ossia staff, in every part,
  // beamed again automatically; false when there was none.
  bool ApplyAutoBeams(COperationManager& manager);
  // Every bar holding a whole-selected measure, in every part, spaced again
  // automatically; false when there was none.
  bool ApplyAutoSpacing(COperationManager& manager);
  // Every bar of every part: its measures timed again, and its MIDI bar
  // told whether it plays the time signature's length.
  void RecomputeAllTimings();
  void UpdateAllMidiBars();
  CPart* FindPartById(ObjectId id) const;
  int GetPartIndex(const CPart* part) const;
  void RenumberParts();
  int CountCopyMarkedParts();
  CPart* GetFirstCopyMarkedPart() const;
  CPart* GetDrumTrackPart() const { return m_pDrumTrackPart; }
  void CollectObjects(ScoreObjectList& list) override;

  // --- Settings
  const std::string& GetTitle() const { return m_title; }
  void SetTitle(const std::string& title) { m_title = title; }
  const std::string& GetComposer() const { return m_composer; }
  void SetComposer(const std::string& composer) { m_composer = composer; }
  const TDefaultTempo& GetDefaultTempo() const { return m_defaultTempo; }
  void SetDefaultTempo(int32_t noteValue, int32_t dotted, int32_t perMinute);
  // Step "Set default tempo".
  // The measures' compression and reset over every part, each as the step
  // "Change velocity" or "Edit tempo"; whether anything changed.
  bool CompressVelocitiesUndoable(COperationManager& manager, double factor);
  bool ResetVelocitiesUndoable(COperationManager& manager);
  bool CompressTemposUndoable(COperationManager& manager, double factor);
  // A first part opening in 2/4 plays at a quarter of 60: the default
  // tempo is set so, as an edit. Nothing otherwise.
  void ApplyTwoFourTempo(COperationManager& manager);
  void SetDefaultTempoUndoable(COperationManager& manager, int32_t noteValue, int32_t dotted,
                               int32_t perMinute);
  CInstrumentTemplates& GetInstrumentTable() { return m_instrumentTable; }
  const CInstrumentTemplates& GetInstrumentTable() const { return m_instrumentTable; }
  void CopyInstrumentTable(const CInstrumentTemplates& source) { m_instrumentTable = source; }
  CETextStyleMgr& GetTextStyles() { return m_textStyles; }
  const CETextStyleMgr& GetTextStyles() const { return m_textStyles; }
  // The other score's instrument table and whole text-style table.
  void CopySettingsFrom(const CScore& other);
  // The given table becomes the score's text styles, as an edit. Texts that
  // use one of the deleted styles (indexes in the old table) fall back to the
  // default style first.
  void ChangeTextStylesUndoable(COperationManager& manager, const CETextStyleMgr& styles,
                                const std::vector<int>& deletedStyles);
  // Every selected text of another style takes the style, as an edit.
  void ApplyTextStyleToSelection(COperationManager& manager, int32_t style);
  // The score's instrument table with the given templates merged in, as an
  // edit (no step of its own).
  void MergeVoicesTable(COperationManager& manager, const CInstrumentTemplates& templates);
  // The number of the first bar of every part (document option "Starting
  // number"; 1 without a document).
  int32_t GetFirstBarNumber() const;
  // Document option "Play as written": bars play as long as their content,
  // never as their time signature says (false without a document).
  bool IsPlayedAsWritten() const;
  TPercussionMap& GetPercussionMap() { return m_percussionMap; }
  const TPercussionMap& GetPercussionMap() const { return m_percussionMap; }
  const CAutoDrumTrackList& GetDrumTrackPlan() const { return m_drumTrackPlan; }
  // Replaces the plan by a copy of the given one (or an empty plan) and sets
  // the part that plays it.
  void SetDrumTrackPlan(const CAutoDrumTrackList* plan, CPart* part);
  int32_t GetPortVolumeLeft(int port) const;
  int32_t GetPortVolumeRight(int port) const;
  const TPageFormat& GetPageFormat() const { return m_pageFormat; }

  // Score parameter 0 is the scan-layout flag; other indices read 0.
  int GetParam(int index) const;
  void SetParam(int index, int value);
  void SetParamUndoable(COperationManager& manager, int index, int value);

  // --- Layout bookkeeping
  int GetViewMode() const { return m_viewMode; }
  void SetViewMode(int mode);
  int32_t GetChangeCounter() const { return m_changeCounter; }
  // Advances the change counter, skipping 0.
  void AdvanceChangeCounter();
  // Re-lays-out the given part (or all) and advances the change counter.
  void RelayoutParts(CPart* part);
  // Measures the texts and syllables of every part for the next layout.
  void PrepareLayout(const ITextMeasure& measure);
  // The records laid-out lines take and give back; they live as long as the
  // score.
  TLayoutPools& GetLayoutPools() { return m_layoutPools; }

 private:
  void DeleteParts();
  // Pan and volume read with the score body go to the document's percussion
  // instrument once the loaded objects have their ids.
  void ApplyDrumTrackMix();
  // Pan and volume to write: from the MIDI side's automatic drum track.
  std::pair<uint32_t, uint32_t> CurrentDrumTrackMix() const;

  IScoreDocument* m_pDocument = nullptr;
  // Declared before the parts: laid-out pages give their records back when
  // the parts go.
  TLayoutPools m_layoutPools;
  std::vector<TVazRecordHeader> m_unreadRecords;
  CInstrumentTemplates m_instrumentTable;
  TPercussionMap m_percussionMap;
  CETextStyleMgr m_textStyles;
  std::array<int32_t, kPortCount> m_portVolumeLeft{};
  std::array<int32_t, kPortCount> m_portVolumeRight{};
  CAutoDrumTrackList m_drumTrackPlan;
  CPart* m_pDrumTrackPart = nullptr;
  ObjectId m_storedDrumTrackPartId = 0;
  std::optional<std::pair<uint32_t, uint32_t>> m_loadedDrumTrackMix;
  std::vector<CPart*> m_parts;
  TPageFormat m_pageFormat;
  int32_t m_changeCounter = 1;
  int32_t m_viewMode = kVertical;
  TDefaultTempo m_defaultTempo;
  std::string m_title;
  std::string m_composer;
  bool m_scanLayout = false;
};
