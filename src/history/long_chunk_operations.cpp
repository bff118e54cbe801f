/*
 * Carries out the undoable edits of spanners and of the end markers and notes joined to them. An
 * operation keeps the ids that lead to its target, finds the target again when it runs, and
 * reports false when a needed piece is missing. Plain settings share one template: the old value
 * is read when the operation is built and Set writes whichever value is due. Creating, deleting,
 * moving and joining build their opposite in Invert from the same ids plus a few remembered facts.
 * Some of those facts (a list index, a marker's rank) are filled in by Execute, so the inverse
 * belongs after the run.
 */
#include "history/long_chunk_operations.h"

#include <algorithm>
#include <iterator>

#include "history/measure_chunk_operations.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system_manager.h"
#include "notation/all8_chunk_data.h"
#include "notation/arc_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/crescendo_chunk.h"
#include "notation/dynamics_chunk_data.h"
#include "notation/gliss_chunk_data.h"
#include "notation/hairpin_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/note_chunk.h"
#include "notation/ossia_chunk.h"
#include "notation/pedal_chunk_data.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/tie_chunk_data.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace {

// The five kinds that take attached objects; AttachToLongChunk and DetachFromLongChunk branch on
// them.
constexpr ChunkTag kTieTag = MakeTag("tie-");
constexpr ChunkTag kBeamTag = MakeTag("bea-");
constexpr ChunkTag kGlissTag = MakeTag("gli-");
constexpr ChunkTag kPedalTag = MakeTag("ped-");
constexpr ChunkTag kTremoloTag = MakeTag("tre-");
// Level 4 has two uses: below a staff path it holds the spanner's id, below a measure path the
// marker's id. The marker path then carries its spanner's id at level 5.
constexpr int kSpannerLevel = 4;
constexpr int kMarkerLevel = 4;
constexpr int kMarkerSpannerLevel = 5;
// A marker is looked up one level below its measure.
constexpr int kMarkerDepth = 1;

using SpannerCreator = CLongChunkData* (*)(ObjectId id, int32_t kind);

// One row of the table that turns a tag into a new object.
struct TSpannerKind {
  ChunkTag tag;
  SpannerCreator create;
};

// The kind is dropped here so that spanners with and without sub-kinds share the SpannerCreator
// signature and fit one table.
template <typename T>
CLongChunkData* NewSpanner(ObjectId id, int32_t /*kind*/) {
  return new T(id);
}
template <typename T>
CLongChunkData* NewSpannerOfKind(ObjectId id, int32_t kind) {
  return new T(id, kind);
}

// Every spanner tag; the five kinds with sub-kinds are made with theirs.
constexpr TSpannerKind kSpannerKinds[] = {
    {MakeTag("acc-"), &NewSpannerOfKind<CAccelerandoChunkData>},
    {MakeTag("al8-"), &NewSpannerOfKind<CAll8ChunkData>},
    {MakeTag("bea-"), &NewSpanner<CBeamChunkData>},
    {MakeTag("cre-"), &NewSpannerOfKind<CCrescendoChunkData>},
    {MakeTag("dyn-"), &NewSpannerOfKind<CHairpinChunkData>},
    {MakeTag("gli-"), &NewSpanner<CGlissChunkData>},
    {MakeTag("oss-"), &NewSpanner<COssiaChunkData>},
    {MakeTag("ped-"), &NewSpannerOfKind<CLongPedalChunkData>},
    {MakeTag("slu-"), &NewSpanner<CSlurChunkData>},
    {MakeTag("tie-"), &NewSpanner<CTieChunkData>},
    {MakeTag("tre-"), &NewSpanner<CLongTremoloChunkData>},
    {MakeTag("tri-"), &NewSpanner<CTrillChunkData>},
    {MakeTag("tup-"), &NewSpanner<CTupletChunkData>},
};
// A row without a creator would be a null call in CreateLongChunkData, so it stops the build
// instead. A tag with no row at all is not caught here; it makes CreateLongChunkData return false
// at run time.
static_assert(std::all_of(std::begin(kSpannerKinds), std::end(kSpannerKinds),
                          [](const TSpannerKind& entry) { return entry.create != nullptr; }),
              "every spanner tag makes an object");

// A spanner of the part: the staff's own first, then every staff's.
CLongChunkData* FindSpannerInPart(CPart* part, CStaff* staff, ObjectId id) {
  // A null staff skips the first search, and a null part or manager ends with what the first
  // search gave.
  if (CLongChunkData* spanner = staff ? staff->FindLongChunkData(id) : nullptr) return spanner;
  const CSystemManager* manager = part ? part->GetSystemManager() : nullptr;
  if (!manager) return nullptr;
  // Empty staff slots are passed over. The staff searched first comes round again, which costs
  // time but cannot change the result.
  for (int i = 0; i < manager->GetStaffCount(); ++i)
    if (CStaff* other = manager->GetStaff(i))
      if (CLongChunkData* spanner = other->FindLongChunkData(id)) return spanner;
  return nullptr;
}

}  // namespace

// The table is scanned for the tag, and the object is made only once a row matches, so a false
// return leaves the staff's list as it was. The index goes on unchanged, -1 meaning the end of the
// list. Whether the id is already taken is not tested here; COpLongChunkCreate::Execute does that
// first.
bool CreateLongChunkData(CStaff* staff, ChunkTag tag, ObjectId id, int32_t kind, int index) {
  if (!staff) return false;
  for (const TSpannerKind& entry : kSpannerKinds) {
    if (entry.tag != tag) continue;
    staff->InsertSpannerAt(index, entry.create(id, kind));
    return true;
  }
  return false;
}

// A null spanner counts as success, which lets COpLongChunkDel run when its target is already
// gone. After the call the caller's pointer is dead.
bool DeleteLongChunkData(CLongChunkData* spanner) {
  if (spanner) spanner->DeleteSelf(nullptr);
  return true;
}

// Both tags are tested before the casts because static_cast checks nothing itself. A pair that
// does not fit, such as a beam and a note, returns false with neither object touched. The accepted
// pairs must stay in step with DetachFromLongChunk and with the level table in
// COpLongChunkAssociate::Find, or a join could not be found or undone.
bool AttachToLongChunk(CLongChunkData* spanner, CScoreObject* object) {
  if (!spanner || !object) return false;
  if (spanner->GetTag() == kBeamTag && object->GetTag() == tags::kStem) {
    static_cast<CBeamChunkData*>(spanner)->AddStem(static_cast<CStemChunk*>(object));
    return true;
  }
  if (spanner->GetTag() == kTieTag && object->GetTag() == tags::kNote) {
    static_cast<CTieChunkData*>(spanner)->AttachNote(static_cast<CNoteChunk*>(object));
    // The segments follow from the attached notes, so they are rebuilt after the note is in.
    spanner->RebuildSegments();
    return true;
  }
  if (spanner->GetTag() == kGlissTag && object->GetTag() == tags::kNote) {
    static_cast<CGlissChunkData*>(spanner)->AddNote(static_cast<CNoteChunk*>(object));
    spanner->RebuildSegments();
    // A glissando also has a MIDI group to bring up to date, after the new note and segments are
    // in place.
    spanner->SyncMidiGroup();
    return true;
  }
  if (spanner->GetTag() == kPedalTag && object->GetTag() == tags::kPedalStep) {
    static_cast<CLongPedalChunkData*>(spanner)->AddStep(static_cast<CLongPedalStepChunk*>(object));
    spanner->RebuildSegments();
    return true;
  }
  if (spanner->GetTag() == kTremoloTag && object->GetTag() == tags::kStem) {
    static_cast<CLongTremoloChunkData*>(spanner)->AddStem(static_cast<CStemChunk*>(object));
    spanner->RebuildSegments();
    return true;
  }
  return false;
}

// The mirror of AttachToLongChunk: the same five pairs, the same refreshes after the change, and
// false for other pairs.
bool DetachFromLongChunk(CLongChunkData* spanner, CScoreObject* object) {
  if (!spanner || !object) return false;
  if (spanner->GetTag() == kBeamTag && object->GetTag() == tags::kStem) {
    static_cast<CBeamChunkData*>(spanner)->RemoveStem(static_cast<CStemChunk*>(object));
    return true;
  }
  if (spanner->GetTag() == kTieTag && object->GetTag() == tags::kNote) {
    static_cast<CTieChunkData*>(spanner)->DetachNote(static_cast<CNoteChunk*>(object));
    spanner->RebuildSegments();
    return true;
  }
  if (spanner->GetTag() == kGlissTag && object->GetTag() == tags::kNote) {
    static_cast<CGlissChunkData*>(spanner)->RemoveNote(static_cast<CNoteChunk*>(object));
    spanner->RebuildSegments();
    spanner->SyncMidiGroup();
    return true;
  }
  if (spanner->GetTag() == kPedalTag && object->GetTag() == tags::kPedalStep) {
    static_cast<CLongPedalChunkData*>(spanner)->RemoveStep(
        static_cast<CLongPedalStepChunk*>(object));
    spanner->RebuildSegments();
    return true;
  }
  if (spanner->GetTag() == kTremoloTag && object->GetTag() == tags::kStem) {
    static_cast<CLongTremoloChunkData*>(spanner)->RemoveStem(static_cast<CStemChunk*>(object));
    spanner->RebuildSegments();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- values

template <typename Derived, typename Value>
TSpannerValueAtom<Derived, Value>::TSpannerValueAtom(CLongChunkData* spanner, Value oldValue,
                                                     Value newValue)
    : TValueAtom<Derived, Value>(std::move(oldValue), std::move(newValue)) {
  // The members are reached through this-> because the base class depends on the template
  // parameters and plain names would not be looked up in it.
  this->SetPathFromStaff(spanner ? spanner->GetStaff() : nullptr, this->m_targetIds,
                         this->m_targets);
  // Only the id is stored at this level, no pointer, so the operation still finds a spanner that
  // was deleted and made again under the same id.
  this->m_targetIds[kSpannerLevel] = spanner ? spanner->GetId() : 0;
}

// The lookup is repeated on each call instead of being cached, since other operations in the
// history may have replaced the object. These template members are defined in this file, so a
// value class implemented elsewhere would need them instantiated or moved to the header.
template <typename Derived, typename Value>
CLongChunkData* TSpannerValueAtom<Derived, Value>::Spanner() const {
  CStaff* staff = this->TargetStaff();
  return staff ? staff->FindLongChunkData(this->m_targetIds[kSpannerLevel]) : nullptr;
}

// The current flag is taken as the old value, so the operation has to be built before the spanner
// is changed; the same holds for the other value operations below.
COpHideLongChunk::COpHideLongChunk(CLongChunkData* spanner, bool hidden)
    : TSpannerValueAtom(spanner, spanner && spanner->IsHidden(), hidden) {}

bool COpHideLongChunk::Set(bool hidden) {
  CLongChunkData* spanner = Spanner();
  if (!spanner) return false;
  spanner->SetHidden(hidden);
  return true;
}

COpLongChunkBasePitchEx::COpLongChunkBasePitchEx(CLongChunkData* spanner, uint32_t word)
    : TSpannerValueAtom(spanner, spanner ? spanner->GetBasePitch() : 0, word) {
  // The merge key lets a run of changes, as in a drag, fold into one undo step.
  SetMergeKey(nv::kMergeBasePitch);
}

bool COpLongChunkBasePitchEx::Set(uint32_t word) {
  CLongChunkData* spanner = Spanner();
  if (!spanner) return false;
  spanner->SetBasePitch(word);
  return true;
}

// The old word is read from the same end that Set will write; a missing beam gives 0.
COpBeamPitchEx::COpBeamPitchEx(CBeamChunkData* beam, bool start, uint32_t word)
    : TSpannerValueAtom(beam,
                        !beam   ? 0
                        : start ? beam->GetStartPitch()
                                : beam->GetEndPitch(),
                        word),
      m_start(start) {
  // The key is shared with COpArcChangePoint; within this class SameSelector keeps the start and
  // the end of a beam from folding together.
  SetMergeKey(nv::kMergePointPosition);
}

bool COpBeamPitchEx::Set(uint32_t word) {
  // The id could lead to a spanner of another kind, so the cast is checked and a mismatch fails
  // like a missing spanner.
  auto* beam = dynamic_cast<CBeamChunkData*>(Spanner());
  if (!beam) return false;
  if (m_start)
    beam->SetStartPitch(word);
  else
    beam->SetEndPitch(word);
  return true;
}

// The base is built before m_index, so the old height is read with the parameter and not with the
// member.
COpTupletParam::COpTupletParam(CTupletChunkData* tuplet, int index, uint32_t word)
    : TSpannerValueAtom(tuplet, tuplet ? tuplet->GetBracketPitch(index) : 0, word),
      m_index(index) {}

bool COpTupletParam::Set(uint32_t word) {
  auto* tuplet = dynamic_cast<CTupletChunkData*>(Spanner());
  if (!tuplet) return false;
  tuplet->SetBracketPitch(m_index, word);
  return true;
}

// Old and new ratio are held whole. Changing a tuplet from 3 in the time of 2 to 5 in the time of
// 4 and undoing it brings back 3, 2 and the old label in a single SetRatio call.
COpTupletSetData::COpTupletSetData(CTupletChunkData* tuplet, int32_t count, int32_t inTheTimeOf,
                                   const std::string& label)
    : TSpannerValueAtom(tuplet,
                        tuplet ? TTupletRatioValue{tuplet->GetCount(), tuplet->GetInTheTimeOf(),
                                                   tuplet->GetLabel()}
                               : TTupletRatioValue{},
                        TTupletRatioValue{count, inTheTimeOf, label}) {}

bool COpTupletSetData::Set(const TTupletRatioValue& value) {
  auto* tuplet = dynamic_cast<CTupletChunkData*>(Spanner());
  if (!tuplet) return false;
  tuplet->SetRatio(value.count, value.inTheTimeOf, value.label);
  return true;
}

// The index is kept beside the value because the path names just the spanner; SameSelector
// compares it so that changes of different parameters stay separate steps.
COpLongChunkProperty::COpLongChunkProperty(CLongChunkData* spanner, int index, int32_t value)
    : TSpannerValueAtom(spanner, spanner ? spanner->GetParam(index) : 0, value), m_index(index) {
  SetMergeKey(nv::kMergeLongChunkProperty);
}

bool COpLongChunkProperty::Set(int32_t value) {
  CLongChunkData* spanner = Spanner();
  if (!spanner) return false;
  spanner->SetParam(m_index, value);
  return true;
}

// -1 stands in as the old voice when there is no spanner.
COpLongChunkVoice::COpLongChunkVoice(CLongChunkData* spanner, int32_t voice)
    : TSpannerValueAtom(spanner, spanner ? spanner->GetVoice() : -1, voice) {}

bool COpLongChunkVoice::Set(int32_t voice) {
  CLongChunkData* spanner = Spanner();
  if (!spanner) return false;
  spanner->SetVoice(voice);
  // Which elements are covered depends on the voice, so they are collected after it is set; the
  // other order would gather those of the old voice.
  spanner->CollectCovered();
  return true;
}

COpArcChangePoint::COpArcChangePoint(CArcChunkData* arc, int index, int32_t x, int32_t y)
    : TSpannerValueAtom(arc, arc ? arc->GetPoint(index) : std::pair<int32_t, int32_t>{}, {x, y}),
      m_index(index) {
  SetMergeKey(nv::kMergePointPosition);
}

bool COpArcChangePoint::Set(const std::pair<int32_t, int32_t>& point) {
  auto* arc = dynamic_cast<CArcChunkData*>(Spanner());
  // Valid indices run from 0 to kPointCount - 1; outside that range nothing is written and the
  // operation fails.
  if (!arc || m_index < 0 || m_index >= CArcChunkData::kPointCount) return false;
  arc->SetPoint(m_index, point.first, point.second);
  return true;
}

// The slur reports whether the extension is off, while the pair holds whether it is on, hence the
// negation. A slur at 50 percent with the extension off is stored as {50, false}, and undo hands
// exactly that to SetPlaybackExtension.
COpSlurExtendDurationValue::COpSlurExtendDurationValue(CSlurChunkData* slur, int32_t percentage,
                                                       bool on)
    : TSpannerValueAtom(slur,
                        slur ? std::pair{slur->GetExtensionPercent(), !slur->IsExtensionOff()}
                             : std::pair<int32_t, bool>{},
                        {percentage, on}) {}

bool COpSlurExtendDurationValue::Set(const std::pair<int32_t, bool>& value) {
  auto* slur = dynamic_cast<CSlurChunkData*>(Spanner());
  if (!slur) return false;
  slur->SetPlaybackExtension(value.first, value.second);
  return true;
}

// Both velocities travel as a pair, so undo restores the two ends together even if just one was
// altered.
COpDynamicsBeginEndVelocity::COpDynamicsBeginEndVelocity(CDynamicsChunkData* spanner, int32_t begin,
                                                         int32_t end)
    : TSpannerValueAtom(spanner,
                        spanner ? std::pair{spanner->GetBeginVelocity(), spanner->GetEndVelocity()}
                                : std::pair<int32_t, int32_t>{},
                        {begin, end}) {}

bool COpDynamicsBeginEndVelocity::Set(const std::pair<int32_t, int32_t>& velocities) {
  auto* spanner = dynamic_cast<CDynamicsChunkData*>(Spanner());
  if (!spanner) return false;
  spanner->SetBeginVelocity(velocities.first);
  spanner->SetEndVelocity(velocities.second);
  return true;
}

// Works like COpDynamicsBeginEndVelocity, with the tempi of a gradual tempo change in the pair.
COpAccelBeginEndValues::COpAccelBeginEndValues(CTempoChunkData* spanner, int32_t begin, int32_t end)
    : TSpannerValueAtom(spanner,
                        spanner ? std::pair{spanner->GetBeginTempo(), spanner->GetEndTempo()}
                                : std::pair<int32_t, int32_t>{},
                        {begin, end}) {}

bool COpAccelBeginEndValues::Set(const std::pair<int32_t, int32_t>& tempi) {
  auto* spanner = dynamic_cast<CTempoChunkData*>(Spanner());
  if (!spanner) return false;
  spanner->SetBeginTempo(tempi.first);
  spanner->SetEndTempo(tempi.second);
  return true;
}

// The whole stored value is saved, since undo could not bring back bits that a narrower reading
// had left out.
COpTrillChangeValue::COpTrillChangeValue(CTrillChunkData* trill, int32_t value)
    : TSpannerValueAtom(trill, trill ? trill->GetStoredValue() : 0, value) {}

bool COpTrillChangeValue::Set(int32_t value) {
  auto* trill = dynamic_cast<CTrillChunkData*>(Spanner());
  if (!trill) return false;
  trill->SetValue(value);
  return true;
}

COpTrillChangeAccdt::COpTrillChangeAccdt(CTrillChunkData* trill, uint8_t accidental)
    : TSpannerValueAtom(trill, trill ? trill->GetAccidental() : uint8_t{0}, accidental) {}

bool COpTrillChangeAccdt::Set(uint8_t accidental) {
  auto* trill = dynamic_cast<CTrillChunkData*>(Spanner());
  if (!trill) return false;
  trill->SetAccidental(accidental);
  return true;
}

// ---------------------------------------------------------------- change of staff

COpLongChunkChangeStaff::COpLongChunkChangeStaff(CLongChunkData* spanner, CStaff* destination) {
  SetPathFromStaff(spanner ? spanner->GetStaff() : nullptr, m_targetIds, m_targets);
  m_targetIds[kSpannerLevel] = spanner ? spanner->GetId() : 0;
  // The second path ends at the staff. The destination index stays -1 here, so a fresh move
  // appends the spanner to the new staff's list.
  SetPathFromStaff(destination, m_destinationIds, m_destination);
}

// Used by Invert: just ids are at hand, and Execute resolves both paths.
COpLongChunkChangeStaff::COpLongChunkChangeStaff(CScore* score, const IdPath& ids,
                                                 const IdPath& destination, int destinationIndex)
    : m_destinationIds(destination), m_destinationIndex(destinationIndex) {
  SetScore(score);
  m_targetIds = ids;
}

// Both ends are resolved and checked before anything is touched, so a false return leaves both
// lists as they were. A move to the same staff is refused.
bool COpLongChunkChangeStaff::Execute() {
  if (!EnsureResolved()) return false;
  if (!Resolve(GetScore(), m_destinationIds, m_destination, 0)) return false;
  CStaff* source = TargetStaff();
  // Level 2 of a path is the staff.
  auto* destination = static_cast<CStaff*>(m_destination[2]);
  CLongChunkData* spanner =
      source ? source->FindLongChunkData(m_targetIds[kSpannerLevel]) : nullptr;
  if (!spanner || !destination || destination == source) return false;
  // The index has to be read while the spanner is still listed; after the removal its place would
  // be lost.
  m_sourceIndex = source->FindSpannerIndex(spanner);
  // Removal takes the spanner off the list without deleting it, and the very same object goes into
  // the other staff, so pointers to it stay valid.
  source->RemoveSpanner(spanner);
  destination->InsertSpannerAt(m_destinationIndex, spanner);
  return true;
}

// The paths change places and the spanner's id moves to the one that is now the source. A spanner
// taken from index 2 of staff A and appended to staff B gets an inverse that looks in B and
// inserts at index 2 of A. Before Execute has run, m_sourceIndex is still -1 and the inverse would
// append.
std::unique_ptr<COperation> COpLongChunkChangeStaff::Invert() {
  IdPath moved = m_destinationIds;
  moved[kSpannerLevel] = m_targetIds[kSpannerLevel];
  IdPath back = m_targetIds;
  back[kSpannerLevel] = 0;
  return std::make_unique<COpLongChunkChangeStaff>(GetScore(), moved, back, m_sourceIndex);
}

// ---------------------------------------------------------------- create and delete

COpLongChunkCreate::COpLongChunkCreate(CStaff* staff, ChunkTag tag, ObjectId id, int32_t kind)
    : m_recipe{tag, kind} {
  // The recipe's index is left at -1, so a newly made spanner goes to the end of the list.
  SetPathFromStaff(staff, m_targetIds, m_targets);
  m_targetIds[kSpannerLevel] = id;
}

// Used by COpLongChunkDel::Invert, whose recipe carries the old place in the list.
COpLongChunkCreate::COpLongChunkCreate(CScore* score, const IdPath& ids,
                                       const TSpannerRecipe& recipe)
    : m_recipe(recipe) {
  SetScore(score);
  m_targetIds = ids;
}

bool COpLongChunkCreate::Execute() {
  if (!EnsureResolved() || !TargetStaff()) return false;
  // An object of that id is never doubled.
  if (TargetStaff()->FindLongChunkData(m_targetIds[kSpannerLevel])) return false;
  return CreateLongChunkData(TargetStaff(), m_recipe.tag, m_targetIds[kSpannerLevel], m_recipe.kind,
                             m_recipe.index);
}

// The recipe passes through the deletion untouched, so redoing the creation gives the same tag,
// kind and index.
std::unique_ptr<COperation> COpLongChunkCreate::Invert() {
  return std::make_unique<COpLongChunkDel>(GetScore(), m_targetIds, m_recipe);
}

// The recipe is read from the live spanner now, because Execute destroys it. The index is
// therefore the place at construction time, not at the time of the run.
COpLongChunkDel::COpLongChunkDel(CLongChunkData* spanner)
    : m_recipe{
          spanner ? spanner->GetTag() : 0, spanner ? spanner->GetKind() : 0,
          spanner && spanner->GetStaff() ? spanner->GetStaff()->FindSpannerIndex(spanner) : -1} {
  SetPathFromStaff(spanner ? spanner->GetStaff() : nullptr, m_targetIds, m_targets);
  m_targetIds[kSpannerLevel] = spanner ? spanner->GetId() : 0;
}

COpLongChunkDel::COpLongChunkDel(CScore* score, const IdPath& ids, const TSpannerRecipe& recipe)
    : m_recipe(recipe) {
  SetScore(score);
  m_targetIds = ids;
}

bool COpLongChunkDel::Execute() {
  if (!EnsureResolved() || !TargetStaff()) return false;
  // When the id is not found, null is passed on and the result is still true; a staff that cannot
  // be resolved gives false.
  return DeleteLongChunkData(TargetStaff()->FindLongChunkData(m_targetIds[kSpannerLevel]));
}

// Tag, kind, id and place come back, nothing more. Settings, markers and joined objects are not in
// the recipe, so they need operations of their own that are undone after this one.
std::unique_ptr<COperation> COpLongChunkDel::Invert() {
  return std::make_unique<COpLongChunkCreate>(GetScore(), m_targetIds, m_recipe);
}

// ---------------------------------------------------------------- markers

COpLongChunkEndCreate::COpLongChunkEndCreate(CLongChunkData* spanner, CMeasure* measure,
                                             ChunkTag tag, ObjectId id, MeasurePos position)
    : m_recipe{tag, position, spanner ? spanner->GetId() : 0} {
  // The marker does not exist yet: its id is written into the path, and Execute needs no more than
  // the measure to be found.
  SetPathFromMeasure(measure, m_targetIds, m_targets);
  m_targetIds[kMarkerLevel] = id;
  SetTargetLevel(kMarkerSpannerLevel, spanner);
}

COpLongChunkEndCreate::COpLongChunkEndCreate(CScore* score, const IdPath& ids,
                                             const TMarkerRecipe& recipe)
    : m_recipe(recipe) {
  SetScore(score);
  m_targetIds = ids;
  // The spanner's id from the recipe overwrites level 5, so path and recipe agree whatever the
  // caller's path held there.
  m_targetIds[kMarkerSpannerLevel] = recipe.spannerId;
}

bool COpLongChunkEndCreate::Execute() {
  if (!EnsureResolved() || !TargetMeasure()) return false;
  CMeasure* measure = TargetMeasure();
  const ObjectId id = m_targetIds[kMarkerLevel];
  // The checks for a taken id and for the spanner come before the marker is allocated, so failing
  // there leaves nothing to clean up.
  if (measure->FindChunkById(id)) return false;
  // The search widens to the whole part because a spanner can be owned by another staff than its
  // markers, for instance after COpLongChunkChangeStaff.
  CLongChunkData* spanner = FindSpannerInPart(TargetPart(), TargetStaff(), m_recipe.spannerId);
  if (!spanner) return false;
  auto* marker = new CLongChunkEnd(id, m_recipe.tag);
  marker->SetPosition(m_recipe.position);
  marker->AttachToMeasure(measure);
  spanner->AttachEnd(marker);
  // AttachEnd returns nothing that is used here; the marker's own link tells whether the spanner
  // took it. If not, the marker is taken out of the measure and deleted, and must not be used
  // afterwards.
  if (marker->GetData() != spanner) {
    // A tag of another family: the spanner does not take it.
    marker->DetachFromMeasure(measure, true, nullptr);
    return false;
  }
  // A fresh marker has rank -1 and stays behind the chunks at its position; one restored by undo
  // returns to the rank COpLongChunkEndDel recorded. The marker must already be in the measure for
  // this.
  RestoreMeasureChunkRank(measure, id, m_recipe.rank);
  spanner->RebuildSegments();
  return true;
}

std::unique_ptr<COperation> COpLongChunkEndCreate::Invert() {
  return std::make_unique<COpLongChunkEndDel>(GetScore(), m_targetIds, m_recipe);
}

// Tag, position and spanner id are copied while the marker is alive; the rank waits until Execute.
COpLongChunkEndDel::COpLongChunkEndDel(CLongChunkEnd* marker)
    : m_recipe{marker ? marker->GetTag() : 0, marker ? marker->GetPosition() : 0,
               marker && marker->GetData() ? marker->GetData()->GetId() : 0} {
  SetPathFromMeasureChunk(marker, m_targetIds, m_targets);
  m_targetIds[kMarkerSpannerLevel] = m_recipe.spannerId;
  // The path is resolved one level below the measure, down to the marker; the spanner id at level
  // 5 is carried along but not looked up as a chunk.
  SetDepth(kMarkerDepth);
}

COpLongChunkEndDel::COpLongChunkEndDel(CScore* score, const IdPath& ids,
                                       const TMarkerRecipe& recipe)
    : m_recipe(recipe) {
  SetTargetPath(score, ids, kMarkerDepth);
}

bool COpLongChunkEndDel::Execute() {
  if (!EnsureResolved()) return false;
  CChunk* chunk = TargetChunk(kMarkerLevel);
  // The id might belong to another kind of chunk, and this test is what makes the static_cast
  // below valid.
  if (!chunk || !chunk->IsLongChunkEnd()) return false;
  auto* marker = static_cast<CLongChunkEnd*>(chunk);
  // Spanner and measure are fetched first because the detaching below deletes the marker.
  CLongChunkData* spanner = marker->GetData();
  CMeasure* measure = marker->GetMeasure();
  if (!measure) return false;
  // The rank can be read only while the marker stands in the measure, and it is taken at each run
  // so that undo matches the latest order.
  m_recipe.rank = RankOfMeasureChunk(marker);
  marker->DetachFromMeasure(measure, true, nullptr);
  // The rebuild comes after the marker is gone, so the segments no longer count it; a marker
  // without a spanner needs none.
  if (spanner) spanner->RebuildSegments();
  return true;
}

std::unique_ptr<COperation> COpLongChunkEndDel::Invert() {
  IdPath ids = m_targetIds;
  return std::make_unique<COpLongChunkEndCreate>(GetScore(), ids, m_recipe);
}

// ---------------------------------------------------------------- attached objects

COpLongChunkAssociate::COpLongChunkAssociate(CLongChunkData* spanner, CScoreObject* object)
    : m_spannerId(spanner ? spanner->GetId() : 0) {
  // The path is filled from the object upwards: note head at level 6, its stem at 5, the stem's
  // event at 4, then the measure. Depth counts the levels below the measure and is fixed by the
  // object passed in: 3 for a note head, 2 for a stem, 1 for an event or pedal step. The later
  // steps leave a depth already set alone.
  int depth = 0;
  if (object && object->GetTag() == tags::kNote) {
    SetTargetLevel(6, object);
    depth = 3;
    object = static_cast<CNoteChunk*>(object)->GetStem();
  }
  if (auto* stem = dynamic_cast<CStemChunk*>(object)) {
    SetTargetLevel(5, stem);
    if (depth == 0) depth = 2;
    object = stem->GetVe();
  }
  if (auto* chunk = dynamic_cast<CMeasureChunk*>(object)) {
    // A vertical event or a pedal step: the measure's chunk.
    if (depth == 0) depth = 1;
    SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  }
  SetDepth(depth);
}

COpLongChunkAssociate::COpLongChunkAssociate(CScore* score, const IdPath& ids, ObjectId spannerId)
    : m_spannerId(spannerId) {
  // The depth is worked out again from the deepest id present: a nonzero level 6 gives 3,
  // otherwise a nonzero level 5 gives 2, otherwise 1.
  SetTargetPath(score, ids, ids[6] ? 3 : ids[5] ? 2 : 1);
}

// The spanner is searched in the staff of the object's measure, not in the whole part as for
// markers. On false, the spanner may already be filled in while the object is null.
bool COpLongChunkAssociate::Find(CLongChunkData*& spanner, CScoreObject*& object) {
  if (!EnsureResolved() || !TargetStaff()) return false;
  spanner = TargetStaff()->FindLongChunkData(m_spannerId);
  if (!spanner) return false;
  const ChunkTag tag = spanner->GetTag();
  // The spanner's kind decides which level of the path is the object: stems for beams and
  // tremolos, note heads for glissandi and ties, the measure's own chunk for pedals. Other kinds
  // get -1 and so no object.
  const int level = tag == MakeTag("bea-") || tag == MakeTag("tre-") ? 5
                    : tag == MakeTag("gli-") || tag == kTieTag       ? 6
                    : tag == MakeTag("ped-")                         ? 4
                                                                     : -1;
  object = level < 0 ? nullptr : TargetChunk(level);
  return object != nullptr;
}

bool COpLongChunkAssociate::Execute() {
  CLongChunkData* spanner = nullptr;
  CScoreObject* object = nullptr;
  // The order matters: Find fills in both pointers, and the join runs only if it succeeded.
  return Find(spanner, object) && AttachToLongChunk(spanner, object);
}

// Ids and spanner id are enough for the opposite operation, because neither joining nor parting
// changes the object's path.
std::unique_ptr<COperation> COpLongChunkAssociate::Invert() {
  return std::make_unique<COpLongChunkDeassociate>(GetScore(), m_targetIds, m_spannerId);
}

// Inherits the constructors and Find from the joining operation, so both address the object in the
// same way and differ just in the last call.
bool COpLongChunkDeassociate::Execute() {
  CLongChunkData* spanner = nullptr;
  CScoreObject* object = nullptr;
  return Find(spanner, object) && DetachFromLongChunk(spanner, object);
}

std::unique_ptr<COperation> COpLongChunkDeassociate::Invert() {
  return std::make_unique<COpLongChunkAssociate>(GetScore(), m_targetIds, m_spannerId);
}
