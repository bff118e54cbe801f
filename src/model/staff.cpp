#include "model/staff.h"

#include <algorithm>

#include "history/operation_manager.h"
#include "history/staff_operations.h"
#include "model/instrument_templates.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "model/vaz_reader.h"
#include "model/vaz_versions.h"
#include "model/vaz_writer.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {
// Reference groups of a loaded staff.
constexpr size_t kStaffPartGroup = 0;
constexpr size_t kStaffMeasureGroup = 1;
constexpr size_t kSpannerGroup = 2;

// Name or abbreviation of record n of the score's instrument table; empty
// when there is no such record.
std::string InstrumentRecordText(const CScore* score, int32_t n, bool shortName) {
  if (!score) return {};
  const CInstrumentTemplates& table = score->GetInstrumentTable();
  if (n < 0 || n >= table.GetCount()) return {};
  const TInstrumentTemplate& record = table.GetTemplate(n);
  return shortName ? record.Abbreviation() : record.Name();
}
}  // namespace

CStaff::CStaff(ObjectId id) : CScoreObject(tags::kStaff, id) {}

CStaff::~CStaff() {
  // The measures belong to the bars; they only forget this staff.
  for (CMeasure* measure : m_measures)
    if (measure && measure->GetStaff() == this) measure->SetStaff(nullptr);
}

void CStaff::Init(CSystemManager* manager, int index, int barCount) {
  m_pManager = manager;
  m_index = index;
  m_measures.assign(static_cast<size_t>(std::max(barCount, 0)), nullptr);
  m_voices.fill(TStaffVoiceRecord{});
}

CPart* CStaff::GetPart() const { return m_pManager ? m_pManager->GetPart() : nullptr; }

CScore* CStaff::GetScore() const {
  CPart* part = GetPart();
  return part ? part->GetScore() : nullptr;
}

int CStaff::GetNormalStaffIndex() const {
  if (!IsNormal() || !m_pManager) return -1;
  int n = 0;
  for (int i = 0; i < m_pManager->GetStaffCount(); ++i) {
    const CStaff* staff = m_pManager->GetStaff(i);
    if (staff == this) return n;
    if (staff && staff->IsNormal()) ++n;
  }
  return -1;
}

CStaff* CStaff::GetNextStaff() const {
  return m_pManager ? m_pManager->GetStaff(m_index + 1) : nullptr;
}

CStaff* CStaff::GetPrevStaff() const {
  return m_pManager ? m_pManager->GetStaff(m_index - 1) : nullptr;
}

void CStaff::SetTemplateUndoable(COperationManager& manager, int32_t index) {
  manager.Apply(new COpStaffTemplate(this, index));
  // The track-name meta event follows the display name once measures hold
  // MIDI event chunks.
}

void CStaff::SetBracketingUndoable(COperationManager& manager, uint32_t word) {
  manager.Apply(new COpStaffBracketing(this, word));
}

std::string CStaff::GetDisplayName() const {
  if (m_kind == kOssiaAbove) return nv::LoadResString(IDS_OSSIA_TOP);
  if (m_kind == kOssiaBelow) return nv::LoadResString(IDS_OSSIA_BOTTOM);
  return m_name.empty() ? InstrumentRecordText(GetScore(), m_instrument, false) : m_name;
}

std::string CStaff::GetDisplayShortName() const {
  if (!IsNormal()) return {};
  return m_shortName.empty() ? InstrumentRecordText(GetScore(), m_instrument, true)
                             : m_shortName;
}

void CStaff::SetNamesUndoable(COperationManager& manager, const std::string& name,
                              const std::string& shortName) {
  const CScore* score = GetScore();
  const bool followsName = name == InstrumentRecordText(score, m_instrument, false);
  const bool followsShort = shortName == InstrumentRecordText(score, m_instrument, true);
  manager.Apply(new COpStaffNameAbbr(this, followsName ? std::string() : name,
                                     followsShort ? std::string() : shortName));
}

const TStaffVoiceRecord& CStaff::GetVoiceRecord(int voice) const {
  return m_voices[static_cast<size_t>(std::clamp(voice, 0, kVoiceCount - 1))];
}

void CStaff::SetVoiceRecord(int voice, const TStaffVoiceRecord& record) {
  if (voice >= 0 && voice < kVoiceCount) m_voices[static_cast<size_t>(voice)] = record;
}

// ---------------------------------------------------------------- measures

CMeasure* CStaff::GetMeasure(int barIndex) const {
  if (barIndex < 0 || barIndex >= GetMeasureSlotCount()) return nullptr;
  return m_measures[static_cast<size_t>(barIndex)];
}

void CStaff::SetMeasureAt(int barIndex, CMeasure* measure) {
  if (barIndex < 0) return;
  if (barIndex >= GetMeasureSlotCount()) m_measures.resize(static_cast<size_t>(barIndex) + 1);
  m_measures[static_cast<size_t>(barIndex)] = measure;
  if (measure) measure->SetStaff(this);
}

void CStaff::InsertMeasureAt(int barIndex, CMeasure* measure) {
  const int at = std::clamp(barIndex, 0, GetMeasureSlotCount());
  m_measures.insert(m_measures.begin() + at, measure);
  if (measure) measure->SetStaff(this);
}

CMeasure* CStaff::RemoveMeasureAt(int barIndex, bool keepSlot) {
  if (barIndex < 0 || barIndex >= GetMeasureSlotCount()) return nullptr;
  CMeasure* measure = m_measures[static_cast<size_t>(barIndex)];
  m_measures[static_cast<size_t>(barIndex)] = nullptr;
  if (!keepSlot) m_measures.erase(m_measures.begin() + barIndex);
  return measure;
}

int CStaff::FindMeasureIndex(const CMeasure* measure) const {
  if (!measure) return -1;
  auto it = std::find(m_measures.begin(), m_measures.end(), measure);
  return it == m_measures.end() ? -1 : static_cast<int>(it - m_measures.begin());
}

CMeasure* CStaff::FindMeasureById(ObjectId id) const {
  for (CMeasure* measure : m_measures)
    if (measure && measure->GetId() == id) return measure;
  return nullptr;
}

void CStaff::CreateMeasuresForAllBars() {
  if (!m_pManager) return;
  const int barCount = m_pManager->GetSystemCount();
  m_measures.resize(static_cast<size_t>(barCount), nullptr);
  for (int i = 0; i < barCount; ++i) {
    if (m_measures[static_cast<size_t>(i)]) continue;
    (new CMeasure(m_pManager->NewId()))->Attach(m_pManager->GetSystem(i), this);
  }
}

void CStaff::AppendMeasuresFrom(CStaff& other) {
  for (CMeasure*& measure : other.m_measures) {
    m_measures.push_back(measure);
    if (measure) measure->SetStaff(this);
    measure = nullptr;
  }
}

void CStaff::ShowAllMeasures(COperationManager& manager) {
  for (CMeasure* measure : m_measures)
    if (measure) measure->ShowHide(manager, true);
}

void CStaff::DeleteAllMeasures(COperationManager& manager) {
  for (int i = GetMeasureSlotCount() - 1; i >= 0; --i)
    if (CMeasure* measure = GetMeasure(i)) measure->Delete(manager);
}

void CStaff::Delete(COperationManager& manager, bool withOssias) {
  manager.Begin(IDS_DELETE_STAFF);
  if (IsNormal() && withOssias) {
    // Ossia staves belong to the normal staff they stand next to.
    while (CStaff* above = GetPrevStaff()) {
      if (above->GetKind() != kOssiaAbove) break;
      above->Delete(manager);
    }
    while (CStaff* below = GetNextStaff()) {
      if (below->GetKind() != kOssiaBelow) break;
      below->Delete(manager);
    }
  }
  // Spanner data joins the staff with the notation objects; then its
  // deletion comes first here.
  DeleteAllMeasures(manager);
  // Undo re-creates a plain staff of this kind; these bring back what it
  // had of its own.
  SetBracketingUndoable(manager, m_bracketing);
  if (manager.GetHistory()) {
    manager.Add(new COpStaffNameAbbr(this, m_name, m_shortName));
    manager.Add(new COpStaffTemplate(this, m_instrument));
  }
  CPart* part = GetPart();
  manager.Apply(new COpStaffDel(this));
  if (part) part->NormalizeBracketing(manager);
  manager.End();
}

// ---------------------------------------------------------------- objects

void CStaff::SetCopyMark(bool value) {
  CScoreObject::SetCopyMark(value);
  for (CMeasure* measure : m_measures)
    if (measure) measure->SetCopyMark(value);
}

bool CStaff::UpdateCopyMark() {
  m_copyMark = 0;
  for (const CMeasure* measure : m_measures)
    if (measure && measure->IsCopyMarked()) m_copyMark = 1;
  return m_copyMark != 0;
}

void CStaff::WriteBody(CVazWriter& writer) const {
  const CPart* part = GetPart();
  writer.WriteU32(part ? part->GetId() : 0);
  writer.WriteU32(static_cast<uint32_t>(m_index));
  writer.WriteStdString(m_name);
  writer.WriteStdString(m_shortName);
  writer.WriteU32(m_bracketing);
  writer.WriteI32(m_instrument);
  writer.WriteU8(static_cast<uint8_t>(m_kind));
  for (const TStaffVoiceRecord& voice : m_voices) {
    writer.WriteU32(voice.port);
    writer.WriteU8(voice.channel);
    writer.WriteU8(voice.locked);
    writer.WriteI32(voice.transposition);
    writer.WriteU8(voice.program);
    writer.WriteU8(voice.mixFlags);
    if (voice.mixFlags & TStaffVoiceRecord::kHasVolume) writer.WriteU8(voice.volume);
    if (voice.mixFlags & TStaffVoiceRecord::kHasPan) writer.WriteU8(voice.pan);
    writer.WriteU8(voice.mute);
    writer.WriteU8(voice.solo);
  }
  // Every measure is listed, also when only the selection is written.
  std::vector<ObjectId> measureIds;
  for (const CMeasure* measure : m_measures) measureIds.push_back(measure ? measure->GetId() : 0);
  writer.WriteIdList(measureIds);
  // Spanner data joins the staff with the notation objects.
  writer.WriteIdList({});
}

void CStaff::ReadBody(CVazReader& reader) {
  const uint16_t version = reader.GetVersion();
  m_refGroups.assign(3, {});
  m_refGroups[kStaffPartGroup] = {reader.ReadU32()};
  m_index = static_cast<int>(reader.ReadU32());
  m_name = reader.ReadStdString();
  m_shortName = reader.ReadStdString();
  m_bracketing = reader.ReadU32();
  m_instrument = reader.ReadI32();
  m_kind = reader.ReadU8();
  if (version >= vaz::kStaffVoiceRecords) {
    for (TStaffVoiceRecord& voice : m_voices) {
      voice.port = reader.ReadU32();
      voice.channel = reader.ReadU8();
      voice.locked = reader.ReadU8() != 0 ? 1 : 0;
      voice.transposition = reader.ReadI32();
      voice.program = reader.ReadU8();
      if (version < vaz::kStaffVoiceMix) continue;
      // Files before the flags always carry both values.
      voice.mixFlags = version >= vaz::kStaffVoiceMixFlags
                           ? reader.ReadU8()
                           : TStaffVoiceRecord::kHasVolume | TStaffVoiceRecord::kHasPan;
      voice.mixFlags &= TStaffVoiceRecord::kHasVolume | TStaffVoiceRecord::kHasPan;
      if (voice.mixFlags & TStaffVoiceRecord::kHasVolume) voice.volume = reader.ReadU8();
      if (voice.mixFlags & TStaffVoiceRecord::kHasPan) voice.pan = reader.ReadU8();
      voice.mute = reader.ReadU8() != 0 ? 1 : 0;
      voice.solo = reader.ReadU8() != 0 ? 1 : 0;
    }
  }
  reader.ReadIdList(m_refGroups[kStaffMeasureGroup]);
  m_measures.assign(m_refGroups[kStaffMeasureGroup].size(), nullptr);
  reader.ReadIdList(m_refGroups[kSpannerGroup]);
}

void CStaff::Link(CScoreObject* target) {
  const ObjectId id = target->GetId();
  if (target->GetTag() == tags::kPart && HasReference(kStaffPartGroup, id)) {
    m_pManager = static_cast<CPart*>(target)->GetSystemManager();
  } else if (target->GetTag() == tags::kMeasure && m_refGroups.size() > kStaffMeasureGroup) {
    const auto& ids = m_refGroups[kStaffMeasureGroup];
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it != ids.end()) SetMeasureAt(static_cast<int>(it - ids.begin()), static_cast<CMeasure*>(target));
  }
}

void CStaff::ForgetLinks() {
  m_measures.clear();
  m_pManager = nullptr;
}
