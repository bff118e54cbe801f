/*
 * Builds a MIDI model from a score and keeps single events in step with later edits. A full build
 * descends from parts to bars and tracks, then to measures, and ends in a dispatcher that picks a
 * generator by chunk tag; the functions that add one part, bar, track or measure reuse the same
 * fill steps. The generators share the partner links between score objects and MIDI objects: given
 * an existing event they refresh it, otherwise they make one. Order matters, since bars must exist
 * before tracks are filled, and notes before the groups that gather them through those links.
 */
#include "midi/conversion/score_to_midi.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_note_groups.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_tempo_groups.h"
#include "midi/model/midi_text_events.h"
#include "midi/model/midi_track.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/arpeggio_chunk.h"
#include "notation/control_change.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/midi_chunk.h"
#include "notation/note_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_change.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

// What the dispatcher does with a chunk of each tag.
enum class ChunkEvent {
  kPitchBend,
  kChannelPressure,
  kControl,
  kKeyPressure,
  kMeta,
  kNote,
  kProgramChange,
  kSysEx,
  kStem,
  kRest,
  kTempo,
  kVerticalEvent,
};
// One dispatch row. Several tags may share a kind, as the dynamic and both pedal tags do with
// kControl.
struct TChunkEventRow {
  ChunkTag tag;
  ChunkEvent kind;
};
// A chunk whose tag has no row here gets nothing from CreateMidiEventForChunk. A new tag needs a
// row, and a new kind also needs a case in that function's switch.
constexpr TChunkEventRow kChunkEvents[] = {
    {tags::kPitchBend, ChunkEvent::kPitchBend},
    {tags::kChannelPressure, ChunkEvent::kChannelPressure},
    {tags::kControlEvent, ChunkEvent::kControl},
    {tags::kDynamic, ChunkEvent::kControl},
    {tags::kPedalStep, ChunkEvent::kControl},
    {tags::kPedal, ChunkEvent::kControl},
    {tags::kKeyPressure, ChunkEvent::kKeyPressure},
    {tags::kMetaEvent, ChunkEvent::kMeta},
    {tags::kNote, ChunkEvent::kNote},
    {tags::kProgramChange, ChunkEvent::kProgramChange},
    {tags::kSysExEvent, ChunkEvent::kSysEx},
    {tags::kStem, ChunkEvent::kStem},
    {tags::kRest, ChunkEvent::kRest},
    {tags::kTempoMark, ChunkEvent::kTempo},
    {tags::kTempoWord, ChunkEvent::kTempo},
    {tags::kVerticalEvent, ChunkEvent::kVerticalEvent},
};
// The first row with the tag wins. On false, kind keeps the caller's value, so it must not be read
// then.
constexpr bool FindChunkEvent(ChunkTag tag, ChunkEvent& kind) {
  for (const TChunkEventRow& row : kChunkEvents)
    if (row.tag == tag) {
      kind = row.kind;
      return true;
    }
  return false;
}

// Key signature kinds of the score.
constexpr uint8_t kSharpsKind = 0x80;
constexpr uint8_t kFlatsKind = 0x20;

// False also for a null measure and for one that has no model yet, so callers may pass the result
// of a failed lookup straight in.
bool GenerationOn(const CMidiMeasure* measure) {
  const CMidi* midi = measure ? measure->GetMidi() : nullptr;
  return midi && midi->IsGenerationEnabled();
}

// A measure outside a model has no id source, and its events then get id 0.
int32_t NewId(CMidiMeasure& measure) {
  CMidi* midi = measure.GetMidi();
  return midi ? midi->NextObjectId() : 0;
}

// Null means that there is no model, no instrument list or no staff, or that the list has nothing
// for the voice. Callers then leave the event's instrument as it is.
CMidiInstrument* StaffVoiceInstrument(CMidiMeasure& measure, CStaff* staff, int32_t voice) {
  CMidi* midi = measure.GetMidi();
  CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
  return list && staff ? list->GetStaffVoiceInstrument(staff, voice) : nullptr;
}

// The event plays on the staff voice's setup when the measure's track has a
// staff and the voice is one of its four.
void SetInstrumentByVoice(CMidiEvent& event, CMidiMeasure& measure, int32_t voice) {
  CStaff* staff = measure.GetTrack() ? measure.GetTrack()->GetStaff() : nullptr;
  if (!staff || voice < 0 || voice > 3) return;
  if (CMidiInstrument* instrument = StaffVoiceInstrument(measure, staff, voice))
    event.SetInstrument(instrument);
}

// The common start of the single-event generators: an existing event moves
// to the time, a new one is made there.
template <class Event, class Make>
Event* PlaceSingleEvent(CMidiMeasure& measure, Event* existing, int32_t ticks, Make make) {
  // The times are set before the measure is told, because it places the event by them. An event
  // already in this measure is only repositioned; one from elsewhere, or without a measure, goes
  // through AddEvent.
  if (existing) {
    existing->SetTimes(ticks, ticks);
    if (existing->GetMeasure() == &measure)
      measure.RepositionEvent(existing, nullptr);
    else
      measure.AddEvent(existing);
    return existing;
  }
  Event* event = make(NewId(measure));
  event->SetTimes(ticks, ticks);
  measure.AddEvent(event);
  return event;
}

// Handles the chunks that stand for one raw MIDI event. An existing event of the wrong class fails
// its cast and counts as none, so a new event of the right class is made.
CMidiTrackEvent* SyncMidiChunkEvent(CMidiChunk& chunk, CMidiMeasure& measure,
                                    CMidiSyncObject* existing) {
  const TMidiChunkData& data = chunk.GetEventData();
  const int32_t ticks = measure.ScoreTimeToTicks(data.time);
  CMidiTrackEvent* event = nullptr;
  switch (chunk.GetTag()) {
    case tags::kChannelPressure: {
      auto* pressure =
          PlaceSingleEvent(measure, dynamic_cast<CMidiChannelPressure*>(existing), ticks,
                           [](int32_t id) { return new CMidiChannelPressure(id); });
      // The pressure amount sits in value2 for both pressure kinds. Key pressure also reads its
      // key from value1, while pitch bend and program change carry their whole value in value1.
      pressure->SetData1(data.value2);
      SetInstrumentByVoice(*pressure, measure, data.channel);
      event = pressure;
      break;
    }
    case tags::kKeyPressure: {
      auto* pressure = PlaceSingleEvent(measure, dynamic_cast<CMidiKeyPressure*>(existing), ticks,
                                        [](int32_t id) { return new CMidiKeyPressure(id); });
      pressure->SetData1(data.value2);
      pressure->SetKey(data.value1);
      SetInstrumentByVoice(*pressure, measure, data.channel);
      event = pressure;
      break;
    }
    case tags::kPitchBend: {
      auto* bend = PlaceSingleEvent(measure, dynamic_cast<CMidiPitchBend*>(existing), ticks,
                                    [](int32_t id) { return new CMidiPitchBend(id); });
      bend->SetData1(data.value1);
      SetInstrumentByVoice(*bend, measure, data.channel);
      event = bend;
      break;
    }
    case tags::kProgramChange: {
      auto* program = PlaceSingleEvent(measure, dynamic_cast<CMidiProgramChange*>(existing), ticks,
                                       [](int32_t id) { return new CMidiProgramChange(id); });
      program->SetProgram(data.value1);
      SetInstrumentByVoice(*program, measure, data.channel);
      event = program;
      break;
    }
    case tags::kMetaEvent:
    case tags::kSysExEvent: {
      const bool meta = chunk.GetTag() == tags::kMetaEvent;
      // The chunk tag alone decides for a meta event. For the other tag the subtype chooses: one
      // equal to kSysEx stays a SysEx event, and any other subtype becomes a system common event.
      const uint32_t status = meta ? nv::midi_status::kMeta
                              : data.subtype == static_cast<int32_t>(nv::midi_status::kSysEx)
                                  ? nv::midi_status::kSysEx
                                  : nv::midi_status::kSysCommon;
      auto* body = PlaceSingleEvent(
          measure, dynamic_cast<CMidiBodyEvent*>(existing), ticks, [&](int32_t id) {
            return static_cast<CMidiBodyEvent*>(CreateMidiEvent(id, status, data.subtype));
          });
      if (!body) return nullptr;
      body->SetData(data.data);
      event = body;
      break;
    }
    default: return nullptr;
  }
  // Linking comes last, once the event is complete. The link is how RefreshMidiEventFromScore
  // later gets from the event back to this chunk.
  LinkSyncPartners(&chunk, event);
  return event;
}

// The source's control events in this model (or in none yet).
void CollectControlEvents(const IControlChange& source, const CMidi* midi,
                          std::vector<CMidiControlEvent*>& out) {
  // Events without a measure are taken as well: RemoveControlEvents can leave them detached but
  // still tied to their source, and SyncControlEvents then puts them back instead of making new
  // ones. Events that sit in another model are passed over.
  const CControlEventList* list = source.GetControlEventList();
  if (!list) return;
  for (size_t i = 0; i < list->size(); ++i)
    if (auto* event = dynamic_cast<CMidiControlEvent*>(list->Get(i)))
      if (!event->GetMeasure() || event->GetMidi() == midi) out.push_back(event);
}

void SetControlValues(CMidiControlEvent& event, IControlChange& source, int32_t index,
                      CMidiMeasure& measure) {
  // Fills the event from the source's entry at index but does not place it. The caller must
  // reposition it or add it to a measure afterwards, since its time may have changed.
  const int32_t ticks = measure.ScoreTimeToTicks(source.GetTime(index));
  event.SetTimes(ticks, ticks);
  SetInstrumentByVoice(event, measure, source.GetEventVoice(index));
  event.SetControlChangeSource(&source, index);
  event.SetData1(source.GetController(index));
  event.SetValue(source.GetValue(index));
}

// The notes that follow the note along its forward tie chain and were made
// by a note group, up to the first that was not, leave their measures.
void DropGeneratedTiedNotes(CMidiNote& note) {
  // The successor is read before the note goes, because the note is deleted with its removal and
  // its tie pointer with it. The walk stops at the first note that no group generated, so notes
  // with a score head of their own stay.
  CMidiNote* next = note.GetTieNext();
  while (next && next->IsGenerated()) {
    CMidiNote* after = next->GetTieNext();
    if (CMidiMeasure* measure = next->GetMeasure())
      next->DetachFromMeasure(measure, true);
    else
      delete next;
    next = after;
  }
}

// The chunk's partner when it is an event of the measure's own model (or
// of none yet): another model's event is never taken over.
CMidiSyncObject* OwnPartnerIn(const CChunk& chunk, const CMidiMeasure& measure) {
  auto* event = dynamic_cast<CMidiTrackEvent*>(chunk.GetMidiPartner());
  if (!event || (event->GetMeasure() && event->GetMidi() != measure.GetMidi())) return nullptr;
  return event;
}

// Null when there is no head, when it has no partner yet, or when the partner is not a note.
// Callers use this to skip heads whose MIDI note has not been made.
CMidiNote* MidiNoteOf(const CNoteChunk* head) {
  return head ? dynamic_cast<CMidiNote*>(head->GetMidiPartner()) : nullptr;
}

CMidiMeasure* MidiMeasureOf(const CMeasure* measure) {
  return measure ? dynamic_cast<CMidiMeasure*>(measure->GetMidiPartner()) : nullptr;
}

int32_t NoteEnd(const CMidiNote& note) {
  return note.GetTime() + note.GetDuration();
}

// The symbol's group in the measure's model: its partner when the model
// owns it, else a new one made and linked (taking the symbol over from
// another model's group).
template <class Group, class Make>
Group* OwnGroupFor(CScoreObject& symbol, CMidi& midi, Make make) {
  // Ownership is tested as well as the class, because a symbol's partner may be a group of another
  // model. A new group belongs to the model once adopted, and the pointer returned here is a
  // borrowed one.
  auto* group = dynamic_cast<Group*>(symbol.GetMidiPartner());
  if (group && midi.OwnsNoteGroup(group)) return group;
  group = static_cast<Group*>(midi.AdoptNoteGroup(make()));
  LinkSyncPartners(&symbol, group);
  return group;
}

// The record's byte as the unsigned value the groups read.
int32_t RecordByte(const TStemArticulations& record, size_t index) {
  // The record's bytes are signed, so a plain conversion would turn large values negative: a
  // stored -56 is read here as 200.
  return static_cast<uint8_t>(record[index]);
}

// The key of the head's neighbouring step (up or down) with the ornament
// accidental of the record byte.
int32_t AuxiliaryKey(const CNoteChunk& head, int32_t step, int8_t accidentalByte) {
  // A step of -1 becomes the largest unsigned value, and the addition wraps round to the step
  // below: pitch 10 gives 9. The sounding key is then held to the MIDI range of 0 to 127.
  const uint32_t pitch = head.GetPitch() + static_cast<uint32_t>(step);
  return std::clamp(
      head.GetSoundingKey(pitch, TStemArticulations::OrnamentAccidentalCode(accidentalByte)), 0,
      127);
}

// One group for each set byte of the stem's articulation record.
std::vector<std::unique_ptr<CMidiNoteGroup>> MakeArticulationGroups(const CStemChunk& stem) {
  using A = TStemArticulations;
  // Several marks on one stem give several groups, in the order of the tests below. The groups are
  // still empty when returned; SyncArticulationGroups adds the notes.
  const A& record = stem.GetArticulations();
  std::vector<std::unique_ptr<CMidiNoteGroup>> groups;
  const CNoteChunk* last = stem.GetNotes().empty() ? nullptr : stem.GetNotes().back();
  namespace kind = nv::note_group;
  if (record[A::kStaccato])
    groups.push_back(
        std::make_unique<CMidiStaccatoTenuto>(-1, true, RecordByte(record, A::kStaccatoLength)));
  if (record[A::kTenuto])
    groups.push_back(
        std::make_unique<CMidiStaccatoTenuto>(-1, false, RecordByte(record, A::kTenutoLength)));
  if (record[A::kAccent])
    groups.push_back(
        std::make_unique<CMidiAccent>(-1, kind::kAccent, RecordByte(record, A::kAccentStrength)));
  if (record[A::kSoftAccent])
    groups.push_back(std::make_unique<CMidiAccent>(-1, kind::kAccentMarcato,
                                                   RecordByte(record, A::kAccentStrength)));
  // A value of 1 selects the fixed accent and anything higher the strong one. Zero and negative
  // values make no group.
  if (const int8_t sforzato = record[A::kSforzato]; sforzato > 0)
    groups.push_back(std::make_unique<CMidiAccent>(
        -1, sforzato == 1 ? kind::kAccentFixed : kind::kAccentStrong, 0));
  // Turns and mordents take their auxiliary keys from the stem's last head, so a stem without
  // heads gets none of them. A plain mordent uses the step above, an inverted one the step below,
  // and a turn uses both.
  if (last) {
    if (record[A::kTurn])
      groups.push_back(
          std::make_unique<CMidiTurn>(-1, AuxiliaryKey(*last, -1, record[A::kOrnamentBelow]),
                                      AuxiliaryKey(*last, 1, record[A::kOrnamentAbove])));
    if (record[A::kMordent])
      groups.push_back(std::make_unique<CMidiMordent>(
          -1, false, AuxiliaryKey(*last, 1, record[A::kOrnamentAbove])));
    if (record[A::kInvertedMordent])
      groups.push_back(std::make_unique<CMidiMordent>(
          -1, true, AuxiliaryKey(*last, -1, record[A::kOrnamentBelow])));
    if (record[A::kTremolo] > 0)
      groups.push_back(std::make_unique<CMidiTremolo>(-1, record[A::kTremolo]));
  }
  return groups;
}

// The stem's articulations play through groups over the MIDI notes of its
// heads; they live as long as those notes (a measure made again makes them
// anew from the record).
void SyncArticulationGroups(CStemChunk& stem, CMidiMeasure& measure) {
  CMidi* midi = measure.GetMidi();
  if (!midi || !midi->IsGenerationEnabled()) return;
  std::vector<CMidiNote*> notes;
  // Heads whose MIDI note is missing or sits in another measure are left out. If no note remains,
  // no group is made at all.
  for (CNoteChunk* head : stem.GetNotes())
    if (CMidiNote* note = MidiNoteOf(head); note && note->GetMeasure() == &measure)
      notes.push_back(note);
  if (notes.empty()) return;
  for (std::unique_ptr<CMidiNoteGroup>& made : MakeArticulationGroups(stem)) {
    // These groups are not linked to the stem, unlike a fermata's, so they need this call to go
    // away with their notes. Nothing here looks for groups made earlier, so a stem should be
    // synced once for each fresh set of notes.
    made->LiveWithMembers();
    CMidiNoteGroup* group = midi->AdoptNoteGroup(std::move(made));
    for (CMidiNote* note : notes) group->AddEvent(note);
    group->MarkMeasuresChanged();
  }
}

// A fermata on the chunk plays through its group; without one the group
// goes.
void SyncFermataGroup(CDurationChunk& chunk, CMidiMeasure& measure) {
  CMidi* midi = measure.GetMidi();
  if (!midi) return;
  auto* group = dynamic_cast<CMidiFermata*>(chunk.GetMidiPartner());
  if (chunk.GetFermata() == 0) {
    // The measures are marked while the group still exists, since it is the group that knows them;
    // after the deletion nothing would tell them to change. A group owned by another model is left
    // to that model.
    if (group && midi->OwnsNoteGroup(group)) {
      group->MarkMeasuresChanged();
      midi->DeleteNoteGroup(group);
    }
    return;
  }
  group =
      OwnGroupFor<CMidiFermata>(chunk, *midi, [] { return std::make_unique<CMidiFermata>(-1); });
  // A reused group may hold notes of an earlier state, so it is emptied and gathered again. A rest
  // has no heads, and its group simply stays without notes.
  group->RemoveAll();
  if (auto* stem = dynamic_cast<CStemChunk*>(&chunk))
    for (CNoteChunk* head : stem->GetNotes())
      if (CMidiNote* note = MidiNoteOf(head)) group->AddEvent(note);
  group->RegisterWithMeasures();
  std::vector<CMidiMeasure*> measures;
  group->CollectMeasures(measures);
  for (CMidiMeasure* own : measures) own->MarkChanged(false);
}

// The arpeggio's group holds the MIDI notes of the event's heads within
// its range (open towards a linked arpeggio); the first group of the chain
// plays them all.
void SyncArpeggioGroup(CArpeggioChunk& arpeggio, CMidiMeasure& measure) {
  CMidi* midi = measure.GetMidi();
  CVerticalEventChunk* event = arpeggio.GetVe();
  if (!midi || !event) return;
  auto* group = OwnGroupFor<CMidiArpeggio>(arpeggio, *midi, [] {
    return std::make_unique<CMidiArpeggio>(-1, CArpeggioChunk::kDefaultPlayStyle, false);
  });
  // The values are set anew on a reused group too, so a changed play style or arrow takes effect.
  // The style passed when the group is made is just a starting value.
  group->SetValues(arpeggio.GetPlayStyle(), arpeggio.GetArrow() == 1);
  group->RemoveAll();
  const auto highest = static_cast<uint32_t>(arpeggio.GetHighest());
  const auto lowest = static_cast<uint32_t>(arpeggio.GetLowest());
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
    const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot));
    if (!stem) continue;
    for (CNoteChunk* head : stem->GetNotes()) {
      const uint32_t pitch = head->GetPitch();
      // With a range of 20 to 30, a head at pitch 25 always belongs, one at 34 only if the
      // arpeggio is open above, and one at 15 only if it is open below.
      if ((pitch >= lowest || arpeggio.GetBelow()) && (pitch <= highest || arpeggio.GetAbove()))
        if (CMidiNote* note = MidiNoteOf(head)) group->AddEvent(note);
    }
  }
  // The chain's first group plays in every measure of the chain.
  const CArpeggioChunk* top = arpeggio.GetTop();
  auto* first = top ? dynamic_cast<CMidiArpeggio*>(top->GetMidiPartner()) : nullptr;
  // The first arpeggio of the chain may have no group in this model yet. This arpeggio's own group
  // then stands in, so its measures are still registered and marked.
  if (!first || !midi->OwnsNoteGroup(first)) first = group;
  first->RegisterWithMeasures();
  first->MarkMeasuresChanged();
}

}  // namespace

// ---------------------------------------------------------------------------
// Timing

void ClampToBar(int32_t barLength, int32_t& start, int32_t& length) {
  // Cuts a span at the bar's end. In a bar of 1920 ticks, start 1800 with length 480 keeps length
  // 120, while start 2000 with length 100 comes to -80 and becomes an empty span at 1920. The sum
  // is taken in 64 bits so that it cannot overflow.
  if (int64_t{start} + length > barLength) length = barLength - start;
  if (length <= 0) {
    length = 0;
    start = barLength;
  }
}

// Inside one measure the times must meet exactly. Across a barline the second measure must
// directly follow the first, the first note must reach the bar's end and the second start at 0: an
// end of 1920 in a bar of 1920 ticks followed by a start of 0 fits.
bool AreNotesContiguous(int32_t endTime, const CMidiMeasure* a, int32_t startTime,
                        const CMidiMeasure* b) {
  if (!a || !b) return false;
  if (a == b) return endTime == startTime;
  return a->GetNextMeasure() == b && endTime >= a->GetLength() && startTime == 0;
}

// Applies the test above to two finished notes, using their sounding times rather than the notated
// ones.
bool AreMidiNotesContiguous(const CMidiNote* note, const CMidiNote* next) {
  if (!note || !next) return false;
  return AreNotesContiguous(NoteEnd(*note), note->GetMeasure(), next->GetTime(),
                            next->GetMeasure());
}

std::string LyricEventText(const std::string& syllable, char separator) {
  // An extender syllable sings nothing new and gives empty text. A hyphen or underscore separator
  // is dropped and other separators are kept, so "la" with a space becomes "la " while "la" with a
  // hyphen stays "la".
  if (syllable == "_") return {};
  if (separator == '-' || separator == '_') return syllable;
  return syllable + separator;
}

// ---------------------------------------------------------------------------
// The whole model

bool BuildMidiFromScore(CScore& score, CMidi& midi) {
  // Starts from an empty model, so MIDI parts from an earlier build do not survive. When a later
  // step fails, the parts built up to then stay in the model; BuildMidiFromScoreOrClear is the
  // variant that removes them.
  midi.RemoveAllParts();
  const CScore::TDefaultTempo& tempo = score.GetDefaultTempo();
  if (CMidiTempo* defaultTempo = midi.GetDefaultTempo()) {
    const int32_t quarter =
        QuarterTempoFromBeatTempo(tempo.noteValue, tempo.dotted, tempo.perMinute);
    // A beat tempo that gives no positive quarter tempo leaves the model's default as it was.
    if (quarter > 0) defaultTempo->SetBpm(quarter);
  }
  if (score.GetPartCount() == 0) return false;
  for (int i = 0; i < score.GetPartCount(); ++i) {
    CPart* part = score.GetParts()[static_cast<size_t>(i)];
    auto* midiPart = new CMidiPart(part->GetId(), &midi);
    // The part joins the model before it is filled, because the fill asks the model for ids,
    // instruments and whether generation is on.
    midi.InsertPart(i, midiPart);
    if (!FillMidiPartFromScorePart(*part, *midiPart)) return false;
    if (part == score.GetDrumTrackPart()) midi.SetAutoDrumTrackPart(midiPart);
  }
  midi.EnsureDefaultTempo();
  // The model's style plays in the new parts too.
  if (const std::shared_ptr<CMidiStyle> style = midi.GetStyle()) midi.SetStyle(style);
  return true;
}

bool BuildMidiFromScoreOrClear(CScore& score, CMidi& midi) {
  if (BuildMidiFromScore(score, midi)) return true;
  midi.RemoveAllParts();
  return false;
}

bool FillMidiPartFromScorePart(CPart& part, CMidiPart& midiPart) {
  // Works in two passes: first the bars are made and linked, then the tracks. The order is
  // required, as FillMidiTrackFromStaff walks the MIDI bars and asks each for its score bar.
  midiPart.Reset();
  LinkSyncPartners(&part, &midiPart);
  CSystemManager* manager = part.GetSystemManager();
  if (!manager) return false;
  for (CSystem* bar : manager->GetSystems()) {
    const int index = manager->GetSystemIndex(bar);
    if (index < 0) continue;
    CMidiSystem* midiBar = midiPart.InsertSystem(bar->GetId(), index, false);
    LinkSyncPartners(bar, midiBar);
    SetupMidiSystemFromScore(*bar, *midiBar);
  }
  for (int i = 0; i < manager->GetStaffCount(); ++i) {
    CStaff* staff = manager->GetStaff(i);
    // Staves that are not normal get no track, so a track's place in the part can differ from its
    // staff's place in the score.
    if (!staff || !staff->IsNormal()) continue;
    auto* track = new CMidiTrack(staff->GetId(), &midiPart, false);
    midiPart.AppendTrack(track);
    if (!FillMidiTrackFromStaff(*staff, *track)) return false;
  }
  return true;
}

bool FillMidiTrackFromStaff(CStaff& staff, CMidiTrack& track) {
  // Makes and links the measures of the whole track first and fills them in a second pass. The tie
  // test in SyncNoteEvent asks for a measure's successor, so neighbouring measures should be in
  // place before notes are made.
  LinkSyncPartners(&staff, &track);
  CMidiPart* midiPart = track.GetPart();
  CSystemManager* manager = staff.GetSystemManager();
  if (!midiPart || !manager) return false;
  // One MIDI measure in every bar: the staff's measure's twin, or an empty
  // one where the staff has none.
  std::vector<std::pair<CMeasure*, CMidiMeasure*>> pairs;
  const int slot = staff.GetIndex();
  for (CMidiSystem* midiBar = midiPart->GetFirstSystem(); midiBar;
       midiBar = midiBar->GetNextSystem()) {
    CSystem* bar = midiBar->GetScoreBar();
    CMeasure* measure = bar ? bar->GetMeasure(slot) : nullptr;
    CMidi* midi = midiPart->GetMidi();
    // The twin shares the score measure's id. A filler measure takes a fresh one from the model,
    // or 0 without a model.
    const int32_t id = measure ? measure->GetId() : (midi ? midi->NextObjectId() : 0);
    auto* midiMeasure = new CMidiMeasure(id);
    // A measure that the track refuses still belongs to this function and must be deleted here.
    if (!track.AppendMeasure(midiMeasure, midiBar)) {
      delete midiMeasure;
      return false;
    }
    if (measure) {
      LinkSyncPartners(measure, midiMeasure);
      pairs.emplace_back(measure, midiMeasure);
    }
  }
  for (auto& [measure, midiMeasure] : pairs) FillMidiMeasureFromScore(*measure, *midiMeasure);
  // The track ends where the last bar does. Start and length are added in 64 bits and the result
  // is held to the 32-bit range, so a very long score cannot wrap to a negative end.
  if (CMidiSystem* last = midiPart->GetLastSystem())
    track.SetEndOfTrack(SaturateToInt32(int64_t{last->GetStart()} + last->GetLength()));
  return true;
}

void SetupMidiSystemFromScore(CSystem& bar, CMidiSystem& midiBar) {
  // A bar without a time signature counts as 4/4.
  int32_t numerator = 4;
  int32_t denominator = 4;
  if (const CTimeSignatureChunk* signature = bar.GetTimeSignature()) {
    std::tie(numerator, denominator) = signature->GetFraction();
    // A fraction without a usable denominator takes the numerator for it: 3/0 becomes 3/3.
    if (denominator <= 0) denominator = numerator;
  }
  // Set only when it differs, because this runs again for each measure filled in the bar, once per
  // staff.
  if (!midiBar.HasTimeSignature(numerator, denominator, 120, 8))
    midiBar.SetTimeSignature(numerator, denominator, 120, 8);
  // A score count of 0 is compared as 1, so a MIDI bar that already counts 1 is not set again.
  if (midiBar.GetBarCount() != std::max(bar.GetMeasureCount(), 1))
    midiBar.SetBarCount(bar.GetMeasureCount());
  midiBar.SetNominalLength(bar.GetUseNominalLength());
}

void SyncMidiKeySignature(CMeasure& measure, CMidiMeasure& midiMeasure) {
  const CKeySignatureChunk* signature = measure.GetKeySignature();
  // A measure without a key signature leaves the MIDI key untouched, whereas a signature of
  // neither kind sets it to 0. Sharps count upwards and flats downwards, so three flats give -3.
  if (!signature) return;
  int32_t key = 0;
  if (signature->GetKind() == kSharpsKind) key = signature->GetCount();
  if (signature->GetKind() == kFlatsKind) key = -signature->GetCount();
  midiMeasure.SetKeySignature(key, false);
}

bool FillMidiMeasureFromScore(CMeasure& measure, CMidiMeasure& midiMeasure) {
  // The bar and its time signature are brought up to date before the chunks, since notes are cut
  // to the measure's length. Notes are made new here and not matched with earlier ones, as null is
  // passed for the existing event.
  CSystem* bar = measure.GetBar();
  CMidiSystem* midiBar = midiMeasure.GetSystem();
  if (bar && midiBar) SetupMidiSystemFromScore(*bar, *midiBar);
  SyncMidiKeySignature(measure, midiMeasure);
  midiMeasure.SetRepeatLastFlag(measure.IsRepeatLast());
  for (CMeasureChunk* chunk : measure.GetChunks()) {
    if (chunk->GetTag() == tags::kVerticalEvent) {
      auto* event = static_cast<CVerticalEventChunk*>(chunk);
      for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        CDurationChunk* voice = event->GetVoiceChunk(slot);
        if (!voice) continue;
        // Heads come before their stem, because the stem's articulation and fermata groups gather
        // the MIDI notes through the heads. The vertical event itself follows after its voices for
        // the same reason: its arpeggio gathers notes from all of them.
        if (voice->GetTag() == tags::kStem)
          for (CNoteChunk* head : static_cast<CStemChunk*>(voice)->GetNotes())
            SyncNoteEvent(head, &midiMeasure, nullptr);
        CreateMidiEventForChunk(*voice, midiMeasure, nullptr);
      }
    }
    CreateMidiEventForChunk(*chunk, midiMeasure, nullptr);
  }
  // Spanners over the measure gather their notes again.
  for (CMeasureChunk* chunk : measure.GetChunks())
    if (chunk->IsLongChunk())
      if (CLongChunkData* data = static_cast<CLongChunk*>(chunk)->GetData()) data->SyncMidiGroup();
  // Last, because the groups above have marked measures as changed.
  if (CMidiPart* part = midiMeasure.GetPart()) part->FlushChangedMeasures(true);
  return true;
}

// ---------------------------------------------------------------------------
// Incremental creation

CMidiPart* CreateMidiPartForScorePart(CPart& part, CMidi& midi) {
  const CScore* score = part.GetScore();
  // A part that belongs to no score goes to the end of the model.
  const int index = score ? score->GetPartIndex(&part) : midi.GetPartCount();
  CMidiPart* midiPart = midi.CreatePart(index);
  if (!midiPart) return nullptr;
  midiPart->SetId(part.GetId());
  FillMidiPartFromScorePart(part, *midiPart);
  return midiPart;
}

CMidiSystem* CreateMidiSystemForScoreSystem(CSystem& bar, CMidiPart& midiPart) {
  CSystemManager* manager = bar.GetSystemManager();
  const int index = manager ? manager->GetSystemIndex(&bar) : -1;
  // A bar that its manager does not list, or one without a manager, has no place among the MIDI
  // bars and gets no twin.
  if (index < 0) return nullptr;
  CMidiSystem* midiBar = midiPart.InsertSystem(bar.GetId(), index, false);
  LinkSyncPartners(&bar, midiBar);
  SetupMidiSystemFromScore(bar, *midiBar);
  return midiBar;
}

CMidiTrack* CreateMidiTrackForStaff(CStaff& staff, CMidiPart& midiPart) {
  if (!staff.IsNormal()) return nullptr;
  CSystemManager* manager = staff.GetSystemManager();
  const int index = manager ? manager->GetNormalStaffIndex(&staff) : -1;
  if (index < 0) return nullptr;
  auto* track = new CMidiTrack(staff.GetId(), &midiPart, false);
  // The index counts normal staves only and the track goes one place further on, so the first
  // normal staff is inserted at position 1.
  midiPart.InsertTrack(index + 1, track);
  FillMidiTrackFromStaff(staff, *track);
  return track;
}

CMidiMeasure* CreateMidiMeasureForScoreMeasure(CMeasure& measure, CMidiSystem& midiBar) {
  CMidiPart* midiPart = midiBar.GetPart();
  const int32_t index = midiPart ? midiPart->GetSystemIndex(&midiBar) : -1;
  CStaff* staff = measure.GetStaff();
  auto* track = staff ? dynamic_cast<CMidiTrack*>(staff->GetMidiPartner()) : nullptr;
  // The staff's track must exist already; without that link the measure has nowhere to go and null
  // is returned.
  if (index < 0 || !track) return nullptr;
  auto* midiMeasure = new CMidiMeasure(measure.GetId());
  if (!track->InsertMeasure(index, midiMeasure, &midiBar)) {
    delete midiMeasure;
    return nullptr;
  }
  LinkSyncPartners(&measure, midiMeasure);
  FillMidiMeasureFromScore(measure, *midiMeasure);
  return midiMeasure;
}

// ---------------------------------------------------------------------------
// Per chunk

CMidiTrackEvent* CreateMidiEventForChunk(CChunk& chunk, CMidiMeasure& measure,
                                         CMidiSyncObject* existing) {
  // A null result does not mean that nothing was made: controls may yield several events, and
  // stems and rests yield groups, none of which are returned. Pass the event as existing to
  // refresh it in place.
  ChunkEvent kind{};
  if (!FindChunkEvent(chunk.GetTag(), kind)) return nullptr;
  switch (kind) {
    case ChunkEvent::kPitchBend:
    case ChunkEvent::kChannelPressure:
    case ChunkEvent::kKeyPressure:
    case ChunkEvent::kMeta:
    case ChunkEvent::kProgramChange:
    case ChunkEvent::kSysEx:
      if (auto* midiChunk = dynamic_cast<CMidiChunk*>(&chunk))
        return SyncMidiChunkEvent(*midiChunk, measure, existing);
      return nullptr;
    case ChunkEvent::kControl:
      if (auto* source = dynamic_cast<IControlChange*>(&chunk))
        SyncControlEvents(*source, measure, dynamic_cast<CMidiControlEvent*>(existing));
      return nullptr;
    // Unlike tempo and lyrics below, a note does not fall back on the head's partner. With null
    // for existing, a new note is made even if the head already has one.
    case ChunkEvent::kNote:
      return SyncNoteEvent(dynamic_cast<CNoteChunk*>(&chunk), &measure,
                           dynamic_cast<CMidiNote*>(existing));
    case ChunkEvent::kStem:
      if (auto* stem = dynamic_cast<CStemChunk*>(&chunk)) SyncArticulationGroups(*stem, measure);
      // A stem carries a fermata just as a rest does, so it goes on to the shared step.
      [[fallthrough]];
    case ChunkEvent::kRest:
      if (auto* held = dynamic_cast<CDurationChunk*>(&chunk)) SyncFermataGroup(*held, measure);
      return nullptr;
    case ChunkEvent::kTempo: {
      auto* source = dynamic_cast<ITempoChange*>(&chunk);
      if (!source) return nullptr;
      // Without an event from the caller, the chunk's own partner is reused, so a repeated call
      // does not add a second tempo. OwnPartnerIn rejects a partner that sits in another model.
      auto* tempo = dynamic_cast<CMidiTempo*>(existing ? existing : OwnPartnerIn(chunk, measure));
      return SyncTempoEvent(*source, measure, tempo);
    }
    case ChunkEvent::kVerticalEvent:
      if (CArpeggioChunk* arpeggio = static_cast<CVerticalEventChunk&>(chunk).GetArpeggio())
        SyncArpeggioGroup(*arpeggio, measure);
      // Only verse 0 is turned into a lyric event by this dispatcher.
      return SyncLyricEvent(
          static_cast<CVerticalEventChunk&>(chunk), 0, measure,
          dynamic_cast<CMidiLyricText*>(existing ? existing : OwnPartnerIn(chunk, measure)));
  }
  return nullptr;
}

CMidiTempo* SyncTempoEvent(ITempoChange& chunk, CMidiMeasure& measure, CMidiTempo* existing) {
  const int32_t ticks = measure.ScoreTimeToTicks(chunk.GetTime());
  CMidiTempo* tempo = existing;
  if (tempo) {
    tempo->SetTimes(ticks, ticks);
    if (!tempo->GetMeasure()) measure.AddEvent(tempo);
  } else {
    tempo = new CMidiTempo(NewId(measure));
    tempo->SetTimes(ticks, ticks);
    measure.AddEvent(tempo);
  }
  // The tempo interface is not itself a linkable score object, so the link is made only when the
  // object behind it is one.
  if (auto* score = dynamic_cast<CScoreSyncObject*>(&chunk)) LinkSyncPartners(score, tempo);
  tempo->SetBpm(chunk.GetMidiTempo());
  return tempo;
}

void SyncControlEvents(IControlChange& source, CMidiMeasure& measure, CMidiControlEvent* existing) {
  // Has two modes. With an existing event, only that one is refreshed, from the entry it
  // remembers; with null, the whole set of events is matched to the source's count. An event whose
  // remembered index no longer exists is left alone.
  if (existing) {
    const int32_t index = existing->GetSourceIndex();
    if (index < 0 || index >= source.GetEventCount()) return;
    SetControlValues(*existing, source, index, measure);
    if (CMidiMeasure* at = existing->GetMeasure()) at->RepositionEvent(existing, nullptr);
    return;
  }
  const int32_t count = source.GetEventCount();
  std::vector<CMidiControlEvent*> events;
  // The events are copied out first, so the loops below do not walk the source's own list while
  // they change which source an event belongs to.
  CollectControlEvents(source, measure.GetMidi(), events);
  // A source whose count grew gets its missing events too, so that no
  // pedal step or dynamic loses one.
  for (int32_t i = 0; i < count; ++i) {
    // Events are paired with entries by position. With three entries and two events, the two are
    // reused for entries 0 and 1 and one is made for entry 2.
    CMidiControlEvent* event =
        i < static_cast<int32_t>(events.size()) ? events[i] : new CMidiControlEvent(NewId(measure));
    SetControlValues(*event, source, i, measure);
    if (CMidiMeasure* at = event->GetMeasure())
      at->RepositionEvent(event, nullptr);
    else
      measure.AddEvent(event);
  }
  // The opposite case: with one entry and three events, the last two are cut from the source and
  // deleted, through their measure if they have one.
  for (size_t i = static_cast<size_t>(count); i < events.size(); ++i) {
    CMidiControlEvent* surplus = events[i];
    surplus->SetControlChangeSource(nullptr, -1);
    if (CMidiMeasure* at = surplus->GetMeasure())
      surplus->DetachFromMeasure(at, true);
    else
      delete surplus;
  }
}

void RemoveControlEvents(IControlChange& source, bool deleteIt) {
  const CControlEventList* list = source.GetControlEventList();
  std::vector<CMidiControlEvent*> events;
  for (size_t i = 0; list && i < list->size(); ++i)
    if (auto* event = dynamic_cast<CMidiControlEvent*>(list->Get(i))) events.push_back(event);
  for (CMidiControlEvent* event : events) {
    CMidiMeasure* at = event->GetMeasure();
    if (!at) continue;
    // The tie to the source is cut only for good removal. An event that is merely detached keeps
    // its source and index, which lets SyncControlEvents find it and add it to a measure again.
    if (deleteIt) event->SetControlChangeSource(nullptr, -1);
    event->DetachFromMeasure(at, deleteIt);
  }
}

CMidiNote* SyncNoteEvent(CNoteChunk* head, CMidiMeasure* measure, CMidiNote* existing) {
  // With generation off, or without a measure, the note is handed back untouched, so the caller's
  // pointer stays valid.
  if (!GenerationOn(measure)) return existing;
  if (!head || !measure) return nullptr;
  CStemChunk* stem = head->GetStem();
  CVerticalEventChunk* event = head->GetVe();
  if (!stem || !event) return nullptr;

  const int32_t key = std::clamp(head->GetChainSoundingKey(false), 0, 127);
  const int32_t velocity = std::clamp(head->GetVelocity(), 0, 127);
  const int32_t barLength = measure->GetLength();
  // The sounding span is worked out first, and the notated one is derived from it after clamping.
  // With start 480, length 480, a grace time of 60 and no shortening, the notated span starts at
  // 420 and lasts 540, so both end at 960. A shortening of 40 would move the notated end to 1000.
  int32_t start = measure->ScoreTimeToTicks(event->GetTime());
  int32_t length = measure->ScoreTimeToTicks(stem->GetLength(false));
  ClampToBar(barLength, start, length);
  const int32_t leadIn = measure->ScoreTimeToTicks(event->GetGraceTime());
  int32_t notatedStart = start - leadIn;
  int32_t notatedLength = length + leadIn + measure->ScoreTimeToTicks(stem->GetGraceShortening());
  ClampToBar(barLength, notatedStart, notatedLength);

  CMidiNote* note = existing;
  if (note) {
    note->SetPitch(key);
    note->SetVelocities(velocity, velocity, false);
    note->SetReleaseVelocities(velocity, velocity, false);
    note->SetTimeAndDuration(start, length);
    note->SetTimes(start, notatedStart);
    note->SetDurations(length, notatedLength);
  } else {
    note = new CMidiNote(NewId(*measure), key, velocity, start, length);
    note->SetNotatedTime(notatedStart);
    note->SetNotatedDuration(notatedLength);
    measure->AddEvent(note);
  }
  // The voice's instrument is looked up by the score staff. If the list has none yet, the note
  // keeps what it has.
  if (const CMeasure* scoreMeasure = stem->GetMeasure(); scoreMeasure && scoreMeasure->GetStaff())
    if (CMidiInstrument* instrument =
            StaffVoiceInstrument(*measure, scoreMeasure->GetStaff(), head->GetVoice()))
      note->SetInstrument(instrument);
  note->SetScoreTwin(head);

  // A score tie becomes a MIDI tie only between notes of equal key that meet in time. If the next
  // head has no MIDI note yet, the tie is left out here and made from the other side when that
  // note is synced.
  CMidiNote* next = MidiNoteOf(head->GetNextTiedNote());
  if (next && (next->GetKey() != key ||
               !AreNotesContiguous(start + length, measure, next->GetTime(), next->GetMeasure())))
    next = nullptr;
  // Must run before the new successor is set, since it follows the note's present tie chain to
  // find the generated notes.
  DropGeneratedTiedNotes(*note);
  note->SetTieNext(next);
  note->SetGeneratedNote(nullptr);

  // The same test backwards, measured from the previous note's own end. During a build this is
  // what joins ties across a barline, as the earlier measure is filled first.
  CMidiNote* previous = MidiNoteOf(head->GetPrevTiedNote());
  if (previous && (previous->GetKey() != key ||
                   !AreNotesContiguous(NoteEnd(*previous), previous->GetMeasure(), start, measure)))
    previous = nullptr;
  note->SetTiePrev(previous);
  note->SetSourceNote(nullptr);
  return note;
}

CMidiLyricText* SyncLyricEvent(CVerticalEventChunk& event, int32_t verse, CMidiMeasure& measure,
                               CMidiLyricText* existing) {
  const TLyric lyric = event.GetLyric(verse);
  // A verse without text removes its event, and the caller's existing pointer must not be used
  // after that. A lone underscore is different: its event stays, with the empty text that
  // LyricEventText gives it.
  if (lyric.text.empty()) {
    if (existing) {
      if (CMidiMeasure* at = existing->GetMeasure())
        existing->DetachFromMeasure(at, true);
      else
        delete existing;
    }
    return nullptr;
  }
  const int32_t ticks = measure.ScoreTimeToTicks(event.GetTime());
  CMidiLyricText* text = existing;
  if (!text) {
    text = new CMidiLyricText(NewId(measure));
    text->SetTimes(ticks, ticks);
    measure.AddEvent(text);
  }
  LinkSyncPartners(&event, text);
  text->SetTimes(ticks, ticks);
  text->SetString(LyricEventText(lyric.text, lyric.separator));
  return text;
}

void RefreshMidiEventFromScore(CMidiTrackEvent& event) {
  CMidiMeasure* measure = event.GetMeasure();
  if (!GenerationOn(measure)) return;
  // Control events are handled first because they find their origin through a control source and
  // index, not through a score partner.
  if (auto* control = dynamic_cast<CMidiControlEvent*>(&event)) {
    if (IControlChange* source = control->GetControlChangeSource())
      SyncControlEvents(*source, *measure, control);
    return;
  }
  auto* partner = dynamic_cast<CChunk*>(event.GetScorePartner());
  if (!partner) return;
  // A program change that follows its instrument takes its program from there, so the chunk's
  // value must not overwrite it.
  if (auto* program = dynamic_cast<CMidiProgramChange*>(&event);
      program && program->IsFollowingInstrument())
    return;
  if (auto* note = dynamic_cast<CMidiNote*>(&event)) {
    SyncNoteEvent(dynamic_cast<CNoteChunk*>(partner), measure, note);
    return;
  }
  // The event itself is passed as the existing one, so it is updated in place rather than made a
  // second time.
  CreateMidiEventForChunk(*partner, *measure, static_cast<CMidiSyncObject*>(&event));
}

// ---------------------------------------------------------------------------
// Ties

void LinkTiedMidiNotes(CNoteChunk& first, CNoteChunk& second) {
  auto measureOf = [](const CNoteChunk& head) {
    const CStemChunk* stem = head.GetStem();
    return MidiMeasureOf(stem ? stem->GetMeasure() : nullptr);
  };
  CMidiMeasure* firstMeasure = measureOf(first);
  if (!GenerationOn(firstMeasure)) return;
  CMidiNote* a = MidiNoteOf(&first);
  // Missing notes are made on the spot, so either head may be synced or not when this is called.
  // If the second head has no MIDI measure, no note comes back and no tie is made.
  if (!a) a = SyncNoteEvent(&first, firstMeasure, nullptr);
  CMidiNote* b = MidiNoteOf(&second);
  if (!b) b = SyncNoteEvent(&second, measureOf(second), nullptr);
  // Notes of different key, or with a gap between them, stay as they are: the call does not undo a
  // tie that was there before.
  if (a && b && a->GetKey() == b->GetKey() && AreMidiNotesContiguous(a, b)) a->SetTieNext(b);
}

void UnlinkPreviousTiedMidiNote(CNoteChunk& head) {
  // Only the tie into this note is cleared; its tie to the next note is not touched here.
  CMidiNote* note = MidiNoteOf(&head);
  if (note && GenerationOn(note->GetMeasure())) note->SetTiePrev(nullptr);
}
