#include "midi/conversion/midi_measure_writer.h"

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
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_text_events.h"
#include "midi/model/midi_track.h"
#include "model/measure.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/lyric.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace {

constexpr uint32_t kWholeUnits = 512;
// Pieces shorter than a 128th cannot be notated.
constexpr uint32_t kSmallestUnits = 4;
constexpr int kWriterVoices = 4;
// Times are taken in thirds of units first: triplets down to the 1/32
// triplet are whole numbers of them.
constexpr uint32_t kThirdsPerUnit = 3;
constexpr uint32_t kThirdsPer128th = kSmallestUnits * kThirdsPerUnit;
constexpr int32_t kScoreTimePerThird =
    kWholeTime / static_cast<int32_t>(kWholeUnits * kThirdsPerUnit);
static_assert(kScoreTimePerThird * 512 * 3 == kWholeTime);
// The stretches a triplet group may fill, in thirds: a half (quarter
// triplets), a quarter, an eighth, a sixteenth; the widest that holds its
// notes is taken.
constexpr uint32_t kTupletStretches[] = {768, 384, 192, 96};

uint32_t RoundDownToGrid(uint32_t value, uint32_t grid) {
  return value / grid * grid;
}
uint32_t RoundUpToGrid(uint32_t value, uint32_t grid) {
  return value % grid == 0 ? value : RoundDownToGrid(value, grid) + grid;
}

// The measure's ticks as thirds of units: 1536 to the whole note, to the
// nearest.
struct TUnitScale {
  int64_t division = 120;
  uint32_t ToThirds(int64_t ticks) const {
    if (ticks <= 0 || division <= 0) return 0;
    return static_cast<uint32_t>(
        std::min<int64_t>((ticks * 384 + division / 2) / division, UINT32_MAX / 4));
  }
};

bool IsNoteOn(const CMidiTrackEvent& event) {
  return dynamic_cast<const CMidiNote*>(&event) != nullptr;
}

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
  for (uint32_t at : cutTimes)
    if (at > start && at < end) cuts.push_back(at);
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(end);
  return cuts;
}

// Stretches of three notes in the time of two that hold every time off the
// 128th grid: a stretch starts on a multiple of its length or of half of
// it, and every time inside it falls on a third of it.
std::vector<std::pair<uint32_t, uint32_t>> FindTripletStretches(const std::vector<uint32_t>& times,
                                                                uint32_t barThirds) {
  std::vector<std::pair<uint32_t, uint32_t>> stretches;
  auto overlaps = [&](uint32_t start, uint32_t length) {
    return std::any_of(stretches.begin(), stretches.end(), [&](const auto& s) {
      return start < s.first + s.second && s.first < start + length;
    });
  };
  for (const uint32_t time : times) {
    if (time % kThirdsPer128th == 0 || overlaps(time, 1)) continue;
    bool found = false;
    for (const uint32_t length : kTupletStretches) {
      for (const uint32_t start : {time / length * length, time / (length / 2) * (length / 2)}) {
        if (start + length > barThirds || overlaps(start, length)) continue;
        const bool holds = std::all_of(times.begin(), times.end(), [&](uint32_t at) {
          return at <= start || at >= start + length || (at - start) % (length / 3) == 0;
        });
        if (!holds) continue;
        stretches.emplace_back(start, length);
        found = true;
        break;
      }
      if (found) break;
    }
  }
  std::sort(stretches.begin(), stretches.end());
  return stretches;
}

}  // namespace

int32_t CMidiMeasureWriter::TVoiceContext::ScoreTimeOf(uint32_t units) const {
  const uint32_t thirds = origin + units * (tuplet ? 2 : kThirdsPerUnit);
  return static_cast<int32_t>(thirds) * kScoreTimePerThird;
}

bool IsDottedValue(uint32_t units) {
  if (units == 0) return false;
  // Shifted right past its trailing zeros, a single run of ones is 2^n - 1.
  const uint32_t run = units >> std::countr_zero(units);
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
    if (master && master != track)
      if (const CMidiMetaKeySignature* key = LastKeySignatureIn(bar->GetMeasure(master)))
        m_pMasterKey = key;
  }
  return m_pOwnKey ? m_pOwnKey : m_pMasterKey;
}

void CMidiMeasureWriter::WriteKeySignature(CMidiMeasure& midiMeasure, CMeasure& measure) {
  const CMidiMetaKeySignature* event = KeySignatureInEffect(midiMeasure);
  if (!event) return;
  const int32_t signs = std::clamp(event->GetSharpsFlats() + m_transposition, -7, 7);
  const uint8_t kind = signs > 0   ? CKeySignatureChunk::kSharps
                       : signs < 0 ? CKeySignatureChunk::kFlats
                                   : 0;
  const int32_t count = std::abs(signs);
  // A key already in effect is not written again.
  const CKeySignatureChunk* inEffect = measure.GetKeySignature();
  const int32_t effectCount = inEffect ? inEffect->GetCount() : 0;
  const uint8_t effectKind = inEffect && effectCount > 0 ? inEffect->GetKind() : 0;
  if (effectCount == count && (count == 0 || effectKind == kind)) return;
  measure.ChangeKeySignature(m_manager, count, kind, false);
}

bool CMidiMeasureWriter::WriteMeasure(CMidiMeasure& midiMeasure, CMeasure& measure) {
  WriteKeySignature(midiMeasure, measure);

  std::vector<CMidiTrackEvent*> voices[kWriterVoices];
  bool anyNote = false;
  for (CMidiTrackEvent* event : midiMeasure.GetEvents()) {
    if (event->IsGenerated()) continue;
    const CMidiNote* note = dynamic_cast<const CMidiNote*>(event);
    if (!note) note = NoteOfEnd(*event);
    if (note) {
      if (note->IsGenerated()) continue;
      const int voice = note->GetVoice();
      if (voice < 0 || voice >= kWriterVoices) continue;
      voices[voice].push_back(event);
      anyNote = true;
    } else if (event->GetStatus() == nv::midi_status::kMeta) {
      voices[0].push_back(event);
    }
  }

  bool anyVoice = false;
  for (int voice = 0; voice < kWriterVoices; ++voice) {
    if (!midiMeasure.IsVoiceUsed(voice)) continue;
    anyVoice = true;
    WriteVoice(voices[voice], midiMeasure, measure, voice);
  }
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

bool CMidiMeasureWriter::WriteVoice(const std::vector<CMidiTrackEvent*>& events,
                                    CMidiMeasure& midiMeasure, CMeasure& measure, int voice) {
  int32_t numerator = 4, denominator = 4, clocks = 24, thirtySeconds = 8;
  midiMeasure.GetTimeSignature(numerator, denominator, clocks, thirtySeconds);
  if (numerator < 1) numerator = 4;
  if (denominator < 1) denominator = 4;
  const CMidi* midi = midiMeasure.GetMidi();
  const TUnitScale scale{midi ? midi->GetDivision() : 120};
  const int32_t barTicks = midiMeasure.GetLength();
  const uint32_t barThirds = scale.ToThirds(barTicks);
  if (barThirds / kThirdsPerUnit == 0) return false;

  TVoiceContext context;
  context.measure = &measure;
  context.voice = voice;

  // Cut times: where notes start and end and where lyrics stand; the
  // triplets are found among the notes' times.
  std::vector<uint32_t> noteTimes;
  for (const CMidiTrackEvent* event : events) {
    if (!IsNoteOn(*event) && !NoteOfEnd(*event) && !AsLyric(*event)) continue;
    const uint32_t at = scale.ToThirds(event->GetNotatedTime());
    if (std::find(context.fineCutTimes.begin(), context.fineCutTimes.end(), at) ==
        context.fineCutTimes.end())
      context.fineCutTimes.push_back(at);
    if (!AsLyric(*event)) noteTimes.push_back(at);
  }
  std::sort(noteTimes.begin(), noteTimes.end());
  noteTimes.erase(std::unique(noteTimes.begin(), noteTimes.end()), noteTimes.end());
  for (const auto& [start, length] : FindTripletStretches(noteTimes, barThirds))
    context.tuplets.push_back({start, length, {}});

  const uint32_t beatUnits = kWholeUnits / static_cast<uint32_t>(denominator);
  uint32_t cursor = 0;
  std::vector<std::pair<uint32_t, std::string>> lyrics;
  for (CMidiTrackEvent* event : events) {
    if (auto* note = dynamic_cast<CMidiNote*>(event)) {
      const uint32_t start = scale.ToThirds(note->GetNotatedTime());
      if (start > cursor) {
        WriteStretch(context, cursor, start, false, beatUnits);
        cursor = start;
      }
      const uint32_t end = scale.ToThirds(note->GetNotatedTime() + note->GetNotatedDuration());
      WriteNote(*note, context, start, end, beatUnits);
      // The note holds its voice to its end, whether its note-off lies in
      // this bar or the chain goes on in the next.
      cursor = std::max(cursor, end);
    } else if (NoteOfEnd(*event)) {
      cursor = std::max(cursor, scale.ToThirds(event->GetNotatedTime()));
    } else if (const CMidiLyricText* lyric = AsLyric(*event)) {
      lyrics.emplace_back(scale.ToThirds(lyric->GetNotatedTime()), lyric->GetOwnText());
    }
  }

  if (cursor == 0 && context.fineCutTimes.empty()) {
    measure.AddWholeRest(m_manager);
    return false;
  }
  if (cursor < barThirds) WriteStretch(context, cursor, barThirds, false, beatUnits);
  MakeTuplets(context);

  std::stable_sort(lyrics.begin(), lyrics.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [at, text] : lyrics) {
    CVerticalEventChunk* ve =
        measure.FindVerticalEventAtTime(static_cast<ScoreTime>(at) * kScoreTimePerThird, false);
    if (!ve) continue;
    if (text.empty()) {
      // An extender: the syllable before, in this bar or the one before, is
      // held.
      CVerticalEventChunk* previous = measure.GetPrevVerticalEvent(ve);
      if (!previous)
        if (CMeasure* before = measure.GetPrevMeasure())
          previous = before->GetPrevVerticalEvent(nullptr);
      if (previous) {
        TLyric held = previous->GetLyric(0);
        held.separator = '_';
        previous->SetLyricWithUndo(m_manager, 0, held);
      }
      ve->SetLyricWithUndo(m_manager, 0, TLyric("_", ' ', 0));
    } else {
      ve->SetLyricWithUndo(m_manager, 0, TLyric(text, text.back() == ' ' ? ' ' : '-', 0));
    }
  }
  return true;
}

void CMidiMeasureWriter::WriteNote(CMidiNote& note, TVoiceContext& context, uint32_t start,
                                   uint32_t end, uint32_t beatUnits) {
  context.key = note.GetKey() - m_transposition;
  context.velocity = note.GetVelocity();
  context.firstHead = nullptr;
  context.lastHead = nullptr;
  if (end > start) WriteStretch(context, start, end, true, beatUnits);
  if (!context.firstHead) return;
  if (!m_written.contains(&note)) m_writtenOrder.push_back(&note);
  m_written[&note] = {context.firstHead, context.lastHead};
}

void CMidiMeasureWriter::WriteStretch(TVoiceContext& context, uint32_t start, uint32_t end,
                                      bool note, uint32_t beatUnits) {
  for (uint32_t at = start; at < end;) {
    TTupletSpan* span = nullptr;
    uint32_t to = end;
    for (TTupletSpan& tuplet : context.tuplets) {
      if (tuplet.start <= at && at < tuplet.start + tuplet.length)
        span = &tuplet;
      else if (tuplet.start > at)
        to = std::min(to, tuplet.start);
    }
    // Inside a tuplet the units are nominal, from its start: the notes
    // written there are two thirds as long as they read.
    context.tuplet = span;
    context.origin = span ? span->start : 0;
    if (span) to = std::min(end, span->start + span->length);
    const uint32_t step = span ? 2 : kThirdsPerUnit;
    context.cutTimes.clear();
    for (const uint32_t cut : context.fineCutTimes)
      if (cut >= context.origin) context.cutTimes.push_back((cut - context.origin) / step);
    const uint32_t from = (at - context.origin) / step;
    const uint32_t length = (to - context.origin) / step - from;
    // A tuplet's beat is its note value, a third of what it fills.
    const uint32_t grid = span ? span->length / 2 / 3 : beatUnits;
    if (!note)
      WriteRestSpan(context, from, length, kWholeUnits);
    else if (IsDottedValue(length))
      WriteNoteOrSplit(context, from, length, grid);
    else
      WriteNoteSpan(context, from, length, grid);
    at = to;
  }
  context.tuplet = nullptr;
  context.origin = 0;
}

void CMidiMeasureWriter::MakeTuplets(TVoiceContext& context) {
  for (TTupletSpan& span : context.tuplets) {
    if (span.events.empty()) continue;
    auto [first, last] =
        std::minmax_element(span.events.begin(), span.events.end(),
                            [](const CVerticalEventChunk* a, const CVerticalEventChunk* b) {
                              return a->GetPosition() < b->GetPosition();
                            });
    // The markers just around the events keep the tuplet inside the bar.
    CTupletChunkData* tuplet = CreateTupletWithUndo(
        m_manager, context.measure, std::clamp((*first)->GetPosition() - 1, 0, kMeasureEnd),
        context.measure, std::clamp((*last)->GetPosition() + 1, 0, kMeasureEnd));
    if (!tuplet) continue;
    // At the bar's start the marker shares the first event's position and
    // would follow it in the measure, leaving it uncovered.
    if (CLongChunkEnd* marker = tuplet->GetStartMarker();
        marker && marker->GetPosition() == (*first)->GetPosition())
      context.measure->MoveToRankAtPosition(marker, context.measure->GetRankAtPosition(*first));
    tuplet->SetRatioWithUndo(m_manager, 3, 2, "3");
    tuplet->SetVoiceWithUndo(m_manager, context.voice);
  }
}

void CMidiMeasureWriter::WriteNoteSpan(TVoiceContext& context, uint32_t start, uint32_t length,
                                       uint32_t grid) {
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

void CMidiMeasureWriter::WriteNoteOrSplit(TVoiceContext& context, uint32_t start, uint32_t length,
                                          uint32_t grid) {
  if (length == 0 || grid == 0) return;
  if (IsDottedValue(length)) return WriteNotePieces(context, start, length, grid);
  if (start % grid == 0 && length % grid == 0) {
    // Whole cells that no value spans (five beats): halving the grid would
    // never find one; the longest value that fits goes first.
    const uint32_t first = std::bit_floor(length);
    WriteNoteOrSplit(context, start, first, grid);
    WriteNoteOrSplit(context, start + first, length - first, grid);
    return;
  }
  WriteNoteSpan(context, start, length, grid / 2);
}

void CMidiMeasureWriter::WriteNotePieces(TVoiceContext& context, uint32_t start, uint32_t length,
                                         uint32_t grid) {
  const std::vector<uint32_t> cuts = CutsOfSpan(context.cutTimes, start, length);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const uint32_t from = cuts[i];
    const uint32_t piece = cuts[i + 1] - from;
    if (!IsDottedValue(piece)) {
      WriteNoteSpan(context, from, piece, grid);
      continue;
    }
    CNoteChunk* head = context.measure->InsertNoteAtScoreTime(
        m_manager, context.key, context.ScoreTimeOf(from), piece, context.voice);
    if (!head) continue;
    if (context.tuplet && head->GetStem())
      context.tuplet->events.push_back(head->GetStem()->GetVe());
    // The head plays as the MIDI note did.
    if (head->GetVelocity() != context.velocity)
      head->SetVelocityWithUndo(m_manager, context.velocity);
    TieHeads(context.lastHead, head);
    if (!context.firstHead) context.firstHead = head;
    context.lastHead = head;
  }
}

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
  for (; at + grid <= end; at += grid) WriteRestPieces(context, at, grid);
  if (at < end) WriteRestSpan(context, at, end - at, grid / 2);
}

void CMidiMeasureWriter::WriteRestPieces(TVoiceContext& context, uint32_t start, uint32_t length) {
  const std::vector<uint32_t> cuts = CutsOfSpan(context.cutTimes, start, length);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const uint32_t piece = cuts[i + 1] - cuts[i];
    if (IsDottedValue(piece)) {
      CDurationChunk* rest = context.measure->InsertRestAtScoreTime(
          m_manager, context.ScoreTimeOf(cuts[i]), piece, context.voice);
      if (rest && context.tuplet) context.tuplet->events.push_back(rest->GetVe());
    } else
      WriteRestSpan(context, cuts[i], piece, kWholeUnits);
  }
}

void CMidiMeasureWriter::TieHeads(CNoteChunk* first, CNoteChunk* second) {
  if (!first || !second || first == second) return;
  if (first->GetTieOut() || second->GetTieIn()) return;
  first->TieTo(m_manager, second);
}

void CMidiMeasureWriter::TieWrittenMidiNotes() {
  for (const CMidiNote* note : m_writtenOrder) {
    const CMidiNote* next = note->GetTieNext();
    if (!next) continue;
    TieHeads(GetLastHead(note), GetFirstHead(next));
  }
}
