#include "midi/conversion/midi_score_write_back.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "history/operation_manager.h"
#include "history/score_atom_operation.h"
#include "midi/conversion/midi_measure_writer.h"
#include "midi/conversion/score_to_midi.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/part.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/sync_objects.h"
#include "model/system.h"
#include "notation/gliss_chunk_data.h"
#include "notation/lyric.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace {

constexpr int kWriteBackVoices = CVerticalEventChunk::kVoiceCount;

// What a head had that its MIDI note does not carry.
struct THeadLook {
  int32_t stemHeight = 0;
  TStemArticulations articulations;
  int32_t fermata = 0;
  int32_t fermataTempo = 0;
  int32_t headStyle = 0;
  // The written spelling.
  uint32_t pitch = 0;
  uint8_t accidental = 0;
};

// Heads are found again by their event's time, their voice and their key.
using THeadPlace = std::tuple<ScoreTime, int, int32_t>;

// The old contents of one score measure, read before it is cleared.
struct TOldMeasure {
  std::map<THeadPlace, THeadLook> heads;
  std::map<ScoreTime, MeasurePos> positions;
  // Every verse: the MIDI carries only one, without its separators.
  std::map<ScoreTime, std::vector<TLyric>> lyrics;
  // The voices' beams, by the times they join.
  std::vector<CMeasure::TBeamSpan> beams;
};

template <class Visit>
void ForEachHead(const CMeasure& measure, Visit visit) {
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  for (CVerticalEventChunk* ve : events)
    for (int slot = 0; slot < kWriteBackVoices; ++slot)
      if (auto* stem = dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(slot)))
        for (CNoteChunk* head : stem->GetNotes()) visit(*ve, slot, *stem, *head);
}

TOldMeasure ReadOldMeasure(const CMeasure& measure) {
  TOldMeasure old;
  old.beams = measure.CollectBeamSpans();
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  for (const CVerticalEventChunk* ve : events) {
    old.positions.emplace(ve->GetTime(), ve->GetPosition());
    if (!ve->GetLyrics().empty()) old.lyrics.emplace(ve->GetTime(), ve->GetLyrics());
  }
  ForEachHead(measure, [&](const CVerticalEventChunk& ve, int slot, const CStemChunk& stem,
                           const CNoteChunk& head) {
    old.heads.emplace(THeadPlace{ve.GetTime(), slot, head.GetChainSoundingKey(false)},
                      THeadLook{stem.GetStoredHeight(), stem.GetArticulations(), stem.GetFermata(),
                                stem.GetFermataTempo(), head.GetHeadStyle(), head.GetPitch(),
                                head.GetAccidental()});
  });
  return old;
}

THeadPlace PlaceOf(const CVerticalEventChunk& ve, int slot, const CNoteChunk& head) {
  return {ve.GetTime(), slot, head.GetChainSoundingKey(false)};
}

// A glissando between two heads, one of them or both in a measure written
// again: deleting the heads deletes it, so it is drawn again between the
// heads written at the same places.
struct TGlissEnds {
  CMeasure* firstMeasure;
  THeadPlace first;
  CMeasure* secondMeasure;
  THeadPlace second;
};

std::optional<THeadPlace> FindPlaceOf(const CNoteChunk* wanted) {
  const CStemChunk* stem = wanted ? wanted->GetStem() : nullptr;
  const CVerticalEventChunk* ve = stem ? stem->GetVe() : nullptr;
  if (!ve) return std::nullopt;
  for (int slot = 0; slot < kWriteBackVoices; ++slot)
    if (ve->GetVoiceChunk(slot) == stem) return PlaceOf(*ve, slot, *wanted);
  return std::nullopt;
}

void CollectGlissandi(const CMeasure& measure, std::vector<TGlissEnds>& found,
                      std::set<const CGlissChunkData*>& seen) {
  ForEachHead(measure,
              [&](const CVerticalEventChunk&, int, const CStemChunk&, const CNoteChunk& head) {
                for (const CGlissChunkData* gliss : {head.GetGlissIn(), head.GetGlissOut()}) {
                  if (!gliss || !gliss->IsComplete() || !seen.insert(gliss).second) continue;
                  const CNoteChunk* first = gliss->GetFirstNote();
                  const CNoteChunk* second = gliss->GetSecondNote();
                  const auto firstPlace = FindPlaceOf(first);
                  const auto secondPlace = FindPlaceOf(second);
                  if (firstPlace && secondPlace)
                    found.push_back({first->GetStem()->GetMeasure(), *firstPlace,
                                     second->GetStem()->GetMeasure(), *secondPlace});
                }
              });
}

CNoteChunk* FindHeadAt(CMeasure* measure, const THeadPlace& place) {
  CNoteChunk* found = nullptr;
  if (measure)
    ForEachHead(*measure,
                [&](const CVerticalEventChunk& ve, int slot, const CStemChunk&, CNoteChunk& head) {
                  if (!found && PlaceOf(ve, slot, head) == place) found = &head;
                });
  return found;
}

void RedrawGlissandi(COperationManager& manager, const std::vector<TGlissEnds>& glissandi) {
  for (const TGlissEnds& ends : glissandi) {
    CNoteChunk* first = FindHeadAt(ends.firstMeasure, ends.first);
    CNoteChunk* second = FindHeadAt(ends.secondMeasure, ends.second);
    if (first && second && first != second && !first->GetGlissOut() && !second->GetGlissIn())
      first->CreateGlissToWithUndo(manager, second);
  }
}

// Heads written where a head of the same key stood in the same voice take
// its look; events at the times of old ones take their places; the voices
// are beamed over the times they were.
void RestoreOldLook(COperationManager& manager, CMeasure& measure, const TOldMeasure& old) {
  measure.RebeamSpans(manager, old.beams);
  ForEachHead(
      measure, [&](const CVerticalEventChunk& ve, int slot, CStemChunk& stem, CNoteChunk& head) {
        const auto found = old.heads.find({ve.GetTime(), slot, head.GetChainSoundingKey(false)});
        if (found == old.heads.end()) return;
        const THeadLook& look = found->second;
        if (stem.GetStoredHeight() != look.stemHeight)
          stem.SetStemHeightWithUndo(manager, look.stemHeight);
        if (!stem.GetArticulations().SameValues(look.articulations))
          stem.SetArticulationsWithUndo(manager, look.articulations);
        if (stem.GetFermata() != look.fermata) stem.SetFermataWithUndo(manager, look.fermata);
        if (stem.GetFermataTempo() != look.fermataTempo)
          stem.SetPropertyWithUndo(manager, CDurationChunk::kPropFermataTempo, look.fermataTempo);
        if (head.GetHeadStyle() != look.headStyle)
          head.SetHeadStyleWithUndo(manager, look.headStyle);
        // Only one written sign for another of the same alteration (its
        // display): whether a sign is needed at all depends on the heads before.
        if (head.GetPitch() == look.pitch && head.GetAccidental() != 0 && look.accidental != 0 &&
            head.GetAccidental() != look.accidental &&
            head.GetSoundingKey(look.pitch, look.accidental) == head.GetSoundingKey())
          head.SetAccidentalWithUndo(manager, look.accidental);
      });
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  for (CVerticalEventChunk* ve : events) {
    const auto found = old.positions.find(ve->GetTime());
    if (found != old.positions.end() && ve->GetPosition() != found->second)
      ve->SetPositionWithUndo(manager, found->second);
    const auto lyrics = old.lyrics.find(ve->GetTime());
    if (lyrics == old.lyrics.end()) continue;
    for (size_t verse = 0; verse < lyrics->second.size(); ++verse) {
      const TLyric& lyric = lyrics->second[verse];
      const TLyric now = ve->GetLyric(static_cast<int32_t>(verse));
      if (now.text != lyric.text || now.separator != lyric.separator || now.empty != lyric.empty)
        ve->SetLyricWithUndo(manager, static_cast<int32_t>(verse), lyric);
    }
  }
}

// The list in the order measures are written, once each.
std::vector<CMidiMeasure*> InWritingOrder(std::vector<CMidiMeasure*> measures) {
  std::sort(measures.begin(), measures.end(), MidiMeasureWrittenBefore);
  measures.erase(std::unique(measures.begin(), measures.end()), measures.end());
  return measures;
}

CNoteChunk* HeadOf(const CMidiNote* note) {
  return note ? dynamic_cast<CNoteChunk*>(note->GetScorePartner()) : nullptr;
}

// Grace notes, tuplets and two-note tremolos cannot be notated again from
// the notes alone (graces have no length of their own, only plain and
// dotted values are written, and a tremolo's stems sound half their
// written length): a measure holding one is not rewritten.
bool CannotBeWrittenAgain(const CMidiNote* note) {
  const CNoteChunk* head = HeadOf(note);
  const CStemChunk* stem = head ? head->GetStem() : nullptr;
  if (!stem) return false;
  return (stem->GetVe() && stem->GetVe()->IsGrace()) || !stem->GetTuplets().empty() ||
         stem->HasLongTremolo();
}

// A tie between a note written again and one of a measure left as it is:
// the old head there and the written note.
struct TOutsideTie {
  CNoteChunk* outsideHead;
  const CMidiNote* written;
  bool forward;  // the written note ties into the outside head
};

// Whatever the MIDI measure holds that the score does not make again: the
// program changes that follow their instrument and the end of track.
bool KeptOverRewrite(const CMidiTrackEvent& event) {
  auto* program = dynamic_cast<const CMidiProgramChange*>(&event);
  if (program && program->IsFollowingInstrument()) return true;
  const CMidiTrack* track = event.GetTrack();
  return track && track->GetEndOfTrack() == &event;
}

void DropRewrittenEvents(CMidiMeasure& measure) {
  std::vector<CMidiTrackEvent*> dropped;
  for (CMidiTrackEvent* event : measure.GetEvents())
    if (!event->AsDurationEnd() && !KeptOverRewrite(*event)) dropped.push_back(event);
  // A note takes its note-off along.
  for (CMidiTrackEvent* event : dropped)
    if (measure.Contains(event)) event->DetachFromMeasure(&measure, true);
}

struct TWriteBackPair {
  CMidiMeasure* midi;
  CMeasure* score;
  TOldMeasure old;
};

// The MIDI measure made again from its score measure, as generation makes
// it.
void RemakeMidiMeasure(CMeasure& measure, CMidiMeasure& twin) {
  DropRewrittenEvents(twin);
  // Groups whose notes went are made again by their symbols.
  if (CMidi* midi = twin.GetMidi()) midi->DropOrphanNoteGroups();
  FillMidiMeasureFromScore(measure, twin);
}

// The MIDI ties of the measure's heads into and out of other measures,
// which making the measure again does not reach.
void RelinkTiesAcrossBarLines(CMeasure& measure) {
  const auto measureOf = [](const CNoteChunk* head) {
    return head && head->GetStem() ? head->GetStem()->GetMeasure() : nullptr;
  };
  ForEachHead(measure, [&](const CVerticalEventChunk&, int, const CStemChunk&, CNoteChunk& head) {
    if (const CTieChunkData* in = head.GetTieIn())
      if (CNoteChunk* first = in->GetFirstNote(); first && measureOf(first) != &measure)
        LinkTiedMidiNotes(*first, head);
    if (const CTieChunkData* out = head.GetTieOut())
      if (CNoteChunk* second = out->GetSecondNote(); second && measureOf(second) != &measure)
        LinkTiedMidiNotes(head, *second);
  });
}

// A grace note at the start of a measure takes its time from the end of the
// note before it, in the measure before, and shortens that note. The
// measure after one written again is timed again, so that its grace notes
// shorten the notes just written; a measure written itself is timed as it is
// written.
void RetimeFollowingMeasure(CMeasure& measure, const std::set<const CMeasure*>& written = {}) {
  if (CMeasure* next = measure.GetNextMeasure(); next && !written.contains(next))
    next->ComputeTiming(false);
}

// Undo and redo bring the score's measures back chunk by chunk; their MIDI
// measures are then made again from them as a whole, with their ties
// into the neighbours. The atom does that when it runs with `regenerate`
// (not on its first run when asked), and its inverse runs without: one
// placed first in the step makes the MIDI again at the end of an undo, one
// placed last at the end of a redo.
class COpRegenerateMidiMeasure : public CScoreAtomOperation {
 public:
  COpRegenerateMidiMeasure(CMeasure* measure, bool regenerate, bool skipFirstRun)
      : m_regenerate(regenerate), m_skipRun(skipFirstRun) {
    SetPathFromMeasure(measure, m_targetIds, m_targets);
    SetDepth(0);
  }
  bool Execute() override {
    const bool skip = m_skipRun;
    m_skipRun = false;
    if (!m_regenerate || skip) return true;
    if (!EnsureResolved()) return false;
    CMeasure* measure = TargetMeasure();
    if (!measure) return false;
    // The events are timed first: the MIDI takes its times from them.
    if (CSystem* bar = measure->GetBar()) bar->RecomputeTiming();
    RetimeFollowingMeasure(*measure);
    auto* twin = dynamic_cast<CMidiMeasure*>(measure->GetMidiMeasure());
    if (!twin) return true;
    RemakeMidiMeasure(*measure, *twin);
    RelinkTiesAcrossBarLines(*measure);
    // The stems brought back are covered by no slur or hairpin yet: the
    // spanners gather them again and hand their notes to their groups.
    if (CStaff* staff = measure->GetStaff()) staff->RecalcSpanners();
    if (CMidi* midi = twin->GetMidi()) midi->FlushAllChanges(true);
    return true;
  }
  std::unique_ptr<COperation> Invert() override {
    auto inverse =
        std::unique_ptr<COpRegenerateMidiMeasure>(new COpRegenerateMidiMeasure(!m_regenerate));
    inverse->SetTargetPath(GetScore(), m_targetIds, GetDepth());
    return inverse;
  }

 private:
  explicit COpRegenerateMidiMeasure(bool regenerate) : m_regenerate(regenerate) {}
  bool m_regenerate;
  bool m_skipRun = false;
};

int32_t BarNumberOf(const CMidiMeasure& measure) {
  return measure.GetSystem() ? measure.GetSystem()->GetBarIndex() + 1 : 0;
}

}  // namespace

bool MidiMeasureWrittenBefore(const CMidiMeasure* a, const CMidiMeasure* b) {
  const int32_t barA = a->GetSystem() ? a->GetSystem()->GetBarIndex() : 0;
  const int32_t barB = b->GetSystem() ? b->GetSystem()->GetBarIndex() : 0;
  if (barA != barB) return barA < barB;
  const int32_t trackA = a->GetTrack() ? a->GetTrack()->GetGlobalIndex() : 0;
  const int32_t trackB = b->GetTrack() ? b->GetTrack()->GetGlobalIndex() : 0;
  return trackA > trackB;
}

bool CMidiScoreWriteBack::ResyncScoreFromMidiMeasures(COperationManager& manager,
                                                      const std::vector<CMidiMeasure*>& measures) {
  m_unwritten.clear();
  std::vector<TWriteBackPair> pairs;
  for (CMidiMeasure* measure : InWritingOrder(measures)) {
    if (CMeasure* score = measure->GetScoreMeasure()) {
      pairs.push_back({measure, score, {}});
      continue;
    }
    // Notes past the score's bars of a track with a staff have nowhere to go.
    if (measure->GetTrack() && measure->GetTrack()->GetStaff())
      for (CMidiTrackEvent* event : measure->GetEvents())
        if (auto* note = dynamic_cast<CMidiNote*>(event); note && !note->IsGenerated())
          m_unwritten.push_back({BarNumberOf(*measure), note->GetKey()});
  }
  // A note without a voice of its own or of its chain has no place.
  const auto unvoiced = [](const CMidiNote& note) {
    const CMidiNote* head = const_cast<CMidiNote&>(note).GetTieHead();
    const auto outside = [](const CMidiNote* n) {
      return !n || n->GetVoice() < 0 || n->GetVoice() >= kWriteBackVoices;
    };
    return outside(&note) && outside(head);
  };
  for (const TWriteBackPair& pair : pairs)
    for (CMidiTrackEvent* event : pair.midi->GetEvents())
      if (auto* note = dynamic_cast<CMidiNote*>(event);
          note && !note->IsGenerated() && (CannotBeWrittenAgain(note) || unvoiced(*note)))
        m_unwritten.push_back({BarNumberOf(*pair.midi), note->GetKey()});
  if (!m_unwritten.empty()) {
    // The notes go back to what the unchanged score makes.
    for (const TWriteBackPair& pair : pairs) RemakeMidiMeasure(*pair.score, *pair.midi);
    for (const TWriteBackPair& pair : pairs) RelinkTiesAcrossBarLines(*pair.score);
    return false;
  }
  if (pairs.empty()) return true;
  CMidi* midi = pairs.front().midi->GetMidi();
  if (!midi) return true;

  manager.Begin(0);
  for (const TWriteBackPair& pair : pairs)
    manager.Add(new COpRegenerateMidiMeasure(pair.score, false, false));
  const bool generating = midi->IsGenerationEnabled();
  midi->EnableMidiGeneration(false);
  // Ties into measures left as they are are made again at the end.
  std::set<const CMidiMeasure*> written;
  for (const TWriteBackPair& pair : pairs) written.insert(pair.midi);
  std::vector<TOutsideTie> outsideTies;
  for (const TWriteBackPair& pair : pairs)
    for (CMidiTrackEvent* event : pair.midi->GetEvents())
      if (auto* note = dynamic_cast<CMidiNote*>(event)) {
        const CMidiNote* next = note->GetTieNext();
        if (next && !written.contains(next->GetMeasure()) && HeadOf(next))
          outsideTies.push_back({HeadOf(next), note, true});
        const CMidiNote* prev = note->GetTiePrev();
        if (prev && !written.contains(prev->GetMeasure()) && HeadOf(prev))
          outsideTies.push_back({HeadOf(prev), note, false});
      }
  // The MIDI measures leave their score twins while these are rewritten,
  // so that no score edit below makes or drops a MIDI event.
  std::vector<TGlissEnds> glissandi;
  std::set<const CGlissChunkData*> seenGlissandi;
  for (TWriteBackPair& pair : pairs) CollectGlissandi(*pair.score, glissandi, seenGlissandi);
  for (TWriteBackPair& pair : pairs) {
    pair.old = ReadOldMeasure(*pair.score);
    pair.midi->DetachAllEvents();
    LinkSyncPartners(nullptr, pair.midi);
  }
  for (TWriteBackPair& pair : pairs) {
    pair.score->DeleteVerticalEvents(manager);
    // A new key given to a linked note reached only that piece of its
    // chain, and pieces made by the edit have no voice yet.
    for (CMidiTrackEvent* event : pair.midi->GetEvents())
      if (auto* note = dynamic_cast<CMidiNote*>(event); note && !note->GetTiePrev())
        for (CMidiNote* piece = note->GetTieNext(); piece; piece = piece->GetTieNext()) {
          piece->SetPitch(note->GetKey());
          if (piece->GetVoice() < 0 || piece->GetVoice() >= kWriteBackVoices)
            piece->SetVoice(note->GetVoice());
        }
    pair.midi->UpdateVoiceFlags();
  }
  CMidiMeasureWriter writer(manager, 0, {});
  for (TWriteBackPair& pair : pairs) writer.WriteMeasure(*pair.midi, *pair.score);
  writer.TieWrittenMidiNotes();
  std::vector<std::pair<CNoteChunk*, CNoteChunk*>> ties;
  for (const TOutsideTie& tie : outsideTies) {
    CNoteChunk* first = tie.forward ? writer.GetLastHead(tie.written) : tie.outsideHead;
    CNoteChunk* second = tie.forward ? tie.outsideHead : writer.GetFirstHead(tie.written);
    if (!first || !second || first->GetTieOut() || second->GetTieIn()) continue;
    first->TieTo(manager, second);
    ties.emplace_back(first, second);
  }
  for (TWriteBackPair& pair : pairs) RestoreOldLook(manager, *pair.score, pair.old);
  RedrawGlissandi(manager, glissandi);

  // Notes left out are told before the MIDI side forgets them.
  for (TWriteBackPair& pair : pairs)
    for (CMidiTrackEvent* event : pair.midi->GetEvents()) {
      auto* note = dynamic_cast<CMidiNote*>(event);
      if (!note || note->IsGenerated() || writer.GetFirstHead(note)) continue;
      const bool voiced = note->GetVoice() >= 0 && note->GetVoice() < kWriteBackVoices;
      if (!voiced || note->GetNotatedDuration() > 0)
        m_unwritten.push_back({BarNumberOf(*pair.midi), note->GetKey()});
    }

  for (TWriteBackPair& pair : pairs) {
    LinkSyncPartners(pair.score, pair.midi);
    DropRewrittenEvents(*pair.midi);
  }
  midi->EnableMidiGeneration(generating);
  std::set<const CMeasure*> writtenScore;
  for (const TWriteBackPair& pair : pairs) writtenScore.insert(pair.score);
  for (TWriteBackPair& pair : pairs) RetimeFollowingMeasure(*pair.score, writtenScore);
  for (TWriteBackPair& pair : pairs) FillMidiMeasureFromScore(*pair.score, *pair.midi);
  for (auto& [first, second] : ties) LinkTiedMidiNotes(*first, *second);
  if (CStaff* staff = pairs.front().score->GetStaff()) staff->RecalcSpanners();
  midi->FlushAllChanges(true);
  for (const TWriteBackPair& pair : pairs)
    manager.Add(new COpRegenerateMidiMeasure(pair.score, true, true));
  manager.End();
  if (!m_unwritten.empty()) return false;
  // The score shows what was written: its parts are laid out again, in two
  // passes as after every edit, and its windows draw them.
  std::vector<CPart*> parts;
  for (const TWriteBackPair& pair : pairs)
    if (CPart* part = pair.score->GetBar() ? pair.score->GetBar()->GetPart() : nullptr;
        part && std::find(parts.begin(), parts.end(), part) == parts.end())
      parts.push_back(part);
  for (CPart* part : parts) {
    part->Relayout();
    part->Relayout();
  }
  if (IScoreDocument* document = midi->GetDocument()) document->RefreshScoreViews();
  return true;
}

bool CMidiScoreWriteBack::ResyncScoreFromMidiTrack(COperationManager& manager, CMidiTrack& track) {
  if (!track.GetStaff()) return true;
  std::vector<CMidiMeasure*> measures;
  for (CMidiMeasure* measure = track.GetFirstMeasure(); measure;
       measure = measure->GetNextMeasure())
    measures.push_back(measure);
  return ResyncScoreFromMidiMeasures(manager, measures);
}

bool CMidiScoreWriteBack::ResyncScoreFromMidiPart(COperationManager& manager, CMidiPart& part) {
  if (!part.GetScorePart()) return true;
  bool written = true;
  std::vector<TUnwrittenMidiNote> unwritten;
  for (int32_t index = 0; index < part.GetTrackCount(); ++index)
    if (CMidiTrack* track = part.GetTrack(index)) {
      written &= ResyncScoreFromMidiTrack(manager, *track);
      unwritten.insert(unwritten.end(), m_unwritten.begin(), m_unwritten.end());
    }
  m_unwritten = std::move(unwritten);
  return written;
}
