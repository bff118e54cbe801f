#pragma once
// One staff of a part, running through all bars: the staff's measures (one
// per bar, owned by the bars), the spanner data objects it owns, its kind,
// names, instrument template, bracketing word and the playing setups of its
// four voices. Ossia staves are staves of kind 1 (above) or 2 (below)
// standing directly above or below the normal staff they belong to.
// Clefs, key signatures and the staff-wide edits of notation join it with
// the notation objects.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/score_object.h"

class CClefChunk;
class CInstrumentTemplates;
class CLongChunkData;
class CMeasure;
class CMetaEvChunk;
class COperationManager;
class CPart;
class CPasteAssociationsMap;
struct TPasteFilter;
struct TPasteOptions;
class CScore;
class CSystemManager;

// The playing setup of one voice of a staff as the file stores it.
struct TStaffVoiceRecord {
  static constexpr int32_t kNoTransposition = 100;  // follows the setup's default
  static constexpr uint8_t kNoProgram = 255;        // follows the staff's instrument
  static constexpr uint8_t kHasVolume = 1;
  static constexpr uint8_t kHasPan = 2;

  uint32_t port = 0;
  uint8_t channel = 0;
  uint8_t locked = 0;
  int32_t transposition = kNoTransposition;
  uint8_t program = kNoProgram;
  uint8_t mixFlags = 0;  // kHasVolume, kHasPan
  uint8_t volume = 0;
  uint8_t pan = 0;
  uint8_t mute = 0;
  uint8_t solo = 0;
  bool operator==(const TStaffVoiceRecord&) const = default;
};

template <class T>
class TIdIndex;

class CStaff : public CScoreObject {
 public:
  enum Kind { kNormal = 0, kOssiaAbove = 1, kOssiaBelow = 2 };
  static constexpr int kVoiceCount = 4;
  using VoiceRecords = std::array<TStaffVoiceRecord, kVoiceCount>;
  // A one-staff barline group.
  static constexpr uint32_t kDefaultBracketing = 7;

  explicit CStaff(ObjectId id);
  // Deletes its spanner data objects; the measures (the bars' own) forget it.
  ~CStaff() override;

  // Placement by the system manager: owner, index, one empty measure slot
  // per bar and four default voice setups.
  void Init(CSystemManager* manager, int index, int barCount);
  CSystemManager* GetSystemManager() const { return m_pManager; }
  void SetSystemManager(CSystemManager* manager) { m_pManager = manager; }
  CPart* GetPart() const;
  CScore* GetScore() const;
  // The document's id counter; null without one.
  TObjectIdCounter* GetIdCounter() const;
  // The score's instrument table; null without a score.
  const CInstrumentTemplates* GetOwnerPartData() const;
  // The staff's MIDI track; null when there is none.
  CMidiSyncObject* GetMidiTrack() const { return GetMidiPartner(); }
  int GetIndex() const { return m_index; }
  void SetIndex(int index) { m_index = index; }
  // Index among the normal staves; -1 for an ossia staff.
  int GetNormalStaffIndex() const;
  CStaff* GetNextStaff() const;
  CStaff* GetPrevStaff() const;

  int32_t GetKind() const { return m_kind; }
  void SetKind(int32_t kind) { m_kind = kind; }
  bool IsNormal() const { return m_kind == kNormal; }
  int32_t GetTemplate() const { return m_instrument; }
  void SetTemplate(int32_t index) { m_instrument = index; }
  void SetTemplateUndoable(COperationManager& manager, int32_t index);
  uint32_t GetBracketing() const { return m_bracketing; }
  void SetBracketing(uint32_t word) { m_bracketing = word; }
  void SetBracketingUndoable(COperationManager& manager, uint32_t word);
  // The pans of a grand staff's two staves: the upper one sounds right, the
  // lower one left.
  static constexpr int32_t kUpperStaffPan = 114;
  static constexpr int32_t kLowerStaffPan = 14;
  // Every voice of the staff plays panned (0 left .. 127 right) from its
  // first measure on: one controller event of each voice there, each in a
  // step of its own inside one step.
  void SetPanUndoable(COperationManager& manager, int32_t pan);

  // --- Ossia staves. Counts are -1 for an ossia staff.
  // Consecutive kind-1 staves directly above, resp. kind-2 staves below.
  int GetOssiaAboveCount() const;
  int GetOssiaBelowCount() const;
  // The n-th ossia staff above counted from the topmost, resp. the n-th
  // below counted from the nearest; null when there is none.
  CStaff* GetOssiaAbove(int n) const;
  CStaff* GetOssiaBelow(int n) const;
  // The n-th ossia staff above (below); one more than there are is made as
  // an edit, its measures taking parameters 0 to 2 of the source staff's
  // first measure. Null for an ossia staff or past that.
  CStaff* GetOrCreateOssiaAbove(COperationManager& manager, int n, const CStaff* source);
  CStaff* GetOrCreateOssiaBelow(COperationManager& manager, int n, const CStaff* source);

  // --- Names: own names, empty to follow the instrument record
  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  const std::string& GetShortName() const { return m_shortName; }
  void SetShortName(const std::string& name) { m_shortName = name; }
  // The name shown: the own name, else the instrument record's; for an
  // ossia staff "Ossia (top)" or "Ossia (bottom)".
  std::string GetDisplayName() const;
  // Empty for an ossia staff; else the own short name or the record's.
  std::string GetDisplayShortName() const;
  // Names equal to the instrument record's are stored empty, so that the
  // staff keeps following its record.
  void SetNamesUndoable(COperationManager& manager, const std::string& name,
                        const std::string& shortName);
  // The first track-name meta event of the measures in bar order; null when
  // there is none.
  CMetaEvChunk* FindNameMetaEvent() const;
  // Keeps a track-name meta event in the first measure equal to the display
  // name (an ossia staff keeps none), as an edit with a manager, directly
  // without. Answers the event; null when there is none, or, without a
  // manager, when the staff has no part, score or id counter.
  CMetaEvChunk* SyncNameMetaEvent(COperationManager* manager);

  // --- Voice setups
  // The stored setup of a voice.
  const TStaffVoiceRecord& GetVoiceRecord(int voice) const;
  void SetVoiceRecord(int voice, const TStaffVoiceRecord& record);
  const VoiceRecords& GetVoiceRecords() const { return m_voices; }
  void SetVoiceRecords(const VoiceRecords& records) { m_voices = records; }
  // The voice's own program, else its instrument record's, else 0.
  int32_t GetVoiceProgram(int voice) const;
  bool IsVoiceProgramInherited(int voice) const;
  // The General MIDI name of the voice's own program, else the program name
  // of the staff's instrument record.
  std::string GetVoiceInstrumentName(int voice) const;
  // The low byte; 255 follows the instrument record.
  void SetVoiceProgram(int voice, int32_t program);
  // The program as an edit; the instrument record's own program is stored
  // as "follow the record".
  void SetVoiceInstrumentUndoable(COperationManager& manager, int voice, int32_t program);
  // After a load: the setups join the document's instruments.
  void RegisterVoiceSetups();

  // --- Measures, by bar index (owned by the bars)
  int GetMeasureSlotCount() const { return static_cast<int>(m_measures.size()); }
  // Null for an empty slot or an index out of range.
  CMeasure* GetMeasure(int barIndex) const;
  // Stores the measure in its slot (growing the list when needed) and makes
  // this staff its staff.
  void SetMeasureAt(int barIndex, CMeasure* measure);
  // Inserts before the slot (appends past the end).
  void InsertMeasureAt(int barIndex, CMeasure* measure);
  // Takes the measure out; its slot stays, empty, with keepSlot, else goes.
  CMeasure* RemoveMeasureAt(int barIndex, bool keepSlot);
  // Forgets every measure (their bars have deleted them).
  void ClearMeasureSlots() { m_measures.clear(); }
  int FindMeasureIndex(const CMeasure* measure) const;
  CMeasure* FindMeasureById(ObjectId id) const;
  bool AreAllMeasuresEmpty() const;
  bool HasHiddenMeasure() const;
  // Some measure carries the editor's mark.
  bool HasMarkedMeasure() const;
  bool HasMeasureInLayout() const;
  // A new measure (fresh id) in every empty slot, one slot per bar; no undo.
  void CreateMeasuresForAllBars();
  // As an edit: a measure in every bar that has none for this staff.
  void CreateMissingMeasures(COperationManager& manager);
  // The same, each with the layout of the source staff's measure of its bar.
  void CreateMeasuresLike(COperationManager& manager, const CStaff* source);
  // Takes the other staff's measures after its own, and its spanners
  // (parts being joined).
  void AppendMeasuresFrom(CStaff& other);
  // The spanners go to the other staff (two neighbouring ossia staves
  // becoming one).
  void MoveContentTo(CStaff& other);
  void ShowAllMeasures(COperationManager& manager);
  void HideAllMeasures(COperationManager& manager);
  // Shows the hidden measures of bars from..to.
  void ShowHiddenMeasures(COperationManager& manager, int from, int to);
  // Measure parameter 2 of bars from..to, as an edit.
  void SetMeasureParamRange(COperationManager& manager, int32_t value, int from, int to);
  // Measure parameters 0, 1 and 2 of every measure, as an edit.
  void SetAllMeasureParams(COperationManager& manager, int32_t p0, int32_t p1, int32_t p2);
  // One parameter of every measure, directly.
  void SetMeasureParam0(int32_t value) { SetMeasureParam(0, value); }
  void SetMeasureParam1(int32_t value) { SetMeasureParam(1, value); }
  void SetMeasureParam2(int32_t value) { SetMeasureParam(2, value); }
  // The hidden measures before the first shown one take its parameters 0
  // to 2 (unless its parameter 2 is -1).
  void CopyParamsToLeadingHiddenMeasures(COperationManager& manager);
  // Every measure's deletion as an edit, last bar first.
  void DeleteAllMeasures(COperationManager& manager);
  // Empties the staff, and first its ossia staves, as an edit; the staves
  // stay.
  void ClearContentWithOssias(COperationManager& manager);

  // --- Spanners, in insertion order
  const std::vector<CLongChunkData*>& GetSpanners() const { return m_spanners; }
  // Appends a spanner (unless listed) and makes this staff its staff.
  void AddSpanner(CLongChunkData* spanner);
  // Takes the spanner out of the list; answers whether it was there.
  bool RemoveSpanner(CLongChunkData* spanner);
  // Index of the spanner in the list; -1 when not listed.
  int FindSpannerIndex(const CLongChunkData* spanner) const;
  // InsertSpannerAt lists the spanner at the index (at the end past it, or
  // for -1), taking it out of its old place first; undo puts spanners back
  // where they were, so that the staff writes them in the same order.
  // FindLongChunkData answers the first listed spanner of that id, or null.
  void InsertSpannerAt(int index, CLongChunkData* spanner);
  CLongChunkData* FindLongChunkData(ObjectId id) const;
  void LayoutSpanners();
  void RecalcSpanners();
  // Rebuilds every spanner and deletes, as an edit, those not complete.
  void RecalcSpannersAndPrune(COperationManager& manager);
  void RehomeSpanners(COperationManager& manager);
  void SyncSpannerMidi();
  // Pastes the spanners into the target staff: each finds its target
  // measures through the associations, its positions shifted by the offset.
  void PasteSpannersTo(CStaff& target, COperationManager& manager,
                       const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                       MeasurePos offset) const;
  // Pastes this (copied) staff into the target staff from the bar index on:
  // each measure into the target's measure of the same bar (bars appended
  // past the end), emptied first with replace; then the spanners.
  void PasteTo(CStaff& target, COperationManager& manager, CPasteAssociationsMap* associations,
               const TPasteOptions& options, int barIndex) const;
  // Deletes every spanner as an edit, from the front.
  void DeleteAllSpanners(COperationManager& manager);
  // The visibility pass of an ossia staff, as edits: a measure holding an
  // ossia segment is shown; any other shown measure loses every chunk but
  // its clefs and is hidden. Answers whether some measure holds a segment
  // (always true for a normal staff).
  bool UpdateOssiaMeasures(COperationManager& manager);

  // --- Clef and key links: while on, the measures' clefs in effect are
  // linked from measure to measure.
  bool AreClefLinksEnabled() const { return m_clefLinks; }
  // Sets the flag, then clears and relinks.
  void EnableClefLinks();
  void DisableClefLinks() { m_clefLinks = false; }
  // Every measure's start and end clef cleared.
  void ClearClefLinks();
  // With the flag on, hands each measure in bar order the clef in effect at
  // the end of the previous one; answers the last end clef.
  CClefChunk* RelinkClefs();
  // With the flag on, ClearClefLinks then RelinkClefs.
  void RebuildClefLinks();
  // The first measure's start clef is the percussion clef.
  bool IsPercussion() const;
  // Every measure that writes no key signature takes the one written last
  // before it; the signatures are chained as neighbours; the pitches follow.
  void RelinkKeySignatures();
  // Deletes, as edits, key signatures that repeat the key in effect before
  // them (the same kind and count), then relinks.
  void RemoveRedundantKeySignatures(COperationManager& manager);
  // One key signature (one clef) left, in the first measure, with the key
  // (kind) of the first shown one of the barCount measures; the flag is the
  // measures' delete-by-tag flag.
  void CollapseKeySignatures(COperationManager& manager, int barCount);
  void CollapseClefs(COperationManager& manager, int barCount, bool flag);
  // A staff whose first measure is hidden shows its opening signs where its
  // music starts: as edits, the first clef at the start of a later measure
  // (looked for past hidden measures only) moves into the first measure, and
  // without a key signature of its own the first measure takes the first
  // one of the measures up to the first shown one, which gives it up.
  void PullStartSignaturesIntoFirstMeasure(COperationManager& manager);
  // After recognition: trills collect the stems they cover and their trill
  // notes again, tuplets the chunks whose timing they scale.
  void UpdateTrillsAndTuplets(COperationManager& manager);

  // --- Edits of the staff itself
  // --- Edits of the selected stems, rests and events (each adding to the
  // caller's open edit)
  // The selected stems of the voice (0-3) and grace state that are eighths
  // or shorter, beamed together when there are two at least.
  void BeamSelectedStems(COperationManager& manager, int voice, bool grace);
  // Every selected stem leaves its beam; true when every selected stem was
  // beamed, all by one beam.
  bool DetachSelectedStemsFromBeams(COperationManager& manager);
  // Selected stems of beams that hold fewer than two stems leave them.
  void DetachStemsFromShortBeams(COperationManager& manager);
  // With selected stems: unless they were all of one beam (which they have
  // now left), beamed voice by voice; then short beams let go and empty
  // spanners go.
  void AutoBeamSelection(COperationManager& manager);
  // True when any stem flipped; the first measure is then invalidated.
  bool FlipSelectedStems(COperationManager& manager);
  // Events with a selected voice among others: the selected voices move to
  // new events spread between the neighbours.
  void SplitSelectedVoices(COperationManager& manager);
  // A selected event with room takes in the selected events after it.
  void MergeSelectedEvents(COperationManager& manager);
  int CountSelectedEvents() const;
  void AlignSelectedEvents(COperationManager& manager);
  void SwapSelectedStems(COperationManager& manager);
  void ToggleSelectedHalfBeams(COperationManager& manager);
  void DeleteSelectedArticulations(COperationManager& manager);
  // Every selected stem takes the articulation (1-15) above or below.
  void SetSelectedArticulations(COperationManager& manager, int32_t type, bool above);
  void ClearSelectedPermanentVoices(COperationManager& manager);
  // Every tuplet takes the voice its bracket stands nearest to.
  void UpdateTupletVoices(COperationManager& manager);

  // Deletes the staff as an edit (step "Delete staff"): its spanners and
  // measures first, a normal staff also its ossia staves unless told
  // otherwise; the part's bracketing is normalised after.
  void Delete(COperationManager& manager, bool withOssias = true);
  // Cut of a whole staff: the spanners are appended to the list and deleted,
  // the staff is appended and removed from its part (and deleted).
  void DetachAll(ScoreObjectList& list);
  // The same, only when every measure is empty; answers whether it did.
  bool DetachIfAllEmpty(ScoreObjectList& list);

  // --- The converter of old files builds staves from their ids
  void SetLegacyPartId(ObjectId id);
  void AppendLegacyMeasureId(ObjectId id);
  void AppendLegacySpannerId(ObjectId id);

  void SetCopyMark(bool value) override;
  bool UpdateCopyMark() override;
  // Copy marks for a copy of these voices (0-3) of this staff alone: the
  // part and its bars are marked, every other staff is not, and on this
  // staff every event keeps only the voices listed (an event left without
  // one is not copied).
  void MarkVoicesForCopy(const std::vector<int>& voices);
  // The spanners, then the staff (the bars collect the measures).
  void CollectObjects(ScoreObjectList& list) override;
  // The record, then the spanners' records (with a selection: the
  // copy-marked ones).
  void Write(CVazWriter& writer) const override;
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void Link(CScoreObject* target) override;
  void LinkGroup(size_t group, const TIdGroup& ids, const TScoreObjectMap& map) override;
  // Lays the spanners out, hands the voice setups to the MIDI side and links
  // the key signatures and clefs of its measures.
  void AfterLoad() override;
  // AfterLoad in steps, for a load that meets the measures one by one as
  // it walks its records, so that each is settled while its chunks are at
  // hand: Begin does all that comes before the measures, SettleLoadedMeasure
  // settles the measure if it is the next one in staff order, and Finish
  // settles, in order, those still left.
  void BeginLoadedMeasures();
  void SettleLoadedMeasure(const CMeasure* measure);
  void FinishLoadedMeasures();
  void ForgetLinks() override;

 private:
  // RelinkKeySignatures in two steps: the chain and the measures' links,
  // then every measure's pitches.
  void LinkKeySignatureChain();
  void UpdateAllPitches();
  void SetMeasureParam(int param, int32_t value);
  // Makes sure a staff built by the converter has its reference groups.
  void EnsureLegacyGroups();
  // The spanners a writer of the selection lists.
  std::vector<const CLongChunkData*> SpannersToWrite(const CVazWriter& writer) const;

  void SettleNextLoadedMeasure();

  static constexpr size_t kNotSettling = SIZE_MAX;
  // How many measures, in order, the steps of AfterLoad have settled, and
  // the clef the last of them ended with.
  size_t m_loadedMeasuresSettled = kNotSettling;
  CClefChunk* m_loadedClef = nullptr;
  bool m_clefLinks = true;
  CSystemManager* m_pManager = nullptr;
  int m_index = 0;
  std::vector<CMeasure*> m_measures;
  std::vector<CLongChunkData*> m_spanners;
  // The spanners by id, for the edits that find them so.
  std::unique_ptr<TIdIndex<CLongChunkData>> m_spannerIndex;
  int32_t m_kind = kNormal;
  int32_t m_instrument = 0;
  std::string m_name;
  std::string m_shortName;
  uint32_t m_bracketing = kDefaultBracketing;
  VoiceRecords m_voices{};
};
