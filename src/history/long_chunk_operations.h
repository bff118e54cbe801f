#pragma once
// Undoable changes of spanners: creating and deleting the data object and
// its end markers, moving it to another staff, and its settings (hidden
// flag, base position word, parameters, voice, arc control points, slur
// extension, dynamics velocities). A spanner is addressed through its owner
// staff (levels 0 and 2) with its own id at level 4, and looked up among the
// staff's spanners; a marker through its measure.
#include <string>
#include <utility>

#include "history/value_atom.h"

class CArcChunkData;
class CBeamChunkData;
class CDynamicsChunkData;
class CLongChunkData;
class CLongChunkEnd;
class CMeasure;
class CSlurChunkData;
class CTempoChunkData;
class CTrillChunkData;
class CStaff;
class CTupletChunkData;
class CScore;

// Creates the data object of the tag under the id in the staff (kinds
// that take one get the kind); false, with nothing made, for a tag that
// names no spanner. The object is listed at the index of
// the staff's list (-1 appends).
bool CreateLongChunkData(CStaff* staff, ChunkTag tag, ObjectId id, int32_t kind, int index = -1);
// Out of its staff's list and deleted; true.
bool DeleteLongChunkData(CLongChunkData* spanner);
// Joins the object (a note head for ties) to the spanner, resp. takes it
// out; false for spanners that take no such objects.
bool AttachToLongChunk(CLongChunkData* spanner, CScoreObject* object);
bool DetachFromLongChunk(CLongChunkData* spanner, CScoreObject* object);

// A value of a spanner found through its staff.
template <typename Derived, typename Value>
class TSpannerValueAtom : public TValueAtom<Derived, Value> {
 public:
  // The spanner the path names; null when it is not in the staff.
  CLongChunkData* Spanner() const;

 protected:
  TSpannerValueAtom(CLongChunkData* spanner, Value oldValue, Value newValue);
  TSpannerValueAtom(const TSpannerValueAtom& other, TSwapValues swap)
      : TValueAtom<Derived, Value>(other, swap) {}
};

class COpHideLongChunk : public TSpannerValueAtom<COpHideLongChunk, bool> {
 public:
  COpHideLongChunk(CLongChunkData* spanner, bool hidden);
  COpHideLongChunk(const COpHideLongChunk& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap) {}
  bool Set(bool hidden);
};

// Successive changes of one spanner's base position word fold.
class COpLongChunkBasePitchEx : public TSpannerValueAtom<COpLongChunkBasePitchEx, uint32_t> {
 public:
  COpLongChunkBasePitchEx(CLongChunkData* spanner, uint32_t word);
  COpLongChunkBasePitchEx(const COpLongChunkBasePitchEx& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap) {}
  bool Set(uint32_t word);
};

// One parameter by index; successive changes of one index fold.
class COpLongChunkProperty : public TSpannerValueAtom<COpLongChunkProperty, int32_t> {
 public:
  COpLongChunkProperty(CLongChunkData* spanner, int index, int32_t value);
  COpLongChunkProperty(const COpLongChunkProperty& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap), m_index(other.m_index) {}
  bool Set(int32_t value);
  bool SameSelector(const COpLongChunkProperty& other) const { return other.m_index == m_index; }

 private:
  int m_index;
};

// The voice; the covered elements are collected again.
class COpLongChunkVoice : public TSpannerValueAtom<COpLongChunkVoice, int32_t> {
 public:
  COpLongChunkVoice(CLongChunkData* spanner, int32_t voice);
  COpLongChunkVoice(const COpLongChunkVoice& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap) {}
  bool Set(int32_t voice);
};

// One control point (two words) of a slur or tie; successive changes of one
// point fold. Nothing else is refreshed.
class COpArcChangePoint : public TSpannerValueAtom<COpArcChangePoint, std::pair<int32_t, int32_t>> {
 public:
  COpArcChangePoint(CArcChunkData* arc, int index, int32_t x, int32_t y);
  COpArcChangePoint(const COpArcChangePoint& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap), m_index(other.m_index) {}
  bool Set(const std::pair<int32_t, int32_t>& point);
  bool SameSelector(const COpArcChangePoint& other) const { return other.m_index == m_index; }

 private:
  int m_index;
};

// A slur's playback extension: percentage and whether it is on.
class COpSlurExtendDurationValue
    : public TSpannerValueAtom<COpSlurExtendDurationValue, std::pair<int32_t, bool>> {
 public:
  COpSlurExtendDurationValue(CSlurChunkData* slur, int32_t percentage, bool on);
  COpSlurExtendDurationValue(const COpSlurExtendDurationValue& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap) {}
  bool Set(const std::pair<int32_t, bool>& value);
};

// The begin and end velocity of a crescendo or hairpin.
class COpDynamicsBeginEndVelocity
    : public TSpannerValueAtom<COpDynamicsBeginEndVelocity, std::pair<int32_t, int32_t>> {
 public:
  COpDynamicsBeginEndVelocity(CDynamicsChunkData* spanner, int32_t begin, int32_t end);
  COpDynamicsBeginEndVelocity(const COpDynamicsBeginEndVelocity& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap) {}
  bool Set(const std::pair<int32_t, int32_t>& velocities);
};

// The begin and end tempo of a gradual tempo change.
class COpAccelBeginEndValues
    : public TSpannerValueAtom<COpAccelBeginEndValues, std::pair<int32_t, int32_t>> {
 public:
  COpAccelBeginEndValues(CTempoChunkData* spanner, int32_t begin, int32_t end);
  COpAccelBeginEndValues(const COpAccelBeginEndValues& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap) {}
  bool Set(const std::pair<int32_t, int32_t>& tempi);
};

// One height of a beam (the start or the end); the other end takes its
// placement bits. Successive changes of one end fold.
class COpBeamPitchEx : public TSpannerValueAtom<COpBeamPitchEx, uint32_t> {
 public:
  COpBeamPitchEx(CBeamChunkData* beam, bool start, uint32_t word);
  COpBeamPitchEx(const COpBeamPitchEx& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap), m_start(other.m_start) {}
  bool Set(uint32_t word);
  bool SameSelector(const COpBeamPitchEx& other) const { return other.m_start == m_start; }

 private:
  bool m_start;
};

// One bracket height of a tuplet by index (0 start, 1 end).
class COpTupletParam : public TSpannerValueAtom<COpTupletParam, uint32_t> {
 public:
  COpTupletParam(CTupletChunkData* tuplet, int index, uint32_t word);
  COpTupletParam(const COpTupletParam& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap), m_index(other.m_index) {}
  bool Set(uint32_t word);

 private:
  int m_index;
};

// What a tuplet's ratio change sets: the three belong together.
struct TTupletRatioValue {
  int32_t count = 0;
  int32_t inTheTimeOf = 0;
  std::string label;
  bool operator==(const TTupletRatioValue&) const = default;
};

// A tuplet's count, in-the-time-of value and label at once.
class COpTupletSetData : public TSpannerValueAtom<COpTupletSetData, TTupletRatioValue> {
 public:
  COpTupletSetData(CTupletChunkData* tuplet, int32_t count, int32_t inTheTimeOf,
                   const std::string& label);
  COpTupletSetData(const COpTupletSetData& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap) {}
  bool Set(const TTupletRatioValue& value);
};

// The trill's value (the whole stored value, not only its low bits).
class COpTrillChangeValue : public TSpannerValueAtom<COpTrillChangeValue, int32_t> {
 public:
  COpTrillChangeValue(CTrillChunkData* trill, int32_t value);
  COpTrillChangeValue(const COpTrillChangeValue& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap) {}
  bool Set(int32_t value);
};

// The accidental byte drawn with the trill sign.
class COpTrillChangeAccdt : public TSpannerValueAtom<COpTrillChangeAccdt, uint8_t> {
 public:
  COpTrillChangeAccdt(CTrillChunkData* trill, uint8_t accidental);
  COpTrillChangeAccdt(const COpTrillChangeAccdt& other, TSwapValues swap)
      : TSpannerValueAtom(other, swap) {}
  bool Set(uint8_t accidental);
};

// Moves the spanner from its owner staff's list to another staff's. The
// second path names the new owner (part and staff); the inverse exchanges
// the paths.
class COpLongChunkChangeStaff : public CScoreAtomOperation {
 public:
  COpLongChunkChangeStaff(CLongChunkData* spanner, CStaff* destination);
  // The spanner is listed at the index of the destination (-1 appends).
  COpLongChunkChangeStaff(CScore* score, const IdPath& ids, const IdPath& destination,
                          int destinationIndex);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  IdPath m_destinationIds{};
  TargetPath m_destination{};
  int m_destinationIndex = -1;
  // Where the last run took it from, so that the inverse puts it back there.
  int m_sourceIndex = -1;
};

// What a plain re-creation of a spanner needs besides its id.
struct TSpannerRecipe {
  ChunkTag tag = 0;
  int32_t kind = 0;
  // Where it stood in its staff's list; -1 appends.
  int index = -1;
};

// A new data object of the tag and kind under the id in the staff, without
// markers; the inverse is COpLongChunkDel.
class COpLongChunkCreate : public CScoreAtomOperation {
 public:
  COpLongChunkCreate(CStaff* staff, ChunkTag tag, ObjectId id, int32_t kind);
  COpLongChunkCreate(CScore* score, const IdPath& ids, const TSpannerRecipe& recipe);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  TSpannerRecipe m_recipe;
};

// Removes the data object from its staff and deletes it; true also when it
// is gone already.
class COpLongChunkDel : public CScoreAtomOperation {
 public:
  explicit COpLongChunkDel(CLongChunkData* spanner);
  COpLongChunkDel(CScore* score, const IdPath& ids, const TSpannerRecipe& recipe);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  TSpannerRecipe m_recipe;
};

// What re-creating a marker needs besides its id and measure.
struct TMarkerRecipe {
  ChunkTag tag = 0;
  MeasurePos position = 0;
  ObjectId spannerId = 0;
  // Place among the chunks at the position; -1 after them.
  int rank = -1;
};

// A new marker of the tag under the id at the position of the measure,
// taken by the spanner (found in the measure's staff, else in any staff of
// the part); the inverse is COpLongChunkEndDel.
class COpLongChunkEndCreate : public CScoreAtomOperation {
 public:
  COpLongChunkEndCreate(CLongChunkData* spanner, CMeasure* measure, ChunkTag tag, ObjectId id,
                        MeasurePos position);
  COpLongChunkEndCreate(CScore* score, const IdPath& ids, const TMarkerRecipe& recipe);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  TMarkerRecipe m_recipe;
};

// Detaches the marker from its measure and deletes it (its spanner lets go
// of it).
class COpLongChunkEndDel : public CScoreAtomOperation {
 public:
  explicit COpLongChunkEndDel(CLongChunkEnd* marker);
  COpLongChunkEndDel(CScore* score, const IdPath& ids, const TMarkerRecipe& recipe);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  TMarkerRecipe m_recipe;
};

// Joins an object to a spanner (a note head to a tie): the object by its
// path from its measure (a note head at level 6, depth 3; a stem at level 5;
// an event or pedal step at level 4), the spanner's id kept apart and looked
// up in the staff of the object's measure. The inverse is
// COpLongChunkDeassociate over the same data.
class COpLongChunkAssociate : public CScoreAtomOperation {
 public:
  COpLongChunkAssociate(CLongChunkData* spanner, CScoreObject* object);
  COpLongChunkAssociate(CScore* score, const IdPath& ids, ObjectId spannerId);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 protected:
  // The spanner and the object its kind takes; false when either is missing.
  bool Find(CLongChunkData*& spanner, CScoreObject*& object);

  ObjectId m_spannerId = 0;
};

class COpLongChunkDeassociate : public COpLongChunkAssociate {
 public:
  using COpLongChunkAssociate::COpLongChunkAssociate;
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
};
