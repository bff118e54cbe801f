// A MIDI file opened as a document and saved as MIDI through the program's
// own reader and writer, as registered at start-up.
#include <gtest/gtest.h>

#include "app/midi_file_formats.h"
#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "support/document_app.h"
#include "support/smf_builder.h"

namespace {
namespace fs = std::filesystem;
using nv::test::AnyMessageHas;
using nv::test::Bytes;
using nv::test::SmfTrack;

// Writes small MIDI files byte by byte, opens them as documents and checks what the model, the
// messages and the saved files then hold. The MIDI reader and writers are registered when a test
// is built and cleared when it ends, so each test has to do its opening and saving in between.
// Saved files are judged by opening them again in a second document, which puts the writer's
// output through the reader.
class MidiFileDocumentTest : public nv::test::DocumentAppTest {
 protected:
  MidiFileDocumentTest() : DocumentAppTest("midi_file_document") { RegisterMidiFileFormats(); }
  ~MidiFileDocumentTest() override {
    // Registration is made through free functions and would outlast the fixture, so all three
    // slots are emptied here.
    RegisterImport(ImportKind::kMidi, nullptr);
    RegisterExport(SaveType::kMidiFormat0, nullptr);
    RegisterExport(SaveType::kMidiFormat1, nullptr);
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = PathOf(name);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
    return path;
  }
  static Bytes Song() {
    // Times are deltas at 96 ticks to the quarter: key 60 sounds from 0 to 96 and key 62 from 96
    // to 192. Text type 3 is the track name, and the tempo track has none.
    return nv::test::Smf(1, 96,
                         {SmfTrack().Tempo(0, 500000).EndOfTrack(), SmfTrack()
                                                                        .Text(0, 3, "Melody")
                                                                        .NoteOn(0, 0, 60, 90)
                                                                        .NoteOff(96, 0, 60)
                                                                        .NoteOn(0, 0, 62, 90)
                                                                        .NoteOff(96, 0, 62)
                                                                        .EndOfTrack()});
  }
  // Track names and note count of a file as the reader finds them.
  static std::string Summary(const std::string& path) {
    CNotevander4Doc document;
    // A failed open comes back as text, so the caller's comparison fails with a readable value.
    if (!document.OnOpenDocument(path)) return "not opened";
    const CMidi& midi = *document.GetMidi();
    std::string out = "format " + std::to_string(midi.GetFileFormat());
    for (int32_t p = 0; p < midi.GetPartCount(); ++p)
      for (int32_t t = 0; t < midi.GetPart(p)->GetTrackCount(); ++t)
        out += " [" + midi.GetPart(p)->GetTrack(t)->GetName() + "]";
    return out;
  }
};

TEST_F(MidiFileDocumentTest, AMidiFileOpensAsADocumentWithoutScore) {
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(Write("song.mid", Song())));
  EXPECT_EQ(document.GetScore(), nullptr);
  ASSERT_NE(document.GetMidi(), nullptr);
  EXPECT_EQ(document.GetMidi()->GetDivision(), 96);
  ASSERT_EQ(document.GetMidi()->GetPartCount(), 1);
  // Track 0 is the tempo track, so the melody is track 1 of the single part.
  EXPECT_EQ(document.GetMidi()->GetPart(0)->GetTrack(1)->GetName(), "Melody");
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(AnyMessageHas(shell_.events, "console"));
}

TEST_F(MidiFileDocumentTest, ADamagedFileIsRefusedWithTheReadersTextAndPosition) {
  Bytes cut = Song();
  // The whole song takes 71 bytes. Cutting 5 removes the end-of-track event and the last byte of
  // the final note-off, leaving 66 bytes, which is the 0x42 in the expected message.
  cut.resize(cut.size() - 5);
  CNotevander4Doc document;
  EXPECT_FALSE(document.OnOpenDocument(Write("cut.mid", cut)));
  EXPECT_EQ(messages_,
            std::vector<std::string>{"\"cut.mid\": Unexpected end of MIDI file at position 0x42"});
}

TEST_F(MidiFileDocumentTest, AFileWithTracksCutShortOpensWithAWarning) {
  SmfTrack runaway;
  runaway.NoteOn(0, 1, 50, 80);
  // Each delta is the largest a MIDI file can encode. Eight add up to 2147483640, just inside a
  // signed 32-bit tick count, and the ninth goes past it. Key 51 never ends the sounding key 50.
  for (int i = 0; i < 9; ++i) runaway.NoteOff(0x0FFFFFFF, 1, 51);
  CNotevander4Doc document;
  EXPECT_TRUE(document.OnOpenDocument(
      Write("runaway.mid", nv::test::Smf(1, 96, {SmfTrack().EndOfTrack(), runaway}))));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(AnyMessageHas(messages_, "\"runaway.mid\" was opened, but 1 of its tracks"));
}

TEST_F(MidiFileDocumentTest, SavingAsMidiWritesEitherFormatAndKeepsTheDocumentsOwn) {
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(Write("song.mid", Song())));
  EXPECT_TRUE(document.SaveAsType(PathOf("one.mid"), SaveType::kMidiFormat0, false));
  // Saving as format 0 must leave the open document at format 1.
  EXPECT_EQ(document.GetMidi()->GetFileFormat(), 1);
  EXPECT_EQ(Summary(PathOf("one.mid")), "format 0 [Melody]");
  EXPECT_TRUE(document.SaveAsType(PathOf("two.rmi"), SaveType::kMidiFormat1, false));
  const Bytes riff = nv::test::ReadFileBytes(PathOf("two.rmi"));
  // Fatal, since the next check reads up to byte 12; a RIFF file has its form type in bytes 8 to
  // 11.
  ASSERT_GE(riff.size(), 12u);
  EXPECT_EQ(std::string(riff.begin() + 8, riff.begin() + 12), "RMID");
  // The unnamed tempo track appears as empty brackets, while format 0 above has one track that
  // carries the melody's name.
  EXPECT_EQ(Summary(PathOf("two.rmi")), "format 1 [] [Melody]");
  // The streamed text is evaluated only on failure, when the list has a front element.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(MidiFileDocumentTest, AFailedSaveLeavesTheOldFileAndSaysSo) {
  CNotevander4Doc document;
  const std::string path = Write("song.mid", Song());
  ASSERT_TRUE(document.OnOpenDocument(path));
  // Set so that the check below can show that a failed save does not clear it.
  document.SetModifiedFlag(true);
  fs::permissions(path, fs::perms::owner_read);
  EXPECT_FALSE(document.OnSaveDocument(path));
  // The check above is not fatal, so the permissions are restored even if the save unexpectedly
  // succeeds.
  fs::permissions(path, fs::perms::owner_all);
  EXPECT_EQ(nv::test::ReadFileBytes(path), Song());
  EXPECT_TRUE(document.IsModified());
  EXPECT_TRUE(AnyMessageHas(messages_, "song.mid")) << (messages_.empty() ? "" : messages_.front());
}

}  // namespace
