#pragma once
// The base of everything that occupies rhythmic time in one voice: notes and
// chords (stems) and rests. A duration chunk never stands in a measure's
// chunk list: it sits in one of the four voice slots of a vertical event,
// which gives it its measure and position. It carries the duration code
// (1 double whole .. 9 hundred-twenty-eighth), dots, voice, the column that
// orders the voices of one event, a fermata and the page rectangle it was
// recognised from; the tuplets that hold it scale its length.
#include <cstdint>
#include <vector>

#include "notation/chunk.h"
#include "notation/palette_tools.h"
#include "notation/recog_rect.h"
#include "platform/on_demand_list.h"

class CBeamChunkData;
class CLongTremoloChunkData;
class CMeasure;
class CMidiSyncObject;
class CPasteAssociationsMap;
class CTupletChunkData;
class CVerticalEventChunk;
struct TAttachedMarker;
struct TAttachedMarkerStep;

class CDurationChunk : public CChunk {
 public:
  static constexpr int32_t kMinCode = 1;
  static constexpr int32_t kMaxCode = 9;
  static constexpr int32_t kMaxDots = 6;
  // Properties of GetProperty / SetProperty (stems add 5..8).
  enum Property {
    kPropDots = 0,
    kPropColumn = 1,
    kPropCode = 2,
    kPropFermata = 3,
    kPropFermataTempo = 4
  };
  // Fermata values.
  static constexpr int8_t kFermataAbove = -1;
  static constexpr int8_t kFermataBelow = 1;
  static constexpr int32_t kDefaultFermataTempo = 50;
  // Reference group 0 holds the vertical event's id read from the body.
  static constexpr size_t kEventGroup = 0;

  // Destruction leaves every tuplet and drops the MIDI fermata.
  ~CDurationChunk() override;

  // Undotted length of a duration code: 0x54000 >> (code - 1); 0 outside 1..9.
  static ScoreTime GetCodeLength(int32_t code);
  // With dots: each adds half of the previous step.
  static ScoreTime GetDottedLength(int32_t code, int32_t dots);

  // --- The vertical event
  CVerticalEventChunk* GetVe() const { return m_pVe; }
  // True at once when already owned by the event; otherwise the event takes
  // the chunk into its voice slot (the first free one for voice -1). False,
  // and detached as before, when the slot is taken.
  bool AttachToVe(CVerticalEventChunk* ve);
  // Leaves the event's slot; voice -1; deleted when asked.
  void DetachFromVe(bool deleteIt);
  CMeasure* GetMeasure() const;
  MeasurePos GetPosition() const;
  ScoreTime GetVeTime() const;
  // The event's time before grace events in front of it took theirs.
  ScoreTime GetNominalVeTime() const;

  // --- Duration
  int32_t GetDurationCode() const { return m_code; }
  int32_t GetDots() const { return m_dots; }
  // The played length: dots and tuplets applied, halved in a two-note
  // tremolo, a third for a grace note; unless nominal, less the grace time
  // of the event and the chunk's own grace shortening.
  ScoreTime GetLength(bool nominal) const;
  ScoreTime GetGraceShortening() const { return m_graceShortening; }
  void SetGraceShortening(ScoreTime time) { m_graceShortening = time; }
  // Products of the tuplets' counts and in-the-time-of values; false in no
  // tuplet.
  bool GetTupletRatio(int64_t& num, int64_t& den) const;
  CTupletChunkData* GetTuplet(size_t i) const;
  const std::vector<CTupletChunkData*>& GetTuplets() const { return m_tuplets.Get(); }
  // The tuplet lists the chunk (called by the tuplet).
  void AttachTuplet(CTupletChunkData* tuplet);
  void DetachTuplet(CTupletChunkData* tuplet);
  // The end (start) markers of the tuplets whose last (first) covered chunk
  // lies in the chunk's event go to the event's measure at the position, as
  // edits, skipped as TAttachedMarkerStep says; stems bring their slurs,
  // dynamics spans, ottavas and trills along.
  void MoveAttachedSpanEndsWithUndo(COperationManager& manager, MeasurePos position,
                                    bool anyMeasure, bool keepLater);
  void MoveAttachedSpanStartsWithUndo(COperationManager& manager, MeasurePos position,
                                      bool anyMeasure, bool keepLater);
  // The start (end) markers those moves take along, appended.
  virtual void CollectAttachedSpanMarkers(std::vector<TAttachedMarker>& markers, bool starts) const;
  // The subdivisions of a quarter this chunk needs on a common grid.
  int64_t GetGridCount() const;
  // A value given for one quarter note, for this chunk's length.
  int64_t ScaleQuarterValue(int64_t value) const;

  // --- Voice and columns
  virtual void SetVoice(int32_t voice);
  int32_t GetVoice() const override { return m_voice; }
  virtual int32_t GetPermanentVoice() const { return m_permanentVoice; }
  virtual void SetPermanentVoice(int32_t voice) { m_permanentVoice = voice; }
  virtual void SetPermanentVoiceWithUndo(COperationManager& manager, int32_t voice);
  // Nothing for no permanent voice; answers the voice cleared (-1 when none).
  virtual int32_t ClearPermanentVoiceWithUndo(COperationManager& manager);
  // The voice with undo; the event fixes permanent voices, and the chunks
  // that ties join to this one follow.
  void SetVoiceWithUndo(COperationManager& manager, int32_t voice) override;
  uint8_t GetColumn() const { return m_column; }
  int32_t GetHorizontalOffset() const { return m_horizontalOffset; }
  void SetHorizontalOffset(int32_t offset) { m_horizontalOffset = offset; }

  // --- Properties by index (table above); 0 and no change for others.
  virtual int32_t GetProperty(int32_t index) const;
  virtual void SetProperty(int32_t index, int32_t value);
  void SetDots(int32_t dots);
  void SetDurationCode(int32_t code);
  void SetFermata(int32_t value);
  void SetFermataTempo(int32_t value);
  int8_t GetFermata() const { return m_fermata; }
  // The raw byte; bit 7 set (negative): "Don't use".
  int8_t GetFermataTempo() const { return m_fermataTempo; }

  // --- The MIDI partner of the fermata (owned by the MIDI side's model)
  CMidiSyncObject* GetMidiFermata() const { return m_pMidiFermata; }
  void SetMidiFermata(CMidiSyncObject* partner);

  // --- Undoable edits
  void SetPropertyWithUndo(COperationManager& manager, int32_t index, int32_t value);
  void SetDurationWithUndo(COperationManager& manager, int32_t code);
  void SetFermataWithUndo(COperationManager& manager, int32_t value);
  void SetColumnWithUndo(COperationManager& manager, int32_t column);
  // Step "Change number of dots"; relative adds to the current count; the
  // result is kept in 0..6.
  void SetDotsWithUndo(COperationManager& manager, int32_t count, bool relative);
  // Into the first free slot of another event.
  void ChangeVeWithUndo(COperationManager& manager, CVerticalEventChunk* ve);
  // Step "Change chunk visibility".
  virtual void HideWithUndo(COperationManager& manager, bool hidden);

  // --- Recognition
  const CRecogRect& GetRecogRect() const { return m_recogRect; }
  void SetRecogRect(const CRecogRect& rect) { m_recogRect = rect; }
  virtual int32_t GetRecogLeft() const { return m_recogRect.left; }
  virtual int32_t GetRecogRight() const { return m_recogRect.right; }
  virtual int32_t GetRecogTop() const { return m_recogRect.top; }
  virtual int32_t GetRecogBottom() const { return m_recogRect.bottom; }

  // --- What stems and rests answer
  virtual int32_t GetAccidentalWidth() const = 0;
  // Horizontal room in quarter note-head widths.
  virtual int32_t GetExtraWidth() const = 0;
  virtual void CreateDisplayItems(TDisplayItemPool& pool, int32_t x, int32_t unit,
                                  std::vector<int32_t>& list, uint32_t layoutFlags) = 0;
  virtual bool IsBeamed() const = 0;
  virtual void SetBeam(CBeamChunkData* beam) = 0;
  virtual CBeamChunkData* GetBeam() const = 0;
  virtual bool IsFirstInBeam() const = 0;
  virtual CLongTremoloChunkData* GetLongTremolo() const = 0;
  virtual bool IsLongTremoloStart() const = 0;
  // The chunk all incoming (0) or outgoing (1) ties of the note heads join;
  // null when none.
  virtual CDurationChunk* GetTiedStem(int32_t direction) const = 0;
  // Extent in staff steps x 256, and the outer pitch words.
  virtual int32_t GetTopPosition() const = 0;
  virtual int32_t GetBottomPosition() const = 0;
  virtual uint32_t GetTopPitch() const = 0;
  virtual uint32_t GetBottomPitch() const = 0;
  virtual void ShiftPitchWithUndo(COperationManager& manager, int32_t steps) = 0;
  virtual bool IsInStaffAbove() const = 0;
  virtual bool IsInStaffBelow() const = 0;
  virtual bool IsWithinOwnStaff() const = 0;
  virtual void DrawLedgerLines(ISymbolPainter& painter) const { (void)painter; }
  // Its event arranges its voices again.
  virtual void Relayout();
  virtual void PasteInto(CVerticalEventChunk& ve, COperationManager& manager,
                         CPasteAssociationsMap* associations) const;
  virtual bool IsGrace() const { return false; }
  virtual void SortNoteHeads() {}
  virtual bool HasLongTremolo() const { return false; }
  virtual CDurationChunk* GetLongTremoloPartner() const { return nullptr; }
  // Palette tools shared by stems and rests.
  static constexpr int32_t kDotTool = nv::kToolDot;
  static constexpr int32_t kDoubleDotTool = nv::kToolDoubleDot;
  static constexpr int32_t kFermataTool = nv::kToolFermata;
  // The dots tool of the chunk's dots (0 without dots).
  int32_t GetDotsToolId() const {
    return m_dots == 0 ? 0 : m_dots == 2 ? kDoubleDotTool : kDotTool;
  }
  // Clears the second display flag (stems also of their note heads).
  virtual void UnmarkAll() { Unmark(); }

  // Its own flag, or its event's.
  bool IsMarked() const override;
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // The loaded vertical event the body names becomes the owner (the event
  // puts the chunk into its slot in its own link).
  void Link(CScoreObject* target) override;
  void ForgetLinks() override { m_pVe = nullptr; }

 protected:
  // For stems and rests: the tag, id, duration code and dots.
  CDurationChunk(ChunkTag tag, ObjectId id, int32_t code, int32_t dots);
  // Before a deletion with an undo history: dots, column, fermata, fermata
  // tempo, permanent voice and visibility go to what a plain re-creation
  // has, as edits, so that undo brings them back.
  void RecordPlainValuesWithUndo(COperationManager& manager);

 private:
  // The starts or the ends of MoveAttachedSpanStartsWithUndo and
  // MoveAttachedSpanEndsWithUndo; the step's measure is the event's.
  void MoveAttachedSpanMarkersWithUndo(COperationManager& manager, TAttachedMarkerStep step,
                                       bool starts);
  friend class CVerticalEventChunk;
  // The event's side of taking and releasing a slot.
  void SetVeLink(CVerticalEventChunk* ve) { m_pVe = ve; }
  // The slot a loaded chunk was linked into, without touching the column.
  void SetVoiceSlot(int32_t voice) { m_voice = voice; }
  // The MIDI side makes, refreshes or drops the fermata's partner.
  void UpdateMidiFermata(bool flushMeasure);

  CVerticalEventChunk* m_pVe = nullptr;
  int32_t m_code;
  int32_t m_voice = -1;
  int32_t m_permanentVoice = -1;
  ScoreTime m_graceShortening = 0;
  int32_t m_dots;
  int32_t m_horizontalOffset = 0;
  uint8_t m_column = 0;
  nv::TOnDemandList<CTupletChunkData*> m_tuplets;
  CMidiSyncObject* m_pMidiFermata = nullptr;
  int8_t m_fermata = 0;
  int8_t m_fermataTempo = kDefaultFermataTempo;
  CRecogRect m_recogRect;
};
