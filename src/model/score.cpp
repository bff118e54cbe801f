#include "model/score.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>
#include <utility>

#include "history/operation_manager.h"
#include "history/part_operations.h"
#include "history/score_operations.h"
#include "model/load_ownership.h"
#include "model/measure.h"
#include "model/measure_layout.h"
#include "model/midi_services.h"
#include "model/new_part_settings.h"
#include "model/part.h"
#include "model/reference_groups.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/text_chunk.h"
#include "notation/time_signature_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/object_pool.h"
#include "platform/progress.h"
#include "platform/string_ids.h"
#include "vazfile/chunk_factory.h"
#include "vazfile/legacy_vaz_reader.h"
#include "vazfile/vaz_image_length.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {

constexpr uint32_t kDefaultDrumPan = 64;
constexpr uint32_t kDefaultDrumVolume = 100;

}  // namespace

CScore::CScore() : CScoreObject(tags::kScore, 0) {
  m_portVolumeLeft.fill(kDefaultPortVolume);
  m_portVolumeRight.fill(kDefaultPortVolume);
}

CScore::~CScore() {
  DeleteParts();
}

void CScore::DeleteParts() {
  for (CPart* part : m_parts) delete part;
  m_parts.clear();
  m_pDrumTrackPart = nullptr;
}

TObjectIdCounter* CScore::GetIdCounter() const {
  return m_pDocument ? &m_pDocument->GetIdCounter() : nullptr;
}

// ---------------------------------------------------------------- files

TVazLoadResult CScore::OpenFromBuffer(IScoreDocument* document, CVazReader& reader,
                                      IProgress& progress) {
  m_pDocument = document;
  TVazLoadResult result;
  if (!reader.ReadHeader() || !reader.HasValidMagic()) {
    result.status = VazLoadStatus::kNotVaz;
    return result;
  }
  result.version = reader.GetVersion();
  if (result.version > CVazWriter::kVersion)
    result.status = VazLoadStatus::kTooNew;
  else if (Load(reader, progress))
    result.status = VazLoadStatus::kLoaded;
  else if (result.version < vaz::kFirstChunkFormat)
    result.status = VazLoadStatus::kLegacy;
  else
    result.status = VazLoadStatus::kDamaged;
  return result;
}

bool CScore::Load(CVazReader& reader, IProgress& progress) {
  // The file's objects lie together in memory, in record order.
  nv::CObjectPoolScope pool;
  // The ids the records name lie in one store, which goes with the load.
  CReferenceStoreScope references;
  ScoreObjectList objects;
  // The frame each object was read from: tag and id without a visit to
  // objects that a large file no longer holds in the cache.
  std::vector<TVazRecordHeader> frames;
  std::vector<ObjectId> partIds;
  m_unreadRecords.clear();
  progress.PushRange(8);

  vaz::NoteImageLength(static_cast<size_t>(reader.GetSize()));
  bool ok = false;
  TVazRecordHeader header;
  const bool legacy = reader.GetVersion() < vaz::kFirstChunkFormat;
  if (legacy) {
    ok = CLegacyVazReader(reader, *this, objects, partIds).Run();
    frames.reserve(objects.size());
    for (const CScoreObject* object : objects)
      frames.push_back({.tag = object->GetTag(), .id = object->GetId()});
  } else if (reader.ReadRecordHeader(header) == VazFrameError::kNone) {
    reader.ReadIdList(partIds);
    ReadBody(reader);
    // The parts' records start where the score record's length says,
    // whatever the body reader consumed.
    if (!reader.Failed()) reader.SetPosition(header.End());
    ok = !reader.Failed() &&
         CreateChunksFromStream(objects, reader, &CreateChunkForTag, &m_unreadRecords, &frames);
  }
  progress.Step(1);
  if (!ok) {
    DeleteObjects(objects);
    DeleteParts();
    progress.PopRange();
    return false;
  }

  // Attach the parts in the order the score record lists them. A part takes
  // the first free slot its id names, so that a part listed twice is not
  // owned twice; slots no part record filled are dropped.
  DeleteParts();
  std::vector<CPart*> slots(partIds.size(), nullptr);
  std::vector<CPart*> dropped;
  for (size_t index = 0; index < objects.size(); ++index) {
    if (frames[index].tag != tags::kPart) continue;
    auto* part = static_cast<CPart*>(objects[index]);
    part->AttachToScore(this);
    bool placed = false;
    for (size_t i = 0; i < partIds.size() && !placed; ++i) {
      if (partIds[i] != part->GetId() || slots[i]) continue;
      slots[i] = part;
      if (partIds[i] == m_storedDrumTrackPartId) m_pDrumTrackPart = part;
      placed = true;
    }
    if (!placed) dropped.push_back(part);
  }
  for (CPart* part : slots)
    if (part) m_parts.push_back(part);
  progress.Step(1);

  TScoreObjectMap map;
  map.Build(objects, frames);
  // Only a few classes can find themselves obsolete once loaded: their
  // records' tags tell which objects to ask, and the pass that asks leaves
  // the others out of the cache. Old files' objects are all asked.
  std::vector<uint32_t> mayBeObsolete;
  // Events are the many among them, and the settling names those it leaves
  // without voices: they are asked from its list, which spares a visit to
  // every event, unless the settling had to look beyond what it repaired.
  std::vector<uint32_t> events;
  if (legacy) {
    mayBeObsolete.resize(objects.size());
    std::iota(mayBeObsolete.begin(), mayBeObsolete.end(), 0u);
  } else {
    mayBeObsolete = FindObsoleteCapable(frames);
    const auto firstEvent = std::stable_partition(
        mayBeObsolete.begin(), mayBeObsolete.end(),
        [&](uint32_t index) { return frames[index].tag != tags::kVerticalEvent; });
    events.assign(firstEvent, mayBeObsolete.end());
    mayBeObsolete.erase(firstEvent, mayBeObsolete.end());
  }
  // Its memory serves the objects from here on.
  std::vector<TVazRecordHeader>().swap(frames);
  LinkObjects(objects, map);
  progress.Step(1);

  // Every record read takes the next id, in record order (the list has no
  // gaps yet), and what stands in for missing objects takes the ids after
  // them. The ids are taken here but written in the after-load pass, which
  // visits every object anyway: nothing before it asks for them.
  TObjectIdCounter privateCounter;
  TObjectIdCounter* counter = GetIdCounter();
  TObjectIdCounter& ids = counter ? *counter : privateCounter;
  const size_t readCount = objects.size();
  const ObjectId firstRead = readCount ? ids.NewIds(static_cast<ObjectId>(readCount)) : 0;
  // Every object gets exactly one owner; what no kept part holds is freed.
  ScoreObjectList voiceless;
  if (!SettleOwnership(objects, m_parts, dropped, &voiceless) || legacy) {
    voiceless.clear();
    std::vector<uint32_t> asked;
    std::merge(mayBeObsolete.begin(), mayBeObsolete.end(), events.begin(), events.end(),
               std::back_inserter(asked));
    mayBeObsolete.swap(asked);
  }
  const size_t madeCount = objects.size() - readCount;
  const ObjectId firstMade = madeCount ? ids.NewIds(static_cast<ObjectId>(madeCount)) : 0;
  // An ossia staff deletes a name event it holds as it finishes loading:
  // the event leaves the list first, which later steps walk.
  const auto forgetDroppedNameEvent = [&objects](const CStaff* staff) {
    if (CScoreObject* event = staff->IsNormal() ? nullptr : staff->FindNameMetaEvent())
      std::replace(objects.begin(), objects.end(), event, static_cast<CScoreObject*>(nullptr));
  };
  // A staff's measures are settled as this pass meets them, right after
  // what their chunks needed of the link, where a walk of its own over each
  // staff would bring a large file's objects into the cache once more. Old
  // files' records come in another order: their staves settle at once.
  for (size_t index = 0; index < objects.size(); ++index) {
    CScoreObject* object = objects[index];
    if (!object) continue;
    object->SetId(index < readCount ? firstRead + static_cast<ObjectId>(index)
                                    : firstMade + static_cast<ObjectId>(index - readCount));
    const ChunkTag tag = object->GetTag();
    if (legacy) {
      if (tag == tags::kStaff) forgetDroppedNameEvent(static_cast<CStaff*>(object));
      object->AfterLoad();
    } else if (tag == tags::kStaff) {
      static_cast<CStaff*>(object)->BeginLoadedMeasures();
    } else if (tag == tags::kMeasure) {
      auto* measure = static_cast<CMeasure*>(object);
      if (CStaff* staff = measure->GetStaff()) staff->SettleLoadedMeasure(measure);
      measure->AfterLoad();
    } else {
      object->AfterLoad();
    }
    // No class asks references once the links are settled, its own or
    // another object's: the groups go while the object is at hand.
    object->ReleaseReferences();
  }
  if (!legacy)
    for (CPart* part : m_parts)
      if (CSystemManager* manager = part->GetSystemManager())
        for (CStaff* staff : manager->GetStaves()) {
          forgetDroppedNameEvent(staff);
          staff->FinishLoadedMeasures();
        }
  // What the settling made for missing objects is asked too, whatever it is.
  for (size_t index = readCount; index < objects.size(); ++index)
    mayBeObsolete.push_back(static_cast<uint32_t>(index));
  // The events go first, as read objects come before made ones; only old
  // files' steps below read the list, and their events are asked from it.
  for (CScoreObject* event : voiceless) event->IsObsoleteAfterLoad(nullptr);
  for (const uint32_t index : mayBeObsolete)
    if (CScoreObject*& object = objects[index]; object && object->IsObsoleteAfterLoad(nullptr))
      object = nullptr;
  if (legacy) {
    FixLegacyStems(objects);
    RemoveUselessClefs(&progress);
  }
  progress.Step(1);
  // The staves were relinked as their measures settled. A file keeps no
  // event times: every bar is timed once all is in place.
  RecomputeAllTimings();
  progress.Step(4);
  progress.PopRange();

  RenumberParts();
  ApplyDrumTrackMix();
  return true;
}

bool CScore::CheckImageAssociations() const {
  return std::all_of(m_parts.begin(), m_parts.end(),
                     [](const CPart* part) { return part->AreAllPageImagesLoaded(); });
}

void CScore::Write(CVazWriter& writer) const {
  writer.WriteFileHeader();
  writer.BeginChunk(GetTag(), GetId());
  std::vector<ObjectId> partIds;
  for (const CPart* part : m_parts) partIds.push_back(part->GetId());
  writer.WriteIdList(partIds);
  WriteBody(writer);
  writer.EndChunk();
  for (const CPart* part : m_parts) part->Write(writer);
  vaz::NoteImageLength(static_cast<size_t>(writer.GetLength()));
}

void CScore::WriteBody(CVazWriter& writer) const {
  writer.WriteStdString(m_title);
  writer.WriteStdString(m_composer);
  writer.WriteU16(static_cast<uint16_t>(m_defaultTempo.noteValue));
  writer.WriteU8(static_cast<uint8_t>(m_defaultTempo.dotted));
  writer.WriteU16(static_cast<uint16_t>(m_defaultTempo.perMinute));
  m_instrumentTable.WriteVaz(writer);
  m_textStyles.Write(writer);
  if (m_pDocument) m_pDocument->GetOptions().WriteVaz(writer);
  m_drumTrackPlan.Write(writer);
  writer.WriteU32(m_pDrumTrackPart ? m_pDrumTrackPart->GetId() : 0);
  writer.WriteRaw(m_percussionMap.keys.data(), m_percussionMap.keys.size());
  for (int port = 0; port < kPortCount; ++port) {
    writer.WriteU16(static_cast<uint16_t>(GetPortVolumeLeft(port)));
    writer.WriteU16(static_cast<uint16_t>(GetPortVolumeRight(port)));
  }
  const auto [pan, volume] = CurrentDrumTrackMix();
  writer.WriteU32(pan);
  writer.WriteU32(volume);
  writer.WriteU8(m_scanLayout ? 1 : 0);
}

void CScore::ReadBody(CVazReader& reader) {
  const uint16_t version = reader.GetVersion();
  m_title = reader.ReadStdString();
  m_composer = reader.ReadStdString();
  m_defaultTempo.noteValue = reader.ReadU16();
  m_defaultTempo.dotted = reader.ReadU8();
  m_defaultTempo.perMinute = reader.ReadU16();
  m_instrumentTable.ReadVaz(reader);
  m_textStyles.Read(reader);
  if (m_pDocument) m_pDocument->GetOptions().ReadVaz(reader);
  m_drumTrackPlan.Read(reader);
  m_storedDrumTrackPartId = version >= vaz::kDrumTrackPart ? reader.ReadU32() : 0;
  reader.ReadRaw(m_percussionMap.keys.data(), m_percussionMap.keys.size());
  if (version >= vaz::kPortVolumes) {
    for (int port = 0; port < kPortCount; ++port) {
      m_portVolumeLeft[port] = reader.ReadU16();
      m_portVolumeRight[port] = reader.ReadU16();
    }
  }
  if (version >= vaz::kDrumTrackMix) {
    const uint32_t pan = reader.ReadU32();
    const uint32_t volume = reader.ReadU32();
    m_loadedDrumTrackMix = std::make_pair(pan, volume);
  }
  if (version >= vaz::kScanLayout) m_scanLayout = reader.ReadU8() != 0;
}

void CScore::ApplyDrumTrackMix() {
  if (!m_loadedDrumTrackMix || !m_pDocument) return;
  if (IMidiServices* midi = m_pDocument->GetMidiServices())
    midi->SetDrumTrackMix(m_loadedDrumTrackMix->first, m_loadedDrumTrackMix->second);
}

std::pair<uint32_t, uint32_t> CScore::CurrentDrumTrackMix() const {
  // The automatic drum track of the MIDI model holds the live values; until
  // a MIDI model carries one, the values read from the file are kept so that
  // saving never loses them.
  if (IMidiServices* midi = m_pDocument ? m_pDocument->GetMidiServices() : nullptr)
    if (auto mix = midi->GetDrumTrackMix()) return *mix;
  if (m_loadedDrumTrackMix) return *m_loadedDrumTrackMix;
  return {kDefaultDrumPan, kDefaultDrumVolume};
}

// ---------------------------------------------------------------- new scores

bool CScore::InitNew(IScoreDocument* document, const TNewScoreSetup& setup) {
  m_pDocument = document;
  const bool fromTemplateFile = !setup.templateFile.empty();
  if (fromTemplateFile) {
    CVazReader reader(setup.templateFile, document);
    CNullProgress progress;
    if (!reader.LoadFile() || !OpenFromBuffer(document, reader, progress).Loaded()) return false;
  }
  if (!m_instrumentTable.LoadUser()) m_instrumentTable.LoadFactory();
  m_title = setup.title;
  m_composer = setup.composer;
  // What the new score is built with cannot be undone. The edits act on
  // this score, which need not be the document's yet.
  COperationManager manager(document, nullptr, GetIdCounter());
  manager.SetScoreOverride(this);
  if (!fromTemplateFile) {
    manager.Begin(0);
    InsertPartFromInfoUndoable(manager, 0, setup.part);
    manager.End();
  }
  SetDefaultTempo(setup.tempoNoteValue, setup.tempoDotted, setup.tempoPerMinute);
  RenumberParts();
  RelayoutParts(nullptr);
  if (fromTemplateFile) {
    ApplyPageTemplates(manager, setup.pageFormats, setup.keepLayout, nullptr);
    RelayoutParts(nullptr);
  }
  return true;
}

std::unique_ptr<CScore> CScore::Duplicate(IScoreDocument* document, const CPart& part) const {
  auto copy = std::make_unique<CScore>();
  copy->SetDocument(document);
  CPart* partCopy = part.Duplicate(copy.get());
  if (!partCopy) return nullptr;
  copy->AddPart(partCopy);
  copy->m_textStyles = m_textStyles;
  copy->m_instrumentTable = m_instrumentTable;
  copy->m_percussionMap = m_percussionMap;
  copy->SetDrumTrackPlan(&m_drumTrackPlan, &part == m_pDrumTrackPart ? partCopy : nullptr);
  copy->m_defaultTempo = m_defaultTempo;
  copy->m_title = m_title;
  copy->m_composer = m_composer;
  copy->m_scanLayout = m_scanLayout;
  copy->RelayoutParts(nullptr);
  return copy;
}

// ---------------------------------------------------------------- parts

void CScore::AddPart(CPart* part) {
  m_parts.push_back(part);
  part->SetScore(this);
  RenumberParts();
}

CPart* CScore::InsertPartAt(int index, ObjectId partId, ObjectId staffId, ObjectId barId,
                            ObjectId measureId, ObjectId startBarlineId, ObjectId endBarlineId) {
  auto* part = new CPart(partId);
  part->AttachWithIds(this, staffId, barId, measureId, startBarlineId, endBarlineId);
  const int at = std::clamp(index, 0, GetPartCount());
  m_parts.insert(m_parts.begin() + at, part);
  RenumberParts();
  RelayoutParts(nullptr);
  if (IMidiServices* midi = GetMidiServices()) midi->OnPartInserted(*part);
  return part;
}

void CScore::RemovePartAt(int index) {
  if (index < 0 || index >= GetPartCount()) return;
  CPart* part = m_parts[static_cast<size_t>(index)];
  m_parts.erase(m_parts.begin() + index);
  if (part == m_pDrumTrackPart) m_pDrumTrackPart = nullptr;
  if (IMidiServices* midi = GetMidiServices()) midi->OnPartRemoved(*part);
  delete part;
  RenumberParts();
}

CPart* CScore::InsertPartUndoable(COperationManager& manager, int index) {
  manager.Begin(IDS_INSERT_PART);
  TPartSkeleton skeleton;
  skeleton.index = index;
  skeleton.part = manager.NewObjectId();
  skeleton.staff = manager.NewObjectId();
  skeleton.bar = manager.NewObjectId();
  skeleton.measure = manager.NewObjectId();
  skeleton.startBarline = manager.NewObjectId();
  skeleton.endBarline = manager.NewObjectId();
  manager.Apply(new COpPartIns(this, skeleton));
  manager.End();
  return FindPartById(skeleton.part);
}

CPart* CScore::InsertPartFromInfoUndoable(COperationManager& manager, int index,
                                          const TNewPartSettings& settings) {
  manager.Begin(IDS_INSERT_PART);
  CPart* part = InsertPartUndoable(manager, index);
  if (part) part->SetUpFromNewScoreSettings(manager, settings);
  manager.End();
  RelayoutParts(nullptr);
  return part;
}

void CScore::DeletePartUndoable(CPart* part, COperationManager& manager) {
  if (!part || GetPartIndex(part) < 0) return;
  manager.Begin(IDS_DELETE_PART);
  part->Delete(manager);
  manager.End();
  RenumberParts();
  RelayoutParts(nullptr);
}

void CScore::ApplyPageTemplates(COperationManager& manager, const TPageFormatList& formats,
                                bool keepLayout, IProgress* progress) {
  if (progress) progress->PushRange(GetPartCount());
  for (CPart* part : std::vector<CPart*>(m_parts)) {
    TPageFormatList own = part->GetPageFormats();
    own.SetLayoutKind(formats.GetLayoutKind());
    own.SetPaper(formats.GetPaper());
    own.SetOrientation(formats.GetOrientation());
    for (int i = 0; i < TPageFormatList::kPositionCount; ++i)
      own.SetPositionFormat(i, formats.GetPositionFormat(i));
    part->ChangePageTemplates(manager, own, keepLayout, progress);
    if (progress) progress->Step(1);
  }
  if (progress) progress->PopRange();
}

void CScore::RenumberAllBars() {
  for (CPart* part : m_parts) part->RenumberBars();
}

bool CScore::ApplyAutoBeams(COperationManager& manager) {
  bool any = false;
  for (CPart* part : m_parts)
    if (CSystemManager* bars = part->GetSystemManager())
      for (CSystem* bar : bars->GetSystems())
        for (int slot = 0; slot < bar->GetSlotCount(); ++slot)
          if (CMeasure* measure = bar->GetMeasure(slot);
              measure && measure->IsWholeSelected() && !measure->IsOnOssiaStaff()) {
            TMeasureLayout::Refresh(*measure, manager);
            any = true;
          }
  return any;
}

bool CScore::ApplyAutoSpacing(COperationManager& manager) {
  bool any = false;
  for (CPart* part : m_parts)
    if (CSystemManager* bars = part->GetSystemManager())
      for (CSystem* bar : bars->GetSystems())
        if (bar->IsAnyMeasureWholeSelected()) {
          TMeasureLayout::RunStaffPass(*bar, manager);
          any = true;
        }
  return any;
}

void CScore::RecomputeAllTimings() {
  for (CPart* part : m_parts)
    if (CSystemManager* manager = part->GetSystemManager()) manager->RecomputeTimings();
}

void CScore::UpdateAllMidiBars() {
  for (CPart* part : m_parts)
    if (CSystemManager* manager = part->GetSystemManager())
      for (CSystem* bar : manager->GetSystems()) bar->UpdateMidiNominalLength();
}

CPart* CScore::FindPartById(ObjectId id) const {
  for (CPart* part : m_parts)
    if (part->GetId() == id) return part;
  return nullptr;
}

int CScore::GetPartIndex(const CPart* part) const {
  auto it = std::find(m_parts.begin(), m_parts.end(), part);
  return it == m_parts.end() ? -1 : static_cast<int>(it - m_parts.begin());
}

void CScore::RenumberParts() {
  for (size_t i = 0; i < m_parts.size(); ++i) m_parts[i]->SetIndex(static_cast<int>(i));
}

int CScore::CountCopyMarkedParts() {
  int count = 0;
  for (CPart* part : m_parts) count += part->UpdateCopyMark() ? 1 : 0;
  return count;
}

CPart* CScore::GetFirstCopyMarkedPart() const {
  for (CPart* part : m_parts)
    if (part->IsCopyMarked()) return part;
  return nullptr;
}

void CScore::CollectObjects(ScoreObjectList& list) {
  for (CPart* part : m_parts) part->CollectObjects(list);
}

// ---------------------------------------------------------------- settings

void CScore::SetDefaultTempo(int32_t noteValue, int32_t dotted, int32_t perMinute) {
  m_defaultTempo = {noteValue, dotted, perMinute};
}

void CScore::SetDefaultTempoUndoable(COperationManager& manager, int32_t noteValue, int32_t dotted,
                                     int32_t perMinute) {
  manager.Begin(IDS_SET_DEFAULT_TEMPO);
  manager.Apply(new COpScoreDefaultTempo(this, {noteValue, dotted, perMinute}));
  manager.End();
}

void CScore::ApplyTwoFourTempo(COperationManager& manager) {
  const CSystemManager* first = m_parts.empty() ? nullptr : m_parts.front()->GetSystemManager();
  const CSystem* bar = first ? first->GetFirstSystem() : nullptr;
  const CTimeSignatureChunk* signature = bar ? bar->GetTimeSignature() : nullptr;
  constexpr int32_t kQuarter = 4;
  constexpr int32_t kTwoFourTempo = 60;
  if (signature && signature->GetFraction() == std::pair<int32_t, int32_t>{2, 4})
    SetDefaultTempoUndoable(manager, kQuarter, 0, kTwoFourTempo);
}

void CScore::CopySettingsFrom(const CScore& other) {
  m_instrumentTable = other.m_instrumentTable;
  m_textStyles = other.m_textStyles;
}

void CScore::ChangeTextStylesUndoable(COperationManager& manager, const CETextStyleMgr& styles,
                                      const std::vector<int>& deletedStyles) {
  // A deleted style's record stays in the table so that the indexes texts
  // hold keep their meaning; only its texts move to the default style.
  std::map<int, int> toDefault;
  for (int style : deletedStyles) toDefault[style] = 0;
  if (!toDefault.empty())
    for (CPart* part : m_parts)
      if (CSystemManager* systems = part->GetSystemManager())
        systems->RemapTextStyles(manager, toDefault);
  manager.Apply(new COpScoreTextStylesChange(this, styles));
}

void CScore::ApplyTextStyleToSelection(COperationManager& manager, int32_t style) {
  for (CPart* part : m_parts) {
    const CSystemManager* systems = part->GetSystemManager();
    if (!systems) continue;
    for (int bar = 0; bar < systems->GetSystemCount(); ++bar) {
      const CSystem* system = systems->GetSystem(bar);
      for (int slot = 0; system && slot < system->GetSlotCount(); ++slot)
        if (const CMeasure* measure = system->GetMeasure(slot))
          for (CMeasureChunk* chunk : measure->GetChunks())
            if (chunk->GetTag() == tags::kText && chunk->IsSelected())
              static_cast<CTextChunk*>(chunk)->SetStyleWithUndo(manager, style);
    }
  }
}

void CScore::MergeVoicesTable(COperationManager& manager, const CInstrumentTemplates& templates) {
  CInstrumentTemplates merged = m_instrumentTable;
  std::vector<int> map;
  merged.Merge(templates, map);
  manager.Apply(new COpScoreVoicesChange(this, merged));
}

int32_t CScore::GetFirstBarNumber() const {
  return m_pDocument ? m_pDocument->GetOptions().GetPrefInt(nv::opt::kFirstMeasureNumber) : 1;
}

bool CScore::IsPlayedAsWritten() const {
  return m_pDocument && m_pDocument->GetOptions().GetPrefInt(nv::opt::kLockToTimeSignature) == 1;
}

IMidiServices* CScore::GetMidiServices() const {
  return m_pDocument ? m_pDocument->GetMidiServices() : nullptr;
}

void CScore::SetDrumTrackPlan(const CAutoDrumTrackList* plan, CPart* part) {
  m_drumTrackPlan = plan ? *plan : CAutoDrumTrackList();
  m_pDrumTrackPart = part;
  if (IMidiServices* midi = GetMidiServices()) midi->OnDrumTrackPlanChanged(part);
}

int32_t CScore::GetPortVolumeLeft(int port) const {
  if (port < 0 || port >= kPortCount) return 0;
  if (IMidiServices* midi = m_pDocument ? m_pDocument->GetMidiServices() : nullptr)
    if (auto volumes = midi->GetPortVolumes(port)) return volumes->first;
  return m_portVolumeLeft[static_cast<size_t>(port)];
}

int32_t CScore::GetPortVolumeRight(int port) const {
  if (port < 0 || port >= kPortCount) return 0;
  if (IMidiServices* midi = m_pDocument ? m_pDocument->GetMidiServices() : nullptr)
    if (auto volumes = midi->GetPortVolumes(port)) return volumes->second;
  return m_portVolumeRight[static_cast<size_t>(port)];
}

int CScore::GetParam(int index) const {
  return index == 0 ? (m_scanLayout ? 1 : 0) : 0;
}

void CScore::SetParam(int index, int value) {
  if (index == 0) m_scanLayout = value != 0;
}

void CScore::SetParamUndoable(COperationManager& manager, int index, int value) {
  manager.Apply(new COpScoreParam(this, index, value));
}

// ---------------------------------------------------------------- layout

void CScore::SetViewMode(int mode) {
  m_viewMode = mode;
  RelayoutParts(nullptr);
}

void CScore::AdvanceChangeCounter() {
  // Views compare the counter with the value they remember; 0 is never used.
  m_changeCounter = static_cast<int32_t>(static_cast<uint32_t>(m_changeCounter) + 1);
  if (m_changeCounter == 0) m_changeCounter = 1;
}

void CScore::PrepareLayout(const ITextMeasure& measure) {
  for (CPart* part : m_parts) part->LayoutTexts(measure);
}

void CScore::RelayoutParts(CPart* part) {
  const bool longView = m_viewMode == kLongView;
  if (part)
    part->LayoutPages(longView);
  else
    for (CPart* each : m_parts) each->LayoutPages(longView);
  // The counter tells views that what they drew is out of date.
  AdvanceChangeCounter();
}
