/*
 * Holds the whole MIDI model: an ordered list of owned parts, the note groups, a default tempo and
 * a player made on demand. Ids, the operation manager and view notices come from the attached
 * document, while a linked score can rebuild the parts. Inserting and removing parts goes through
 * RenumberParts, which keeps part indexes and running track numbers in step with the list.
 * Questions about bars and time are passed to the first part, and the division, in ticks per
 * quarter, is the base of the duration arithmetic.
 */
#include "midi/model/midi.h"

#include <algorithm>

#include "history/operation_manager.h"
#include "midi/conversion/score_to_midi.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note_group.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_player.h"
#include "midi/model/midi_port_services.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/words/midi_channels.h"
#include "model/score.h"
#include "model/score_document.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"

namespace snap = nv::midi_snap;

namespace {

// The grid of each snap command: a duration code and a tuplet ratio.
struct SnapGrid {
  int32_t command;
  int32_t code;
  int32_t numerator;
  int32_t denominator;
};
// The codes are those TicksForDurationCode reads: 2 is four quarters and each step up halves it.
// The ratio then scales the result, so 2/3 turns an eighth of 240 ticks into a triplet eighth of
// 160.
constexpr SnapGrid kSnapGrids[] = {
    {snap::kWhole, 2, 1, 1},
    {snap::kHalf, 3, 1, 1},
    {snap::kEighth, 5, 1, 1},
    {snap::kEighthTriplet, 5, 2, 3},
    {snap::kQuarter, 4, 1, 1},
    {snap::kSixteenth, 6, 1, 1},
    {snap::kSixteenthTriplet, 6, 2, 3},
    {snap::kThirtySecond, 7, 1, 1},
    {snap::kThirtySecondTriplet, 7, 2, 3},
};
// Used by SetSnap for a command that has no row; at division 480, code 9 gives 1920 >> 7 = 15
// ticks.
constexpr SnapGrid kOtherSnapGrid = {0, 9, 1, 1};

}  // namespace

int32_t TicksToMilliseconds(int32_t division, int32_t ticks, int32_t microsecondsPerQuarter) {
  if (division <= 0) return 0;
  // The product is taken in 64 bits because ticks times microseconds soon exceeds 32. At division
  // 480, 480 ticks of 500000 microseconds a quarter give 500 ms.
  return SaturateToInt32(int64_t{ticks} * microsecondsPerQuarter / division / 1000);
}

CMidi::CMidi() {
  m_portVolumeA.fill(kDefaultPortVolume);
  m_portVolumeB.fill(kDefaultPortVolume);
}

namespace {
MidiGoingHandler& GoingHandler() {
  // A static inside the function is built at first use, so a handler can be set even during static
  // initialization elsewhere.
  static MidiGoingHandler handler;
  return handler;
}
}  // namespace

void SetMidiGoingHandler(MidiGoingHandler handler) {
  GoingHandler() = std::move(handler);
}

CMidi::~CMidi() {
  // The order matters: the player stops before its model goes, and the handler is called while
  // parts and groups still exist.
  ReleasePlayer();
  if (GoingHandler()) GoingHandler()(*this);
  // The default tempo may stand in a measure; it is the model's to delete.
  if (m_pDefaultTempo && m_pDefaultTempo->GetMeasure())
    m_pDefaultTempo->DetachFromMeasure(m_pDefaultTempo->GetMeasure(), false);
  // Groups go before the parts, since they refer to notes and measures that the parts hold.
  m_noteGroups.clear();
  DeleteParts();
  delete m_pDefaultTempo;
}

// ---------------------------------------------------------------------------
// Document, ids and instruments

void CMidi::AttachDocument(IScoreDocument* document) {
  StopUnlessRecording();
  // Set before the parts are removed, so the removal notices and the id of a default tempo made
  // there go through the new document.
  m_pDocument = document;
  RemoveAllParts();
  m_division = kDefaultDivision;
}

int32_t CMidi::NextObjectId() {
  return m_pDocument ? static_cast<int32_t>(m_pDocument->GetIdCounter().NewId()) : 0;
}

TObjectIdCounter* CMidi::GetObjectIdCounter() const {
  return m_pDocument ? &m_pDocument->GetIdCounter() : nullptr;
}

COperationManager* CMidi::GetOperationRecorder() const {
  return m_pDocument ? m_pDocument->GetOperationManager() : nullptr;
}

// The document's list takes precedence over the model's own one, which serves only when the
// document or its list is absent.
CMidiInstrumentList* CMidi::GetInstrumentList() const {
  if (m_pDocument && m_pDocument->GetMidiInstrumentList())
    return m_pDocument->GetMidiInstrumentList();
  return m_pOwnInstrumentList;
}

bool CMidi::UpdateInstrumentList() {
  CMidiInstrumentList* list = GetInstrumentList();
  return list && list->Resync();
}

CMidiInstrument* CMidi::NewInstrument() {
  CMidiInstrumentList* list = m_pDocument ? m_pDocument->GetMidiInstrumentList() : nullptr;
  return list ? list->CreateInstrument() : nullptr;
}

// Gives null without a document that has an instrument list, as NewInstrument does not fall back
// on the model's own list.
CMidiInstrument* CMidi::CreateChannelInstrument(int32_t channel) {
  CMidiInstrument* instrument = NewInstrument();
  if (!instrument) return nullptr;
  // The first output port in use, and whether it plays drums on the channel
  // (channel 10, index 9, without a port manager).
  const IMidiPortServices* ports = IMidiPortServices::Get();
  // A negative index from the port manager becomes port 0.
  const int port = ports ? std::max(ports->GetFirstOutputIndex(), 0) : 0;
  const bool drum = ports ? ports->IsDrumChannelOfPort(port, channel) : channel == kDrumChannel;
  instrument->SetProgram(0);
  instrument->SetOwnTransposition(0);
  instrument->SetPort(port);
  instrument->SetChannel(channel);
  instrument->SetDrum(drum);
  instrument->SetLocked(true);
  return instrument;
}

CScore* CMidi::GetScore() const {
  // Null both without a partner and for a partner that is not a score.
  return dynamic_cast<CScore*>(GetScorePartner());
}

void CMidi::SetScore(CScore* score) {
  LinkSyncPartners(score, this);
  // Generation is switched on before the build, because notes are not made while it is off. A
  // build that fails leaves the model without parts; a null score builds nothing.
  EnableMidiGeneration();
  if (score) BuildMidiFromScoreOrClear(*score, *this);
}

CMidiNoteGroup* CMidi::AdoptNoteGroup(std::unique_ptr<CMidiNoteGroup> group) {
  // The list holds pointers, so the address returned stays valid while the list grows, until the
  // group is deleted or dropped.
  m_noteGroups.push_back(std::move(group));
  return m_noteGroups.back().get();
}

bool CMidi::OwnsNoteGroup(const CMidiNoteGroup* group) const {
  return std::any_of(m_noteGroups.begin(), m_noteGroups.end(),
                     [&](const auto& owned) { return owned.get() == group; });
}

void CMidi::RelayoutScore() {
  if (CScore* score = GetScore()) score->RelayoutParts(nullptr);
}

void CMidi::DeleteNoteGroup(const CMidiNoteGroup* group) {
  // Erasing the entry destroys the group; a pointer that is not in the list changes nothing.
  std::erase_if(m_noteGroups, [&](const auto& owned) { return owned.get() == group; });
}

void CMidi::DropOrphanNoteGroups() {
  std::erase_if(m_noteGroups, [](const auto& group) { return group->IsOrphan(); });
}

void CMidi::SetStyle(const std::shared_ptr<CMidiStyle>& style) {
  m_style = style;
  for (CMidiPart* part : m_parts) part->SetStyle(style);
}

void CMidi::FlushAllChanges(bool reRender) {
  for (CMidiPart* part : m_parts) part->FlushChangedMeasures(reRender);
}

void CMidi::NotifyViews(int code, CHint* hint) {
  // Without a document nobody is told. The callers here pass hints that live on their stack, valid
  // only during this call.
  if (m_pDocument) m_pDocument->NotifyMidiViews(code, hint);
}

bool CMidi::IsTimeInTicks() const {
  return m_pProgramSettings && m_pProgramSettings->GetSettingInt(nv::opt::kMidiTimeDisplay) == 1;
}

bool CMidi::IsVelocityInPercent() const {
  return m_pProgramSettings &&
         m_pProgramSettings->GetSettingInt(nv::opt::kMidiVelocityDisplay) == 0;
}

// ---------------------------------------------------------------------------
// Parts

CMidiPart* CMidi::GetPart(int32_t index) const {
  return index >= 0 && index < GetPartCount() ? m_parts[index] : nullptr;
}

int32_t CMidi::GetPartIndex(const CMidiPart* part) const {
  auto it = std::find(m_parts.begin(), m_parts.end(), part);
  return it == m_parts.end() ? -1 : static_cast<int32_t>(it - m_parts.begin());
}

CMidiPart* CMidi::FindPartById(int32_t id) const {
  for (CMidiPart* part : m_parts)
    if (part->GetId() == id) return part;
  return nullptr;
}

CMidiPart* CMidi::GetNextPart(const CMidiPart* part) const {
  if (!part) return GetPart(0);
  const int32_t index = GetPartIndex(part);
  // The check for -1 is needed: without it a part from elsewhere would yield index 0 and the walk
  // would start over at the first part.
  return index < 0 ? nullptr : GetPart(index + 1);
}

CMidiPart* CMidi::GetPreviousPart(const CMidiPart* part) const {
  if (!part) return GetPart(GetPartCount() - 1);
  const int32_t index = GetPartIndex(part);
  return index < 0 ? nullptr : GetPart(index - 1);
}

CMidiTrack* CMidi::GetNextTrack(const CMidiTrack* track) const {
  // Null starts the walk at the first track of the first part; after the last track of a part it
  // goes on in the next part.
  if (!track) return m_parts.empty() ? nullptr : m_parts.front()->GetFirstTrack();
  CMidiPart* part = track->GetPart();
  const int32_t index = part ? part->GetTrackIndex(track) : -1;
  if (index < 0) return nullptr;
  if (CMidiTrack* next = part->GetTrack(index + 1)) return next;
  CMidiPart* nextPart = GetNextPart(part);
  return nextPart ? nextPart->GetFirstTrack() : nullptr;
}

CMidiTrack* CMidi::GetPreviousTrack(const CMidiTrack* track) const {
  // Null starts the backward walk at the last track of the last part.
  if (!track) {
    CMidiPart* last = GetPart(GetPartCount() - 1);
    return last ? last->GetTrack(last->GetTrackCount() - 1) : nullptr;
  }
  CMidiPart* part = track->GetPart();
  const int32_t index = part ? part->GetTrackIndex(track) : -1;
  if (index < 0) return nullptr;
  if (index > 0) return part->GetTrack(index - 1);
  CMidiPart* previous = GetPreviousPart(part);
  return previous ? previous->GetTrack(previous->GetTrackCount() - 1) : nullptr;
}

// Must run after each change of the part list, with the first index affected; parts ahead of it
// keep their numbers.
void CMidi::RenumberParts(int32_t from) {
  for (int32_t i = std::max(from, 0); i < GetPartCount(); ++i) m_parts[i]->m_partIndex = i;
  UpdateGlobalTrackIndexes(from);
}

void CMidi::UpdateGlobalTrackIndexes(int32_t fromPart) {
  // The tracks of the parts ahead are summed first, so numbering can resume in the middle. Parts
  // with 2, 1 and 3 tracks start at 0, 2 and 3.
  fromPart = std::clamp(fromPart, 0, GetPartCount());
  int32_t first = 0;
  for (int32_t i = 0; i < fromPart; ++i) first += m_parts[i]->GetTrackCount();
  for (int32_t i = fromPart; i < GetPartCount(); ++i) {
    m_parts[i]->m_firstGlobalTrackIndex = first;
    first += m_parts[i]->GetTrackCount();
  }
}

bool CMidi::InsertPart(int32_t index, CMidiPart* part) {
  if (!part) return false;
  // Playback stops before the list changes, but a recording goes on.
  StopUnlessRecording();
  index = std::clamp(index, 0, GetPartCount());
  m_parts.insert(m_parts.begin() + index, part);
  // The part gets its owner and numbers before the views hear of it, so they find it complete in
  // the list. From here on the model deletes it.
  part->m_pMidi = this;
  RenumberParts(index);
  CMidiPartInsertHint hint(part);
  NotifyViews(nv::midi_update::kPartInserted, &hint);
  return true;
}

CMidiPart* CMidi::CreatePart(int32_t index) {
  auto* part = new CMidiPart(NextObjectId(), this);
  if (!InsertPart(index, part)) {
    delete part;
    return nullptr;
  }
  // Reset comes after the insertion, when the part already has its model and index.
  part->Reset();
  return part;
}

// Views are told twice: while the part is still in the list, and once it is out and the rest are
// renumbered. With deleteIt false the caller takes over the part; one not in the list is ignored.
void CMidi::RemovePart(CMidiPart* part, bool deleteIt) {
  const int32_t index = GetPartIndex(part);
  if (index < 0) return;
  const int32_t id = part->GetId();
  CMidiPartRemoveHint before(nv::midi_update::kPartRemoving, part, id);
  NotifyViews(nv::midi_update::kPartRemoving, &before);
  m_parts.erase(m_parts.begin() + index);
  RenumberParts(index);
  CMidiPartRemoveHint after(nv::midi_update::kPartRemoved, part, id);
  NotifyViews(nv::midi_update::kPartRemoved, &after);
  // Deleted only after the second notice, whose hint still carries the pointer.
  if (deleteIt) delete part;
}

void CMidi::DeleteParts() {
  for (CMidiPart* part : m_parts) delete part;
  m_parts.clear();
}

// Unlike DeleteParts, this takes each part out through RemovePart, so the views follow every
// removal.
void CMidi::RemoveAllParts() {
  // Groups let go of their notes and measures while those still exist.
  m_noteGroups.clear();
  while (!m_parts.empty()) RemovePart(m_parts.front(), true);
  EnsureDefaultTempo();
}

void CMidi::SetAutoDrumTrackPart(CMidiPart* part) {
  // At most one part keeps an automatic drum track: the others lose theirs before the given part
  // gets one. Null removes them all.
  for (CMidiPart* other : m_parts)
    if (other != part && other->GetAutoDrumTrack())
      other->RemoveTrack(other->GetAutoDrumTrack(), true);
  if (part) part->EnsureAutoDrumTrack();
}

void CMidi::SortAllEvents(int32_t mode) {
  for (CMidiPart* part : m_parts) part->SortAllEvents(mode);
}

// ---------------------------------------------------------------------------
// Time, tempo and length

int32_t CMidi::GetLength() const {
  int32_t length = 0;
  for (const CMidiPart* part : m_parts) length = std::max(length, part->GetEndTime());
  return length;
}

int32_t CMidi::GetMeasureCount() const {
  if (m_parts.empty()) return 0;
  int32_t bar = 0, beat = 0, tick = 0;
  m_parts.front()->TicksToBarBeatTick(GetLength(), bar, beat, tick);
  // An end inside a bar counts that bar as well: bar 3, beat 0, tick 0 gives 3 measures, while bar
  // 3, beat 1 gives 4.
  return bar + (beat != 0 || tick != 0 ? 1 : 0);
}

CMidiTrack* CMidi::GetMasterTrack() const {
  return m_parts.empty() ? nullptr : m_parts.front()->GetFirstTrack();
}

CMidiTrackEvent* CMidi::FindTempoEvent(int32_t tick) const {
  // Tempo is looked up in the master track alone, the first track of the first part.
  CMidiTrack* master = GetMasterTrack();
  return master ? master->FindLastBefore(tick, nv::midi_status::kMeta, nv::meta_type::kTempo)
                : nullptr;
}

int32_t CMidi::TicksForDurationCode(int32_t code) const {
  // At division 480, code 1 gives 3840 ticks, code 2 gives 1920 and code 5 gives 1920 >> 3 = 240.
  // Codes of 33 and up give 0, and codes below 1 go on doubling, with the shift capped at 20.
  if (code == 1) return SaturateToInt32(int64_t{m_division} * 8);
  if (code >= 2) return code - 2 >= 31 ? 0 : SaturateToInt32(int64_t{m_division} * 4 >> (code - 2));
  return SaturateToInt32(int64_t{m_division} * 4 << std::min(2 - code, 20));
}

int32_t CMidi::ScaledDurationTicks(int32_t code, int32_t dots) const {
  int64_t ticks = TicksForDurationCode(code);
  // Each dot adds half of the previous addition, so 480 with two dots becomes 480 + 240 + 120 =
  // 840. Halves round down, and the loop ends once nothing is left to add, however many dots are
  // asked for.
  for (int64_t part = ticks / 2; dots > 0 && part > 0; --dots, part /= 2) ticks += part;
  return SaturateToInt32(ticks);
}

int32_t CMidi::TicksToMilliseconds(int32_t ticks) const {
  // One tempo is applied to the whole span; tempo events in the tracks are not consulted.
  const int32_t microseconds =
      m_pDefaultTempo ? m_pDefaultTempo->GetMicroseconds() : CMidiTempo::kDefaultMicroseconds;
  return ::TicksToMilliseconds(m_division, ticks, microseconds);
}

void CMidi::TicksToBarBeatTick(int32_t tick, int32_t& bar, int32_t& beat, int32_t& tickOut) const {
  bar = beat = tickOut = 0;
  if (!m_parts.empty()) m_parts.front()->TicksToBarBeatTick(tick, bar, beat, tickOut);
}

int32_t CMidi::BarBeatTickToTicks(int32_t bar, int32_t beat, int32_t tick) const {
  return m_parts.empty() ? 0 : m_parts.front()->BarBeatTickToTicks(bar, beat, tick);
}

std::string CMidi::FormatTime(int32_t tick) const {
  return m_parts.empty() ? std::string() : m_parts.front()->FormatTime(tick);
}

int32_t CMidi::ParseTime(const std::string& text) const {
  return m_parts.empty() ? 0 : m_parts.front()->ParseTime(text);
}

void CMidi::EnsureDefaultTempo() {
  // Does nothing when a default tempo is already there, so repeated calls are harmless.
  if (!m_pDefaultTempo) {
    // The score's default tempo comes in with the score link; a model of
    // its own starts at 120 quarters a minute.
    m_pDefaultTempo = new CMidiTempo(NextObjectId());
    m_pDefaultTempo->SetBpm(120);
    m_pDefaultTempo->SetDefaultOf(this);
  }
}

void CMidi::ClearDefaultTempo() {
  // The tempo is let go, not deleted. TicksToMilliseconds then uses the built-in default until
  // EnsureDefaultTempo makes another.
  if (m_pDefaultTempo) m_pDefaultTempo->SetDefaultOf(nullptr);
  m_pDefaultTempo = nullptr;
}

bool CMidi::IsValidDivision(int32_t division) const {
  if (division < 1) return false;
  // Every bar of every part must still last at least one tick at the new division.
  for (const CMidiPart* part : m_parts)
    for (const CMidiSystem* bar = part->GetFirstSystem(); bar; bar = bar->GetNextSystem())
      if (BarTicks(division, bar->GetNumerator(), bar->GetDenominator()) < 1) return false;
  return true;
}

// Checks the division, lengthens the parts where needed and hands the change to the manager as an
// operation instead of writing m_division itself. An unchanged division succeeds without an
// operation.
bool CMidi::ChangeDivision(COperationManager& manager, int32_t division) {
  if (division == m_division) return true;
  if (!IsValidDivision(division)) return false;
  if (!GetScore()) {
    // Each part keeps its length in ticks.
    for (CMidiPart* part : m_parts) {
      // What remains of the part's end once its present bars are measured at the new division.
      // With an end at 3840 and two bars that will last 960 each, 1920 remain.
      int64_t left = part->GetEndTime();
      int64_t last = 0;
      for (const CMidiSystem* bar = part->GetFirstSystem(); bar; bar = bar->GetNextSystem()) {
        last = bar->GetLengthAtDivision(division);
        left -= last;
      }
      // Each round asks for a bar past the present end and takes off the length of the last bar:
      // 1920 remaining at 960 a bar makes two rounds. The test on last keeps a part without bars
      // out of the loop.
      for (; last > 0 && left > 0; left -= last) {
        const CMidiSystem* end = part->GetLastSystem();
        if (!part->GetSystemAt(manager, end->GetEndTick() + 1, false)) break;
      }
    }
  }
  return manager.Add(new COpMidiDivisionChg(this, division));
}

bool CMidi::SetDivision(int32_t division, const TMidiIdReplays* ids) {
  if (!IsValidDivision(division)) return false;
  const int32_t old = m_division;
  // The new value is in place before the parts rescale; they receive the old one as an argument.
  m_division = division;
  // The walk uses a copy of the list, so it does not depend on m_parts staying unchanged while
  // parts rescale.
  const std::vector<CMidiPart*> parts = m_parts;
  for (CMidiPart* part : parts) part->RescaleDivision(old, division, ids);
  return true;
}

void CMidi::ConvertToFormat1(bool split) {
  // Applies to format 0 alone, so a second call has no effect.
  if (m_fileFormat != 0) return;
  for (CMidiPart* part : m_parts) part->SplitByChannel(split);
  m_fileFormat = 1;
}

// ---------------------------------------------------------------------------
// Settings

void CMidi::SetTransposition(int32_t halftones) {
  m_transposition = std::clamp(halftones, -kMaxTransposition, kMaxTransposition);
}

void CMidi::SetSnap(int32_t command) {
  m_snapCommand = command;
  if (command == snap::kNone) {
    // Without snapping the grid is a single tick.
    m_snapTicks = 1;
    return;
  }
  SnapGrid grid = kOtherSnapGrid;
  for (const SnapGrid& row : kSnapGrids)
    if (row.command == command) grid = row;
  // Multiplied before dividing, so that the rounding happens once. The ticks are computed from the
  // division of this moment.
  m_snapTicks = SaturateToInt32(int64_t{ScaledDurationTicks(grid.code, 0)} * grid.numerator /
                                grid.denominator);
}

void CMidi::SetPlayRange(int32_t firstBar, int32_t lastBar, bool wholePiece, bool loop) {
  m_playFirstBar = firstBar;
  m_playLastBar = lastBar;
  m_wholePiece = wholePiece ? 1 : 0;
  m_loop = loop ? 1 : 0;
}

// The two bars may be given in either order and are clamped to the piece. With 4 measures, bars 5
// and 2 play from the start of bar 2 to the end of bar 3, counted from 0. A result of -1 means
// there is no measure to play.
int32_t CMidi::GetPlayRangeStart() const {
  if (IsWholePiece() || m_parts.empty()) return 0;
  const int32_t count = GetMeasureCount();
  if (count < 1) return -1;
  const int32_t first = std::clamp(std::min(m_playFirstBar, m_playLastBar), 0, count - 1);
  return m_parts.front()->BarBeatTickToTicks(first, 0, 0);
}

int32_t CMidi::GetPlayRangeEnd() const {
  if (IsWholePiece()) return GetLength() + 1;
  const int32_t count = GetMeasureCount();
  if (count < 1) return -1;
  const int32_t last = std::clamp(std::max(m_playFirstBar, m_playLastBar), 0, count - 1);
  // The range ends where the bar after the last one starts.
  return m_parts.front()->BarBeatTickToTicks(last + 1, 0, 0);
}

// ---------------------------------------------------------------------------
// Playback and recording

namespace {
MidiPlayerFactory& PlayerFactory() {
  static MidiPlayerFactory factory;
  return factory;
}

bool g_timerLoaded = false;
}  // namespace

bool IsMidiTimerLoaded() {
  return g_timerLoaded;
}

void SetMidiTimerLoaded(bool loaded) {
  g_timerLoaded = loaded;
}

void SetMidiPlayerFactory(MidiPlayerFactory factory) {
  PlayerFactory() = std::move(factory);
}

std::unique_ptr<IMidiPlayer> CreateMidiPlayer(CMidi& midi) {
  // Null as long as no factory has been set.
  return PlayerFactory() ? PlayerFactory()(midi) : nullptr;
}

IMidiPlayer* CMidi::GetPlayer(bool forRecording) {
  (void)forRecording;
  // Made at the first request and then shared by playing and recording. If none could be made, the
  // next request tries again.
  if (!m_pPlayer) m_pPlayer = CreateMidiPlayer(*this);
  return m_pPlayer.get();
}

void CMidi::ReleasePlayer() {
  // Pausing before the reset keeps a running player from being destroyed in the middle of
  // playback.
  if (m_pPlayer && m_pPlayer->IsPlaying()) m_pPlayer->Pause();
  m_pPlayer.reset();
}

void CMidi::Play() {
  if (IMidiPlayer* player = GetPlayer(false)) player->Play(false);
}

void CMidi::PlayLinear() {
  if (IMidiPlayer* player = GetPlayer(false)) player->Play(true);
}

void CMidi::Record(int32_t type) {
  if (IMidiPlayer* player = GetPlayer(true)) player->Record(type);
}

void CMidi::Pause() {
  if (m_pPlayer && m_pPlayer->IsPlaying()) m_pPlayer->Pause();
}

void CMidi::Stop() {
  if (!m_pPlayer) return;
  Pause();
  // Reset also runs when the player was already paused.
  m_pPlayer->Reset();
}

void CMidi::StopUnlessRecording() {
  // A recording is left alone, since parts may be inserted or a document attached while it runs. A
  // player that is merely paused is not reset either.
  if (m_pPlayer && m_pPlayer->IsPlaying() && !m_pPlayer->IsRecording()) {
    m_pPlayer->Pause();
    m_pPlayer->Reset();
  }
}

void CMidi::OnEventRemoved(CMidiTrackEvent* event) {
  if (m_pPlayer) m_pPlayer->OnEventRemoved(event);
}

void CMidi::OnTrackInserted(CMidiTrack* track) {
  if (m_pPlayer) m_pPlayer->OnTrackInserted(track);
}

void CMidi::OnTrackRemoved(CMidiTrack* track) {
  if (m_pPlayer) m_pPlayer->OnTrackRemoved(track);
}

bool CMidi::IsPlaying() const {
  return m_pPlayer && m_pPlayer->IsPlaying();
}

bool CMidi::IsRecording() const {
  return m_pPlayer && m_pPlayer->IsRecording();
}

bool CMidi::IsPaused() const {
  // A player that stands at its start counts as stopped, not paused.
  return m_pPlayer && !m_pPlayer->IsPlaying() && m_pPlayer->HasLeftStart();
}

bool CMidi::IsPlayingLinear() const {
  return m_pPlayer && m_pPlayer->IsPlaying() && m_pPlayer->IsLinear();
}

bool CMidi::HasRecordTarget() const {
  return m_pDocument && m_pDocument->HasMidiRecordTarget();
}

// ---------------------------------------------------------------------------

void CMidi::MarkRange(int32_t start, int32_t end, uint32_t channelMask) {
  // The range is stored in the model first, and the parts get the stored bounds instead of the raw
  // arguments.
  SetRangeWithin(start, end, GetLength());
  Mark();
  for (CMidiPart* part : m_parts) part->MarkRange(GetRangeStart(), GetRangeEnd(), channelMask);
}

void CMidi::ApplyToChildren(RangeOp op, uint8_t value, bool self) {
  // Only the parts are addressed here; the model itself is not touched, and self is passed on for
  // each part.
  for (CMidiPart* part : m_parts) Apply(*part, op, value, self);
}
