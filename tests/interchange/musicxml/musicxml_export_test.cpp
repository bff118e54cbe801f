/*
 * Exports small scores built in memory to MusicXML and checks the files on disk. Most tests change
 * the score through the fixture, call Export, which writes one part and validates it against the
 * DTD, and then compare XPath results as strings. Tests of failures and file names call
 * ExportMusicXmlPart or the writer's static functions directly, so they validate where needed
 * themselves. The fixture empties a folder named after the running test, so a check that a file
 * does not exist cannot be upset by an earlier run.
 */
#include "interchange/musicxml/musicxml_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "interchange/musicxml/musicxml_fixtures.h"
#include "model/page_format_list.h"

namespace nv::test {
namespace {

using MusicXmlExportTest = MusicXmlFixture;

// With several parts, the index goes into the file name counted from one, so index 0 gives
// score_part1.xml. The plain score.xml must not appear, because the requested path is then only a
// pattern for the names. Export has already validated both files by the time the names are
// compared.
TEST_F(MusicXmlExportTest, SkeletonPartsAreValid) {
  NV_REQUIRE_MUSICXML_DTD();
  BuildScoreSkeleton(score(), direct);
  const auto first = Export(0);
  const auto second = Export(1);
  EXPECT_EQ(first.filename(), "score_part1.xml");
  EXPECT_EQ(second.filename(), "score_part2.xml");
  EXPECT_FALSE(std::filesystem::exists(folder / "score.xml"));
}

TEST_F(MusicXmlExportTest, MeasuresCarryAttributesBarlinesAndNumbers) {
  NV_REQUIRE_MUSICXML_DTD();
  // The fixture builds ten bars, and the first stands for four, which gives 4 + 9 = 13 measures.
  // Bar k, counted from zero, is therefore measure k + 4 for k of 1 and up, and numbering from 9
  // makes measure[5] number 13.
  BuildMeasures();
  const auto file = Export();
  // The path gives no part index, which is unambiguous only because this score writes a single
  // part. In XPath 1.0, string() takes the first matching node and gives an empty string when
  // there is none, so absence is tested with count() instead.
  const std::string p = "/score-partwise/part/";
  // Widths appear on 10 of the 13 measures, since the four-bar rest carries one width for its
  // single bar. The forwards of 4 and 3 are the lengths of 4/4 and 6/8 in quarters, at one
  // division each. Ending mask 0x5 has bits 0 and 2 set and sits on the barline that starts bar 4,
  // hence "1, 3" at measure 8. Fine is attached before D.S. al Coda in the fixture, so the
  // reversed order expected in measure 9 shows that attachment order does not count.
  Check(
      file,
      {
          {"count(" + p + "measure)", "13"},
          {"string(" + p + "measure[1]/@number)", "9"},
          {"string(" + p + "measure[4]/@number)", "12"},
          {"string(" + p + "measure[5]/@number)", "13"},
          {"count(" + p + "measure[@width])", "10"},
          {"string(" + p + "measure[1]/@width)", std::to_string(CSystem::kDefaultWidth / 54)},
          {"count(" + p + "measure[position()<=4]/attributes/measure-style/multiple-rest[.=4])",
           "2"},
          {"count(" + p + "measure[position()<=3]/barline[@location=\"right\"])", "0"},
          {"string(" + p + "measure[4]/forward/duration)", "4"},
          // Clefs: the first in the first attributes, the others as changes.
          {"string(" + p + "measure[1]/attributes/clef/sign)", "G"},
          {"count(" + p + "measure[1]/attributes/clef/@number)", "0"},
          {"string(" + p + "measure[5]/attributes/clef[sign=\"F\"]/line)", "4"},
          {"string(" + p + "measure[7]/attributes/clef/line)", "3"},
          {"string(" + p + "measure[9]/attributes/clef/clef-octave-change)", "1"},
          {"string(" + p + "measure[10]/attributes/clef/clef-octave-change)", "-1"},
          {"string(" + p + "measure[13]/attributes/clef/sign)", "percussion"},
          // Keys: three sharps, then one flat cancelling three, three flats, one flat cancelling
          // two.
          {"string(" + p + "measure[1]/attributes/key/fifths)", "3"},
          {"string(" + p + "measure[5]/attributes/key/cancel)", "3"},
          {"string(" + p + "measure[5]/attributes/key/fifths)", "-1"},
          {"count(" + p + "measure[6]/attributes/key/cancel)", "0"},
          {"string(" + p + "measure[6]/attributes/key/fifths)", "-3"},
          {"string(" + p + "measure[7]/attributes/key/cancel)", "-2"},
          // Times: common, cut, 6/8; a lone whole rest fills its measure with a forward.
          {"string(" + p + "measure[1]/attributes/time/@symbol)", "common"},
          {"string(" + p + "measure[5]/attributes/time/@symbol)", "cut"},
          {"string(" + p + "measure[5]/attributes/time/beat-type)", "2"},
          {"string(" + p + "measure[6]/attributes/time/beats)", "6"},
          {"count(" + p + "measure[6]/note)", "0"},
          {"string(" + p + "measure[6]/forward/duration)", "3"},
          // Barline kind k starts bar k: the left side of measure k + 4, the
          // right side of measure k + 3.
          {"count(" + p + "measure[5]/barline[@location=\"left\"])", "0"},
          {"string(" + p + "measure[5]/barline[@location=\"right\"]/bar-style)", "light-light"},
          {"string(" + p + "measure[6]/barline[@location=\"right\"]/bar-style)", "light-heavy"},
          {"count(" + p + "measure[6]/barline[@location=\"right\"]/repeat)", "0"},
          {"string(" + p + "measure[8]/barline[@location=\"left\"]/bar-style)", "heavy-light"},
          {"string(" + p + "measure[8]/barline[@location=\"left\"]/repeat/@direction)", "forward"},
          {"string(" + p + "measure[8]/barline[@location=\"left\"]/ending/@number)", "1, 3"},
          {"string(" + p + "measure[8]/barline[@location=\"left\"]/ending/@type)", "start"},
          {"string(" + p + "measure[8]/barline[@location=\"right\"]/repeat/@direction)",
           "backward"},
          {"string(" + p + "measure[8]/barline[@location=\"right\"]/ending/@type)", "stop"},
          {"string(" + p + "measure[8]/barline[@location=\"right\"]/ending/@number)", "1, 3"},
          {"string(" + p + "measure[9]/barline[@location=\"right\"]/bar-style)", "light-heavy"},
          {"string(" + p + "measure[10]/barline[@location=\"left\"]/bar-style)", "heavy-light"},
          {"string(" + p + "measure[10]/barline[@location=\"right\"]/bar-style)", "light-light"},
          {"count(" + p + "measure[11]/barline[@location=\"left\"]/repeat)", "1"},
          {"string(" + p + "measure[11]/barline[@location=\"right\"]/bar-style)", "light-heavy"},
          {"count(" + p + "measure[11]/barline[@location=\"right\"]/repeat)", "0"},
          {"count(" + p + "measure[12]/barline[@location=\"left\"]/repeat)", "1"},
          // Jumps: segno after the left barline, the jump texts before the right one, in kind
          // order.
          {"count(" + p + "measure[10]/direction/direction-type/segno)", "1"},
          {"string(" + p + "measure[9]/direction[1]/direction-type/words)", "D.S. al Coda"},
          {"string(" + p + "measure[9]/direction[2]/direction-type/words)", "Fine"},
          {"count(" + p + "measure[9]/direction[2]/following-sibling::barline)", "1"},
      });
}

// A first bar shorter than its time signature is an upbeat: other
// programs read a bar filled up with a forward as a whole bar that starts
// with a gap. A short bar later in the piece keeps its forward.
TEST_F(MusicXmlExportTest, AShortFirstBarIsAnImplicitUpbeat) {
  NV_REQUIRE_MUSICXML_DTD();
  CPart* part = AddPart(score(), 1, 3);
  CSystemManager& m = *part->GetSystemManager();
  AddClef(*m.GetSystem(0)->GetMeasure(0), 0, CClefChunk::kTreble);
  m.GetSystem(0)->ChangeTimeSignature(direct, 3, 4);
  // One quarter in a 3/4 bar leaves two beats open, which makes this bar the upbeat.
  AddChord(direct, *m.GetSystem(0)->GetMeasure(0), 0x1000, 0, 4, {{2}});
  // Three quarters fill the second bar exactly, so it must not be marked implicit.
  for (MeasurePos at : {0x1000, 0x3000, 0x5000})
    AddChord(direct, *m.GetSystem(1)->GetMeasure(0), at, 0, 4, {{4}});
  // A half fills two of the three beats. This bar is short like the first one, but it is not at
  // the start, so it gets a forward for the missing beat and no implicit attribute.
  AddChord(direct, *m.GetSystem(2)->GetMeasure(0), 0x1000, 0, 3, {{3}});
  for (int bar = 0; bar < 3; ++bar) m.GetSystem(bar)->GetMeasure(0)->ComputeTiming(false);
  const auto file = Export();
  const std::string p = "/score-partwise/part/";
  Check(file, {
                  {"string(" + p + "measure[1]/@implicit)", "yes"},
                  {"count(" + p + "measure[1]/forward)", "0"},
                  {"count(" + p + "measure[2]/@implicit)", "0"},
                  {"count(" + p + "measure[3]/@implicit)", "0"},
                  {"count(" + p + "measure[3]/forward)", "1"},
              });
}

// Needs no score, so it runs without the fixture. The index counts from zero and the number in the
// name from one: index 11 gives _part12. Only a dot inside the last path component starts an
// extension; the dot in the folder a.b does not count, nor does the leading dot of .hidden, so in
// both cases the number goes at the end.
TEST(MusicXmlPartFileName, GoesBeforeTheExtensionOrAtTheEnd) {
  const struct {
    const char* path;
    int index;
    const char* expected;
  } cases[] = {
      {"song.xml", 0, "song_part1.xml"},
      {"/a/song.xml", 11, "/a/song_part12.xml"},
      {"/a/song.musicxml", 1, "/a/song_part2.musicxml"},
      {"/a.b/song", 0, "/a.b/song_part1"},
      {"/a/.hidden", 2, "/a/.hidden_part3"},
      {"x", 0, "x_part1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CMusicXmlWriter::MakePartFileName(c.path, c.index), c.expected) << c.path;
}

TEST_F(MusicXmlExportTest, OnePartWritesThePathAndSeveralPartsANumberedFileEach) {
  NV_REQUIRE_MUSICXML_DTD();
  AddPart(score(), 1, 1);
  std::string error;
  // With a single part the path is used exactly as given, without a number. The call bypasses the
  // fixture's Export, so the validation below has to be done here.
  ASSERT_TRUE(ExportMusicXmlPart(score(), 0, (folder / "one.xml").string(), &error)) << error;
  EXPECT_TRUE(std::filesystem::exists(folder / "one.xml"));
  EXPECT_FALSE(std::filesystem::exists(folder / "one_part1.xml"));
  EXPECT_EQ(MusicXmlValidationErrors(folder / "one.xml"), "");

  // The three parts now have one, two and three bars. The measure count thus identifies the part,
  // and a file holding the wrong one would fail below.
  AddPart(score(), 1, 2);
  AddPart(score(), 2, 3);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(ExportMusicXmlPart(score(), i, (folder / "three.xml").string(), &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(folder / "three.xml"));
  for (int i = 1; i <= 3; ++i) {
    const auto file = folder / ("three_part" + std::to_string(i) + ".xml");
    EXPECT_EQ(MusicXmlValidationErrors(file), "") << file;
    // Files count from one while the export index counts from zero, so file i must hold i
    // measures. part[1] limits the count to one part element, as the last score part has two
    // staves.
    EXPECT_EQ(XPath(file, "count(/score-partwise/part[1]/measure)"), std::to_string(i)) << file;
  }
}

TEST_F(MusicXmlExportTest, AFileThatCannotBeWrittenFailsAndKeepsTheOldFile) {
  AddPart(score(), 1, 1);
  std::string error;
  // The export does not create missing folders. It fails, and the message has to contain the path
  // so that the user can see which one was meant.
  const auto missing = folder / "no such folder" / "x.xml";
  EXPECT_FALSE(ExportMusicXmlPart(score(), 0, missing.string(), &error));
  EXPECT_NE(error.find("no such folder"), std::string::npos) << error;

  const auto locked = folder / "locked.xml";
  { std::ofstream(locked) << "old"; }
  // Only writing is taken away; the read permission stays because the test reads the content back
  // below.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
  // Emptied so that the check after the next call cannot pass on the message left by the first
  // failure.
  error.clear();
  EXPECT_FALSE(ExportMusicXmlPart(score(), 0, locked.string(), &error));
  EXPECT_FALSE(error.empty());
  std::ifstream in(locked);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  // The score has one part, so index 5 is out of range and must be answered with false.
  EXPECT_FALSE(ExportMusicXmlPart(score(), 5, (folder / "y.xml").string(), &error));
}

TEST_F(MusicXmlExportTest, DivisionsFitEveryDurationOrTheExportFails) {
  CPart* part = AddPart(score(), 1, 1);
  CMeasure& measure = *part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  int32_t divisions = 0;
  AddChord(direct, measure, 0x1000, 0, 2, {{0}});
  AddChord(direct, measure, 0x2000, 0, 4, {{0}});
  // A whole note and a quarter last 4 and 1 quarters, both whole numbers, so one division per
  // quarter is enough.
  ASSERT_TRUE(CMusicXmlWriter::ComputeDivisions(*part, &divisions));
  EXPECT_EQ(divisions, 1);
  AddChord(direct, measure, 0x3000, 0, 5, {{0}})->SetDots(1);
  AddChord(direct, measure, 0x4100, 0, 5, {{0}});
  CTupletChunkData* tuplet = CreateTupletWithUndo(direct, &measure, 0x4000, &measure, 0x4100);
  ASSERT_NE(tuplet, nullptr);
  // The dotted eighth lasts 3/4 of a quarter and needs 4 divisions. The eighth in the triplet
  // lasts 1/2 * 2/3 = 1/3 of a quarter and needs 3. The least common multiple is 12, giving
  // durations of 9 and 4.
  ASSERT_TRUE(CMusicXmlWriter::ComputeDivisions(*part, &divisions));
  EXPECT_EQ(divisions, 12);
  // Tuplet counts whose least common multiple passes 32 bits.
  tuplet->SetRatio(1 << 30, 1, "");
  // With 2^30 eighths in the time of one, each lasts 1/2^31 of a quarter. The divisions would have
  // to be 2^31, one more than an int32_t can hold, so the function answers false instead of a
  // wrapped value.
  EXPECT_FALSE(CMusicXmlWriter::ComputeDivisions(*part, &divisions));
  std::string error;
  EXPECT_FALSE(ExportMusicXmlPart(score(), 0, (folder / "big.xml").string(), &error));
  EXPECT_NE(error.find("divisions"), std::string::npos) << error;
  // The failure must come before anything is left under the requested name.
  EXPECT_FALSE(std::filesystem::exists(folder / "big.xml"));
}

// A melody staff, an ossia and a piano grand staff: two parts, the second
// with two staves, notes drawn across them in the voices of the staff
// they are drawn on.
TEST_F(MusicXmlExportTest, GrandStaffIsOnePartWithVoicesPerStaff) {
  NV_REQUIRE_MUSICXML_DTD();
  CPart* part =
      AddPart(score(), {CStaff::kNormal, CStaff::kOssiaBelow, CStaff::kNormal, CStaff::kNormal}, 1);
  CSystemManager& m = *part->GetSystemManager();
  m.GetStaff(1)->SetBracketing(0x100);  // an ossia inside a grand staff is still left out
  // The trailing R is not part of the expected part name, which is "Piano", and the abbreviation
  // "Pno" is expected without being set here.
  m.GetStaff(2)->SetName("PianoR");
  m.GetStaff(2)->SetBracketing(0x300);
  m.GetStaff(3)->SetBracketing(0x100);
  CMeasure& upper = *m.GetSystem(0)->GetMeasure(2);
  CMeasure& lower = *m.GetSystem(0)->GetMeasure(3);
  AddClef(upper, 0, CClefChunk::kTreble);
  AddClef(lower, 0, CClefChunk::kBass);
  AddChord(direct, upper, 0x1000, 0, 2, {{2}});
  CStemChunk* crossDown = AddChord(direct, upper, 0x1000, 1, 2, {{2}});
  // The own-staff bits must be cleared before the new staff is put in, because the two are
  // combined with a bitwise or. The chord stays in the upper staff's measure, and only its note
  // head is drawn on the staff below.
  crossDown->GetNotes().front()->SetPitch((Own(2) & ~kOwnStaff) | 0x10000);
  AddChord(direct, lower, 0x1000, 1, 2, {{2}});
  CStemChunk* crossUp = AddChord(direct, lower, 0x1000, 2, 2, {{2}});
  crossUp->GetNotes().front()->SetPitch((Own(2) & ~kOwnStaff) | kStaffAbove);

  const auto file = Export(0);
  const std::string p2 = "/score-partwise/part[2]/measure/";
  // Each staff has four voice numbers, so a note gets 4 * staff + voice + 1, where staff is the
  // one it is drawn on, counted from zero. The upper chord in voice 1 drawn below gives 4 + 1 + 1
  // = 6, the same as the lower staff's own voice 1. The lower chord in voice 2 drawn above gives 0
  // + 2 + 1 = 3.
  Check(file, {
                  {"count(/score-partwise/part)", "2"},
                  {"string(/score-partwise/part-list/score-part[2]/@id)", "P2"},
                  {"string(/score-partwise/part-list/score-part[2]/part-name)", "Piano"},
                  {"string(/score-partwise/part-list/score-part[2]/part-abbreviation)", "Pno"},
                  {"count(/score-partwise/part[1]/measure/attributes/staves)", "0"},
                  {"count(/score-partwise/part[1]/measure/attributes/clef/@number)", "0"},
                  {"string(" + p2 + "attributes/staves)", "2"},
                  {"string(" + p2 + "attributes/clef[@number=\"2\"]/sign)", "F"},
                  {"string(" + p2 + "note[1]/voice)", "1"},
                  {"string(" + p2 + "note[1]/staff)", "1"},
                  {"string(" + p2 + "note[2]/voice)", "6"},
                  {"string(" + p2 + "note[2]/staff)", "2"},
                  {"string(" + p2 + "backup[1]/duration)", "4"},
                  {"string(" + p2 + "note[3]/voice)", "6"},
                  {"string(" + p2 + "note[3]/staff)", "2"},
                  {"string(" + p2 + "note[4]/voice)", "3"},
                  {"string(" + p2 + "note[4]/staff)", "1"},
              });
}

// Readers lay two voices of a staff over each other when each voice runs
// through the measure once, followed by one backup to its start; written
// event by event, they were drawn one after the other.
TEST_F(MusicXmlExportTest, EachVoiceRunsThroughTheMeasureOnce) {
  NV_REQUIRE_MUSICXML_DTD();
  CPart* part = AddPart(score(), 2, 2);
  CSystemManager& m = *part->GetSystemManager();
  m.GetStaff(0)->SetBracketing(0x300);  // one grand staff
  m.GetStaff(1)->SetBracketing(0x100);
  constexpr int32_t kHalf = 3, kQuarter = 4;
  constexpr MeasurePos kBeat = 0x2000;
  // Bar 1: quarters in voice 1, halves in voice 2; bar 2: voice 2 enters
  // on the third beat; the lower staff holds one voice.
  for (int bar = 0; bar < 2; ++bar) {
    CMeasure& upper = *m.GetSystem(bar)->GetMeasure(0);
    for (int beat = 0; beat < 4; ++beat)
      AddChord(direct, upper, beat * kBeat, 0, kQuarter, {{beat}});
    // Left out in bar 2, so that voice 2 has nothing for two beats and must be moved to its entry
    // with a forward.
    if (bar == 0) AddChord(direct, upper, 0, 1, kHalf, {{-4}});
    AddChord(direct, upper, 2 * kBeat, 1, kHalf, {{-3}});
    AddChord(direct, *m.GetSystem(bar)->GetMeasure(1), 0, 0, 2, {{-6}});
  }
  const auto file = Export(0);
  const std::string m1 = "/score-partwise/part/measure[1]/",
                    m2 = "/score-partwise/part/measure[2]/";
  // Read from the file instead of assumed, so the expectations hold for whatever number of
  // divisions the writer picks.
  const int quarter = std::stoi(XPath(file, "string(" + m1 + "note[1]/duration)"));
  const std::string half = std::to_string(2 * quarter), whole = std::to_string(4 * quarter);
  // The element names in order, notes by voice: "1 1 1 1 b 2 2" and so on.
  const auto sequence = [&](const std::string& measure) {
    // Walks the measure's children by their one-based XPath position. Elements other than notes,
    // backups and forwards are skipped, so attributes or print elements do not disturb the
    // sequence.
    const int n = std::stoi(XPath(file, "count(" + measure + "*)"));
    std::string names;
    for (int i = 1; i <= n; ++i) {
      const std::string item = measure + "*[" + std::to_string(i) + "]";
      const std::string name = XPath(file, "name(" + item + ")");
      if (name == "note")
        names += XPath(file, "string(" + item + "/voice)") + " ";
      else if (name == "backup" || name == "forward")
        names += name + ":" + XPath(file, "string(" + item + "/duration)") + " ";
    }
    return names;
  };
  // Four quarters, a backup over the whole bar, two halves, another backup, and then voice 5, the
  // first voice of the lower staff. No backup follows the last voice.
  EXPECT_EQ(sequence(m1), "1 1 1 1 backup:" + whole + " 2 2 backup:" + whole + " 5 ");
  // The forward and the half note together fill the bar, so the backup after them is again a whole
  // bar, although voice 2 sounds for only half of it.
  EXPECT_EQ(sequence(m2),
            "1 1 1 1 backup:" + whole + " forward:" + half + " 2 backup:" + whole + " 5 ");
}

TEST_F(MusicXmlExportTest, DefaultsFollowTheLayoutKind) {
  NV_REQUIRE_MUSICXML_DTD();
  CPart* part = AddPart(score(), 1, 1);
  part->GetPageFormats().SetLayoutKind(TPageFormatList::kFromRecognition);
  auto file = Export(0, {}, "recognition.xml");
  // For a recognized layout the defaults hold nothing but the scaling, so no page measurements are
  // written.
  EXPECT_EQ(XPath(file, "count(/score-partwise/defaults/*)"), "1");
  EXPECT_EQ(XPath(file, "string(/score-partwise/defaults/scaling/millimeters)"), "6.00");
  // The same part is switched to facing pages, and Export makes a new writer, so the second file
  // must show the new kind with separate margins for odd and even pages.
  part->GetPageFormats().SetLayoutKind(TPageFormatList::kFacing);
  file = Export(0, {}, "facing.xml");
  EXPECT_EQ(XPath(file, "string(/score-partwise/defaults/page-layout/page-margins[1]/@type)"),
            "odd");
  EXPECT_EQ(XPath(file, "string(/score-partwise/defaults/page-layout/page-margins[2]/@type)"),
            "even");
}

// The line and page breaks of the layout, each option on and off.
TEST_F(MusicXmlExportTest, PrintElementsFollowTheLayoutOptions) {
  NV_REQUIRE_MUSICXML_DTD();
  AddPart(score(), 2, 40);
  // The fixture's Export goes straight to the writer and does not run this step, so it has to come
  // before the first export here.
  PrepareMusicXmlExport(score());
  const std::string m = "/score-partwise/part[1]/measure";
  auto file = Export(0, {}, "defaults.xml");
  const std::string lineStarts = XPath(file, "count(" + m + "/print[@new-system=\"yes\"])");
  EXPECT_GT(std::stoi(lineStarts), 1) << "the score should take several lines";
  // The first measure starts a line without breaking one: its print element has no attributes but
  // still carries the margins. It is therefore not in lineStarts.
  EXPECT_EQ(XPath(file, "count(" + m + "[1]/print/@*)"), "0");
  EXPECT_EQ(XPath(file, "count(" + m + "[1]/print/system-layout/system-margins)"), "1");
  EXPECT_EQ(XPath(file, "count(" + m + "/print[@new-system=\"yes\"]/system-layout/system-margins)"),
            lineStarts);
  // Every measure after the first says yes or no to a new line. With 7 line starts, for example,
  // 40 - 1 - 7 = 32 measures must say no.
  EXPECT_EQ(XPath(file, "count(" + m + "/print[@new-system=\"no\"])"),
            std::to_string(40 - 1 - std::stoi(lineStarts)));
  EXPECT_EQ(XPath(file, "count(//staff-details)"), "0");
  EXPECT_EQ(XPath(file, "count(//page-layout)"), "1");  // the defaults' own

  // With all four options off, the print elements have to disappear entirely, not stay behind
  // empty.
  file = Export(0, {false, false, false, false}, "none.xml");
  EXPECT_EQ(XPath(file, "count(//print)"), "0");

  file = Export(0, {true, true, true, true}, "all.xml");
  EXPECT_EQ(XPath(file, "count(" + m + "[1]/print/page-layout)"), "1");
  EXPECT_EQ(XPath(file, "string(" + m + "[1]/attributes/staff-details[@number=\"1\"]/staff-size)"),
            "112");
  EXPECT_EQ(XPath(file, "count(" + m + "[1]/print/system-layout/top-system-distance)"), "1");
  EXPECT_EQ(XPath(file, "count(" + m + "[1]/print/staff-layout[@number=\"2\"]/staff-distance)"),
            "1");
  // A system distance is measured from the system above, so it is expected at each new line that
  // does not also start a page. The first measure has a top-system-distance instead.
  EXPECT_EQ(XPath(file, "count(" + m + "/print/system-layout/system-distance)"),
            std::to_string(std::stoi(
                XPath(file, "count(" + m + "/print[@new-system=\"yes\"][not(@new-page)])"))));
}

}  // namespace
}  // namespace nv::test
