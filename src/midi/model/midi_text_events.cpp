/*
 * Implements the text events of a track: plain texts, track names, instrument names and lyrics. An
 * edit first looks for a score twin and changes that; without one it goes through an undoable
 * operation on the event itself. Callers read the text through GetString, which track and
 * instrument names override to answer the name of their track or instrument, while each event also
 * keeps a text of its own. Text is UTF-8 in memory and code page 1252 in MIDI data, so it is
 * converted at that border.
 */
#include "midi/model/midi_text_events.h"

#include <ostream>

#include "history/operation_manager.h"
#include "history/staff_operations.h"
#include "midi/model/midi_byte_stream.h"
#include "midi/model/midi_chunk_twins.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_value_operations.h"
#include "model/staff.h"
#include "notation/rest_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/codepage.h"
#include "platform/string_ids.h"

namespace st = nv::midi_status;
namespace mt = nv::meta_type;

// ---------------------------------------------------------------------------
// Texts

bool CMidiMetaText::ChangeString(COperationManager& manager, const std::string& text) {
  if (text == GetString()) return false;
  if (auto* chunk = ChunkTwinForEdit<CMetaEvChunk>(*this, manager)) {
    chunk->SetTextWithUndo(manager, text);
    return true;
  }
  return manager.Add(new COpMidiTextChg(this, text));
}

// Copies the stored text and not GetString, so a name borrowed from a track or instrument does not
// become the copy's own.
CMidiTrackEvent* CMidiMetaText::Clone() const {
  CMidiMetaText* copy = NewOfClass();
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->m_text = m_text;
  return copy;
}

void CMidiMetaText::Write(CMidiByteWriter& out, bool) const {
  // Converted before the header is written, since the header needs the byte count of the output:
  // "é" takes two bytes in UTF-8 but one here.
  const std::string bytes = nv::Utf8ToCp1252(GetString());
  WriteHeader(out, static_cast<uint32_t>(bytes.size()));
  out.WriteString(bytes);
}

bool CMidiMetaText::ReadData(int32_t length, CMidiByteReader& in) {
  if (length < 0) return false;
  // A length beyond the remaining data leaves an empty text and still succeeds, with nothing read;
  // only a negative length fails.
  if (static_cast<size_t>(length) > in.GetRemaining()) {
    SetString({});
    return true;
  }
  const std::vector<uint8_t> bytes = in.ReadBytes(static_cast<size_t>(length));
  SetString(nv::Cp1252ToUtf8(std::string(bytes.begin(), bytes.end())));
  return true;
}

std::vector<uint8_t> CMidiMetaText::GetData() const {
  const std::string bytes = nv::Utf8ToCp1252(GetString());
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string CMidiMetaText::GetColumnText(int column, bool notated) const {
  if (column == nv::midi_column::kFirstValue) return GetString();
  return CMidiMetaEvent::GetColumnText(column, notated);
}

CMidiTrackEvent* CMidiMetaText::CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                              int32_t tick) const {
  return InsertMetaText(manager, GetMetaType(), measure, tick, GetString());
}

bool CMidiMetaText::Delete(COperationManager& manager) {
  if (DeleteThroughChunkTwin(*this, manager, IDS_DELETE_MIDI_EVENT)) return true;
  // The text operation and the removal share one step, so a single undo brings back both. End is
  // reached whether or not the removal succeeds.
  manager.Begin(IDS_DELETE_MIDI_EVENT);
  manager.Add(new COpMidiTextChg(this, GetString()));
  const bool deleted = CMidiMetaEvent::Delete(manager);
  manager.End();
  return deleted;
}

// Shows the stored text, which can differ from what GetString answers for a track or instrument
// name.
void CMidiMetaText::DumpValues(std::ostream& out) const {
  out << " text=\"" << m_text << '"';
}

CMidiMetaText* InsertMetaText(COperationManager& manager, int32_t type, CMidiMeasure* measure,
                              int32_t tick, const std::string& text) {
  // Track and instrument names and lyrics have links of their own.
  if (type != mt::kTrackName && type != mt::kInstrumentName && type != mt::kLyric &&
      ScoreMeasureForInsert(manager, measure)) {
    const std::string bytes = nv::Utf8ToCp1252(text);
    return InsertMetaThroughScore<CMidiMetaText>(manager, type, *measure, tick,
                                                 std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  return InsertMidiEventStep<CMidiMetaText>(
      manager, measure, tick, st::kMeta, type,
      [&](CMidiMetaText& event) { event.ChangeString(manager, text); });
}

// ---------------------------------------------------------------------------
// Track names

std::string CMidiTrackNameText::GetString() const {
  const CMidiTrack* track = GetTrack();
  return track && track->GetStaff() ? track->GetName() : GetOwnText();
}

// Without a staff, only the first track-name event names the track; later ones just keep their
// text. An event not yet in a track stores the text, and AttachToMeasure brings the track's name
// up to date later.
void CMidiTrackNameText::SetString(const std::string& text) {
  CMidiMetaText::SetString(text);
  CMidiTrack* track = GetTrack();
  if (!track) return;
  const bool earlier = track->FindPreviousOfKind(this, st::kMeta, mt::kTrackName) != nullptr;
  if (track->GetStaff() || !earlier) track->TakeName(text);
}

bool CMidiTrackNameText::ChangeString(COperationManager& manager, const std::string& text) {
  CMidiTrack* track = GetTrack();
  CStaff* staff = track ? track->GetStaff() : nullptr;
  if (!staff) return CMidiMetaText::ChangeString(manager, text);
  // Both texts must match to skip the change: with a staff named "Violin" and an own text "Vln",
  // setting "Violin" still goes on, to bring the event's own text in line.
  if (text == GetString() && text == GetOwnText()) return false;
  manager.Apply(new COpStaffNameAbbr(staff, text, text));
  manager.Add(new COpMidiTextChg(this, text));
  return true;
}

bool CMidiTrackNameText::AttachToMeasure(CMidiMeasure* measure) {
  if (!CMidiMetaText::AttachToMeasure(measure)) return false;
  if (CMidiTrack* track = GetTrack()) track->UpdateNameFromEvents();
  return true;
}

bool CMidiTrackNameText::DetachFromMeasure(CMidiMeasure* measure, bool deleteIt) {
  // Fetched before the detach, which takes the event out of its track and may delete it; after
  // that call only this local pointer may be used.
  CMidiTrack* track = GetTrack();
  if (!CMidiMetaText::DetachFromMeasure(measure, deleteIt)) return false;
  if (track) track->UpdateNameFromEvents();
  return true;
}

// ---------------------------------------------------------------------------
// Instrument names

bool CMidiInstrumentNameText::ChangeInstrument(COperationManager& manager,
                                               CMidiInstrument* instrument) {
  if (instrument == m_pInstrument) return false;
  // Without a history the link is made at once, with no operation to undo.
  if (!manager.GetHistory()) return LinkInstrumentNameEvent(this, instrument);
  return manager.Add(new COpMidiTextInstrChg(this, instrument));
}

std::string CMidiInstrumentNameText::GetString() const {
  return m_pInstrument ? m_pInstrument->GetName() : GetOwnText();
}

// Renames the linked instrument itself, so any other event linked to it answers the new name as
// well.
void CMidiInstrumentNameText::SetString(const std::string& text) {
  CMidiMetaText::SetString(text);
  if (m_pInstrument) m_pInstrument->SetName(text);
}

CMidiTrackEvent* CMidiInstrumentNameText::Clone() const {
  // The cast relies on NewOfClass making an object of this event's own class.
  auto* copy = static_cast<CMidiInstrumentNameText*>(CMidiMetaText::Clone());
  copy->m_pInstrument = m_pInstrument;
  return copy;
}

void CMidiInstrumentNameText::Write(CMidiByteWriter& out, bool forNotation) const {
  // A channel prefix goes ahead of the name to say which channel it belongs to; for channel 9 the
  // bytes are FF 20 01 09 00. The delta time written before this event thus applies to the prefix,
  // and the name needs the zero as its own.
  if (m_pInstrument) {
    out.WriteByte(static_cast<uint8_t>(st::kMeta));
    out.WriteByte(static_cast<uint8_t>(mt::kChannelPrefix));
    out.WriteByte(1);
    out.WriteByte(static_cast<uint8_t>(m_pInstrument->GetChannel()));
    out.WriteByte(0);  // the delta time of the text event
  }
  CMidiMetaText::Write(out, forNotation);
}

CMidiTrackEvent* CMidiInstrumentNameText::CopyToMeasure(COperationManager& manager,
                                                        CMidiMeasure* measure, int32_t tick) const {
  // Hands on the instrument and not a text, so the copy refers to the same instrument.
  return InsertInstrumentName(manager, measure, tick, m_pInstrument);
}

bool CMidiInstrumentNameText::Delete(COperationManager& manager) {
  manager.Begin(IDS_DELETE_MIDI_EVENT);
  // Unlinked first, so that the base Delete sees the event's own text instead of the instrument's
  // name. Its step lies inside the one opened here.
  ChangeInstrument(manager, nullptr);
  const bool deleted = CMidiMetaText::Delete(manager);
  manager.End();
  return deleted;
}

void CMidiInstrumentNameText::DumpValues(std::ostream& out) const {
  CMidiMetaText::DumpValues(out);
  if (m_pInstrument) out << " instrument=#" << m_pInstrument->GetId();
}

CMidiInstrumentNameText* InsertInstrumentName(COperationManager& manager, CMidiMeasure* measure,
                                              int32_t tick, CMidiInstrument* instrument) {
  return InsertMidiEventStep<CMidiInstrumentNameText>(
      manager, measure, tick, st::kMeta, mt::kInstrumentName,
      [&](CMidiInstrumentNameText& event) { event.ChangeInstrument(manager, instrument); });
}

// ---------------------------------------------------------------------------
// Lyrics

char CMidiLyricText::GetSeparator() const {
  const std::string text = GetString();
  return text.empty() || text.back() == ' ' ? ' ' : '-';
}

std::string CMidiLyricText::GetSyllable() const {
  const std::string text = GetString();
  if (text.empty()) return "_";
  // The last character may take several bytes.
  size_t last = text.size() - 1;
  while (last > 0 && (static_cast<uint8_t>(text[last]) & 0xC0) == 0x80) --last;
  // UTF-8 continuation bytes have the top bits 10, so the loop above stops at the lead byte and
  // the whole character is cut. A text of one character is returned as it is.
  return last > 0 ? text.substr(0, last) : text;
}

namespace {

// The verse a lyric text gives a vertical event, as the measure made from
// it writes the text again: a syllable followed by a space ends its word,
// any other (a typed hyphen dropped) runs on to the next; an empty text
// holds the syllable before.
TLyric LyricOfText(std::string text) {
  if (text.empty()) return TLyric("_", ' ', 0);
  const char last = text.back();
  // The separator is kept in a variable before it is cut: "ria " becomes "ria" with a space,
  // "glo-" and "glo" both become "glo" with a hyphen.
  if (last == ' ' || last == '-') text.pop_back();
  // Tested again because a lone space or hyphen is empty by now.
  if (text.empty()) return TLyric("_", ' ', 0);
  return TLyric(text, last == ' ' ? ' ' : '-', 0);
}

constexpr int32_t kQuarterRestCode = 4;

}  // namespace

bool CMidiLyricText::ChangeString(COperationManager& manager, const std::string& text) {
  auto* event = ChunkTwinForEdit<CVerticalEventChunk>(*this, manager);
  if (!event) return CMidiMetaText::ChangeString(manager, text);
  // Compares the raw texts, so "glo" against "glo-" counts as a change although both give the same
  // lyric.
  if (text == GetString()) return false;
  event->SetLyricWithUndo(manager, 0, LyricOfText(text));
  return true;
}

CMidiLyricText* InsertLyric(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                            const std::string& text) {
  if (CMeasure* scoreMeasure = ScoreMeasureForInsert(manager, measure)) {
    BeginInsertEventStep(manager);
    // The tick is relative to the bar. At 480 ticks a quarter, tick 240 becomes score time 21504,
    // half of 43008.
    const MeasurePos position =
        scoreMeasure->PositionForTime(measure->GetSystem()->TicksToScoreTime(tick));
    CVerticalEventChunk* event = scoreMeasure->FindNearestVerticalEvent(position, 0);
    // A lyric needs a vertical event to hang on; where none is found, one is made with a rest in
    // it. If that fails, no lyric is set, but the step is still closed.
    if (!event) {
      event = InsertVeWithUndo(manager, scoreMeasure, position);
      if (event) InsertRestWithUndo(manager, event, 0, kQuarterRestCode);
    }
    if (event) event->SetLyricWithUndo(manager, 0, LyricOfText(text));
    EndInsertEventStep(manager);
    // The twin is asked for after the step has ended; the result is null when the event has no
    // lyric text as its partner.
    return event ? dynamic_cast<CMidiLyricText*>(event->GetMidiPartner()) : nullptr;
  }
  return InsertMidiEventStep<CMidiLyricText>(
      manager, measure, tick, st::kMeta, mt::kLyric,
      [&](CMidiLyricText& event) { event.ChangeString(manager, text); });
}
