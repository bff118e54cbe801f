#pragma once
// The scores of the recognition corpus (tests/data/recognition), made from
// seeds: staves of notes as the note recognition reads them: quarter and
// half notes, dotted ones, chords with seconds, up to three ledger lines,
// stems both ways, treble and bass clefs, single and grand staves; and
// pages of eighths and sixteenths, beamed or flagged; rests; marks at
// chords and fermatas; no accidentals; pages of slurs, ties, wedges and
// endings, and of triplets (under brackets, and as their number alone at
// the beam); a page of endings; a page of whole notes; a page of arpeggios;
// a song page with its title, words, lyrics, chord names and chord
// diagrams.
// Header-only, built through the model's own insertion calls.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "history/barline_operations.h"
#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/score_document.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/beam_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/crescendo_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/lyric.h"
#include "notation/ossia_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/text_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "render/curves.h"
#include "render/golden_scores.h"
#include "render/score_page_layout.h"
#include "seeded_random.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"

namespace nv::test {

struct TCorpusScore {
  const char* name;  // file name without ".vaz"
  uint32_t seed;
  bool grandStaff;
  int32_t clef;  // of a single staff
  int bars;
  double chordShare;     // of the events that are chords
  bool beamed = false;   // bars of eighths and sixteenths, beamed by beat
  bool flagged = false;  // the same bars with flags instead of beams
  // The key at the start (a count, negative for flats) and the time
  // signature (a denominator of 0 for the symbols); a third of the way in
  // the key and the time change to the second pair.
  int32_t keys[2] = {0, 0};
  int32_t times[2][2] = {{4, 4}, {4, 4}};
  bool rests = false;          // bars of notes and rests of every length, some dotted
  double accidentalShare = 0;  // of the heads that carry an accidental
  // Now and then a staccato, accent, soft accent or tenuto at the heads'
  // side of a chord, and a fermata above a chord or a rest.
  bool marks = false;
  // Slurs above and below over 2 to 8 chords (across barlines and line
  // breaks too), ties within and across bars, wedges under the (upper)
  // staff, and first and second endings.
  bool arcs = false;
  // Bars with triplets of eighths under a bracket with a 3.
  bool triplets = false;
  // Now and then a dynamic mark at the start of a bar under the upper
  // staff, a pedal mark in its middle under the lower staff, a grace note
  // before a chord of the upper staff and a segno or coda over a bar; and
  // one bar standing for four bars of rest.
  bool freeSymbols = false;
  // Bars of whole notes, single and in chords, on and off ledger lines,
  // between bars of half notes.
  bool wholeNotes = false;
  // Now and then an arpeggio before a chord of a staff, or before the
  // first chords of a bar of both staves of a grand staff at once.
  bool arpeggios = false;
  // A song: title and composer, tempo and expression words and a line of
  // text over the staff, two verses of lyrics under it (hyphens within
  // words, an extender at the end of a phrase), chord names over bars and
  // chord diagrams of four to six strings, some with a barre.
  bool song = false;
  // Now and then an ossia staff over a bar, above the staff, with notes of
  // its own.
  bool ossias = false;
  // The triplets drawn as their number alone, at the beam.
  bool tupletNumbers = false;
  // A first ending over one bar and a second over the next, every four
  // bars, over bars of quarters and halves.
  bool endings = false;
};

// Each fills one page of 8 to 12 staves. Every bar lasts four quarters, so
// the signatures are those of four quarters.
inline constexpr std::array<TCorpusScore, 21> kRecognitionCorpus{{
    {"single-treble", 1, false, CClefChunk::kTreble, 30, 0.3},
    {"single-bass", 2, false, CClefChunk::kBass, 27, 0.3},
    {"grand-staff", 3, true, 0, 15, 0.3},
    {"grand-staff-chords", 4, true, 0, 17, 0.7},
    {"single-treble-beams", 5, false, CClefChunk::kTreble, 24, 0.2, true},
    {"grand-staff-beams", 6, true, 0, 12, 0.3, true},
    {"single-bass-flags", 7, false, CClefChunk::kBass, 20, 0.2, false, true},
    {"signatures-alto",
     5,
     false,
     CClefChunk::kAlto,
     27,
     0.3,
     false,
     false,
     {-3, 2},
     {{2, 2}, {4, 0}}},
    {"grand-staff-rests", 9, true, 0, 18, 0.2, false, false, {0, 0}, {{4, 4}, {4, 4}}, true},
    {"single-treble-accidentals",
     10,
     false,
     CClefChunk::kTreble,
     24,
     0.3,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     false,
     0.35},
    {"grand-staff-marks",
     10,
     true,
     0,
     16,
     0.2,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     true,
     0,
     true},
    {"single-treble-arcs",
     12,
     false,
     CClefChunk::kTreble,
     24,
     0.2,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     false,
     0,
     false,
     true},
    {"grand-staff-arcs",
     13,
     true,
     0,
     14,
     0.2,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     false,
     0,
     false,
     true},
    {"single-treble-triplets",
     14,
     false,
     CClefChunk::kTreble,
     24,
     0.2,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     false,
     0,
     false,
     false,
     true},
    {"grand-staff-free-symbols",
     12,
     true,
     0,
     16,
     0.2,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     false,
     0,
     false,
     false,
     false,
     true},
    {"single-treble-whole-notes",
     15,
     false,
     CClefChunk::kTreble,
     32,
     0.3,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     false,
     0,
     false,
     false,
     false,
     false,
     true},
    {"grand-staff-arpeggios",
     16,
     true,
     0,
     16,
     0.8,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     false,
     0,
     false,
     false,
     false,
     false,
     false,
     true},
    {"single-treble-song",
     16,
     false,
     CClefChunk::kTreble,
     15,
     0,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     false,
     0,
     false,
     false,
     false,
     false,
     false,
     false,
     true},
    {"single-treble-ossia",
     16,
     false,
     CClefChunk::kTreble,
     48,
     0.2,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     false,
     0,
     false,
     false,
     false,
     false,
     true,
     false,
     false,
     true},
    // The triplets page's music with the numbers alone.
    {"single-treble-triplet-numbers",
     14,
     false,
     CClefChunk::kTreble,
     24,
     0.2,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     false,
     0,
     false,
     false,
     true,
     false,
     false,
     false,
     false,
     false,
     true},
    {"single-treble-endings",
     17,
     false,
     CClefChunk::kTreble,
     24,
     0.2,
     false,
     false,
     {0, 0},
     {{4, 4}, {4, 4}},
     false,
     0,
     false,
     false,
     false,
     false,
     false,
     false,
     false,
     false,
     false,
     true},
}};

// The accidentals a head may carry: natural, flat, double flat, sharp and
// double sharp.
inline constexpr std::array<uint8_t, 5> kCorpusAccidentals{8, 32, 48, 128, 192};

// The marks a corpus chord may carry, each at the side of its heads.
inline constexpr size_t kCorpusMarks[] = {
    TStemArticulations::kStaccato, TStemArticulations::kAccent, TStemArticulations::kSoftAccent,
    TStemArticulations::kTenuto};
inline constexpr double kCorpusMarkShare = 0.35, kCorpusFermataShare = 0.08;

// The dynamic marks recognition reads (pp, p, mp, mf, f, ff, fp), the
// pedal marks (release, down) and the jump signs (segno, coda).
inline constexpr int32_t kCorpusDynamics[] = {4, 5, 6, 7, 8, 9, 15};
inline constexpr int32_t kCorpusPedals[] = {0, 1};
inline constexpr int32_t kCorpusJumps[] = {CJumpChunk::kSegno, CJumpChunk::kCoda};
inline constexpr int32_t kCorpusGraceStem = 1280;
// Jump signs at a bar's end, a quarter space over the top line: the jump
// search looks from two line gaps over the top line down into the stave.
inline constexpr uint32_t kCorpusJumpPlace = 0x8800880;
inline constexpr int32_t kCorpusJumpOffset = -1280;
inline constexpr double kCorpusDynamicShare = 0.5, kCorpusPedalShare = 0.4, kCorpusGraceShare = 0.3,
                        kCorpusJumpShare = 0.2;
// About four line gaps under the upper staff of a grand staff.
inline constexpr uint32_t kCorpusUnderStaff = 0x87ff700;
// Pedal marks two to four line gaps under the lower staff: nearer to it
// than to the next system.
inline constexpr uint32_t kCorpusUnderPedals = 0x87ffa00;

// A bar's rhythm in quarters: quarter, half, dotted half, dotted quarter.
struct TCorpusNote {
  MeasurePos length;
  int32_t code;
  int32_t dots;
  bool rest = false;
};
inline constexpr TCorpusNote kQuarterNote{0x2000, kQuarterCode, 0};
inline constexpr TCorpusNote kHalfNote{0x4000, kHalfCode, 0};
inline constexpr TCorpusNote kDottedHalf{0x6000, kHalfCode, 1};
inline constexpr TCorpusNote kDottedQuarter{0x3000, kQuarterCode, 1};
inline const std::vector<std::vector<TCorpusNote>> kCorpusRhythms{
    {kQuarterNote, kQuarterNote, kQuarterNote, kQuarterNote},
    {kHalfNote, kHalfNote},
    {kHalfNote, kQuarterNote, kQuarterNote},
    {kQuarterNote, kHalfNote, kQuarterNote},
    {kQuarterNote, kQuarterNote, kHalfNote},
    {kDottedHalf, kQuarterNote},
    {kQuarterNote, kDottedHalf},
    {kDottedQuarter, kDottedQuarter, kQuarterNote},
    {kQuarterNote, kDottedQuarter, kDottedQuarter},
};

// Beamed bars: eighths and sixteenths, with a quarter or half now and then.
inline constexpr TCorpusNote kEighthNote{0x1000, kEighthCode, 0};
inline constexpr int32_t kCorpusSixteenthCode = 6;
inline constexpr TCorpusNote kSixteenthNote{0x800, kCorpusSixteenthCode, 0};
inline const std::vector<std::vector<TCorpusNote>> kCorpusBeamedRhythms{
    {kEighthNote, kEighthNote, kEighthNote, kEighthNote, kEighthNote, kEighthNote, kEighthNote,
     kEighthNote},
    {kQuarterNote, kEighthNote, kEighthNote, kQuarterNote, kEighthNote, kEighthNote},
    {kSixteenthNote, kSixteenthNote, kSixteenthNote, kSixteenthNote, kEighthNote, kEighthNote,
     kHalfNote},
    {kEighthNote, kEighthNote, kSixteenthNote, kSixteenthNote, kSixteenthNote, kSixteenthNote,
     kQuarterNote, kQuarterNote},
    {kSixteenthNote, kSixteenthNote, kEighthNote, kEighthNote, kSixteenthNote, kSixteenthNote,
     kHalfNote},
};

// Bars with rests: whole to sixteenth, dotted now and then, between notes.
inline constexpr TCorpusNote kWholeRest{0x8000, 2, 0, true};
inline constexpr TCorpusNote kHalfRest{0x4000, kHalfCode, 0, true};
inline constexpr TCorpusNote kQuarterRest{0x2000, kQuarterCode, 0, true};
inline constexpr TCorpusNote kDottedQuarterRest{0x3000, kQuarterCode, 1, true};
inline constexpr TCorpusNote kEighthRest{0x1000, kEighthCode, 0, true};
inline constexpr TCorpusNote kDottedEighthRest{0x1800, kEighthCode, 1, true};
inline constexpr TCorpusNote kSixteenthRest{0x800, kCorpusSixteenthCode, 0, true};
inline const std::vector<std::vector<TCorpusNote>> kCorpusRestRhythms{
    {kWholeRest},
    {kHalfRest, kQuarterNote, kQuarterRest},
    {kQuarterNote, kQuarterRest, kHalfNote},
    {kDottedQuarterRest, kEighthNote, kHalfRest},
    {kEighthRest, kEighthNote, kQuarterRest, kDottedHalf},
    {kQuarterNote, kSixteenthRest, kSixteenthNote, kEighthRest, kHalfRest},
    {kDottedEighthRest, kSixteenthNote, kQuarterNote, kQuarterRest, kQuarterNote},
    {kHalfNote, kHalfRest},
};

// Bars of whole notes, and of half notes now and then.
inline constexpr TCorpusNote kWholeNote{0x8000, 2, 0};
inline const std::vector<std::vector<TCorpusNote>> kCorpusWholeRhythms{
    {kWholeNote},
    {kWholeNote},
    {kWholeNote},
    {kHalfNote, kHalfNote},
};

// Steps above the bottom line a head may stand on: three ledger lines
// below the staff to three above it.
inline constexpr int32_t kLowestCorpusStep = -7;
inline constexpr int32_t kHighestCorpusStep = 15;

// The heads of one event: one, or a chord of two or three whose lower two
// are a second apart now and then.
inline std::vector<int32_t> CorpusChord(recogkit::CSeededRandom& random, double chordShare,
                                        int32_t lowest = kLowestCorpusStep,
                                        int32_t highest = kHighestCorpusStep) {
  const int32_t size = random.Chance(chordShare) ? random.Between(2, 3) : 1;
  int32_t step = random.Between(lowest, std::max(lowest, highest - 2 * (size - 1)));
  std::vector<int32_t> steps{step};
  for (int32_t i = 1; i < size; ++i) {
    step += random.Chance(0.5) && i == 1 ? 1 : random.Between(2, 3);
    steps.push_back(std::min(step, kHighestCorpusStep));
  }
  return steps;
}

inline void FillCorpusMeasure(COperationManager& op, CMeasure& measure,
                              recogkit::CSeededRandom& random, double chordShare, bool beamed,
                              bool rests = false, double accidentalShare = 0, bool marks = false,
                              bool graces = false, bool wholeNotes = false) {
  const std::vector<std::vector<TCorpusNote>>& rhythms = wholeNotes ? kCorpusWholeRhythms
                                                         : rests    ? kCorpusRestRhythms
                                                         : beamed   ? kCorpusBeamedRhythms
                                                                    : kCorpusRhythms;
  const std::vector<TCorpusNote>& rhythm =
      rhythms[static_cast<size_t>(random.Below(static_cast<int32_t>(rhythms.size())))];
  MeasurePos at = 0;
  std::vector<CStemChunk*> stems;
  int32_t middles = 0;
  // A beamed bar keeps to a range of a sixth, as melodies under one beam
  // mostly do.
  const int32_t low =
      beamed ? random.Between(kLowestCorpusStep + 3, kHighestCorpusStep - 8) : kLowestCorpusStep;
  const int32_t high = beamed ? low + 5 : kHighestCorpusStep;
  for (const TCorpusNote& note : rhythm) {
    if (note.rest) {
      CRestChunk* rest = AddRest(op, measure, at, 0, note.code);
      if (rest) rest->SetDots(note.dots);
      if (rest && marks && random.Chance(kCorpusFermataShare)) rest->SetFermata(-1);
      at += note.length;
      continue;
    }
    const std::vector<int32_t> steps = CorpusChord(random, chordShare, low, high);
    // A grace eighth a step or two above the chord's top head, just before
    // it, its stem two and a half spaces long as printed grace notes have.
    if (graces && random.Chance(kCorpusGraceShare))
      if (CStemChunk* grace =
              AddChord(op, measure, at, 0, kEighthCode,
                       {{std::min(steps.back() + random.Between(1, 2), kHighestCorpusStep)}})) {
        grace->GetVe()->SetGrace(true);
        grace->SetStemHeight(kCorpusGraceStem);
      }
    CStemChunk* stem = AddChord(op, measure, at + (graces ? 0x400 : 0), 0, note.code, {});
    if (!stem) continue;
    for (const int32_t step : steps) {
      CNoteChunk* head = InsertNoteHeadWithUndo(op, stem, Own(step));
      if (head && accidentalShare > 0 && random.Chance(accidentalShare))
        head->SetAccidentalWithUndo(op, kCorpusAccidentals[static_cast<size_t>(random.Below(
                                            static_cast<int32_t>(kCorpusAccidentals.size())))]);
    }
    stem->SetDots(note.dots);
    // Stems down from heads around and above the middle line.
    const int32_t middle = (steps.front() + steps.back()) / 2;
    stem->SetStemHeight(middle >= 4 ? -1792 : 1792);
    if (marks && random.Chance(kCorpusMarkShare)) {
      TStemArticulations record = stem->GetArticulations();
      const size_t kind = kCorpusMarks[static_cast<size_t>(
          random.Below(static_cast<int32_t>(std::size(kCorpusMarks))))];
      record[kind] = middle >= 4 ? -1 : 1;
      stem->SetArticulations(record);
    } else if (marks && random.Chance(kCorpusFermataShare)) {
      stem->SetFermata(-1);
    }
    stems.push_back(stem);
    middles += middle;
    at += note.length;
  }
  // A beamed bar's stems all go one way, so that its beams clear the heads.
  if (beamed && !stems.empty())
    for (CStemChunk* stem : stems)
      stem->SetStemHeight(middles >= 4 * static_cast<int32_t>(stems.size()) ? -1792 : 1792);
}

// The beam line AlignStems fits lies three steps beyond the outermost heads,
// which clears them for one bar only: the further bars of sixteenths stack
// towards the heads and would run through them, which printed music never
// does. Each stem's heads are kept three steps plus its further bars'
// spacing from the line, at both ends of the beam as AlignStems keeps them.
inline void ClearBeamBarsOfHeads(COperationManager& op, CMeasure& measure) {
  std::vector<CBeamChunkData*> beams;
  for (CMeasureChunk* chunk : measure.GetChunks())
    if (auto* segment = dynamic_cast<CBeamChunk*>(chunk))
      if (CBeamChunkData* beam = segment->GetBeam();
          beam && std::find(beams.begin(), beams.end(), beam) == beams.end())
        beams.push_back(beam);
  for (CBeamChunkData* beam : beams) {
    const bool below = beam->IsBelow();
    int32_t start = static_cast<int32_t>(beam->GetStartPitch());
    int32_t end = static_cast<int32_t>(beam->GetEndPitch());
    for (const CStemChunk* stem : beam->GetStems()) {
      const int32_t furtherBars = std::max(0, stem->GetDurationCode() - kEighthCode);
      const int32_t reach = 3 * 256 + furtherBars * CCurvePainter::kBeamDistance;
      if (below) {
        const int32_t limit = static_cast<int32_t>(stem->GetBottomPitch()) * 256 - reach;
        start = std::min(start, limit);
        end = std::min(end, limit);
      } else {
        const int32_t limit = static_cast<int32_t>(stem->GetTopPitch()) * 256 + reach;
        start = std::max(start, limit);
        end = std::max(end, limit);
      }
    }
    if (start != static_cast<int32_t>(beam->GetStartPitch()))
      beam->SetStartPitchWithUndo(op, static_cast<uint32_t>(start));
    if (end != static_cast<int32_t>(beam->GetEndPitch()))
      beam->SetEndPitchWithUndo(op, static_cast<uint32_t>(end));
    beam->LayoutSegments();
  }
}

// Marks between and under the staves, and jump signs over the bar.
inline void AddCorpusFreeSymbols(COperationManager& op, CSystem& bar, CMeasure& measure, int staff,
                                 recogkit::CSeededRandom& random) {
  const auto pick = [&](const auto& table) {
    return table[static_cast<size_t>(random.Below(static_cast<int32_t>(std::size(table))))];
  };
  const auto addMark = [&](CMeasure& into, ChunkTag tag, int32_t kind, MeasurePos at,
                           uint32_t place) {
    const ObjectId id = op.NewObjectId();
    op.Apply(new COpSimpleMeasureChunkIns(&into, tag, kind, id, at));
    if (auto* mark = dynamic_cast<CMeasureSimplePosChunk*>(into.FindChunkById(id)))
      mark->SetPositionWord(place);
  };
  if (staff == 0 && random.Chance(kCorpusDynamicShare))
    addMark(measure, MakeTag("dyns"), pick(kCorpusDynamics), 0, kCorpusUnderStaff);
  // Pedal marks go under the lower staff of a grand staff, as piano music
  // prints them.
  if (staff == 0 && random.Chance(kCorpusPedalShare)) {
    CMeasure* lower = bar.GetMeasure(1);
    addMark(lower ? *lower : measure, MakeTag("pedl"), pick(kCorpusPedals), 0x4000,
            kCorpusUnderPedals);
  }
  if (staff == 0 && random.Chance(kCorpusJumpShare))
    if (CBarlineChunk* barline = bar.GetBarline(false))
      if (const ObjectId id = op.NewObjectId();
          op.Apply(new COpJumpSymbolIns(barline, id, pick(kCorpusJumps))))
        if (CJumpChunk* jump = barline->FindJump(id))
          jump->SetPlacement(kCorpusJumpPlace, kCorpusJumpOffset);
}

// Printed grace notes stand close before their chord however wide the bar
// spaces its beats: after the spacing each goes this many staff spaces
// (in eighths) before the chord it leads to.
inline constexpr int32_t kCorpusGraceLead = 12;

inline void SetGraceNotesBeforeTheirChords(CPart& part, COperationManager& op) {
  CSystemManager& m = *part.GetSystemManager();
  for (int bar = 0; bar < m.GetSystemCount(); ++bar)
    for (int staff = 0; staff < m.GetStaffCount(); ++staff) {
      CMeasure* measure = m.GetSystem(bar)->GetMeasure(staff);
      const int32_t width = measure ? measure->GetContentWidth() : 0;
      if (width <= 0) continue;
      const MeasurePos lead = static_cast<MeasurePos>(int64_t{measure->GetEffectiveLineDistance()} *
                                                      kCorpusGraceLead / 8 * kMeasureEnd / width);
      // Each grace note keeps after the chord before it.
      MeasurePos previous = 0;
      CVerticalEventChunk* grace = nullptr;
      for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(measure->GetChunks())) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (!event) continue;
        if (event->IsGrace()) {
          grace = event;
          continue;
        }
        if (grace && event->GetPosition() - lead > previous)
          grace->SetPositionWithUndo(op, event->GetPosition() - lead);
        grace = nullptr;
        previous = event->GetPosition();
      }
    }
}

// A sign on the barline that ends a line is drawn at the next line's
// start, where the offset that sets it before its barline puts it into the
// margin, over the brace: the corpus keeps its signs within the lines, on
// the first barline of such a bar (and drops one whose place is taken).
inline void KeepJumpSignsWithinTheLines(CPart& part, COperationManager& op) {
  const CPartPages* pages = GetPartPages(part);
  if (!pages) return;
  for (const std::vector<CSystem*>& line : pages->GetLineBars()) {
    if (line.size() < 2) continue;
    CBarlineChunk* end = line.back()->GetBarline(false);
    CBarlineChunk* start = line.back()->GetBarline(true);
    if (!end || !start) continue;
    for (CJumpChunk* jump : std::vector<CJumpChunk*>(end->GetJumps())) {
      const int32_t kind = jump->GetKind();
      const bool taken = !start->GetJumps().empty();
      op.Apply(new COpJumpSymbolDel(jump));
      if (taken) continue;
      if (const ObjectId id = op.NewObjectId(); op.Apply(new COpJumpSymbolIns(start, id, kind)))
        if (CJumpChunk* moved = start->FindJump(id))
          moved->SetPlacement(kCorpusJumpPlace, kCorpusJumpOffset);
    }
  }
}

// Arcs pages keep their heads from a ledger line below the staff to one
// above it, so that wedges and slurs have room around the staff.
inline constexpr int32_t kLowestArcsStep = -2;
inline constexpr int32_t kHighestArcsStep = 10;

// A triplet of eighths: three in the time of a quarter.
inline constexpr MeasurePos kTripletStep = 0xAAA;
inline constexpr MeasurePos kTripletLength = 0x2000;
// Bars of triplets (a length of 0 stands for a triplet) and quarters and
// halves.
inline constexpr TCorpusNote kTriplet{0, kEighthCode, 0};
inline const std::vector<std::vector<TCorpusNote>> kCorpusTripletRhythms{
    {kTriplet, kTriplet, kQuarterNote, kQuarterNote},
    {kHalfNote, kTriplet, kQuarterNote},
    {kQuarterNote, kTriplet, kHalfNote},
    {kTriplet, kQuarterNote, kTriplet, kQuarterNote},
    {kQuarterNote, kQuarterNote, kQuarterNote, kQuarterNote},
};

inline CStemChunk* AddCorpusChord(COperationManager& op, CMeasure& measure, MeasurePos at,
                                  int32_t code, const std::vector<int32_t>& steps) {
  CStemChunk* stem = AddChord(op, measure, at, 0, code, {});
  if (!stem) return nullptr;
  for (const int32_t step : steps) InsertNoteHeadWithUndo(op, stem, Own(step));
  stem->SetStemHeight((steps.front() + steps.back()) / 2 >= 4 ? -1792 : 1792);
  return stem;
}

// A bar of quarters and halves (and, with `triplets`, triplets of eighths
// under a tuplet each) within the arcs pages' range.
inline void FillCorpusArcsMeasure(COperationManager& op, CMeasure& measure,
                                  recogkit::CSeededRandom& random, double chordShare,
                                  bool triplets) {
  const std::vector<std::vector<TCorpusNote>>& rhythms =
      triplets ? kCorpusTripletRhythms : kCorpusRhythms;
  const std::vector<TCorpusNote>& rhythm =
      rhythms[static_cast<size_t>(random.Below(static_cast<int32_t>(rhythms.size())))];
  MeasurePos at = 0;
  for (const TCorpusNote& note : rhythm) {
    if (note.length > 0) {
      const std::vector<int32_t> steps =
          CorpusChord(random, chordShare, kLowestArcsStep, kHighestArcsStep);
      if (CStemChunk* stem = AddCorpusChord(op, measure, at, note.code, steps))
        stem->SetDots(note.dots);
      at += note.length;
      continue;
    }
    // Three eighths within a sixth, stems one way, under one tuplet. The
    // tuplet comes first: its start marker then stands before the first
    // chord at the same position, as the editor puts it.
    const int32_t low = random.Between(kLowestArcsStep, kHighestArcsStep - 5);
    CTupletChunkData* tuplet =
        CreateTupletWithUndo(op, &measure, at, &measure, at + 2 * kTripletStep + 1);
    std::vector<CStemChunk*> stems;
    for (int i = 0; i < 3; ++i)
      if (CStemChunk* stem = AddCorpusChord(op, measure, at + i * kTripletStep, kEighthCode,
                                            {random.Between(low, low + 5)}))
        stems.push_back(stem);
    const bool down = low + 2 >= 4;
    for (CStemChunk* stem : stems) stem->SetStemHeight(down ? -1792 : 1792);
    if (tuplet) {
      tuplet->SetRatio(3, 2, "3");
      tuplet->CollectCovered();
    }
    at += kTripletLength;
  }
}

// The chords of the staff with index `staff`, bar after bar.
inline std::vector<CStemChunk*> CorpusStaffStems(CSystemManager& m, int bars, int staff) {
  std::vector<CStemChunk*> stems;
  for (int bar = 0; bar < bars; ++bar) {
    std::vector<CVerticalEventChunk*> events;
    m.GetSystem(bar)->GetMeasure(staff)->CollectVerticalEvents(events);
    for (CVerticalEventChunk* event : events)
      if (auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0));
          stem && !stem->GetNotes().empty())
        stems.push_back(stem);
  }
  return stems;
}

// A spanner starts just before its first event and ends just after its last,
// as the editor puts it: a marker at the event's own position would stand
// after the event, and the spanner would leave it out.
inline MeasurePos SpanStartBefore(const CVerticalEventChunk& event) {
  return std::max<MeasurePos>(event.GetPosition() - 1, 0);
}
inline MeasurePos SpanEndAfter(const CVerticalEventChunk& event) {
  return std::min<MeasurePos>(event.GetPosition() + 1, kMeasureEnd);
}

inline constexpr uint32_t kCorpusMiddleLineStep = 0x8004;

// Slurs over 2 to 8 chords, above or below, and ties to the next chord
// (which takes the tied head when it has none at that step), along the
// staff; none of them share a chord.
inline void AddCorpusArcs(COperationManager& op, CSystemManager& m, int bars, int staff,
                          recogkit::CSeededRandom& random) {
  const std::vector<CStemChunk*> stems = CorpusStaffStems(m, bars, staff);
  for (size_t i = 0; i + 1 < stems.size();) {
    if (random.Chance(0.25)) {
      CNoteChunk* first = stems[i]->GetNotes().back();
      CNoteChunk* second = nullptr;
      for (CNoteChunk* head : stems[i + 1]->GetNotes())
        if (head->GetPitch() == first->GetPitch()) second = head;
      if (!second) second = InsertNoteHeadWithUndo(op, stems[i + 1], first->GetPitch());
      // As the editor's tie tool makes it: below the notes from a head on
      // the middle line or under it, above them from a higher one.
      if (second) first->TieToNextWithUndo(op, false, first->GetStep() <= kCorpusMiddleLineStep);
      i += 2;
    } else if (random.Chance(0.45)) {
      const size_t last = std::min(stems.size() - 1, i + static_cast<size_t>(random.Between(1, 7)));
      CSlurChunkData* slur =
          CreateSlurWithUndo(op, stems[i]->GetMeasure(), SpanStartBefore(*stems[i]->GetVe()),
                             stems[last]->GetMeasure(), SpanEndAfter(*stems[last]->GetVe()));
      if (slur) {
        slur->CollectCovered();
        slur->FlipWithUndo(op, random.Chance(0.5));
      }
      i = last + 1;
    } else {
      ++i;
    }
  }
}

// A crescendo or decrescendo under a bar of the staff now and then, from
// its first chord to its last.
inline void AddCorpusHairpins(COperationManager& op, CSystemManager& m, int bars, int staff,
                              recogkit::CSeededRandom& random) {
  // Three and a half spaces below the staff's bottom line: nearer to it
  // than to the staff below.
  constexpr uint32_t kBelowStaff = 0x8800000 - 7 * 256;
  for (int bar = 0; bar < bars; ++bar) {
    if (!random.Chance(0.4)) continue;
    CMeasure* measure = m.GetSystem(bar)->GetMeasure(staff);
    std::vector<CVerticalEventChunk*> events;
    measure->CollectVerticalEvents(events);
    if (events.size() < 2) continue;
    const int32_t kind =
        random.Chance(0.5) ? CDynamicsChunkData::kCrescendo : CDynamicsChunkData::kDiminuendo;
    if (CHairpinChunkData* hairpin =
            CreateHairpinWithUndo(op, measure, SpanStartBefore(*events.front()), measure,
                                  SpanEndAfter(*events.back()), kind))
      hairpin->SetBasePitch(kBelowStaff);
  }
}

// A first ending over one bar and a second over the next, every `period`
// bars.
inline void AddCorpusEndings(COperationManager& op, CSystemManager& m, int bars, int period = 8) {
  for (int bar = 3; bar + 1 < bars; bar += period) {
    m.GetSystem(bar - 1)->GetBarline(false)->SetEndingMaskWithUndo(op, 1);
    CBarlineChunk* between = m.GetSystem(bar)->GetBarline(false);
    between->SetEndingEndWithUndo(op, true);
    between->SetEndingMaskWithUndo(op, 2);
    m.GetSystem(bar + 1)->GetBarline(false)->SetEndingEndWithUndo(op, true);
  }
}

// An arpeggio before the chord of the event, reaching a step beyond its
// outer heads, joined to the one above when there is one; null when the
// event holds no chord.
inline CArpeggioChunk* AddCorpusArpeggio(COperationManager& op, CVerticalEventChunk* event,
                                         CArpeggioChunk* above) {
  auto* stem = event ? dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0)) : nullptr;
  if (!stem || stem->GetNotes().empty()) return nullptr;
  uint32_t lowest = 0xffffffff, highest = 0;
  for (const CNoteChunk* note : stem->GetNotes()) {
    lowest = std::min(lowest, note->GetPitch() & 0xffff);
    highest = std::max(highest, note->GetPitch() & 0xffff);
  }
  auto* arpeggio = new CArpeggioChunk(op.NewObjectId(), 0, CArpeggioChunk::kDefaultPlayStyle);
  arpeggio->AttachToVe(event);
  arpeggio->SetPitchRange(static_cast<int32_t>(highest + 1), static_cast<int32_t>(lowest - 1));
  if (above) above->ConnectTo(arpeggio, true);
  return arpeggio;
}

// Arpeggios before chords that span a fourth or more; a bar of a grand
// staff now and then opens with one over both staves.
inline void AddCorpusArpeggios(COperationManager& op, CSystemManager& m, int bars, int staves,
                               recogkit::CSeededRandom& random) {
  const auto span = [](CVerticalEventChunk* event) {
    auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0));
    int lowest = INT32_MAX, highest = INT32_MIN;
    for (const CNoteChunk* note : stem ? stem->GetNotes() : std::vector<CNoteChunk*>{}) {
      lowest = std::min(lowest, static_cast<int>(note->GetPitch() & 0xffff));
      highest = std::max(highest, static_cast<int>(note->GetPitch() & 0xffff));
    }
    return highest >= lowest ? highest - lowest : 0;
  };
  for (int bar = 0; bar < bars; ++bar) {
    std::vector<std::vector<CVerticalEventChunk*>> events(static_cast<size_t>(staves));
    for (int staff = 0; staff < staves; ++staff) {
      CMeasure& measure = *m.GetSystem(bar)->GetMeasure(staff);
      measure.CollectVerticalEvents(events[static_cast<size_t>(staff)]);
    }
    size_t first = 0;
    if (staves == 2 && !events[0].empty() && !events[1].empty() && random.Chance(0.3)) {
      AddCorpusArpeggio(op, events[1].front(), AddCorpusArpeggio(op, events[0].front(), nullptr));
      first = 1;
    }
    for (const std::vector<CVerticalEventChunk*>& staff : events)
      for (size_t i = first; i < staff.size(); ++i)
        if (span(staff[i]) >= 3 && random.Chance(0.5)) AddCorpusArpeggio(op, staff[i], nullptr);
  }
}

// The song page: the words of its two verses syllable by syllable, "-" where
// the word goes on; the chords named over its bars (root as the chord
// record keeps it, quality, suffix, bass) and drawn as diagrams (the low
// byte of each string: 0x10 an open string, 0x10 + n a dot in the n-th
// fret; a barre from the first string to the one given).
inline const std::vector<std::vector<std::string>> kCorpusVerses{
    {"Morn-", "ing",  "light", "is",   "on",  "the",  "hill", "and",    "the",   "riv-",
     "er",    "runs", "a-",    "way",  "un-", "der",  "the",  "bridge", "where", "we",
     "wait-", "ed",   "so",    "long", "for", "the",  "sum-", "mer",    "to",    "come",
     "and",   "the",  "bird-", "song", "to",  "fol-", "low",  "us",     "home"},
    {"Eve-",  "ning", "falls", "on",   "the",  "field", "and",   "the",  "lan-", "terns",
     "are",   "lit",  "in",    "the",  "win-", "dows",  "of",    "all",  "the",  "old",
     "hous-", "es",   "we",    "knew", "when", "the",   "days",  "were", "as",   "long",
     "as",    "the",  "shad-", "ows",  "of",   "oak",   "trees", "at",   "dusk"},
};
struct TCorpusChordName {
  uint8_t root, bass;
  const char* quality;
  const char* suffix;
};
inline constexpr TCorpusChordName kCorpusChordNames[] = {
    {1, 0, "", ""},
    {5, 0, "", "7"},
    {6, 0, "m", ""},
    {4, 6, "", ""},
    {2, 0, "m", "7"},
    {7 | CGuitarChunkData::kFlat, 0, "", ""},
    {3 | CGuitarChunkData::kFlat, 0, "maj", "7"},
    {5, 0, "", "sus4"},
};
struct TCorpusFrame {
  int strings;
  uint16_t values[6];
};
inline constexpr TCorpusFrame kCorpusFrames[] = {
    {6, {0x13, 0x12, 0x10, 0x10, 0x10, 0x13}},
    {6, {0x80 | (5 << 12), 0x13, 0x13, 0x12, 0, 0}},
    {4, {0x10, 0x10, 0x10, 0x13}},
    {5, {0x10, 0x12, 0x12, 0x12, 0x10}},
    {4, {0x80 | (3 << 12), 0x12, 0x13, 0}},
    {6, {0x10, 0x12, 0x12, 0x11, 0x10, 0x10}},
};
// Over the staff: chord names two spaces over the top line, diagrams whose
// last fret line is a space and a half over it, words three spaces over
// it; the lines of a song stand further apart for them and the verses.
inline constexpr uint32_t kCorpusChordNamePlace = 0x8800800 + 4 * 256;
inline constexpr uint32_t kCorpusFramePlace = 0x8800800 + 3 * 256;
inline constexpr uint32_t kCorpusWordPlace = 0x8800800 + 6 * 256;
inline constexpr int32_t kCorpusSongTopDistance = 3 * CMeasure::kDefaultTopDistance;
inline constexpr int32_t kCorpusSongBottomDistance = 2 * CMeasure::kDefaultBottomDistance;

inline void AddCorpusSong(CScore& score, COperationManager& op, CPart& part, int bars,
                          recogkit::CSeededRandom& random) {
  score.SetTitle("Evening Song");
  score.SetComposer("Words and music by M. Halvorsen");
  part.SetParam(CScorePageLayout::kPartShowTitle, 1);
  part.SetParam(CScorePageLayout::kPartShowComposer, 1);
  CSystemManager& m = *part.GetSystemManager();
  const auto pick = [&](const auto& table) {
    return table[static_cast<size_t>(random.Below(static_cast<int32_t>(std::size(table))))];
  };
  // The syllables of both verses, chord by chord; the last chord of every
  // fourth bar ends a phrase with an extender over the chord after it.
  const std::vector<CStemChunk*> stems = CorpusStaffStems(m, bars, 0);
  size_t next[2] = {0, 0};
  bool extended[2] = {false, false};
  for (size_t i = 0; i < stems.size(); ++i) {
    CVerticalEventChunk* event = stems[i]->GetVe();
    const CMeasure* measure = stems[i]->GetMeasure();
    const bool phraseEnd = i + 1 < stems.size() && stems[i + 1]->GetMeasure() != measure &&
                           measure->GetBar()->GetIndex() % 4 == 3;
    for (int verse = 0; verse < 2; ++verse) {
      // The chord under an extender sings the syllable before.
      if (std::exchange(extended[verse], false)) continue;
      const std::vector<std::string>& words = kCorpusVerses[static_cast<size_t>(verse)];
      std::string syllable = words[next[verse]++ % words.size()];
      char separator = ' ';
      if (syllable.back() == '-') syllable.pop_back(), separator = '-';
      if (phraseEnd && separator == ' ') separator = '_';
      event->SetLyric(TLyric(syllable, separator, 0), verse);
      if (separator == '_') {
        stems[i + 1]->GetVe()->SetLyric(TLyric("_", ' ', 0), verse);
        extended[verse] = true;
      }
    }
  }
  // Over every bar a chord name or a diagram, and now and then a word.
  const std::string words[] = {"", "dolce", "cresc.", "dim.", "rit.", "a tempo", "legato"};
  for (int bar = 0; bar < bars; ++bar) {
    CMeasure* measure = m.GetSystem(bar)->GetMeasure(0);
    const ObjectId id = op.NewObjectId();
    op.Apply(new COpGuitarChordChunkIns(measure, id, 0));
    if (auto* chord = dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(id))) {
      CGuitarChunkData record;
      if (bar % 3 == 2) {
        const TCorpusFrame& frame = pick(kCorpusFrames);
        record.stringsAndFrets = static_cast<uint8_t>(frame.strings * 16 + 5);
        for (int s = 0; s < frame.strings; ++s) record.strings[s] = frame.values[s];
        chord->SetDisplayMode(CGuitarChordChunk::kDiagramOnly);
        chord->SetPositionWord(kCorpusFramePlace);
      } else {
        const TCorpusChordName& name = pick(kCorpusChordNames);
        record.root = name.root;
        record.bass = name.bass;
        CGuitarChordChunk::SetText(record.quality, name.quality, sizeof record.quality);
        CGuitarChordChunk::SetText(record.suffix1, name.suffix, sizeof record.suffix1);
        chord->SetDisplayMode(CGuitarChordChunk::kNameOnly);
        chord->SetPositionWord(kCorpusChordNamePlace);
      }
      chord->SetChord(record);
    }
    // Words stand over the second half of a bar, clear of the chord.
    const std::string word = bar == 0 ? "Andante" : words[static_cast<size_t>(bar % 7)];
    if (bar % 2 == 1 || word.empty()) continue;
    const MeasurePos half = 0x4000;
    if (word == "Andante" || word == "a tempo") {
      const ObjectId wordId = op.NewObjectId();
      const int32_t kind = word == "Andante" ? 4 : 9;
      op.Apply(new COpSimpleMeasureChunkIns(measure, tags::kTempoWord, kind, wordId, half));
      if (auto* tempo = dynamic_cast<CMeasureSimplePosChunk*>(measure->FindChunkById(wordId)))
        tempo->SetPositionWord(kCorpusWordPlace);
    } else if (word == "cresc." || word == "dim.") {
      const int32_t kind = word == "cresc." ? 1 : 2;
      if (CCrescendoChunkData* spanner =
              CreateCrescendoWithUndo(op, measure, half, measure, 0x7000, kind))
        spanner->SetBasePitch(kCorpusWordPlace);
    } else if (word == "rit.") {
      if (CAccelerandoChunkData* spanner =
              CreateAccelerandoWithUndo(op, measure, half, measure, 0x7000, 9))
        spanner->SetBasePitch(kCorpusWordPlace);
    } else if (CTextChunk* text = InsertTextWithUndo(op, measure, half)) {
      TTextBlock block;
      block.lines = {word};
      text->SetTextBlock(block);
      text->SetPositionWord(kCorpusWordPlace);
    }
  }
  for (int bar = 0; bar < bars; ++bar) {
    CMeasure* measure = m.GetSystem(bar)->GetMeasure(0);
    measure->SetParam(CMeasure::kParamTopDistance, kCorpusSongTopDistance);
    measure->SetParam(CMeasure::kParamBottomDistance, kCorpusSongBottomDistance);
    measure->ComputeTiming(false);
  }
}

// The share of bars an ossia stands over, one bar at a time, and its
// staff's line distance: three quarters of the staff's, as ossias are
// printed smaller.
inline constexpr double kCorpusOssiaShare = 0.3;
inline constexpr int32_t kCorpusOssiaLineDistance = CMeasure::kDefaultLineDistance * 3 / 4;

// An ossia staff above staff 0 with a bar of notes of its own now and
// then, never in two neighbouring bars: each ossia stands apart.
inline void AddCorpusOssiaBars(COperationManager& op, CSystemManager& m, int bars,
                               double chordShare, recogkit::CSeededRandom& random) {
  m.InsertStaff(0, CStaff::kOssiaAbove, 0)->CreateMeasuresForAllBars();
  for (int bar = 1; bar < bars; ++bar) {
    if (!random.Chance(kCorpusOssiaShare)) continue;
    CMeasure& measure = *m.GetSystem(bar)->GetMeasure(0);
    FillCorpusMeasure(op, measure, random, chordShare, false, false, 0, false, false, true);
    measure.ComputeTiming(false);
    bar += 2;
  }
}

// Shows the ossia staff, small, over the bars that hold notes and nowhere
// else. The bars' spacing sets every staff's size, so this comes after it.
// Ossias stand over short passages: the bars are narrow, so that an ossia
// is much shorter than a line.
inline constexpr int32_t kCorpusOssiaBarWidth = 8000;
inline constexpr int32_t kCorpusOssiaBottomDistance = 0x200;
inline void ShowCorpusOssias(CPart& part, COperationManager& op) {
  CSystemManager& m = *part.GetSystemManager();
  for (int bar = 0; bar < m.GetSystemCount(); ++bar) {
    m.GetSystem(bar)->SetWidth(kCorpusOssiaBarWidth);
    CMeasure& measure = *m.GetSystem(bar)->GetMeasure(0);
    measure.SetParam(CMeasure::kParamLineDistance, kCorpusOssiaLineDistance);
    measure.SetParam(CMeasure::kParamBottomDistance, kCorpusOssiaBottomDistance);
    if (measure.GetChunks().empty()) continue;
    measure.SetShown(true);
    CreateOssiaWithUndo(op, &measure, 0, &measure, kMeasureEnd);
  }
  part.LayoutPages(false);
}

// Each tuplet's number stands where printed music puts it when no bracket
// is drawn: over the middle of its group's beam, half a space beyond it
// (or, for a beam within the staff, just outside the staff). The number
// is drawn at the middle of the tuplet's line, which runs from the start
// marker to a head and a half past the end marker, above the line's height
// or two spaces below it when that lies below the middle line; so the
// marker farther from the beam's middle moves, as a drag of its handle
// does, staying between the group and its neighbours.
// Heights from the beam's end: a number drawn above stands a step over its
// height, one below has its top about one and a half steps under it.
inline constexpr int32_t kCorpusNumberAbove = 0, kCorpusNumberBelow = 128;
inline constexpr int32_t kCorpusBottomLine = 0x8800000, kCorpusTopLine = 0x8800800;
inline void PlaceTupletNumbersAtTheirBeams(COperationManager& op, CStaff& staff) {
  for (CLongChunkData* spanner : staff.GetSpanners()) {
    auto* tuplet = dynamic_cast<CTupletChunkData*>(spanner);
    if (!tuplet || tuplet->GetCovered().empty() || !tuplet->GetFirstSegment()) continue;
    const auto* first = dynamic_cast<const CStemChunk*>(tuplet->GetCovered().front());
    const auto* last = dynamic_cast<const CStemChunk*>(tuplet->GetCovered().back());
    CLongChunkEnd* start = tuplet->GetStartMarker();
    CLongChunkEnd* end = tuplet->GetEndMarker();
    CMeasure* measure = start->GetMeasure();
    if (!first || !last || end->GetMeasure() != measure || measure->GetContentWidth() <= 0)
      continue;
    int32_t lowest = INT32_MAX, highest = INT32_MIN;
    for (const CDurationChunk* chunk : tuplet->GetCovered()) {
      lowest = std::min(lowest, chunk->GetBottomPosition());
      highest = std::max(highest, chunk->GetTopPosition());
    }
    const bool down = first->GetStemHeight() < 0;
    const int32_t height = down ? std::min(lowest, kCorpusBottomLine) + kCorpusNumberBelow
                                : std::max(highest, kCorpusTopLine) + kCorpusNumberAbove;
    tuplet->SetBracketPitch(0, static_cast<uint32_t>(height));
    tuplet->SetBracketPitch(1, static_cast<uint32_t>(height));

    MeasurePos before = 0, after = kMeasureEnd;
    std::vector<CVerticalEventChunk*> events;
    measure->CollectVerticalEvents(events);
    for (const CVerticalEventChunk* event : events) {
      const MeasurePos at = event->GetPosition();
      if (at < first->GetVe()->GetPosition()) before = std::max(before, at + 1);
      if (at > last->GetVe()->GetPosition()) after = std::min(after, at - 1);
    }
    const auto positionAt = [&](int64_t x) {
      return static_cast<MeasurePos>((x - measure->GetContentOffset()) * kMeasureEnd /
                                     measure->GetContentWidth());
    };
    const int32_t middle = (first->GetStemX(-1) + last->GetStemX(-1)) / 2;
    const int32_t space = measure->GetEffectiveLineDistance() > 0
                              ? measure->GetEffectiveLineDistance()
                              : measure->GetParam(CMeasure::kParamLineDistance);
    const int32_t tail = tuplet->GetEndHandleOffset(space);
    const int32_t shift = 2 * middle - (start->GetX() + end->GetX() + tail);
    if (shift < 0)
      start->SetPositionWithUndo(
          op, std::clamp(positionAt(start->GetX() + shift), before, start->GetPosition()));
    else
      end->SetPositionWithUndo(
          op, std::clamp(positionAt(end->GetX() + shift), end->GetPosition(), after));
    tuplet->RebuildSegments();
  }
}

inline void BuildCorpusScore(CScore& score, COperationManager& op,
                             const TCorpusScore& corpusScore) {
  recogkit::CSeededRandom random(corpusScore.seed);
  const int staves = corpusScore.grandStaff ? 2 : 1;
  CPart* part = AddPart(score, staves, corpusScore.bars);
  CSystemManager& m = *part->GetSystemManager();
  if (corpusScore.grandStaff) {
    constexpr uint32_t kBrace = CSystemLineLayout::kBraceGroup;
    CStaff& upper = *m.GetStaff(0);
    CStaff& lower = *m.GetStaff(1);
    upper.SetBracketing(upper.GetBracketing() | kBrace | kBrace * CSystemLineLayout::kGroupFirst);
    lower.SetBracketing(lower.GetBracketing() | kBrace | kBrace * CSystemLineLayout::kGroupLast);
  }
  for (int bar = 0; bar < corpusScore.bars; ++bar)
    for (int staff = 0; staff < staves; ++staff)
      m.GetSystem(bar)->GetMeasure(staff)->SetShown(true);
  for (int staff = 0; staff < staves; ++staff) {
    const int32_t clef = corpusScore.grandStaff
                             ? (staff == 0 ? CClefChunk::kTreble : CClefChunk::kBass)
                             : corpusScore.clef;
    AddClef(*m.GetSystem(0)->GetMeasure(staff), 0, clef);
  }
  m.GetSystem(0)->ChangeTimeSignature(op, corpusScore.times[0][0], corpusScore.times[0][1]);
  const int change = corpusScore.bars / 3;
  if (corpusScore.times[1][0] != corpusScore.times[0][0] ||
      corpusScore.times[1][1] != corpusScore.times[0][1])
    m.GetSystem(change)->ChangeTimeSignature(op, corpusScore.times[1][0], corpusScore.times[1][1]);
  for (int k = 0; k < 2; ++k) {
    const int32_t key = corpusScore.keys[k];
    if (k == 0 ? key == 0 : key == corpusScore.keys[0]) continue;
    const uint8_t kind = key < 0 ? CKeySignatureChunk::kFlats : CKeySignatureChunk::kSharps;
    for (int staff = 0; staff < staves; ++staff)
      m.GetSystem(k == 0 ? 0 : change)
          ->GetMeasure(staff)
          ->ChangeKeySignature(op, std::abs(key), kind, false);
  }
  // The bar that stands for four bars of rest stays empty.
  const int multiRest = corpusScore.freeSymbols ? corpusScore.bars / 2 : -1;
  if (multiRest >= 0) m.GetSystem(multiRest)->SetMeasureCount(4);
  for (int bar = 0; bar < corpusScore.bars; ++bar)
    for (int staff = 0; staff < staves; ++staff) {
      CMeasure& measure = *m.GetSystem(bar)->GetMeasure(staff);
      if (bar == multiRest) continue;
      if (corpusScore.arcs || corpusScore.triplets || corpusScore.song || corpusScore.endings)
        FillCorpusArcsMeasure(op, measure, random, corpusScore.chordShare, corpusScore.triplets);
      else
        FillCorpusMeasure(op, measure, random, corpusScore.chordShare,
                          corpusScore.beamed || corpusScore.flagged, corpusScore.rests,
                          corpusScore.accidentalShare, corpusScore.marks,
                          corpusScore.freeSymbols && staff == 0, corpusScore.wholeNotes);
      if (corpusScore.freeSymbols)
        AddCorpusFreeSymbols(op, *m.GetSystem(bar), measure, staff, random);
      measure.ComputeTiming(false);
      if (corpusScore.triplets) measure.AutoBeam(op);
      if (corpusScore.beamed) {
        measure.AutoBeam(op);
        ClearBeamBarsOfHeads(op, measure);
      }
    }
  if (corpusScore.arpeggios) AddCorpusArpeggios(op, m, corpusScore.bars, staves, random);
  if (corpusScore.song) AddCorpusSong(score, op, *part, corpusScore.bars, random);
  if (corpusScore.ossias)
    AddCorpusOssiaBars(op, m, corpusScore.bars, corpusScore.chordShare, random);
  SpaceBarsAsLaidOut(*part, op);
  if (corpusScore.tupletNumbers) {
    if (score.GetDocument())
      score.GetDocument()->GetOptions().SetPrefInt(opt::kTripletAngle,
                                                   CTupletChunkData::kLabelOnly);
    PlaceTupletNumbersAtTheirBeams(op, *m.GetStaff(0));
    part->LayoutPages(false);
  }
  // The arcs join chords where spacing put them: a bar's first chord
  // stands at position 0 before, where no marker can stand before it.
  if (corpusScore.arcs) {
    for (int staff = 0; staff < staves; ++staff)
      AddCorpusArcs(op, m, corpusScore.bars, staff, random);
    AddCorpusHairpins(op, m, corpusScore.bars, 0, random);
    AddCorpusEndings(op, m, corpusScore.bars);
    for (int bar = 0; bar < corpusScore.bars; ++bar)
      for (int staff = 0; staff < staves; ++staff)
        m.GetSystem(bar)->GetMeasure(staff)->ComputeTiming(false);
    part->LayoutPages(false);
  }
  if (corpusScore.endings) {
    AddCorpusEndings(op, m, corpusScore.bars, 4);
    part->LayoutPages(false);
  }
  if (corpusScore.ossias) ShowCorpusOssias(*part, op);
  if (corpusScore.freeSymbols) {
    SetGraceNotesBeforeTheirChords(*part, op);
    part->LayoutPages(false);
    KeepJumpSignsWithinTheLines(*part, op);
  }
}

// The file of the score, as the corpus keeps it: built in a document of its
// own, so that its ids do not depend on what was built before.
inline Bytes CorpusFileBytes(const TCorpusScore& corpusScore) {
  CTestDocument document;
  document.SetScore(std::make_unique<CScore>());
  COperationManager direct(&document, nullptr, &document.GetIdCounter());
  BuildCorpusScore(*document.GetScore(), direct, corpusScore);
  return SaveBytes(*document.GetScore());
}

}  // namespace nv::test
