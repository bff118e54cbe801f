// Staves: the names they show, their ossia staves, voice programs, the
// spanner data they own and write, and what they tell the MIDI side.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "history/staff_operations.h"
#include "model/midi_services.h"
#include "notation/long_chunk_data.h"
#include "notation/midi_chunk.h"
#include "options/option_ids.h"
#include "support/quiet_midi_services.h"
#include "support/score_fixture.h"

namespace {

using nv::test::AddPart;

// A spanner kind of the tests: it counts what the staff asks of it and
// leaves its staff when deleted.
struct StaffTestSpanner : CLongChunkData {
  explicit StaffTestSpanner(ObjectId id) : CLongChunkData(MakeTag("slu-"), id) {}
  void LayoutSegments() override { ++layouts; }
  void RebuildSegments() override { ++rebuilds; }
  bool IsComplete() const override { return complete; }
  bool DeleteWithUndo(COperationManager&) override {
    GetStaff()->RemoveSpanner(this);
    delete this;
    return true;
  }
  void WriteBody(CVazWriter& writer) const override { writer.WriteU32(0x5E1F); }

  int layouts = 0;
  int rebuilds = 0;
  bool complete = true;
};

// Tag and id of every record of an image without file header.
std::vector<std::pair<std::string, ObjectId>> RecordsOf(const CVazWriter& writer) {
  CVazReader reader(writer, nullptr);
  std::vector<std::pair<std::string, ObjectId>> records;
  while (!reader.AtEnd()) {
    TVazRecordHeader header;
    if (reader.ReadRecordHeader(header) != VazFrameError::kNone) break;
    records.emplace_back(TagToString(header.tag), header.id);
    reader.SetPosition(header.End());
  }
  return records;
}

class StaffTest : public nv::test::ScoreTest {
 public:
  StaffTest() {
    CInstrumentTemplates& table = score().GetInstrumentTable();
    table = CInstrumentTemplates::MakeEmpty();
    table.AddDefault();
    table.AddDefault();
    table.GetTemplate(1).SetName("Flute");
    table.GetTemplate(1).SetAbbreviation("Fl.");
    table.GetTemplate(1).program = 73;
  }
  COperationManager& manager() { return *doc.GetOperationManager(); }
};

TEST_F(StaffTest, ShownNamesFollowTheKindAndTheInstrumentRecord) {
  CSystemManager& m = *AddPart(score(), {0, 1, 2}, 1)->GetSystemManager();
  struct Case {
    int staff;
    int32_t templateIndex;
    const char* name;
    const char* shortName;
    const char* shown;
    const char* shownShort;
  };
  const Case cases[] = {
      {0, 1, "", "", "Flute", "Fl."},
      {0, 1, "Piccolo", "", "Piccolo", "Fl."},
      {0, 7, "", "", "", ""},  // no such record
      {1, 1, "Solo", "S.", "Ossia (top)", ""},
      {2, 1, "", "", "Ossia (bottom)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    CStaff* staff = m.GetStaff(c.staff);
    staff->SetTemplate(c.templateIndex);
    staff->SetName(c.name);
    staff->SetShortName(c.shortName);
    EXPECT_EQ(staff->GetDisplayName(), c.shown);
    EXPECT_EQ(staff->GetDisplayShortName(), c.shownShort);
  }
}

TEST_F(StaffTest, NamesEqualToTheRecordsAreStoredEmpty) {
  CStaff* staff = AddPart(score(), 1, 1)->GetSystemManager()->GetStaff(0);
  staff->SetTemplate(1);
  manager().Begin(1);
  staff->SetNamesUndoable(manager(), "Flute", "Fl");
  manager().End();
  EXPECT_EQ(staff->GetName(), "");
  EXPECT_EQ(staff->GetShortName(), "Fl");
  EXPECT_EQ(staff->GetDisplayName(), "Flute");
}

// The texts of the staff's track-name events, in bar order.
std::vector<std::string> NameEvents(const CStaff& staff) {
  std::vector<std::string> texts;
  for (int i = 0; i < staff.GetMeasureSlotCount(); ++i) {
    const CMeasure* measure = staff.GetMeasure(i);
    for (const CMeasureChunk* chunk :
         measure ? measure->GetChunks() : std::vector<CMeasureChunk*>{})
      if (chunk->GetTag() == tags::kMetaEvent &&
          chunk->GetSubtype() == CMidiChunk::kStaffNameMetaType)
        texts.push_back(static_cast<const CMetaEvChunk*>(chunk)->GetText());
  }
  return texts;
}

TEST_F(StaffTest, TheNameEventFollowsRenamesAndTemplatesAsOneStep) {
  using Texts = std::vector<std::string>;
  struct Case {
    const char* name;
    int32_t kind;
    const char* heldName;  // the event the staff holds before, when given
    std::function<void(StaffTest&, CStaff&)> edit;
    Texts after;
  };
  const Case cases[] = {
      {"a rename makes the event",
       CStaff::kNormal,
       nullptr,
       [](StaffTest& t, CStaff& s) { s.SetNamesUndoable(t.manager(), "Oboe", "Ob."); },
       {"Oboe"}},
      {"a rename sets its text",
       CStaff::kNormal,
       "Horn",
       [](StaffTest& t, CStaff& s) { s.SetNamesUndoable(t.manager(), "Oboe", "Ob."); },
       {"Oboe"}},
      {"a name of the record's shows the record's",
       CStaff::kNormal,
       "Horn",
       [](StaffTest& t, CStaff& s) {
         s.SetTemplateUndoable(t.manager(), 1);
         s.SetNamesUndoable(t.manager(), "Flute", "Fl.");
       },
       {"Flute"}},
      {"a template change",
       CStaff::kNormal,
       "Horn",
       [](StaffTest& t, CStaff& s) {
         s.SetNamesUndoable(t.manager(), "", "");
         s.SetTemplateUndoable(t.manager(), 1);
       },
       {"Flute"}},
      {"an ossia staff drops it",
       CStaff::kOssiaBelow,
       "Horn",
       [](StaffTest& t, CStaff& s) { s.SetTemplateUndoable(t.manager(), 1); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStaff& staff =
        *AddPart(score(), {CStaff::kNormal, c.kind}, 2)->GetSystemManager()->GetStaff(1);
    if (c.heldName) {
      staff.SetKind(CStaff::kNormal);
      staff.SetName(c.heldName);
      ASSERT_NE(staff.SyncNameMetaEvent(nullptr), nullptr);
      staff.SetKind(c.kind);
    }
    const Texts before = NameEvents(staff);
    manager().Begin(1);
    c.edit(*this, staff);
    manager().End();
    EXPECT_EQ(NameEvents(staff), c.after);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(NameEvents(staff), before) << "undo";
    ASSERT_TRUE(doc.GetUndoHistory().Redo());
    EXPECT_EQ(NameEvents(staff), c.after) << "redo";
    // The event stands at the start of the first measure.
    if (const CMetaEvChunk* event = staff.FindNameMetaEvent()) {
      EXPECT_EQ(event->GetMeasure(), staff.GetMeasure(0));
      EXPECT_EQ(event->GetPosition(), 0);
    }
  }
}

// A load names every normal staff by its event, and a file saved after it
// settles after one more load and save.
TEST_F(StaffTest, ALoadBringsTheNameEventsInStepOnce) {
  CSystemManager& m =
      *AddPart(score(), {CStaff::kNormal, CStaff::kNormal, CStaff::kOssiaBelow, CStaff::kNormal}, 2)
           ->GetSystemManager();
  m.GetStaff(0)->SetName("Violin");  // holds none
  m.GetStaff(1)->SetName("Viola");   // holds one of another name
  ASSERT_NE(m.GetStaff(1)->SyncNameMetaEvent(nullptr), nullptr);
  m.GetStaff(1)->SetName("Cello");
  m.GetStaff(2)->SetKind(CStaff::kNormal);  // an ossia staff holding one
  m.GetStaff(2)->SetName("Bass");
  ASSERT_NE(m.GetStaff(2)->SyncNameMetaEvent(nullptr), nullptr);
  m.GetStaff(2)->SetKind(CStaff::kOssiaBelow);
  m.GetStaff(3)->SetName("Harp");  // holds the one it needs
  ASSERT_NE(m.GetStaff(3)->SyncNameMetaEvent(nullptr), nullptr);

  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, nv::test::SaveBytes(score()));
  ASSERT_TRUE(loaded);
  const CSystemManager& l = *loaded->GetParts()[0]->GetSystemManager();
  const std::vector<std::vector<std::string>> expected = {{"Violin"}, {"Cello"}, {}, {"Harp"}};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(NameEvents(*l.GetStaff(i)), expected[static_cast<size_t>(i)]);
  // The events made take ids after the records: the next load numbers them
  // in record order, and from then on the bytes stay the same and no staff
  // gains a second event.
  const nv::test::Bytes once =
      nv::test::Resave<nv::test::CTestDocument>(nv::test::SaveBytes(*loaded));
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(once), once), "");
  nv::test::CTestDocument third;
  auto again = nv::test::LoadBytes(third, once);
  ASSERT_TRUE(again);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(NameEvents(*again->GetParts()[0]->GetSystemManager()->GetStaff(i)),
              expected[static_cast<size_t>(i)]);

  // Without its part's score the staff has no counter to number one.
  CPart* part = score().GetParts()[0];
  CStaff* staff = part->GetSystemManager()->GetStaff(0);
  part->SetScore(nullptr);
  EXPECT_EQ(staff->SyncNameMetaEvent(nullptr), nullptr);
  part->SetScore(&score());
  EXPECT_EQ(NameEvents(*staff), std::vector<std::string>{});
}

TEST_F(StaffTest, OssiaStavesAboveAndBelowANormalStaff) {
  // 0 above, 1 above, 2 normal, 3 below, 4 below, 5 normal, 6 above, 7 normal
  CSystemManager& m = *AddPart(score(), {1, 1, 0, 2, 2, 0, 1, 0}, 1)->GetSystemManager();
  struct Case {
    int staff;
    int above;
    int below;
    std::vector<int> aboveStaves;  // GetOssiaAbove(0), (1), ...
    std::vector<int> belowStaves;
  };
  const Case cases[] = {
      {2, 2, 2, {0, 1}, {3, 4}}, {5, 0, 0, {}, {}},   {7, 1, 0, {6}, {}},
      {0, -1, -1, {}, {}},       {4, -1, -1, {}, {}},
  };
  auto indexOf = [](const CStaff* s) { return s ? s->GetIndex() : -1; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.staff);
    const CStaff* staff = m.GetStaff(c.staff);
    EXPECT_EQ(staff->GetOssiaAboveCount(), c.above);
    EXPECT_EQ(staff->GetOssiaBelowCount(), c.below);
    for (size_t n = 0; n < c.aboveStaves.size(); ++n)
      EXPECT_EQ(indexOf(staff->GetOssiaAbove(static_cast<int>(n))), c.aboveStaves[n]);
    for (size_t n = 0; n < c.belowStaves.size(); ++n)
      EXPECT_EQ(indexOf(staff->GetOssiaBelow(static_cast<int>(n))), c.belowStaves[n]);
    EXPECT_EQ(staff->GetOssiaAbove(std::max(c.above, 0)), nullptr);
    EXPECT_EQ(staff->GetOssiaBelow(std::max(c.below, 0)), nullptr);
  }
}

TEST_F(StaffTest, OssiaStavesAreMadeOnePastTheLastOnly) {
  CSystemManager& m = *AddPart(score(), {0, 2}, 2)->GetSystemManager();
  CStaff* normal = m.GetStaff(0);
  normal->GetMeasure(0)->SetParam(CMeasure::kParamLineDistance, 450);
  manager().Begin(1);
  EXPECT_EQ(normal->GetOrCreateOssiaBelow(manager(), 0, normal), m.GetStaff(1));
  EXPECT_EQ(normal->GetOrCreateOssiaBelow(manager(), 2, normal), nullptr);
  CStaff* below = normal->GetOrCreateOssiaBelow(manager(), 1, normal);
  CStaff* above = normal->GetOrCreateOssiaAbove(manager(), 0, normal);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->GetOrCreateOssiaAbove(manager(), 0, normal), nullptr);  // an ossia staff
  manager().End();
  ASSERT_TRUE(below && above);
  EXPECT_EQ(above->GetIndex(), 0);
  EXPECT_EQ(normal->GetIndex(), 1);
  EXPECT_EQ(below->GetIndex(), 3);
  EXPECT_EQ(below->GetKind(), CStaff::kOssiaBelow);
  EXPECT_EQ(normal->GetOssiaBelow(1), below);
  // Hidden measures in every bar with the source's first-measure layout.
  for (const CStaff* made : {above, below}) {
    for (int bar = 0; bar < 2; ++bar) {
      const CMeasure* measure = made->GetMeasure(bar);
      ASSERT_NE(measure, nullptr);
      EXPECT_FALSE(measure->IsShown());
      EXPECT_EQ(measure->GetParam(CMeasure::kParamLineDistance), 450);
    }
  }
  nv::test::ExpectConsistent(m);
}

TEST_F(StaffTest, VoiceProgramsFollowTheInstrumentRecordUnlessSet) {
  CStaff* staff = AddPart(score(), 1, 1)->GetSystemManager()->GetStaff(0);
  staff->SetTemplate(1);
  EXPECT_TRUE(staff->IsVoiceProgramInherited(0));
  EXPECT_EQ(staff->GetVoiceProgram(0), 73);
  manager().Begin(1);
  staff->SetVoiceInstrumentUndoable(manager(), 0, 20);
  // The record's own program is stored as "follow the record".
  staff->SetVoiceInstrumentUndoable(manager(), 1, 73);
  staff->SetVoiceInstrumentUndoable(manager(), 9, 20);  // no such voice
  manager().End();
  EXPECT_EQ(staff->GetVoiceProgram(0), 20);
  EXPECT_FALSE(staff->IsVoiceProgramInherited(0));
  EXPECT_EQ(staff->GetVoiceRecord(1).program, TStaffVoiceRecord::kNoProgram);
  staff->SetTemplate(0);
  EXPECT_EQ(staff->GetVoiceProgram(1), 0);
  doc.GetUndoHistory().Undo();
  EXPECT_TRUE(staff->IsVoiceProgramInherited(0));
}

TEST_F(StaffTest, VoiceInstrumentNamesFollowTheRecordsScheme) {
  CStaff* staff = AddPart(score(), 1, 1)->GetSystemManager()->GetStaff(0);
  staff->SetTemplate(1);
  CInstrumentTemplates& table = score().GetInstrumentTable();
  EXPECT_EQ(staff->GetVoiceInstrumentName(0), "Flute");  // program 73 of the record
  table.SetInstrumentScheme(1);
  EXPECT_EQ(staff->GetVoiceInstrumentName(0), "Flute 2");  // the table's scheme names it
  EXPECT_EQ(GetInstrumentRecordProgramName(table, 1), "Flute 2");
  EXPECT_EQ(GetInstrumentRecordProgramName(table, table.GetCount()), "");
  staff->SetVoiceProgram(0, 40);  // an own program always goes by General MIDI
  EXPECT_EQ(staff->GetVoiceInstrumentName(0), "Violin");
  staff->SetTemplate(table.GetCount());  // no record: program 0
  EXPECT_EQ(staff->GetVoiceInstrumentName(1), "Grand Piano");
}

TEST_F(StaffTest, ASelectionListsEveryMeasureButOnlyTheMarkedSpanners) {
  CStaff* staff = AddPart(score(), 1, 2)->GetSystemManager()->GetStaff(0);
  for (ObjectId id : {901, 902, 903}) staff->AddSpanner(new StaffTestSpanner(id));
  staff->FindLongChunkData(902)->Select();
  EXPECT_TRUE(staff->UpdateCopyMark());

  CVazWriter writer;
  writer.SetSelectionOnly(true);
  staff->Write(writer);
  using Records = std::vector<std::pair<std::string, ObjectId>>;
  EXPECT_EQ(RecordsOf(writer), (Records{{"staf", staff->GetId()}, {"slu-", 902}}));
  CVazReader reader(writer, nullptr);
  TVazRecordHeader header;
  ASSERT_EQ(reader.ReadRecordHeader(header), VazFrameError::kNone);
  CStaff back(1);
  back.ReadBody(reader);
  EXPECT_EQ(back.ReferenceGroups()[1].size(), 2u);
  EXPECT_EQ(back.ReferenceGroups()[2], std::vector<ObjectId>{902});

  CVazWriter all;
  staff->Write(all);
  EXPECT_EQ(RecordsOf(all).size(), 4u);
}

TEST_F(StaffTest, SpannersAreLinkedOnceAndFollowTheirStaff) {
  CSystemManager& m = *AddPart(score(), 2, 1)->GetSystemManager();
  CStaff* first = m.GetStaff(0);
  CStaff* second = m.GetStaff(1);
  // A staff read from a file that names one spanner twice.
  CVazWriter writer;
  writer.WriteU32(0), writer.WriteU32(0), writer.WriteStdString(""), writer.WriteStdString("");
  writer.WriteU32(7), writer.WriteI32(0), writer.WriteU8(0);
  for (int v = 0; v < CStaff::kVoiceCount; ++v) {
    writer.WriteU32(0), writer.WriteU8(0), writer.WriteU8(0), writer.WriteI32(100);
    writer.WriteU8(255), writer.WriteU8(0), writer.WriteU8(0), writer.WriteU8(0);
  }
  writer.WriteIdList({});
  writer.WriteIdList({5, 5, 6});
  CVazReader reader(writer, nullptr);
  CStaff loaded(1);
  loaded.ReadBody(reader);
  auto* spanner = new StaffTestSpanner(5);
  StaffTestSpanner other(7);
  loaded.Link(spanner);
  loaded.Link(spanner);
  loaded.Link(&other);  // not named
  ASSERT_EQ(loaded.GetSpanners(), std::vector<CLongChunkData*>{spanner});
  EXPECT_EQ(spanner->GetStaff(), &loaded);
  loaded.AfterLoad();
  EXPECT_EQ(spanner->rebuilds, 1);
  EXPECT_EQ(spanner->layouts, 1);

  // Joined staves: the spanners go along.
  first->AddSpanner(new StaffTestSpanner(11));
  second->AddSpanner(new StaffTestSpanner(12));
  second->MoveContentTo(*first);
  EXPECT_TRUE(second->GetSpanners().empty());
  ASSERT_EQ(first->GetSpanners().size(), 2u);
  EXPECT_EQ(first->FindLongChunkData(12)->GetStaff(), first);
  EXPECT_EQ(first->FindLongChunkData(13), nullptr);
}

// Edits find spanners by id: whatever was added, taken out, put back at a
// place, given another id, or shares its id with another, the answer is the
// list's own (the first spanner of that id in list order).
TEST_F(StaffTest, SpannersAreFoundByTheirIdAsTheListStands) {
  CStaff& staff = *AddPart(score(), 1, 1)->GetSystemManager()->GetStaff(0);
  std::vector<StaffTestSpanner*> made;
  for (ObjectId id : {1, 2, 3, 4, 5}) {
    made.push_back(new StaffTestSpanner(id));
    staff.AddSpanner(made.back());
  }
  auto expectFound = [&](ObjectId id, const CLongChunkData* spanner, int index) {
    EXPECT_EQ(staff.FindLongChunkData(id), spanner) << id;
    if (spanner) EXPECT_EQ(staff.FindSpannerIndex(spanner), index) << id;
  };
  for (int i = 0; i < 5; ++i)
    expectFound(static_cast<ObjectId>(i + 1), made[static_cast<size_t>(i)], i);
  staff.AddSpanner(made[1]);  // listed once only
  EXPECT_EQ(staff.GetSpanners().size(), 5u);

  EXPECT_TRUE(staff.RemoveSpanner(made[2]));
  EXPECT_FALSE(staff.RemoveSpanner(made[2]));
  expectFound(3, nullptr, -1);
  EXPECT_EQ(staff.FindSpannerIndex(made[2]), -1);
  staff.InsertSpannerAt(1, made[2]);
  expectFound(3, made[2], 1);
  expectFound(2, made[1], 2);

  made[3]->SetId(40);  // renumbered, as a load or a paste does
  expectFound(40, made[3], 3);
  expectFound(4, nullptr, -1);

  auto* twin = new StaffTestSpanner(1);
  staff.AddSpanner(twin);
  expectFound(1, made[0], 0);
  EXPECT_TRUE(staff.RemoveSpanner(made[0]));
  expectFound(1, twin, 4);
  staff.InsertSpannerAt(0, made[0]);
  expectFound(1, made[0], 0);
  expectFound(5, made[4], 4);
}

TEST_F(StaffTest, IncompleteSpannersArePrunedAndAllCanBeDeleted) {
  CStaff* staff = AddPart(score(), 1, 1)->GetSystemManager()->GetStaff(0);
  for (ObjectId id : {21, 22, 23}) staff->AddSpanner(new StaffTestSpanner(id));
  static_cast<StaffTestSpanner*>(staff->FindLongChunkData(22))->complete = false;
  staff->RecalcSpannersAndPrune(manager());
  ASSERT_EQ(staff->GetSpanners().size(), 2u);
  EXPECT_EQ(staff->FindLongChunkData(22), nullptr);
  staff->DeleteAllSpanners(manager());
  EXPECT_TRUE(staff->GetSpanners().empty());
}

// What the score tells the MIDI side about staves and bars.
struct StaffTestMidiSide : nv::test::CQuietMidiServices {
  void OnStaffInserted(CStaff& staff) override { calls.push_back("staff+ " + Id(staff)); }
  void OnStaffRemoved(CStaff& staff) override { calls.push_back("staff- " + Id(staff)); }
  void OnBarInserted(CSystem& bar) override { calls.push_back("bar+ " + Id(bar)); }
  void OnBarRemoved(CSystem& bar) override { calls.push_back("bar- " + Id(bar)); }
  void MergeMidiBars(CSystem& from, CSystem& into) override {
    calls.push_back("merge " + Id(from) + " " + Id(into));
  }
  void SetMidiBarCount(CSystem& bar, int32_t count) override {
    calls.push_back("count " + Id(bar) + " " + std::to_string(count));
  }
  void SetMidiBarNominalLength(CSystem& bar, bool nominal) override {
    calls.push_back("nominal " + Id(bar) + " " + std::to_string(nominal));
  }
  void RegisterStaffVoices(CStaff& staff) override { calls.push_back("voices " + Id(staff)); }
  static std::string Id(const CScoreObject& object) { return std::to_string(object.GetId()); }

  std::vector<std::string> calls;
};

struct StaffTestMidiBar : CMidiSyncObject {};

TEST_F(StaffTest, TheMidiSideHearsOfStavesAndBars) {
  StaffTestMidiSide midi;
  doc.SetMidiServices(&midi);
  CSystemManager& m = *AddPart(score(), 1, 1)->GetSystemManager();
  midi.calls.clear();
  CStaff* ossia = m.InsertStaff(100, CStaff::kOssiaAbove, 0);
  CStaff* normal = m.InsertStaff(101, CStaff::kNormal, 9);
  CSystem* bar = m.InsertSystem(200, 201, 1, false);
  m.RemoveStaff(ossia);
  normal->AfterLoad();
  using Calls = std::vector<std::string>;
  EXPECT_EQ(midi.calls, (Calls{"staff+ 101", "bar+ 200", "staff- 100", "voices 101"}));

  // Bars without a MIDI twin have nothing to tell it.
  midi.calls.clear();
  bar->SetMeasureCount(3);
  bar->SetParam(CSystem::kParamNominalLength, 0);
  EXPECT_TRUE(midi.calls.empty());
  StaffTestMidiBar twin;
  LinkSyncPartners(bar, &twin);
  bar->SetMeasureCount(4);
  bar->SetParam(CSystem::kParamNominalLength, 1);
  // "Play as written": the MIDI bar never takes the nominal length.
  doc.SetPrefInt(nv::opt::kLockToTimeSignature, 1);
  bar->UpdateMidiNominalLength();
  EXPECT_EQ(midi.calls, (Calls{"count 200 4", "nominal 200 1", "nominal 200 0"}));
  EXPECT_FALSE(bar->GetUseNominalLength());
  midi.calls.clear();
  bar->Remove(true, nullptr);
  EXPECT_EQ(midi.calls, (Calls{"bar- 200"}));
  doc.SetMidiServices(nullptr);
}

}  // namespace

// A staff's measure list and a part's bar list place each entry at the slot
// where its id first stands; a damaged list that repeats an id leaves the
// later slot empty, and an id no record carries leaves its slot empty.
TEST(SlotLists, EachEntryTakesTheSlotWhereItsIdFirstStands) {
  struct TCase {
    const char* name;
    std::vector<ObjectId> listed;
    std::vector<ObjectId> expected;  // 0: an empty slot
  };
  const TCase cases[] = {
      {"distinct ids", {10, 11, 12}, {10, 11, 12}},
      {"an id repeated", {10, 11, 10, 12}, {10, 11, 0, 12}},
      {"an unknown id", {10, 99, 12}, {10, 0, 12}},
      {"ids out of order", {12, 10, 11}, {12, 10, 11}},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.name);
    CMeasure m10(10), m11(11), m12(12);  // outlive the staff, which lets go of them
    CStaff staff(1);
    staff.ReferenceGroups().resize(2);
    CPart part(2);
    for (ObjectId id : each.listed) {
      staff.ReferenceGroups()[1].push_back(id);
      part.AddBarId(id);
    }
    part.AttachForCopy(nullptr);
    auto* s10 = new CSystem(10);
    auto* s11 = new CSystem(11);
    auto* s12 = new CSystem(12);
    TScoreObjectMap measures, bars;
    BuildIdMap({&m10, &m11, &m12}, measures);
    BuildIdMap({s10, s11, s12}, bars);
    staff.LinkReferences(measures);
    part.LinkReferences(bars);

    std::vector<ObjectId> placedMeasures, placedBars;
    for (int slot = 0; slot < staff.GetMeasureSlotCount(); ++slot)
      placedMeasures.push_back(staff.GetMeasure(slot) ? staff.GetMeasure(slot)->GetId() : 0);
    CSystemManager& manager = *part.GetSystemManager();
    for (int slot = 0; slot < manager.GetSystemCount(); ++slot)
      placedBars.push_back(manager.GetSystem(slot) ? manager.GetSystem(slot)->GetId() : 0);
    EXPECT_EQ(placedMeasures, each.expected);
    EXPECT_EQ(placedBars, each.expected);
    // The manager deletes the bars it holds; the rest go here.
    for (CSystem* bar : {s10, s11, s12})
      if (std::find(placedBars.begin(), placedBars.end(), bar->GetId()) == placedBars.end())
        delete bar;
  }
}
