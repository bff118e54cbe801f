/*
 * Builds a score from a MIDI model, part by part, inside one undoable step. For a part, the bars
 * are made first, then a staff for each track other than the master, then the tempo marks, which
 * need to know which staffs ended up shown. For a track, the instrument and clef are set, score
 * voices are stored on the notes themselves, and a measure writer then turns the measures into
 * notation. A null result from a track travels up through its part and ends the whole conversion
 * with false.
 */
#include "midi/conversion/midi_to_score.h"

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include "history/operation_manager.h"
#include "midi/conversion/midi_measure_writer.h"
#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/words/midi_channels.h"
#include "model/instrument_templates.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "platform/progress.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

// Sizes the voice arrays here and must agree with the array of four that AssignVoicesInMeasure
// takes in the header.
constexpr int kConverterVoices = 4;
// Bar parameters the conversion gives every bar.
constexpr int32_t kFirstBarParam1 = 6705;
constexpr int32_t kOtherBarParam1 = 2133;
constexpr int32_t kBarParam3 = -1524;
constexpr int32_t kBarParam0 = 304;
// The final barline of the last bar.
constexpr int32_t kFinalBarline = 3;
// The mean key from which a staff starts in the treble clef.
constexpr int64_t kTrebleFromKey = 60;
constexpr int32_t kQuarterCode = 4;

// Not owned. Begin sets it without looking at what was there, so the converter begun last is the
// current one.
CMidiToScoreConverter* gCurrent = nullptr;

// One chord of the voice assignment: notes of one start and one end.
struct TVoiceChord {
  int32_t end = 0;
  // The voice taken last for this chord; -1 until a note asks for one, and still -1 when none was
  // free.
  int voice = -1;
  std::vector<CMidiNote*> notes;
};
struct TVoiceStartGroup {
  int32_t start = 0;
  std::vector<TVoiceChord> chords;
};
// The notes that start or end at a tick, by voice; after the running sums
// what sounds there.
struct TVoiceTimeRecord {
  int32_t tick = 0;
  // Notes starting at the tick minus notes ending there, counted per note and not per chord, so a
  // three-note chord adds 3 and its three ends take them away again.
  std::array<int32_t, kConverterVoices> delta{};
  std::array<int32_t, kConverterVoices> sounding{};
  // Set for a voice that has a note somewhere in the measure but sounds nothing from this tick on;
  // a voice the measure does not use is never idle.
  std::array<bool, kConverterVoices> idle{};
  int32_t idleCount = 0;
};

// Null for events that are not notes and for generated notes, so neither takes a voice.
CMidiNote* OwnNoteOf(CMidiTrackEvent* event) {
  auto* note = dynamic_cast<CMidiNote*>(event);
  return note && !note->IsGenerated() ? note : nullptr;
}

// Null when the event is not the end of something, or when what it ends is not a note.
CMidiNote* NoteEndedBy(CMidiTrackEvent* event) {
  const CMidiDurationEndEvent* end = event->AsDurationEnd();
  return end ? dynamic_cast<CMidiNote*>(end->GetOwner()) : nullptr;
}

}  // namespace

CMidiToScoreConverter::CMidiToScoreConverter(CMidi& midi, TMidiToScoreSettings settings)
    : m_midi(midi), m_settings(settings) {
  // The voice search indexes its array up to and including maxVoice, so a larger setting would run
  // past the end.
  m_settings.maxVoice = std::clamp(m_settings.maxVoice, 0, kConverterVoices - 1);
  m_settings.measuresPerSystem = std::clamp(m_settings.measuresPerSystem, 0, 6);
}

// Keeps GetCurrent from handing out a destroyed converter.
CMidiToScoreConverter::~CMidiToScoreConverter() {
  End();
}

void CMidiToScoreConverter::Begin() {
  gCurrent = this;
}

void CMidiToScoreConverter::End() {
  // A converter begun after this one stays registered.
  if (gCurrent == this) gCurrent = nullptr;
}

CMidiToScoreConverter* CMidiToScoreConverter::GetCurrent() {
  return gCurrent;
}

bool CMidiToScoreConverter::Run(CScore& score, IProgress& progress) {
  score.SetTitle({});
  score.SetComposer({});
  progress.SetStatusText(nv::LoadResString(IDS_MIDI_TO_SCORE_PROGRESS));
  return ConvertAllMidiParts(score, progress);
}

// Stops at the first part that fails or is cancelled. The step is still ended and the parts are
// renumbered and laid out in that case, so a false result does not remove what was already
// converted.
bool CMidiToScoreConverter::ConvertAllMidiParts(CScore& score, IProgress& progress) {
  COperationManager manager(score.GetDocument(), nullptr, score.GetIdCounter());
  manager.SetScoreOverride(&score);
  progress.PushRange(std::max(1, m_midi.GetPartCount()));
  manager.Begin(0);
  bool converted = true;
  for (int32_t p = 0; p < m_midi.GetPartCount() && converted; ++p) {
    CMidiPart* midiPart = m_midi.GetPart(p);
    // New parts go behind the existing ones. A null MIDI part counts as a failure, not as
    // something to skip.
    CPart* part = midiPart ? score.InsertPartUndoable(manager, score.GetPartCount()) : nullptr;
    converted = part && ConvertMidiPart(*midiPart, *part, manager, progress);
    if (converted && m_settings.measuresPerSystem > 0)
      part->DistributeBarWidths(manager, 0, INT_MAX, m_settings.measuresPerSystem);
    progress.Step();
  }
  manager.End();
  progress.PopRange();
  score.RenumberParts();
  score.RelayoutParts(nullptr);
  return converted;
}

// The part's first bar is reused and the later ones are appended, so score bars and MIDI bars
// share an index, which the track and tempo conversion rely on.
void CMidiToScoreConverter::ConvertBars(CMidiPart& midiPart, CPart& part,
                                        COperationManager& manager) {
  CSystemManager* bars = part.GetSystemManager();
  int index = 0;
  CSystem* bar = nullptr;
  for (CMidiSystem* midiBar = midiPart.GetFirstSystem(); midiBar;
       midiBar = midiBar->GetNextSystem(), ++index) {
    bar = index == 0 ? bars->GetFirstSystem()
                     : bars->InsertSystemUndoable(manager, bars->GetSystemCount(), false);
    // Leaves bar null, so the final barline below is not set when a bar could not be made.
    if (!bar) break;
    bar->SetParamUndoable(manager, 1, index == 0 ? kFirstBarParam1 : kOtherBarParam1);
    bar->SetParamUndoable(manager, 3, kBarParam3);
    bar->ResizeUndoable(manager, bar->GetStoredWidth());
    bar->SetParamUndoable(manager, 0, kBarParam0);
    bar->ChangeTimeSignature(manager, midiBar->GetNumerator(), midiBar->GetDenominator());
    if (index == 0) {
      // The tempo in effect just after the start is the score's default.
      if (auto* tempo = dynamic_cast<CMidiTempo*>(m_midi.FindTempoEvent(midiBar->GetStart() + 1));
          tempo && tempo->GetBpm() > 0)
        if (CScore* score = part.GetScore())
          score->SetDefaultTempoUndoable(manager, kQuarterCode, 0, tempo->GetBpm());
    }
  }
  if (bar)
    if (CBarlineChunk* end = bar->GetBarline(false))
      end->SetParamWithUndo(manager, 0, kFinalBarline);
}

// Returns null when the part has no system manager, or when a staff could not be made or
// converted; tempo marks, layout and staff passes are then left out.
CPart* CMidiToScoreConverter::ConvertMidiPart(CMidiPart& midiPart, CPart& part,
                                              COperationManager& manager, IProgress& progress) {
  CSystemManager* bars = part.GetSystemManager();
  if (!bars) return nullptr;
  progress.PushRange(std::max(1, midiPart.GetTrackCount()));
  ConvertBars(midiPart, part, manager);

  bool firstStaff = true;
  CPart* result = &part;
  for (int32_t t = 0; t < midiPart.GetTrackCount(); ++t) {
    CMidiTrack* track = midiPart.GetTrack(t);
    // Skipped before firstStaff is cleared, so the first playing track gets the staff the part
    // already has, even with the master track in front of it.
    if (!track || track->IsMaster()) continue;
    CStaff* staff =
        firstStaff ? bars->GetStaff(0)
                   : bars->InsertStaffUndoable(manager, CStaff::kNormal, bars->GetStaffCount());
    firstStaff = false;
    if (!staff || !ConvertMidiTrack(*track, *staff, manager, progress)) {
      result = nullptr;
      break;
    }
    progress.Step();
  }
  progress.PopRange();
  if (!result) return nullptr;
  // Must follow the tracks: converting them decides which staffs are shown, and the marks go on a
  // shown measure.
  WriteTempoMarks(midiPart, part, manager);
  part.Relayout();
  bars->RunStaffPasses(manager);
  return result;
}

// Does nothing unless track 0 is the master track.
void CMidiToScoreConverter::WriteTempoMarks(CMidiPart& midiPart, CPart& part,
                                            COperationManager& manager) {
  CMidiTrack* master = midiPart.GetTrack(0);
  CStaff* first = part.GetSystemManager()->GetStaff(0);
  if (!master || !master->IsMaster() || !first) return;
  int32_t index = 0;
  for (CMidiMeasure* midiMeasure = master->GetFirstMeasure(); midiMeasure;
       midiMeasure = midiMeasure->GetNextMeasure(), ++index) {
    // Starts at the top staff and goes down to the first shown measure of the bar. When the bar
    // has none, its tempo events are passed over.
    CMeasure* measure = first->GetMeasure(index);
    while (measure && !measure->IsShown()) measure = measure->GetMeasureBelow(false);
    const int32_t length = midiMeasure->GetLength();
    if (!measure || length <= 0) continue;
    for (CMidiTrackEvent* event : midiMeasure->GetEvents()) {
      auto* tempo = dynamic_cast<CMidiTempo*>(event);
      if (!tempo || tempo->GetBpm() <= 0) continue;
      // Scales ticks within the measure to score positions: tick 960 of a 1920-tick measure gives
      // kMeasureEnd / 2. The product is taken in 64 bits so that it cannot overflow before the
      // division.
      const auto position =
          static_cast<MeasurePos>(int64_t{tempo->GetTime()} * kMeasureEnd / length);
      if (CTempoMarkChunk* mark =
              InsertTempoMarkWithUndo(manager, measure, position, manager.NewObjectId()))
        mark->SetTempo({kQuarterCode, 0, tempo->GetBpm()}, mark->IsShown());
    }
  }
}

// Returns the transposition of the matching instrument template, or 0 when there is no instrument
// or no template. A template matching both track name and program wins over one matching the
// program alone.
int32_t CMidiToScoreConverter::SetUpInstrument(CMidiTrack& track, CStaff& staff,
                                               COperationManager& manager) {
  CMidiInstrument* instrument = track.GetMainInstrument();
  if (!instrument) return 0;
  const int32_t program = instrument->GetProgram();
  const CScore* score = staff.GetScore();
  const CInstrumentTemplates* templates = score ? &score->GetInstrumentTable() : nullptr;
  int found = templates ? templates->FindByNameAndProgram(track.GetName(), program) : -1;
  if (found < 0 && templates) found = templates->FindByProgram(program);
  int32_t transposition = 0;
  if (instrument->GetChannel() == kDrumChannel) {
    for (int voice = 0; voice < kConverterVoices; ++voice) {
      // The record is read, changed and stored back, so that its other fields keep their values.
      TStaffVoiceRecord record = staff.GetVoiceRecord(voice);
      record.channel = kDrumChannel;
      record.locked = 1;
      staff.SetVoiceRecord(voice, record);
    }
  }
  // Without a template the staff is named after the program, and the program is set for all four
  // voices directly.
  if (found < 0) {
    const std::string name = instrument->GetProgramName();
    staff.SetNamesUndoable(manager, name, name);
    for (int voice = 0; voice < kConverterVoices; ++voice)
      staff.SetVoiceInstrumentUndoable(manager, voice, program);
  } else {
    staff.SetTemplateUndoable(manager, found);
    transposition = templates->GetTemplate(found).transposition;
  }
  return transposition;
}

// Null means there is no system manager or the user cancelled. The measures written before a
// cancel are not taken back here.
CStaff* CMidiToScoreConverter::ConvertMidiTrack(CMidiTrack& track, CStaff& staff,
                                                COperationManager& manager, IProgress& progress) {
  CSystemManager* bars = staff.GetSystemManager();
  if (!bars) return nullptr;
  const int32_t measures = track.GetMeasureCount();
  progress.PushRange(std::max(1, measures));
  const int32_t transposition = SetUpInstrument(track, staff, manager);

  // The clef by the mean key of the track's notes.
  int64_t sum = 0;
  int32_t count = 0;
  for (CMidiMeasure* m = track.GetFirstMeasure(); m; m = m->GetNextMeasure())
    m->SumNoteKeys(sum, count);
  // The count test guards the division and gives a track without notes the bass clef. Keys 55, 60
  // and 64 sum to 179, whose mean is cut to 59, so they get the bass clef too.
  const int32_t clef =
      count > 0 && sum / count >= kTrebleFromKey ? CClefChunk::kTreble : CClefChunk::kBass;
  // Bars made for the part have their measures already; relinking the
  // clefs of every measure is only needed when one had to be made.
  bool missing = false;
  for (int32_t i = 0; i < measures && i < bars->GetSystemCount(); ++i)
    missing |= !staff.GetMeasure(i);
  if (missing) {
    staff.DisableClefLinks();
    if (TObjectIdCounter* counter = staff.GetIdCounter())
      for (int32_t i = 0; i < measures; ++i)
        if (!staff.GetMeasure(i) && i < bars->GetSystemCount())
          bars->CreateMeasureUndoable(i, staff.GetIndex(), manager, *counter);
    staff.EnableClefLinks();
  }
  if (CMeasure* first = staff.GetMeasure(0)) first->SetStartClefKindUndoable(manager, clef);

  AssignVoicesInTrack(track);
  // One writer serves the whole track, because the tying after the loop works on the notes it has
  // written in all the measures.
  CMidiMeasureWriter writer(manager, transposition, {});
  bool anyShown = false;
  int32_t index = 0;
  for (CMidiMeasure* midiMeasure = track.GetFirstMeasure(); midiMeasure;
       midiMeasure = midiMeasure->GetNextMeasure(), ++index) {
    if (CMeasure* measure = staff.GetMeasure(index))
      anyShown |= writer.WriteMeasure(*midiMeasure, *measure);
    progress.Step();
    if (progress.IsCancelled()) {
      // Undoes this method's PushRange, as each way out after it has to.
      progress.PopRange();
      return nullptr;
    }
  }
  writer.TieWrittenMidiNotes();
  // A staff without any note stays hidden.
  if (anyShown) staff.ShowAllMeasures(manager);
  progress.PopRange();
  return &staff;
}

// ---------------------------------------------------------------------------
// Voices

void CMidiToScoreConverter::AssignVoicesInTrack(CMidiTrack& track) const {
  for (CMidiMeasure* measure = track.GetFirstMeasure(); measure;
       measure = measure->GetNextMeasure()) {
    // Fresh for each measure, so a voice still held at the end of one measure does not block the
    // next.
    std::array<bool, kConverterVoices> busy{};
    AssignVoicesInMeasure(*measure, busy);
  }
}

// Works in two passes. The first walks the events in order, gives each new chord the lowest free
// voice and frees it at the note's end; a voice can pass to a note starting at the same tick only
// if the end event comes first. The second moves notes of some chords into voices that would
// otherwise rest. On return busy holds the voices not ended within the measure.
void CMidiToScoreConverter::AssignVoicesInMeasure(CMidiMeasure& measure,
                                                  std::array<bool, kConverterVoices>& busy) const {
  const int maxVoice = m_settings.maxVoice;
  auto takeFreeVoice = [&]() {
    for (int v = 0; v <= maxVoice; ++v)
      if (!busy[static_cast<size_t>(v)]) {
        busy[static_cast<size_t>(v)] = true;
        return v;
      }
    return -1;
  };

  std::vector<TVoiceStartGroup> groups;
  std::map<int32_t, TVoiceTimeRecord> records;
  // Limits the spreading to voices the first pass gave a note, so that it never opens a further
  // voice.
  std::array<bool, kConverterVoices> used{};
  for (CMidiTrackEvent* event : measure.GetEvents()) {
    if (CMidiNote* note = OwnNoteOf(event)) {
      const int32_t start = note->GetTime();
      const int32_t end = start + note->GetDuration();
      auto group = std::find_if(groups.begin(), groups.end(),
                                [&](const TVoiceStartGroup& g) { return g.start == start; });
      if (group == groups.end()) {
        groups.push_back({start, {}});
        group = groups.end() - 1;
      }
      auto chord = std::find_if(group->chords.begin(), group->chords.end(),
                                [&](const TVoiceChord& c) { return c.end == end; });
      if (chord == group->chords.end()) {
        group->chords.push_back({end, -1, {}});
        chord = group->chords.end() - 1;
      }
      const bool sameKey =
          std::any_of(chord->notes.begin(), chord->notes.end(),
                      [&](const CMidiNote* n) { return n->GetKey() == note->GetKey(); });
      // A key cannot stand twice in one voice's chord, so the repeat moves on to another voice,
      // and later notes of the chord follow it. Keys 60, 64, 60 get voices 0, 0, 1 when all are
      // free.
      if (chord->voice < 0 || sameKey) chord->voice = takeFreeVoice();
      note->SetVoice(chord->voice);
      chord->notes.push_back(note);
      if (chord->voice >= 0) {
        used[static_cast<size_t>(chord->voice)] = true;
        TVoiceTimeRecord& record = records[start];
        record.tick = start;
        ++record.delta[static_cast<size_t>(chord->voice)];
      }
    } else if (CMidiNote* ended = NoteEndedBy(event)) {
      const int voice = ended->GetVoice();
      // The end of a note from another measure must not free a voice or lower a count here, since
      // its start was not counted in this measure.
      if (voice < 0 || voice >= kConverterVoices || ended->GetMeasure() != &measure) continue;
      busy[static_cast<size_t>(voice)] = false;
      TVoiceTimeRecord& record = records[event->GetTime()];
      record.tick = event->GetTime();
      --record.delta[static_cast<size_t>(voice)];
    }
  }

  // What sounds at each record, and which used voices are idle there.
  std::array<int32_t, kConverterVoices> sounding{};
  // The map runs in tick order, which the running sums depend on.
  for (auto& [tick, record] : records) {
    for (size_t v = 0; v < kConverterVoices; ++v) {
      sounding[v] += record.delta[v];
      record.sounding[v] = sounding[v];
      record.idle[v] = used[v] && sounding[v] <= 0;
      if (record.idle[v]) ++record.idleCount;
    }
  }

  // Spreading: a chord during which nothing else starts or ends gives notes
  // to voices idle all along it.
  for (TVoiceStartGroup& group : groups) {
    for (TVoiceChord& chord : group.chords) {
      if (chord.notes.size() < 2) continue;
      // Finds the last record at or before the chord's start; the one after it is the next tick at
      // which a voiced note starts or ends.
      auto after = records.upper_bound(group.start);
      if (after == records.begin()) continue;
      TVoiceTimeRecord& at = std::prev(after)->second;
      // A change strictly inside the chord rules out spreading, as a voice idle at the start might
      // not stay so. A change exactly at the chord's end does no harm.
      if (after != records.end() && after->first < chord.end) continue;
      // At least one note stays in the chord's own voice, however many voices are idle.
      const int32_t k =
          std::min<int32_t>(at.idleCount, static_cast<int32_t>(chord.notes.size()) - 1);
      for (int32_t i = 0; i < k; ++i) {
        // Takes the last k notes in the order they were added. With three notes at 0 to 480 in
        // voice 0, and voice 1 first used at 480, k is 1 and the third note moves to voice 1.
        CMidiNote* note = chord.notes[chord.notes.size() - static_cast<size_t>(k - i)];
        for (size_t v = 0; v < kConverterVoices; ++v) {
          if (!at.idle[v]) continue;
          // Changes the shared record, so another chord with the same start cannot be given this
          // voice as well.
          at.idle[v] = false;
          --at.idleCount;
          note->SetVoice(static_cast<int32_t>(v));
          break;
        }
      }
    }
  }
  // Comes last because the spreading may still have changed the notes' voices.
  measure.UpdateVoiceFlags();
}
