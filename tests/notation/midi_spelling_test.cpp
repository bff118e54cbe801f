// Notating MIDI keys: the spelling table under key signatures, beam groups
// by time signature, heads inserted at a time of the bar, and a tied chain
// given a new sounding key with the heads around it kept sounding.
#include "notation/midi_spelling.h"

#include <gtest/gtest.h>

#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"

namespace {

using nv::test::AddChord;
namespace acc = accidentals;

constexpr uint8_t kFlats = 0x20;
constexpr uint8_t kSharps = 0x80;
enum Letter { C, D, E, F, G, A, B };

TEST(SpellMidiKey, SpellsByKeySignature) {
  struct Case {
    int32_t key;
    uint8_t kind;
    int32_t count;
    TSpelledKey expected;
  };
  const Case cases[] = {
      {61, kFlats, 1, {5, C, 0x80}},    // one flat: C sharp
      {61, kSharps, 0, {5, D, 0x20}},   // C major: D flat
      {60, 0, 0, {5, C, 0}},            // middle C
      {60, kSharps, 7, {4, B, 0x80}},   // B sharp sounds C in the octave above its B
      {59, kFlats, 7, {5, C, 0x20}},    // C flat sounds B in the octave below its C
      {60, kFlats, 7, {5, D, 0x30}},    // D double flat
      {62, kSharps, 6, {5, C, 0xC0}},   // C double sharp
      {67, kSharps, 5, {5, F, 0xC0}},   // F double sharp
      {69, kFlats, 4, {5, B, 0x30}},    // B double flat
      {66, kFlats, 2, {5, F, 0x80}},    // F sharp in B-flat major
      {70, kSharps, 2, {5, A, 0x80}},   // A sharp in D major
      {64, kFlats, 6, {5, F, 0x20}},    // F flat in six flats
      {65, kSharps, 3, {5, E, 0x80}},   // E sharp in A major
      {61, 0x10, 3, {5, D, 0x20}},      // another kind: column 0
      {61, kSharps, 12, {5, C, 0x80}},  // counts beyond 7 use 7
      {-5, 0, 0, {0, C, 0}},            // keys limited to 0..127
  };
  for (const Case& c : cases)
    EXPECT_EQ(SpellMidiKey(c.key, c.kind, c.count), c.expected)
        << "key " << c.key << " kind " << int{c.kind} << " count " << c.count;
}

TEST(SpellMidiKey, BeamGroupBeats) {
  struct Case {
    int32_t numerator, denominator, beats;
  };
  const Case cases[] = {
      {3, 2, 1}, {2, 4, 1}, {3, 4, 1},  {4, 4, 1}, {6, 4, 3}, {5, 4, 2}, {3, 8, 3},
      {6, 8, 3}, {9, 8, 3}, {12, 8, 3}, {4, 8, 2}, {8, 8, 2}, {7, 8, 3}, {5, 16, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetBeamGroupBeats(c.numerator, c.denominator), c.beats)
        << c.numerator << "/" << c.denominator;
}

class MidiNoteInsert : public nv::test::ScoreTest {
 public:
  MidiNoteInsert() {
    CPart* part = nv::test::AddPart(score(), 1, 2);
    first = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    second = first->GetNextMeasure();
    nv::test::AddClef(*first, 0, CClefChunk::kTreble);
  }
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CMeasure* first = nullptr;
  CMeasure* second = nullptr;
};

TEST_F(MidiNoteInsert, HeadsJoinMatchingStemsAndRefuseOthers) {
  // A dotted quarter (192/512) on the second beat.
  CNoteChunk* c = first->InsertNoteAtTime(direct, 60, 0.25, 192, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetSoundingKey(), 60);
  EXPECT_EQ(c->GetStem()->GetDurationCode(), 4);
  EXPECT_EQ(c->GetStem()->GetDots(), 1);
  // A second key of the same value joins the stem.
  CNoteChunk* e = first->InsertNoteAtTime(direct, 64, 0.25, 192, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetStem(), c->GetStem());
  // Another value in the same voice and time is refused; another voice is
  // free.
  EXPECT_EQ(first->InsertNoteAtTime(direct, 67, 0.25, 128, 0), nullptr);
  CNoteChunk* g = first->InsertNoteAtTime(direct, 67, 0.25, 128, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetVe(), c->GetVe());
  // A rest in the slot refuses a note.
  ASSERT_NE(first->InsertRestAtTime(direct, 0.75, 128, 0), nullptr);
  EXPECT_EQ(first->InsertNoteAtTime(direct, 60, 0.75, 128, 0), nullptr);
  // A length without any value bit is a quarter.
  CNoteChunk* h = first->InsertNoteAtTime(direct, 61, 0.5, 3, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetStem()->GetDurationCode(), 4);
  EXPECT_EQ(h->GetAccidental(), acc::kFlat);  // D flat in C
  EXPECT_EQ(h->GetSoundingKey(), 61);
}

TEST_F(MidiNoteInsert, TiedChainAcrossBarIsRespelledWithNeighboursKept) {
  // C at the end of bar 1 tied to C at the start of bar 2, then a D later
  // in bar 2 without accidental.
  CStemChunk* tail = AddChord(direct, *first, 0x6000, 0, 4, {{-2}});
  CStemChunk* head = AddChord(direct, *second, 0x1000, 0, 4, {{-2}});
  CStemChunk* d = AddChord(direct, *second, 0x3000, 0, 4, {{-1}});
  CStemChunk* dFlat = AddChord(direct, *second, 0x5000, 0, 4, {{-1, acc::kFlat}});
  nv::test::AddTie(direct, tail->GetNotes()[0], head->GetNotes()[0]);
  ASSERT_EQ(d->GetNotes()[0]->GetSoundingKey(), 62);

  tail->GetNotes()[0]->SetSoundingPitch(61, direct);

  // Both heads of the chain are D flat, each with its sign (the bar line
  // clears the first).
  for (CStemChunk* stem : {tail, head}) {
    const CNoteChunk* note = stem->GetNotes()[0];
    EXPECT_EQ(note->GetSoundingKey(), 61);
    EXPECT_EQ(note->GetPitch(), nv::test::Own(-1));
    EXPECT_EQ(note->GetAccidental(), acc::kFlat);
  }
  // The D after it would now sound D flat: it gets a natural. The D flat
  // after that still sounds D flat.
  EXPECT_EQ(d->GetNotes()[0]->GetSoundingKey(), 62);
  EXPECT_EQ(d->GetNotes()[0]->GetAccidental(), acc::kNatural);
  EXPECT_EQ(dFlat->GetNotes()[0]->GetSoundingKey(), 61);
}

}  // namespace
