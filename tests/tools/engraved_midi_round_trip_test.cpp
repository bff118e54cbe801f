// MIDI files written by engravers (tests/data/scoreconv/engraved, made by
// its regenerate.sh) converted by the real scoreconv with its default
// settings: each file's settings are the ones it should be given, the
// score plays back every note at its key, start and length (after the
// shift an upbeat may give all of them), and the MusicXML written from the
// score is valid and holds the same notes.
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "interchange/musicxml/musicxml_check.h"
#include "support/test_support.h"

namespace engraved_round_trip {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(NV_TEST_DATA_DIR) / "scoreconv" / "engraved";
// Notes are compared at this many ticks to the quarter: every value of the
// corpus, down to the 1/32 triplet, is a whole number of them.
constexpr int64_t kDivision = 480;
// Engravers end notes a tick early and round triplets to their ticks
// (Verovio's at 120 to the quarter by up to two): that much of a start or
// an end is no difference. A 1/128 triplet; the shortest value of the
// corpus, a 1/32 triplet, is four of them.
constexpr int64_t kSlack = 10;

struct TNote {
  int64_t start;
  int key;
  int64_t length;
};

std::string Describe(const TNote& note) {
  return "key " + std::to_string(note.key) + " at " + std::to_string(note.start) + " for " +
         std::to_string(note.length);
}

nv::test::CommandResult RunTool(const std::string& command) {
  return nv::test::RunCommand(command + " 2>&1", 120);
}

// The notes mididump lists, at kDivision.
std::vector<TNote> MidiNotes(const fs::path& file) {
  const auto dump = RunTool(std::string(NV_MIDIDUMP) + " --notes " + nv::test::Quoted(file));
  EXPECT_EQ(dump.exitCode, 0) << dump.output;
  std::istringstream in(dump.output);
  std::string line;
  int64_t division = 0;
  std::vector<TNote> notes;
  while (std::getline(in, line)) {
    if (line.starts_with("#")) {
      division = std::stoll(line.substr(line.rfind(' ') + 1));
      continue;
    }
    std::istringstream fields(line);
    int64_t track = 0, channel = 0, key = 0, on = 0, off = 0;
    fields >> track >> channel >> key >> on >> off;
    if (!fields || division <= 0) continue;
    notes.push_back(
        {on * kDivision / division, static_cast<int>(key), (off - on) * kDivision / division});
  }
  return notes;
}

// The notes of a MusicXML file in score time, tied notes as one, at
// kDivision; a duration that is no whole number of ticks fails.
std::vector<TNote> MusicXmlNotes(const fs::path& file) {
  QFile input(QString::fromStdString(file.string()));
  EXPECT_TRUE(input.open(QIODevice::ReadOnly)) << file;
  QXmlStreamReader xml(&input);
  std::vector<TNote> notes;
  std::map<std::string, size_t> tiedOn;  // staff and key of a tie's open end: its note
  int64_t divisions = 1, cursor = 0, measureEnd = 0, lastStart = 0;
  auto ticks = [&](int64_t amount) {
    EXPECT_EQ(amount * kDivision % divisions, 0) << "duration " << amount << "/" << divisions;
    return amount * kDivision / divisions;
  };
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QStringView name = xml.name();
    if (name == u"part") {
      cursor = measureEnd = 0;
    } else if (name == u"measure") {
      // A measure starts where the longest voice of the one before ended.
      cursor = measureEnd;
    } else if (name == u"divisions") {
      divisions = xml.readElementText().toLongLong();
    } else if (name == u"backup" || name == u"forward") {
      const bool back = name == u"backup";
      while (xml.readNextStartElement()) {
        if (xml.name() == u"duration") {
          const int64_t amount = ticks(xml.readElementText().toLongLong());
          cursor += back ? -amount : amount;
        } else {
          xml.skipCurrentElement();
        }
      }
      measureEnd = std::max(measureEnd, cursor);
    } else if (name == u"note") {
      bool rest = false, chord = false, grace = false, tieStart = false, tieStop = false;
      std::string step, staff = "1";
      int alter = 0, octave = 0;
      int64_t duration = 0;
      while (xml.readNextStartElement()) {
        const QStringView part = xml.name();
        if (part == u"rest")
          rest = true, xml.skipCurrentElement();
        else if (part == u"chord")
          chord = true, xml.skipCurrentElement();
        else if (part == u"grace")
          grace = true, xml.skipCurrentElement();
        else if (part == u"duration")
          duration = ticks(xml.readElementText().toLongLong());
        else if (part == u"staff")
          staff = xml.readElementText().toStdString();
        else if (part == u"tie") {
          (xml.attributes().value("type") == u"start" ? tieStart : tieStop) = true;
          xml.skipCurrentElement();
        } else if (part == u"pitch") {
          while (xml.readNextStartElement()) {
            if (xml.name() == u"step")
              step = xml.readElementText().toStdString();
            else if (xml.name() == u"alter")
              alter = xml.readElementText().toInt();
            else if (xml.name() == u"octave")
              octave = xml.readElementText().toInt();
            else
              xml.skipCurrentElement();
          }
        } else {
          xml.skipCurrentElement();
        }
      }
      if (grace) continue;
      const int64_t start = chord ? lastStart : cursor;
      if (!chord) cursor += duration;
      lastStart = start;
      measureEnd = std::max(measureEnd, cursor);
      if (rest || step.empty()) continue;
      constexpr std::string_view kSteps = "C D EF G A B";
      const int key = (octave + 1) * 12 + static_cast<int>(kSteps.find(step[0])) + alter;
      const std::string tieKey = staff + ":" + std::to_string(key);
      const auto open = tiedOn.find(tieKey);
      if (tieStop && open != tiedOn.end() &&
          notes[open->second].start + notes[open->second].length == start) {
        notes[open->second].length += duration;
        if (!tieStart) tiedOn.erase(open);
        continue;
      }
      notes.push_back({start, key, duration});
      if (tieStart) tiedOn[tieKey] = notes.size() - 1;
    } else if (name != u"score-partwise" && name != u"attributes") {
      // Only parts, measures and their notes and attributes are read.
      xml.skipCurrentElement();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return notes;
}

// Every expected note, shifted by one amount for all of them, among the
// actual ones: an explanation of each that is not, empty when none.
std::string CompareNotes(std::vector<TNote> expected, std::vector<TNote> actual) {
  auto order = [](const TNote& a, const TNote& b) {
    return std::tie(a.start, a.key, a.length) < std::tie(b.start, b.key, b.length);
  };
  std::sort(expected.begin(), expected.end(), order);
  std::sort(actual.begin(), actual.end(), order);
  if (expected.empty() || actual.empty()) return expected.size() == actual.size() ? "" : "no notes";
  const int64_t shift = actual.front().start - expected.front().start;
  std::string problems;
  if (expected.size() != actual.size())
    problems +=
        std::to_string(expected.size()) + " notes, " + std::to_string(actual.size()) + " back\n";
  for (const TNote& note : expected) {
    const auto found = std::find_if(actual.begin(), actual.end(), [&](const TNote& other) {
      return other.key == note.key && std::abs(other.start - shift - note.start) <= kSlack &&
             std::abs(other.length - note.length) <= kSlack;
    });
    if (found == actual.end())
      problems += "missing " + Describe(note) + "\n";
    else
      actual.erase(found);
  }
  for (const TNote& note : actual) problems += "extra " + Describe(note) + "\n";
  return problems;
}

struct TCase {
  const char* file;
  const char* settings;  // what scoreconv chooses for the file
};
// LilyPond (ly_), MuseScore 3 (ms_) and Verovio (vrv_) files.
const TCase kCases[] = {
    {"ly_compound.mid",
     "grid 1/16, duration grid 1/16 (chosen for the file), note ends to the "
     "nearest line, tuplets on, voices 2"},
    {"ly_grand_staff.mid",
     "grid 1/8, duration grid 1/8 (chosen for the file), note ends to the "
     "nearest line, tuplets on, voices 2"},
    {"ly_odd_metres_tempi.mid",
     "grid 1/16, duration grid 1/16 (chosen for the file), note ends "
     "to the nearest line, tuplets on, voices 1"},
    {"ly_rests_short_values.mid",
     "grid 1/32, duration grid 1/32 (chosen for the file), note "
     "ends to the nearest line, tuplets on, voices 1"},
    {"ly_upbeat_triplets.mid",
     "grid 1/32t, duration grid 1/32t (chosen for the file), note "
     "ends to the nearest line, tuplets on, voices 2"},
    {"ms_metres_triplets.mid",
     "grid 1/32t, duration grid 1/32t (chosen for the file), note "
     "ends to the nearest line, tuplets on, voices 1"},
    {"ms_rests_tempi.mid",
     "grid 1/32, duration grid 1/32 (chosen for the file), note ends to "
     "the nearest line, tuplets on, voices 1"},
    {"ms_sonata_grand_staff.mid",
     "grid 1/32, duration grid 1/32 (chosen for the file), note "
     "ends to the nearest line, tuplets on, voices 1"},
    {"ms_two_voices_ties.mid",
     "grid 1/8, duration grid 1/8 (chosen for the file), note ends "
     "to the nearest line, tuplets on, voices 2"},
    {"vrv_compound_short_values.mid",
     "grid 1/32, duration grid 1/32 (chosen for the file), "
     "note ends to the nearest line, tuplets on, voices 1"},
    {"vrv_grand_staff.mid",
     "grid 1/32, duration grid 1/32 (chosen for the file), note ends to "
     "the nearest line, tuplets on, voices 2"},
    {"vrv_rests_tempi.mid",
     "grid 1/32, duration grid 1/32 (chosen for the file), note ends to "
     "the nearest line, tuplets on, voices 1"},
    {"vrv_upbeat_ties.mid",
     "grid 1/16t, duration grid 1/16t (chosen for the file), note ends "
     "to the nearest line, tuplets on, voices 2"},
};

class EngravedMidiRoundTrip : public testing::TestWithParam<TCase> {};

TEST_P(EngravedMidiRoundTrip, EveryNoteComesBackWithTheDefaultSettings) {
  NV_REQUIRE_MUSICXML_DTD();
  const TCase& c = GetParam();
  const fs::path work = fs::path(NV_TEST_BINARY_DIR) / "engraved";
  fs::create_directories(work);
  const fs::path midi = kCorpus / c.file;
  const std::string stem = fs::path(c.file).stem().string();
  const fs::path vaz = work / (stem + ".vaz");
  const fs::path back = work / (stem + ".back.mid");
  const fs::path xml = work / (stem + ".xml");
  for (const fs::path& out : {vaz, back, xml}) fs::remove(out);

  const auto converted = RunTool(std::string(NV_SCORECONV) + " " + nv::test::Quoted(midi.string()) +
                                 " " + nv::test::Quoted(vaz.string()));
  ASSERT_EQ(converted.exitCode, 0) << converted.output;
  EXPECT_NE(converted.output.find(std::string("scoreconv: ") + c.settings), std::string::npos)
      << converted.output;
  EXPECT_NE(converted.output.find("scoreconv: 0 note(s) moved"), std::string::npos)
      << converted.output;

  const std::vector<TNote> original = MidiNotes(midi);
  ASSERT_FALSE(original.empty());
  const auto played = RunTool(std::string(NV_SCORECONV) + " " + nv::test::Quoted(vaz.string()) +
                              " " + nv::test::Quoted(back.string()));
  ASSERT_EQ(played.exitCode, 0) << played.output;
  EXPECT_EQ(CompareNotes(original, MidiNotes(back)), "") << "played back";

  const auto exported = RunTool(std::string(NV_SCORECONV) + " " + nv::test::Quoted(vaz.string()) +
                                " " + nv::test::Quoted(xml.string()));
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_EQ(nv::test::MusicXmlValidationErrors(xml), "");
  EXPECT_EQ(CompareNotes(original, MusicXmlNotes(xml)), "") << "MusicXML";
}

// One test a file, so that the shards share them.
INSTANTIATE_TEST_SUITE_P(Corpus, EngravedMidiRoundTrip, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TCase>& info) {
                           return fs::path(info.param.file).stem().string();
                         });

}  // namespace engraved_round_trip
