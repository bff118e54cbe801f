#include "history/measure_operations.h"

#include <algorithm>
#include <vector>

#include "model/measure.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"

namespace {
constexpr int kMeasureLevel = 3;

bool HasSegmentIn(const CLongChunkData& spanner, const CMeasure* measure) {
  const std::vector<CLongChunk*>& segments = spanner.GetSegments();
  return measure &&
         std::any_of(segments.begin(), segments.end(), [measure](const CLongChunk* segment) {
           return segment->GetMeasure() == measure;
         });
}

// The spanners of the measure's staff that run on both sides of it: they
// have segments in the measures before and after it.
std::vector<CLongChunkData*> SpannersAround(const CMeasure& measure) {
  std::vector<CLongChunkData*> around;
  const CStaff* staff = measure.GetStaff();
  const CMeasure* before = measure.GetPrevMeasure();
  const CMeasure* after = measure.GetNextMeasure();
  if (!staff || !before || !after) return around;
  for (CLongChunkData* spanner : staff->GetSpanners())
    if (HasSegmentIn(*spanner, before) && HasSegmentIn(*spanner, after)) around.push_back(spanner);
  return around;
}
}  // namespace

COpMeasureCreate::COpMeasureCreate(CStaff* staff, CSystem* bar, ObjectId id) : m_id(id) {
  SetPathFromStaff(staff, m_targetIds, m_targets);
  SetPathFromBar(bar, m_targetIds, m_targets, false);
}

// The new measure's id stands at the measure level of the path; the lookup
// stops above it, since the measure does not exist yet.
COpMeasureCreate::COpMeasureCreate(CScore* score, const IdPath& ids) : m_id(ids[kMeasureLevel]) {
  SetScore(score);
  m_targetIds = ids;
  m_targetIds[kMeasureLevel] = 0;
}

bool COpMeasureCreate::Execute() {
  if (!EnsureResolved()) return false;
  CSystem* bar = TargetBar();
  CStaff* staff = TargetStaff();
  // A slot that holds a measure already is not overwritten.
  if (!bar || !staff || bar->GetMeasure(staff->GetIndex())) return false;
  auto* made = new CMeasure(m_id);
  made->Attach(bar, staff);
  // A measure made inside a spanner lies under it too (on redo as well):
  // the spanner takes a segment there.
  for (CLongChunkData* spanner : SpannersAround(*made)) spanner->RebuildSegments();
  return true;
}

std::unique_ptr<COperation> COpMeasureCreate::Invert() {
  IdPath ids = m_targetIds;
  ids[kMeasureLevel] = m_id;
  return std::make_unique<COpMeasureDel>(GetScore(), ids);
}

bool DeleteMeasureDirect(CMeasure* measure) {
  if (!measure) return false;
  measure->Remove(nullptr);
  return true;
}

COpMeasureDel::COpMeasureDel(CMeasure* measure) {
  SetPathFromMeasure(measure, m_targetIds, m_targets);
}

COpMeasureDel::COpMeasureDel(CScore* score, const IdPath& ids) {
  SetScore(score);
  m_targetIds = ids;
}

bool COpMeasureDel::Execute() {
  if (!EnsureResolved()) return false;
  CMeasure* measure = TargetMeasure();
  ReleaseTargets();
  // The spanners passing through the measure lose their segment there and
  // are laid out over the segments left.
  std::vector<CLongChunkData*> passing;
  if (measure)
    for (CLongChunkData* spanner : SpannersAround(*measure))
      if (HasSegmentIn(*spanner, measure)) passing.push_back(spanner);
  if (!DeleteMeasureDirect(measure)) return false;
  for (CLongChunkData* spanner : passing) spanner->LayoutSegments();
  return true;
}

std::unique_ptr<COperation> COpMeasureDel::Invert() {
  return std::make_unique<COpMeasureCreate>(GetScore(), m_targetIds);
}

COpHideMeasure::COpHideMeasure(CMeasure* measure, bool hide)
    : TValueAtom(measure ? !measure->IsShown() : false, hide) {
  SetPathFromMeasure(measure, m_targetIds, m_targets);
}

bool COpHideMeasure::Set(bool hide) {
  if (!TargetMeasure()) return false;
  TargetMeasure()->SetShown(!hide);
  return true;
}

COpMeasureParam::COpMeasureParam(CMeasure* measure, int index, int32_t value)
    : TValueAtom(measure ? measure->GetParam(index) : 0, value), m_index(index) {
  SetPathFromMeasure(measure, m_targetIds, m_targets);
}

bool COpMeasureParam::Set(int32_t value) {
  if (!TargetMeasure()) return false;
  TargetMeasure()->SetParam(m_index, value);
  return true;
}

COpMeasureRecogRect::COpMeasureRecogRect(CMeasure* measure, const CRecogRect& rect)
    : TValueAtom(measure ? measure->GetRecogRect() : CRecogRect(), rect) {
  SetPathFromMeasure(measure, m_targetIds, m_targets);
}

bool COpMeasureRecogRect::Set(const CRecogRect& rect) {
  if (!TargetMeasure()) return false;
  TargetMeasure()->SetRecogRect(rect);
  return true;
}

COpMeasureMakeRepeatLast::COpMeasureMakeRepeatLast(CMeasure* measure, bool on)
    : TValueAtom(measure ? measure->IsRepeatLast() : false, on) {
  SetPathFromMeasure(measure, m_targetIds, m_targets);
}

bool COpMeasureMakeRepeatLast::Set(bool on) {
  if (!TargetMeasure()) return false;
  TargetMeasure()->SetRepeatLast(on);
  return true;
}
