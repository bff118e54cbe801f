#pragma once
// The data object of a spanner (slur, tie, beam, hairpin, trill, tuplet,
// pedal line, ossia span, ...): owned by the spanner list of one staff,
// written after that staff's record, its start and end markers standing as
// chunks in measures. This is the part of the family that a staff works
// with; each spanner kind derives from it with its own body, segments,
// drawing and MIDI group.
#include "model/score_object.h"

class COperationManager;
class CStaff;

class CLongChunkData : public CScoreObject {
 public:
  // Whether the tag names a spanner data object ("slu-", "tie-", ...).
  static bool IsDataTag(ChunkTag tag);

  // The staff whose list holds the object; setting it does not change the
  // lists (the staves do that).
  CStaff* GetStaff() const { return m_pStaff; }
  void SetStaff(CStaff* staff) { m_pStaff = staff; }

  // Places the on-screen segments in the measures it spans.
  virtual void LayoutSegments() {}
  // Builds its segments anew from its markers.
  virtual void RebuildSegments() {}
  // Whether the markers and members it needs are all there.
  virtual bool IsComplete() const { return true; }
  // Moves the object, as an edit, to the staff its markers stand on.
  virtual void RehomeWithUndo(COperationManager& manager) { (void)manager; }
  // Brings its MIDI note group in step with the notes it covers.
  virtual void SyncMidiGroup() {}
  // Deletes the object as an edit: it leaves its staff's list. Answers
  // whether it did.
  virtual bool DeleteWithUndo(COperationManager& manager) = 0;

 protected:
  CLongChunkData(ChunkTag tag, ObjectId id) : CScoreObject(tag, id) {}

 private:
  CStaff* m_pStaff = nullptr;
};
