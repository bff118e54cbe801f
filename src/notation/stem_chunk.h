#pragma once
// A note or chord of one voice at one vertical event: note heads sorted by
// pitch word sharing one stem, duration and set of articulations. It owns
// its note heads (written after its own record), knows its beam, its
// two-note tremolo and the ottavas over it, and lays its heads out left and
// right of the stem line.
#include <array>
#include <climits>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "notation/duration_chunk.h"
#include "platform/on_demand_list.h"

class CAll8ChunkData;
class CBeamChunk;
class CLongChunkData;
class CNoteChunk;

// The articulation record of a stem, 16 bytes (see the byte names).
struct TStemArticulations {
  enum Byte : size_t {
    kStaccato = 0,
    kAccent = 1,
    kSoftAccent = 2,
    kTurn = 3,
    kTenuto = 4,
    kMordent = 5,
    kInvertedMordent = 6,
    kTremolo = 7,          // strokes 0..4
    kBowing = 8,           // -1 down bow, -2 up bow
    kSforzato = 9,         // 1 sforzato, 2 sforzando
    kStaccatoLength = 10,  // percent; bit 7 "Don't use"
    kTenutoLength = 11,
    kAccentStrength = 12,
    kOrnamentAbove = 13,  // 1 sharp, 2 flat, 3 natural
    kOrnamentBelow = 14,
    kLayoutFlag = 15,  // runtime: heads on both sides of the stem line
  };
  std::array<int8_t, 16> bytes{};

  // Zeroes everything but the three percentages, which take the program's
  // defaults (50, 30, 25 without options).
  void Reset();
  int8_t operator[](size_t i) const { return bytes[i]; }
  int8_t& operator[](size_t i) { return bytes[i]; }
  bool AnyAbove() const;
  bool AnyBelow() const;
  void ClearAbove();
  void ClearBelow();
  // Bytes 0..14 (the layout flag is not part of the record's value).
  bool SameValues(const TStemArticulations& other) const;
  // The note-head accidental code of an ornament accidental byte (1 sharp,
  // 2 flat, 3 natural); 0 for none.
  static uint8_t OrnamentAccidentalCode(int8_t value);
};

class CStemChunk : public CDurationChunk {
 public:
  // Properties added to the duration chunk's.
  enum StemProperty {
    kPropHalfBeam = 5,
    kPropStaccatoLength = 6,
    kPropTenutoLength = 7,
    kPropAccentStrength = 8
  };
  static constexpr int32_t kDefaultHeight = 1792;  // seven steps up
  static constexpr int32_t kNoBeamHeight = INT32_MAX;
  // Reference groups of the body: beam and tremolo ids, note ids.
  static constexpr size_t kLinkGroup = 1;
  static constexpr size_t kNoteGroup = 2;
  // The staff parts of the head columns.
  enum StaffPart { kPartAbove = 0, kPartOwn = 1, kPartBelow = 2 };

  CStemChunk(ObjectId id, int32_t code, int32_t dots = 0);
  // Deletes the note heads; leaves the beam, tremolo and ottavas.
  ~CStemChunk() override;

  // --- Note heads, ascending by the whole pitch word
  const std::vector<CNoteChunk*>& GetNotes() const { return m_notes; }
  int GetNoteCount() const { return static_cast<int>(m_notes.size()); }
  CNoteChunk* GetNoteAt(int index) const;
  int GetNoteIndex(const CNoteChunk* note) const;
  // The next head in list order (the first for null); null at the end.
  CNoteChunk* GetNextNote(const CNoteChunk* note) const;
  CNoteChunk* FindNoteByPitch(uint32_t pitch) const;
  // A head whose tie chain starts at the sounding key.
  CNoteChunk* FindNoteBySoundingKey(int32_t key) const;
  // Makes a head with the id and pitch word and takes it in.
  CNoteChunk* AddNoteHead(ObjectId id, uint32_t pitch);
  // Takes the head into the sorted list and lays the heads out.
  void AddNote(CNoteChunk* note);
  // Takes the head out of the list (not deleted) and lays the rest out.
  void RemoveNote(CNoteChunk* note);
  // After a change of pitch: sorts, refreshes top and bottom and lays out.
  void SortNotesAndRelayout();
  void SortNoteHeads() override { SortNotesAndRelayout(); }
  uint32_t GetTopPitch() const override { return m_topPitch; }
  uint32_t GetBottomPitch() const override { return m_bottomPitch; }
  uint32_t GetMiddlePitch() const { return (m_topPitch + m_bottomPitch) / 2; }

  // --- Height: signed, a step is 256; positive is up from the top head.
  int32_t GetStoredHeight() const { return m_height; }
  // 0 for codes 1 and 2; the beam's height when beamed and set; else stored.
  int32_t GetStemHeight() const;
  // Stores and lays the heads out.
  void SetStemHeight(int32_t height);
  void SetStemHeightWithUndo(COperationManager& manager, int32_t height);
  int32_t GetBeamHeight() const { return m_beamHeight; }
  void SetBeamHeight(int32_t height) { m_beamHeight = height; }
  // Negates the stored height as an edit unless beamed (force: always).
  void FlipWithUndo(COperationManager& manager, bool force);
  int32_t GetHalfBeamDirection() const { return m_halfBeam; }
  void ToggleHalfBeamWithUndo(COperationManager& manager);

  // --- Articulations
  const TStemArticulations& GetArticulations() const { return m_articulations; }
  // Bytes 0..14 of the record; the layout flag stays.
  void SetArticulations(const TStemArticulations& record);
  void SetArticulationsWithUndo(COperationManager& manager, const TStemArticulations& record);
  // Step "Change articulation": the articulation of the type (1 staccato ..
  // 15 inverted mordent, as the palette numbers them) above or below.
  void SetArticulationWithUndo(COperationManager& manager, int32_t type, bool above);

  // --- Spanners that hold the stem
  void SetBeam(CBeamChunkData* beam) override;
  CBeamChunkData* GetBeam() const override { return m_pBeam; }
  // The beam's segment that holds the stem; the segment keeps it.
  CBeamChunk* GetBeamSegment() const { return m_pBeamSegment; }
  void SetBeamSegment(CBeamChunk* segment) { m_pBeamSegment = segment; }
  bool IsBeamed() const override { return m_pBeam != nullptr; }
  bool IsFirstInBeam() const override;
  CLongTremoloChunkData* GetLongTremolo() const override { return m_pTremolo; }
  void SetLongTremolo(CLongTremoloChunkData* tremolo) { m_pTremolo = tremolo; }
  bool IsLongTremoloStart() const override;
  bool HasLongTremolo() const override { return m_pTremolo != nullptr; }
  CDurationChunk* GetLongTremoloPartner() const override;
  void AttachOttava(CAll8ChunkData* ottava);
  void DetachOttava(CAll8ChunkData* ottava);
  // +1 per ottava sounding an octave up, -1 per other ottava.
  int32_t GetOctaveShift() const;
  CDurationChunk* GetTiedStem(int32_t direction) const override;
  // Step "Insert multiple tie": every head that can be tied is tied to its
  // target, below when the head stands on or under the middle line; with
  // flip every new tie then turns to the other side. Answers how many.
  int TieAllWithUndo(COperationManager& manager, bool flip);
  // Step "Delete multiple tie": every head's outgoing tie goes.
  void DeleteAllTiesWithUndo(COperationManager& manager);
  // Slurs and dynamics spans whose span covers the stem; each keeps the
  // stem in its own list, and a stem going away leaves theirs.
  const std::vector<CLongChunkData*>& GetCoveringSpans() const { return m_coveringSpans.Get(); }
  void AttachCoveringSpan(CLongChunkData* span);
  void DetachCoveringSpan(CLongChunkData* span);
  // The tuplets' markers, then those of the covering spans.
  void CollectAttachedSpanMarkers(std::vector<TAttachedMarker>& markers,
                                  bool starts) const override;

  // --- Layout (heads left and right of the stem line)
  // The heads' sides and columns, then the event's voices around them.
  void LayoutNoteHeads();
  // The heads' sides and columns alone: a loaded stem's event is laid out
  // by its staff once all its voices are in.
  void ArrangeNoteHeads();
  bool HasHeadsLeftOfStem() const;
  bool HasHeadsRightOfStem() const;
  // Highest and lowest pitch step of the heads left (column A) or right
  // (column B) of the stem line in a staff part; 0 and INT_MAX when none.
  int32_t GetColumnTop(int part, bool right) const;
  int32_t GetColumnBottom(int part, bool right) const;
  // The stem line's x: the event's x, one head width further when heads
  // stand left of it, plus the horizontal offset. A negative head width
  // stands for the one of the measure's own staff space.
  int32_t GetStemX(int32_t headWidth) const;
  int32_t GetStemEnd() const;
  int32_t GetFlagTop() const;
  int32_t GetFlagBottom() const;
  void SetBeamEnd(int32_t y);
  int32_t GetTopPosition() const override { return GetTopPosition(false); }
  int32_t GetBottomPosition() const override { return GetBottomPosition(false); }
  int32_t GetTopPosition(bool ignoreBeam) const;
  int32_t GetBottomPosition(bool ignoreBeam) const;
  bool IsInStaffAbove() const override;
  bool IsInStaffBelow() const override;
  bool IsWithinOwnStaff() const override;
  int32_t GetAccidentalWidth() const override;
  int32_t GetExtraWidth() const override;
  bool IsGrace() const override;

  // --- Properties 5..8 added to the duration chunk's
  int32_t GetProperty(int32_t index) const override;
  void SetProperty(int32_t index, int32_t value) override;

  // The beams this stem draws toward its left and right neighbour under
  // its beam (0 without one); partial beams point by the half-beam
  // direction unless noPartial.
  void GetBeamCounts(int32_t& left, int32_t& right, bool noPartial) const;

  // --- Edits
  // A chord of an even number of heads in an event with a free slot: it
  // points up, and a new stem pointing down in the first free slot takes
  // the lower half of its heads. False when it cannot be split.
  bool SplitChordWithUndo(COperationManager& manager);
  void ShiftPitchWithUndo(COperationManager& manager, int32_t steps) override;
  // Step "Delete note": the values a re-created stem lacks first, then the
  // heads, then the stem.
  bool DeleteWithUndo(COperationManager& manager) override;

  // --- Drawing
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t x, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  void DrawLedgerLines(ISymbolPainter& painter) const override;
  void DrawLedgerLines(ISymbolPainter& painter, int32_t staffPart) const;
  // The duration chunk of the same voice in the nearest earlier (later)
  // non-grace event of the measure; null when none.
  const CDurationChunk* GetVoiceNeighbour(bool next) const;
  // One vertical handle at the stem's end (none when beamed or for whole
  // notes); dragged beyond the chord it sets the stem's height.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
  static constexpr int32_t kStemEndHandle = 5;
  // The dot steps of the chord, upward, each once.
  std::vector<uint32_t> GetDotSteps() const;
  int32_t GetToolId() const override;
  // Beam position, grace note and dots tools (none in the articulation-
  // above mode).
  int32_t GetExtraToolId1(uint32_t filter) const override;
  int32_t GetExtraToolId2(uint32_t filter) const override;
  int32_t GetExtraToolId3(uint32_t filter) const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;

  // --- Selection and marks: the heads follow
  void Select() override;
  void Deselect() override;
  void SetCopyMark(bool value) override;
  // Marked when selected; the heads take the stem's mark.
  bool UpdateCopyMark() override;
  void UnmarkAll() override;

  // The heads, then the stem.
  void CollectObjects(ScoreObjectList& list) override;
  CChunk* FindChildById(ObjectId id) const override;
  // Articulations, height, half-beam direction, note ids, beam and tremolo
  // ids (version gates: vazfile/vaz_versions.h).
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void InitReferenceIds() override;
  void Link(CScoreObject* target) override;
  // After the link pass: keeps the heads that name this stem, once.
  void RepairAfterLink(CLoadClaims& claimed);
  void ForgetLinks() override;
  // The heads' records.
  void WriteDependants(CVazWriter& writer) const override;

 private:
  void InsertSorted(CNoteChunk* note);
  void RefreshOuterPitches();
  void ClearColumns();
  // The stem line's x for an event at x with the head width.
  int32_t StemXAt(int32_t eventX, int32_t headWidth) const;
  int32_t HeadWidth(int32_t unit) const;
  // The lines to the voice's neighbours on their own staff, for a chord
  // written wholly on the staff above or below.
  void DrawVoiceLines(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags) const;

  std::vector<CNoteChunk*> m_notes;
  int32_t m_halfBeam = 1;
  uint32_t m_topPitch = 0;
  uint32_t m_bottomPitch = 0;
  // Per staff part: highest and lowest of column A, then of column B.
  std::array<int32_t, 12> m_columns{};
  TStemArticulations m_articulations;
  int32_t m_height;
  int32_t m_beamHeight = kNoBeamHeight;
  CBeamChunkData* m_pBeam = nullptr;
  CBeamChunk* m_pBeamSegment = nullptr;
  CLongTremoloChunkData* m_pTremolo = nullptr;
  nv::TOnDemandList<CAll8ChunkData*> m_ottavas;
  nv::TOnDemandList<CLongChunkData*> m_coveringSpans;
};

// Adds the insertion of a stem of the code into the event's slot; a stem
// there is answered as it is, a rest there is deleted first. Answers the
// stem (null when none was made).
CStemChunk* InsertStemWithUndo(COperationManager& manager, CVerticalEventChunk* ve, int slot,
                               int32_t code);
// Whether the stem points down (signed height below 1).
bool IsStemDown(const CStemChunk& stem);
