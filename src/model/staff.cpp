/*
 * Keeps one staff's content: a list of measures with one slot per bar, the spanners over them, a
 * record per voice, and its names, kind and bracketing. The staff deletes its spanners but not its
 * measures, and m_spannerIndex must be told of changes to the spanner list. Part, score and
 * neighbouring staves are reached through m_pManager, so an unattached staff falls back to null or
 * default results. Methods taking a COperationManager make undoable edits; their counterparts
 * without one change the data directly. Loading runs in order: ReadBody stores ids and empty
 * slots, Link or LinkGroup turns ids into pointers, and AfterLoad or its steps rebuild what
 * follows from bar order.
 */
#include "model/staff.h"

#include <algorithm>

#include "history/operation_manager.h"
#include "history/staff_operations.h"
#include "model/id_index.h"
#include "model/instrument_names.h"
#include "model/instrument_templates.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/clef_chunk.h"
#include "notation/duration_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/midi_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {
// Reference groups of a loaded staff.
constexpr size_t kStaffPartGroup = 0;
// The position of an id in this group is the slot of its measure in m_measures, so the order
// matters; WriteBody puts 0 for an empty slot.
constexpr size_t kStaffMeasureGroup = 1;
constexpr size_t kSpannerGroup = 2;
constexpr size_t kStaffGroupCount = 3;

// Record n of the score's instrument table; null when there is none.
const TInstrumentTemplate* InstrumentRecord(const CScore* score, int32_t n) {
  // A null score is accepted, so callers can pass GetScore() of a staff that has no part yet.
  if (!score) return nullptr;
  const CInstrumentTemplates& table = score->GetInstrumentTable();
  if (n < 0 || n >= table.GetCount()) return nullptr;
  return &table.GetTemplate(n);
}

// Name or abbreviation of record n; empty when there is no such record.
std::string InstrumentRecordText(const CScore* score, int32_t n, bool shortName) {
  const TInstrumentTemplate* record = InstrumentRecord(score, n);
  if (!record) return {};
  return shortName ? record->Abbreviation() : record->Name();
}

// Reads clamp the voice instead of failing: -1 gives the first record and kVoiceCount gives the
// last. Writes test IsVoice and ignore such numbers.
size_t VoiceSlot(int voice) {
  return static_cast<size_t>(std::clamp(voice, 0, CStaff::kVoiceCount - 1));
}

bool IsVoice(int voice) {
  return voice >= 0 && voice < CStaff::kVoiceCount;
}
}  // namespace

CStaff::CStaff(ObjectId id)
    : CScoreObject(tags::kStaff, id),
      m_spannerIndex(std::make_unique<TIdIndex<CLongChunkData>>()) {}

// Spanners die with the staff. A measure's back pointer is cleared just while it still names this
// staff, because a measure listed here may already have been given to another one.
CStaff::~CStaff() {
  for (CLongChunkData* spanner : m_spanners) delete spanner;
  // The measures belong to the bars; they only forget this staff.
  for (CMeasure* measure : m_measures)
    if (measure && measure->GetStaff() == this) measure->SetStaff(nullptr);
}

// Gives the staff barCount empty slots, none for a negative count, and resets the voice records.
// Names, kind, instrument and spanners stay as they are.
void CStaff::Init(CSystemManager* manager, int index, int barCount) {
  m_pManager = manager;
  m_index = index;
  m_measures.assign(static_cast<size_t>(std::max(barCount, 0)), nullptr);
  m_voices.fill(TStaffVoiceRecord{});
}

CPart* CStaff::GetPart() const {
  return m_pManager ? m_pManager->GetPart() : nullptr;
}

CScore* CStaff::GetScore() const {
  CPart* part = GetPart();
  return part ? part->GetScore() : nullptr;
}

TObjectIdCounter* CStaff::GetIdCounter() const {
  const CScore* score = GetScore();
  return score ? score->GetIdCounter() : nullptr;
}

const CInstrumentTemplates* CStaff::GetOwnerPartData() const {
  const CScore* score = GetScore();
  return score ? &score->GetInstrumentTable() : nullptr;
}

// Counts the normal staves that stand before this one. With the kinds above, normal, below,
// normal, the last staff gets 1, while an ossia staff or one the manager does not list gets -1.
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

// Depends on m_index matching the staff's position in the manager's list; with a stale index this
// and GetPrevStaff would return the wrong neighbour.
CStaff* CStaff::GetNextStaff() const {
  return m_pManager ? m_pManager->GetStaff(m_index + 1) : nullptr;
}

CStaff* CStaff::GetPrevStaff() const {
  return m_pManager ? m_pManager->GetStaff(m_index - 1) : nullptr;
}

void CStaff::SetTemplateUndoable(COperationManager& manager, int32_t index) {
  // The operation goes first: a staff without a name of its own shows the record's name, so the
  // name event can be compared correctly only once the new index is in place.
  manager.Apply(new COpStaffTemplate(this, index));
  SyncNameMetaEvent(&manager);
}

void CStaff::SetBracketingUndoable(COperationManager& manager, uint32_t word) {
  manager.Apply(new COpStaffBracketing(this, word));
}

void CStaff::SetPanUndoable(COperationManager& manager, int32_t pan) {
  constexpr int32_t kPanController = 10;
  // Without a first measure there is nowhere to put the events, and the method leaves before
  // opening an undo group.
  CMeasure* first = GetMeasure(0);
  if (!first) return;
  manager.Begin(IDS_CHANGE_CONTROLLER_VALUE);
  // Every voice gets its own controller event in a group nested in the outer one, so the change of
  // the whole staff stays together. The value keeps 7 bits and moves to the coarse part: pan 64
  // becomes 64 << 7 = 8192, the middle of the 14-bit range.
  for (int32_t voice = 0; voice < kVoiceCount; ++voice) {
    manager.Begin(IDS_CHANGE_CONTROLLER_VALUE);
    // The controller chunks keep 14-bit values, the coarse part above.
    InsertControlEventWithUndo(manager, first, manager.NewObjectId(), 0, voice, kPanController,
                               (pan & 0x7F) << 7);
    manager.End();
  }
  manager.End();
}

// ---------------------------------------------------------------- ossia staves

namespace {
// Consecutive staves of the ossia kind next to a normal staff, upward for
// kind 1 and downward for kind 2; -1 for an ossia staff.
int CountOssiaRun(const CStaff& staff, int32_t kind) {
  // The -1 differs from 0 so that the create methods can refuse an ossia staff yet accept a normal
  // staff that has no ossia so far.
  if (!staff.IsNormal()) return -1;
  const bool above = kind == CStaff::kOssiaAbove;
  int count = 0;
  // The run ends at the first staff of another kind or at a null neighbour, so ossia staves beyond
  // another normal staff are not counted for this one.
  for (const CStaff* next = above ? staff.GetPrevStaff() : staff.GetNextStaff();
       next && next->GetKind() == kind; next = above ? next->GetPrevStaff() : next->GetNextStaff())
    ++count;
  return count;
}
}  // namespace

int CStaff::GetOssiaAboveCount() const {
  return CountOssiaRun(*this, kOssiaAbove);
}
int CStaff::GetOssiaBelowCount() const {
  return CountOssiaRun(*this, kOssiaBelow);
}

// Numbers the staves from the top of the run downward. With this staff at index 5 and two ossia
// staves above, n = 0 gives index 3 and n = 1 gives index 4. For an ossia staff the count of -1
// rejects every n.
CStaff* CStaff::GetOssiaAbove(int n) const {
  const int count = GetOssiaAboveCount();
  if (n < 0 || n >= count || !m_pManager) return nullptr;
  return m_pManager->GetStaff(m_index - count + n);
}

// Numbered away from the staff: at index 5, n = 0 is the staff at index 6, provided the run below
// reaches that far.
CStaff* CStaff::GetOssiaBelow(int n) const {
  if (n < 0 || n >= GetOssiaBelowCount() || !m_pManager) return nullptr;
  return m_pManager->GetStaff(m_index + n + 1);
}

namespace {
// A new ossia staff of the kind at the index, its measures made and given
// the source's first-measure parameters.
CStaff* InsertOssiaStaff(COperationManager& manager, CSystemManager& systems, int index,
                         int32_t kind, const CStaff* source) {
  // The id is made beforehand because the operation creates the staff itself; the id is then the
  // means of finding it in the manager.
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpStaffIns(systems.GetPart(), index, id, kind));
  CStaff* staff = systems.FindStaffById(id);
  if (!staff) return nullptr;
  // The measures have to exist before the parameters are set, since SetAllMeasureParams passes
  // over empty slots. Without a source, or a first measure in it, the new measures keep the
  // parameters they were made with.
  staff->CreateMissingMeasures(manager);
  const CMeasure* model = source ? source->GetMeasure(0) : nullptr;
  if (model)
    staff->SetAllMeasureParams(manager, model->GetParam(0), model->GetParam(1), model->GetParam(2));
  return staff;
}
}  // namespace

CStaff* CStaff::GetOrCreateOssiaAbove(COperationManager& manager, int n, const CStaff* source) {
  const int count = GetOssiaAboveCount();
  // An n equal to the count asks for one staff more; a larger n is refused, as it would leave a
  // gap in the run.
  if (count < 0 || n < 0 || n > count || !m_pManager) return nullptr;
  if (n < count) return GetOssiaAbove(n);
  // The new staff takes this staff's place; this one moves down.
  return InsertOssiaStaff(manager, *m_pManager, m_index, kOssiaAbove, source);
}

CStaff* CStaff::GetOrCreateOssiaBelow(COperationManager& manager, int n, const CStaff* source) {
  const int count = GetOssiaBelowCount();
  if (count < 0 || n < 0 || n > count || !m_pManager) return nullptr;
  if (n < count) return GetOssiaBelow(n);
  // The insertion point lies just past the run: index 5 with two staves below gives 8, which is
  // where GetOssiaBelow(2) then looks.
  return InsertOssiaStaff(manager, *m_pManager, m_index + count + 1, kOssiaBelow, source);
}

// ---------------------------------------------------------------- names

std::string CStaff::GetDisplayName() const {
  if (m_kind == kOssiaAbove) return nv::LoadResString(IDS_OSSIA_TOP);
  if (m_kind == kOssiaBelow) return nv::LoadResString(IDS_OSSIA_BOTTOM);
  // An empty m_name means that the staff follows its instrument record, so a change of record
  // changes the name shown.
  return m_name.empty() ? InstrumentRecordText(GetScore(), m_instrument, false) : m_name;
}

std::string CStaff::GetDisplayShortName() const {
  // Ossia staves have no abbreviation; the empty result is not replaced by the instrument's.
  if (!IsNormal()) return {};
  return m_shortName.empty() ? InstrumentRecordText(GetScore(), m_instrument, true) : m_shortName;
}

void CStaff::SetNamesUndoable(COperationManager& manager, const std::string& name,
                              const std::string& shortName) {
  const CScore* score = GetScore();
  // A text equal to the record's is stored as empty, which keeps the staff following its
  // instrument. If the record is called Flute and Flute is passed in, a later change of record
  // still changes the displayed name.
  const bool followsName = name == InstrumentRecordText(score, m_instrument, false);
  const bool followsShort = shortName == InstrumentRecordText(score, m_instrument, true);
  manager.Apply(new COpStaffNameAbbr(this, followsName ? std::string() : name,
                                     followsShort ? std::string() : shortName));
  SyncNameMetaEvent(&manager);
}

// Searches in bar order and returns the first staff name event, or null. A later duplicate is not
// seen by SyncNameMetaEvent either.
CMetaEvChunk* CStaff::FindNameMetaEvent() const {
  for (const CMeasure* measure : m_measures) {
    if (!measure) continue;
    for (CMeasureChunk* chunk = measure->GetFirstChunk(tags::kMetaEvent); chunk;
         chunk = measure->GetNextChunk(chunk, tags::kMetaEvent)) {
      if (chunk->GetSubtype() == CMidiChunk::kStaffNameMetaType)
        return static_cast<CMetaEvChunk*>(chunk);
    }
  }
  return nullptr;
}

// Brings the name event into line with GetDisplayName, creating it in the first measure when it is
// absent. With a manager the change can be undone; with null, as after a load, it is made
// directly. Returns the event, or null when there is none afterwards.
CMetaEvChunk* CStaff::SyncNameMetaEvent(COperationManager* manager) {
  CMetaEvChunk* event = FindNameMetaEvent();
  // Ossia staves carry no name event, so one that is found is removed.
  if (!IsNormal()) {
    if (!event) return nullptr;
    if (manager) {
      event->DeleteWithUndo(*manager);
    } else if (CMeasure* measure = event->GetMeasure()) {
      measure->RemoveChunk(event, true, nullptr);
    }
    return nullptr;
  }
  const std::string name = GetDisplayName();
  if (event) {
    // The comparison keeps an unchanged name from putting an operation into the history.
    if (event->GetText() != name) {
      if (manager)
        event->SetTextWithUndo(*manager, name);
      else
        event->SetText(name);
    }
    return event;
  }
  CMeasure* first = GetMeasure(0);
  if (!first) return nullptr;
  if (manager)
    return InsertMetaTextWithUndo(*manager, first, manager->NewObjectId(),
                                  CMidiChunk::kStaffNameMetaType, 0, name);
  // A direct insertion needs an id from the score's counter; a staff not yet joined to a score
  // gets no event.
  TObjectIdCounter* counter = GetPart() && GetScore() ? GetIdCounter() : nullptr;
  if (!counter) return nullptr;
  auto* created = new CMetaEvChunk(counter->NewId(), CMidiChunk::kStaffNameMetaType);
  created->SetText(name);
  first->AddChunk(created);
  return created;
}

// ---------------------------------------------------------------- voices

const TStaffVoiceRecord& CStaff::GetVoiceRecord(int voice) const {
  return m_voices[VoiceSlot(voice)];
}

void CStaff::SetVoiceRecord(int voice, const TStaffVoiceRecord& record) {
  // An invalid voice is ignored here, whereas GetVoiceRecord clamps it: clamping a write would
  // overwrite another voice's record.
  if (IsVoice(voice)) m_voices[static_cast<size_t>(voice)] = record;
}

// The voice's own program comes first, then the program of the instrument record, then 0 when the
// staff has no valid record.
int32_t CStaff::GetVoiceProgram(int voice) const {
  const uint8_t own = GetVoiceRecord(voice).program;
  if (own != TStaffVoiceRecord::kNoProgram) return own;
  const TInstrumentTemplate* record = InstrumentRecord(GetScore(), m_instrument);
  return record ? record->program : 0;
}

std::string CStaff::GetVoiceInstrumentName(int voice) const {
  // An inherited program takes its name from the score's instrument table. A program of the
  // voice's own, or a staff without a valid record, is named by number in the General MIDI scheme.
  if (IsVoiceProgramInherited(voice) && InstrumentRecord(GetScore(), m_instrument))
    return GetInstrumentRecordProgramName(GetScore()->GetInstrumentTable(), m_instrument);
  return GetInstrumentName(GetVoiceProgram(voice), nv::name_scheme::kGeneralMidi);
}

bool CStaff::IsVoiceProgramInherited(int voice) const {
  return GetVoiceRecord(voice).program == TStaffVoiceRecord::kNoProgram;
}

void CStaff::SetVoiceProgram(int voice, int32_t program) {
  if (IsVoice(voice)) m_voices[static_cast<size_t>(voice)].program = static_cast<uint8_t>(program);
}

void CStaff::SetVoiceInstrumentUndoable(COperationManager& manager, int voice, int32_t program) {
  if (!IsVoice(voice)) return;
  const TInstrumentTemplate* record = InstrumentRecord(GetScore(), m_instrument);
  // Choosing the record's own program passes the number on with the kNoProgram bits set, so the
  // operation can tell an inherited program from one of the voice's own.
  if (record && program == record->program) program |= TStaffVoiceRecord::kNoProgram;
  manager.Apply(new COpStaffVoiceInstr(this, voice, program));
}

void CStaff::RegisterVoiceSetups() {
  if (const CScore* score = GetScore())
    if (IMidiServices* midi = score->GetMidiServices()) midi->RegisterStaffVoices(*this);
}

// ---------------------------------------------------------------- measures

CMeasure* CStaff::GetMeasure(int barIndex) const {
  // Null stands both for a bar outside the list and for an empty slot, so callers that need the
  // difference must compare with GetMeasureSlotCount().
  if (barIndex < 0 || barIndex >= GetMeasureSlotCount()) return nullptr;
  return m_measures[static_cast<size_t>(barIndex)];
}

// Writes past the end lengthen the list with empty slots: with 3 slots, bar 5 makes 6, and slots 3
// and 4 stay null. A measure replaced here is neither deleted nor told, so its holder must deal
// with it first.
void CStaff::SetMeasureAt(int barIndex, CMeasure* measure) {
  if (barIndex < 0) return;
  if (barIndex >= GetMeasureSlotCount()) m_measures.resize(static_cast<size_t>(barIndex) + 1);
  m_measures[static_cast<size_t>(barIndex)] = measure;
  if (measure) measure->SetStaff(this);
}

void CStaff::InsertMeasureAt(int barIndex, CMeasure* measure) {
  // A position outside the list is moved to its nearer end. The measures from there on shift by
  // one slot; a null measure inserts an empty slot.
  const int at = std::clamp(barIndex, 0, GetMeasureSlotCount());
  m_measures.insert(m_measures.begin() + at, measure);
  if (measure) measure->SetStaff(this);
}

// With keepSlot the place stays as null and later measures keep their slots; otherwise they move
// up by one. The measure goes back to the caller undeleted, with its staff pointer unchanged.
CMeasure* CStaff::RemoveMeasureAt(int barIndex, bool keepSlot) {
  if (barIndex < 0 || barIndex >= GetMeasureSlotCount()) return nullptr;
  CMeasure* measure = m_measures[static_cast<size_t>(barIndex)];
  m_measures[static_cast<size_t>(barIndex)] = nullptr;
  if (!keepSlot) m_measures.erase(m_measures.begin() + barIndex);
  return measure;
}

int CStaff::FindMeasureIndex(const CMeasure* measure) const {
  if (!measure) return -1;
  // The number of its bar is its place along the staff (the list confirms
  // it): a staff of many thousand bars is not searched for each measure.
  if (const CSystem* bar = measure->GetBar()) {
    const int at = bar->GetIndex();
    if (at >= 0 && at < GetMeasureSlotCount() && m_measures[static_cast<size_t>(at)] == measure)
      return at;
  }
  // Reached when the measure has no bar or when its bar number and its slot disagree; the whole
  // list is then searched.
  auto it = std::find(m_measures.begin(), m_measures.end(), measure);
  return it == m_measures.end() ? -1 : static_cast<int>(it - m_measures.begin());
}

CMeasure* CStaff::FindMeasureById(ObjectId id) const {
  for (CMeasure* measure : m_measures)
    if (measure && measure->GetId() == id) return measure;
  return nullptr;
}

// Empty slots count as empty measures, so a staff without any measure also gives true and
// DetachIfAllEmpty would remove it.
bool CStaff::AreAllMeasuresEmpty() const {
  return std::all_of(m_measures.begin(), m_measures.end(),
                     [](const CMeasure* m) { return !m || m->IsEmpty(); });
}

bool CStaff::HasHiddenMeasure() const {
  return std::any_of(m_measures.begin(), m_measures.end(),
                     [](const CMeasure* m) { return m && !m->IsShown(); });
}

bool CStaff::HasMarkedMeasure() const {
  return std::any_of(m_measures.begin(), m_measures.end(),
                     [](const CMeasure* m) { return m && m->IsFlagged(); });
}

bool CStaff::HasMeasureInLayout() const {
  return std::any_of(m_measures.begin(), m_measures.end(),
                     [](const CMeasure* m) { return m && m->IsInLayout(); });
}

void CStaff::CreateMeasuresForAllBars() {
  if (!m_pManager) return;
  const int barCount = m_pManager->GetSystemCount();
  // The slots are made to match the bars. If the list was longer, the surplus pointers are dropped
  // without deleting the measures.
  m_measures.resize(static_cast<size_t>(barCount), nullptr);
  for (int i = 0; i < barCount; ++i) {
    if (m_measures[static_cast<size_t>(i)]) continue;
    (new CMeasure(m_pManager->NewId()))->Attach(m_pManager->GetSystem(i), this);
  }
}

void CStaff::CreateMissingMeasures(COperationManager& manager) {
  if (m_pManager) m_pManager->CreateMissingMeasures(m_index, manager);
}

void CStaff::CreateMeasuresLike(COperationManager& manager, const CStaff* source) {
  if (m_pManager) m_pManager->CreateMeasuresForStaff(manager, GetId(), source);
}

// Empty slots are carried over as well, so the bars keep their spacing: after 4 slots of this
// staff, the other's slot 1 becomes slot 5. The other staff keeps its slot count but with nulls.
void CStaff::AppendMeasuresFrom(CStaff& other) {
  for (CMeasure*& measure : other.m_measures) {
    m_measures.push_back(measure);
    if (measure) measure->SetStaff(this);
    measure = nullptr;
  }
  for (CLongChunkData* spanner : other.m_spanners) AddSpanner(spanner);
  // Both staves list the spanners until this point. Without the clearing, both destructors would
  // delete them; the index has to forget them together with the list.
  other.m_spanners.clear();
  other.m_spannerIndex->Forget();
}

// Spanners change staff, while measures stay and hand over just their chunks. Bars past the
// shorter staff, or with an empty slot on either side, keep their content: with 10 slots against
// 8, bars 8 and 9 are untouched.
void CStaff::MoveContentTo(CStaff& other) {
  for (CLongChunkData* spanner : m_spanners) other.AddSpanner(spanner);
  m_spanners.clear();
  m_spannerIndex->Forget();
  const int count = std::min(GetMeasureSlotCount(), other.GetMeasureSlotCount());
  for (int i = 0; i < count; ++i) {
    CMeasure* from = GetMeasure(i);
    CMeasure* to = other.GetMeasure(i);
    if (from && to) from->MoveAllChunksTo(*to);
  }
}

void CStaff::ShowAllMeasures(COperationManager& manager) {
  for (CMeasure* measure : m_measures)
    if (measure) measure->ShowHide(manager, true);
}

void CStaff::HideAllMeasures(COperationManager& manager) {
  for (CMeasure* measure : m_measures)
    if (measure) measure->ShowHide(manager, false);
}

// Both ends are included and cut to the slots present: -3 to 100 on a staff of 8 bars covers 0 to
// 7. Measures already shown are skipped and so record no change.
void CStaff::ShowHiddenMeasures(COperationManager& manager, int from, int to) {
  // Whole rests for the measures shown come with the rests.
  for (int i = std::max(from, 0); i <= to && i < GetMeasureSlotCount(); ++i)
    if (CMeasure* measure = GetMeasure(i); measure && !measure->IsShown())
      measure->ShowHide(manager, true);
}

// The range includes both ends and is cut to the existing slots, as in ShowHiddenMeasures.
void CStaff::SetMeasureParamRange(COperationManager& manager, int32_t value, int from, int to) {
  for (int i = std::max(from, 0); i <= to && i < GetMeasureSlotCount(); ++i)
    if (CMeasure* measure = GetMeasure(i))
      measure->SetParamUndoable(manager, CMeasure::kParamLineDistance, value);
}

void CStaff::SetAllMeasureParams(COperationManager& manager, int32_t p0, int32_t p1, int32_t p2) {
  for (CMeasure* measure : m_measures) {
    if (!measure) continue;
    measure->SetParamUndoable(manager, CMeasure::kParamTopDistance, p0);
    measure->SetParamUndoable(manager, CMeasure::kParamBottomDistance, p1);
    measure->SetParamUndoable(manager, CMeasure::kParamLineDistance, p2);
  }
}

// Sets the value directly, without undo, unlike the two methods above.
void CStaff::SetMeasureParam(int param, int32_t value) {
  for (CMeasure* measure : m_measures)
    if (measure) measure->SetParam(param, value);
}

// Hidden measures before the first shown one take over its three distances. With bars 0 and 1
// hidden and bar 2 shown, both receive the values of bar 2; if no measure is shown, nothing
// changes.
void CStaff::CopyParamsToLeadingHiddenMeasures(COperationManager& manager) {
  auto shown = std::find_if(m_measures.begin(), m_measures.end(),
                            [](const CMeasure* m) { return m && m->IsShown(); });
  if (shown == m_measures.end()) return;
  const CMeasure& model = **shown;
  // A line distance of -1 in the shown measure stops the copy of all three values.
  if (model.GetParam(CMeasure::kParamLineDistance) == -1) return;
  for (auto it = m_measures.begin(); it != shown; ++it) {
    if (!*it) continue;
    for (int param : {CMeasure::kParamTopDistance, CMeasure::kParamBottomDistance,
                      CMeasure::kParamLineDistance})
      (*it)->SetParamUndoable(manager, param, model.GetParam(param));
  }
}

void CStaff::DeleteAllMeasures(COperationManager& manager) {
  // Runs from the end, so that a deletion that shortens the list does not shift the slots still to
  // be visited.
  for (int i = GetMeasureSlotCount() - 1; i >= 0; --i)
    if (CMeasure* measure = GetMeasure(i)) measure->Delete(manager);
}

void CStaff::ClearContentWithOssias(COperationManager& manager) {
  // The recursion is one level deep, because an ossia staff skips this branch. Clearing leaves the
  // staves in the manager, so the walk can go on from the staff just cleared.
  if (IsNormal()) {
    for (CStaff* above = GetPrevStaff(); above && above->GetKind() == kOssiaAbove;
         above = above->GetPrevStaff())
      above->ClearContentWithOssias(manager);
    for (CStaff* below = GetNextStaff(); below && below->GetKind() == kOssiaBelow;
         below = below->GetNextStaff())
      below->ClearContentWithOssias(manager);
  }
  DeleteAllSpanners(manager);
  for (CMeasure* measure : m_measures)
    if (measure) measure->ClearContent(manager, false);
}

// ---------------------------------------------------------------- spanners

void CStaff::AddSpanner(CLongChunkData* spanner) {
  if (!spanner) return;
  // Adding a listed spanner again keeps its place and merely renews its staff pointer. A second
  // entry would make the destructor delete it twice.
  if (!m_spannerIndex->Contains(spanner, m_spanners)) {
    m_spanners.push_back(spanner);
    m_spannerIndex->Listed(spanner);
  }
  spanner->SetStaff(this);
}

// Searched from the end: the spanners an edit takes out are mostly those it
// just made.
bool CStaff::RemoveSpanner(CLongChunkData* spanner) {
  if (!spanner || !m_spannerIndex->Contains(spanner, m_spanners)) return false;
  auto it = std::find(m_spanners.rbegin(), m_spanners.rend(), spanner);
  if (it == m_spanners.rend()) return false;
  // A reverse iterator's base() points one element past the one it refers to, so it is advanced
  // once first; it.base() alone would erase the following spanner.
  m_spanners.erase(std::next(it).base());
  m_spannerIndex->Unlisted(spanner);
  return true;
}

int CStaff::FindSpannerIndex(const CLongChunkData* spanner) const {
  auto it = std::find(m_spanners.rbegin(), m_spanners.rend(), spanner);
  // Turns the distance from the end into a forward index: for the last of 5 spanners, rend - it is
  // 5, which gives 4.
  return it == m_spanners.rend() ? -1 : static_cast<int>(m_spanners.rend() - it) - 1;
}

void CStaff::InsertSpannerAt(int index, CLongChunkData* spanner) {
  if (!spanner) return;
  // Removing first makes this a move for a spanner already listed, and the index counts in the
  // list without it: in A B C, putting A at 1 gives B A C. A negative or too large index appends.
  RemoveSpanner(spanner);
  const size_t at =
      index < 0 ? m_spanners.size() : std::min(static_cast<size_t>(index), m_spanners.size());
  m_spanners.insert(m_spanners.begin() + static_cast<std::ptrdiff_t>(at), spanner);
  // Among spanners of one id the list's order decides: the index then
  // stands aside.
  m_spannerIndex->Listed(spanner);
  spanner->SetStaff(this);
}

CLongChunkData* CStaff::FindLongChunkData(ObjectId id) const {
  return m_spannerIndex->Find(id, m_spanners);
}

void CStaff::LayoutSpanners() {
  for (CLongChunkData* spanner : m_spanners) spanner->LayoutSegments();
}

void CStaff::RecalcSpanners() {
  for (CLongChunkData* spanner : m_spanners) spanner->RebuildSegments();
  // The MIDI track then flushes its pending changes, once tracks follow
  // their staves.
}

void CStaff::RecalcSpannersAndPrune(COperationManager& manager) {
  // Works on a copy of the list, because deleting a spanner takes it out of m_spanners and would
  // upset the loop. The segments are rebuilt before the test so that IsComplete judges the present
  // state.
  for (CLongChunkData* spanner : std::vector<CLongChunkData*>(m_spanners)) {
    spanner->RebuildSegments();
    if (!spanner->IsComplete()) spanner->DeleteWithUndo(manager);
  }
}

void CStaff::RehomeSpanners(COperationManager& manager) {
  // The copy keeps the loop valid if rehoming moves a spanner out of this staff's list.
  for (CLongChunkData* spanner : std::vector<CLongChunkData*>(m_spanners))
    spanner->RehomeWithUndo(manager);
}

void CStaff::SyncSpannerMidi() {
  for (CLongChunkData* spanner : m_spanners) spanner->SyncMidiGroup();
}

void CStaff::DeleteAllSpanners(COperationManager& manager) {
  // Takes the front anew in each round instead of iterating, since one deletion may change the
  // list further.
  while (!m_spanners.empty()) {
    CLongChunkData* front = m_spanners.front();
    front->DeleteWithUndo(manager);
    // A spanner that did not leave the list would be met again for ever.
    if (!m_spanners.empty() && m_spanners.front() == front) RemoveSpanner(front);
  }
  // The part is laid out again even when there was no spanner to delete.
  if (CPart* part = GetPart()) part->Relayout();
}

// Shows ossia measures that hold a segment, and empties and hides the shown ones that hold none. A
// normal staff gives true unexamined, so false means an ossia staff without any segment.
bool CStaff::UpdateOssiaMeasures(COperationManager& manager) {
  if (m_kind == kNormal) return true;
  bool anySegment = false;
  for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
    if (!measure) continue;
    if (measure->HasChunkWithTag(tags::kOssiaSegment)) {
      anySegment = true;
      if (!measure->IsShown()) measure->ShowHide(manager, true);
      continue;
    }
    if (!measure->IsShown()) continue;
    // Deleting one chunk may take others with it: the first that is not a
    // clef goes each time, until none is left or one cannot go.
    for (;;) {
      // The chunks are fetched again in each round, because the deletion before may have changed
      // the list.
      const auto& chunks = measure->GetChunks();
      auto doomed = std::find_if(chunks.begin(), chunks.end(), [](const CMeasureChunk* chunk) {
        return chunk->GetTag() != tags::kClef;
      });
      if (doomed == chunks.end()) break;
      CMeasureChunk* chunk = *doomed;
      chunk->DeleteWithUndo(manager);
      const auto& after = measure->GetChunks();
      // The deleted chunk is compared by address only and not read, as it may no longer exist.
      if (std::find(after.begin(), after.end(), chunk) != after.end()) break;
    }
    measure->ShowHide(manager, false);
  }
  return anySegment;
}

// ---------------------------------------------------------------- edits

void CStaff::Delete(COperationManager& manager, bool withOssias) {
  // Content goes before the staff, so that undo, running backwards, has the staff again before its
  // measures and spanners return to it.
  manager.Begin(IDS_DELETE_STAFF);
  if (IsNormal() && withOssias) {
    // Ossia staves belong to the normal staff they stand next to.
    while (CStaff* above = GetPrevStaff()) {
      // The neighbour is asked for anew in each round; the loop relies on the deletion taking that
      // staff out of the manager's list. The inner call skips this branch, since the staff it
      // deletes is an ossia staff.
      if (above->GetKind() != kOssiaAbove) break;
      above->Delete(manager);
    }
    while (CStaff* below = GetNextStaff()) {
      if (below->GetKind() != kOssiaBelow) break;
      below->Delete(manager);
    }
  }
  DeleteAllSpanners(manager);
  DeleteAllMeasures(manager);
  // Undo re-creates a plain staff of this kind; these bring back what it
  // had of its own.
  SetBracketingUndoable(manager, m_bracketing);
  // These operations hold the values the staff has now, so they are recorded with Add and not
  // carried out; without a history there is nothing to record them in.
  if (manager.GetHistory()) {
    manager.Add(new COpStaffNameAbbr(this, m_name, m_shortName));
    manager.Add(new COpStaffTemplate(this, m_instrument));
    manager.Add(new COpStaffVoiceSetups(this, m_voices));
  }
  // The part is fetched before the staff is taken out, since afterwards the way through m_pManager
  // may be gone. The bracketing is put in order last, when the remaining staves are known.
  CPart* part = GetPart();
  manager.Apply(new COpStaffDel(this));
  if (part) part->NormalizeBracketing(manager);
  manager.End();
}

// Removes the staff and its content without undo. The list receives spanners that are deleted at
// once, so its pointers serve to identify objects and must not be followed.
void CStaff::DetachAll(ScoreObjectList& list) {
  for (CMeasure* measure : m_measures) {
    if (!measure) continue;
    // Takes the front chunk until none is left, because the removal changes the list being walked.
    while (!measure->GetChunks().empty()) {
      CMeasureChunk* chunk = measure->GetChunks().front();
      measure->RemoveChunk(chunk, /*deleteIt=*/true, &list);
    }
  }
  for (CLongChunkData* spanner : m_spanners) {
    list.push_back(spanner);
    delete spanner;
  }
  // Without this the destructor would delete the spanners a second time.
  m_spanners.clear();
  m_spannerIndex->Forget();
  list.push_back(this);
  // A staff the manager lists must leave through it, so that no pointer to it stays in the list.
  // The other branch deletes the staff, so no member may be used after this point.
  if (m_pManager && m_pManager->GetStaffIndex(this) != CSystemManager::kNotFound)
    m_pManager->RemoveStaff(this);
  else
    delete this;
}

// True means that the staff has been detached and the caller must drop its pointer.
bool CStaff::DetachIfAllEmpty(ScoreObjectList& list) {
  if (!AreAllMeasuresEmpty()) return false;
  DetachAll(list);
  return true;
}

// ---------------------------------------------------------------- legacy

void CStaff::EnsureLegacyGroups() {
  // Groups are only enlarged, so ids collected by earlier calls survive, and the part group ends
  // up with exactly one entry, 0 until it is set.
  if (m_refGroups.size() < kStaffGroupCount) m_refGroups.resize(kStaffGroupCount);
  m_refGroups[kStaffPartGroup].resize(1, 0);
}

void CStaff::SetLegacyPartId(ObjectId id) {
  EnsureLegacyGroups();
  m_refGroups[kStaffPartGroup][0] = id;
}

void CStaff::AppendLegacyMeasureId(ObjectId id) {
  EnsureLegacyGroups();
  m_refGroups[kStaffMeasureGroup].push_back(id);
  // The id list and the slots grow together, so the position of the id stays the measure's slot
  // when Link looks it up.
  m_measures.push_back(nullptr);
}

void CStaff::AppendLegacySpannerId(ObjectId id) {
  EnsureLegacyGroups();
  m_refGroups[kSpannerGroup].push_back(id);
}

// ---------------------------------------------------------------- objects

void CStaff::SetCopyMark(bool value) {
  // The mark is handed down to measures and spanners, whereas UpdateCopyMark derives it from them.
  CScoreObject::SetCopyMark(value);
  for (CMeasure* measure : m_measures)
    if (measure) measure->SetCopyMark(value);
  for (CLongChunkData* spanner : m_spanners) spanner->SetCopyMark(value);
}

// Marks for copying this staff's notes in the given voices. The part is marked first, the other
// staves are then unmarked, and finally the voices are decided one by one; another order would
// overwrite the finer choice.
void CStaff::MarkVoicesForCopy(const std::vector<int>& voices) {
  CPart* part = GetPart();
  if (!part || !m_pManager) return;
  part->SetCopyMark(true);
  for (CStaff* other : m_pManager->GetStaves())
    if (other && other != this) other->SetCopyMark(false);
  const auto kept = [&voices](int voice) {
    return std::find(voices.begin(), voices.end(), voice) != voices.end();
  };
  for (CMeasure* measure : m_measures) {
    if (!measure) continue;
    for (CMeasureChunk* chunk : measure->GetChunks()) {
      auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
      // Chunks that are not vertical events have no voices to choose between and keep the mark
      // they have.
      if (!event) continue;
      bool any = false;
      for (int voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice)
        if (CDurationChunk* held = event->GetVoiceChunk(voice)) {
          held->SetCopyMark(kept(voice));
          any = any || kept(voice);
        }
      // The event counts as marked when at least one kept voice is present: for voice 0, an event
      // with voices 0 and 1 is marked, one with voice 1 alone is not. The base version is named
      // because an override could pass the mark on to the voices just set.
      event->CScoreObject::SetCopyMark(any);
    }
  }
}

bool CStaff::UpdateCopyMark() {
  m_copyMark = 0;
  for (const CMeasure* measure : m_measures)
    if (measure && measure->IsCopyMarked()) m_copyMark = 1;
  // The loop does not stop at the first marked spanner, since UpdateCopyMark also has to refresh
  // the others.
  for (CLongChunkData* spanner : m_spanners)
    if (spanner->UpdateCopyMark()) m_copyMark = 1;
  return m_copyMark != 0;
}

// Spanners enter the list before their staff; the measures, which belong to the bars, are not
// added here.
void CStaff::CollectObjects(ScoreObjectList& list) {
  for (CLongChunkData* spanner : m_spanners) spanner->CollectObjects(list);
  list.push_back(this);
}

// Used for both the id list and the records, so a file that holds just the selection names the
// same spanners it contains.
std::vector<const CLongChunkData*> CStaff::SpannersToWrite(const CVazWriter& writer) const {
  std::vector<const CLongChunkData*> spanners;
  for (const CLongChunkData* spanner : m_spanners)
    if (!writer.IsSelectionOnly() || spanner->IsCopyMarked()) spanners.push_back(spanner);
  return spanners;
}

void CStaff::Write(CVazWriter& writer) const {
  WriteRecord(writer);
  for (const CLongChunkData* spanner : SpannersToWrite(writer)) spanner->Write(writer);
}

// The order and width of the fields must match ReadBody; a field added here needs a version test
// there, so that older files stay readable.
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
    // Volume and pan take up bytes only when their flag is set. The reader decides by the same
    // flags; a mismatch would shift everything that follows.
    if (voice.mixFlags & TStaffVoiceRecord::kHasVolume) writer.WriteU8(voice.volume);
    if (voice.mixFlags & TStaffVoiceRecord::kHasPan) writer.WriteU8(voice.pan);
    writer.WriteU8(voice.mute);
    writer.WriteU8(voice.solo);
  }
  // Every measure is listed, also when only the selection is written.
  std::vector<ObjectId> measureIds;
  // An empty slot is written as 0 instead of being left out, which would move the later measures
  // to the wrong bars.
  for (const CMeasure* measure : m_measures) measureIds.push_back(measure ? measure->GetId() : 0);
  writer.WriteIdList(measureIds);
  std::vector<ObjectId> spannerIds;
  for (const CLongChunkData* spanner : SpannersToWrite(writer))
    spannerIds.push_back(spanner->GetId());
  writer.WriteIdList(spannerIds);
}

void CStaff::ReadBody(CVazReader& reader) {
  const uint16_t version = reader.GetVersion();
  // Ids are kept until the objects they name exist; Link or LinkGroup turns them into pointers
  // later.
  m_refGroups.assign(kStaffGroupCount, {});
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
      // Such files end the voice record here, so volume, pan, mute and solo keep the values they
      // had.
      if (version < vaz::kStaffVoiceMix) continue;
      // Files before the flags always carry both values.
      voice.mixFlags = version >= vaz::kStaffVoiceMixFlags
                           ? reader.ReadU8()
                           : TStaffVoiceRecord::kHasVolume | TStaffVoiceRecord::kHasPan;
      // Bits other than these two are dropped, so they are not written out again.
      voice.mixFlags &= TStaffVoiceRecord::kHasVolume | TStaffVoiceRecord::kHasPan;
      if (voice.mixFlags & TStaffVoiceRecord::kHasVolume) voice.volume = reader.ReadU8();
      if (voice.mixFlags & TStaffVoiceRecord::kHasPan) voice.pan = reader.ReadU8();
      voice.mute = reader.ReadU8() != 0 ? 1 : 0;
      voice.solo = reader.ReadU8() != 0 ? 1 : 0;
    }
  }
  reader.ReadIdList(m_refGroups[kStaffMeasureGroup]);
  // The slots are made at once and stay null until linked, so measures may be linked in any order
  // and still reach their bars.
  m_measures.assign(m_refGroups[kStaffMeasureGroup].size(), nullptr);
  reader.ReadIdList(m_refGroups[kSpannerGroup]);
}

// Sorts the target by its tag and accepts it only if this staff's id groups name it; others are
// ignored. The part supplies the manager, which opens the way to the score.
void CStaff::Link(CScoreObject* target) {
  const ObjectId id = target->GetId();
  const ChunkTag tag = target->GetTag();
  if (tag == tags::kPart && HasReference(kStaffPartGroup, id)) {
    m_pManager = static_cast<CPart*>(target)->GetSystemManager();
  } else if (tag == tags::kMeasure && m_refGroups.size() > kStaffMeasureGroup) {
    const auto& ids = m_refGroups[kStaffMeasureGroup];
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it != ids.end())
      SetMeasureAt(static_cast<int>(it - ids.begin()), static_cast<CMeasure*>(target));
  } else if (CLongChunkData::IsDataTag(tag) && HasReference(kSpannerGroup, id)) {
    AddSpanner(static_cast<CLongChunkData*>(target));
  }
}

void CStaff::LinkGroup(size_t group, const TIdGroup& ids, const TScoreObjectMap& map) {
  // A measure takes the slot where its id first stands, as Link finds it; a
  // list without repeats gives that place directly (thousands of bars would
  // otherwise search the list once per bar). Every other target goes through
  // Link, in the same order.
  const bool bySlot = group == kStaffMeasureGroup && HasDistinctIds(ids);
  // With a repeated measure id the base class takes over, since the position in the list is then
  // not surely the first one.
  if (!bySlot && group != kSpannerGroup) return CScoreObject::LinkGroup(group, ids, map);
  for (size_t index = 0; index < ids.size(); ++index) {
    CScoreObject* target = map.Find(ids[index]);
    // An id that the map does not find leaves its slot empty.
    if (!target) continue;
    if (bySlot && target->GetTag() == tags::kMeasure)
      SetMeasureAt(static_cast<int>(index), static_cast<CMeasure*>(target));
    else if (group == kSpannerGroup && CLongChunkData::IsDataTag(target->GetTag()))
      AddSpanner(static_cast<CLongChunkData*>(target));
    else
      Link(target);
  }
}

namespace {

// Chains the signatures the measures write and gives each measure after
// one that signature. After a load (`loaded`) a measure is attached without
// the search of the signature's list, which under one key over thousands of
// bars made the after-load pass quadratic.
void ChainKeySignatures(const std::vector<CMeasure*>& measures, bool loaded) {
  // Holds the last signature met in bar order. With signatures in bars 0 and 2, bar 1 joins the
  // first, bar 3 joins the second, and the two are linked to each other. Measures before the first
  // signature are not touched.
  CKeySignatureChunk* written = nullptr;
  for (CMeasure* measure : measures) {
    if (!measure) continue;
    CKeySignatureChunk* signature = measure->GetKeySignature();
    // Several measures can hold one signature, and only its first holder puts it into the chain;
    // otherwise it would be linked once per measure.
    if (signature && signature->IsFirstHolder(measure)) {
      if (written) written->SetNext(signature);
      signature->SetPrevious(written);
      written = signature;
    } else if (written && written != signature) {
      if (loaded)
        written->AttachLoadedMeasure(measure);
      else
        written->AttachMeasure(measure);
    }
  }
  // The last signature ends the chain, which also clears a next pointer left from an earlier
  // order.
  if (written) written->SetNext(nullptr);
}

}  // namespace

void CStaff::AfterLoad() {
  BeginLoadedMeasures();
  FinishLoadedMeasures();
}

void CStaff::BeginLoadedMeasures() {
  // Segments are rebuilt before they are laid out, because the layout works on them.
  RecalcSpanners();
  LayoutSpanners();
  RegisterVoiceSetups();
  // Relinking the clefs brings every measure's pitches up to date, so the
  // key signatures' pass leaves that to it.
  ChainKeySignatures(m_measures, true);
  if (m_clefLinks) ClearClefLinks();
  // Opens the settling phase: measures may now be settled one by one, starting at slot 0 with no
  // clef in force.
  m_loadedMeasuresSettled = 0;
  m_loadedClef = nullptr;
}

// Example: for measures reported as 0, 2, 1, the calls settle 0 and 1, and 2 is left to
// FinishLoadedMeasures. An empty slot likewise holds back the measures after it.
void CStaff::SettleLoadedMeasure(const CMeasure* measure) {
  // Only the measure next in staff order: any other waits for the finish,
  // which takes the measures in order whatever order the load met them in.
  if (m_loadedMeasuresSettled >= m_measures.size() ||
      m_measures[m_loadedMeasuresSettled] != measure)
    return;
  SettleNextLoadedMeasure();
}

void CStaff::FinishLoadedMeasures() {
  while (m_loadedMeasuresSettled < m_measures.size()) SettleNextLoadedMeasure();
  m_loadedMeasuresSettled = kNotSettling;
  m_loadedClef = nullptr;
  // There is no manager here, so bringing the name event up to date after a load adds nothing to
  // the undo history.
  SyncNameMetaEvent(nullptr);
}

// Advances the counter before looking at the slot, so that an empty slot counts as settled and the
// finishing loop ends.
void CStaff::SettleNextLoadedMeasure() {
  const size_t index = m_loadedMeasuresSettled++;
  CMeasure* measure = m_measures[index];
  if (!measure) return;
  if (index + 1 < m_measures.size() && m_measures[index + 1])
    m_measures[index + 1]->PrefetchChunks();
  // The clef a measure returns is handed to the next one, which is why the measures must be
  // settled in bar order. Without clef links nothing is carried over and the pitches are updated
  // directly.
  if (m_clefLinks)
    m_loadedClef = measure->RelinkClefs(m_loadedClef);
  else
    measure->UpdatePitches();
  // The events arrange their voices once heads, columns, beams and pitches
  // are in, right after the pitches while they are still in the cache: a
  // measure's layout needs nothing of the measures after it. The tag tells
  // the events (no class derives from them) without a cast.
  for (CMeasureChunk* chunk : measure->GetChunks())
    if (chunk->GetTag() == tags::kVerticalEvent)
      static_cast<CVerticalEventChunk*>(chunk)->Relayout();
}

void CStaff::EnableClefLinks() {
  // The flag must be set first, because RelinkClefs does nothing without it.
  m_clefLinks = true;
  ClearClefLinks();
  RelinkClefs();
}

void CStaff::ClearClefLinks() {
  for (CMeasure* measure : m_measures) {
    if (!measure) continue;
    measure->SetStartClef(nullptr);
    measure->SetEndClef(nullptr);
  }
}

// Passes the clef in force from measure to measure and returns the one left after the last; null
// when links are off or no clef was met.
CClefChunk* CStaff::RelinkClefs() {
  if (!m_clefLinks) return nullptr;
  CClefChunk* clef = nullptr;
  for (CMeasure* measure : m_measures)
    if (measure) clef = measure->RelinkClefs(clef);
  return clef;
}

void CStaff::RebuildClefLinks() {
  if (!m_clefLinks) return;
  ClearClefLinks();
  RelinkClefs();
}

// Judges by the clef at the start of bar 0, so the clef links must be set: after ClearClefLinks,
// and until the relinking, the answer is false.
bool CStaff::IsPercussion() const {
  const CMeasure* first = GetMeasure(0);
  const CClefChunk* clef = first ? first->GetStartClef() : nullptr;
  return clef && clef->GetKind() == CClefChunk::kPercussion;
}

// The chain comes first, since the pitches depend on the signature that applies to each measure.
void CStaff::RelinkKeySignatures() {
  LinkKeySignatureChain();
  UpdateAllPitches();
}

void CStaff::UpdateAllPitches() {
  for (CMeasure* measure : m_measures)
    if (measure) measure->UpdatePitches();
}

void CStaff::LinkKeySignatureChain() {
  ChainKeySignatures(m_measures, false);
}

// Drops the pointers without deleting anything or informing the measures. Afterwards the
// destructor finds no spanner to delete, so their lifetime must be settled elsewhere.
void CStaff::ForgetLinks() {
  m_measures.clear();
  m_spanners.clear();
  m_spannerIndex->Forget();
  m_pManager = nullptr;
}
