// The VAZ file as a whole: writing, the load sequence, version gates, id
// renumbering and the refusal of files that cannot be loaded.
#include <gtest/gtest.h>

#include "app/notevander4_doc.h"
#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_meta_events.h"
#include "model/instrument_templates.h"
#include "model/part.h"
#include "model/score.h"
#include "options/option_ids.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "support/test_support.h"
#include "support/vaz_builder.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
using Bytes = std::vector<uint8_t>;
using nv::test::MessageCapture;
using nv::test::ReadFileBytes;

class ScoreFileTest : public nv::test::ScratchDirTest {
 protected:
  ScoreFileTest() : ScratchDirTest("score_file") {}

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  std::string WriteBytes(const std::string& name, const Bytes& bytes) const {
    const std::string path = PathOf(name);
    EXPECT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
    return path;
  }

  static Bytes ScoreBytes(const CNotevander4Doc& document) {
    CVazWriter writer;
    document.GetScore()->Write(writer);
    return writer.Bytes();
  }
};

// A document whose score carries something in every setting the file keeps.
std::unique_ptr<CNotevander4Doc> MakeRichDocument() {
  auto document = std::make_unique<CNotevander4Doc>();
  document->SetScore(std::make_unique<CScore>());
  CScore& score = *document->GetScore();
  score.SetTitle("Sonate f\xc3\xbcr Fl\xc3\xb6te");
  score.SetComposer("A. Composer");
  score.SetDefaultTempo(8, 1, 96);
  score.SetParam(0, 1);
  score.GetPercussionMap().keys[3] = 99;

  tagETextStyle style;
  style.SetName("Chorus \xe2\x80\x9clyrics\xe2\x80\x9d");
  style.font.lfHeight = -14;
  style.font.lfWeight = 700;
  style.font.SetFaceName("Arial");
  style.color = RGB(10, 20, 30);
  score.GetTextStyles().Add(style);

  CInstrumentTemplates& table = score.GetInstrumentTable();
  TInstrumentTemplate& added = table.GetTemplate(table.AddDefault());
  added.SetName("Oboe");
  added.SetAbbreviation("Ob.");
  added.program = 68;
  added.transposition = -2;

  document->SetPrefInt(nv::opt::kFirstMeasureNumber, 5);

  TObjectIdCounter& counter = document->GetIdCounter();
  for (const char* name : {"Flute", "Drums"}) {
    auto* part = new CPart(counter.NewId());
    part->SetName(name);
    part->SetParam(0, 1);
    part->SetParam(3, -40);
    part->GetPageImages().Set(0, "/scans/page1.tif", 2, "", nullptr);
    score.AddPart(part);
  }
  CAutoDrumTrackList plan;
  plan.AddEntry("Rock 1", 0, 7);
  plan.AddOpenEntry("Swing", 8);
  score.SetDrumTrackPlan(&plan, score.GetParts()[1]);
  return document;
}

TEST_F(ScoreFileTest, SavedScoreLoadsBackAndSavesIdentically) {
  auto original = MakeRichDocument();
  const std::string first = PathOf("first.vaz");
  ASSERT_TRUE(original->OnSaveDocument(first));
  EXPECT_FALSE(original->IsModified());

  CNotevander4Doc loaded;
  ASSERT_TRUE(loaded.OnOpenDocument(first));
  const std::string second = PathOf("second.vaz");
  ASSERT_TRUE(loaded.OnSaveDocument(second));
  EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(second));

  const CScore& score = *loaded.GetScore();
  EXPECT_EQ(score.GetTitle(), "Sonate f\xc3\xbcr Fl\xc3\xb6te");
  EXPECT_EQ(score.GetDefaultTempo(), (CScore::TDefaultTempo{8, 1, 96}));
  EXPECT_EQ(score.GetParam(0), 1);
  EXPECT_EQ(score.GetPercussionMap().keys[3], 99);
  ASSERT_EQ(score.GetTextStyles().GetSize(), 6);
  EXPECT_EQ(score.GetTextStyles().GetAt(5).Name(), "Chorus \xe2\x80\x9clyrics\xe2\x80\x9d");
  EXPECT_EQ(score.GetTextStyles().GetAt(5).font.FaceName(), "Arial");
  EXPECT_EQ(
      score.GetInstrumentTable().GetTemplate(score.GetInstrumentTable().GetCount() - 1).Name(),
      "Oboe");
  EXPECT_EQ(loaded.GetPrefInt(nv::opt::kFirstMeasureNumber), 5);
  ASSERT_EQ(score.GetPartCount(), 2);
  EXPECT_EQ(score.GetParts()[1]->GetName(), "Drums");
  EXPECT_EQ(score.GetParts()[1]->GetParam(3), -40);
  EXPECT_EQ(score.GetParts()[1]->GetIndex(), 1);
  EXPECT_EQ(score.GetDrumTrackPart(), score.GetParts()[1]);
  EXPECT_EQ(score.GetDrumTrackPlan(), original->GetScore()->GetDrumTrackPlan());
}

// A score record of a given version, fields written only from the version
// that introduced them; no parts. Each gated field is followed by a known
// value so that a field read at the wrong version shows.
Bytes ScoreFileOfVersion(uint16_t version, const char (&magic)[5] = "VAZ ") {
  CVazWriter w;
  w.WriteU32(MakeTag(magic));
  w.WriteU16(version);
  w.BeginChunk(MakeTag("scor"), 0);
  w.WriteU16(0);  // no parts
  w.WriteStdString("Title");
  w.WriteStdString("Composer");
  w.WriteU16(2);
  w.WriteU8(0);
  w.WriteU16(72);
  CInstrumentTemplates::MakeEmpty().WriteVaz(w);
  CETextStyleMgr().Write(w);
  w.WriteI32(0);  // empty preference set
  w.WriteI32(0);  // empty setting set
  w.WriteU16(0);  // empty drum-track plan
  if (version >= 513) w.WriteU32(0);
  for (uint8_t key = 0; key < 25; ++key) w.WriteU8(static_cast<uint8_t>(30 + key));
  if (version >= 528)
    for (int port = 0; port < 32; ++port)
      w.WriteU16(0x1000), w.WriteU16(static_cast<uint16_t>(port));
  if (version >= 525) w.WriteU32(20), w.WriteU32(90);
  if (version >= 516) w.WriteU8(1);
  w.EndChunk();
  return w.Bytes();
}

TEST_F(ScoreFileTest, ScoreBodyFieldsFollowTheirVersionGates) {
  struct Case {
    uint16_t version;
    const char* magic;
    bool scanFlag, mix, portVolumes;
  };
  const Case cases[] = {
      {512, "VAZ ", false, false, false}, {513, "VAZ ", false, false, false},
      {516, "VAZ ", true, false, false},  {524, "VAZ ", true, false, false},
      {525, "VAZ ", true, true, false},   {527, "VAZ ", true, true, false},
      {528, "VAZ ", true, true, true},    {530, "VAZ ", true, true, true},
      {530, "VAZN", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + c.magic);
    const Bytes bytes =
        c.magic[3] == 'N' ? ScoreFileOfVersion(c.version, "VAZN") : ScoreFileOfVersion(c.version);
    CNotevander4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(WriteBytes("gate.vaz", bytes)));
    const CScore& score = *document.GetScore();
    EXPECT_EQ(score.GetTitle(), "Title");
    EXPECT_EQ(score.GetDefaultTempo(), (CScore::TDefaultTempo{2, 0, 72}));
    EXPECT_EQ(score.GetPercussionMap().keys[0], 30);
    EXPECT_EQ(score.GetPercussionMap().keys[24], 54);
    EXPECT_EQ(score.GetParam(0), c.scanFlag ? 1 : 0);
    EXPECT_EQ(score.GetPortVolumeLeft(5), c.portVolumes ? 0x1000 : 0xCCCC);
    EXPECT_EQ(score.GetPortVolumeRight(5), c.portVolumes ? 5 : 0xCCCC);
    const CMidiInstrument* percussion =
        document.GetMidiInstrumentList()->FindPercussionInstrument();
    ASSERT_EQ(percussion != nullptr, c.mix);
    if (percussion) {
      EXPECT_EQ(percussion->GetPan(), 20);
      EXPECT_EQ(percussion->GetVolume(), 90);
    }
  }
}

// A file of parts with the given ids in record order, listed by the score
// record in `listed` order, naming `drumPart` as the drum-track part.
Bytes FileWithParts(const std::vector<std::pair<ObjectId, std::string>>& records,
                    const std::vector<ObjectId>& listed, ObjectId drumPart) {
  CNotevander4Doc document;
  document.SetScore(std::make_unique<CScore>());
  CScore& score = *document.GetScore();
  // The body names the drum part by its id; the part itself is not written.
  auto* drum = new CPart(drumPart);
  score.AddPart(drum);
  score.SetDrumTrackPlan(nullptr, drum);
  nv::test::VazBuilder file;
  file.Record(MakeTag("scor"), 0, [&](CVazWriter& w) {
    w.WriteIdList(listed);
    score.WriteBody(w);
  });
  for (const auto& record : records) {
    file.Record(MakeTag("part"), record.first, [&](CVazWriter& w) {
      CPart part(record.first);
      part.SetName(record.second);
      part.WriteBody(w);
    });
  }
  return file.Bytes();
}

TEST_F(ScoreFileTest, PartsTakeTheOrderOfTheScoreRecordAndFreshIds) {
  struct Case {
    const char* name;
    std::vector<ObjectId> listed;
    ObjectId drumPart;
    std::vector<std::string> order;
    std::string drum;
  };
  const Case cases[] = {
      {"listed against record order", {7, 3}, 3, {"seven", "three"}, "three"},
      {"unknown drum part", {7, 3}, 99, {"seven", "three"}, ""},
      {"listed twice", {7, 7, 3}, 0, {"seven", "three"}, ""},
      {"listed without a record", {5, 7}, 7, {"seven"}, "seven"},
      {"record not listed", {3}, 0, {"three"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        WriteBytes("parts.vaz", FileWithParts({{3, "three"}, {7, "seven"}}, c.listed, c.drumPart));
    CNotevander4Doc document;
    document.GetIdCounter().Reset(41);
    ASSERT_TRUE(document.OnOpenDocument(path));
    const CScore& score = *document.GetScore();
    std::vector<std::string> names;
    for (const CPart* part : score.GetParts()) names.push_back(part->GetName());
    EXPECT_EQ(names, c.order);
    EXPECT_EQ(score.GetDrumTrackPart() ? score.GetDrumTrackPart()->GetName() : "", c.drum);
    EXPECT_EQ(score.GetId(), 0u);
    // Fresh ids in record order after the counter: "three" came first.
    for (const CPart* part : score.GetParts())
      EXPECT_EQ(part->GetId(), part->GetName() == "three" ? 42u : 43u);
  }
}

TEST_F(ScoreFileTest, PercussionInstrumentTakesItsIdAfterTheLoadedObjects) {
  auto original = MakeRichDocument();
  const std::string path = PathOf("ids.vaz");
  ASSERT_TRUE(original->OnSaveDocument(path));
  CNotevander4Doc document;
  document.GetIdCounter().Reset(41);
  ASSERT_TRUE(document.OnOpenDocument(path));
  const auto& parts = document.GetScore()->GetParts();
  EXPECT_EQ(parts[0]->GetId(), 42u);
  EXPECT_EQ(parts[1]->GetId(), 43u);
  const CMidiInstrument* percussion = document.GetMidiInstrumentList()->FindPercussionInstrument();
  ASSERT_NE(percussion, nullptr);
  EXPECT_EQ(percussion->GetId(), 44);
  // Then the MIDI model derived from the score takes its ids: its default
  // tempo's first.
  EXPECT_GT(document.GetIdCounter().Last(), 45u);
  EXPECT_EQ(document.GetMidi()->GetDefaultTempo()->GetId(), 45);
}

TEST_F(ScoreFileTest, FilesThatCannotBeLoadedAreRefusedWithAMessage) {
  const Bytes sound = ScoreBytes(*MakeRichDocument());
  Bytes newer = sound;
  newer[5] = 0x13;  // version 531
  Bytes legacy = sound;
  legacy[4] = 0x01, legacy[5] = 0xFF;  // version 511
  Bytes magic = sound;
  magic[0] = 'X';
  Bytes shortRecord = sound;
  shortRecord[10] = 0, shortRecord[11] = 4;  // the score record's length below 10
  Bytes shortPart = sound;
  const size_t partAt = 6 + ((sound[10] << 8) | sound[11]);
  shortPart[partAt + 4] = 0, shortPart[partAt + 5] = 3;  // the first part record's
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;  // null: refused without a message
  };
  std::vector<Case> cases = {
      {"version 531", newer, "\"bad.vaz\" was written by a newer version (531)"},
      {"version 511", legacy, "version 511 and is damaged"},
      {"not a VAZ file", magic, "is not a VAZ score file"},
      {"empty file", {}, "is not a VAZ score file"},
      {"score record too short", shortRecord, "is damaged or incomplete"},
      {"part record too short", shortPart, "is damaged or incomplete"},
  };
  // Every cut of the sound file after its header.
  for (size_t size = 6; size < sound.size(); size += 7)
    cases.push_back({"truncated", Bytes(sound.begin(), sound.begin() + size), "is damaged"});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bytes.size()));
    MessageCapture capture;
    CNotevander4Doc document;
    EXPECT_FALSE(document.OnOpenDocument(WriteBytes("bad.vaz", c.bytes)));
    EXPECT_EQ(document.GetScore(), nullptr);
    if (c.message) {
      ASSERT_EQ(capture.messages.size(), 1u);
      EXPECT_NE(capture.messages[0].find(c.message), std::string::npos) << capture.messages[0];
      EXPECT_EQ(capture.types[0] & MB_ICONERROR, MB_ICONERROR);
    } else {
      EXPECT_TRUE(capture.messages.empty());
    }
  }
  MessageCapture capture;
  CNotevander4Doc missing;
  EXPECT_FALSE(missing.OnOpenDocument(PathOf("missing.vaz")));
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_NE(capture.messages[0].find("missing.vaz\": No such file"), std::string::npos)
      << capture.messages[0];
}

TEST_F(ScoreFileTest, UndoAndRedoOfAScoreParameterRestoreTheFileBytes) {
  auto document = MakeRichDocument();
  CScore& score = *document->GetScore();
  score.SetParam(0, 0);
  const Bytes before = ScoreBytes(*document);
  COperationManager& manager = *document->GetOperationManager();
  manager.Begin(0);
  score.SetParamUndoable(manager, 0, 1);
  manager.End();
  EXPECT_TRUE(document->IsModified());
  const Bytes after = ScoreBytes(*document);
  EXPECT_NE(before, after);
  ASSERT_TRUE(document->GetUndoHistory().Undo());
  EXPECT_EQ(ScoreBytes(*document), before);
  ASSERT_TRUE(document->GetUndoHistory().Redo());
  EXPECT_EQ(ScoreBytes(*document), after);

  // A manager without history changes the score directly.
  COperationManager direct(document.get(), nullptr, &document->GetIdCounter());
  score.SetParamUndoable(direct, 0, 0);
  EXPECT_EQ(score.GetParam(0), 0);
  EXPECT_EQ(score.GetParam(1), 0);
}

TEST_F(ScoreFileTest, NewScoreWritesTheDefaultMixAndPortVolumes) {
  CNotevander4Doc document;
  document.SetScore(std::make_unique<CScore>());
  const Bytes bytes = ScoreBytes(document);
  // The record ends with 32 port volume pairs, pan, volume and the flag.
  ASSERT_GT(bytes.size(), 137u);
  const size_t ports = bytes.size() - 137;
  for (size_t i = 0; i < 128; i += 2) {
    EXPECT_EQ(bytes[ports + i], 0xCC);
    EXPECT_EQ(bytes[ports + i + 1], 0xCC);
  }
  EXPECT_EQ(Bytes(bytes.end() - 9, bytes.end()), (Bytes{0, 0, 0, 64, 0, 0, 0, 100, 0}));
}

TEST(Score, RemovingTheDrumTrackPartClearsIt) {
  CScore score;
  auto* first = new CPart(1);
  auto* second = new CPart(2);
  score.AddPart(first);
  score.AddPart(second);
  score.SetDrumTrackPlan(nullptr, second);
  score.RemovePartAt(1);
  EXPECT_EQ(score.GetDrumTrackPart(), nullptr);
  EXPECT_EQ(score.GetPartCount(), 1);
  score.RemovePartAt(5);  // out of range: nothing
  EXPECT_EQ(score.GetPartIndex(first), 0);
}

TEST(PercussionMap, KeysByPitchWord) {
  TPercussionMap map;
  const struct {
    PitchWord pitch;
    int key;
  } cases[] = {{0x87FF7, 0},  {0x87FF8, 36}, {0x88000, 46},
               {0x88010, 81}, {0x88011, 0},  {0x7FF8, 0}};
  for (const auto& c : cases) EXPECT_EQ(map.GetKey(c.pitch), c.key) << std::hex << c.pitch;
  map.keys.fill(1);
  map.InitDefaults();
  EXPECT_EQ(map.GetKey(0x87FF8), 36);
}

TEST(Score, ChangeCounterAdvancesAndSkipsZero) {
  CScore score;
  EXPECT_EQ(score.GetChangeCounter(), 1);
  score.RelayoutParts(nullptr);
  EXPECT_EQ(score.GetChangeCounter(), 2);
  score.SetViewMode(CScore::kLongView);
  EXPECT_EQ(score.GetViewMode(), CScore::kLongView);
  EXPECT_EQ(score.GetChangeCounter(), 3);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

class UnreadRecordTest : public nv::test::ScratchDirTest {
 protected:
  UnreadRecordTest() : ScratchDirTest("unread_records") {}
};

// Records of a tag this build cannot read are kept in a list, named in a
// warning when the file opens, and make every save ask first: the saved file
// would not hold them.
TEST_F(UnreadRecordTest, OpeningWarnsAndSavingAsksFirst) {
  auto original = MakeRichDocument();
  CVazWriter w;
  original->GetScore()->Write(w);
  for (const char* tag : {"futr", "futr", "xtra"}) {
    w.BeginChunk(TagFromString(tag), 5);
    w.WriteU16(1);
    w.EndChunk();
  }
  const fs::path in = dir_ / "newer.vaz";
  ASSERT_TRUE(nv::WriteFileAtomically(in, w.Bytes().data(), w.Bytes().size()));

  nv::test::MessageCapture capture;
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(in.string()));
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_NE(capture.messages[0].find("\"futr\" (2), \"xtra\" (1)"), std::string::npos)
      << capture.messages[0];
  EXPECT_EQ(capture.types[0] & 0xF0, unsigned{MB_ICONWARNING});
  ASSERT_EQ(document.GetScore()->GetUnreadRecords().size(), 3u);
  EXPECT_EQ(document.GetScore()->GetParts().size(), 2u);

  // Any answer but Yes leaves the file as it was.
  const std::vector<uint8_t> before = nv::test::ReadFileBytes(in);
  capture.messages.clear();
  EXPECT_FALSE(document.OnSaveDocument(in.string()));
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_NE(capture.messages[0].find("Save anyway?"), std::string::npos);
  EXPECT_EQ(nv::test::ReadFileBytes(in), before);

  const auto previous = SetMessageBoxHandler([](const std::string&, unsigned) { return IDYES; });
  const fs::path out = dir_ / "saved.vaz";
  EXPECT_TRUE(document.OnSaveDocument(out.string()));
  SetMessageBoxHandler(previous);
  CNotevander4Doc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(out.string()));
  EXPECT_TRUE(reopened.GetScore()->GetUnreadRecords().empty());
}

}  // namespace
