/*
 * Turns a track's events into a flat list of rows and carries out the insertions and edits made on
 * those rows. Refill walks the measures and keeps the events that the filter and the value mode
 * let through; the lookups then work on that list. Changes run through an operation manager. Where
 * a note is tied to a score, it is changed outside the history and the touched measures are
 * written back to the score, which is the step that gets recorded. The write-back object is shared
 * by the whole program and can be replaced or set to null.
 */
#include "app/midi_event_rows.h"

#include <algorithm>
#include <set>

#include "history/operation_manager.h"
#include "midi/conversion/midi_score_write_back.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_param.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_port_services.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_text_events.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_track_event.h"
#include "midi/viewmodels/midi_note_drag.h"
#include "model/score_document.h"
#include "platform/string_ids.h"

namespace {

constexpr int kEventRowColumns = 10;
// Also the key by which InsertNewMidiEvent finds its note again after the write-back, so the
// insertion and that search must use the same value.
constexpr int32_t kNewNoteKey = 60;
constexpr int32_t kNewNoteVelocity = 85;
constexpr int32_t kNewKeyPressure = 60;

// Hands out a reference to the pointer, so that SetMidiScoreWriteBack can replace it. The standard
// object is in place from the first call on.
IMidiScoreWriteBack*& ScoreWriteBack() {
  static CMidiScoreWriteBack standard;
  static IMidiScoreWriteBack* writeBack = &standard;
  return writeBack;
}

// The note an edit or a chain walk starts from: the note itself, or the
// owner of a note-off.
CMidiNote* NoteOfRow(CMidiTrackEvent* event) {
  if (auto* note = dynamic_cast<CMidiNote*>(event)) return note;
  if (const CMidiDurationEndEvent* end = event ? event->AsDurationEnd() : nullptr)
    return dynamic_cast<CMidiNote*>(end->GetOwner());
  return nullptr;
}

bool IsChannelKind(uint32_t kind) {
  namespace st = nv::midi_status;
  return kind != st::kMeta && kind != st::kSysEx && kind != st::kSysCommon;
}

// The instrument a new channel event of the track plays on at a tick.
CMidiInstrument* InstrumentForNewEvent(COperationManager& manager, CMidiTrack& track,
                                       int32_t tick) {
  // Tried in order: the instrument in use at the tick, the one of the staff's voice 0, one on
  // channel 0, and last a new one on the first output port. An instrument is thus created, and
  // recorded in `manager`, only when nothing existing fits.
  if (CMidiInstrument* used = track.GetInstrumentAt(tick)) return used;
  CMidi* midi = track.GetMidi();
  CMidiInstrumentList* list = midi->GetInstrumentList();
  if (CStaff* staff = track.GetStaff(); staff && list)
    if (CMidiInstrument* voice = list->GetStaffVoiceInstrument(staff, 0)) return voice;
  if (list)
    if (CMidiInstrument* onZero = list->FindByChannel(0)) return onZero;
  const IMidiPortServices* ports = IMidiPortServices::Get();
  CMidiInstrument* made = InsertMidiInstrument(
      manager, midi, 0, ports ? ports->GetFirstOutputIndex() : 0, 0, false, false);
  if (made) made->SetTransposition(0);
  return made;
}

// Gives each meta type a neutral starting value for the user to edit. Null means that the type
// cannot be inserted here; `tick` counts from the start of the measure.
CMidiTrackEvent* InsertMetaOfType(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                                  int32_t type, CMidiTrackEvent* caret) {
  namespace mt = nv::meta_type;
  CMidi* midi = measure->GetMidi();
  switch (type) {
    case mt::kSequenceNumber: return InsertMidiMetaNumber(manager, type, measure, tick, 0);
    case mt::kInstrumentName: {
      // The name is attached to the caret's instrument if the caret stands on a channel event,
      // otherwise to none.
      CMidiEvent* channel = caret ? caret->AsChannelEvent() : nullptr;
      return InsertInstrumentName(manager, measure, tick,
                                  channel ? channel->GetInstrument() : nullptr);
    }
    case mt::kLyric: return InsertLyric(manager, measure, tick, "");
    case mt::kChannelPrefix:
    case mt::kPortPrefix: return InsertMidiMetaNumber(manager, type, measure, tick, 0);
    case mt::kTempo: {
      const CMidiTempo* tempo = midi ? midi->GetDefaultTempo() : nullptr;
      // 500000 microseconds for a quarter note are 120 beats a minute.
      return InsertTempo(manager, measure, tick, tempo ? tempo->GetMicroseconds() : 500000);
    }
    case mt::kSmpteOffset: {
      const uint8_t zero[CMidiMetaSMPTE::kByteCount] = {};
      return InsertSMPTEOffset(manager, measure, tick, zero);
    }
    case mt::kTimeSignature: {
      CMidiSystem* bar = measure->GetSystem();
      if (!bar) return nullptr;
      // A bar holds one time signature, at its start.
      if (CMidiMeasure* first = bar->GetFirstMeasure())
        for (CMidiTrackEvent* event : first->GetEvents())
          if (event->GetStatus() == nv::midi_status::kMeta &&
              event->GetSubType() == mt::kTimeSignature && event->GetTime() == 0)
            return nullptr;
      // 4/4 is only the starting point: the measure is asked for its own time signature, so the
      // new event begins with the values in force there.
      int32_t numerator = 4, denominator = 4, clocks = 24, thirtySeconds = 8;
      measure->GetTimeSignature(numerator, denominator, clocks, thirtySeconds);
      return InsertTimeSignature(manager, measure, tick, numerator, denominator, clocks,
                                 thirtySeconds);
    }
    case mt::kKeySignature: return InsertMidiKeySignature(manager, measure, tick, 0, 0);
    case mt::kEndOfTrack: return nullptr;
    default:
      // The range test catches the text types without a case of their own above; what is left
      // becomes an event with empty data.
      if (type >= mt::kText && type <= mt::kDeviceName)
        return InsertMetaText(manager, type, measure, tick, "");
      return InsertMidiMetaData(manager, type, measure, tick, {});
  }
}

}  // namespace

uint16_t MidiRowFilterBit(uint32_t status, uint16_t filter) {
  namespace f = nv::midi_row_filter;
  namespace st = nv::midi_status;
  // A channel message carries its channel in the low four bits, so 0x93 is reduced to 0x90, a
  // note-on. From system exclusive up those bits belong to the status itself and must stay.
  const uint32_t kind = status >= st::kSysEx ? status : (status & 0xF0);
  uint16_t bit = f::kOther;
  switch (kind) {
    case st::kNoteOn: bit = f::kNoteOn; break;
    case st::kNoteOff: bit = f::kNoteOff; break;
    case st::kControlChange: bit = f::kControl; break;
    case st::kMeta: bit = f::kMeta; break;
    case st::kSysEx:
    case st::kSysCommon: bit = f::kSysEx; break;
    case st::kProgramChange: bit = f::kProgram; break;
    case st::kKeyPressure: bit = f::kKeyPressure; break;
    case st::kChannelPressure: bit = f::kChannelPressure; break;
    case st::kPitchBend: bit = f::kPitchBend; break;
    default: break;
  }
  // The kind's bit survives only if the filter holds it, so 0 means that the row is hidden. An
  // unknown status counts as kOther.
  return static_cast<uint16_t>(bit & filter);
}

// Builds the list anew from the track's first measure to its last. The rows point at the track's
// events, so it must run again once events have been added or removed, and before the lookups are
// used.
void CMidiEventRows::Refill() {
  m_rows.clear();
  if (!m_pTrack) return;
  const bool notated = m_valueMode == 1;
  for (CMidiMeasure* measure = m_pTrack->GetFirstMeasure(); measure;
       measure = measure->GetNextMeasure()) {
    for (CMidiTrackEvent* event : measure->GetEvents()) {
      if (!event->ShouldWrite(notated)) continue;
      // A note tied over a bar line is one row, its first piece.
      if (const auto* note = dynamic_cast<const CMidiNote*>(event); note && note->GetTiePrev())
        continue;
      if (MidiRowFilterBit(event->GetStatus(), m_filter) == 0) continue;
      m_rows.push_back(event);
    }
  }
}

CMidiTrackEvent* CMidiEventRows::GetEvent(int32_t row) const {
  return row >= 0 && row < GetRowCount() ? m_rows[static_cast<size_t>(row)] : nullptr;
}

// Searches outwards from `startRow`, which finds an event near the old position quickly: from 5 it
// looks at 5, 6, 4, 7, 3 and so on. A start outside the list is clamped to it; -1 means the event
// has no row.
int32_t CMidiEventRows::FindRow(const CMidiTrackEvent* event, int32_t startRow) const {
  const int32_t count = GetRowCount();
  if (!event || count == 0) return -1;
  startRow = std::clamp(startRow, 0, count - 1);
  for (int32_t step = 0; startRow + step < count || startRow - step >= 0; ++step) {
    if (startRow + step < count && m_rows[static_cast<size_t>(startRow + step)] == event)
      return startRow + step;
    if (step > 0 && startRow - step >= 0 && m_rows[static_cast<size_t>(startRow - step)] == event)
      return startRow - step;
  }
  return -1;
}

int32_t CMidiEventRows::RowTime(int32_t row) const {
  const CMidiTrackEvent* event = GetEvent(row);
  if (!event) return 0;
  return m_valueMode == 1 ? event->GetAbsoluteTick() : event->GetAbsoluteTime();
}

// The first row at or after the tick. The last row is the answer when all rows are earlier, and
// also for a tick below -1, which skips the search.
int32_t CMidiEventRows::RowForTime(int32_t tick) const {
  const int32_t count = GetRowCount();
  if (count == 0) return -1;
  if (tick >= -1)
    for (int32_t row = 0; row < count; ++row)
      if (RowTime(row) >= tick) return row;
  return count - 1;
}

bool CMidiEventRows::ShowsNotePartners() const {
  namespace f = nv::midi_row_filter;
  return (m_filter & f::kNoteOn) != 0 && (m_filter & f::kNoteOff) != 0;
}

// Leads from a note to the event that ends its tie chain, and from a note-off back to the chain's
// head. It has to be the head, because Refill gives later pieces of a chain no row.
CMidiTrackEvent* MidiRowPartner(CMidiTrackEvent* event) {
  if (auto* note = dynamic_cast<CMidiNote*>(event)) return note->GetChainEndEvent();
  if (const CMidiDurationEndEvent* end = event ? event->AsDurationEnd() : nullptr)
    if (auto* owner = dynamic_cast<CMidiNote*>(end->GetOwner())) return owner->GetTieHead();
  return nullptr;
}

void MarkMidiRowEvents(CMidi& midi, const std::vector<CMidiTrackEvent*>& events) {
  // An empty list leaves the present marks alone; otherwise they are all cleared first.
  if (events.empty()) return;
  midi.UnmarkAll(true);
  for (CMidiTrackEvent* event : events) {
    event->Mark();
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (!note) continue;
    auto* piece = dynamic_cast<CMidiNote*>(note->GetOriginalEvent());
    std::set<CMidiNote*> seen;
    // Marks the whole chain, going on to the generated note where no tie follows. `seen` ends the
    // walk if the links lead back to a piece already visited.
    while (piece && seen.insert(piece).second) {
      piece->Mark();
      piece = piece->GetTieNext() ? piece->GetTieNext() : piece->GetGeneratedNote();
    }
  }
}

std::string MidiRowsCopyText(const std::vector<std::string>& captions,
                             const std::vector<CMidiTrackEvent*>& events) {
  std::string text;
  for (size_t i = 0; i < captions.size(); ++i) {
    if (i > 0) text += '\t';
    text += captions[i];
  }
  text += "\r\n";
  for (const CMidiTrackEvent* event : events) {
    // Each row is filled up to ten columns: an event with 3 columns gives 3 texts and 7 empty
    // cells, so the cells stay aligned when pasted.
    const int columns = std::min(event->GetColumnCount(), kEventRowColumns);
    for (int column = 0; column < kEventRowColumns; ++column) {
      if (column > 0) text += '\t';
      if (column < columns) text += event->GetColumnText(column, true);
    }
    text += "\r\n";
  }
  return text;
}

TMidiNewEventMask MidiNewEventMask(const CMidiTrack& track, uint16_t filter) {
  namespace f = nv::midi_row_filter;
  TMidiNewEventMask result;
  result.mask = filter;
  const CMidi* midi = track.GetMidi();
  const bool hasScore = midi && midi->GetScore();
  if (hasScore) {
    // With a score, note-offs and system exclusive events are not offered.
    result.mask &= static_cast<uint16_t>(~(f::kNoteOff | f::kSysEx));
    result.scorePresent = true;
  }
  // In a format 0 file the single track carries channel events as well, so its master track is
  // limited to meta events only when there is a score.
  if (track.IsMaster() && (hasScore || (midi && midi->GetFileFormat() != 0))) {
    result.mask &= f::kMeta;
    result.masterTrack = true;
  }
  return result;
}

void SetMidiScoreWriteBack(IMidiScoreWriteBack* writeBack) {
  ScoreWriteBack() = writeBack;
}

IMidiScoreWriteBack* GetMidiScoreWriteBack() {
  return ScoreWriteBack();
}

bool WriteMidiMeasuresToScore(COperationManager& manager, std::vector<CMidiMeasure*>& measures) {
  // With no write-back set there is nothing to do, and that counts as success.
  return !ScoreWriteBack() || ScoreWriteBack()->ResyncScoreFromMidiMeasures(manager, measures);
}

// For a note or its note-off these are the measures of the whole tie chain, since a change to one
// piece affects the others. Any other event gives its own measure, or nothing if it has none.
std::vector<CMidiMeasure*> RowEventMeasures(CMidiTrackEvent* event) {
  if (CMidiNote* note = NoteOfRow(event)) return CollectTieChainMeasures(*note);
  if (event && event->GetMeasure()) return {event->GetMeasure()};
  return {};
}

// Inserts one event at the caret's tick, or at 0 without a caret, as a single undo step. Begin and
// End enclose everything after the first test, so a return added in between would leave the step
// open. The result is null when nothing could be made.
CMidiTrackEvent* InsertNewMidiEvent(CMidiTrack& track, CMidiTrackEvent* caret, uint32_t kind,
                                    int32_t subType) {
  namespace st = nv::midi_status;
  CMidi* midi = track.GetMidi();
  COperationManager* manager = midi ? midi->GetOperationRecorder() : nullptr;
  if (!manager || kind == 0) return nullptr;
  manager->Begin(IDS_INSERT_MIDI_EVENT);
  const int32_t tick = caret ? caret->GetAbsoluteTick() : 0;
  // The new event goes to the caret's instrument if the caret is on a channel event; otherwise one
  // is looked for below.
  CMidiEvent* caretChannel = caret ? caret->AsChannelEvent() : nullptr;
  CMidiInstrument* instrument = caretChannel ? caretChannel->GetInstrument() : nullptr;
  const IMidiPortServices* ports = IMidiPortServices::Get();
  const int firstPort = ports ? ports->GetFirstOutputIndex() : 0;
  if (kind == st::kProgramChange && !track.GetStaff()) {
    // A program change without a staff always plays on an instrument of its own.
    const int32_t channel = instrument ? instrument->GetChannel() : 0;
    instrument = InsertMidiInstrument(*manager, midi, 0, firstPort, channel, false, true);
  } else if (IsChannelKind(kind) && !instrument) {
    instrument = InstrumentForNewEvent(*manager, track, tick);
  }

  CMidiMeasure* measure = track.GetMeasureAt(*manager, tick, false);
  CMidiTrackEvent* made = nullptr;
  if (measure) {
    const int32_t inBar = tick - measure->GetStart();
    switch (kind) {
      case st::kNoteOn:
      // A note-off cannot stand alone, so both kinds insert a full note one beat long.
      case st::kNoteOff:
        if (midi->GetScore() && track.GetStaff()) {
          // Outside the history: the step records the score's rewrite, from
          // which the note is made again.
          COperationManager unrecorded(midi->GetDocument(), nullptr, midi->GetObjectIdCounter());
          unrecorded.Begin(0);
          auto* note = InsertMidiNote(unrecorded, measure, instrument, inBar,
                                      measure->GetBeatLength(), kNewNoteKey, kNewNoteVelocity);
          unrecorded.End();
          // Puts the pieces without a voice into voice 0, stopping at the first that has one.
          for (CMidiNote* piece = note; piece && piece->GetVoice() < 0; piece = piece->GetTieNext())
            piece->SetVoice(0);
          made = note;
        } else {
          made = InsertMidiNote(*manager, measure, instrument, inBar, measure->GetBeatLength(),
                                kNewNoteKey, kNewNoteVelocity);
        }
        break;
      case st::kKeyPressure:
        made = InsertMidiKeyPressure(*manager, measure, instrument, inBar, kNewKeyPressure, 0);
        break;
      case st::kControlChange:
        made = InsertMidiControlEvent(*manager, measure, instrument, inBar, subType, 0);
        break;
      case st::kProgramChange:
        made = InsertMidiProgramChange(*manager, measure, instrument, inBar, midi->GetScore());
        if (made && !midi->GetScore()) track.ReassignInstruments(*manager);
        break;
      case st::kChannelPressure:
        made = InsertMidiChannelPressure(*manager, measure, instrument, inBar, 0);
        break;
      case st::kPitchBend:
        made = InsertMidiPitchBend(*manager, measure, instrument, inBar, 0);
        break;
      case st::kMeta: made = InsertMetaOfType(*manager, measure, inBar, subType, caret); break;
      default: break;  // system exclusive: nothing to start from
    }
  }
  if (made && midi->GetScore() && track.GetStaff()) {
    const bool note = dynamic_cast<CMidiNote*>(made) != nullptr;
    // Position and measures are read before the write-back, because it may replace the note and
    // `made` must not be used for them afterwards.
    const int32_t inBar = made->GetTime();
    std::vector<CMidiMeasure*> touched = RowEventMeasures(made);
    WriteMidiMeasuresToScore(*manager, touched);
    // The note the write-back made again from the score takes its place.
    if (note && measure) made = measure->FindNote(inBar, kNewNoteKey);
    midi->RelayoutScore();
    midi->RelayoutScore();
  }
  midi->UpdateInstrumentList();
  manager->End();
  return made;
}

// True for a note, or the note-off belonging to one, when the MIDI data has a score. Such rows are
// edited through the write-back.
bool IsScoreLinkedRow(CMidiTrackEvent& event) {
  const CMidi* midi = event.GetMidi();
  return NoteOfRow(&event) && midi && midi->GetScore();
}

// Applies the edited columns to the event and answers whether something changed. A plain event is
// changed straight through the document's recorder; a score-linked note is changed through a
// private manager, and only its write-back is recorded. A failed write-back cancels the step and
// answers false.
bool ApplyMidiEventEdits(CMidiTrackEvent& event,
                         const std::vector<std::unique_ptr<CMidiParam>>& params,
                         const std::vector<IMidiParamEditor*>& editors) {
  CMidi* midi = event.GetMidi();
  IScoreDocument* document = midi ? midi->GetDocument() : nullptr;
  COperationManager* recorder = midi ? midi->GetOperationRecorder() : nullptr;
  if (!document || !recorder) return false;
  CMidiNote* note = NoteOfRow(&event);
  const bool scoreLinked = IsScoreLinkedRow(event);
  // A score-linked note changes outside the history: the step that counts
  // is the write-back into the score, which brings the notes along.
  std::unique_ptr<COperationManager> privateManager;
  std::vector<CMidiMeasure*> touched;
  if (scoreLinked) {
    privateManager =
        std::make_unique<COperationManager>(document, nullptr, midi->GetObjectIdCounter());
    privateManager->Begin(0);
    // Collected before the edit, because a moved note may leave a measure, and the one it left
    // must be rewritten too.
    touched = RowEventMeasures(note);
  }
  COperationManager& manager = privateManager ? *privateManager : *recorder;
  bool changed = false;
  // The shortest of the three limits counts. A negative column count is raised to 0 first, as the
  // conversion to size_t would make it huge.
  const size_t columns =
      std::min<size_t>({params.size(), static_cast<size_t>(std::max(0, event.GetColumnCount())),
                        static_cast<size_t>(kEventRowColumns)});
  for (size_t column = 0; column < columns; ++column) {
    CMidiParam* param = params[column].get();
    if (!param) continue;
    // A column without an editor keeps the value its parameter already holds, and is still
    // applied.
    if (column < editors.size() && editors[column]) param->ReadFromEditor(*editors[column]);
    // The |= calls Apply for each column even after one has reported a change; a || could skip the
    // rest.
    changed |= param->Apply(manager);
  }
  if (privateManager) privateManager->End();
  if (changed && scoreLinked) {
    // The chain after the edit joins the one before, in the order the
    // changed measures are written.
    CollectTieChainMeasures(*note, touched);
    // The step is opened only after a real change, so an edit that alters nothing leaves no entry
    // in the history.
    recorder->Begin(IDS_MOVE_NOTE_PITCH_TIME);
    if (!touched.empty() && ScoreWriteBack()) {
      if (!WriteMidiMeasuresToScore(*recorder, touched)) {
        // The notes went back to the score's; nothing is recorded.
        recorder->Cancel();
        midi->UpdateInstrumentList();
        return false;
      }
    }
    recorder->End();
  }
  midi->UpdateInstrumentList();
  return changed;
}
