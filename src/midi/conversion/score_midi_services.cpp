#include "midi/conversion/score_midi_services.h"

#include <algorithm>
#include <memory>

#include "midi/conversion/score_to_midi.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_note_groups.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_tempo_groups.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_track_event.h"
#include "model/drum_style_file.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/control_change.h"
#include "notation/duration_chunk.h"
#include "notation/dynamics_chunk_data.h"
#include "notation/long_chunk_data.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/measure_chunk.h"
#include "notation/note_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/tempo_change.h"
#include "notation/trill_chunk.h"

namespace {
CMidiSystem* MidiTwinOf(CSystem& bar) {
  return dynamic_cast<CMidiSystem*>(bar.GetMidiPartner());
}
CMidiMeasure* MidiTwinOf(CMeasure& measure) {
  return dynamic_cast<CMidiMeasure*>(measure.GetMidiMeasure());
}
CMidiTrackEvent* PartnerEventOf(CMeasureChunk& chunk) {
  return dynamic_cast<CMidiTrackEvent*>(chunk.GetMidiPartner());
}
CMidiPart* MidiTwinOf(CPart* part) {
  return part ? dynamic_cast<CMidiPart*>(part->GetMidiPartner()) : nullptr;
}
CMidiTrack* MidiTwinOf(CStaff& staff) {
  return dynamic_cast<CMidiTrack*>(staff.GetMidiPartner());
}

// Whether the event is one the score made: it has a score twin or a
// controller source, or a note group generated it.
bool IsMadeByScore(CMidiTrackEvent& event) {
  if (event.HasScoreTwin() || event.IsGenerated()) return true;
  auto* control = dynamic_cast<CMidiControlEvent*>(&event);
  return control && control->GetControlChangeSource();
}

// The MIDI measure takes what the score measure holds now: the events the
// score made go, and the measure is filled again.
void RegenerateMidiMeasure(CMeasure& measure, CMidiMeasure& twin) {
  const std::vector<CMidiTrackEvent*> events(twin.GetEvents().begin(), twin.GetEvents().end());
  std::vector<CMidiTrackEvent*> made;
  for (CMidiTrackEvent* event : events)
    if (!event->AsDurationEnd() && IsMadeByScore(*event)) made.push_back(event);
  for (CMidiTrackEvent* event : made)
    if (twin.Contains(event)) event->DetachFromMeasure(&twin, true);
  // Groups whose symbol or whose notes went with them go too.
  if (CMidi* midi = twin.GetMidi()) midi->DropOrphanNoteGroups();
  FillMidiMeasureFromScore(measure, twin);
}

// Every measure of the MIDI bar with a score twin is made again.
void RegenerateMidiBar(CMidiSystem* bar) {
  for (int32_t slot = 0; bar && slot < bar->GetSlotCount(); ++slot)
    if (CMidiMeasure* twin = bar->GetMeasureAt(slot))
      if (CMeasure* measure = twin->GetScoreMeasure()) RegenerateMidiMeasure(*measure, *twin);
}

// The score measure in the staff's slot of the bar, when it has one.
CMeasure* StaffMeasureIn(CSystem& bar, CStaff& staff) {
  return bar.GetMeasure(staff.GetIndex());
}
}  // namespace

std::optional<std::pair<int32_t, int32_t>> CScoreMidiServices::GetPortVolumes(int port) const {
  if (!m_pMidi) return {};
  return std::make_pair(m_pMidi->GetPortVolumeLeft(port), m_pMidi->GetPortVolumeRight(port));
}

std::optional<std::pair<uint32_t, uint32_t>> CScoreMidiServices::GetDrumTrackMix() const {
  if (!m_pMidi || !m_pInstruments) return {};
  bool hasDrumTrack = false;
  for (int32_t p = 0; p < m_pMidi->GetPartCount(); ++p)
    hasDrumTrack = hasDrumTrack || m_pMidi->GetPart(p)->GetAutoDrumTrack();
  if (!hasDrumTrack) return {};
  const CMidiInstrument* percussion = m_pInstruments->GetPercussionInstrument();
  return std::make_pair(static_cast<uint32_t>(percussion->GetPan()),
                        static_cast<uint32_t>(percussion->GetVolume()));
}

void CScoreMidiServices::RegisterStaffVoices(CStaff& staff) {
  if (!m_pInstruments) return;
  // The instruments made for the staff's voices so far take the setups
  // read; those made later take them as they are made.
  for (const auto& instrument : m_pInstruments->GetInstruments()) {
    int32_t voice = -1;
    if (instrument->GetStaff(voice) == &staff) instrument->TakeStaffVoiceSetup();
  }
}

void CScoreMidiServices::SetDrumTrackMix(uint32_t pan, uint32_t volume) {
  if (!m_pInstruments) return;
  CMidiInstrument* percussion = m_pInstruments->GetPercussionInstrument();
  percussion->SetPan(static_cast<int32_t>(pan));
  percussion->SetVolume(static_cast<int32_t>(volume));
}

void CScoreMidiServices::OnPartInserted(CPart& part) {
  if (!m_pMidi || MidiTwinOf(&part) || !m_pMidi->GetScore()) return;
  CreateMidiPartForScorePart(part, *m_pMidi);
  // The model's style plays in the new part too.
  if (const std::shared_ptr<CMidiStyle> style = m_pMidi->GetStyle()) m_pMidi->SetStyle(style);
}

void CScoreMidiServices::OnPartRemoved(CPart& part) {
  if (CMidiPart* twin = MidiTwinOf(&part); twin && m_pMidi) m_pMidi->RemovePart(twin, true);
}

void CScoreMidiServices::OnStaffInserted(CStaff& staff) {
  CMidiPart* part = MidiTwinOf(staff.GetPart());
  if (part && !MidiTwinOf(staff)) CreateMidiTrackForStaff(staff, *part);
}

void CScoreMidiServices::OnStaffRemoved(CStaff& staff) {
  CMidiTrack* track = MidiTwinOf(staff);
  if (track && track->GetPart()) track->GetPart()->RemoveTrack(track, true);
}

void CScoreMidiServices::OnBarInserted(CSystem& bar) {
  CSystemManager* manager = bar.GetSystemManager();
  CMidiPart* part = manager ? MidiTwinOf(manager->GetPart()) : nullptr;
  if (!part || MidiTwinOf(bar)) return;
  CMidiSystem* midiBar = CreateMidiSystemForScoreSystem(bar, *part);
  if (!midiBar) return;
  // Every staff track gets its measure in the new bar: the twin of the
  // staff's measure there, else an empty one.
  const int32_t index = part->GetSystemIndex(midiBar);
  for (int32_t t = 1; t < part->GetTrackCount(); ++t) {
    CMidiTrack* track = part->GetTrack(t);
    CStaff* staff = track->GetStaff();
    if (!staff || midiBar->GetMeasureAt(t)) continue;
    CMeasure* measure = StaffMeasureIn(bar, *staff);
    auto* midiMeasure = new CMidiMeasure(measure ? measure->GetId() : m_pMidi->NextObjectId());
    if (!track->InsertMeasure(index, midiMeasure, midiBar)) {
      delete midiMeasure;
      continue;
    }
    if (measure) {
      LinkSyncPartners(measure, midiMeasure);
      FillMidiMeasureFromScore(*measure, *midiMeasure);
    }
  }
  // Notes tied across the new bar line no longer touch.
  RegenerateMidiBar(midiBar->GetPreviousSystem());
}

void CScoreMidiServices::OnBarRemoved(CSystem& bar) {
  CMidiSystem* midiBar = MidiTwinOf(bar);
  CMidiPart* part = midiBar ? midiBar->GetPart() : nullptr;
  if (!part) return;
  CMidiSystem* before = midiBar->GetPreviousSystem();
  part->RemoveSystem(midiBar, true);
  delete midiBar;
  // Notes on both sides of the bar may now touch.
  RegenerateMidiBar(before);
}

void CScoreMidiServices::OnBarTimeSignatureChanged(CSystem& bar) {
  CMidiSystem* midiBar = MidiTwinOf(bar);
  if (!midiBar) return;
  SetupMidiSystemFromScore(bar, *midiBar);
  for (CMidiSystem* at = midiBar; at; at = at->GetNextSystem()) RegenerateMidiBar(at);
}

void CScoreMidiServices::OnMeasureAttached(CMeasure& measure) {
  CSystem* bar = measure.GetBar();
  CStaff* staff = measure.GetStaff();
  CMidiSystem* midiBar = bar ? MidiTwinOf(*bar) : nullptr;
  CMidiTrack* track = staff ? MidiTwinOf(*staff) : nullptr;
  if (!midiBar || !track || MidiTwinOf(measure)) return;
  // The track has a measure in every bar; an empty one stands in for the
  // staff's missing measure until it comes.
  if (CMidiMeasure* standIn = midiBar->GetMeasure(track); standIn && !standIn->HasScoreTwin()) {
    LinkSyncPartners(&measure, standIn);
    FillMidiMeasureFromScore(measure, *standIn);
    return;
  }
  if (!midiBar->GetMeasure(track)) CreateMidiMeasureForScoreMeasure(measure, *midiBar);
}

void CScoreMidiServices::OnMeasureRemoved(CMeasure& measure) {
  CMidiMeasure* twin = MidiTwinOf(measure);
  if (!twin) return;
  // The MIDI measure stays as an empty stand-in: its track keeps a measure
  // in every bar.
  LinkSyncPartners(&measure, nullptr);
  // Chosen before any goes: a note takes its note-off along.
  std::vector<CMidiTrackEvent*> made;
  for (CMidiTrackEvent* event : twin->GetEvents())
    if (!event->AsDurationEnd() && IsMadeByScore(*event)) made.push_back(event);
  for (CMidiTrackEvent* event : made)
    if (twin->Contains(event)) event->DetachFromMeasure(twin, true);
}

void CScoreMidiServices::MarkMeasureChanged(CMeasure& measure) {
  if (CMidiMeasure* twin = MidiTwinOf(measure)) RegenerateMidiMeasure(measure, *twin);
}

void CScoreMidiServices::FlushMeasureChanges(CMeasure& measure) {
  // Groups whose symbol went take what they added along first.
  if (m_pMidi) m_pMidi->DropOrphanNoteGroups();
  if (CMidiMeasure* twin = MidiTwinOf(measure)) twin->GetTrack()->FlushChanges(true);
}

void CScoreMidiServices::OnMeasureKeyChanged(CMeasure& measure) {
  if (CMidiMeasure* twin = MidiTwinOf(measure)) SyncMidiKeySignature(measure, *twin);
}

void CScoreMidiServices::UpdateFermata(CDurationChunk& chunk) {
  if (CMeasure* measure = chunk.GetMeasure()) MarkMeasureChanged(*measure);
}

void CScoreMidiServices::SetMidiBarCount(CSystem& bar, int32_t count) {
  if (CMidiSystem* twin = MidiTwinOf(bar)) twin->SetBarCount(count);
}

void CScoreMidiServices::SetMidiBarNominalLength(CSystem& bar, bool nominal) {
  if (CMidiSystem* twin = MidiTwinOf(bar)) twin->SetNominalLength(nominal);
}

void CScoreMidiServices::SetMeasureRepeatLast(CMeasure& measure, bool on) {
  if (CMidiMeasure* twin = MidiTwinOf(measure)) twin->SetRepeatLastFlag(on);
}

void CScoreMidiServices::OnChunkAttached(CMeasureChunk& chunk, CMeasure& measure) {
  CMidiMeasure* twin = MidiTwinOf(measure);
  if (!twin) return;
  if (CMidiTrackEvent* event = PartnerEventOf(chunk)) {
    if (CMidiMeasure* old = event->GetMeasure(); old && old != twin)
      event->DetachFromMeasure(old, false);
    event->AttachToMeasure(twin);
    ::RefreshMidiEventFromScore(*event);
    return;
  }
  CreateMidiEventForChunk(chunk, *twin, nullptr);
}

void CScoreMidiServices::OnChunkDetached(CMeasureChunk& chunk, CMeasure& measure, bool deleteIt) {
  // Controller events of dynamics, pedals and controller chunks go with
  // the MIDI generation's control-change lists.
  if (auto* source = dynamic_cast<IControlChange*>(&chunk)) RemoveControlEvents(*source, deleteIt);
  // The event may stand in another measure of the bar than the chunk's
  // twin: a tempo lives in the master track's.
  CMidiTrackEvent* event = PartnerEventOf(chunk);
  CMidiMeasure* at = event ? event->GetMeasure() : nullptr;
  if (at && MidiTwinOf(measure) && at->GetSystem() == MidiTwinOf(measure)->GetSystem())
    event->DetachFromMeasure(at, deleteIt);
}

void CScoreMidiServices::RefreshMidiEventFromScore(CMeasureChunk& chunk) {
  if (auto* source = dynamic_cast<IControlChange*>(&chunk)) {
    if (CMidiMeasure* twin = chunk.GetMeasure() ? MidiTwinOf(*chunk.GetMeasure()) : nullptr)
      SyncControlEvents(*source, *twin, nullptr);
    return;
  }
  auto* event = PartnerEventOf(chunk);
  if (!event) return;
  // Outside generation (a model not yet built from its score) the tempo
  // still follows its mark.
  auto* tempo = dynamic_cast<CMidiTempo*>(event);
  if (const auto* mark = dynamic_cast<const ITempoChange*>(&chunk); tempo && mark)
    tempo->SetBpm(mark->GetMidiTempo());
  ::RefreshMidiEventFromScore(*event);
}

std::optional<int32_t> CScoreMidiServices::TickOfTimeInBar(const CMeasure& measure,
                                                           int64_t time) const {
  const auto* twin = dynamic_cast<const CMidiMeasure*>(measure.GetMidiMeasure());
  if (!twin) return std::nullopt;
  return twin->GetStart() + twin->ScoreTimeToTicks(time);
}

CSystem* CScoreMidiServices::FindScoreBar(const CMidiSystem& bar) const {
  return dynamic_cast<CSystem*>(bar.GetScorePartner());
}

void CScoreMidiServices::OnDrumTrackPlanChanged(CPart* part) {
  if (!m_pMidi || !m_pMidi->GetScore()) return;
  // A plan whose styles are all missing or damaged plays silence: the track
  // goes rather than stand empty.
  const bool plays = part && AnyDrumStylePlays(m_pMidi->GetScore()->GetDrumTrackPlan());
  m_pMidi->SetAutoDrumTrackPart(plays ? MidiTwinOf(part) : nullptr);
}

namespace {
// The group that plays a spanner of this tag, made anew; null for tags
// without one.
std::unique_ptr<CMidiNoteGroup> MakeSpannerGroup(ChunkTag tag) {
  if (tag == MakeTag("slu-")) return std::make_unique<CMidiSlur>(-1, 0);
  if (tag == MakeTag("cre-") || tag == MakeTag("dyn-"))
    return std::make_unique<CMidiCrescendo>(-1, 0, 0);
  if (tag == MakeTag("gli-")) return std::make_unique<CMidiGlissando>(-1);
  if (tag == MakeTag("tri-")) return std::make_unique<CMidiTrill>(-1, 0, 0);
  if (tag == MakeTag("tre-")) return std::make_unique<CMidiAltTremolo>(-1, 1);
  if (tag == MakeTag("acc-")) return std::make_unique<CMidiAccelerando>(-1);
  return nullptr;
}

// The spanner's playback values, read again at every sync.
void TakeSpannerValues(CLongChunkData& spanner, CMidiNoteGroup& group) {
  if (auto* slur = dynamic_cast<CSlurChunkData*>(&spanner))
    if (auto* played = dynamic_cast<CMidiSlur*>(&group)) played->SetExtension(slur->GetExtension());
  if (auto* dynamics = dynamic_cast<CDynamicsChunkData*>(&spanner))
    if (auto* played = dynamic_cast<CMidiCrescendo*>(&group))
      played->SetVelocities(dynamics->GetBeginVelocity(), dynamics->GetEndVelocity());
  if (auto* trill = dynamic_cast<CTrillChunkData*>(&spanner))
    if (auto* played = dynamic_cast<CMidiTrill*>(&group))
      played->SetValues(trill->GetValue(), trill->GetAccidental());
  if (auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(&spanner))
    if (auto* played = dynamic_cast<CMidiAltTremolo*>(&group))
      played->SetStrokes(tremolo->GetBarCount());
}
}  // namespace

void CScoreMidiServices::SyncSpannerGroup(CLongChunkData& spanner,
                                          const std::vector<CNoteChunk*>& notes) {
  if (!m_pMidi || !m_pMidi->GetScore()) return;
  m_pMidi->DropOrphanNoteGroups();
  auto* group = dynamic_cast<CMidiNoteGroup*>(spanner.GetMidiPartner());
  if (group && !m_pMidi->OwnsNoteGroup(group)) return;
  if (!group) {
    std::unique_ptr<CMidiNoteGroup> made = MakeSpannerGroup(spanner.GetTag());
    if (!made) return;
    group = m_pMidi->AdoptNoteGroup(std::move(made));
    LinkSyncPartners(&spanner, group);
  }
  TakeSpannerValues(spanner, *group);
  group->MarkMeasuresChanged();
  std::vector<CMidiNote*> wanted;
  for (CNoteChunk* head : notes)
    if (auto* note = head ? dynamic_cast<CMidiNote*>(head->GetMidiPartner()) : nullptr)
      wanted.push_back(note);
  // A note that stays a member keeps the group where it stands in its own
  // list of groups: which of a note's groups acts on it goes by that
  // order, so gathering the notes again (every layout does) must not
  // move the group behind the note's others.
  const std::vector<CMidiTrackEvent*> members = group->GetMembers();
  if (!std::all_of(members.begin(), members.end(),
                   [](const CMidiTrackEvent* m) { return dynamic_cast<const CMidiNote*>(m); }))
    group->RemoveAll();
  for (CMidiTrackEvent* member : members)
    if (auto* note = dynamic_cast<CMidiNote*>(member);
        note && std::find(wanted.begin(), wanted.end(), note) == wanted.end())
      group->RemoveNote(note);
  for (CMidiNote* note : wanted) group->AddEvent(note);
  // Groups that play through tempo events register with the master
  // measures of their bars too.
  group->RegisterWithMeasures();
  group->MarkMeasuresChanged();
}
