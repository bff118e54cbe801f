// Vertical events, stems, note heads and rests: their records saved,
// loaded and saved again, the version gates of the stem's body, and what a
// damaged file may do to the owners.
#include <gtest/gtest.h>

#include "history/stem_operations.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "vazfile/chunk_factory.h"
#include "vazfile/vaz_versions.h"

namespace {

using nv::test::AddChord;
using nv::test::AddRest;
using nv::test::Bytes;
using nv::test::Own;

// The events of the first bar of a score's first part, in order.
std::vector<CVerticalEventChunk*> FirstMeasureEvents(const CScore& score) {
  std::vector<CVerticalEventChunk*> events;
  score.GetParts()[0]->GetSystemManager()->GetSystem(0)->GetMeasure(0)->CollectVerticalEvents(
      events);
  return events;
}

class NoteChunks : public nv::test::ScoreTest {
 public:
  NoteChunks() {
    part = nv::test::AddPart(score(), 2, 2);
    nv::test::NameStaves(score());
    measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  }
  CMeasure& MeasureAt(int bar, int staff) {
    return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  COperationManager& manager() { return direct; }

  // Edits without history: made at once, recorded nowhere.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CPart* part = nullptr;
  CMeasure* measure = nullptr;
};

// Fills the first bars with a bit of everything the records hold.
void BuildMusic(COperationManager& m, CMeasure& first, CMeasure& second, CMeasure& below) {
  CStemChunk* chord = AddChord(
      m, first, 0x1000, 0, 4,
      {{0, accidentals::kSharp}, {2}, {4, accidentals::kFlat | accidentals::kParentheses}});
  chord->SetDotsWithUndo(m, 1, false);
  chord->SetStemHeight(-2048);
  TStemArticulations marks = chord->GetArticulations();
  marks[TStemArticulations::kStaccato] = -1;
  marks[TStemArticulations::kSforzato] = 2;
  marks[TStemArticulations::kOrnamentAbove] = 3;
  marks[TStemArticulations::kOrnamentBelow] = 1;
  chord->SetArticulations(marks);
  chord->SetProperty(CStemChunk::kPropHalfBeam, 0);
  chord->GetNotes()[1]->SetVelocity(100);
  chord->GetNotes()[1]->SetHeadStyle(CNoteChunk::kStyleX);
  CRecogRect rect;
  rect.Assign(2, 10, 20, 30, 40);
  chord->GetNotes()[0]->SetRecogRect(rect);
  CStemChunk* lower = AddChord(m, first, 0x1000, 2, 5, {{-3, accidentals::kNatural}});
  lower->SetPermanentVoice(2);
  CRestChunk* rest = AddRest(m, first, 0x5000, 1, 3);
  rest->SetBasePitch(Own(6));
  rest->SetFermata(CDurationChunk::kFermataAbove);
  rest->SetDots(2);
  rest->SetHidden(true);
  CVerticalEventChunk* grace = InsertVeWithUndo(m, &second, 0x800);
  grace->SetGrace(true);
  grace->SetLyrics({TLyric("la", '-', 0), TLyric(), TLyric("lo", '_', 1)});
  CStemChunk* graceStem = InsertStemWithUndo(m, grace, 0, 6);
  InsertNoteHeadWithUndo(m, graceStem, Own(7));
  AddChord(m, second, 0x4000, 3, 2,
           {{1, accidentals::kDoubleSharp}, {2, accidentals::kDoubleFlat}});
  AddRest(m, below, 0, 0, 2);
}

TEST_F(NoteChunks, NotesChordsAndRestsAreSavedLoadedAndSavedAgainUnchanged) {
  BuildMusic(manager(), *measure, MeasureAt(1, 0), MeasureAt(0, 1));
  const Bytes saved = nv::test::SaveBytes(score());
  const Bytes once = nv::test::Resave<nv::test::CTestDocument>(saved);
  ASSERT_FALSE(once.empty());
  EXPECT_EQ(once.size(), saved.size());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(once), once), "");

  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, saved);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->GetUnreadRecords().empty());
  const CSystemManager& m = *loaded->GetParts()[0]->GetSystemManager();
  const CMeasure& first = *m.GetSystem(0)->GetMeasure(0);
  std::vector<CVerticalEventChunk*> events;
  first.CollectVerticalEvents(events);
  ASSERT_EQ(events.size(), 2u);
  const auto* chord = dynamic_cast<const CStemChunk*>(events[0]->GetVoiceChunk(0));
  ASSERT_NE(chord, nullptr);
  ASSERT_EQ(chord->GetNoteCount(), 3);
  EXPECT_EQ(chord->GetBottomPitch(), Own(0));
  EXPECT_EQ(chord->GetTopPitch(), Own(4));
  EXPECT_EQ(chord->GetNotes()[0]->GetAccidental(), accidentals::kSharp);
  EXPECT_EQ(chord->GetNotes()[2]->GetAccidental(), accidentals::kFlat | accidentals::kParentheses);
  EXPECT_EQ(chord->GetNotes()[1]->GetHeadStyle(), CNoteChunk::kStyleX);
  EXPECT_EQ(chord->GetNotes()[1]->GetVelocity(), 100);
  EXPECT_EQ(chord->GetNotes()[0]->GetRecogRect().page, 2);
  EXPECT_EQ(chord->GetStoredHeight(), -2048);
  EXPECT_EQ(chord->GetDots(), 1);
  EXPECT_EQ(chord->GetHalfBeamDirection(), 0);
  EXPECT_EQ(chord->GetArticulations()[TStemArticulations::kSforzato], 2);
  EXPECT_EQ(chord->GetArticulations()[TStemArticulations::kOrnamentAbove], 3);
  EXPECT_EQ(chord->GetVe(), events[0]);
  EXPECT_EQ(chord->GetNotes()[0]->GetStem(), chord);
  const CDurationChunk* second = events[0]->GetVoiceChunk(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetPermanentVoice(), 2);
  const auto* rest = dynamic_cast<const CRestChunk*>(events[1]->GetVoiceChunk(1));
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->GetBasePitch(), Own(6));
  EXPECT_TRUE(rest->IsHidden());
  EXPECT_EQ(rest->GetDots(), 2);
  std::vector<CVerticalEventChunk*> secondBar;
  m.GetSystem(1)->GetMeasure(0)->CollectVerticalEvents(secondBar);
  ASSERT_EQ(secondBar.size(), 2u);
  EXPECT_TRUE(secondBar[0]->IsGrace());
  ASSERT_EQ(secondBar[0]->GetLyrics().size(), 3u);
  EXPECT_EQ(secondBar[0]->GetLyrics()[2], TLyric("lo", '_', 1));
  EXPECT_TRUE(secondBar[0]->GetLyrics()[1].empty);
}

// The stem's body as files of each version hold it: bytes the version
// lacks keep their defaults.
TEST(StemBody, VersionGates) {
  struct Case {
    uint16_t version;
    bool sforzato;
    bool ornaments;
    bool halfBeam;
  };
  const Case cases[] = {
      {512, false, false, false}, {513, true, false, false}, {517, true, true, false},
      {518, true, true, false},   {519, true, true, true},   {vaz::kCurrent, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CVazWriter w;
    CStemChunk proto(1, 4);
    proto.CDurationChunk::WriteBody(w);
    for (int i = 0; i < 9; ++i) w.WriteU8(static_cast<uint8_t>(i == 0 ? 0xFF : i == 8 ? 0xFE : 0));
    if (c.sforzato) w.WriteU8(1);
    w.WriteU8(20);    // accent strength
    w.WriteU8(60);    // staccato length
    w.WriteU8(0x85);  // tenuto length, "Don't use"
    if (c.ornaments) {
      w.WriteU8(2);
      w.WriteU8(3);
    }
    w.WriteI32(-1000);
    if (c.halfBeam) w.WriteU8(0);
    w.WriteIdList({77, 78});
    w.WriteIdList({});
    const size_t length = w.Bytes().size();
    CVazReader reader(w, nullptr);
    reader.SetVersion(c.version);
    CStemChunk stem(2, 4);
    stem.ReadBody(reader);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.GetPosition(), length);
    const TStemArticulations& a = stem.GetArticulations();
    EXPECT_EQ(a[TStemArticulations::kStaccato], -1);
    EXPECT_EQ(a[TStemArticulations::kBowing], -2);
    EXPECT_EQ(a[TStemArticulations::kSforzato], c.sforzato ? 1 : 0);
    EXPECT_EQ(a[TStemArticulations::kAccentStrength], 20);
    EXPECT_EQ(a[TStemArticulations::kStaccatoLength], 60);
    EXPECT_EQ(static_cast<uint8_t>(a[TStemArticulations::kTenutoLength]), 0x85);
    EXPECT_EQ(a[TStemArticulations::kOrnamentAbove], c.ornaments ? 2 : 0);
    EXPECT_EQ(a[TStemArticulations::kOrnamentBelow], c.ornaments ? 3 : 0);
    EXPECT_EQ(stem.GetStoredHeight(), -1000);
    EXPECT_EQ(stem.GetHalfBeamDirection(), c.halfBeam ? 0 : 1);
    EXPECT_EQ(stem.ReferenceGroups()[CStemChunk::kNoteGroup], (std::vector<ObjectId>{77, 78}));
  }
}

// Damaged files: an event without voices goes, a head that two stems list
// stays with the one its own record names.
TEST_F(NoteChunks, ALoadLeavesEveryVoiceAndHeadWithOneOwner) {
  CStemChunk* a = AddChord(manager(), *measure, 0x1000, 0, 4, {{0}, {2}});
  CStemChunk* b = AddChord(manager(), *measure, 0x3000, 0, 4, {{4}});
  InsertVeWithUndo(manager(), measure, 0x6000);  // stays empty
  Bytes bytes = nv::test::SaveBytes(score());
  // The second stem's note list names the first stem's lowest head.
  auto patch = [&bytes](ObjectId from, ObjectId to, size_t after) {
    for (size_t i = after; i + 4 <= bytes.size(); ++i) {
      const ObjectId at = (ObjectId{bytes[i]} << 24) | (ObjectId{bytes[i + 1]} << 16) |
                          (ObjectId{bytes[i + 2]} << 8) | bytes[i + 3];
      if (at != from) continue;
      bytes[i] = static_cast<uint8_t>(to >> 24), bytes[i + 1] = static_cast<uint8_t>(to >> 16);
      bytes[i + 2] = static_cast<uint8_t>(to >> 8), bytes[i + 3] = static_cast<uint8_t>(to);
      return i;
    }
    return size_t{0};
  };
  const ObjectId bNote = b->GetNotes()[0]->GetId();
  const ObjectId aNote = a->GetNotes()[0]->GetId();
  // The second stem's record lists its head after its body; the first
  // occurrence of the head's id past the record frame of the stem.
  size_t stemRecord = 0;
  for (size_t i = 6; i + 10 <= bytes.size();) {
    const size_t length = (size_t{bytes[i + 4]} << 8) | bytes[i + 5];
    const ObjectId id = (ObjectId{bytes[i + 6]} << 24) | (ObjectId{bytes[i + 7]} << 16) |
                        (ObjectId{bytes[i + 8]} << 8) | bytes[i + 9];
    if (id == b->GetId()) stemRecord = i;
    i += length;
  }
  ASSERT_NE(stemRecord, 0u);
  ASSERT_NE(patch(bNote, aNote, stemRecord + 10), 0u);

  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, bytes);
  ASSERT_TRUE(loaded);
  const std::vector<CVerticalEventChunk*> events = FirstMeasureEvents(*loaded);
  // The empty event is gone; the first stem keeps both its heads; the
  // second keeps none (its own head names it, but it no longer lists it).
  ASSERT_EQ(events.size(), 2u);
  const auto* first = dynamic_cast<const CStemChunk*>(events[0]->GetVoiceChunk(0));
  const auto* second = dynamic_cast<const CStemChunk*>(events[1]->GetVoiceChunk(0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetNoteCount(), 2);
  EXPECT_EQ(second->GetNoteCount(), 0);
  for (const CNoteChunk* note : first->GetNotes()) EXPECT_EQ(note->GetStem(), first);
  // Saved again, the file is consistent: it loads to what it holds.
  const Bytes again = nv::test::Resave<nv::test::CTestDocument>(nv::test::SaveBytes(*loaded));
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(again), again), "");
}

// A file whose only fault is an empty event: every object has its owner at
// once, and the event still goes (in the test above the load had to look for
// owners beyond its repair), between and after chords.
TEST_F(NoteChunks, AnEmptyEventOfAnOtherwiseSoundFileGoes) {
  AddChord(manager(), *measure, 0x1000, 0, 4, {{0}, {2}});
  InsertVeWithUndo(manager(), measure, 0x2000);
  AddChord(manager(), *measure, 0x3000, 0, 4, {{4}});
  InsertVeWithUndo(manager(), measure, 0x6000);
  Bytes bytes = nv::test::SaveBytes(score());

  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, bytes);
  ASSERT_TRUE(loaded);
  const std::vector<CVerticalEventChunk*> events = FirstMeasureEvents(*loaded);
  ASSERT_EQ(events.size(), 2u);
  for (const CVerticalEventChunk* event : events) EXPECT_TRUE(event->HasVoices());
  EXPECT_EQ(events[0]->GetPosition(), 0x1000);
  EXPECT_EQ(events[1]->GetPosition(), 0x3000);
  const Bytes again = nv::test::Resave<nv::test::CTestDocument>(nv::test::SaveBytes(*loaded));
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(again), again), "");
}

TEST_F(NoteChunks, ADurationChunkRefusedByItsSlotIsNotLeftBehind) {
  CVerticalEventChunk* ve = InsertVeWithUndo(manager(), measure, 0x1000);
  int32_t voice = 1;
  ASSERT_TRUE(CreateDurationChunk(ve, voice, TDurationKind::kRest, 4, 900));
  EXPECT_EQ(voice, 1);
  voice = 1;
  EXPECT_FALSE(CreateDurationChunk(ve, voice, TDurationKind::kStem, 4, 901));
  EXPECT_FALSE(CreateDurationChunk(ve, voice, static_cast<TDurationKind>(7), 4, 902));
  EXPECT_EQ(ve->CountVoices(), 1);
  EXPECT_EQ(ve->FindChildById(901), nullptr);
  voice = -1;
  ASSERT_TRUE(CreateDurationChunk(ve, voice, TDurationKind::kStem, 4, 903));
  EXPECT_EQ(voice, 0);
}

}  // namespace

namespace {

// A selection lists only the copy-marked voices of an event (0 for the
// others) and writes only their records.
TEST_F(NoteChunks, ASelectionWritesOnlyItsVoices) {
  CStemChunk* kept = AddChord(manager(), *measure, 0x1000, 0, 4, {{0}, {2}});
  CStemChunk* left = AddChord(manager(), *measure, 0x1000, 1, 4, {{5}});
  CVerticalEventChunk& ve = *kept->GetVe();
  kept->Select();
  ASSERT_TRUE(ve.UpdateCopyMark());
  EXPECT_TRUE(kept->GetNotes()[0]->IsCopyMarked());
  EXPECT_FALSE(left->IsCopyMarked());
  CVazWriter writer;
  writer.SetSelectionOnly(true);
  ve.Write(writer);
  CVazReader reader(writer, nullptr);
  ScoreObjectList objects;
  ASSERT_TRUE(CreateChunksFromStream(objects, reader));
  // The event, the stem and its two heads.
  ASSERT_EQ(objects.size(), 4u);
  const auto& ids = objects[0]->ReferenceGroups()[CVerticalEventChunk::kContentGroup];
  EXPECT_EQ(ids, (std::vector<ObjectId>{kept->GetId(), 0, 0, 0, 0}));
  DeleteObjects(objects);
}

}  // namespace
