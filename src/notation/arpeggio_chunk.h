#pragma once
// An arpeggio line at a vertical event, covering a range of pitches; it may
// continue the arpeggios of the staves above and below it into one line,
// which the bottom arpeggio of the chain draws.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "notation/chunk.h"
#include "notation/palette_tools.h"

class CPasteAssociationsMap;
class CVerticalEventChunk;

class CArpeggioChunk : public CChunk {
 public:
  static constexpr int32_t kToolId = nv::kToolArpeggio;
  static constexpr int32_t kDefaultHighest = 0x7fffffff;
  static constexpr uint8_t kDefaultPlayStyle = 32;

  // The play style comes from the program's option for new arpeggios.
  CArpeggioChunk(ObjectId id, int32_t arrow);
  // With the play style given (code that must not read the settings, such
  // as recognition workers).
  CArpeggioChunk(ObjectId id, int32_t arrow, uint8_t playStyle)
      : CChunk(tags::kArpeggio, id), m_arrow(arrow), m_playStyle(playStyle) {}
  // A file record: arrow and play style come with the body.
  explicit CArpeggioChunk(ObjectId id) : CArpeggioChunk(id, 0) {}
  // The event and the neighbours forget it.
  ~CArpeggioChunk() override;

  int32_t GetArrow() const { return m_arrow; }
  CVerticalEventChunk* GetVe() const { return m_pVe; }
  CArpeggioChunk* GetAbove() const { return m_pAbove; }
  CArpeggioChunk* GetBelow() const { return m_pBelow; }
  // The ends of the chain.
  const CArpeggioChunk* GetTop() const;
  const CArpeggioChunk* GetBottom() const;

  // Sets the event and registers with it (leaving an event it had).
  void AttachToVe(CVerticalEventChunk* ve);
  // Unregisters from the event; deleted when asked.
  void DetachFromVe(bool deleteIt);

  int32_t GetHighest() const { return m_highest; }
  int32_t GetLowest() const { return m_lowest; }
  // Playback follows at once.
  void SetPitchRange(int32_t highest, int32_t lowest);
  void SetPitchesWithUndo(COperationManager& manager, int32_t highest, int32_t lowest);
  uint8_t GetPlayStyle() const { return m_playStyle; }
  // Also on the linked arpeggios whose style differs.
  void SetPlayStyle(uint8_t style);
  void SetPlayStyleWithUndo(COperationManager& manager, uint8_t style);

  // Links the arpeggio below (above), playback following; with bothWays the partner links back,
  // an old partner of either side being unlinked first. Null unlinks.
  void ConnectTo(CArpeggioChunk* below, bool bothWays);
  void ConnectAbove(CArpeggioChunk* above, bool bothWays);
  void ConnectWithUndo(COperationManager& manager, CArpeggioChunk* below);
  // Nothing unless the neighbour is the one above or below.
  void DisconnectWithUndo(COperationManager& manager, CArpeggioChunk* neighbour);
  // Step "Delete arpeggio": the range, the style and the neighbours go too.
  bool DeleteWithUndo(COperationManager& manager) override;
  // This arpeggio alone, its neighbours disconnected and kept (its event
  // goes); undo re-creates and reconnects it.
  void DeleteAloneWithUndo(COperationManager& manager);
  // A copy at the event (a pasted one): range and style come along, and
  // the copy joins the copies of this arpeggio's neighbours that were
  // pasted before it, so that a pasted chain stays one line. Answers the
  // copy, null when the event took none.
  CArpeggioChunk* CopyToWithUndo(CVerticalEventChunk& ve, COperationManager& manager,
                                 CPasteAssociationsMap* associations) const;

  // Whether the events of this arpeggio and of the chain above (up) and
  // below (down) may all move to the position; moves them there, each with
  // its spanners' markers. A chord with an arpeggio thus moves only with
  // the chords of the other staves that its line joins.
  bool ChainAcceptsPosition(MeasurePos position, bool up, bool down) const;
  void ChainSetPositionWithUndo(COperationManager& manager, MeasurePos position, bool up,
                                bool down);

  // The whole chain is selected and deselected together.
  void Select() override;
  void Deselect() override;

  int32_t GetToolId() const override { return kToolId; }
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // The rectangle left of the event's item, as wide as the widest
  // accidentals of the chain need.
  void CreateDisplayItems(TDisplayItemPool& pool, const TDisplayListItem& eventItem, int32_t unit,
                          std::vector<int32_t>& list);
  // Handles at the open ends of the chain: the highest and the lowest pitch.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
  // The bottom of a chain draws the one line from the top of the chain.
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;

  // Event id, above id, below id, arrow u8, highest, lowest, play style u8.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // The converter of old files names the event and the neighbour above or
  // below by id, for the link pass to join.
  void SetLegacyEventId(ObjectId id);
  void SetLegacyNeighbourId(bool above, ObjectId id);
  void Link(CScoreObject* target) override;
  // After the link pass of a load: only links that both sides name stay.
  void RepairAfterLink();
  // Neighbours that link back are unlinked too.
  void ForgetLinks() override;

 private:
  // This arpeggio, then the chain above it (up), then the chain below it
  // (down).
  std::vector<const CArpeggioChunk*> ChainMembers(bool up, bool down) const;
  // Both neighbours; those that link back forget this one.
  void UnlinkNeighbours();
  // The measure of the event (and those of the linked arpeggios) play the
  // arpeggio again.
  void MarkMidiChanged() const;
  // The widest accidentals of the event, in quarter note-head widths.
  int32_t GetAccidentalQuarters() const;

  int32_t m_arrow;
  CArpeggioChunk* m_pAbove = nullptr;
  CArpeggioChunk* m_pBelow = nullptr;
  CVerticalEventChunk* m_pVe = nullptr;
  int32_t m_highest = kDefaultHighest;
  int32_t m_lowest = 0;
  uint8_t m_playStyle = kDefaultPlayStyle;
};

// Adds the insertion of an arpeggio at the event; answers it.
CArpeggioChunk* InsertArpeggioWithUndo(COperationManager& manager, CVerticalEventChunk* ve,
                                       int32_t arrow);
