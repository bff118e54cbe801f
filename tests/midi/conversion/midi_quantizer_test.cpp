// The quantiser: rounding by mode, starts with ends or durations, tie chains
// moved as one, marked-only, uniform chords and tuplet groups, directly and
// as undoable edits. Bars of 480 ticks (4/4, division 120).
#include "midi/conversion/midi_quantizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "midi/model/midi_test_document.h"

using nv::test::ChainOf;
using nv::test::CMidiTestDocument;
using nv::test::Piece;

namespace {

constexpr int32_t kShorten = CMidiQuantizer::kShorten;
constexpr int32_t kLengthen = CMidiQuantizer::kLengthen;
constexpr int32_t kJustify = CMidiQuantizer::kJustify;

// Takes only the head of each tie chain, so a note split at a bar line counts once. The order is
// that of the measures and of the events in them.
std::vector<CMidiNote*> NotesOf(const CMidiTrack& track) {
  std::vector<CMidiNote*> notes;
  for (CMidiMeasure* m = track.GetFirstMeasure(); m; m = m->GetNextMeasure())
    for (CMidiTrackEvent* event : m->GetEvents())
      if (auto* note = dynamic_cast<CMidiNote*>(event); note && !note->GetTiePrev())
        notes.push_back(note);
  return notes;
}

// A whole note in ticks from the start of the piece, with the lengths of its tied pieces added up.
struct TSpan {
  int32_t start;
  int32_t length;
  bool operator==(const TSpan&) const = default;
};
// Found by googletest through argument-dependent lookup, so that a failed comparison prints spans
// such as [420 +120] instead of raw bytes.
void PrintTo(const TSpan& s, std::ostream* os) {
  *os << "[" << s.start << " +" << s.length << "]";
}

std::vector<TSpan> SpansOf(const CMidiTrack& track) {
  std::vector<TSpan> spans;
  for (CMidiNote* note : NotesOf(track))
    spans.push_back({note->GetAbsoluteTime(), note->GetTotalDuration()});
  return spans;
}

TEST(MidiQuantizerRounding, RoundsByMode) {
  struct Case {
    int32_t mode, value, grid, expected;
  };
  // Justify goes to the nearest line and sends an exact half down: 60 gives 0, 61 gives 120.
  // Shorten rounds down and lengthen rounds up, but a value already on the grid, such as 240,
  // stays there.
  const Case cases[] = {
      {kJustify, 60, 120, 0},     {kJustify, 61, 120, 120},   {kJustify, 130, 120, 120},
      {kJustify, 190, 120, 240},  {kShorten, 130, 120, 120},  {kShorten, 190, 120, 120},
      {kLengthen, 130, 120, 240}, {kLengthen, 190, 120, 240}, {kLengthen, 240, 120, 240},
      {kJustify, 59, 0, 59},  // no grid: unchanged
  };
  for (const Case& c : cases) {
    CMidiQuantizer quantizer;
    quantizer.mode = c.mode;
    EXPECT_EQ(quantizer.RoundToGrid(c.value, c.grid), c.expected)
        << "mode " << c.mode << " value " << c.value << " grid " << c.grid;
  }
}

// Every case runs directly and through an operation manager.
class MidiQuantizerEdit : public testing::TestWithParam<bool> {
 protected:
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* track = doc.AddTrack(part);

  CMidiQuantizer Quantizer(int32_t mode) {
    CMidiQuantizer quantizer;
    quantizer.mode = mode;
    quantizer.tolerance = 40;
    // Without a manager the quantiser changes the model directly; with one the same edit has to go
    // through undoable operations and give the same result.
    if (GetParam()) quantizer.manager = &doc.manager();
    return quantizer;
  }
  // The undoable variant needs an open operation around the edit, so Begin and End enclose it. The
  // direct variant calls it bare.
  void Run(const std::function<void()>& edit) {
    if (!GetParam()) return edit();
    doc.manager().Begin(0);
    edit();
    doc.manager().End();
  }
};

TEST_P(MidiQuantizerEdit, NoteOnNoteOffSnapsStartsAndEnds) {
  struct Case {
    int32_t start, length;
    std::optional<TSpan> expected;  // none: deleted
  };
  // Start and end are rounded separately, and a note whose ends meet is deleted. 100 +30 runs to
  // 130, and both go to 120, so nothing is left. 61 +120 runs to 181, which gives 120 and 240. In
  // 60 +120 both 60 and 180 are exact halves and go down, to 0 and 120.
  const Case cases[] = {
      {50, 120, TSpan{0, 120}},   {100, 30, std::nullopt}, {60, 120, TSpan{0, 120}},
      {61, 120, TSpan{120, 120}}, {470, 10, std::nullopt}, {500, 100, TSpan{480, 120}},
  };
  for (const Case& c : cases) {
    CMidiTestDocument local;
    CMidiTrack* t = local.AddTrack(local.AddPart(2));
    local.AddNote(t, c.start, c.length);
    CMidiQuantizer quantizer;
    if (GetParam()) quantizer.manager = &local.manager();
    if (GetParam()) local.manager().Begin(0);
    quantizer.QuantizeNoteOnNoteOff(local.midi(), 120, 120);
    if (GetParam()) local.manager().End();
    const std::vector<TSpan> expected =
        c.expected ? std::vector<TSpan>{*c.expected} : std::vector<TSpan>{};
    EXPECT_EQ(SpansOf(*t), expected) << "note " << c.start << " +" << c.length;
  }
}

TEST_P(MidiQuantizerEdit, NoteOnDurationRoundsLengthsByMode) {
  struct Case {
    int32_t mode, length, expected;
  };
  // The mode governs only the length here. The start at 10 goes to 0 even when lengthening, which
  // would take it to 120 if the mode applied to it.
  const Case cases[] = {
      {kShorten, 130, 120}, {kLengthen, 130, 240}, {kJustify, 130, 120},
      {kShorten, 190, 120}, {kLengthen, 190, 240}, {kJustify, 190, 240},
  };
  for (const Case& c : cases) {
    CMidiTestDocument local;
    CMidiTrack* t = local.AddTrack(local.AddPart(1));
    local.AddNote(t, 10, c.length);
    CMidiQuantizer quantizer;
    quantizer.mode = c.mode;
    if (GetParam()) quantizer.manager = &local.manager();
    if (GetParam()) local.manager().Begin(0);
    quantizer.QuantizeTrack(*t, 120, 120);
    if (GetParam()) local.manager().End();
    EXPECT_EQ(SpansOf(*t), (std::vector<TSpan>{{0, c.expected}}))
        << "mode " << c.mode << " length " << c.length;
  }
}

TEST_P(MidiQuantizerEdit, TieChainMovesAsOneNote) {
  // 430..530 crosses the bar line at 480: two pieces.
  CMidiNote* note = doc.AddNote(track, 430, 100);
  // The test means nothing unless the note really is split, so it stops here if there is just one
  // piece.
  ASSERT_EQ(ChainOf(note).size(), 2u);
  CMidiQuantizer quantizer = Quantizer(kJustify);
  Run([&] { quantizer.QuantizeNoteOnNoteOff(doc.midi(), 60, 60); });
  // 430 -> 420, end 530 -> 540: the continuation was not snapped on its own.
  EXPECT_EQ(ChainOf(note), (std::vector<Piece>{{0, 420, 60}, {1, 0, 60}}));
  // The same note seen as a whole: 60 ticks before the bar line and 60 after it.
  EXPECT_EQ(SpansOf(*track), (std::vector<TSpan>{{420, 120}}));
}

TEST_P(MidiQuantizerEdit, MarkedOnlyLeavesUnmarkedNotes) {
  CMidiNote* marked = doc.AddNote(track, 50, 100, 60);
  doc.AddNote(track, 70, 100, 64);
  marked->Mark();
  CMidiQuantizer quantizer = Quantizer(kJustify);
  quantizer.markedOnly = true;
  Run([&] { quantizer.QuantizeNoteOnNoteOff(doc.midi(), 120, 120); });
  // The marked note 50..150 becomes 0..120. Had the other been quantised too, both its ends, 70
  // and 170, would go to 120 and it would vanish, so a leak in the filter can't go unnoticed.
  EXPECT_EQ(SpansOf(*track), (std::vector<TSpan>{{0, 120}, {70, 100}}));
}

TEST_P(MidiQuantizerEdit, UniformChordsByModeAndCutAtNextChord) {
  struct Case {
    int32_t mode;
    bool nextChord;  // a chord 150 ticks later
    int32_t expected;
  };
  // The chord's lengths are 100, 200 and 300, so the modes give the shortest, the longest and 200.
  // A following chord at 150 caps the result, which changes 300 and 200 but not 100.
  const Case cases[] = {
      {kShorten, false, 100}, {kLengthen, false, 300}, {kJustify, false, 200},
      {kShorten, true, 100},  {kLengthen, true, 150},  {kJustify, true, 150},
  };
  for (const Case& c : cases) {
    CMidiTestDocument local;
    CMidiTrack* t = local.AddTrack(local.AddPart(1));
    local.AddNote(t, 0, 100, 60);
    local.AddNote(t, 0, 200, 64);
    local.AddNote(t, 0, 300, 67);
    if (c.nextChord) local.AddNote(t, 150, 60, 72);
    CMidiQuantizer quantizer;
    quantizer.mode = c.mode;
    if (GetParam()) quantizer.manager = &local.manager();
    if (GetParam()) local.manager().Begin(0);
    quantizer.MakeChordsUniform(local.midi(), true);
    if (GetParam()) local.manager().End();
    // The three chord notes come first and share one length; the later chord must keep its own 60
    // ticks.
    std::vector<TSpan> expected(3, TSpan{0, c.expected});
    if (c.nextChord) expected.push_back({150, 60});
    EXPECT_EQ(SpansOf(*t), expected) << "mode " << c.mode << " next chord " << c.nextChord;
  }
}

TEST_P(MidiQuantizerEdit, TupletGroupsAreLeftAlone) {
  // Eighth triplets on the second beat, then a quarter note on the fourth.
  for (int32_t i = 0; i < 3; ++i) doc.AddNote(track, 120 + i * 40, 40, 60 + i);
  doc.AddNote(track, 365, 110, 70);
  CMidiQuantizer quantizer = Quantizer(kJustify);
  quantizer.tolerance = 20;
  quantizer.tuplets = true;
  Run([&] { quantizer.QuantizeNoteOnNoteOff(doc.midi(), 60, 60); });
  // The quarter is no member of the group: it is quantised.
  EXPECT_EQ(SpansOf(*track), (std::vector<TSpan>{{120, 40}, {160, 40}, {200, 40}, {360, 120}}));

  // Without the flag the triplets are snapped to eighths.
  quantizer.tuplets = false;
  // Runs on the result of the first pass, where the triplets are still untouched. 120..160 becomes
  // 120..180, 160..200 shrinks to nothing at 180 and is deleted, and 200..240 becomes 180..240.
  // That is why two notes remain of three.
  Run([&] { quantizer.QuantizeNoteOnNoteOff(doc.midi(), 60, 60); });
  EXPECT_EQ(SpansOf(*track), (std::vector<TSpan>{{120, 60}, {180, 60}, {360, 120}}));
}

TEST_P(MidiQuantizerEdit, PlainValuesAreNoTupletGroup) {
  // Eighths a tick short, as notation programs write them, and one played
  // late: with the grid's tolerance of a third every run of them "closed"
  // a group, and the late one was left where it was.
  for (int32_t i = 0; i < 3; ++i) doc.AddNote(track, i * 60, 59, 60 + i);
  doc.AddNote(track, 185, 55, 70);
  CMidiQuantizer quantizer = Quantizer(kJustify);
  quantizer.tolerance = 20;
  quantizer.tuplets = true;
  Run([&] { quantizer.QuantizeNoteOnNoteOff(doc.midi(), 60, 60); });
  // Ends at 59, 119 and 179 go up by one tick, and the late note 185..240 starts at 180. Were it
  // taken for part of a group, it would still start at 185.
  EXPECT_EQ(SpansOf(*track), (std::vector<TSpan>{{0, 60}, {60, 60}, {120, 60}, {180, 60}}));
}

// Bool() yields false and true, so each TEST_P above runs twice; the lambda turns the value into a
// readable suffix of the test name.
INSTANTIATE_TEST_SUITE_P(DirectAndUndoable, MidiQuantizerEdit, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Undoable" : "Direct";
                         });

TEST(MidiQuantizerUndo, QuantisingIsOneUndoStep) {
  CMidiTestDocument doc;
  CMidiTrack* track = doc.AddTrack(doc.AddPart(2));
  // On the grid of 120 the first note moves to 0..120. The second, which is split at the bar line,
  // and the third both shrink to nothing, so undo has to bring back a moved note, a deleted tie
  // chain and a deleted single note.
  doc.AddNote(track, 50, 120, 60);
  doc.AddNote(track, 430, 100, 64);
  doc.AddNote(track, 100, 30, 67);
  CMidiQuantizer quantizer;
  quantizer.manager = &doc.manager();
  nv::test::ExpectUndoRedoRestores(doc,
                                   [&] { quantizer.QuantizeNoteOnNoteOff(doc.midi(), 120, 120); });
}

TEST(MidiQuantizerGrid, ScaledDurationTicks) {
  CMidiTestDocument doc;  // division 120
  struct Case {
    int32_t numerator, denominator, code, dots, quotient, remainder;
  };
  // Each code halves the one before, with 4 as the quarter of 120 ticks. The plain value is cut to
  // whole ticks before it is scaled: a 1/128 is 3.75, taken as 3, and 3 x 2/3 leaves 2 with no
  // remainder.
  const Case cases[] = {
      {1, 1, 4, 0, 120, 0},  // quarter
      {2, 3, 5, 0, 40, 0},   // eighth triplet
      {1, 1, 4, 1, 180, 0},  // dotted quarter
      {2, 3, 9, 0, 2, 0},    // 1/128 triplet: 3 x 2/3
      {2, 3, 7, 0, 10, 0},   // 1/32 triplet
  };
  for (const Case& c : cases) {
    const TScaledTicks ticks =
        ScaledDurationTicks(doc.midi(), c.numerator, c.denominator, c.code, c.dots);
    EXPECT_EQ(ticks.quotient, c.quotient) << "code " << c.code;
    EXPECT_EQ(ticks.remainder, c.remainder) << "code " << c.code;
  }
}

}  // namespace
