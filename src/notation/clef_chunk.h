#pragma once
// A clef inside one measure at a measure position: the clef in effect for
// the measures and vertical events that follow it on its staff until the
// next clef. It keeps the measures whose start or end clef it is (in bar
// order) and the vertical events that take their pitches from it; the
// measures and the staff keep these links current.
#include <cstdint>
#include <vector>

#include "notation/measure_chunk.h"
#include "notation/palette_tools.h"

class CVeBaseChunk;

class CClefChunk : public CMeasureChunk {
 public:
  enum Kind : int32_t {
    kTreble = 1,
    kBass = 2,
    kMezzoSoprano = 3,
    kAlto = 4,
    kTenor = 5,
    kTrebleOctaveUp = 6,
    kTrebleOctaveDown = 7,
    kBassOctaveUp = 8,
    kBassOctaveDown = 9,
    kPercussion = 10,
  };
  // Which list of measures: those starting with the clef, those ending with it.
  enum Holder : int { kStartHolder = 0, kEndHolder = 1 };
  // The staff step of middle C is 35 diatonic steps above step 0 of octave 0.
  static constexpr int32_t kMiddleCDiatonic = 35;
  static constexpr int32_t kFirstToolId = nv::kToolTrebleClef;
  static constexpr int32_t kLastToolId = nv::kToolBassClefOttavaBassa;

  explicit CClefChunk(ObjectId id) : CMeasureChunk(tags::kClef, id) {}
  // Every holder measure and user event loses its link to the clef.
  ~CClefChunk() override;

  int32_t GetKind() const { return m_kind; }
  // No undo.
  void SetKind(int32_t kind) { m_kind = kind; }
  void SetKindWithUndo(COperationManager& manager, int32_t kind);
  // The glyph, anchor step and middle-C step of the kind (any unknown kind
  // reads as a treble clef).
  int32_t GetGlyph() const;
  uint32_t GetAnchorStep() const;
  uint32_t GetMiddleCStep() const;
  // Diatonic number of a staff step (middle C is 35, seven per octave) and
  // back (octave 5 holds middle C).
  int32_t StepToDiatonic(uint32_t step) const;
  uint32_t DiatonicToStep(int32_t index, int32_t octave) const;
  static int32_t GetWidth(int32_t unit, bool small) { return small ? unit * 7 / 4 : unit * 7 / 2; }

  // --- Holders and users (kept by the measures and events)
  const std::vector<CMeasure*>& GetHolders(int which) const {
    return which == kStartHolder ? m_startHolders : m_endHolders;
  }
  // Lists the measure and sorts both lists into bar order.
  void AddMeasure(CMeasure* measure, int which);
  void RemoveMeasure(CMeasure* measure, int which);
  const std::vector<CVeBaseChunk*>& GetUsers() const { return m_users; }
  void AddUser(CVeBaseChunk* ve);
  void RemoveUser(CVeBaseChunk* ve);

  // The clef's lists start over in its new measure.
  bool AttachToMeasure(CMeasure* measure) override;
  // A clef away from the start is never moved to position 0 or before it.
  void SetPositionWithUndo(COperationManager& manager, MeasurePos position) override;
  // Step "Delete clef": the kind and visibility a re-created clef lacks are
  // recorded first.
  bool DeleteWithUndo(COperationManager& manager) override;
  // A copy at the offset from this clef's position, carried into the
  // following measures of the staff for every 0x8000 beyond the end
  // (nothing past the last measure), with this clef's kind.
  void PasteInto(CMeasure& measure, COperationManager& manager, CPasteAssociationsMap* associations,
                 const TPasteFilter* filter, MeasurePos offset) const override;
  // The copy mark is always set; answers the selection.
  bool UpdateCopyMark() override;
  void ForgetLinks() override;

  int32_t GetToolId() const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // One rectangle from half a space below the bottom line to half a space
  // above the top line; none for a clef at position 0 when the line's
  // start clef shows it.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  // A horizontal handle, except at the start of a line.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;

  // Measure chunk body, kind u8, hidden u8.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 private:
  std::vector<CMeasure*> m_startHolders;
  std::vector<CMeasure*> m_endHolders;
  std::vector<CVeBaseChunk*> m_users;
  int32_t m_kind = kTreble;
};

// Adds the insertion of a clef with the id at the position of the measure;
// answers the new clef (null when it was not made).
CClefChunk* InsertClefWithUndo(COperationManager& manager, CMeasure* measure, MeasurePos position,
                               ObjectId id);
