#pragma once
// One staff's portion of one bar. The measure owns the notation objects
// placed there (its chunk list, kept in ascending measure position), knows
// its bar and its staff, points to the clefs and the key signature in effect,
// and carries the staff's layout distances there, its display flags and the
// page region recognition took it from.
#include <array>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "model/score_object.h"
#include "notation/recog_rect.h"

class CBarlineChunk;
class CChunk;
class CClefChunk;
class CDurationChunk;
class CKeySignatureChunk;
class CMeasureChunk;
class CPasteAssociationsMap;
struct TPasteFilter;
class CNoteChunk;
class COperationManager;
class CScore;
class CStaff;
class CStemChunk;
class CSystem;
class CSystemManager;
class CTimeSignatureChunk;
class CVerticalEventChunk;
class CVisitingVe;
class IMidiServices;
class IPropertiesOwner;
class ITextMeasure;

class CMeasure : public CScoreObject {
 public:
  // Parameters of GetParam / SetParam.
  enum Param {
    kParamTopDistance = 0,
    kParamBottomDistance = 1,
    kParamLineDistance = 2,
    kParamPositionWord = 3
  };
  static constexpr int kParamCount = 4;
  static constexpr int32_t kDefaultTopDistance = 0x8ee;
  static constexpr int32_t kDefaultBottomDistance = 0x8ee;
  static constexpr int32_t kDefaultLineDistance = 0x261;
  static constexpr uint32_t kDefaultPositionWord = 0x87ff900;
  // The line distance is stored in 16 bits, read back without sign.
  static constexpr int32_t kMaxLineDistance = 0xFFFF;

  explicit CMeasure(ObjectId id);
  // Bar order of two measures, for the lists the signs keep.
  static bool IsInEarlierBar(const CMeasure* a, const CMeasure* b);
  // Lists of measures that signs keep stay in bar order: a measure goes in
  // after those of its bar and earlier bars, as a stable sort would put it,
  // and a measure of a later bar than the last is appended without a search.
  static void InsertInBarOrder(std::vector<CMeasure*>& list, CMeasure* measure);
  // Deletes the chunks; the clefs and the key signature in effect forget the
  // measure (a key signature left without measures deletes itself).
  ~CMeasure() override;

  CSystem* GetBar() const { return m_pBar; }
  CStaff* GetStaff() const { return m_pStaff; }
  // Sets the bar and the shown flag (a bar filling itself).
  void SetBar(CSystem* bar, bool shown) {
    m_pBar = bar;
    m_shown = shown ? 1 : 0;
  }
  void SetStaff(CStaff* staff) { m_pStaff = staff; }
  // Index of the measure along its staff; -1 without a staff.
  int GetBarIndex() const;
  CScore* GetScore() const;
  CSystemManager* GetSystemManager() const;
  // The options of the score's document; null without one.
  IPropertiesOwner* GetPropertyOwner() const;
  // The MIDI side of the score's document; null without one.
  IMidiServices* GetMidiServices() const;
  // The content changed: a MIDI twin is made again from it.
  void MarkMidiChanged();
  // The MIDI twin; null when there is none.
  CMidiSyncObject* GetMidiMeasure() const { return GetMidiPartner(); }

  // --- The bar's geometry (0 without a bar)
  int32_t GetBarWidth() const;
  int32_t GetBarStoredWidth() const;
  int32_t GetContentOffset() const;
  // The span of measure positions 0..0x8000: current width minus content
  // offset minus right margin.
  int32_t GetContentWidth() const;
  CBarlineChunk* GetBarline(bool start) const;
  // The measure position of a distance (1/360 mm) from the bar's left edge,
  // scaled over the bar's stored width from the content offset on; not
  // clamped, so an offset left of the content gives a negative position.
  // When signs fill the whole bar there is no room to scale over: every
  // offset is the measure's end.
  int32_t PositionFromX(int32_t offset) const;
  CTimeSignatureChunk* GetTimeSignature() const;
  // Set by the layout each time it lays the measure out.
  int32_t GetX() const { return m_x; }
  void SetX(int32_t x) { m_x = x; }
  int32_t GetEffectiveLineDistance() const { return m_effectiveLineDistance; }
  void SetEffectiveLineDistance(int32_t distance) { m_effectiveLineDistance = distance; }

  // --- Navigation along the staff and across the bar
  CMeasure* GetNextMeasure() const;
  CMeasure* GetPrevMeasure() const;
  CMeasure* GetMeasureBelow(bool inLayoutOnly) const;
  CMeasure* GetMeasureAbove(bool inLayoutOnly) const;
  bool IsOnOssiaStaff() const;
  int GetOssiaAboveCount() const;
  int GetOssiaBelowCount() const;

  // Hangs a new measure into a bar and a staff at the bar's index and the
  // staff's index; the measure starts hidden and takes the key signature
  // and the clef in effect at the end of the previous measure.
  bool Attach(CSystem* bar, CStaff* staff);
  // Takes the measure out of its bar and its staff (their slots stay, empty),
  // appends it to the collector when given, and deletes it.
  void Remove(ScoreObjectList* collector);
  // Deletes the measure as an edit: what it governs in the measures after
  // it goes to the next measure; with an undo history its values are
  // recorded first so that undo brings it back as it was; without one it
  // goes at once.
  void Delete(COperationManager& manager);
  // Empties the measure as an edit (its repeat-last sign included) and,
  // with hide, hides it.
  void ClearContent(COperationManager& manager, bool hide);

  // Gives the target, as an edit, this measure's distances (converted
  // between the sizes of a normal and an ossia staff) and position word;
  // with withState also its shown state and repeat-last sign.
  void CopyLayoutTo(CMeasure& target, COperationManager& manager, bool withState) const;

  int32_t GetParam(int param) const;
  // The line distance is kept within what the file stores (0..65535).
  void SetParam(int param, int32_t value);
  void SetParamUndoable(COperationManager& manager, int param, int32_t value);
  // Parameters 0, 1 and 2 in that order.
  void SetStaffDistancesUndoable(COperationManager& manager, int32_t top, int32_t bottom,
                                 int32_t line);

  bool IsShown() const { return m_shown != 0; }
  void SetShown(bool shown) { m_shown = shown ? 1 : 0; }
  // Its own step "Show / hide measure".
  void ShowHide(COperationManager& manager, bool show);
  bool IsInLayout() const { return m_inLayout != 0; }
  void SetInLayout(bool value) { m_inLayout = value ? 1 : 0; }
  bool IsRepeatLast() const { return m_repeatLast != 0; }
  // Also the MIDI twin's repeat flag.
  void SetRepeatLast(bool on);
  void SetRepeatLastUndoable(COperationManager& manager, bool on);
  bool IsWholeSelected() const { return m_wholeSelected != 0; }
  void SelectWhole() { m_wholeSelected = 1; }
  void DeselectWhole() { m_wholeSelected = 0; }
  bool IsFlagged() const { return m_flagged != 0; }
  void SetFlag() { m_flagged = 1; }
  void ClearFlag() { m_flagged = 0; }
  int32_t GetVerseCount() const { return m_verseCount; }
  void SetVerseCount(int32_t count) { m_verseCount = count; }
  uint32_t GetDuration() const { return m_duration; }
  void SetDuration(uint32_t duration) { m_duration = duration; }
  bool HasTimingError() const { return m_timingError != 0; }
  void SetTimingError(bool error) { m_timingError = error ? 1 : 0; }

  const CRecogRect& GetRecogRect() const { return m_recogRect; }
  void SetRecogRect(const CRecogRect& rect) { m_recogRect = rect; }
  void SetRecogRectUndoable(COperationManager& manager, const CRecogRect& rect);

  // --- The chunk list. A tag of 0 stands for any tag.
  const std::vector<CMeasureChunk*>& GetChunks() const { return m_chunks; }
  CMeasureChunk* GetFirstChunk(ChunkTag tag) const;
  CMeasureChunk* GetLastChunk(ChunkTag tag) const;
  CMeasureChunk* GetFirstSelectedChunk(ChunkTag tag) const;
  CMeasureChunk* GetFirstNonClefChunk(ChunkTag tag) const;
  // The neighbour with the tag after (before) the chunk; with no chunk the
  // first (last) with the tag; null when the chunk is not in the list.
  CMeasureChunk* GetNextChunk(const CMeasureChunk* chunk, ChunkTag tag) const;
  CMeasureChunk* GetPrevChunk(const CMeasureChunk* chunk, ChunkTag tag) const;
  // The next (previous) vertical event that is not a grace event; the first
  // (last) when none is given.
  CVerticalEventChunk* GetNextVerticalEvent(const CVerticalEventChunk* ve) const;
  CVerticalEventChunk* GetPrevVerticalEvent(const CVerticalEventChunk* ve) const;
  // The key signature in effect when it has the id, else the first chunk
  // with the id; null when none.
  CChunk* FindChunkById(ObjectId id) const;
  bool HasChunkWithTag(ChunkTag tag) const;
  // Nothing but clefs, "meta" chunks and spanner markers and segments.
  bool IsEmpty() const;
  // Some chunk of the tag is selected, or a part of a vertical event, or
  // the key signature in effect.
  bool HasSelection(ChunkTag tag) const;
  // Lets the chunk attach itself here; a chunk that belongs here already is
  // listed. Always true.
  bool AddChunk(CMeasureChunk* chunk);
  // Lets the chunk detach itself; when it does not take over, unlists it
  // (relinking the staff's clefs for a clef), appends it to the collector
  // when given and deletes it when asked. Always true.
  bool RemoveChunk(CMeasureChunk* chunk, bool deleteIt, ScoreObjectList* collector);
  // Stable sort by position.
  void SortChunks();
  // Asks for the memory of the chunks, and of what they hold, ahead of a
  // pass that is about to reach them (a hint; changes nothing).
  void PrefetchChunks() const;
  // The chunk's place among the listed chunks at its position (0 the
  // first); -1 when it is not listed. Undo puts a re-created chunk back at
  // that place, so that chunks at equal positions keep their order.
  int GetRankAtPosition(const CMeasureChunk* chunk) const;
  // Moves a listed chunk to that place among the chunks at its position
  // (the last place for a rank past them; nothing for a negative rank).
  void MoveToRankAtPosition(CMeasureChunk* chunk, int rank);
  // Every chunk attaches itself to the target (no undo); the list empties.
  void MoveAllChunksTo(CMeasure& target);
  // Deletes every chunk (no undo).
  void DeleteAllChunks();
  // Deletes every vertical event as an edit.
  void DeleteVerticalEvents(COperationManager& manager);
  // A chunk being destroyed while listed.
  void ForgetChunk(const CMeasureChunk* chunk);
  void CollectVerticalEvents(std::vector<CVerticalEventChunk*>& list) const;
  // The recognised note head nearest to a page point (page-image pixels of
  // the measure's page). With noteLeftOfPoint only heads whose rectangle
  // the point lies in or right of (within three head widths) count, else
  // those it lies in or left of; vertically the point lies within a head's
  // height of the rectangle. With withNeighbours the staff's previous and
  // next measures are searched too. Null when none is near enough.
  CNoteChunk* FindNearestNote(int32_t x, int32_t y, bool noteLeftOfPoint, bool withNeighbours,
                              int64_t* distance = nullptr) const;
  // Score time in the bar <-> measure position, interpolated linearly
  // between the timed vertical events around it (the bar's start and end
  // bound the first and last span).
  ScoreTime TimeAtPosition(MeasurePos position) const;
  MeasurePos PositionForTime(ScoreTime time) const;
  // Counts the chunks by tag (and "kysg" when the measure owns its key).
  void CountChunkTags(std::map<ChunkTag, int>& counter) const;
  void DeselectAll();
  void UnmarkAll();
  // Before layout: the verse count (the most lyric records of an event),
  // the sizes of its texts and the widths of its syllables.
  void LayoutTexts(const ITextMeasure& measure);
  // --- Time in the bar (score time: 43008 per quarter; positions 0..0x8000)
  // The time signature's bar length; a whole note without one.
  ScoreTime GetBarLength() const;
  MeasurePos TimeToPosition(ScoreTime time) const;
  ScoreTime PositionToTime(MeasurePos position) const;
  // The position of a time for re-timing from MIDI, interpolated between
  // the events at or before it and at or after it.
  MeasurePos PositionForTimeBetween(ScoreTime time) const;
  CVerticalEventChunk* FindVerticalEventAtTime(ScoreTime time, bool fromEnd) const;
  // The time is the bar length x fraction, rounded up.
  CVerticalEventChunk* FindVerticalEventAtFraction(double fraction, bool fromEnd) const;
  // The event nearest to the position; side < 0 only those at or before it,
  // side > 0 only those at or after it.
  CVerticalEventChunk* FindNearestVerticalEvent(MeasurePos position, int side) const;
  // The rest of a measure holding one event with one voice, a whole rest;
  // null otherwise.
  CDurationChunk* GetWholeRest() const;
  // Gives every event its time in the bar and the measure its duration,
  // places the grace events unless skipGrace, and answers CheckTiming.
  bool ComputeTiming(bool skipGrace);
  // True while a time-addressed insertion gives its new chunk its dots:
  // the events placed so far stand at their own times, with gaps that the
  // rests written later fill, and a re-timing now would close them.
  bool IsTimingHeld() const { return m_timingHeld; }
  // Grace events before the beat (shortening the notes before them) or on
  // the beat (delaying the notes after them), as the document's grace-note
  // option says.
  void PlaceGraceEvents();
  // Whether the voices disagree with each other or with the bar's length;
  // sets the timing-error flag.
  bool CheckTiming();

  // The greatest common divisor of the voices' grid counts (1 at least).
  int64_t GetTimeGrid() const;
  // Flag i set when some event uses voice slot i.
  void GetUsedVoices(bool (&used)[4]) const;
  int CountVoices() const;
  bool HasVoice(int voice) const;
  // Hides, as edits, every stem and rest of the voice slot (0-3) that is
  // shown.
  void HideVoice(COperationManager& manager, int voice);
  // The model's step after a change in the measure: the events order their
  // voices (grace events last, from the end), the measures after it follow
  // (and the one before for its grace notes) unless noNeighbours, and the
  // bar is timed anew. A following measure whose voices keep their order
  // ends the run: the measures after it see the same neighbour as before.
  void Invalidate(COperationManager& manager, bool graceOnly, bool noNeighbours);
  // From MIDI: a rest of the length (bits 10..2 of 1/512 whole notes: the
  // highest gives the value, the set bits right below it the dots) in the
  // voice at the fraction of the bar, in the event there or a new one.
  // Null when the voice is taken there.
  CDurationChunk* InsertRestAtTime(COperationManager& manager, double fraction,
                                   uint32_t durationBits, int voice);
  // From MIDI: a note head sounding the key, of the length (as above), in
  // the voice at the fraction of the bar; the voice's stem there is used
  // when its value matches. Null when the voice holds anything else there.
  CNoteChunk* InsertNoteAtTime(COperationManager& manager, int32_t key, double fraction,
                               uint32_t durationBits, int voice);
  // The same at a score time of the bar: triplet times are no exact
  // fractions of a double.
  CDurationChunk* InsertRestAtScoreTime(COperationManager& manager, ScoreTime time,
                                        uint32_t durationBits, int voice);
  CNoteChunk* InsertNoteAtScoreTime(COperationManager& manager, int32_t key, ScoreTime time,
                                    uint32_t durationBits, int voice);
  // The duration code and dots of a length in 1/512 whole notes; a length
  // without any of bits 10..2 is a quarter.
  static void DecodeDurationBits(uint32_t durationBits, int32_t& code, int32_t& dots);
  // A whole rest in the middle of the bar.
  CDurationChunk* AddWholeRest(COperationManager& manager);
  // Draws the events' velocities (the average of each event's heads) or
  // the metronome marks' tempi towards the middle of their range by the
  // factor, as edits; nothing unless 0 < factor < 1. Velocities stay in
  // 0..127, tempi in 30..200. Answer whether anything changed.
  bool CompressVelocities(COperationManager& manager, double factor);
  bool CompressTempi(COperationManager& manager, double factor);
  // Every event's heads play at 85, as edits; whether anything changed.
  bool ResetVelocities(COperationManager& manager);
  // Every event moves to where the source measure has its time.
  void ApplyTimesFrom(COperationManager& manager, const CMeasure& source);

  // --- Beams
  // Trivial beams go, then each voice is beamed by the beat groups of the
  // time signature (a quarter beat without one).
  void AutoBeam(COperationManager& manager);
  // Beams of at most one stem, with their segments.
  void RemoveTrivialBeams(COperationManager& manager);
  void AutoBeamVoices(COperationManager& manager);
  // Runs of unbeamed eighths and shorter, broken by any quarter or longer,
  // each beamed when it holds two stems or more.
  void BeamGroup(COperationManager& manager, const std::vector<CStemChunk*>& stems);
  // One new beam over the stems (two at least), aligned.
  void BeamStems(COperationManager& manager, const std::vector<CStemChunk*>& stems);
  // Where the source measure has a beam in a voice, this measure's stems of
  // that voice timed within the beam's first and last stem are beamed.
  void RebeamFrom(COperationManager& manager, const CMeasure& source);
  // A beam of one voice slot by the times of its first and last stem.
  struct TBeamSpan {
    int slot = 0;
    ScoreTime from = 0;
    ScoreTime to = 0;
  };
  // The beams that begin and end in this measure (grace stems left out),
  // each once.
  std::vector<TBeamSpan> CollectBeamSpans() const;
  // The stems of each span's voice timed within it are beamed (those not
  // beamed already), so that a measure written anew keeps its old beams.
  void RebeamSpans(COperationManager& manager, const std::vector<TBeamSpan>& spans);

  // --- Edits of the content as a whole
  // Step "Insert 'Repeat last measure' symbol": the content goes, the
  // measure is shown with the sign.
  void MakeRepeatLast(COperationManager& manager);
  // The bar stops standing for several bars.
  void ClearMultiRest(COperationManager& manager);
  // Moves the content from x (layout units from the bar's left edge) on into
  // the target, both parts spread over their whole measure. False, changing
  // nothing, when x is not strictly inside the content area.
  bool SplitInto(int32_t x, CMeasure& target, COperationManager& manager);
  // Squeezes the content into from..to.
  void RescalePositions(MeasurePos from, MeasurePos to, COperationManager& manager);
  // The next bar's measure's content joins this one's; unless keepPositions
  // both share the bar in the ratio of the bars' widths.
  void MergeFrom(CMeasure& next, COperationManager& manager, bool keepPositions);
  void MoveTextAndTempoTo(COperationManager& manager, CMeasure& target);
  void RemapTextStyles(COperationManager& manager, const std::map<int, int>& styleMap);
  // Deletes the selected objects as edits: a measure selected as a whole is
  // cleared and hidden; otherwise the bar's selected time signature, the
  // selected voices and heads of events (events left without voices go)
  // and every other selected chunk.
  void DeleteSelection(COperationManager& manager);
  // Pastes this (copied) measure's content into the target, each chunk at its
  // position plus the offset (0x8000 a measure: content past the target's
  // end goes on into the measures after it); records the target for this
  // measure's id.
  void PasteTo(CMeasure& target, COperationManager& manager, CPasteAssociationsMap* associations,
               const TPasteFilter* filter, MeasurePos offset) const;
  // After recognition: chunks refresh their parts, events found closer
  // than a share of a notehead (option "Join Offset Voices", 0 to 4) join
  // into one, verses empty everywhere go, and the timing is computed.
  void Tidy(COperationManager& manager, int32_t joinOffsetVoices);
  // Events whose recognised left edge lies within the threshold (page
  // pixels) of the kept event's right edge give it their voices and
  // lyrics; events left without voices go.
  void MergeCloseEvents(int32_t threshold, COperationManager& manager);
  void CleanUpLyrics();
  // Deletes the chunks of the tag (any for 0) in from..to (only at 0 with
  // atStartOnly); without all, spanner end markers and segments stay.
  void DeleteRange(COperationManager& manager, ChunkTag tag, MeasurePos from, MeasurePos to,
                   bool all, bool atStartOnly);
  void DeleteAllOfTag(COperationManager& manager, ChunkTag tag, bool all);
  void DeleteExceptTags(COperationManager& manager, const std::vector<ChunkTag>& keep);
  // The voice's chunks go, and events left without voices.
  void DeleteVoice(COperationManager& manager, int voice);

  // --- Clefs and key
  CClefChunk* GetStartClef() const { return m_pStartClef; }
  CClefChunk* GetEndClef() const { return m_pEndClef; }
  // Replace the pointer, the measure leaving the old clef's holders and
  // joining the new one's.
  void SetStartClef(CClefChunk* clef);
  void SetEndClef(CClefChunk* clef);
  // A clef being destroyed.
  void ForgetClef(const CClefChunk* clef);
  // The incoming clef (the previous measure's end clef) starts the measure
  // unless a clef at position 0 does; the last clef of the list ends it.
  // The pitches follow; answers the end clef.
  CClefChunk* RelinkClefs(CClefChunk* incoming);
  // The clef in effect at the position.
  CClefChunk* GetClefAt(MeasurePos position) const;
  // The first clef of the list at position 0; null when none.
  CClefChunk* GetClefAtStart() const;
  // Deletes, as edits, clefs that repeat the clef in effect at position 0.
  void RemoveRedundantClefs(COperationManager& manager);
  CKeySignatureChunk* GetKeySignature() const { return m_pKeySignature; }
  // Another signature set before is left (not deleted); null clears.
  void SetKeySignature(CKeySignatureChunk* signature);
  // A signature being destroyed or letting go of the measure.
  void ForgetKeySignature(const CKeySignatureChunk* signature);
  bool OwnsKeySignature() const;
  int32_t GetKeySignatureSpace(int32_t unit, bool inEffect) const;
  // Applies the clef in effect to every vertical event and visitor, runs
  // the key's accidental state through them in position order (a visitor
  // after the measure's own events at its position) and marks the MIDI twin
  // changed; then the measures that hold visitors of this measure's events
  // follow. A measure already in this pass is left alone.
  void UpdatePitches();
  // The stand-ins of events of the staff above or below (never written).
  void AttachVisitor(CVisitingVe* visitor);
  void DetachVisitor(const CVisitingVe* visitor);
  const std::vector<CVisitingVe*>& GetVisitors() const { return m_visitors; }
  // As an edit: the measure gets a key signature of its own with the key;
  // with keepFollowing the next measure keeps its old key. Answers the key
  // signature in effect.
  CKeySignatureChunk* ChangeKeySignature(COperationManager& manager, int32_t count, uint8_t kind,
                                         bool keepFollowing);
  // As edits: the clefs from..to (-1: the start, resp. the end) make way
  // for one clef of the kind at from (none when that clef is in effect
  // already); the clef in effect at to before stays in effect there, a
  // clef being inserted there (at the next measure's start for the end)
  // when needed. Answers the clef inserted at from.
  CClefChunk* SetClefRange(COperationManager& manager, int32_t kind, MeasurePos from,
                           MeasurePos to);
  // As an edit: the clef at the start of the measure gets the kind (a clef
  // of its own is inserted when the start clef is inherited). Answers it.
  CClefChunk* SetStartClefKindUndoable(COperationManager& manager, int32_t kind);
  // Before the bar is deleted: an own key signature and an own start clef
  // go to the next measure, as edits.
  void CarryOverTo(COperationManager& manager, CMeasure& next);

  // The copy mark follows the whole selection and the chunks'.
  void SetCopyMark(bool value) override;
  bool UpdateCopyMark() override;
  // The record, the chunks' records, then the owned key signature's.
  void Write(CVazWriter& writer) const override;
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // --- The converter of old files builds measures from ids
  void SetLegacyIds(ObjectId barId, ObjectId staffId);
  void AppendLegacyChunkId(ObjectId id);
  // A chunk the converter moved to another measure leaves this one's list.
  void RemoveLegacyChunkId(ObjectId id);
  void SetLegacyKeySignatureId(ObjectId id);
  void Link(CScoreObject* target) override;
  void AfterLoad() override;
  void ForgetLinks() override;
  // After the link pass of a load: keeps the chunks that name this measure
  // and are not claimed elsewhere, and the key signature it owns unless
  // another measure claimed it.
  void RepairAfterLink(CLoadClaims& claimed);
  // The chunks' and the owned key signature's collect; the measure itself
  // is not appended: whoever needs the measures walks the bars.
  void CollectObjects(ScoreObjectList& list) override;

 private:
  // The dots of a chunk a time-addressed insertion made, the bar's timing
  // held.
  void GiveInsertedDots(COperationManager& manager, CDurationChunk& chunk, int32_t dots);
  // The voice order of the events (grace events last, from the end); true
  // when any voice moved.
  bool ReorderEventVoices(COperationManager& manager, bool graceOnly);
  // The bar timed anew and the MIDI twin brought in step.
  void RetimeAfterInvalidate();
  // The chunks a writer lists, in order.
  std::vector<const CMeasureChunk*> ChunksToWrite(const CVazWriter& writer) const;
  // Whether a clef of this measure stands at the start.
  bool OwnsStartClef() const;
  // The event with the exact time of the bar fraction (searched from the
  // end or the start), else a new one at that fraction, as an edit.
  CVerticalEventChunk* FindOrInsertEventAtFraction(COperationManager& manager, double fraction,
                                                   bool fromEnd);
  CVerticalEventChunk* FindOrInsertEventAtScoreTime(COperationManager& manager, ScoreTime time,
                                                    bool fromEnd);

  CSystem* m_pBar = nullptr;
  CStaff* m_pStaff = nullptr;
  CClefChunk* m_pStartClef = nullptr;
  CClefChunk* m_pEndClef = nullptr;
  CKeySignatureChunk* m_pKeySignature = nullptr;
  int32_t m_topDistance = kDefaultTopDistance;
  int32_t m_bottomDistance = kDefaultBottomDistance;
  int32_t m_lineDistance = kDefaultLineDistance;
  int32_t m_effectiveLineDistance = 0;
  uint32_t m_positionWord = kDefaultPositionWord;
  int32_t m_verseCount = 0;
  uint8_t m_shown = 1;
  uint8_t m_inLayout = 1;
  uint8_t m_repeatLast = 0;
  uint8_t m_wholeSelected = 0;
  uint8_t m_flagged = 0;
  // The non-grace stems of each voice slot, in list order.
  std::array<std::vector<CStemChunk*>, 4> CollectVoiceStems() const;

  std::vector<CMeasureChunk*> m_chunks;
  std::vector<CVisitingVe*> m_visitors;
  bool m_updatingPitches = false;
  bool m_timingHeld = false;
  // During a load: the chunk ids of the record, each linked once and found
  // in logarithmic time however long a damaged list is (see TakeUnlinkedChunkId).
  std::vector<uint64_t> m_unlinkedChunkIds;
  bool m_unlinkedChunkIdsSorted = true;
  // The repair after the link pass sorted the chunks, and nothing a load
  // does before the measure's own after-load step moves them: that step
  // need not look at every chunk again.
  bool m_sortedSinceRepair = false;
  bool TakeUnlinkedChunkId(ObjectId id);
  int32_t m_x = 0;
  uint32_t m_duration = 0;
  uint8_t m_timingError = 0;
  CRecogRect m_recogRect;
};
