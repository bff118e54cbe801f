#pragma once
// A vertical event: one time position inside one measure of one staff,
// holding the notes and rests of up to four voices that start there (one
// duration chunk per voice slot; the slot number is the voice), its time in
// the bar, the grace-note flag, the lyric syllables of every verse and the
// running accidental state (CVeBaseChunk). The voices are drawn left to
// right by their column byte.
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "notation/lyric.h"
#include "notation/ve_base_chunk.h"
#include "platform/on_demand_list.h"

class CArpeggioChunk;
class CDurationChunk;
class CNoteChunk;
class CTempoChunkData;

class CVisitingVe;
class IStaffLine;

class CVerticalEventChunk : public CVeBaseChunk {
 public:
  static constexpr int kVoiceCount = 4;
  // Time of an event before the timing pass has reached it.
  static constexpr ScoreTime kNoTime = -1;
  // Reference group 2 holds the four voice ids and the arpeggio id.
  static constexpr size_t kContentGroup = 2;
  using Permutation = std::array<int, kVoiceCount>;

  explicit CVerticalEventChunk(ObjectId id);
  // Deletes its voices.
  ~CVerticalEventChunk() override;

  // --- Voices
  CDurationChunk* GetVoiceChunk(int slot) const;
  // The first empty slot; -1 when all four are taken.
  int GetFreeSlot() const;
  bool HasVoices() const { return CountVoices() > 0; }
  int CountVoices(bool stemsOnly = false) const;
  // The next occupied slot's chunk after the given one (the first for null).
  CDurationChunk* GetNextDurationChunk(const CDurationChunk* after) const;
  // Takes the chunk into the slot (-1: the first free one, written back into
  // the chunk's voice); false when the slot is taken or out of range. A
  // chunk not yet owned by this event attaches itself first.
  bool AcceptDurationChunk(CDurationChunk* chunk, int slot);
  // Empties the slot that holds the chunk.
  void RemoveDurationChunk(CDurationChunk* chunk);
  // Moves the chunk to the slot; a chunk already there goes to the slot the
  // moved one left. Each moved chunk takes its new slot as its voice.
  bool MoveToVoiceSlot(CDurationChunk* chunk, int slot);
  // Slot i receives the chunk that was in slot p[i]; each takes the voice of
  // its new slot. False, changing nothing, for anything but a permutation.
  bool ReorderVoices(const Permutation& p);
  // The chunk in the slot of the new voice gets that permanent voice, every
  // other voice with a permanent voice that differs from its slot none; as
  // edits.
  void FixPermanentVoices(COperationManager& manager, int voice);
  // The occupied slots in drawing order: by column, equal columns in slot
  // order.
  std::vector<int> GetOrderedVoices() const;

  // --- What the voices add up to
  ScoreTime GetMaxLength(bool nominal) const;
  // The smallest nonzero length; 0 when none.
  ScoreTime GetMinLength(bool nominal) const;
  int32_t GetMaxTopPosition() const;
  int32_t GetMinBottomPosition() const;
  int CountNoteHeads() const;
  // Integer mean over all note heads; 0 when none.
  int32_t GetAverageVelocity() const;
  // Every note head of the stems, in slot and head order.
  void CollectNoteHeads(std::vector<CNoteChunk*>& heads) const;

  // The neighbouring event that is not a grace event, along the staff
  // through the measures before (after); null when none.
  CVerticalEventChunk* GetPrevVe() const;
  CVerticalEventChunk* GetNextVe() const;

  // Arranges its voices and accidentals side by side again after a change
  // of its voices.
  void Relayout();

  // --- Time
  ScoreTime GetTime() const { return m_time; }
  void SetTime(ScoreTime time) { m_time = time; }
  // What grace events in front of the event took from it.
  ScoreTime GetGraceTime() const { return m_graceTime; }
  void SetGraceTime(ScoreTime time) { m_graceTime = time; }
  bool IsGrace() const { return m_grace; }
  void SetGrace(bool grace) { m_grace = grace; }
  // Before the timing pass: no grace time, no voice shortened by grace notes.
  void ClearGraceTimes();

  // --- The arpeggio (owned; null when none)
  CArpeggioChunk* GetArpeggio() const { return m_pArpeggio; }
  // Called by the arpeggio's attach and detach.
  void SetArpeggio(CArpeggioChunk* arpeggio) { m_pArpeggio = arpeggio; }

  // --- Gradual tempo changes over the event, related both ways: the span
  // learns of each attach and detach, and the event's end detaches it.
  const std::vector<CTempoChunkData*>& GetTempoSpans() const { return m_tempoSpans.Get(); }
  void AttachTempoSpan(CTempoChunkData* span);
  void DetachTempoSpan(CTempoChunkData* span);

  // --- Lyrics (one record per verse)
  const std::vector<TLyric>& GetLyrics() const { return m_lyrics.Get(); }
  // Verse records as read or set; trailing empty records are kept as given.
  void SetLyrics(std::vector<TLyric> lyrics) { m_lyrics.Assign(std::move(lyrics)); }
  // A copy of the verse's record; a cleared one past the end.
  TLyric GetLyric(int32_t verse) const;
  // Stores the record (an empty one past the end changes nothing) and cuts
  // trailing empty verses; verse 0 also goes to the MIDI model as lyric text.
  void SetLyric(const TLyric& lyric, int32_t verse);
  // Step "Set lyric".
  void SetLyricWithUndo(COperationManager& manager, int32_t verse, const TLyric& lyric);
  // A record of the text and separator in the verse's own text style.
  void SetLyricTextWithUndo(COperationManager& manager, int32_t verse, const std::string& text,
                            char separator);
  // The verse the editor's text box shows over the event (-1: none); that
  // syllable is not drawn meanwhile.
  int32_t GetEditedVerse() const { return m_editedVerse; }
  void SetEditedVerse(int32_t verse) { m_editedVerse = verse; }
  // The handle that moves the lyric baseline of the whole staff line (kind
  // 8, vertical), at the line's start on the baseline its first measure
  // keeps. The line's first syllable event makes it for every syllable.
  void CreateLyricHandle(THandlePool& pool, std::vector<int32_t>& list,
                         const IStaffLine& staffLine);
  // Its handle moves up and down only.
  static constexpr int32_t kLyricHandleDirection = 1;
  // Cuts the vector after its last non-empty record.
  void TrimLyrics();
  int32_t CountLyrics() const;
  // The measured width; 0 past the end.
  int32_t GetLyricWidth(int32_t verse) const;
  // Every record's width as the measure gives it ("_" and "-" measure 0).
  void UpdateLyricWidths(const std::function<int32_t(const TLyric&)>& measure);
  // The syllables of every verse but the edited one (-1: none), joined by
  // hyphens and extender lines to the neighbouring events' syllables. The
  // items are this, the previous and the next event on the line (null at
  // the line's ends); the line ends at lineEnd.
  void DrawLyrics(ISymbolPainter& painter, const TDisplayListItem& item,
                  const TDisplayListItem* previous, const TDisplayListItem* next, int32_t lineEnd,
                  int32_t editedVerse) const;

  // --- Position and voice order edits
  // Refuses a position closer than one and a quarter note-head widths to
  // the next event (moving right) or the previous one (moving left); the
  // alternative is the nearest position allowed. An event with an
  // arpeggio moves only where every event of the arpeggio's chain may go;
  // when one may not go to the position (or to the alternative), the
  // alternative is the present position.
  bool ValidatePosition(MeasurePos position, MeasurePos& alternative) const override;
  // The neighbour rule alone, without the arpeggio's chain.
  bool AcceptsPositionAlone(MeasurePos position, MeasurePos& alternative) const;
  // The event moves, with the events of its arpeggio's chain when it has
  // one, so that the chained chords stay one above the other.
  void SetPositionWithUndo(COperationManager& manager, MeasurePos position) override;
  // This event alone: the markers of the spanners it starts go to
  // position - 1, of those it ends to position + 1 (tuplets, the stems'
  // slurs, dynamics spans, ottavas and trills, the event's tempo spans),
  // and the event moves: what each spanner covers, rebuilt from its markers
  // when the file is read, stays the same.
  void MoveAloneWithUndo(COperationManager& manager, MeasurePos position);
  // The marker step alone, at the present position.
  void MoveSpanMarkersAround(COperationManager& manager);
  // After recognition: the occupied voices take columns 10, 11, ... from
  // left to right by their recognition rectangles (ties: lower slot first).
  void AssignRecognitionColumns();
  // The first two selected voices exchange their columns; with equal
  // columns the one not further right moves after the other.
  void SwapStemsWithUndo(COperationManager& manager);
  // Whether the two events hold at most four voices together and share no
  // beam.
  bool CanMergeWith(const CVerticalEventChunk& other) const;
  // Every voice (each selected one) moves to a free slot of the target, its
  // column raised by 4, unless the target holds a voice under its beam.
  void MergeInto(COperationManager& manager, CVerticalEventChunk& target);
  void MergeSelectedInto(COperationManager& manager, CVerticalEventChunk& target);

  // --- Edits
  void SetGraceWithUndo(COperationManager& manager, bool grace);
  // The voice assignment's order, applied as an edit when it differs from
  // the present one; beamed stems then take their beam's slot as voice.
  // Answers whether any voice moved.
  bool ReorderVoicesWithUndo(COperationManager& manager);
  // Step "Delete vertical event": the voices, then the event.
  bool DeleteWithUndo(COperationManager& manager) override;

  // --- Selection and marks
  void Deselect() override;
  void SetCopyMark(bool value) override;
  bool UpdateCopyMark() override;
  bool IsSelectedForEdit() const override;
  bool IsPartSelected(ChunkTag tag) const override;
  void UnmarkAll() override;
  // The base attach, then the measure's pitches are brought up to date.
  bool AttachToMeasure(CMeasure* measure) override;
  // Takes the event's visitors away with it.
  bool DetachFromMeasure(CMeasure* measure, bool deleteIt, ScoreObjectList* collector) override;

  // The stand-in in the measure of the same bar in the staff above
  // (kStaffAbove) or below (kStaffBelow), made there when missing; null for
  // other placements or when there is no such measure. A visitor left in a
  // measure that is no longer the neighbour is replaced.
  CVisitingVe* GetOrCreateVisitor(uint32_t placement);
  const CVeBaseChunk* GetVisitor(uint32_t placement) const override;
  // A visitor being destroyed.
  void ForgetVisitor(const CVisitingVe* visitor);
  // The signs of the notes written in the placement's staff go into the
  // running accidentals, their steps read under that staff's clef.
  void ApplyAccidentalsOf(uint32_t placement, const CClefChunk& clef,
                          TAccidentalTable& running) const;
  // Both visitors go.
  void DeleteVisitors();
  // Stores the position, then every voice lays itself out again.
  void SetPosition(MeasurePos position) override;
  void RefreshParts() override;

  // The voices, then the event.
  void CollectObjects(ScoreObjectList& list) override;
  CChunk* FindChildById(ObjectId id) const override;
  // Grace flag, the four voice ids (0 for an empty slot, and with a
  // selection for a voice that is not copy-marked), arpeggio id and the
  // lyric records.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // The converter of old files names the event's arpeggio by id.
  void SetLegacyArpeggioId(ObjectId id);
  void InitReferenceIds() override;
  // A loaded stem or rest named in slot i becomes voice i.
  void Link(CScoreObject* target) override;
  // After the link pass of a load: keeps the voices that name this event
  // and are not claimed elsewhere, each in the slot it was linked to. An
  // event left without voices is noted as incomplete with the claims.
  void RepairAfterLink(CLoadClaims& claimed);
  void ForgetLinks() override;
  // An event left without voices leaves its measure and goes.
  bool IsObsoleteAfterLoad(ScoreObjectList* removed) override;
  // The voices' records.
  void WriteDependants(CVazWriter& writer) const override;
  // A copy with its voices, heads and arpeggio under fresh ids, inserted
  // whole as one edit at the position plus the offset; every copied object
  // is associated with its copy.
  void PasteInto(CMeasure& measure, COperationManager& manager, CPasteAssociationsMap* associations,
                 const TPasteFilter* filter, MeasurePos offset) const override;
  // Where a pasted event finally stands (after the paste placed and spaced
  // it) closer than one note head to an event that was there before the
  // paste (none of `pasted`), of its grace kind, it hands that event its
  // voices; left empty, it is deleted. Answers whether it was deleted.
  // Pasted events never join each other: they stood apart in the copy.
  bool JoinChordStandingHere(COperationManager& manager, const std::set<ObjectId>& pasted);

  // Draws the voices (the event itself has no glyph).
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  void DrawLedgerLines(ISymbolPainter& painter, int32_t staffPart) const override;
  int32_t GetToolId() const override { return 0; }
  // In Insert mode the tempo-change tools, the lyric tool (not on grace
  // events or ossia staves), the note tools while a voice is free (a grace
  // event only the short ones) and the rest tools on a non-grace event with
  // a free voice; in the paste modes any tool. A secondary hit never.
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // One item over the staff height at the event's x, then the voices'
  // items; the event's item is widened to hold them and at least one note
  // head.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  // Two linked handles at the event's x, one above and one below the
  // staff, that move the event along its bar (kind 1, horizontal only).
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  static constexpr uint32_t kUpperHandleWord = 0x801200;  // step 18
  static constexpr uint32_t kLowerHandleWord = 0x7ff600;  // step -10
  static constexpr int32_t kHorizontalHandleDirection = 2;

 protected:
  void ApplyAccidentals(TAccidentalTable& running) override;
  void UpdateNoteSteps() override;

 private:
  void MergeVoicesInto(COperationManager& manager, CVerticalEventChunk& target, bool selectedOnly);
  // The markers of the spanners starting (ending) here go to the position.
  void MoveSpanMarkersWithUndo(COperationManager& manager, MeasurePos position, bool starts);
  // One note-head width in measure positions.
  int32_t HeadWidthInPositions() const;

  std::array<CDurationChunk*, kVoiceCount> m_voices{};
  ScoreTime m_time = kNoTime;
  ScoreTime m_graceTime = 0;
  bool m_grace = false;
  CArpeggioChunk* m_pArpeggio = nullptr;
  nv::TOnDemandList<TLyric> m_lyrics;
  int32_t m_editedVerse = -1;
  nv::TOnDemandList<CTempoChunkData*> m_tempoSpans;
  CVisitingVe* m_pVisitorAbove = nullptr;
  CVisitingVe* m_pVisitorBelow = nullptr;
};

// Adds the insertion of a new vertical event at the position of the
// measure; answers it (null when it was not made).
CVerticalEventChunk* InsertVeWithUndo(COperationManager& manager, CMeasure* measure,
                                      MeasurePos position);
