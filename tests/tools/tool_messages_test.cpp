// The command-line tools run as processes on wrong arguments and bad files:
// each refusal exits with the status its tool documents (2 for wrong
// arguments in every tool), says why under the tool's own name, names a file
// at most once, and lets no library's own complaints through.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

class ToolMessagesTest : public nv::test::ScratchDirTest {
 protected:
  ToolMessagesTest() : ScratchDirTest("tool-messages") {}

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(nv::WriteFileAtomically(dir_ / name, bytes.data(), bytes.size()));
    return Quoted(name);
  }
  std::string Quoted(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(ToolMessagesTest, EachRefusalHasItsStatusAndItsReason) {
  const std::string emptyMidi = Write("empty.mid", {});
  const std::string textMidi = Write("text.mid", std::vector<uint8_t>(40, 'x'));
  // One quarter note, so that playing it takes a second.
  const std::string shortSong = Write(
      "note.mid",
      nv::test::Smf(0, 96, {nv::test::SmfTrack().NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60, 0)}));
  const std::string newer = Write("newer.vaz", {'V', 'A', 'Z', ' ', 0x02, 0x13});
  const std::string legacy = Write("legacy.vaz", {'V', 'A', 'Z', ' ', 0x01, 0xFF});
  ASSERT_EQ(mkfifo((dir_ / "pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
  const std::string score = "'" + std::string(NV_SOURCE_DIR) + "/tests/data/render/signatures.vaz'";
  const std::string png = " -o " + Quoted("page.png");
  const std::string old =
      "'" + std::string(NV_SOURCE_DIR) + "/tests/data/vaz/golden-legacy-297.vaz'";

  const std::string midiplay = NV_MIDIPLAY;
  const std::string mididump = NV_MIDIDUMP;
  const std::string vazdump = NV_VAZDUMP;
  const std::string vazrender = NV_VAZRENDER;
  const std::string pageinfo = NV_PAGEINFO;
  // midiplay with files limited to 8 KB: a write beyond fails as on a full
  // disk (the signal that would end the process is ignored).
  const std::string midiplaySmallFiles =
      "sh -c 'trap \"\" XFSZ; ulimit -f 8; exec \"$0\" \"$@\"' " + midiplay;
  struct Case {
    const std::string& tool;
    std::string args;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      // Wrong arguments.
      {midiplay, "--bogus", 2, "usage: midiplay"},
      {midiplay, "--port 40", 2, "midiplay: --port takes a port index from 0 to 31"},
      {mididump, "", 2, "usage: mididump"},
      {mididump, "--resave " + shortSong, 2, "usage: mididump"},
      {vazdump, "--bogus", 2, "usage: vazdump"},
      {vazdump, "--resave --force " + newer, 2, "usage: vazdump"},
      {pageinfo, "", 2, "usage: pageinfo"},
      {pageinfo, score + " --page 0", 2, "usage: pageinfo"},
      {vazrender, score, 2, "usage: vazrender"},
      {vazrender, score + " --scale 0" + png, 2,
       "vazrender: --scale takes a percentage from 1 to 1000"},
      {vazrender, score + " --scale 1001" + png, 2,
       "vazrender: --scale takes a percentage from 1 to 1000"},
      {vazrender, score + " --part 0" + png, 2, "vazrender: --part takes a whole number from 1"},
      {vazrender, score + " --page 0" + png, 2, "vazrender: --page takes a whole number from 1"},
      {vazrender, score + " --all --page 2 -o " + Quoted("pages"), 2,
       "vazrender: --all draws every page"},
      {vazrender, score + " --all" + png, 2, "vazrender: with --all, OUT is a folder"},
      {vazrender, score + " -o " + Quoted("page.bmp"), 2,
       "vazrender: OUT must end in .png or .jpg"},
      // MIDI files that cannot be read: named once, a position only inside
      // the file.
      {midiplay, emptyMidi, 2,
       "midiplay: " + (dir_ / "empty.mid").string() + ": The MIDI file is empty.\n"},
      {mididump, emptyMidi, 2,
       "mididump: " + (dir_ / "empty.mid").string() + ": The MIDI file is empty.\n"},
      {mididump, textMidi, 2, ": This is not a MIDI file.\n"},
      {mididump, Quoted("missing.mid"), 2, ": MIDI File does not exist.\n"},
      {mididump, Quoted("pipe.wav"), 2, "\" is not a regular file."},
      // Files that cannot be written.
      {midiplay, "--wav " + Quoted("pipe.wav"), 1,
       "midiplay: cannot write " + (dir_ / "pipe.wav").string() + ": it is not a regular file"},
      {midiplay, "--wav " + Quoted("no-folder/out.wav"), 1,
       "midiplay: cannot write " + (dir_ / "no-folder/out.wav").string() +
           ": No such file or directory"},
      {midiplaySmallFiles, "--wav " + Quoted("long.wav"), 1,
       "midiplay: cannot write " + (dir_ / "long.wav").string() + ": File too large"},
      {vazrender, score + " -o " + Quoted("pipe.png"), 1,
       "vazrender: \"" + (dir_ / "pipe.png").string() + "\" is not a regular file."},
      {vazrender, Quoted("missing.vaz") + png, 1, "vazrender: The file cannot be opened"},
      // Versions: one status for each kind, whether walked or loaded.
      {vazdump, newer, 4, "version 531 is newer than 530"},
      {vazdump, "--model " + newer, 4, ""},
      {vazdump, "--resave " + newer + " " + Quoted("out.vaz"), 4, ""},
      {vazdump, legacy, 5, "version 511 does not fit the legacy layout"},
      {vazdump, "--model " + legacy, 5, ""},
      // An old file that fits its layout is read whole, and can be saved anew.
      {vazdump, old, 0, "legacy layout, 2 parts"},
      {vazdump, "--resave " + old + " " + Quoted("converted.vaz"), 0, ""},
      // No sound card: the library's one line, never ALSA's own.
      {midiplay, shortSong, 0, "Playing "},
  };
  for (const Case& c : cases) {
    const std::string name = fs::path(c.tool).filename().string();
    SCOPED_TRACE(name + " " + c.args);
    const nv::test::CommandResult r = nv::test::RunCommand(c.tool + " " + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("notevander:"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ALSA lib"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("at position 0\n"), std::string::npos) << r.output;
    EXPECT_LE(Count(r.output, dir_.string()), 1u) << r.output;
  }
  EXPECT_FALSE(fs::exists(dir_ / "page.png"));
  EXPECT_FALSE(fs::exists(dir_ / "page.bmp"));
  EXPECT_FALSE(fs::exists(dir_ / "out.vaz"));
  EXPECT_FALSE(fs::exists(dir_ / "pages"));
}

TEST_F(ToolMessagesTest, VazrenderWritesTheFormatTheNameAsks) {
  const std::string score = "'" + std::string(NV_SOURCE_DIR) + "/tests/data/render/signatures.vaz'";
  struct {
    const char* name;
    std::vector<uint8_t> magic;
  } const cases[] = {
      {"page.jpg", {0xFF, 0xD8, 0xFF}},
      {"page.JPEG", {0xFF, 0xD8, 0xFF}},
      {"page.png", {0x89, 'P', 'N', 'G'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const nv::test::CommandResult r =
        nv::test::RunCommand(std::string(NV_VAZRENDER) + " " + score + " -o " + Quoted(c.name));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<uint8_t> bytes = nv::test::ReadFileBytes(dir_ / c.name);
    bytes.resize(std::min(bytes.size(), c.magic.size()));
    EXPECT_EQ(bytes, c.magic);
  }
}

}  // namespace
