#pragma once
// The data object of a spanner (slur, tie, beam, hairpin, trill, tuplet,
// pedal line, ossia span, ...): owned by the spanner list of one staff,
// written after that staff's record, its start and end markers standing as
// chunks in measures, and one in-memory segment per measure it spans. It is
// the object that is saved, edited, undone and played; the markers say where
// it runs, the segments are what the layout places and draws. Each spanner
// kind derives from it with its own body, segments, drawing and MIDI group.
#include <cstdint>
#include <vector>

#include "model/score_object.h"

class CCoveredStems;
class CLongChunk;
class CLongChunkEnd;
class CMeasure;
class CNoteChunk;
class IMidiServices;
class COperationManager;
class CPasteAssociationsMap;
class CStaff;
class CStemChunk;
struct TPasteFilter;

class CLongChunkData : public CScoreObject {
 public:
  // Reference groups: the owner staff; the start and end marker; the
  // objects of the kinds that join others (a tie's note heads).
  static constexpr size_t kStaffGroup = 0;
  static constexpr size_t kMarkerGroup = 1;
  static constexpr size_t kExtraGroup = 2;
  static constexpr size_t kGroupCount = 3;

  // Whether the tag names a spanner data object ("slu-", "tie-", ...).
  static bool IsDataTag(ChunkTag tag);
  // The family's marker and segment tags: the data tag with its fourth
  // letter replaced.
  static ChunkTag FamilyTag(ChunkTag dataTag, char fourth);

  // Releases what it covers, deletes its segments and lets go of its
  // markers (they stay in their measures).
  ~CLongChunkData() override;

  // --- Owner and ends
  CStaff* GetStaff() const { return m_pStaff; }
  // The staff becomes the owner and lists the object; a previous owner's
  // list is left alone (moves take it out there first). Always true.
  bool SetStaff(CStaff* staff);
  CLongChunkEnd* GetStartMarker() const { return m_pStart; }
  CLongChunkEnd* GetEndMarker() const { return m_pEnd; }
  ChunkTag GetStartTag() const { return FamilyTag(GetTag(), '['); }
  ChunkTag GetEndTag() const { return FamilyTag(GetTag(), ']'); }
  // A marker of the family's "[" tag becomes the start, one of its "]" tag
  // the end, and the marker's data this object; other tags change nothing.
  // A marker belongs to one data object at a time: another one it had lets
  // go of it first, so that the two sides always point at each other.
  virtual void AttachEnd(CLongChunkEnd* marker);
  // The reverse: the matching end and the marker's data become null.
  virtual void DetachEnd(CLongChunkEnd* marker);
  // Whether both ends are there.
  virtual bool IsComplete() const { return true; }

  virtual bool IsHidden() const { return m_hidden != 0; }
  // No undo (the hide atom calls it).
  virtual void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }
  // One step "Change chunk visibility".
  void HideWithUndo(COperationManager& manager, bool hidden);

  // The kind the object is re-created with.
  virtual int32_t GetKind() const { return 0; }
  virtual bool GetAccidentalFlag() const { return false; }

  // --- Segments, in measure order
  const std::vector<CLongChunk*>& GetSegments() const { return m_segments; }
  CLongChunk* GetFirstSegment() const { return m_segments.empty() ? nullptr : m_segments.front(); }
  CLongChunk* GetLastSegment() const { return m_segments.empty() ? nullptr : m_segments.back(); }
  void CollectSegments(ScoreObjectList& list) const;
  // One segment per measure from the start marker's measure to the end
  // marker's (to the end of the staff when the end lies before the start);
  // segments of measures that keep one are reused, new ones take ids from
  // the staff's counter. Then the covered elements and the layout.
  virtual void RebuildSegments();
  // The x extents of the segments: the first starts at the start marker's
  // x, the last ends at the end marker's, the others cover their bars; each
  // learns the widths before and after it.
  virtual void LayoutSegments();
  // A segment being destroyed.
  void ForgetSegment(const CLongChunk* segment);

  // --- Settings every kind answers, most with the neutral value here
  virtual bool HasBasePitch() const { return false; }
  virtual uint32_t GetBasePitch() const { return 0; }
  virtual void SetBasePitch(uint32_t word) { (void)word; }
  void SetBasePitchWithUndo(COperationManager& manager, uint32_t word);
  // Index 0 is the extra value.
  virtual int32_t GetParam(int index) const { return index == 0 ? GetExtraValue() : 0; }
  virtual void SetParam(int index, int32_t value) {
    if (index == 0) SetExtraValue(value);
  }
  bool SetParamWithUndo(COperationManager& manager, int index, int32_t value);
  virtual bool HasExtraValue() const { return false; }
  virtual int32_t GetExtraValue() const { return 0; }
  virtual void SetExtraValue(int32_t value) { (void)value; }
  void SetExtraValueWithUndo(COperationManager& manager, int32_t value) {
    SetParamWithUndo(manager, 0, value);
  }
  // The voice it applies to, 0 to 3; -1 all voices.
  virtual int32_t GetVoice() const { return -1; }
  virtual void SetVoice(int32_t voice) { (void)voice; }
  void SetVoiceWithUndo(COperationManager& manager, int32_t voice);
  // Horizontal offsets of the drag handles for the size unit of the line.
  virtual int32_t GetStartHandleOffset(int32_t unit) const {
    (void)unit;
    return 0;
  }
  virtual int32_t GetEndHandleOffset(int32_t unit) const {
    (void)unit;
    return 0;
  }

  // --- Edits
  // Deletes the whole spanner as one named step; answers the last Add's
  // result (true without a history).
  virtual bool DeleteWithUndo(COperationManager& manager) = 0;
  // Corrects the ends after a move; nothing here.
  virtual void NormalizeEndsWithUndo(COperationManager& manager) { (void)manager; }
  // A copy in another staff, the markers placed through the paste's
  // measures shifted by the offset (0x8000 per measure); nothing here.
  virtual void PasteInto(CStaff& target, COperationManager& manager,
                         const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                         MeasurePos offset) const;
  // Takes over the other's settings (same class) as edits; nothing here.
  virtual void CopyPropertiesFromWithUndo(COperationManager& manager, const CLongChunkData& other) {
    (void)manager, (void)other;
  }
  // Moves the spanner, as an edit, to the staff both ends now lie in; one
  // whose ends lie in two staves is deleted.
  virtual void RehomeWithUndo(COperationManager& manager);
  // Out of the staff's list and deleted; the segments and then the object
  // are appended to the list first when one is given.
  void DeleteSelf(ScoreObjectList* list);

  // --- Covered elements and playback; nothing here
  virtual void CollectCovered() {}
  // The stems of the kinds that cover stems (slurs, dynamics spans,
  // ottavas, trills); null for the others.
  virtual const CCoveredStems* GetCoveredStemSet() const { return nullptr; }
  virtual void SyncMidiGroup() {}
  virtual void MarkCovered(bool mark) { (void)mark; }
  // A covered stem going away.
  virtual void RemoveCoveredStem(CStemChunk* stem) { (void)stem; }
  // Lets the owner staff's MIDI track rebuild what changed.
  void FlushMidiTrack() const;
  // Hands the notes to the MIDI side as the spanner's partner group.
  void SyncMidiGroupWith(const std::vector<CNoteChunk*>& notes);

  // --- Copying: the markers follow the object's mark.
  void SetCopyMark(bool value) override;
  bool UpdateCopyMark() override;
  // Copy-marks the object when its voice is -1 or listed.
  virtual void MarkIfVoiceIn(const int32_t* voices, int count);

  // --- The VAZ record: owner staff id, marker ids, hidden byte.
  virtual void InitReferenceIds();
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // The staff of the stored id becomes the owner; markers of the family's
  // tags with the stored ids become the ends.
  void Link(CScoreObject* target) override;
  // Lets go of the markers (both sides) and the staff.
  void ForgetLinks() override;
  // Ids set directly by the converter of old files.
  void SetOwnerStaffId(ObjectId id);
  void SetMarkerIds(ObjectId startId, ObjectId endId);
  int GetExtraIdCount() const;

 protected:
  CLongChunkData(ChunkTag tag, ObjectId id) : CScoreObject(tag, id) {}

  // A new segment of the family for the measure walk; null for kinds
  // without segments.
  virtual CLongChunk* CreateSegment(ObjectId id) {
    (void)id;
    return nullptr;
  }
  // Each segment learns the widths of the segments before and after it;
  // answers the sum of all widths.
  int64_t SetWidthsAroundSegments();
  // The sum of the segment widths (at least 1), for kinds whose shape
  // scales with it; nothing here.
  virtual void StoreTotalWidth(int32_t width) { (void)width; }
  // The measures the segments run between; null when an end is missing.
  virtual CMeasure* GetFirstSpannedMeasure() const;
  virtual CMeasure* GetLastSpannedMeasure() const;
  // The x where the first segment starts and the last one ends.
  virtual int32_t GetStartX() const;
  virtual int32_t GetEndX() const;
  // The segment walk of RebuildSegments and the covered elements, without
  // the layout.
  void RebuildSegmentList();
  // The MIDI side of the document; null without one.
  IMidiServices* GetMidiServices() const;
  // The groups sized as InitReferenceIds does, for the converter's setters.
  void EnsureGroups();
  // Where a paste puts the two markers: the measures made from theirs,
  // the positions shifted by the offset and carried over whole measures; an
  // end before the start inside one target measure goes to the measure's
  // end. False when a marker or a target measure is missing.
  struct TPasteTargets {
    CMeasure* startMeasure = nullptr;
    MeasurePos startPosition = 0;
    CMeasure* endMeasure = nullptr;
    MeasurePos endPosition = 0;
  };
  bool FindPasteTargets(const CPasteAssociationsMap* associations, MeasurePos offset,
                        TPasteTargets& targets) const;
  // The two markers of a pasted copy at the targets, with new ids.
  void CreatePastedMarkers(COperationManager& manager, CLongChunkData& copy,
                           const TPasteTargets& targets) const;
  // The common paste of the kinds whose copy is a plain object of the same
  // tag and kind: answers the new object (null when it was not made); its
  // markers exist only when both target measures were found.
  CLongChunkData* PasteCommon(CStaff& target, COperationManager& manager,
                              const CPasteAssociationsMap* associations, MeasurePos offset) const;
  // Deletes the marker: with a history as an atom, else at once.
  static void DeleteMarker(COperationManager& manager, CLongChunkEnd* marker);
  // Deletes both markers (with a history as atoms, else at once) and then
  // the object; the kind's own settings are recorded by the caller first.
  bool DeleteMarkersAndSelf(COperationManager& manager);

 private:
  CLongChunkEnd* m_pStart = nullptr;
  CLongChunkEnd* m_pEnd = nullptr;
  CStaff* m_pStaff = nullptr;
  uint8_t m_hidden = 0;
  std::vector<CLongChunk*> m_segments;
};

// A voice byte of a spanner body: 0..3, anything else (0xFF) every voice.
inline int32_t VoiceFromByte(uint8_t byte) {
  return byte <= 3 ? byte : -1;
}

// Creates a new spanner with undo: the data object in the start measure's
// staff, then its two markers; answers the new object (null when it could
// not be made).
CLongChunkData* CreateSpannerWithUndo(COperationManager& manager, ChunkTag dataTag, int32_t kind,
                                      CMeasure* startMeasure, MeasurePos startPosition,
                                      CMeasure* endMeasure, MeasurePos endPosition);
