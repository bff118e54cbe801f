/*
 * Keeps the playing values of instruments, resolves them against a linked staff, and tells the
 * port services about changes when such services exist. Program and transposition prefer the own
 * value and fall back to what the staff supplies, while name and drum flag come from the staff
 * first. Use counts leave a changed mark on an instrument; Resync consumes the marks, sorts the
 * list and has channels allocated again. Undoable edits run between Begin and End of an operation
 * manager, whereas plain setters write at once. Handles come from one process-wide pool guarded by
 * a mutex.
 */
#include "midi/model/midi_instrument.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <vector>

#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_instrument_operations.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_port_services.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_track.h"
#include "model/instrument_names.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace st = nv::midi_status;

namespace {

// The handles given out: the next never used, and those given back.
struct THandleState {
  std::mutex lock;
  // Counting starts one above kNone, so that value is never given to an instrument.
  uint32_t next = CMidiInstrumentHandle::kNone + 1;
  std::vector<uint32_t> free;
};

THandleState& HandleState() {
  // Never destroyed: instruments of static objects may go after exit began.
  static auto* state = new THandleState();
  return *state;
}

constexpr int32_t kDefaultPan = 64;
constexpr int32_t kDefaultVolume = 100;
constexpr uint32_t kColourModeMask = 3;
constexpr uint32_t kColourByVoice = 1;
constexpr uint32_t kColourByPart = 2;

// The port manager sees a list with its model through this.
class CInstrumentListPortDocument : public IMidiPortDocument {
 public:
  // Holds the list by reference, so it must not outlive the Resync call that builds it on the
  // stack.
  CInstrumentListPortDocument(CMidiInstrumentList& list, const CMidi* midi)
      : m_list(list), m_pMidi(midi) {}
  CMidiInstrumentList* GetPortInstrumentList() override { return &m_list; }
  // The list is being synchronised already.
  bool UpdateInstrumentList() override { return true; }
  bool HasScore() const override { return m_pMidi && m_pMidi->GetScore(); }
  int GetNormalStaffIndex(const CMidiInstrument& instrument) const override {
    const CStaff* staff = instrument.GetStaff();
    // -1 tells the port manager that the instrument belongs to no staff.
    return staff ? staff->GetNormalStaffIndex() : -1;
  }

 private:
  CMidiInstrumentList& m_list;
  const CMidi* m_pMidi;
};

// Staff instruments first (by part, staff and voice), then the others by
// port and channel.
auto InstrumentOrderKey(const CMidiInstrument& instrument) {
  int32_t voice = -1;
  if (const CStaff* staff = instrument.GetStaff(voice)) {
    const CPart* part = staff->GetPart();
    return std::make_tuple(0, part ? part->GetIndex() : 0, staff->GetIndex(), voice);
  }
  return std::make_tuple(1, instrument.GetPort(), instrument.GetChannel(), 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// CMidiInstrumentHandle

CMidiInstrumentHandle::CMidiInstrumentHandle(CMidiInstrument* instrument) {
  // Takes the value freed last before drawing a new one. Values are therefore reused, and a stored
  // handle means this instrument only while the instrument lives.
  THandleState& state = HandleState();
  const std::lock_guard<std::mutex> hold(state.lock);
  if (!state.free.empty()) {
    m_value = state.free.back();
    state.free.pop_back();
  } else {
    // Checked before the counter moves, so a full table throws and leaves the pool as it was.
    if (state.next >= kBlockCount * kSlotsPerBlock) throw std::bad_alloc();
    m_value = state.next++;
  }
  // The upper bits of the value choose the block, which is allocated when its first slot is
  // needed. The relaxed load is enough here because blocks are created under the lock; the release
  // store lets a thread that loads the pointer with acquire see initialised slots.
  std::atomic<TSlot*>& block = s_blocks[m_value >> kSlotBits];
  if (!block.load(std::memory_order_relaxed))
    block.store(new TSlot[kSlotsPerBlock](), std::memory_order_release);
  Slot(m_value).store(instrument, std::memory_order_release);
}

CMidiInstrumentHandle::~CMidiInstrumentHandle() {
  THandleState& state = HandleState();
  const std::lock_guard<std::mutex> hold(state.lock);
  // The slot is cleared before the value returns to the free list, and both happen under the lock,
  // so the next owner's pointer cannot be overwritten by this null.
  Slot(m_value).store(nullptr, std::memory_order_release);
  state.free.push_back(m_value);
}

// ---------------------------------------------------------------------------
// CMidiInstrument: values

CMidi* CMidiInstrument::GetMidi() const {
  IScoreDocument* document = m_pList ? m_pList->GetDocument() : nullptr;
  return document ? document->GetMidi() : nullptr;
}

// Without a staff the voice is forced to -1, whatever was passed. The voice's stored setup is not
// read here; a caller that wants it calls TakeStaffVoiceSetup afterwards.
void CMidiInstrument::LinkToStaff(CStaff* staff, int32_t voice) {
  if (staff == m_pStaff && voice == m_voice) return;
  m_pStaff = staff;
  m_voice = staff ? voice : -1;
}

void CMidiInstrument::TakeStaffVoiceSetup() {
  // The voice indexes the staff's records, so an unlinked instrument or a voice outside the range
  // keeps its values.
  if (!m_pStaff || m_voice < 0 || m_voice >= CStaff::kVoiceCount) return;
  const TStaffVoiceRecord& record = m_pStaff->GetVoiceRecord(m_voice);
  m_port = static_cast<int32_t>(record.port);
  m_channel = record.channel;
  m_lock = record.locked != 0 ? 1 : 0;
  // The record marks absent values: without a transposition, pan or volume of its own, the
  // instrument's present value and explicit flag stay untouched.
  if (record.transposition != TStaffVoiceRecord::kNoTransposition)
    m_transposition = record.transposition;
  if (record.mixFlags & TStaffVoiceRecord::kHasPan) {
    m_pan = record.pan;
    m_panExplicit = 1;
  }
  if (record.mixFlags & TStaffVoiceRecord::kHasVolume) {
    m_volume = record.volume;
    m_volumeExplicit = 1;
  }
  // Only switches the mute on; a record without mute does not clear a flag that is already set.
  if (record.mute) m_mute = 1;
}

// The pointer refers into the score's table and is null without staff or score or when the staff's
// index is out of range, so callers supply their own default.
const TInstrumentTemplate* CMidiInstrument::GetStaffTemplate() const {
  const CScore* score = m_pStaff ? m_pStaff->GetScore() : nullptr;
  if (!score) return nullptr;
  const CInstrumentTemplates& table = score->GetInstrumentTable();
  const int index = m_pStaff->GetTemplate();
  return index >= 0 && index < table.GetCount() ? &table.GetTemplate(index) : nullptr;
}

int32_t CMidiInstrument::GetProgram() const {
  if (HasProgram()) return m_program;
  // A staff voice plays the program its record names, else the staff
  // instrument's.
  if (m_pStaff && m_voice >= 0 && m_voice < CStaff::kVoiceCount)
    return std::clamp<int32_t>(m_pStaff->GetVoiceProgram(m_voice), 0, 127);
  const TInstrumentTemplate* entry = GetStaffTemplate();
  return entry ? std::clamp<int32_t>(entry->program, 0, 127) : 0;
}

uint8_t CMidiInstrument::GetCurrentProgram() const {
  // 255 means that no program change is in effect; the program is then resolved anew on each call,
  // so a later change of the staff shows up without any update here.
  return m_currentProgram != kFollowProgram ? m_currentProgram : static_cast<uint8_t>(GetProgram());
}

void CMidiInstrument::SetCurrentProgram(uint8_t program) {
  m_currentProgram = program;
  // Sends the resolved value rather than the argument: passing kFollowProgram stores 255 but
  // reports the program that GetProgram finds.
  if (IMidiPortServices* ports = IMidiPortServices::Get())
    ports->ApplyProgramChange(GetCurrentProgram(), *this);
}

bool CMidiInstrument::IsDrum() const {
  // A linked instrument ignores its own flag, and without a table entry it counts as not a drum.
  if (m_pStaff) {
    const TInstrumentTemplate* entry = GetStaffTemplate();
    return entry && entry->drum != 0;
  }
  return m_drum != 0;
}

int32_t CMidiInstrument::GetTransposition() const {
  if (HasOwnTransposition()) return m_transposition;
  const TInstrumentTemplate* entry = GetStaffTemplate();
  return entry ? entry->transposition : 0;
}

void CMidiInstrument::SetTransposition(int32_t halftones) {
  const TInstrumentTemplate* entry = GetStaffTemplate();
  const int32_t followed = entry ? entry->transposition : 0;
  // With a staff entry of -2, setting -2 stores the marker 100, and a later change of the entry to
  // -3 is followed; setting -5 stores -5 and stays fixed. Without a staff the number is stored as
  // given.
  m_transposition = m_pStaff && halftones == followed ? kFollowTransposition : halftones;
  if (IMidiPortServices* ports = IMidiPortServices::Get())
    ports->SetChannelTransposition(GetTransposition(), *this);
}

void CMidiInstrument::SetPan(int32_t value) {
  m_pan = value;
  m_panExplicit = 1;
  if (IMidiPortServices* ports = IMidiPortServices::Get()) ports->SetChannelPan(value, *this);
}

void CMidiInstrument::SetVolume(int32_t value) {
  m_volume = value;
  m_volumeExplicit = 1;
  if (IMidiPortServices* ports = IMidiPortServices::Get()) ports->SetChannelVolume(value, *this);
}

std::string CMidiInstrument::GetName() const {
  return m_pStaff ? m_pStaff->GetDisplayName() : m_name;
}

void CMidiInstrument::SetName(const std::string& name) {
  m_name = name;
  // The own name is kept even when linked, though GetName shows the staff's. The comparison avoids
  // renaming a staff that already has this name.
  if (m_pStaff && m_pStaff->GetDisplayName() != name) m_pStaff->SetName(name);
}

std::string CMidiInstrument::GetProgramName() const {
  if (!m_pList || m_drum) return {};
  return GetInstrumentName(GetCurrentProgram(), m_pList->GetNamingScheme());
}

uint32_t CMidiInstrument::GetColour() const {
  const CPart* part = m_pStaff ? m_pStaff->GetPart() : nullptr;
  if (part) {
    const CMidi* midi = GetMidi();
    const IPropertiesOwner* settings = midi ? midi->GetProgramSettings() : nullptr;
    // The mode is the lowest two bits of the display flags: flags of 6 give 6 & 3 = 2, colouring
    // by part. Without settings the mode is 0, which ends in colour 0 below.
    const uint32_t mode =
        settings ? settings->GetSettingDword(nv::opt::kScoreViewDisplayFlags) & kColourModeMask : 0;
    if (mode == kColourByVoice && settings)
      return settings->GetPrefDword(nv::opt::kColourVoice1 + std::clamp(m_voice, 0, 3));
    if (mode == kColourByPart) {
      const TInstrumentTemplate* entry = GetStaffTemplate();
      return entry ? entry->color : 0;
    }
    return 0;
  }
  return GetMidiChannelColor(m_channel);
}

bool CMidiInstrument::SameChannelPort(const CMidiInstrument* other) const {
  return !other || (other->m_channel == m_channel && other->m_port == m_port);
}

// Raw values are copied, markers included, so a copied 255 or 100 follows the staff of the
// receiving instrument and not that of the source. Name, mix, mute and use counts are left out.
void CMidiInstrument::CopySettings(const CMidiInstrument& other) {
  m_program = other.m_program;
  m_channel = other.m_channel;
  m_port = other.m_port;
  m_transposition = other.m_transposition;
  m_lock = other.m_lock;
  m_drum = other.m_drum;
}

// The copy has no staff to follow, so values are resolved while the link is still at hand. Pan,
// volume, mute and use counts start at their defaults, and the copy gets a handle of its own
// although it shares the id.
std::unique_ptr<CMidiInstrument> CMidiInstrument::CloneResolved() const {
  auto copy = std::make_unique<CMidiInstrument>(GetId(), nullptr);
  copy->m_program = static_cast<uint8_t>(GetProgram());
  copy->m_drum = IsDrum() ? 1 : 0;
  copy->m_name = GetName();
  copy->m_transposition = GetTransposition();
  copy->m_voice = m_voice;
  copy->m_port = m_port;
  copy->m_channel = m_channel;
  copy->m_lock = m_lock;
  return copy;
}

void CMidiInstrument::ReadFromChannelSlot(uint8_t program, int32_t pan, int32_t volume,
                                          int32_t transposition) {
  // Goes to the current program and not to m_program, so the program chosen for the instrument
  // survives. The port services are not told, since the values come from the channel slot.
  m_currentProgram = program;
  m_pan = pan;
  m_volume = volume;
  const TInstrumentTemplate* entry = GetStaffTemplate();
  const int32_t followed = entry ? entry->transposition : 0;
  m_transposition = transposition == followed ? kFollowTransposition : transposition;
}

// ---------------------------------------------------------------------------
// Mute and solo

bool CMidiInstrument::IsSolo() const {
  const CMidiInstrument* solo = m_pList ? m_pList->GetSolo() : nullptr;
  return solo && solo->SameChannelPort(this);
}

bool CMidiInstrument::IsMuted() const {
  // Solo outranks the mute flag: while one is set, an instrument on the soloed channel is heard
  // even with m_mute set, and the flag takes effect again once the solo ends.
  if (const CMidiInstrument* solo = m_pList ? m_pList->GetSolo() : nullptr)
    return !solo->SameChannelPort(this);
  return m_mute != 0;
}

void CMidiInstrument::SetSolo(bool on) {
  if (!m_pList) return;
  if (on)
    m_pList->SetSolo(this);
  else if (IsSolo())
    m_pList->SetSolo(nullptr);
}

void CMidiInstrument::SetMute(bool on) {
  // Set before the list is checked, so an instrument without a list still keeps its own flag.
  m_mute = on ? 1 : 0;
  if (!m_pList) return;
  for (const auto& other : m_pList->GetInstruments())
    if (other->SameChannelPort(this)) other->m_mute = m_mute;
}

// ---------------------------------------------------------------------------
// Use counts

void CMidiInstrument::ReleaseUse(bool note) {
  // Counts stop at 0 instead of going negative. Falling from 1 to 0 sets the changed mark, which
  // the next Resync uses; falling from 2 to 1 does not.
  if (m_useCount > 0 && --m_useCount == 0) m_changed = 1;
  if (note && m_noteCount > 0 && --m_noteCount == 0) m_changed = 1;
}

// ---------------------------------------------------------------------------
// Playback and editing

void CMidiInstrument::ReadProgramAt(const CMidiTrack* track, int32_t tick) {
  // Reset first, so that without a matching event the instrument plays its resolved program.
  m_currentProgram = kFollowProgram;
  if (!track) return;
  // Searching before tick + 1 includes an event exactly at the tick: for tick 480 the search
  // starts below 481. The walk then goes backwards past changes that belong to other instruments
  // in the same track.
  for (CMidiTrackEvent* event = track->FindLastBefore(tick + 1, st::kProgramChange, 0); event;
       event = track->FindPreviousOfKind(event, st::kProgramChange, 0)) {
    auto* change = dynamic_cast<CMidiProgramChange*>(event);
    if (!change || change->GetInstrument() != this) continue;
    // A change that follows the instrument still ends the search, leaving 255 in place so that an
    // older explicit change does not win.
    if (!change->IsFollowingInstrument())
      m_currentProgram = static_cast<uint8_t>(change->GetProgram());
    return;
  }
}

int32_t CMidiInstrument::ReadControllerAt(const CMidiTrack* track, int32_t tick, int32_t controller,
                                          int32_t fallback) const {
  if (!track) return fallback;
  for (CMidiTrackEvent* event = track->FindLastBefore(tick + 1, st::kControlChange, controller);
       event; event = track->FindPreviousOfKind(event, st::kControlChange, controller)) {
    auto* control = dynamic_cast<CMidiControlEvent*>(event);
    if (control && control->GetInstrument() == this) return control->GetMsb();
  }
  return fallback;
}

void CMidiInstrument::ReadPanAt(const CMidiTrack* track, int32_t tick) {
  m_pan = ReadControllerAt(track, tick, nv::controller::kPan, kDefaultPan);
  if (IMidiPortServices* ports = IMidiPortServices::Get()) ports->SetChannelPan(m_pan, *this);
  // SetPan is bypassed because it would mark the value as explicit; a value read from the track
  // must leave the flag cleared.
  m_panExplicit = 0;
}

void CMidiInstrument::ReadVolumeAt(const CMidiTrack* track, int32_t tick) {
  m_volume = ReadControllerAt(track, tick, nv::controller::kVolume, kDefaultVolume);
  if (IMidiPortServices* ports = IMidiPortServices::Get()) ports->SetChannelVolume(m_volume, *this);
  m_volumeExplicit = 0;
}

bool CMidiInstrument::ChangeProgram(COperationManager& manager, int32_t program) {
  // Compared with the resolved program, not the one at the play position, and before Begin, so an
  // unchanged program opens no transaction.
  if (program == GetProgram()) return false;
  manager.Begin(IDS_CHANGE_INSTRUMENT);
  bool changed = true;
  // A staff voice's program belongs to the staff: the score keeps it, and
  // this instrument follows.
  if (m_pStaff && m_voice >= 0 && m_voice < CStaff::kVoiceCount && !HasProgram())
    m_pStaff->SetVoiceInstrumentUndoable(manager, m_voice, program);
  else
    changed = manager.Add(new COpMidiInstrumentChg(this, program));
  manager.End();
  return changed;
}

void CMidiInstrument::ChangeController(COperationManager& manager, int32_t tick, int32_t controller,
                                       int32_t value) {
  CMidi* midi = GetMidi();
  if (!midi) return;
  manager.Begin(IDS_CHANGE_CONTROLLER_VALUE);
  for (int32_t p = 0; p < midi->GetPartCount(); ++p) {
    CMidiPart* part = midi->GetPart(p);
    for (int32_t t = 0; t < part->GetTrackCount(); ++t) {
      CMidiTrack* track = part->GetTrack(t);
      // Tracks in which this instrument plays nothing are skipped, so they do not receive a new
      // control event.
      if (track->GetUseCount(this) <= 0) continue;
      CMidiControlEvent* found = nullptr;
      for (CMidiTrackEvent* event = track->FindEventAt(tick, st::kControlChange, controller);
           event && !found; event = track->FindNextOfKind(event, st::kControlChange, controller)) {
        auto* control = dynamic_cast<CMidiControlEvent*>(event);
        // Another instrument may have an event of the same controller here, so the search goes on
        // until one belongs to this instrument.
        if (control && control->GetInstrument() == this) found = control;
      }
      if (found) {
        found->ChangeValue(manager, controller, value);
      } else if (CMidiMeasure* measure = track->FindMeasureAt(tick, false)) {
        // The insert position counts from the start of the measure: tick 2000 in a measure
        // starting at 1920 becomes 80. A track with no measure at the tick is left alone.
        InsertMidiControlEvent(manager, measure, this, tick - measure->GetStart(), controller,
                               value);
      }
    }
  }
  manager.End();
}

bool CMidiInstrument::Delete(COperationManager& manager) {
  manager.Begin(IDS_DELETE_INSTRUMENT);
  const bool deleted = manager.Add(new COpMidiInstrumentDel(this));
  manager.End();
  return deleted;
}

CMidiInstrument* InsertMidiInstrument(COperationManager& manager, CMidi* midi, int32_t program,
                                      int32_t port, int32_t channel, bool drum, bool lock) {
  TMidiInstrumentSettings settings;
  settings.program = program;
  settings.port = port;
  settings.channel = channel;
  settings.drum = drum;
  settings.lock = lock;
  return InsertMidiInstrument(manager, midi, settings);
}

CMidiInstrument* InsertMidiInstrument(COperationManager& manager, CMidi* midi,
                                      const TMidiInstrumentSettings& settings) {
  CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
  if (!list) return nullptr;
  // The id is drawn before the operation exists, so the instrument can be looked up by it once
  // Apply has run; the result is null if it is not in the list.
  const auto id = static_cast<int32_t>(manager.NewObjectId());
  manager.Begin(IDS_INSERT_INSTRUMENT);
  manager.Apply(new COpMidiInstrumentIns(midi, id, settings));
  manager.End();
  return list->FindById(id);
}

// ---------------------------------------------------------------------------
// CMidiInstrumentList

CMidi* CMidiInstrumentList::GetMidi() const {
  CMidi* midi = m_pDocument ? m_pDocument->GetMidi() : nullptr;
  // A list without a document, such as that of a clipboard copy, falls back on the model given to
  // SetModel.
  return midi ? midi : m_pModel;
}

CMidiInstrument* CMidiInstrumentList::CreateInstrument() {
  const int32_t id = m_pDocument ? static_cast<int32_t>(m_pDocument->GetIdCounter().NewId()) : -1;
  m_instruments.push_back(std::make_unique<CMidiInstrument>(id, this));
  // The address stays valid when the vector grows, because only the owning pointers move and not
  // the instruments.
  return m_instruments.back().get();
}

CMidiInstrument* CMidiInstrumentList::AddInstrument(std::unique_ptr<CMidiInstrument> instrument) {
  if (!instrument) return nullptr;
  // The list already owns this object, so the argument gives up ownership; otherwise it would
  // delete the instrument on return and leave a dangling entry.
  if (Contains(instrument.get())) return instrument.release();
  instrument->m_pList = this;
  // Only an instrument with id -1 gets a new id; one that brings its own keeps it, so lookups by
  // that id still find it.
  if (instrument->GetId() == -1 && m_pDocument)
    instrument->SetId(static_cast<int32_t>(m_pDocument->GetIdCounter().NewId()));
  m_instruments.push_back(std::move(instrument));
  return m_instruments.back().get();
}

void CMidiInstrumentList::RemoveInstrument(CMidiInstrument* instrument) {
  auto it = std::find_if(m_instruments.begin(), m_instruments.end(),
                         [&](const auto& entry) { return entry.get() == instrument; });
  if (it == m_instruments.end()) return;
  // Both links are dropped before erase destroys the instrument, otherwise they would point to
  // freed memory.
  if (m_pSolo == instrument) m_pSolo = nullptr;
  if (m_pPercussion == instrument) m_pPercussion = nullptr;
  m_instruments.erase(it);
}

void CMidiInstrumentList::DeleteAll() {
  m_pSolo = nullptr;
  m_pPercussion = nullptr;
  m_instruments.clear();
}

CMidiInstrument* CMidiInstrumentList::FindById(int32_t id) const {
  for (const auto& instrument : m_instruments)
    if (instrument->GetId() == id) return instrument.get();
  return nullptr;
}

bool CMidiInstrumentList::Contains(const CMidiInstrument* instrument) const {
  return std::any_of(m_instruments.begin(), m_instruments.end(),
                     [&](const auto& entry) { return entry.get() == instrument; });
}

CMidiInstrument* CMidiInstrumentList::GetPercussionInstrument() {
  if (!m_pPercussion) {
    m_pPercussion = CreateInstrument();
    m_pPercussion->SetName(nv::LoadResString(IDS_PERCUSSION));
    m_pPercussion->SetDrum(true);
    m_pPercussion->SetProgram(0);
    // 0 is an own value and not the marker 100, so percussion stays untransposed.
    m_pPercussion->SetOwnTransposition(0);
  }
  return m_pPercussion;
}

void CMidiInstrumentList::SetSolo(CMidiInstrument* instrument) {
  // A pointer from outside the list is ignored and the present solo remains.
  if (!instrument || Contains(instrument)) m_pSolo = instrument;
}

int CMidiInstrumentList::GetNamingScheme() const {
  const CScore* score = m_pDocument ? m_pDocument->GetScore() : nullptr;
  return score ? score->GetInstrumentTable().GetInstrumentScheme() : nv::name_scheme::kGeneralMidi;
}

void CMidiInstrumentList::MarkAllChanged() {
  for (const auto& instrument : m_instruments) instrument->m_changed = 1;
}

void CMidiInstrumentList::SortInInstrumentOrder() {
  // The stable sort keeps instruments with equal keys, such as two on one port and channel, in
  // their present order, so FindByChannel goes on finding the same one first.
  std::stable_sort(m_instruments.begin(), m_instruments.end(), [](const auto& a, const auto& b) {
    return InstrumentOrderKey(*a) < InstrumentOrderKey(*b);
  });
}

bool CMidiInstrumentList::Resync() {
  if (!m_pDocument) return true;
  IMidiPortServices* ports = IMidiPortServices::Get();
  // Tested before the marks are cleared: a refused call leaves them set, and a later Resync still
  // sees that something changed.
  if (ports && ports->HoldsAnyOf(*this)) return false;
  bool changed = false;
  for (const auto& instrument : m_instruments) {
    // The loop does not stop at the first mark, since all of them must be cleared for the next
    // round.
    changed = changed || instrument->m_changed != 0;
    instrument->m_changed = 0;
  }
  if (!changed) return true;
  SortInInstrumentOrder();
  // Without port services the list is still sorted, but the channels stay as they are.
  if (!ports) return true;
  CInstrumentListPortDocument portDocument(*this, GetMidi());
  return ports->AllocateChannels(portDocument);
}

CMidiInstrument* CMidiInstrumentList::FindByChannel(int32_t channel) {
  // Allocation may change channels, so it runs before the search. Its answer is not needed: when
  // playback blocks it, the present channels are searched.
  Resync();
  for (const auto& instrument : m_instruments)
    if (instrument->GetChannel() == channel) return instrument.get();
  return nullptr;
}

void CMidiInstrumentList::DeleteUnused(COperationManager& manager) {
  // Collected first, because deleting takes entries out of the list this loop walks. The
  // percussion instrument is spared even when unused, since m_pPercussion refers to it.
  std::vector<CMidiInstrument*> unused;
  for (const auto& instrument : m_instruments)
    if (instrument->GetUseCount() == 0 && instrument.get() != m_pPercussion)
      unused.push_back(instrument.get());
  manager.Begin(0);
  for (CMidiInstrument* instrument : unused) instrument->Delete(manager);
  manager.End();
}

void CMidiInstrumentList::ReadControllerStates(int32_t tick) {
  CMidi* midi = GetMidi();
  if (!midi) return;
  std::map<const CMidiInstrument*, const CMidiTrack*> lastTrack;
  for (int32_t p = 0; p < midi->GetPartCount(); ++p) {
    const CMidiPart* part = midi->GetPart(p);
    for (int32_t t = 0; t < part->GetTrackCount(); ++t) {
      const CMidiTrack* track = part->GetTrack(t);
      // A later track overwrites an earlier one, so an instrument used in tracks 0 and 3 of a part
      // reads its controllers from track 3.
      for (const auto& [instrument, count] : track->GetUses())
        if (count > 0) lastTrack[instrument] = track;
    }
  }
  for (const auto& instrument : m_instruments) {
    if (instrument->GetUseCount() <= 0) continue;
    auto it = lastTrack.find(instrument.get());
    // With no track found, the three reads below fall back to pan 64, volume 100 and the resolved
    // program.
    const CMidiTrack* track = it == lastTrack.end() ? nullptr : it->second;
    instrument->ReadPanAt(track, tick);
    instrument->ReadVolumeAt(track, tick);
    instrument->ReadProgramAt(track, tick);
  }
}

CMidiInstrument* CMidiInstrumentList::GetStaffVoiceInstrument(CStaff* staff, int32_t voice) {
  for (const auto& instrument : m_instruments) {
    int32_t linkedVoice = -1;
    if (instrument->GetStaff(linkedVoice) == staff && linkedVoice == voice) return instrument.get();
  }
  if (!m_pDocument) return nullptr;
  CMidiInstrument* instrument = CreateInstrument();
  // The link must come first, because TakeStaffVoiceSetup reads the staff and voice it sets. This
  // creation bypasses the operation manager, unlike the channel case in GetTrackInstrument.
  instrument->LinkToStaff(staff, voice);
  instrument->TakeStaffVoiceSetup();
  return instrument;
}

CMidiInstrument* CMidiInstrumentList::GetTrackInstrument(COperationManager& manager,
                                                         CMidiTrack* track, int32_t channelOrVoice,
                                                         int32_t program, bool drum) {
  // The same argument means a voice on a staff track and a channel elsewhere, hence the different
  // limits: 7 becomes voice 3 here but stays channel 7 below.
  if (CStaff* staff = track ? track->GetStaff() : nullptr)
    return GetStaffVoiceInstrument(staff, std::clamp(channelOrVoice, 0, 3));
  const int32_t channel = std::clamp(channelOrVoice, 0, 15);
  if (CMidiInstrument* instrument = FindByChannel(channel)) return instrument;
  const IMidiPortServices* ports = IMidiPortServices::Get();
  TMidiInstrumentSettings settings;
  settings.program = program;
  // A negative output index becomes 0, the MIDI mapper.
  settings.port = ports ? std::max(ports->GetFirstOutputIndex(), 0) : 0;
  settings.channel = channel;
  settings.drum = drum;
  // Locked, so that the automatic assignment keeps the channel the track asked for.
  settings.lock = true;
  settings.transposition = 0;
  return InsertMidiInstrument(manager, GetMidi(), settings);
}
