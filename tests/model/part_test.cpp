/*
 * Tests how parts, with their staves, bars, measures and barlines, are stored, loaded, repaired
 * and duplicated. Scores built in memory go through save and load and are compared byte for byte.
 * Single record bodies are written field by field in the form of an older version and read back
 * through ReadOld. DamagedFile queues whole records with contradictory or dangling ids, joins them
 * into a file and checks what the loader makes of it. Ids come from the counter of the document
 * loaded into, so tests that expect certain ids set that counter first.
 */
#include "model/part.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "support/score_fixture.h"
#include "support/test_document.h"
#include "vazfile/chunk_factory.h"

namespace {

using nv::test::AddPart;
using nv::test::Bytes;
using nv::test::ExpectConsistent;
using nv::test::LoadBytes;
using nv::test::SaveBytes;

// FillRichScore serves both the round trip and the duplication tests. Their bar numbers, object
// counts and indexes follow from its contents, so a staff or bar added there changes what they
// must expect.
class PartTest : public nv::test::ScoreTest {
 protected:
  // A score of three parts with every stored field away from its default.
  void FillRichScore() {
    // Three staves and three bars. The ossia stands first, which makes staff 1 the first normal
    // one.
    CPart* piano = AddPart(score(), {CStaff::kOssiaAbove, CStaff::kNormal, CStaff::kNormal}, 3);
    piano->SetName("Piano");
    piano->SetParam(0, 1);
    piano->SetParam(3, -1200);
    piano->GetPageImages().Set(0, "page1.tif", 0, "", nullptr);
    CSystemManager& m = *piano->GetSystemManager();
    CStaff* staff = m.GetStaff(1);
    staff->SetName("Right hand");
    staff->SetShortName("R.H.");
    staff->SetBracketing(0x307);
    staff->SetTemplate(3);
    TStaffVoiceRecord voice;
    voice.port = 2;
    voice.channel = 9;
    voice.locked = 1;
    voice.transposition = -12;
    voice.program = 40;
    // Marks the pan alone as present. The stored record then has a pan byte but no volume byte, so
    // the volume is left at its default.
    voice.mixFlags = TStaffVoiceRecord::kHasPan;
    voice.pan = 20;
    voice.solo = 1;
    staff->SetVoiceRecord(2, voice);
    CSystem* bar = m.GetSystem(1);
    bar->SetWidth(9000);
    bar->SetParam(0, -300);
    bar->SetParam(4, 77);
    bar->SetParam(CSystem::kParamNominalLength, 0);
    // The bar stands for three measures: it takes numbers 2 to 4, and the next bar is number 5.
    bar->SetMeasureCount(3);
    // False asks for the barline at the end of the bar and true for the one at its start.
    // Neighbouring bars share a barline, three bars having four, so this change also shows at the
    // start of the next bar.
    bar->GetBarline(false)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kFinal);
    bar->GetBarline(false)->SetParam(CBarlineChunk::kParamRepeatCount, 4);
    bar->GetBarline(true)->SetEndingMask(5);
    bar->GetBarline(true)->SetEndsEnding(true);
    CMeasure* measure = bar->GetMeasure(2);
    measure->SetParam(CMeasure::kParamLineDistance, 500);
    measure->SetParam(CMeasure::kParamPositionWord, 0x8800000);
    CRecogRect rect;
    rect.Assign(3, 10, 20, 110, 220);
    measure->SetRecogRect(rect);
    measure->SetRepeatLast(true);
    measure->SetShown(false);

    AddPart(score(), 1, 1)->SetName("Bass");
    AddPart(score(), 2, 4)->SetName("Drums");
    nv::test::NameStaves(score());
  }
};

TEST_F(PartTest, AScoreOfSeveralPartsSavesLoadsAndSavesIdentically) {
  FillRichScore();
  nv::test::CTestDocument fresh;
  // Loads into a separate document, so nothing of the source score can stand in for something the
  // file failed to carry.
  auto loaded = LoadBytes(fresh, SaveBytes(score()));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->GetPartCount(), 3);
  // No record of the file was left over as something the loader could not read.
  EXPECT_TRUE(loaded->GetUnreadRecords().empty());
  for (const CPart* part : loaded->GetParts()) ExpectConsistent(*part->GetSystemManager());
  const CSystemManager& m = *loaded->GetParts()[0]->GetSystemManager();
  EXPECT_EQ(m.GetStaff(1)->GetName(), "Right hand");
  EXPECT_EQ(m.GetStaff(1)->GetVoiceRecord(2).pan, 20);
  EXPECT_EQ(m.GetSystem(1)->GetParam(0), -300);
  EXPECT_EQ(m.GetSystem(1)->GetMeasure(2)->GetRecogRect().right, 110);
  EXPECT_FALSE(m.GetSystem(1)->GetMeasure(2)->IsShown());
  // A multi-rest of three: the bars are numbered 1, 2, 5, 6.
  EXPECT_EQ(nv::test::BarNumbers(m), (std::vector<int32_t>{1, 2, 5, 6}));
  // Loaded into a fresh document the objects are numbered in file order: a
  // second round gives the same bytes.
  const Bytes saved = SaveBytes(*loaded);
  // The first save is not part of the comparison, because the ids of a score built in memory need
  // not follow file order.
  EXPECT_EQ(nv::test::Resave<nv::test::CTestDocument>(saved), saved);
}

// Reads a record body written in an older version's form.
template <typename T>
std::unique_ptr<T> ReadOld(uint16_t version, const std::function<void(CVazWriter&)>& body) {
  // The body callback lays down the old form itself; only the reader is told the version, and that
  // selects its branches. A gate that is off by one version leaves bytes over or runs out of them,
  // which the two checks after the read report.
  CVazWriter writer;
  body(writer);
  CVazReader reader(writer, nullptr);
  reader.SetVersion(version);
  auto object = std::make_unique<T>(1);
  object->ReadBody(reader);
  EXPECT_FALSE(reader.Failed());
  EXPECT_TRUE(reader.AtEnd()) << "version " << version;
  return object;
}

TEST(PartBodies, PartParametersTwoAndThreeCameWithVersion523) {
  // The last version without the two parameters and the first with them.
  for (uint16_t version : {522, 523}) {
    auto part = ReadOld<CPart>(version, [&](CVazWriter& w) {
      w.WriteStdString("Flute");
      w.WriteU8(1);
      w.WriteU8(0);
      if (version >= 523) {
        w.WriteI32(-7);
        w.WriteI32(9);
      }
      TPageFormatList().Write(w);
      // The first list names the staves and the second the bars.
      w.WriteIdList({4, 5});
      w.WriteIdList({6});
      w.WriteU16(0);
    });
    EXPECT_EQ(part->GetName(), "Flute");
    EXPECT_EQ(part->GetParam(0), 1);
    EXPECT_EQ(part->GetParam(2), version >= 523 ? -7 : 0);
    EXPECT_EQ(part->GetParam(3), version >= 523 ? 9 : 0);
    // No staff 4 or 5 exists here: reading a body just keeps the listed ids, and turning them into
    // objects is a separate step.
    EXPECT_EQ(part->ReferenceGroups()[0], (std::vector<ObjectId>{4, 5}));
  }
}

TEST(PartBodies, StaffVoiceRecordsFollowTheirVersionGates) {
  // The three flags say which pieces the record has in that version: voice records at all from
  // 521, mix bytes from 527 and the byte of mix flags from 530.
  struct Case {
    uint16_t version;
    bool voices;
    bool mix;
    bool flags;
    TStaffVoiceRecord expected;
  };
  TStaffVoiceRecord plain;
  plain.port = 1, plain.channel = 3, plain.transposition = 5, plain.program = 7;
  TStaffVoiceRecord mixed = plain;
  // Versions 527 to 529 store volume and pan without saying which are set, so the reader is
  // expected to mark both, 1 + 2 = 3.
  mixed.mixFlags = 3, mixed.volume = 90, mixed.pan = 30, mixed.mute = 1;
  TStaffVoiceRecord panOnly = plain;
  // With flags 2 the file holds no volume, and the expected record keeps the default one.
  panOnly.mixFlags = 2, panOnly.pan = 30, panOnly.mute = 1;
  // The versions stand in pairs on the two sides of a gate: 520 and 521, 526 and 527, 529 and 530.
  const Case cases[] = {
      {520, false, false, false, TStaffVoiceRecord{}},
      {521, true, false, false, plain},
      {526, true, false, false, plain},
      {527, true, true, false, mixed},
      {529, true, true, false, mixed},
      {530, true, true, true, panOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    auto staff = ReadOld<CStaff>(c.version, [&](CVazWriter& w) {
      w.WriteU32(8);
      w.WriteU32(1);
      w.WriteStdString("Oboe");
      w.WriteStdString("Ob.");
      w.WriteU32(0x307);
      w.WriteU32(4);
      w.WriteU8(CStaff::kOssiaBelow);
      for (int v = 0; v < CStaff::kVoiceCount && c.voices; ++v) {
        w.WriteU32(1);
        w.WriteU8(3);
        w.WriteU8(0);
        w.WriteI32(5);
        w.WriteU8(7);
        if (!c.mix) continue;
        // The first mix byte changes meaning with version 530: the flags take the place where the
        // volume stood, and the volume is then written only if its flag is set. Pan, mute and solo
        // follow.
        if (c.flags) w.WriteU8(2);  // pan only
        if (!c.flags) w.WriteU8(90);
        w.WriteU8(30);
        w.WriteU8(1);
        w.WriteU8(0);
      }
      w.WriteIdList({11, 12});
      w.WriteIdList({});
    });
    EXPECT_EQ(staff->GetName(), "Oboe");
    EXPECT_EQ(staff->GetBracketing(), 0x307u);
    EXPECT_EQ(staff->GetKind(), CStaff::kOssiaBelow);
    // The slots are counted from the two listed ids, although neither measure exists.
    EXPECT_EQ(staff->GetMeasureSlotCount(), 2);
    EXPECT_EQ(staff->GetVoiceRecord(3), c.expected);
  }
}

TEST(PartBodies, MeasurePositionWordAndBarlineRepeatCountCameWithVersion518) {
  for (uint16_t version : {517, 518}) {
    SCOPED_TRACE(version);
    auto measure = ReadOld<CMeasure>(version, [&](CVazWriter& w) {
      w.WriteU32(2);
      w.WriteU32(3);
      w.WriteU32(0);
      w.WriteI32(100);
      w.WriteI32(200);
      // All bits set, to tell an unsigned read, 65535, from a signed one, -1.
      w.WriteU16(0xFFFF);
      if (version >= 518) w.WriteU32(0x8800000);
      // The two bytes of an empty recognition rectangle.
      w.WriteI16(-1);
      w.WriteU8(1);
      w.WriteU8(0);
      w.WriteIdList({});
    });
    EXPECT_EQ(measure->GetParam(CMeasure::kParamLineDistance), 0xFFFF);  // read without sign
    EXPECT_EQ(static_cast<uint32_t>(measure->GetParam(CMeasure::kParamPositionWord)),
              version >= 518 ? 0x8800000u : CMeasure::kDefaultPositionWord);

    auto barline = ReadOld<CBarlineChunk>(version, [&](CVazWriter& w) {
      w.WriteI32(CBarlineChunk::kRightRepeat);
      w.WriteU32(0);
      w.WriteU32(0);
      w.WriteU32(0);
      w.WriteIdList({});
      w.WriteI32(3);
      w.WriteU8(1);
      // Before 518 no count was stored, and this right repeat is then expected to have 2. The 2
      // written next is the break parameter; taking it for the count would leave the record one
      // byte short.
      if (version >= 518) w.WriteU8(5);
      w.WriteU8(2);
      w.WriteU8(1);
    });
    EXPECT_EQ(barline->GetKind(), CBarlineChunk::kRightRepeat);
    EXPECT_EQ(barline->GetParam(CBarlineChunk::kParamRepeatCount), version >= 518 ? 5 : 2);
    EXPECT_EQ(barline->GetParam(CBarlineChunk::kParamBreak), 2);
    EXPECT_TRUE(barline->IsHidden());
  }
}

// Parameter 0 is stored in 16 bits: a value beyond them is kept at the
// nearest one they hold as soon as it is set, so that what the bar shows is
// what a save and load gives back.
TEST(PartBodies, BarLayoutParameterZeroIsStoredInSixteenBits) {
  struct Case {
    int32_t set;
    int32_t kept;
  };
  // A plain cast to 16 bits would turn 40000 into -25536 and -40000 into 25536, so the limits are
  // tried from both sides.
  for (const Case& c : {Case{-5, -5}, Case{32767, 32767}, Case{-32768, -32768}, Case{40000, 32767},
                        Case{-40000, -32768}}) {
    SCOPED_TRACE(c.set);
    CSystem bar(1);
    bar.SetParam(0, c.set);
    // Checked before anything is written, since the limit has to apply in SetParam and not first
    // in WriteBody.
    EXPECT_EQ(bar.GetParam(0), c.kept);
    CVazWriter writer;
    bar.WriteBody(writer);
    CVazReader reader(writer, nullptr);
    CSystem back(2);
    back.ReadBody(reader);
    EXPECT_EQ(back.GetParam(0), c.kept);
  }
}

TEST(PartBodies, RecognitionRectangleForms) {
  CVazWriter none;
  CRecogRect().Write(none);
  // An empty rectangle is just this 16-bit mark, with no coordinates after it. A reader must test
  // it before going on.
  EXPECT_EQ(none.Bytes(), (Bytes{0xFF, 0xFF}));
  CRecogRect rect;
  rect.Assign(3, 10, 20, 110, 220);
  CVazWriter some;
  rect.Write(some);
  // The file order is not the order of the arguments: after the 16-bit number come 10 and 110,
  // then 20 and 220, so the two horizontal edges stand together. Each coordinate takes four bytes.
  EXPECT_EQ(some.Bytes(), (Bytes{0, 3, 0, 0, 0, 10, 0, 0, 0, 110, 0, 0, 0, 20, 0, 0, 0, 220}));
  CVazReader reader(some, nullptr);
  CRecogRect back;
  back.Read(reader);
  EXPECT_EQ(back, rect);
}

TEST_F(PartTest, ADuplicatedPartIsNumberedFromOneInTagOrder) {
  FillRichScore();
  const CPart& original = *score().GetParts()[0];
  nv::test::CTestDocument target;
  // Puts the counter far from zero to show that Duplicate starts the numbering again at 1 instead
  // of going on from 501.
  target.GetIdCounter().Reset(500);
  std::unique_ptr<CScore> copy = score().Duplicate(&target, original);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->GetPartCount(), 1);
  const CPart& part = *copy->GetParts()[0];
  EXPECT_EQ(part.GetName(), "Piano");
  EXPECT_EQ(part.GetScore(), copy.get());
  ExpectConsistent(*part.GetSystemManager());
  EXPECT_EQ(nv::test::BarNumbers(*part.GetSystemManager()), (std::vector<int32_t>{1, 2, 5, 6}));

  ScoreObjectList objects;
  // The expected 22 objects come out only with the measures added by the loop below, as
  // CollectObjects does not deliver them.
  const_cast<CPart&>(part).CollectObjects(objects);
  for (CSystem* bar : part.GetSystemManager()->GetSystems())
    for (int i = 0; i < bar->GetSlotCount(); ++i) objects.push_back(bar->GetMeasure(i));
  std::sort(objects.begin(), objects.end(),
            [](auto* a, auto* b) { return a->GetId() < b->GetId(); });
  // 1 part, 3 staves, 3 bars, 4 barlines, 9 measures and the name events
  // of the two staves that had none: ids 1 to 22, in the order of the tags'
  // ordinals.
  ASSERT_EQ(objects.size(), 22u);
  // Once sorted, position and id must agree, which rules out gaps and ids used twice. Objects with
  // the same tag have equal ordinals, hence the comparison that allows equality.
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i]->GetId(), i + 1);
    if (i > 0) {
      EXPECT_LE(ChunkTagRegistry::GetOrdinal(objects[i - 1]->GetTag()),
                ChunkTagRegistry::GetOrdinal(objects[i]->GetTag()));
    }
  }
  // The counter stands at the last id given out, so an object added later cannot get one already
  // in use.
  EXPECT_EQ(target.GetIdCounter().Last(), 22u);
  // Apart from the ids the copy holds what the original held.
  EXPECT_EQ(copy->GetTitle(), score().GetTitle());
  EXPECT_EQ(part.GetSystemManager()->GetStaff(1)->GetVoiceRecord(2),
            original.GetSystemManager()->GetStaff(1)->GetVoiceRecord(2));
}

TEST_F(PartTest, TheDrumTrackPartsCopyPlaysTheDrumTrack) {
  FillRichScore();
  CPart* drums = score().GetParts()[2];
  // The second argument names the part that plays the drum track.
  score().SetDrumTrackPlan(nullptr, drums);
  nv::test::CTestDocument target;
  // The copy is a temporary that is gone after this statement, so the name has to be read within
  // the same expression.
  EXPECT_EQ(score().Duplicate(&target, *drums)->GetDrumTrackPart()->GetName(), "Drums");
  // A copy of another part does not contain the drum part and must not point back to the one in
  // the source score.
  EXPECT_EQ(score().Duplicate(&target, *score().GetParts()[1])->GetDrumTrackPart(), nullptr);
}

TEST_F(PartTest, ASelectionListsOnlyTheMarkedStavesAndBars) {
  CPart* part = AddPart(score(), 3, 3);
  CSystemManager& m = *part->GetSystemManager();
  // One measure, on staff 2 in bar 1, is enough to bring its staff and its bar into the selection.
  m.GetSystem(1)->GetMeasure(2)->SelectWhole();
  // Has to run between selecting and writing: it derives the copy marks from the selection, and
  // the writer goes by those marks.
  EXPECT_TRUE(part->UpdateCopyMark());
  CVazWriter writer;
  writer.SetSelectionOnly(true);
  part->WriteBody(writer);
  CVazReader reader(writer, nullptr);
  CPart back(1);
  back.ReadBody(reader);
  // Of three staves and three bars, one id each is left in the lists.
  EXPECT_EQ(back.ReferenceGroups()[0], std::vector<ObjectId>{m.GetStaff(2)->GetId()});
  EXPECT_EQ(back.ReferenceGroups()[1], std::vector<ObjectId>{m.GetSystem(1)->GetId()});
}

TEST_F(PartTest, CopyMarkFollowsTheContent) {
  CPart* part = AddPart(score(), 2, 2);
  // Setting the mark on the part passes it down to the measures.
  part->SetCopyMark(true);
  EXPECT_TRUE(part->GetSystemManager()->GetSystem(1)->GetMeasure(1)->IsCopyMarked());
  // Nothing selected: the mark goes, though it was set.
  EXPECT_FALSE(part->UpdateCopyMark());
  EXPECT_FALSE(part->IsCopyMarked());
}

// Records written by hand, as a damaged or crafted file could hold them.
class DamagedFile : public PartTest {
 public:
  using Body = std::function<void(CVazWriter&)>;
  // Queues a record instead of writing it. The body runs later, in File, so the lambda captures
  // its lists by value. The fields must stand in the order ReadBody takes them, as nothing else
  // checks a record written by hand.
  void Part(ObjectId id, std::vector<ObjectId> staves, std::vector<ObjectId> bars) {
    records.push_back({tags::kPart, id, [staves, bars](CVazWriter& w) {
                         w.WriteStdString("p");
                         w.WriteU8(0), w.WriteU8(0), w.WriteI32(0), w.WriteI32(0);
                         TPageFormatList().Write(w);
                         w.WriteIdList(staves);
                         w.WriteIdList(bars);
                         w.WriteU16(0);
                       }});
  }
  // Names its part and lists its measures. The cases may let these ids disagree with what bars and
  // measures say about themselves.
  void Staff(ObjectId id, ObjectId part, std::vector<ObjectId> measures) {
    records.push_back({tags::kStaff, id, [part, measures](CVazWriter& w) {
                         w.WriteU32(part), w.WriteU32(0), w.WriteStdString(""),
                             w.WriteStdString("");
                         w.WriteU32(7), w.WriteI32(0), w.WriteU8(0);
                         for (int v = 0; v < CStaff::kVoiceCount; ++v) {
                           w.WriteU32(0), w.WriteU8(0), w.WriteU8(0), w.WriteI32(100),
                               w.WriteU8(255);
                           // Mix flags of zero, so neither volume nor pan follows, then mute and
                           // solo.
                           w.WriteU8(0), w.WriteU8(0), w.WriteU8(0);
                         }
                         w.WriteIdList(measures);
                         w.WriteIdList({});
                       }});
  }
  // Id 0 stands for no object, which is how a bar without a barline or time signature is written.
  void Bar(ObjectId id, ObjectId part, ObjectId start, ObjectId end, std::vector<ObjectId> measures,
           ObjectId timeSignature = 0) {
    records.push_back({tags::kSystem, id, [=](CVazWriter& w) {
                         w.WriteU32(part), w.WriteU32(start), w.WriteU32(end),
                             w.WriteU32(timeSignature);
                         w.WriteI32(0);
                         w.WriteIdList(measures);
                         w.WriteI32(CSystem::kDefaultWidth);
                         w.WriteI16(0);
                         for (int i = 0; i < 4; ++i) w.WriteI32(0);
                         w.WriteU8(1);
                       }});
  }
  void Measure(ObjectId id, ObjectId bar, ObjectId staff) {
    records.push_back({tags::kMeasure, id, [=](CVazWriter& w) {
                         w.WriteU32(bar), w.WriteU32(staff), w.WriteU32(0);
                         w.WriteI32(2286), w.WriteI32(2286), w.WriteU16(609), w.WriteU32(0x87ff900);
                         // Starts with the mark of an empty recognition rectangle, so no
                         // coordinates follow.
                         w.WriteI16(-1), w.WriteU8(1), w.WriteU8(0);
                         w.WriteIdList({});
                       }});
  }
  void TimeSignature(ObjectId id) {
    records.push_back({tags::kTimeSignature, id, [](CVazWriter& w) {
                         w.WriteI32(3), w.WriteI32(4), w.WriteU8(1), w.WriteU8(0);
                       }});
  }
  // Takes the bar on its left and the bar on its right; 0 marks the outer side at the start and
  // end of a part.
  void Barline(ObjectId id, ObjectId before, ObjectId after, ObjectId part) {
    records.push_back({tags::kBarline, id, [=](CVazWriter& w) {
                         w.WriteI32(1), w.WriteU32(before), w.WriteU32(after), w.WriteU32(part);
                         w.WriteIdList({});
                         w.WriteI32(0), w.WriteU8(0), w.WriteU8(2), w.WriteU8(0), w.WriteU8(0);
                       }});
  }
  // The file: the score record listing `parts`, then the records in order.
  Bytes File(const std::vector<ObjectId>& parts) {
    // The score record comes first and its list decides which parts belong to the score: a part
    // that is queued but not listed counts as unlisted. The other records keep the order in which
    // they were queued, so a case can place a reference before or after its target.
    CVazWriter w;
    w.WriteFileHeader();
    w.BeginChunk(tags::kScore, 0);
    w.WriteIdList(parts);
    score().WriteBody(w);
    w.EndChunk();
    for (const auto& [tag, id, body] : records) {
      w.BeginChunk(tag, id);
      body(w);
      w.EndChunk();
    }
    return w.Bytes();
  }

  struct Record {
    ChunkTag tag;
    ObjectId id;
    Body body;
  };
  std::vector<Record> records;
};

TEST_F(DamagedFile, EveryObjectEndsWithOneOwnerAndThePartsStayWhole) {
  struct Case {
    const char* name;
    std::function<void(DamagedFile&)> build;
    // The parts the score record lists, followed by the staves and bars expected in each loaded
    // part, in the same order.
    std::vector<ObjectId> parts;
    std::vector<std::pair<int, int>> staffAndBarCounts;
  };
  // A sound part: 1 with staff 10, bars 20 and 21, measures 30 and 31,
  // barlines 40 | 41 | 42; the part record comes with each case.
  auto content = [](DamagedFile& f) {
    // Staff 10 names both measures before their records appear, so even the sound file needs
    // references that point forward.
    f.Staff(10, 1, {30, 31});
    f.Barline(40, 0, 20, 1);
    f.Bar(20, 1, 40, 41, {30});
    f.Measure(30, 20, 10);
    f.Barline(41, 20, 21, 1);
    f.Bar(21, 1, 41, 42, {31});
    f.Measure(31, 21, 10);
    f.Barline(42, 21, 0, 1);
  };
  auto sound = [&content](DamagedFile& f) {
    f.Part(1, {10}, {20, 21});
    content(f);
  };
  const Case cases[] = {
      {"sound", sound, {1}, {{1, 2}}},
      {"two bars name one measure",
       [&](DamagedFile& f) {
         f.Part(1, {10}, {20, 21, 22});
         content(f);
         // Measure 30 already belongs to bar 20. The part must keep all three bars and still be
         // consistent.
         f.Bar(22, 1, 42, 43, {30});
         f.Barline(43, 22, 0, 1);
       },
       {1},
       {{1, 3}}},
      {"two parts name one staff and one bar",
       [&](DamagedFile& f) {
         sound(f);
         // Part 1 is listed first and keeps the staff and the bar. Part 2 stays in the score, but
         // empty.
         f.Part(2, {10}, {21});
       },
       {1, 2},
       {{1, 2}, {0, 0}}},
      {"an unlisted part names the staff",
       [&](DamagedFile& f) {
         // Comes before part 1 in the file, yet claims nothing: what counts is the list in the
         // score record, not the order of the records.
         f.Part(2, {10}, {20});
         sound(f);
       },
       {1},
       {{1, 2}}},
      {"missing barlines and measures",
       [&](DamagedFile& f) {
         f.Part(1, {10, 11}, {20, 21});
         f.Staff(10, 1, {30});
         // Barline 77 and measures 31 and 32 have no records, and neither has staff 11 above. The
         // missing staff is dropped, while both bars stay.
         f.Bar(20, 1, 0, 77, {30, 31, 32});
         f.Measure(30, 20, 10);
         f.Bar(21, 1, 50, 0, {});
       },
       {1},
       {{1, 2}}},
      {"a staff lists its measures out of order and another staff's",
       [&](DamagedFile& f) {
         f.Part(1, {10, 11}, {20, 21});
         // Measure 32 belongs to staff 11 by its own record, and 30 and 31 stand in reverse. Staff
         // 11 in turn claims measure 30, and bar 21 names no measure for it.
         f.Staff(10, 1, {31, 32, 30});
         f.Staff(11, 1, {30});
         f.Barline(40, 0, 20, 1);
         f.Bar(20, 1, 40, 41, {30, 32});
         f.Measure(30, 20, 10);
         f.Measure(32, 20, 11);
         f.Barline(41, 20, 21, 1);
         f.Bar(21, 1, 41, 42, {31});
         f.Measure(31, 21, 10);
         f.Barline(42, 21, 0, 1);
       },
       {1},
       {{2, 2}}},
      {"listed objects without records",
       [&](DamagedFile& f) {
         // A part stays in the score even if nothing it names exists.
         f.Part(1, {10, 11}, {20});
       },
       {1},
       {{0, 0}}},
      {"two parts name one time signature",
       [&](DamagedFile& f) {
         f.Part(1, {10}, {20});
         f.Staff(10, 1, {30});
         f.Barline(40, 0, 20, 1);
         f.Bar(20, 1, 40, 41, {30}, 60);
         f.Measure(30, 20, 10);
         f.TimeSignature(60);
         f.Barline(41, 20, 0, 1);
         f.Part(2, {11}, {21});
         f.Staff(11, 2, {31});
         f.Barline(42, 0, 21, 2);
         // Names time signature 60 just as bar 20 of the other part does, though an object can
         // have one owner. Both parts must keep their bar.
         f.Bar(21, 2, 42, 43, {31}, 60);
         f.Measure(31, 21, 11);
         f.Barline(43, 21, 0, 2);
       },
       {1, 2},
       {{1, 1}, {1, 1}}},
      {"a dropped part's bar names the kept part's time signature",
       [&](DamagedFile& f) {
         f.Part(2, {11}, {22});
         // This bar goes away with its unlisted part, and it is the first in the file to name time
         // signature 60. Dropping it must not take the time signature from the part that stays.
         f.Bar(22, 2, 0, 0, {}, 60);
         f.Part(1, {10}, {20, 21});
         content(f);
         // The shared content has already queued a bar 20, so the file holds two records with this
         // id. The part is still expected to have two bars.
         f.Bar(20, 1, 40, 41, {30}, 60);
         f.TimeSignature(60);
       },
       {1},
       {{1, 2}}},
      {"time signatures that no bar names, or that are not time signatures",
       [&](DamagedFile& f) {
         f.Part(1, {10}, {20, 21});
         content(f);
         f.TimeSignature(60);
         // Id 10 is a staff, so the reference has the wrong type, and nothing names time signature
         // 60. Here too bar 20 is in the file twice.
         f.Bar(20, 1, 40, 41, {30}, 10);
       },
       {1},
       {{1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so records left from the last case would end up in the next
    // file.
    records.clear();
    c.build(*this);
    auto loaded = LoadBytes(doc, File(c.parts));
    ASSERT_TRUE(loaded);
    // Stops the test on a wrong count, because the loop below indexes the expected pairs by part.
    ASSERT_EQ(loaded->GetPartCount(), static_cast<int>(c.staffAndBarCounts.size()));
    for (int i = 0; i < loaded->GetPartCount(); ++i) {
      const CSystemManager& m = *loaded->GetParts()[static_cast<size_t>(i)]->GetSystemManager();
      EXPECT_EQ(m.GetStaffCount(), c.staffAndBarCounts[static_cast<size_t>(i)].first);
      EXPECT_EQ(m.GetSystemCount(), c.staffAndBarCounts[static_cast<size_t>(i)].second);
      ExpectConsistent(m);
    }
    // What was kept saves and loads as it is.
    const Bytes saved = nv::test::Resave<nv::test::CTestDocument>(SaveBytes(*loaded));
    EXPECT_EQ(nv::test::Resave<nv::test::CTestDocument>(saved), saved);
  }
}

// The records read take the ids after the counter in record order, an
// object dropped on the way keeping its number unused; what the load makes
// to fill the gaps takes the ids after them.
TEST_F(DamagedFile, ObjectsMadeForGapsTakeTheIdsAfterThoseRead) {
  Part(1, {10}, {20, 21});
  Staff(10, 1, {30, 31});
  // Names no start barline and an end barline, 77, that has no record. Bar 21 names neither.
  Bar(20, 1, 0, 77, {30});
  Measure(30, 20, 10);
  Measure(99, 20, 10);  // named by no one: freed
  Bar(21, 1, 0, 0, {31});
  Measure(31, 21, 10);
  // Must come before the load. The score record takes no number from the counter, so the part,
  // being the first record queued, gets 101.
  doc.GetIdCounter().Reset(100);
  auto loaded = LoadBytes(doc, File({1}));
  ASSERT_TRUE(loaded);
  const CSystemManager& m = *loaded->GetParts()[0]->GetSystemManager();
  ASSERT_EQ(m.GetSystemCount(), 2);
  EXPECT_EQ(loaded->GetParts()[0]->GetId(), 101u);
  EXPECT_EQ(m.GetStaff(0)->GetId(), 102u);
  EXPECT_EQ(m.GetSystem(0)->GetId(), 103u);
  EXPECT_EQ(m.GetSystem(0)->GetMeasure(0)->GetId(), 104u);
  // 105 is missing from the sequence: it went to measure 99, which was read and then dropped.
  EXPECT_EQ(m.GetSystem(1)->GetId(), 106u);
  EXPECT_EQ(m.GetSystem(1)->GetMeasure(0)->GetId(), 107u);
  // Three barlines were missing: the first bar's start and both ends.
  std::vector<ObjectId> made;
  // Looks at both ends of both bars. The barline between them turns up twice and is kept once, so
  // four lookups give three ids.
  for (int i = 0; i < 2; ++i)
    for (const bool start : {true, false})
      if (const CBarlineChunk* barline = m.GetSystem(i)->GetBarline(start))
        if (std::find(made.begin(), made.end(), barline->GetId()) == made.end())
          made.push_back(barline->GetId());
  // Sorted because the test fixes which ids the new barlines have, not which barline has which.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<ObjectId>{108, 109, 110}));
  // Then the staff's name event, which the file did not hold.
  EXPECT_EQ(doc.GetIdCounter().Last(), 111u);
}

}  // namespace
