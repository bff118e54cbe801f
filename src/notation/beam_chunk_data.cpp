#include "notation/beam_chunk_data.h"

#include <algorithm>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/staff.h"
#include "model/vaz_reader.h"
#include "model/vaz_writer.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {


// Where a stem stands in time: the bar of its event, then the position.
std::pair<int, MeasurePos> BeamTimeKey(const CStemChunk* stem) {
  const CVerticalEventChunk* event = stem ? stem->GetVe() : nullptr;
  const CMeasure* measure = event ? event->GetMeasure() : nullptr;
  return {measure ? measure->GetBarIndex() : -1, event ? event->GetPosition() : 0};
}

uint32_t WithBeamPlacementOf(uint32_t word, uint32_t placementSource) {
  return (word & ~CBeamChunkData::kPlacementBits) |
         (placementSource & CBeamChunkData::kPlacementBits);
}

}  // namespace

CBeamChunkData::CBeamChunkData(ObjectId id) : CLongChunkData(MakeTag("bea-"), id) {}

CBeamChunkData::~CBeamChunkData() {
  const std::vector<CStemChunk*> stems = m_stems;
  for (CStemChunk* stem : stems) RemoveStem(stem);
}

CStemChunk* CBeamChunkData::GetNextStem(const CStemChunk* stem) const {
  const auto at = std::find(m_stems.begin(), m_stems.end(), stem);
  return at == m_stems.end() || at + 1 == m_stems.end() ? nullptr : *(at + 1);
}

CStemChunk* CBeamChunkData::GetPrevStem(const CStemChunk* stem) const {
  const auto at = std::find(m_stems.begin(), m_stems.end(), stem);
  return at == m_stems.end() || at == m_stems.begin() ? nullptr : *(at - 1);
}

void CBeamChunkData::AddStem(CStemChunk* stem) {
  if (!stem) return;
  // The stem's own link comes back here once it points at this beam.
  if (stem->GetBeam() != this) {
    stem->SetBeam(this);
    return;
  }
  if (std::find(m_stems.begin(), m_stems.end(), stem) == m_stems.end()) m_stems.push_back(stem);
  SortStems();
}

void CBeamChunkData::RemoveStem(CStemChunk* stem) {
  const auto at = std::find(m_stems.begin(), m_stems.end(), stem);
  if (at == m_stems.end()) return;
  m_stems.erase(at);
  // Unlisted first, so that the stem's own unlinking ends here.
  if (stem->GetBeam() == this) stem->SetBeam(nullptr);
}

void CBeamChunkData::SortStems() {
  if (m_stems.size() < 2) return;
  std::stable_sort(m_stems.begin(), m_stems.end(),
                   [](const CStemChunk* a, const CStemChunk* b) { return BeamTimeKey(a) < BeamTimeKey(b); });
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

bool CBeamChunkData::DeleteWithUndo(COperationManager& manager) {
  const bool history = manager.GetHistory() != nullptr;
  // Undone last, after the stems are back: the heights as they are now.
  if (history) {
    manager.Add(new COpBeamPitchEx(this, true, m_startHeight));
    manager.Add(new COpBeamPitchEx(this, false, m_endHeight));
  }
  const std::vector<CStemChunk*> stems = m_stems;
  for (CStemChunk* stem : stems) manager.Apply(new COpLongChunkDeassociate(this, stem));
  if (history) return manager.Add(new COpLongChunkDel(this));
  return DeleteLongChunkData(this);
}

void CBeamChunkData::MirrorPitchesWithUndo(COperationManager& manager) {
  const CStemChunk* first = GetFirstStem();
  const CStemChunk* last = GetLastStem();
  if (!first) return;
  const auto mirrored = [](const CStemChunk* stem, uint32_t height) {
    return (stem->GetTopPitch() + stem->GetBottomPitch()) * 256 - height;
  };
  const uint32_t start = mirrored(first, m_startHeight);
  const uint32_t end = mirrored(last, m_endHeight);
  SetStartPitchWithUndo(manager, start);
  SetEndPitchWithUndo(manager, end);
}

namespace {

// Moves the beam's stems one at a time, from its end (or front) until the
// given stem stands there, to a new beam of the stem's staff.
void SplitBeamAt(COperationManager& manager, CBeamChunkData& beam, CStemChunk* stem,
                 bool fromEnd) {
  const auto& stems = beam.GetStems();
  if (!stem || std::find(stems.begin(), stems.end(), stem) == stems.end()) return;
  if ((fromEnd ? stems.back() : stems.front()) == stem) return;
  const CMeasure* measure = stem->GetVe() ? stem->GetVe()->GetMeasure() : nullptr;
  CBeamChunkData* split = CreateBeamWithUndo(manager, measure ? measure->GetStaff() : nullptr);
  if (!split) return;
  while (!stems.empty() && (fromEnd ? stems.back() : stems.front()) != stem) {
    CStemChunk* moving = fromEnd ? stems.back() : stems.front();
    manager.Apply(new COpLongChunkDeassociate(&beam, moving));
    manager.Apply(new COpLongChunkAssociate(split, moving));
    // A stem the atoms could not move would be met again.
    if ((fromEnd ? stems.back() : stems.front()) == moving) return;
  }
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
  while (CStemChunk* moving = other->GetFirstStem()) {
    manager.Apply(new COpLongChunkDeassociate(other, moving));
    manager.Apply(new COpLongChunkAssociate(this, moving));
    // A stem the atoms could not move would be met again.
    if (other->GetFirstStem() == moving) return;
  }
  other->DeleteWithUndo(manager);
}

void CBeamChunkData::WriteBody(CVazWriter& writer) const {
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
  reader.ReadIdList(m_refGroups[kExtraGroup]);
  m_startHeight = reader.ReadU32();
  m_endHeight = reader.ReadU32();
}

void CBeamChunkData::Link(CScoreObject* target) {
  if (target->GetTag() == tags::kStem) {
    // The stem links its own beam from its body.
    if (HasReference(kExtraGroup, target->GetId())) {
      auto* stem = static_cast<CStemChunk*>(target);
      if (std::find(m_stems.begin(), m_stems.end(), stem) == m_stems.end())
        m_stems.push_back(stem);
    }
    return;
  }
  CLongChunkData::Link(target);
}

void CBeamChunkData::ForgetLinks() {
  m_stems.clear();
  CLongChunkData::ForgetLinks();
}

CBeamChunkData* CreateBeamWithUndo(COperationManager& manager, CStaff* staff) {
  if (!staff) return nullptr;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(staff, MakeTag("bea-"), id, 0));
  return dynamic_cast<CBeamChunkData*>(staff->FindLongChunkData(id));
}
