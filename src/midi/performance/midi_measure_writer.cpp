/*
 * Converts MIDI measures into score measures, voice by voice. WriteMeasure sorts a measure's
 * events into four voices, and WriteVoice walks each with a cursor, filling gaps with rests and
 * handing notes to a set of mutually recursive splitters that halve a grid until every piece is a
 * plain or dotted value. The heads made for a note are remembered across measures, so
 * TieWrittenMidiNotes has to run after the measures it should connect. Writing a track's measures
 * in chain order also lets the key signature be carried along instead of searched for.
 */
#include "midi/performance/midi_measure_writer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <map>
#include <string>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_text_events.h"
#include "model/measure.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/key_signature_chunk.h"
#include "notation/lyric.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace {

// A quarter is 128 units, an eighth 64 and a dotted quarter 192, so plain values are powers of two
// and dots are the bits below.
constexpr uint32_t kWholeUnits = 512;
// Pieces shorter than a 128th cannot be notated.
constexpr uint32_t kSmallestUnits = 4;
constexpr int kWriterVoices = 4;

uint32_t RoundDownToGrid(uint32_t value, uint32_t grid) { return value / grid * grid; }
uint32_t RoundUpToGrid(uint32_t value, uint32_t grid) {
  return value % grid == 0 ? value : RoundDownToGrid(value, grid) + grid;
}

// The measure's ticks as units: 512 to the whole note.
struct TUnitScale {
  int64_t division = 120;
  // Fractions are cut off: at division 120, 60 ticks give 64 units but 40 ticks give 42, not
  // 42.67. Zero and negative times, or a division that is not positive, give 0.
  uint32_t ToUnits(int64_t ticks) const {
    if (ticks <= 0 || division <= 0) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(ticks * 128 / division, UINT32_MAX));
  }
};

bool IsNoteOn(const CMidiTrackEvent& event) {
  return dynamic_cast<const CMidiNote*>(&event) != nullptr;
}

// Gives the note that an end event closes; null for events that are no end, or whose owner is not
// a note.
const CMidiNote* NoteOfEnd(const CMidiTrackEvent& event) {
  const CMidiDurationEndEvent* end = event.AsDurationEnd();
  return end ? dynamic_cast<const CMidiNote*>(end->GetOwner()) : nullptr;
}

const CMidiLyricText* AsLyric(const CMidiTrackEvent& event) {
  return dynamic_cast<const CMidiLyricText*>(&event);
}

// The span's start, the cut times strictly inside it in order, its end.
std::vector<uint32_t> CutsOfSpan(const std::vector<uint32_t>& cutTimes, uint32_t start,
                                 uint32_t length) {
  const uint32_t end = start + length;
  std::vector<uint32_t> cuts{start};
  // A cut on the span's own start or end would add a piece of length zero, hence the strict
  // comparisons.
  for (uint32_t at : cutTimes)
    if (at > start && at < end) cuts.push_back(at);
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(end);
  return cuts;
}

}  // namespace

bool IsDottedValue(uint32_t units) {
  // Zero has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined, so it has to leave
  // here.
  if (units == 0) return false;
  // Shifted right past its trailing zeros, a single run of ones is 2^n - 1.
  const uint32_t run = units >> std::countr_zero(units);
  // 192 shifts down to 3, and 3 & 4 is 0: a dotted quarter. 160 shifts down to 5, and 5 & 6 is 4:
  // a quarter plus a sixteenth, which needs two notes.
  return (run & (run + 1)) == 0;
}

CMidiMeasureWriter::CMidiMeasureWriter(COperationManager& manager, int32_t transposition,
                                       TOptions options)
    : m_manager(manager), m_transposition(transposition), m_options(options) {}

CNoteChunk* CMidiMeasureWriter::GetFirstHead(const CMidiNote* note) const {
  const auto it = m_written.find(note);
  return it == m_written.end() ? nullptr : it->second.first;
}

CNoteChunk* CMidiMeasureWriter::GetLastHead(const CMidiNote* note) const {
  const auto it = m_written.find(note);
  return it == m_written.end() ? nullptr : it->second.last;
}

namespace {
// The last key signature among the measure's events; null when none.
const CMidiMetaKeySignature* LastKeySignatureIn(const CMidiMeasure* measure) {
  const CMidiMetaKeySignature* found = nullptr;
  if (measure)
    for (const CMidiTrackEvent* event : measure->GetEvents())
      if (auto* key = dynamic_cast<const CMidiMetaKeySignature*>(event)) found = key;
  return found;
}
}  // namespace

// The track's own signature wins over the one of the part's track 0. A call for the measure right
// after the last one only looks for changes in that bar; a first call, a jump to another place or
// a measure without a bar starts from a full search.
const CMidiMetaKeySignature* CMidiMeasureWriter::KeySignatureInEffect(CMidiMeasure& midiMeasure) {
  // Measures written in chain order carry the signature in effect along;
  // searching it from each bar back to the start cost the time of a
  // conversion squared.
  const bool next = m_pLastMeasure && m_pLastMeasure->GetNextMeasure() == &midiMeasure;
  m_pLastMeasure = &midiMeasure;
  CMidiSystem* bar = midiMeasure.GetSystem();
  CMidiTrack* track = midiMeasure.GetTrack();
  CMidiPart* part = track ? track->GetPart() : nullptr;
  CMidiTrack* master = part ? part->GetTrack(0) : nullptr;
  if (!next || !bar) {
    m_pOwnKey = midiMeasure.GetKeySignatureEvent(false);
    m_pMasterKey = bar ? bar->GetKeySignatureEvent(0) : nullptr;
  } else {
    if (const CMidiMetaKeySignature* own = LastKeySignatureIn(&midiMeasure)) m_pOwnKey = own;
    // When the measure belongs to track 0 itself, the scan for its own key has already covered it.
    if (master && master != track)
      if (const CMidiMetaKeySignature* key = LastKeySignatureIn(bar->GetMeasure(master)))
        m_pMasterKey = key;
  }
  return m_pOwnKey ? m_pOwnKey : m_pMasterKey;
}

void CMidiMeasureWriter::WriteKeySignature(CMidiMeasure& midiMeasure, CMeasure& measure) {
  const CMidiMetaKeySignature* event = KeySignatureInEffect(midiMeasure);
  if (!event) return;
  // Adding the transposition shifts along the sharps and flats: two flats (-2) with a
  // transposition of 3 become one sharp. The result stops at seven signs either way.
  const int32_t signs = std::clamp(event->GetSharpsFlats() + m_transposition, -7, 7);
  const uint8_t kind = signs > 0   ? CKeySignatureChunk::kSharps
                       : signs < 0 ? CKeySignatureChunk::kFlats
                                   : 0;
  const int32_t count = std::abs(signs);
  // A key already in effect is not written again.
  const CKeySignatureChunk* inEffect = measure.GetKeySignature();
  const int32_t effectCount = inEffect ? inEffect->GetCount() : 0;
  const uint8_t effectKind = inEffect && effectCount > 0 ? inEffect->GetKind() : 0;
  // With no signs on both sides the kind has no meaning, so only the counts are compared then.
  if (effectCount == count && (count == 0 || effectKind == kind)) return;
  measure.ChangeKeySignature(m_manager, count, kind, false);
}

// The key signature comes first, then the voices, and only then timing, stems, beams and
// visibility, which work on the chunks the voices have inserted.
bool CMidiMeasureWriter::WriteMeasure(CMidiMeasure& midiMeasure, CMeasure& measure) {
  WriteKeySignature(midiMeasure, measure);

  std::vector<CMidiTrackEvent*> voices[kWriterVoices];
  bool anyNote = false;
  for (CMidiTrackEvent* event : midiMeasure.GetEvents()) {
    if (event->IsGenerated()) continue;
    const CMidiNote* note = dynamic_cast<const CMidiNote*>(event);
    // A note's end is filed under the voice of its note, so WriteVoice can see where a note that
    // began elsewhere stops.
    if (!note) note = NoteOfEnd(*event);
    if (note) {
      if (note->IsGenerated()) continue;
      const int voice = note->GetVoice();
      if (voice < 0 || voice >= kWriterVoices) continue;
      voices[voice].push_back(event);
      anyNote = true;
    } else if (event->GetStatus() == nv::midi_status::kMeta) {
      // Meta events carry no voice and all go to voice 0, which is therefore the one that writes
      // the lyrics.
      voices[0].push_back(event);
    }
  }

  bool anyVoice = false;
  for (int voice = 0; voice < kWriterVoices; ++voice) {
    if (!midiMeasure.IsVoiceUsed(voice)) continue;
    anyVoice = true;
    WriteVoice(voices[voice], midiMeasure, measure, voice);
  }
  // A measure without a used voice still needs content: voice 0 then gets a whole rest, or rests
  // with lyrics below them.
  if (!anyVoice) WriteVoice(voices[0], midiMeasure, measure, 0);

  // Timed anew, but not through Invalidate: its voice ordering would move
  // the voices just assigned to other slots. The other measures of the bar
  // keep their timing, unless, without a time signature, their check
  // against the bar's duration changed with it: a bar of thousands of
  // staves is timed once per measure, not once per measure for each.
  if (m_options.relayout) {
    if (CSystem* bar = measure.GetBar()) {
      const uint32_t before = bar->GetDuration();
      measure.ComputeTiming(false);
      if (!bar->GetTimeSignature() && bar->GetDuration() != before) bar->RecomputeTiming();
    }
  }
  // Counted from one, voices 1 and 3 are the second and fourth. Slots that are empty or hold
  // something other than a stem chunk are passed over.
  if (m_options.flipEvenVoiceStems) {
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    for (CVerticalEventChunk* ve : events)
      for (int voice : {1, 3})
        if (auto* stem = dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(voice)))
          stem->FlipWithUndo(m_manager, false);
  }
  if (m_options.autoBeam) measure.AutoBeam(m_manager);
  if (anyNote != measure.IsShown()) measure.ShowHide(m_manager, anyNote);
  return anyNote;
}

// Works in two passes over the events: the first collects the cut times, the second writes notes
// and rests behind a cursor kept in ticks. Lyrics are held back until the end, because they attach
// to the vertical events that notes and rests create. Answers false when only a whole rest was
// written or the bar has no length.
bool CMidiMeasureWriter::WriteVoice(const std::vector<CMidiTrackEvent*>& events,
                                    CMidiMeasure& midiMeasure, CMeasure& measure, int voice) {
  int32_t numerator = 4, denominator = 4, clocks = 24, thirtySeconds = 8;
  midiMeasure.GetTimeSignature(numerator, denominator, clocks, thirtySeconds);
  // Values below 1 fall back to 4, which also keeps the division for beatUnits from having a zero
  // divisor.
  if (numerator < 1) numerator = 4;
  if (denominator < 1) denominator = 4;
  const CMidi* midi = midiMeasure.GetMidi();
  const TUnitScale scale{midi ? midi->GetDivision() : 120};
  const int32_t barTicks = midiMeasure.GetLength();

  TVoiceContext context;
  context.measure = &measure;
  context.voice = voice;
  context.barUnits = scale.ToUnits(barTicks);
  // Positions are later given as fractions of barUnits, so a bar of length zero cannot be written.
  if (context.barUnits == 0) return false;

  // Cut times: where notes start and end and where lyrics stand.
  for (const CMidiTrackEvent* event : events) {
    if (!IsNoteOn(*event) && !NoteOfEnd(*event) && !AsLyric(*event)) continue;
    const uint32_t at = scale.ToUnits(event->GetNotatedTime());
    // Chord notes share their times; a time listed twice would give CutsOfSpan an empty piece.
    if (std::find(context.cutTimes.begin(), context.cutTimes.end(), at) == context.cutTimes.end())
      context.cutTimes.push_back(at);
  }

  // The first grid for splitting notes is one beat of the time signature: 128 units in 4/4, 64 in
  // 6/8.
  const uint32_t beatUnits = kWholeUnits / static_cast<uint32_t>(denominator);
  int32_t cursor = 0;
  std::vector<std::pair<double, std::string>> lyrics;
  for (CMidiTrackEvent* event : events) {
    if (auto* note = dynamic_cast<CMidiNote*>(event)) {
      const int32_t start = note->GetNotatedTime();
      if (start > cursor) {
        const uint32_t from = scale.ToUnits(cursor);
        WriteRestSpan(context, from, scale.ToUnits(start) - from, kWholeUnits);
        cursor = start;
      }
      // Start and end are converted separately and then subtracted, so neighbouring notes meet
      // without gaps. Three notes of 40 ticks at division 120 get 42, 43 and 43 units, together a
      // full quarter of 128; converting the length alone would give 42 three times and lose two
      // units.
      const uint32_t startUnits = scale.ToUnits(start);
      WriteNote(*note, context, startUnits, scale.ToUnits(start + note->GetNotatedDuration()) - startUnits,
                beatUnits);
      // The note holds its voice to its end, whether its note-off lies in
      // this bar or the chain goes on in the next.
      cursor = std::max(cursor, start + note->GetNotatedDuration());
    } else if (NoteOfEnd(*event)) {
      // The end may belong to a note that does not start in this bar; moving the cursor there
      // keeps a later rest from reaching back over it.
      cursor = std::max(cursor, event->GetNotatedTime());
    } else if (const CMidiLyricText* lyric = AsLyric(*event)) {
      lyrics.emplace_back(static_cast<double>(lyric->GetNotatedTime()) / barTicks,
                          lyric->GetOwnText());
    }
  }

  // A lyric without notes leaves a cut time, so such a bar goes on to the rests below, which are
  // split at the lyric and give it a place to attach.
  if (cursor == 0 && context.cutTimes.empty()) {
    measure.AddWholeRest(m_manager);
    return false;
  }
  if (cursor < barTicks) {
    const uint32_t from = scale.ToUnits(cursor);
    if (context.barUnits > from) WriteRestSpan(context, from, context.barUnits - from, kWholeUnits);
  }

  // Time order matters because an extender alters the syllable before it, which must already be
  // set by then. The stable sort leaves lyrics of equal time in event order.
  std::stable_sort(lyrics.begin(), lyrics.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [fraction, text] : lyrics) {
    CVerticalEventChunk* ve = measure.FindVerticalEventAtFraction(fraction, false);
    // A lyric whose time matches no vertical event of the bar is dropped.
    if (!ve) continue;
    if (text.empty()) {
      // An extender: the syllable before, in this bar or the one before, is
      // held.
      CVerticalEventChunk* previous = measure.GetPrevVerticalEvent(ve);
      if (!previous)
        if (CMeasure* before = measure.GetPrevMeasure()) previous = before->GetPrevVerticalEvent(nullptr);
      if (previous) {
        TLyric held = previous->GetLyric(0);
        held.separator = '_';
        previous->SetLyricWithUndo(m_manager, 0, held);
      }
      ve->SetLyricWithUndo(m_manager, 0, TLyric("_", ' ', 0));
    } else {
      // A trailing space marks the end of a word: "la " is followed by a gap, "la" by a hyphen.
      ve->SetLyricWithUndo(m_manager, 0, TLyric(text, text.back() == ' ' ? ' ' : '-', 0));
    }
  }
  return true;
}

// A length that is one note value is not split at beats, so a quarter starting on an offbeat
// eighth stays one head unless a cut time falls inside. Other lengths are split: 160 units from
// the bar's start become 128 and 32, tied.
void CMidiMeasureWriter::WriteNote(CMidiNote& note, TVoiceContext& context, uint32_t start,
                                   uint32_t length, uint32_t beatUnits) {
  context.key = note.GetKey() - m_transposition;
  context.velocity = note.GetVelocity();
  context.firstHead = nullptr;
  context.lastHead = nullptr;
  if (IsDottedValue(length))
    WriteNoteOrSplit(context, start, length, beatUnits);
  else
    WriteNoteSpan(context, start, length, beatUnits);
  if (!context.firstHead) return;
  // The order is kept beside the map because an unordered map has none to rely on. Writing a note
  // again replaces its heads without a second entry.
  if (!m_written.contains(&note)) m_writtenOrder.push_back(&note);
  m_written[&note] = {context.firstHead, context.lastHead};
}

// Splits at grid lines into a head, whole cells and a tail. With grid 128, the span from 64 to 416
// gives 64, then 256 from 128 to 384, then 32. Parts of length zero come out when an end lies on a
// line, and WriteNoteOrSplit ignores them.
void CMidiMeasureWriter::WriteNoteSpan(TVoiceContext& context, uint32_t start, uint32_t length,
                                       uint32_t grid) {
  // Ends the halving of the grid; a remainder that still has no single value by then is left out.
  if (length == 0 || grid < kSmallestUnits) return;
  const uint32_t end = start + length;
  const uint32_t s = RoundDownToGrid(start, grid);
  const uint32_t e = RoundDownToGrid(end, grid);
  if (s == e) {
    WriteNoteOrSplit(context, start, length, grid);
  } else if (e == s + grid) {
    WriteNoteOrSplit(context, start, e - start, grid);
    WriteNoteOrSplit(context, e, end - e, grid);
  } else {
    const uint32_t h = RoundUpToGrid(start, grid);
    WriteNoteOrSplit(context, start, h - start, grid);
    WriteNoteOrSplit(context, h, e - h, grid);
    WriteNoteOrSplit(context, e, end - e, grid);
  }
}

void CMidiMeasureWriter::WriteNoteOrSplit(TVoiceContext& context, uint32_t start,
                                          uint32_t length, uint32_t grid) {
  if (length == 0 || grid == 0) return;
  if (IsDottedValue(length)) return WriteNotePieces(context, start, length, grid);
  if (start % grid == 0 && length % grid == 0) {
    // Whole cells that no value spans (five beats): halving the grid would
    // never find one; the longest value that fits goes first.
    const uint32_t first = std::bit_floor(length);
    // With five quarters on a grid of 128, 640 units are written as 512 and 128.
    WriteNoteOrSplit(context, start, first, grid);
    WriteNoteOrSplit(context, start + first, length - first, grid);
    return;
  }
  // The finer grid offers a new line to split at: 80 units from 0 on a grid of 128 are tried again
  // with 64 and become 64 and 16.
  WriteNoteSpan(context, start, length, grid / 2);
}

// Inserts the heads of a span that is one value, breaking it where the voice has another start,
// end or lyric. Consecutive heads are tied, so the sound stays one note.
void CMidiMeasureWriter::WriteNotePieces(TVoiceContext& context, uint32_t start, uint32_t length,
                                         uint32_t grid) {
  const std::vector<uint32_t> cuts = CutsOfSpan(context.cutTimes, start, length);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const uint32_t from = cuts[i];
    const uint32_t piece = cuts[i + 1] - from;
    // Cutting can leave a length that is no single value: a half note cut at 96 leaves 160 units,
    // which on a grid of 128 are split again into 32 and 128.
    if (!IsDottedValue(piece)) {
      WriteNoteSpan(context, from, piece, grid);
      continue;
    }
    CNoteChunk* head = context.measure->InsertNoteAtTime(
        m_manager, context.key, static_cast<double>(from) / context.barUnits, piece, context.voice);
    if (!head) continue;
    // The head plays as the MIDI note did.
    if (head->GetVelocity() != context.velocity) head->SetVelocityWithUndo(m_manager, context.velocity);
    // For the first head lastHead is still null, and TieHeads then does nothing.
    TieHeads(context.lastHead, head);
    if (!context.firstHead) context.firstHead = head;
    context.lastHead = head;
  }
}

// Starts from a coarse grid and halves it, so rests come out as long as their position allows.
// From 64 to 384 nothing fits at 512; at 256 the part up to the line is 192, a dotted quarter, and
// the remaining 128 become a quarter rest.
void CMidiMeasureWriter::WriteRestSpan(TVoiceContext& context, uint32_t start, uint32_t length,
                                       uint32_t grid) {
  if (length == 0 || grid < kSmallestUnits) return;
  const uint32_t end = start + length;
  const uint32_t firstBoundary = RoundUpToGrid(start, grid);
  if (firstBoundary >= end) {
    // Inside one cell.
    if (IsDottedValue(length))
      WriteRestPieces(context, start, length);
    else
      WriteRestSpan(context, start, length, grid / 2);
    return;
  }
  if (firstBoundary > start) {
    const uint32_t head = firstBoundary - start;
    if (IsDottedValue(head))
      WriteRestPieces(context, start, head);
    else
      WriteRestSpan(context, start, head, grid / 2);
  }
  uint32_t at = firstBoundary;
  // The grid is a power of two here, so one cell is one rest value.
  for (; at + grid <= end; at += grid) WriteRestPieces(context, at, grid);
  if (at < end) WriteRestSpan(context, at, end - at, grid / 2);
}

void CMidiMeasureWriter::WriteRestPieces(TVoiceContext& context, uint32_t start,
                                         uint32_t length) {
  // Lyrics can stand inside a rest; cutting there gives them a vertical event of their own.
  const std::vector<uint32_t> cuts = CutsOfSpan(context.cutTimes, start, length);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const uint32_t piece = cuts[i + 1] - cuts[i];
    if (IsDottedValue(piece))
      context.measure->InsertRestAtTime(m_manager, static_cast<double>(cuts[i]) / context.barUnits,
                                        piece, context.voice);
    else
      WriteRestSpan(context, cuts[i], piece, kWholeUnits);
  }
}

void CMidiMeasureWriter::TieHeads(CNoteChunk* first, CNoteChunk* second) {
  if (!first || !second || first == second) return;
  // A head that already has a tie on the side in question is left alone, so repeated calls do not
  // tie twice.
  if (first->GetTieOut() || second->GetTieIn()) return;
  first->TieTo(m_manager, second);
}

// Notes whose chain ends, or whose next note got no head, are skipped: GetFirstHead gives null for
// the latter and TieHeads ignores it.
void CMidiMeasureWriter::TieWrittenMidiNotes() {
  for (const CMidiNote* note : m_writtenOrder) {
    const CMidiNote* next = note->GetTieNext();
    if (!next) continue;
    TieHeads(GetLastHead(note), GetFirstHead(next));
  }
}
