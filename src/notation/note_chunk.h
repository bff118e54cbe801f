#pragma once
// One note head of a stem: its pitch word (staff step and placement), the
// written accidental, head style and velocity, its diatonic step and the
// alteration in effect there, and the ties and glissandi that join it to
// neighbouring heads. Tie chains are walked iteratively and each head once,
// so that a chain that closes on itself (a damaged file) cannot loop.
#include <cstdint>
#include <vector>

#include "notation/chunk.h"
#include "notation/recog_rect.h"

class CGlissChunkData;
class CStemChunk;
class CTieChunkData;
class CVerticalEventChunk;

// How far an accidental reaches above and below its head (quarter steps)
// and how wide it is (quarter head widths), for stacking accidentals.
struct TAccidentalExtent {
  int32_t above = 0;
  int32_t below = 0;
  int32_t width = 0;
};
TAccidentalExtent GetAccidentalExtent(uint8_t code);

class CNoteChunk : public CChunk {
 public:
  // Parameters of GetParam / SetParam.
  enum Param { kParamAccidental = 0, kParamPitch = 1, kParamVelocity = 2, kParamHeadStyle = 3 };
  static constexpr int32_t kDefaultVelocity = 85;
  enum HeadStyle : int32_t {
    kStyleDefault = 0,
    kStyleFullTriangle = 1,
    kStyleEmptyTriangle = 2,
    kStyleFullDiamond = 3,
    kStyleEmptyDiamond = 4,
    kStyleX = 5
  };
  // Reference groups: the stem's id; the two tie and two glissando ids.
  static constexpr size_t kStemGroup = 0;
  static constexpr size_t kLinkGroup = 1;
  static constexpr size_t kLinkCount = 4;
  // The step part and the placement of a pitch word.
  static constexpr uint32_t kStepMask = 0xffd0ffff;
  static constexpr uint32_t kPlacementMask = 0x2f0000;

  CNoteChunk(ObjectId id, uint32_t pitch, uint8_t accidental = 0);
  // Leaves its ties and glissandi.
  ~CNoteChunk() override;

  CStemChunk* GetStem() const { return m_pStem; }
  CVerticalEventChunk* GetVe() const;
  // False when the stem owns the head already; else the stem takes it in.
  bool AttachToStem(CStemChunk* stem);
  // Leaves the stem (not deleted).
  void DetachFromStem();

  uint32_t GetPitch() const { return m_pitch; }
  uint32_t GetStep() const { return m_pitch & kStepMask; }
  uint32_t GetPlacement() const { return m_pitch & kPlacementMask; }
  uint8_t GetAccidental() const { return m_accidental; }
  int32_t GetVelocity() const { return m_velocity; }
  int32_t GetHeadStyle() const { return m_headStyle; }
  bool IsLeftOfStem() const { return m_leftOfStem != 0; }
  void SetLeftOfStem(bool left) { m_leftOfStem = left ? 1 : 0; }
  int32_t GetAccidentalOffset() const { return m_accidentalOffset; }
  // Where the head stands in its event, in quarter head widths: its stem's
  // offset, one head further for a head right of the stem line in a chord
  // with heads on both sides.
  int32_t GetHeadOffset() const;
  // Another voice's head at the same pitch, of the same shape, may be
  // written as one head with this one.
  bool CanShareWith(const CNoteChunk& other) const;
  void SetAccidentalOffset(int32_t offset) { m_accidentalOffset = offset; }
  int32_t GetDiatonicStep() const { return m_diatonicStep; }
  int32_t GetAlteration() const { return m_alteration; }
  const CRecogRect& GetRecogRect() const { return m_recogRect; }
  void SetRecogRect(const CRecogRect& rect) { m_recogRect = rect; }

  // --- Setters without undo
  // Stores the word; the stem re-sorts; every head tied to this one, along
  // the whole chain, takes the same word.
  void SetPitch(uint32_t pitch);
  void SetAccidental(uint8_t code);
  void SetVelocity(int32_t velocity);
  void SetHeadStyle(int32_t style) { m_headStyle = style; }
  int32_t GetParam(int32_t index) const;
  void SetParam(int32_t index, int32_t value);

  // --- Undoable edits
  // One parameter (the indexes of GetParam).
  void SetParamWithUndo(COperationManager& manager, int32_t index, int32_t value);
  // Step "Insert accidental".
  void SetAccidentalWithUndo(COperationManager& manager, uint8_t code);
  void SetPitchWithUndo(COperationManager& manager, uint32_t pitch);
  void SetVelocityWithUndo(COperationManager& manager, int32_t velocity);
  void SetHeadStyleWithUndo(COperationManager& manager, int32_t style);
  // Step "Delete notehead"; the accidental, velocity and style are recorded
  // first so that undo brings the head back as it was.
  bool DeleteWithUndo(COperationManager& manager) override;

  // --- Pitch
  // Step under the clef in effect, alteration from the event's table.
  void UpdateStep();
  void UpdateAlteration();
  // The sounding MIDI key of a pitch word with an accidental code at this
  // head's event: middle C (diatonic step 35) is 60; code 0 takes the
  // alteration in effect; ottavas over the stem shift by octaves; under the
  // percussion clef the score's percussion table answers.
  int32_t GetSoundingKey(uint32_t pitch, uint8_t code) const;
  int32_t GetSoundingKey() const { return GetSoundingKey(m_pitch, m_accidental); }
  // The key of the chain's first head (ownOnly: this head's own).
  int32_t GetChainSoundingKey(bool ownOnly) const;
  // As edits: the head gets the word and accidental that spell the key
  // under its measure's key signature, given the accidentals in effect
  // before it.
  void RespellForKey(int32_t key, COperationManager& manager);
  // As edits: the head and every head tied to it sound the key; the other
  // heads of the measures they span keep sounding what they sounded, being
  // spelled anew where the changed accidentals would alter them.
  void SetSoundingPitch(int32_t key, COperationManager& manager);
  // The same without laying the part out again (a caller that inserts many
  // heads lays out once at the end).
  void SpellChainForKey(int32_t key, COperationManager& manager);

  // --- Ties and glissandi
  CTieChunkData* GetTieIn() const { return m_pTieIn; }
  CTieChunkData* GetTieOut() const { return m_pTieOut; }
  CGlissChunkData* GetGlissIn() const { return m_pGlissIn; }
  CGlissChunkData* GetGlissOut() const { return m_pGlissOut; }
  // Incoming: the head is the second note; otherwise the first.
  void SetTieLink(CTieChunkData* tie, bool incoming);
  void SetGlissLink(CGlissChunkData* gliss, bool incoming);
  // The head a glissando from this one goes to: the one with this head's
  // index in the next stem of its voice along the staff; null when the next
  // chunk of the voice is a rest or lacks that many heads.
  CNoteChunk* FindGlissTarget() const;
  bool CanGliss() const { return !m_pGlissOut && FindGlissTarget(); }
  // Step "Insert glissando" to the target; the new glissando, null when
  // there is no target.
  CGlissChunkData* CreateGlissWithUndo(COperationManager& manager);
  // The same to the given later head (null: nothing).
  CGlissChunkData* CreateGlissToWithUndo(COperationManager& manager, CNoteChunk* target);
  // As an edit: a tie from this head to the target (none when either end
  // is taken already); answers it.
  CTieChunkData* TieTo(COperationManager& manager, CNoteChunk* target);
  // The head a tie from this one goes to: of the next chunks along the
  // staff in the head's own voice, then in voices 0 to 3, the stems holding
  // a head of the same pitch word; the earliest of those heads. None when
  // it has an incoming tie already or stands more than two bars later
  // (two bars later at most at the same position).
  CNoteChunk* FindTieTarget() const;
  bool CanTie() const { return !m_pTieOut && FindTieTarget(); }
  // Step "Insert tie" to the tie target, hidden as asked, with the below
  // flag as its parameter 1; the staff's spanners follow. Null when there
  // is no target or the head is tied out already.
  CTieChunkData* TieToNextWithUndo(COperationManager& manager, bool hidden, bool below);
  CNoteChunk* GetPrevTiedNote() const;
  CNoteChunk* GetNextTiedNote() const;
  // The heads tied to this one in either direction, this one included, each
  // once, from the chain's first head.
  std::vector<CNoteChunk*> GetTieChain() const;
  // Whether the head is tied to the other one through any chain of ties.
  bool IsInTieChain(const CNoteChunk* other) const;

  // --- Chunk
  bool IsHidden() const override;
  bool IsMarked() const override;
  int32_t GetVoice() const override;
  bool IsSelectedForEdit() const override { return false; }
  int32_t GetToolId() const override;
  // Accidentals, ties, glissandi and the arpeggio of its event act on a
  // head; in Properties mode a click on it opens the note's properties.
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // The head's rectangle beside the stem line, and its accidental's left
  // of the event's x.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t eventX, int32_t stemX, int32_t unit,
                          std::vector<int32_t>& list);
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  // One vertical handle at the middle of the head; dragged, it sets the
  // pitch word.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
  static constexpr int32_t kPitchHandle = 6;
  // Stem id, pitch, accidental, step, alteration, four link ids, velocity,
  // head style, recognition rectangle.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void InitReferenceIds() override;
  void Link(CScoreObject* target) override;
  // A tie that does not hold this head at the matching end is not its tie.
  void AfterLoad() override;
  void ForgetLinks() override;

 private:
  friend class CStemChunk;
  void SetStemLink(CStemChunk* stem) { m_pStem = stem; }
  // Stores the word and lets the stem re-sort, nothing more.
  void StorePitch(uint32_t pitch);

  CStemChunk* m_pStem = nullptr;
  uint32_t m_pitch;
  uint8_t m_leftOfStem = 1;
  uint8_t m_accidental;
  int32_t m_accidentalOffset = 0;
  int32_t m_diatonicStep = 0;
  int32_t m_alteration = 0;
  int32_t m_velocity = kDefaultVelocity;
  int32_t m_headStyle = kStyleDefault;
  CRecogRect m_recogRect;
  CTieChunkData* m_pTieIn = nullptr;
  CTieChunkData* m_pTieOut = nullptr;
  CGlissChunkData* m_pGlissIn = nullptr;
  CGlissChunkData* m_pGlissOut = nullptr;
};

// Adds the insertion of a head with the pitch word into the stem; answers
// it (null when none was made).
CNoteChunk* InsertNoteHeadWithUndo(COperationManager& manager, CStemChunk* stem, uint32_t pitch);
