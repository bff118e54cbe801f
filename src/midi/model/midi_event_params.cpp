// The editable columns of every event class: which parameter each column
// gives, and the undoable change that applies it. Column 1 is the channel
// (or score voice) of a channel event, column 2 the time of every event in
// a measure; the others by class.
#include <memory>

#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_param.h"
#include "midi/model/midi_sysex_events.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_text_events.h"
#include "midi/model/midi_track_event.h"
#include "options/option_ids.h"
#include "platform/string_ids.h"

namespace {

// A parameter is made with its column and gives it back through GetColumn when it is applied, so
// creating and applying must read these numbers alike.
constexpr int kChannelColumn = 1;
constexpr int kTimeColumn = 2;
constexpr int kDurationColumn = 3;
constexpr int kPitchColumn = 4;
// The columns from here on also serve as indexes: column - kValueColumn picks the byte of an SMPTE
// offset and the field of a time signature. They have to stay consecutive.
constexpr int kValueColumn = 5;
constexpr int kSecondValueColumn = 6;
constexpr int kClocksColumn = 7;
constexpr int kThirtySecondsColumn = 8;
// Controllers 0..31 carry the high byte of a 14-bit value.
constexpr int32_t kFourteenBitControllers = 32;
constexpr int32_t kLargestTempoBpm = 16777215;
// The largest value of each byte of an SMPTE offset: hours, minutes,
// seconds, frames, hundredths of a frame.
constexpr int32_t kSmpteByteLimits[CMidiMetaSMPTE::kByteCount] = {127, 59, 59, 29, 99};

using ColumnParamPtr = std::unique_ptr<CMidiParam>;

// `setting` stays 0 except for a note's velocity, which passes the id of its display option.
ColumnParamPtr ColumnBound(int32_t value, int32_t min, int32_t max, CMidiTrackEvent* event,
                           int column, int32_t setting = 0) {
  return std::make_unique<CMidiNumericBoundParam>(value, min, max, event, column, "", 10, setting);
}

// Whether a bar event stands in a bar that the score writes (its time is
// the bar's, not the list's to change).
bool ColumnInScoreBar(const CMidiTrackEvent& event) {
  // An event outside a measure has no bar and so counts as not written by the score.
  const CMidiMeasure* measure = event.GetMeasure();
  const CMidiSystem* bar = measure ? measure->GetSystem() : nullptr;
  return bar && bar->GetScorePartner();
}

// One undoable step named by the string around the change.
template <class Change>
bool ColumnStep(COperationManager& manager, uint32_t nameId, Change change) {
  // The change runs at once, between Begin and End, so the callers' lambdas may capture their
  // locals by reference. The result is true in every case, which lets callers write a column test,
  // && and the step as one expression.
  manager.Begin(static_cast<int>(nameId));
  change();
  manager.End();
  return true;
}

// The first class that matches decides. Null means that the column cannot be edited for this
// event; the status column 0 matches no case here and gives null for every class.
ColumnParamPtr ColumnCreateClassParam(CMidiTrackEvent& event, int column) {
  if (auto* note = dynamic_cast<CMidiNote*>(&event)) {
    if (column == kDurationColumn) return std::make_unique<CMidiDurationParam>(note, column, "");
    if (column == kPitchColumn)
      return std::make_unique<CMidiPitchParam>(note->GetKey(), note, column, "");
    if (column == kValueColumn)
      return ColumnBound(note->GetNotatedVelocity(), 0, 127, note, column,
                         nv::opt::kMidiVelocityDisplay);
    return nullptr;
  }
  if (auto* control = dynamic_cast<CMidiControlEvent*>(&event)) {
    // A controller below 32 keeps both bytes in one value, high byte first: 1000 is 7 * 128 + 104,
    // so column 5 gives 7 and column 6 gives 104. Any other controller has one 7-bit value in
    // column 5 and nothing to edit in column 6.
    const bool wide = control->GetController() < kFourteenBitControllers;
    const int32_t value = control->GetValue();
    if (column == kValueColumn)
      return ColumnBound(wide ? (value >> 7) & 0x7F : value & 0x7F, 0, 127, &event, column);
    if (column == kSecondValueColumn && wide)
      return ColumnBound(value & 0x7F, 0, 127, &event, column);
    return nullptr;
  }
  if (auto* program = dynamic_cast<CMidiProgramChange*>(&event))
    return column == kValueColumn
               ? std::make_unique<CMidiInstrumentParam>(program->GetProgram(), &event, column, "")
               : nullptr;
  // The bend is edited as a signed number around 0; its bounds span the 16384 steps of a 14-bit
  // value.
  if (auto* bend = dynamic_cast<CMidiPitchBend*>(&event))
    return column == kValueColumn ? ColumnBound(bend->GetBend(), -8192, 8191, &event, column)
                                  : nullptr;
  // The column is part of the condition, so a key pressure asked for another column goes on
  // through the later tests instead of returning here.
  if (auto* keyPressure = dynamic_cast<CMidiKeyPressure*>(&event);
      keyPressure && column == kPitchColumn)
    return std::make_unique<CMidiPitchParam>(keyPressure->GetKey(), &event, column, "");
  if (auto* pressure = dynamic_cast<CMidiChannelPressure*>(&event))
    return column == kValueColumn ? ColumnBound(pressure->GetPressure(), 0, 127, &event, column)
                                  : nullptr;
  if (dynamic_cast<CMidiMetaKeySignature*>(&event)) {
    if (column == kValueColumn) return std::make_unique<CMidiKeySignatureParam>(&event, column, "");
    if (column == kSecondValueColumn)
      return std::make_unique<CMidiTonalityParam>(&event, column, "");
    return nullptr;
  }
  if (auto* signature = dynamic_cast<CMidiTimeSignature*>(&event)) {
    // The defaults stand for whatever GetValues does not write. Just the clocks and thirty-seconds
    // are passed on from here; the two metrum parameters are handed the event itself.
    int32_t numerator = 4, denominator = 4, clocks = 24, thirtySeconds = 8;
    signature->GetValues(numerator, denominator, clocks, thirtySeconds);
    if (column == kValueColumn) return std::make_unique<CMidiMetrumNumerator>(&event, column, "");
    if (column == kSecondValueColumn)
      return std::make_unique<CMidiMetrumDenominator>(&event, column, "");
    if (column == kClocksColumn) return ColumnBound(clocks, 0, 255, &event, column);
    if (column == kThirtySecondsColumn) return ColumnBound(thirtySeconds, 0, 255, &event, column);
    return nullptr;
  }
  if (auto* smpte = dynamic_cast<CMidiMetaSMPTE*>(&event)) {
    // Columns 5 to 9 map to bytes 0 to 4: column 6 gives index 1, the minutes, with the limit 59.
    // The range test has to come first, since the index is used both for the byte and for the
    // table of limits.
    const int index = column - kValueColumn;
    if (index < 0 || index >= CMidiMetaSMPTE::kByteCount) return nullptr;
    return ColumnBound(smpte->GetByte(index), 0, kSmpteByteLimits[index], &event, column);
  }
  if (auto* tempo = dynamic_cast<CMidiTempo*>(&event))
    return column == kValueColumn
               ? ColumnBound(tempo->GetBpm(), 1, kLargestTempoBpm, &event, column)
               : nullptr;
  if (auto* data = dynamic_cast<CMidiMetaData*>(&event))
    return column == kValueColumn
               ? std::make_unique<CMidiHexDataParam>(data->GetBytes(), &event, column, "")
               : nullptr;
  // The parameter holds a signed number, so a value of 2^31 or more turns negative in it.
  // ColumnApplyClassParam casts back to uint32_t, which restores the same bits.
  if (auto* number = dynamic_cast<CMidiMetaNumber*>(&event))
    return column == kValueColumn
               ? std::make_unique<CMidiNumericParam>(static_cast<int32_t>(number->GetValue()),
                                                     &event, column, "")
               : nullptr;
  if (auto* text = dynamic_cast<CMidiMetaText*>(&event))
    return column == kValueColumn
               ? std::make_unique<CMidiStringParam>(text->GetString(), &event, column, "", -1)
               : nullptr;
  if (auto* sysex = dynamic_cast<CMidiSysExEvent*>(&event))
    return column == kValueColumn
               ? std::make_unique<CMidiHexDataParam>(sysex->GetBytes(), &event, column, "")
               : nullptr;
  return nullptr;
}

// The changes of the class's own columns; false for a column or parameter
// that does not fit.
bool ColumnApplyClassParam(CMidiTrackEvent& event, COperationManager& manager, CMidiParam& param) {
  // The classes are tested in the same order as in ColumnCreateClassParam; a class with a new
  // editable column needs a branch in both functions.
  const int column = param.GetColumn();
  // Null for a parameter that carries no number. The branches for text and raw bytes ignore it and
  // cast the parameter to their own kind.
  auto* numeric = dynamic_cast<CMidiNumericParam*>(&param);
  if (auto* note = dynamic_cast<CMidiNote*>(&event)) {
    if (!numeric) return false;
    const int32_t value = numeric->GetValue();
    if (column == kDurationColumn) {
      // A note outside a measure is left as it is. The call still counts as handled, and no empty
      // step reaches the undo history.
      if (!note->GetMeasure()) return true;
      return ColumnStep(manager, IDS_CHANGE_NOTE_DURATION, [&] {
        // The follow-up for a note without a score chunk runs inside the same step, so one undo
        // takes back both it and the new duration.
        note->ChangeDuration(manager, value);
        if (!note->GetNoteChunk()) note->OnUnlinkedEdit(manager);
      });
    }
    // Pitch and velocity go through the same ChangeNote call, which takes both; the one not edited
    // is passed back with its present value.
    if (column == kPitchColumn)
      return ColumnStep(manager, IDS_EDIT_NOTE_PITCH,
                        [&] { note->ChangeNote(manager, value, note->GetVelocity()); });
    if (column == kValueColumn)
      return ColumnStep(manager, IDS_CHANGE_NOTE_VELOCITY,
                        [&] { note->ChangeNote(manager, note->GetKey(), value); });
    return false;
  }
  if (auto* control = dynamic_cast<CMidiControlEvent*>(&event)) {
    if (!numeric || (column != kValueColumn && column != kSecondValueColumn)) return false;
    // Editing one byte of a 14-bit value must keep the other. With an old value of 1000 (7 and
    // 104), entering 10 in column 5 gives 1280 + 104 = 1384, and entering 5 in column 6 gives 896
    // + 5 = 901. The masks keep the result within 14 bits.
    const bool wide = control->GetController() < kFourteenBitControllers;
    const int32_t old = control->GetValue();
    const int32_t value = numeric->GetValue();
    int32_t changed = value;
    if (wide)
      changed = column == kValueColumn ? ((value << 7) & 0x3FFF) | (old & 0x7F)
                                       : (old & 0x3F80) | (value & 0x7F);
    return ColumnStep(manager, IDS_CHANGE_CONTROLLER_VALUE,
                      [&] { control->ChangeValue(manager, control->GetController(), changed); });
  }
  // One test for all the branches below that use `numeric` without asking again. A class whose
  // branch dereferences it has to be covered by this list; the classes edited as text or bytes are
  // left out because their parameters are not numeric.
  if (!numeric &&
      (dynamic_cast<CMidiEvent*>(&event) || dynamic_cast<CMidiMetaKeySignature*>(&event) ||
       dynamic_cast<CMidiTimeSignature*>(&event) || dynamic_cast<CMidiTempo*>(&event) ||
       dynamic_cast<CMidiMetaNumber*>(&event) || dynamic_cast<CMidiMetaSMPTE*>(&event)))
    return false;
  // A wrong column ends the expression before ColumnStep is called, so it returns false and opens
  // no step. The branches below written this way work alike.
  if (auto* program = dynamic_cast<CMidiProgramChange*>(&event))
    return column == kValueColumn && ColumnStep(manager, IDS_CHANGE_INSTRUMENT, [&] {
             program->ChangeProgram(manager, numeric->GetValue());
           });
  if (auto* bend = dynamic_cast<CMidiPitchBend*>(&event))
    return column == kValueColumn && ColumnStep(manager, IDS_CHANGE_PITCH_BEND, [&] {
             bend->ChangeBend(manager, numeric->GetValue());
           });
  if (auto* keyPressure = dynamic_cast<CMidiKeyPressure*>(&event);
      keyPressure && column == kPitchColumn)
    return ColumnStep(manager, IDS_CHANGE_KEY_PRESSURE,
                      [&] { keyPressure->ChangeKey(manager, numeric->GetValue()); });
  if (auto* pressure = dynamic_cast<CMidiChannelPressure*>(&event))
    return column == kValueColumn && ColumnStep(manager, IDS_CHANGE_CHANNEL_PRESSURE, [&] {
             pressure->ChangePressure(manager, numeric->GetValue());
           });
  if (auto* key = dynamic_cast<CMidiMetaKeySignature*>(&event)) {
    if (column == kValueColumn)
      return ColumnStep(manager, IDS_CHANGE_KEY_SIGNATURE,
                        [&] { key->ChangeSharpsFlats(manager, numeric->GetValue()); });
    if (column == kSecondValueColumn)
      return ColumnStep(manager, IDS_CHANGE_KEY_SIGNATURE,
                        [&] { key->ChangeTonality(manager, numeric->GetValue()); });
    return false;
  }
  if (auto* signature = dynamic_cast<CMidiTimeSignature*>(&event)) {
    // The array follows the column order: numerator, denominator, clocks, thirty-seconds. All four
    // are read first because the change takes the whole signature: entering 8 in column 6 of a 3/4
    // bar gives 3/8 with the old clocks and thirty-seconds.
    int32_t values[4] = {4, 4, 24, 8};
    signature->GetValues(values[0], values[1], values[2], values[3]);
    // Tested before the column is used as an index into the four values.
    if (column < kValueColumn || column > kThirtySecondsColumn) return false;
    values[column - kValueColumn] = numeric->GetValue();
    return ColumnStep(manager, IDS_CHANGE_TIME_SIGNATURE, [&] {
      signature->ChangeValues(manager, values[0], values[1], values[2], values[3]);
    });
  }
  if (auto* tempo = dynamic_cast<CMidiTempo*>(&event)) {
    // A tempo of 0 or less is refused before it is converted and before a step is opened. The
    // event takes the converted value, not the beats per minute shown in the column.
    const int32_t bpm = numeric->GetValue();
    return column == kValueColumn && bpm > 0 && ColumnStep(manager, IDS_TEMPO_PROPERTIES, [&] {
             tempo->ChangeTempo(manager, CMidiTempo::ConvertTempoBpm(bpm));
           });
  }
  if (auto* smpte = dynamic_cast<CMidiMetaSMPTE*>(&event)) {
    const int index = column - kValueColumn;
    if (index < 0 || index >= CMidiMetaSMPTE::kByteCount) return false;
    // The offset is changed as a whole, so the present bytes are copied and just the edited one is
    // replaced.
    uint8_t bytes[CMidiMetaSMPTE::kByteCount];
    for (int i = 0; i < CMidiMetaSMPTE::kByteCount; ++i) bytes[i] = smpte->GetByte(i);
    bytes[index] = static_cast<uint8_t>(numeric->GetValue());
    return ColumnStep(manager, IDS_CHANGE_SMPTE_OFFSET,
                      [&] { smpte->ChangeOffset(manager, bytes); });
  }
  if (auto* data = dynamic_cast<CMidiMetaData*>(&event)) {
    auto* hex = dynamic_cast<CMidiHexDataParam*>(&param);
    return column == kValueColumn && hex && ColumnStep(manager, IDS_CHANGE_MIDI_EVENT, [&] {
             data->ChangeData(manager, hex->GetBytes());
           });
  }
  if (auto* number = dynamic_cast<CMidiMetaNumber*>(&event))
    return column == kValueColumn && ColumnStep(manager, IDS_CHANGE_MIDI_EVENT, [&] {
             number->ChangeValue(manager, static_cast<uint32_t>(numeric->GetValue()));
           });
  if (auto* text = dynamic_cast<CMidiMetaText*>(&event)) {
    auto* string = dynamic_cast<CMidiStringParam*>(&param);
    return column == kValueColumn && string && ColumnStep(manager, IDS_CHANGE_TEXT, [&] {
             text->ChangeString(manager, string->GetText());
           });
  }
  if (auto* sysex = dynamic_cast<CMidiSysExEvent*>(&event)) {
    auto* hex = dynamic_cast<CMidiHexDataParam*>(&param);
    return column == kValueColumn && hex && ColumnStep(manager, IDS_CHANGE_MIDI_EVENT, [&] {
             sysex->ChangeData(manager, hex->GetBytes());
           });
  }
  return false;
}

}  // namespace

// Columns 1 and 2 are settled here for every class, the others by class. A null result marks a
// cell that cannot be edited, for instance the time of an event that stands in no measure.
std::unique_ptr<CMidiParam> CMidiTrackEvent::CreateParam(int column) {
  if (column == kTimeColumn) {
    if (!GetMeasure()) return nullptr;
    // Bar signatures the score writes, and program changes that follow
    // their instrument in a score's model, stay where they are.
    if ((dynamic_cast<CMidiMetaKeySignature*>(this) || dynamic_cast<CMidiTimeSignature*>(this)) &&
        ColumnInScoreBar(*this))
      return nullptr;
    // All the conditions must hold: a program change that follows its instrument in a model
    // without a score, such as one just read from a MIDI file, can still be moved.
    if (auto* program = dynamic_cast<CMidiProgramChange*>(this);
        program && program->IsFollowingInstrument() && GetMidi() && GetMidi()->GetScore())
      return nullptr;
    return std::make_unique<CMidiTimeParam>(this, column, "");
  }
  if (column == kChannelColumn) {
    CMidiEvent* channelEvent = AsChannelEvent();
    if (!channelEvent) return nullptr;
    // The same lock as for the time: such a program change cannot go to another channel either.
    if (auto* program = dynamic_cast<CMidiProgramChange*>(this);
        program && program->IsFollowingInstrument() && GetMidi() && GetMidi()->GetScore())
      return nullptr;
    return std::make_unique<CMidiChannelParam>(channelEvent->GetChannel(), this, column, "");
  }
  return ColumnCreateClassParam(*this, column);
}

// Returns false when the parameter does not fit the event or its column. The note-off case comes
// first, because every column of such a row, the time and channel included, belongs to the note.
bool CMidiTrackEvent::ApplyParam(COperationManager& manager, CMidiParam& param) {
  const int column = param.GetColumn();
  if (const CMidiDurationEndEvent* end = AsDurationEnd()) {
    // A note-off row edits its note: its time is the chain's end.
    auto* owner = dynamic_cast<CMidiNote*>(end->GetOwner());
    // A note tied across bars is edited through its first piece, so that the new length counts
    // from the start of the whole chain.
    CMidiNote* target = owner ? owner->GetTieHead() : nullptr;
    if (!target) return false;
    // Any column but the time is handed to the note as it is: a new pitch entered on the note-off
    // row changes the note's pitch.
    if (column != kTimeColumn) return target->ApplyParam(manager, param);
    auto* time = dynamic_cast<CMidiTimeParam*>(&param);
    if (!time) return false;
    // The start has to be in the same kind of time as the entered end, notated or played, or the
    // difference would not be the note's length.
    const int32_t start =
        param.GetNotated() == 1 ? target->GetAbsoluteTick() : target->GetAbsoluteTime();
    // The new end becomes a duration: with the note at 960, an end of 1440 gives 480, and an end
    // of 900 gives 0 instead of -60. The note's own duration column then applies it and opens the
    // undo step, so none is opened here.
    CMidiDurationParam duration(target, kDurationColumn, "");
    duration.SetValue(std::max(0, time->GetValue() - start));
    return target->ApplyParam(manager, duration);
  }
  if (column == kTimeColumn) {
    auto* time = dynamic_cast<CMidiTimeParam*>(&param);
    if (!time || !GetMeasure()) return false;
    // Asked before the move: an event kept by a score chunk that moves to
    // another bar is made anew there, and this one is gone.
    const bool unlinked = !GetMeasure()->GetScoreMeasure();
    // `unlinked` is tested before GetMeasure, so an event that the move may have replaced is not
    // touched again.
    return ColumnStep(manager, IDS_CHANGE_NOTE_START_TIME, [&] {
      ChangeTime(manager, time->GetValue());
      if (unlinked && GetMeasure()) OnUnlinkedEdit(manager);
    });
  }
  if (column == kChannelColumn) {
    // Null for an event without a channel, such as a meta event, which has nothing to change in
    // this column.
    CMidiEvent* channelEvent = AsChannelEvent();
    auto* numeric = dynamic_cast<CMidiNumericParam*>(&param);
    if (!channelEvent || !numeric) return false;
    // A score-linked event takes a score voice: the score's channels follow
    // its staff. A control event is linked through its source, any other
    // through its twin.
    auto* control = dynamic_cast<CMidiControlEvent*>(channelEvent);
    const bool linked =
        control ? control->GetControlChangeSource() != nullptr : channelEvent->HasScoreTwin();
    const int32_t value = numeric->GetValue();
    if (linked)
      return ColumnStep(manager, IDS_CHANGE_VOICE, [&] {
        // Wraps any number into the voices 0 to 3. The remainder of a negative number is negative
        // in C++, hence the added 4: 5 gives 1, and -1 gives 3.
        channelEvent->SetScoreChannel(manager, ((value % 4) + 4) % 4);
        // Inside the step, so that the undo takes the new order back too.
        channelEvent->InvalidateScoreMeasure(manager);
      });
    // A channel past the last one wraps round: 17 becomes 1.
    return ColumnStep(manager, IDS_CHANGE_MIDI_CHANNEL,
                      [&] { channelEvent->ChangeChannel(manager, value % 16); });
  }
  return ColumnApplyClassParam(*this, manager, param);
}
