// "Convert MIDI to VAZ" from a document of a MIDI file: the model is
// quantised as chosen and File New makes a document whose score was written
// from it; without a prepared conversion File New makes none of that kind.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "app/doc_template.h"
#include "app/midi_file_formats.h"
#include "midi/conversion/midi_conversion_choice.h"
#include "midi/conversion/midi_to_score.h"
#include "midi/model/midi.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system_manager.h"
#include "model_dump.h"
#include "platform/file_io.h"
#include "support/document_app.h"
#include "support/smf_builder.h"

namespace {

using nv::test::SmfTrack;

class MidiConversionDocumentTest : public nv::test::DocumentAppTest {
 protected:
  MidiConversionDocumentTest() : DocumentAppTest("midi_conversion_document") {
    RegisterMidiFileFormats();
  }
  ~MidiConversionDocumentTest() override {
    RegisterImport(ImportKind::kMidi, nullptr);
    RegisterExport(SaveType::kMidiFormat0, nullptr);
    RegisterExport(SaveType::kMidiFormat1, nullptr);
  }
};

TEST_F(MidiConversionDocumentTest, ANewDocumentGetsTheScoreOfTheQuantisedModel) {
  const auto bytes =
      nv::test::Smf(1, 120,
                    {SmfTrack().Tempo(0, 600000).EndOfTrack(), SmfTrack()
                                                                   .NoteOn(3, 0, 60, 90)
                                                                   .NoteOff(115, 0, 60)
                                                                   .NoteOn(2, 0, 64, 90)
                                                                   .NoteOff(240, 0, 64)
                                                                   .EndOfTrack()});
  const std::string path = PathOf("played.mid");
  ASSERT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
  CNotevander4Doc source;
  ASSERT_TRUE(source.OnOpenDocument(path));

  TMidiConversionChoice choice;
  CNotevander4Doc* made = source.ConvertMidiToScore(choice);
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made->GetScore(), nullptr);
  // Its windows are captioned with the file's name; saving still asks for
  // one.
  EXPECT_EQ(made->GetTitle(), "played.mid");
  EXPECT_EQ(made->GetPathName(), "");
  // The source was quantised in place: the first note starts on the beat.
  const CMidiTrack* track = source.GetMidi()->GetPart(0)->GetTrack(1);
  const auto* first = dynamic_cast<const CMidiNote*>(track->GetFirstMeasure()->GetEvents().front());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetTime(), 0);
  // One staff with the notes; the default tempo is the file's (100 bpm).
  const CPart* part = made->GetScore()->GetParts().front();
  EXPECT_EQ(part->GetSystemManager()->GetStaffCount(), 1);
  EXPECT_EQ(made->GetScore()->GetDefaultTempo().perMinute, 100);
  // The new document has a MIDI model of its own, made from its score.
  ASSERT_NE(made->GetMidi(), nullptr);
  EXPECT_NE(made->GetMidi(), source.GetMidi());
  // The conversion is over: a later File New is an ordinary one.
  EXPECT_EQ(CMidiToScoreConverter::GetCurrent(), nullptr);
}

// The command is there for a document of a MIDI file, not for a score's
// own model; a cancelled dialog converts nothing.
TEST_F(MidiConversionDocumentTest, TheCommandAsksFirstAndServesOnlyAModelWithoutScore) {
  const auto bytes = nv::test::Smf(
      1, 120,
      {SmfTrack().EndOfTrack(), SmfTrack().NoteOn(0, 0, 60, 90).NoteOff(120, 0, 60).EndOfTrack()});
  const std::string path = PathOf("short.mid");
  ASSERT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
  CNotevander4Doc source;
  ASSERT_TRUE(source.OnOpenDocument(path));
  bool enabled = false;
  ASSERT_TRUE(source.UpdatePlayCommand(32890, enabled));
  EXPECT_TRUE(enabled);
  shell_.events.clear();
  ASSERT_TRUE(source.OnPlayCommand(32890));
  EXPECT_EQ(shell_.events, std::vector<std::string>{"midi to score dialog"}) << "no new document";

  CNotevander4Doc score;
  ASSERT_TRUE(score.OnOpenDocument(
      (std::filesystem::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz").string()));
  ASSERT_TRUE(score.UpdatePlayCommand(32890, enabled));
  EXPECT_FALSE(enabled);
}

// Convert MIDI to VAZ from the window of an opened file gives the score the
// command-line converter gives with the same grid and voices: both saved
// files dump to the checked-in text of that converter's output.
TEST_F(MidiConversionDocumentTest, TheCommandGivesTheScoreOfTheCommandLineConverter) {
  namespace fs = std::filesystem;
  const fs::path fixtures = fs::path(NV_TEST_DATA_DIR) / "scoreconv" / "midi_in";
  CNotevander4Doc* source = dynamic_cast<CNotevander4Doc*>(
      app_.OpenDocumentFile((fixtures / "six_eight_lyrics.mid").string()));
  ASSERT_NE(source, nullptr);
  // The dialog answered as the converter's "--grid 1/8" sets it.
  shell_.midiConversion = [](CMidi& midi, TMidiConversionChoice& choice) {
    const int grid = FindMidiGridItem("1/8");
    const TMidiGridPair grids = CoupleMidiGrids({grid, grid}, true);
    choice.onsetGrid = grids.onset;
    choice.durationGrid = grids.duration;
    choice.tuplets = grids.tuplets;
    choice.maxVoicesIndex = 0;
    choice.byChannel = midi.GetFileFormat() == 0;
    return true;
  };
  const size_t before = ScoreTemplate().GetDocuments().size();
  ASSERT_TRUE(source->OnPlayCommand(32890));
  ASSERT_EQ(ScoreTemplate().GetDocuments().size(), before + 1);
  auto* made = dynamic_cast<CNotevander4Doc*>(ScoreTemplate().GetDocuments().back().get());
  ASSERT_TRUE(made && made->GetScore());
  const std::string saved = PathOf("converted.vaz");
  ASSERT_TRUE(made->OnSaveDocument(saved));
  CNotevander4Doc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(saved));
  std::ostringstream dump;
  DumpScoreModel(reopened, dump);
  std::ifstream in(fixtures / "six_eight_lyrics.vazdump", std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  // Where tie and beam segments fall is drawn from the layout of the fonts
  // at hand, not converted: only that is left out of the comparison.
  const std::regex geometry("x [0-9]+\\.\\.[0-9]+ before [0-9]+ after [0-9]+");
  EXPECT_EQ(std::regex_replace(dump.str(), geometry, "x laid out"),
            std::regex_replace(expected, geometry, "x laid out"));
}

}  // namespace
