/*
 * Keeps a beam's stems in time order with the heights of its line at both ends, and derives voice,
 * visibility, extent and segments from them. Stem and beam are linked both ways, so linking and
 * unlinking call back and forth until both sides agree, and the order of steps there matters.
 * RebuildSegments sorts the stems and renews the segments; LayoutSegments later puts the stem ends
 * on the line and computes the bar levels. Edits run as operations through the COperationManager,
 * and AlignStems sets the heights and lays out again.
 */
#include "notation/beam_chunk_data.h"

#include <algorithm>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/paste_options.h"
#include "model/staff.h"
#include "notation/beam_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

// Where a stem stands in time: the bar of its event, then the position.
std::pair<int, MeasurePos> BeamTimeKey(const CStemChunk* stem) {
  const CVerticalEventChunk* event = stem ? stem->GetVe() : nullptr;
  const CMeasure* measure = event ? event->GetMeasure() : nullptr;
  // A stem without a measure gets bar -1. Pairs compare by bar first and by position only within
  // the same bar.
  return {measure ? measure->GetBarIndex() : -1, event ? event->GetPosition() : 0};
}

// Swaps only the placement bits: word 0x08801000 with a source of 0x20000100 becomes 0x20801000.
uint32_t WithBeamPlacementOf(uint32_t word, uint32_t placementSource) {
  return (word & ~CBeamChunkData::kPlacementBits) |
         (placementSource & CBeamChunkData::kPlacementBits);
}

}  // namespace

CBeamChunkData::CBeamChunkData(ObjectId id) : CLongChunkData(MakeTag("bea-"), id) {}

CBeamChunkData::~CBeamChunkData() {
  // Released without rebuilding: the base deletes the segments.
  ReleaseStems();
}

void CBeamChunkData::ReleaseStems() {
  // The list is copied and emptied before any stem is unlinked. A call that comes back to
  // RemoveStem then finds nothing and starts no rebuild.
  const std::vector<CStemChunk*> stems = m_stems;
  m_stems.clear();
  for (CStemChunk* stem : stems) {
    if (CBeamChunk* segment = stem->GetBeamSegment()) segment->RemoveStem(stem);
    if (stem->GetBeam() == this) stem->SetBeam(nullptr);
  }
}

CStemChunk* CBeamChunkData::GetNextStem(const CStemChunk* stem) const {
  const auto at = std::find(m_stems.begin(), m_stems.end(), stem);
  // The end is tested first, because at + 1 may not be formed from end().
  return at == m_stems.end() || at + 1 == m_stems.end() ? nullptr : *(at + 1);
}

CStemChunk* CBeamChunkData::GetPrevStem(const CStemChunk* stem) const {
  const auto at = std::find(m_stems.begin(), m_stems.end(), stem);
  return at == m_stems.end() || at == m_stems.begin() ? nullptr : *(at - 1);
}

void CBeamChunkData::AddStem(CStemChunk* stem) {
  if (!stem) return;
  // A stem not yet pointing at this beam is given the link first; its
  // SetBeam calls back here, and that call appends it, so it comes in once.
  if (stem->GetBeam() != this) {
    stem->SetBeam(this);
    return;
  }
  if (std::find(m_stems.begin(), m_stems.end(), stem) != m_stems.end()) return;
  m_stems.push_back(stem);
  RebuildSegments();
}

void CBeamChunkData::AdoptLoadedStem(CStemChunk* stem) {
  // The stem must already point at this beam. Nothing is sorted here, since AfterLoad does that
  // once the stems have joined.
  if (stem && stem->GetBeam() == this &&
      std::find(m_stems.begin(), m_stems.end(), stem) == m_stems.end())
    m_stems.push_back(stem);
}

void CBeamChunkData::RemoveStem(CStemChunk* stem) {
  const auto at = std::find(m_stems.begin(), m_stems.end(), stem);
  if (at == m_stems.end()) return;
  m_stems.erase(at);
  // Unlisted first, so that the stem's own unlinking ends here.
  if (stem->GetBeam() == this) stem->SetBeam(nullptr);
  RebuildSegments();
}

// Works for a stem that is not listed too. Its own pointer to the beam is left alone.
void CBeamChunkData::ForgetStem(CStemChunk* stem) {
  m_stems.erase(std::remove(m_stems.begin(), m_stems.end(), stem), m_stems.end());
  if (CBeamChunk* segment = stem ? stem->GetBeamSegment() : nullptr) segment->RemoveStem(stem);
}

void CBeamChunkData::AssociateStemWithUndo(COperationManager& manager, CStemChunk* stem) {
  if (stem) manager.Apply(new COpLongChunkAssociate(this, stem));
}

void CBeamChunkData::SortStems() {
  if (m_stems.size() < 2) return;
  // The stable sort keeps stems with the same bar and position in the order they already had.
  std::stable_sort(m_stems.begin(), m_stems.end(), [](const CStemChunk* a, const CStemChunk* b) {
    return BeamTimeKey(a) < BeamTimeKey(b);
  });
}

void CBeamChunkData::SetStartPitch(uint32_t word) {
  m_startHeight = word;
  m_endHeight = WithBeamPlacementOf(m_endHeight, word);
}

void CBeamChunkData::SetEndPitch(uint32_t word) {
  m_endHeight = word;
  m_startHeight = WithBeamPlacementOf(m_startHeight, word);
}

void CBeamChunkData::SetStartPitchWithUndo(COperationManager& manager, uint32_t word) {
  // The flag picks the end of the beam: true for the start height, false for the end height.
  manager.Apply(new COpBeamPitchEx(this, true, word));
}

void CBeamChunkData::SetEndPitchWithUndo(COperationManager& manager, uint32_t word) {
  manager.Apply(new COpBeamPitchEx(this, false, word));
}

int32_t CBeamChunkData::GetVoice() const {
  const CStemChunk* first = GetFirstStem();
  return first ? first->GetVoice() : -1;
}

bool CBeamChunkData::IsHidden() const {
  const CStemChunk* first = GetFirstStem();
  return !first || first->IsHidden();
}

bool CBeamChunkData::IsGrace() const {
  const CStemChunk* first = GetFirstStem();
  return first && first->IsGrace();
}

// With a history the beam is removed by an operation that can be undone; without one it is deleted
// at once. Callers must therefore not touch the beam after this call.
bool CBeamChunkData::DeleteWithUndo(COperationManager& manager) {
  const bool history = manager.GetHistory() != nullptr;
  // Undone last, after the stems are back: the heights as they are now.
  if (history) {
    manager.Add(new COpBeamPitchEx(this, true, m_startHeight));
    manager.Add(new COpBeamPitchEx(this, false, m_endHeight));
  }
  // Works on a copy, because each step takes a stem out of m_stems.
  const std::vector<CStemChunk*> stems = m_stems;
  for (CStemChunk* stem : stems) manager.Apply(new COpLongChunkDeassociate(this, stem));
  if (history) return manager.Add(new COpLongChunkDel(this));
  return DeleteLongChunkData(this);
}

void CBeamChunkData::MirrorPitchesWithUndo(COperationManager& manager) {
  const CStemChunk* first = GetFirstStem();
  const CStemChunk* last = GetLastStem();
  if (!first) return;
  // Pitches count steps and heights count 256 to a step. With heads from 6 to 10 and a height of
  // 13 * 256, the result is 16 * 256 - 13 * 256 = 3 * 256: five steps above the middle becomes
  // five below.
  const auto mirrored = [](const CStemChunk* stem, uint32_t height) {
    return (stem->GetTopPitch() + stem->GetBottomPitch()) * 256 - height;
  };
  // Both values are computed before either is set, because setting one height also changes the
  // placement bits of the other.
  const uint32_t start = mirrored(first, m_startHeight);
  const uint32_t end = mirrored(last, m_endHeight);
  SetStartPitchWithUndo(manager, start);
  SetEndPitchWithUndo(manager, end);
}

namespace {

// Moves the beam's stems one at a time, from its end (or front) until the
// given stem stands there, to a new beam of the stem's staff.
void SplitBeamAt(COperationManager& manager, CBeamChunkData& beam, CStemChunk* stem, bool fromEnd) {
  // A reference to the live list, not a copy: front() and back() below show the next stem as soon
  // as one has moved.
  const auto& stems = beam.GetStems();
  if (!stem || std::find(stems.begin(), stems.end(), stem) == stems.end()) return;
  // The stem already stands at that end, so nothing would move and no empty beam is made.
  if ((fromEnd ? stems.back() : stems.front()) == stem) return;
  const CMeasure* measure = stem->GetVe() ? stem->GetVe()->GetMeasure() : nullptr;
  CBeamChunkData* split = CreateBeamWithUndo(manager, measure ? measure->GetStaff() : nullptr);
  if (!split) return;
  // Splitting A B C D after B moves D and then C, which leaves A B here. The given stem itself
  // stays in this beam.
  while (!stems.empty() && (fromEnd ? stems.back() : stems.front()) != stem) {
    CStemChunk* moving = fromEnd ? stems.back() : stems.front();
    manager.Apply(new COpLongChunkDeassociate(&beam, moving));
    manager.Apply(new COpLongChunkAssociate(split, moving));
    // A stem the atoms could not move would be met again.
    if ((fromEnd ? stems.back() : stems.front()) == moving) return;
  }
  // Both beams now have a different stem at one end, so the heights of both are set anew.
  split->AlignStems(manager);
  beam.AlignStems(manager);
}

}  // namespace

void CBeamChunkData::SplitAfterWithUndo(COperationManager& manager, CStemChunk* stem) {
  SplitBeamAt(manager, *this, stem, true);
}

void CBeamChunkData::SplitBeforeWithUndo(COperationManager& manager, CStemChunk* stem) {
  SplitBeamAt(manager, *this, stem, false);
}

void CBeamChunkData::MergeFromWithUndo(COperationManager& manager, CBeamChunkData* other) {
  if (!other || other == this) return;
  // Takes the front stem each time, since the other list shrinks with every move. An early return
  // leaves the other beam in place with the stems it still has.
  while (CStemChunk* moving = other->GetFirstStem()) {
    manager.Apply(new COpLongChunkDeassociate(other, moving));
    manager.Apply(new COpLongChunkAssociate(this, moving));
    // A stem the atoms could not move would be met again.
    if (other->GetFirstStem() == moving) return;
  }
  // The other beam must not be used after this. This beam's heights are not realigned here; that
  // is left to the caller.
  other->DeleteWithUndo(manager);
}

void CBeamChunkData::WriteBody(CVazWriter& writer) const {
  // ReadBody takes the fields in this same order: base body, stem ids, start height, end height.
  // Changing one side alone would break saved scores.
  CLongChunkData::WriteBody(writer);
  std::vector<ObjectId> ids;
  ids.reserve(m_stems.size());
  for (const CStemChunk* stem : m_stems) ids.push_back(stem->GetId());
  writer.WriteIdList(ids);
  writer.WriteU32(m_startHeight);
  writer.WriteU32(m_endHeight);
}

void CBeamChunkData::ReadBody(CVazReader& reader) {
  CLongChunkData::ReadBody(reader);
  // The ids are only kept as references here. Link passes over the stems among them, and m_stems
  // is filled through AdoptLoadedStem.
  reader.ReadIdList(m_refGroups[kExtraGroup]);
  m_startHeight = reader.ReadU32();
  m_endHeight = reader.ReadU32();
}

void CBeamChunkData::Link(CScoreObject* target) {
  // The stem links its own beam from its body and joins it once it is
  // owned: a stem only this list names may be dropped by the load.
  if (target->GetTag() == tags::kStem) return;
  CLongChunkData::Link(target);
}

void CBeamChunkData::ForgetLinks() {
  // The stems are let go while the list is still known; only then does the base drop its links.
  ReleaseStems();
  CLongChunkData::ForgetLinks();
}

bool CBeamChunkData::IsBelow() const {
  const CStemChunk* first = GetFirstStem();
  // A stem height of exactly 0 counts as below.
  return first && first->GetStemHeight() <= 0;
}

bool CBeamChunkData::IsCopyMarked() const {
  return std::count_if(m_stems.begin(), m_stems.end(),
                       [](const CStemChunk* stem) { return stem->IsCopyMarked(); }) >= 2;
}

// ---------------------------------------------------------------- layout

CLongChunk* CBeamChunkData::CreateSegment(ObjectId id) {
  return new CBeamChunk(id, this);
}

namespace {

CMeasure* MeasureOfStem(const CStemChunk* stem) {
  const CVerticalEventChunk* event = stem ? stem->GetVe() : nullptr;
  return event ? event->GetMeasure() : nullptr;
}

}  // namespace

// The first and last spanned measures are right only while m_stems is in time order.
CMeasure* CBeamChunkData::GetFirstSpannedMeasure() const {
  return MeasureOfStem(GetFirstStem());
}
CMeasure* CBeamChunkData::GetLastSpannedMeasure() const {
  return MeasureOfStem(GetLastStem());
}

int32_t CBeamChunkData::GetStartX() const {
  return GetFirstStem() ? GetFirstStem()->GetStemX(-1) : 0;
}

int32_t CBeamChunkData::GetEndX() const {
  return GetLastStem() ? GetLastStem()->GetStemX(-1) : 0;
}

void CBeamChunkData::RebuildSegments() {
  // Must come first: the range of measures is read from the first and last stem of the sorted
  // list.
  SortStems();
  // No layout here: a stem keeps its own end until the beam is aligned or
  // laid out, so that aligning a group just beamed starts from the stems'
  // own lengths rather than from the line of a beam not yet placed.
  RebuildSegmentList();
  FlushMidiTrack();
}

void CBeamChunkData::DistributeStems() {
  std::vector<CBeamChunk*> segments;
  for (CLongChunk* segment : GetSegments()) {
    segments.push_back(static_cast<CBeamChunk*>(segment));
    // All segments are emptied before any is filled, so a stem that changed measure is not left in
    // its old one.
    segments.back()->ClearStems();
  }
  auto stem = m_stems.begin();
  // Walks both lists once, side by side, which needs both in time order. With segments for
  // measures 1, 2 and 3 and stems in 1, 1 and 3, the second segment is passed over and stays
  // empty. A stem out of order would find its segment already passed.
  for (auto segment = segments.begin(); segment != segments.end() && stem != m_stems.end();) {
    if (MeasureOfStem(*stem) == (*segment)->GetMeasure()) {
      (*segment)->AddStem(*stem);
      ++stem;
    } else {
      ++segment;
    }
  }
}

void CBeamChunkData::LayoutSegments() {
  if (GetSegments().empty()) return;
  // The base goes first, because SetStemEnds divides by the total width that this pass stores.
  CLongChunkData::LayoutSegments();
  // These ends are read before SetStemEnds gives the stems their places on the beam line.
  const CStemChunk* first = GetFirstStem();
  const CStemChunk* last = GetLastStem();
  if (first && last) {
    m_firstEnd = first->GetStemEnd();
    m_endDifference = SaturateToInt32(int64_t{last->GetStemEnd()} - m_firstEnd);
  }
  for (CLongChunk* segment : GetSegments()) static_cast<CBeamChunk*>(segment)->SetStemEnds();
  // Comes after the base layout, since ComputeLevels uses the extents of the segments.
  UpdateSegmentLevels();
}

// Looks past empty measures for the nearest stem on each side. With stems a b, none, and c in
// three segments, the middle one gets b and c and so can carry their shared bars through.
void CBeamChunkData::UpdateSegmentLevels() {
  const auto& segments = GetSegments();
  const auto stemsOf = [&](size_t i) -> const std::vector<CStemChunk*>& {
    return static_cast<const CBeamChunk*>(segments[i])->GetStems();
  };
  for (size_t i = 0; i < segments.size(); ++i) {
    const CStemChunk* previous = nullptr;
    // The index is unsigned, so it is tested before it is lowered: the loop visits i - 1 down to 0
    // and does not run at all for i = 0.
    for (size_t j = i; j-- > 0 && !previous;)
      if (!stemsOf(j).empty()) previous = stemsOf(j).back();
    const CStemChunk* next = nullptr;
    for (size_t j = i + 1; j < segments.size() && !next; ++j)
      if (!stemsOf(j).empty()) next = stemsOf(j).front();
    static_cast<CBeamChunk*>(segments[i])->ComputeLevels(previous, next);
  }
}

// ---------------------------------------------------------------- edits

namespace {

// A stem points down when it has a stem line and its stored height is
// negative.
bool PointsDown(const CStemChunk& stem) {
  return stem.GetDurationCode() > 2 && stem.GetStoredHeight() < 0;
}

// Gives 1 for up, -1 for down and 0 for a stem without a line. Duration code 4 with a stored
// height of -700 gives -1.
int32_t DirectionOf(const CStemChunk& stem) {
  if (stem.GetDurationCode() <= 2) return 0;
  return (stem.GetStoredHeight() > 0) - (stem.GetStoredHeight() < 0);
}

// The end away from the heads. A stem without a line counts as pointing up here and gives its top
// position.
int32_t OuterEnd(const CStemChunk& stem) {
  return PointsDown(stem) ? stem.GetBottomPosition() : stem.GetTopPosition();
}

}  // namespace

void CBeamChunkData::AlignStems(COperationManager& manager) {
  CStemChunk* first = GetFirstStem();
  CStemChunk* last = GetLastStem();
  if (!first || !last) return;
  int32_t a = OuterEnd(*first);
  // Only the last stem is turned to match the first. Its outer end is read afterwards, because the
  // flip moves it to the other side of the heads.
  if (DirectionOf(*first) != DirectionOf(*last)) last->FlipWithUndo(manager, true);
  int32_t c = OuterEnd(*last);
  const bool down = first->GetStoredHeight() <= 0;
  // Every stem limits both ends, not only the one nearest to it. Pointing down with bottom pitches
  // 6 and 4, the limits are 3 * 256 and 1 * 256, so neither end lies above 256. Pointing up, a top
  // pitch of 8 keeps both ends at 11 * 256 or higher.
  for (const CStemChunk* stem : m_stems) {
    if (down) {
      const int32_t e = (static_cast<int32_t>(stem->GetBottomPitch()) - 3) * 256;
      a = std::min(a, e);
      c = std::min(c, e);
    } else {
      const int32_t e = (static_cast<int32_t>(stem->GetTopPitch()) + 3) * 256;
      a = std::max(a, e);
      c = std::max(c, e);
    }
  }
  SetStartPitchWithUndo(manager, static_cast<uint32_t>(a));
  SetEndPitchWithUndo(manager, static_cast<uint32_t>(c));
  // The stem ends and bar levels still belong to the old heights until this runs.
  LayoutSegments();
}

void CBeamChunkData::SetStemsVoiceWithUndo(COperationManager& manager, int32_t voice) {
  // A stem's voice change can call back into the beam. The flag ends that second call, which would
  // otherwise go through all stems again.
  if (m_changingVoice) return;
  m_changingVoice = true;
  // Loops over a copy, so that a change to m_stems during the calls cannot upset the iteration.
  for (CStemChunk* stem : std::vector<CStemChunk*>(m_stems)) stem->SetVoiceWithUndo(manager, voice);
  m_changingVoice = false;
}

void CBeamChunkData::SetStemsPermanentVoiceWithUndo(COperationManager& manager, int32_t voice) {
  // Shares its flag with SetStemsVoiceWithUndo, so a change of either kind also holds off the
  // other.
  if (m_changingVoice) return;
  m_changingVoice = true;
  for (CStemChunk* stem : std::vector<CStemChunk*>(m_stems))
    stem->SetPermanentVoiceWithUndo(manager, voice);
  m_changingVoice = false;
}

void CBeamChunkData::RehomeWithUndo(COperationManager& manager) {
  if (m_stems.empty()) return;
  CStaff* staff = nullptr;
  for (const CStemChunk* stem : m_stems) {
    const CMeasure* measure = MeasureOfStem(stem);
    CStaff* own = measure ? measure->GetStaff() : nullptr;
    // Stems without a staff are passed over until the first one that has a staff. After that, a
    // stem without one differs like a stem on another staff and leads to deletion.
    if (staff && own != staff) {
      DeleteWithUndo(manager);
      // Returns at once, because the beam may no longer exist.
      return;
    }
    staff = own;
  }
  if (staff && staff != GetStaff()) manager.Apply(new COpLongChunkChangeStaff(this, staff));
}

void CBeamChunkData::PasteInto(CStaff& target, COperationManager& manager,
                               const CPasteAssociationsMap* associations,
                               const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter, (void)offset;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(&target, GetTag(), id, 0));
  // The operation does not hand back the new beam, so it is looked up by its id. Null means that
  // it was not created.
  auto* copy = dynamic_cast<CBeamChunkData*>(target.FindLongChunkData(id));
  if (!copy) return;
  for (const CStemChunk* stem : m_stems) {
    // Stems without a pasted counterpart are left out, so the copy may join fewer stems than this
    // beam.
    CScoreObject* pasted = associations ? associations->Find(stem->GetId()) : nullptr;
    if (pasted && pasted->GetTag() == tags::kStem)
      copy->AssociateStemWithUndo(manager, static_cast<CStemChunk*>(pasted));
  }
  const CStemChunk* from = GetFirstStem();
  const CStemChunk* to = copy->GetFirstStem();
  const CNoteChunk* fromHead = from ? from->GetNoteAt(0) : nullptr;
  const CNoteChunk* toHead = to ? to->GetNoteAt(0) : nullptr;
  // Without a head on both sides there is no distance to measure, and the copy keeps the heights
  // it has.
  if (!fromHead || !toHead) return;
  // The placement bits stay those of the copied heights.
  constexpr uint32_t kPitchPlacement = 0x2f0000;
  // The placement bits are masked out, so that only the steps between the heads count. From pitch
  // 10 to 13 the shift is 3 * 256 = 768.
  const int32_t shift = (static_cast<int32_t>(toHead->GetPitch() & ~kPitchPlacement) -
                         static_cast<int32_t>(fromHead->GetPitch() & ~kPitchPlacement)) *
                        256;
  // Both heights move by the same amount, which keeps the slope. A negative shift works as well,
  // because unsigned addition wraps around.
  copy->SetStartPitchWithUndo(manager, m_startHeight + static_cast<uint32_t>(shift));
  copy->SetEndPitchWithUndo(manager, m_endHeight + static_cast<uint32_t>(shift));
}

// The beam starts without stems and with default heights. Callers associate the stems and then set
// or align the heights.
CBeamChunkData* CreateBeamWithUndo(COperationManager& manager, CStaff* staff) {
  if (!staff) return nullptr;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(staff, MakeTag("bea-"), id, 0));
  return dynamic_cast<CBeamChunkData*>(staff->FindLongChunkData(id));
}
