// The recognition pages of the corpus scores and their truth: every head
// drawn is in the truth with the score's staff position, stem and dots,
// its box on its ink, also on a turned page; the wear of a scan follows
// its seed.
#include "recognition_page.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "imaging/image_pixels.h"
#include "model/part_pages.h"
#include "model/staff.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/crescendo_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "platform/file_io.h"
#include "recognition/kit/recognition_corpus.h"
#include "render/page_breaking.h"
#include "render/page_renderer.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"
#include "support/test_support.h"

namespace nv::recogkit {
namespace {

namespace fs = std::filesystem;

// The share of ink among the pixels of the box (clipped to the page).
double InkShare(const TImage* page, const TBox& box) {
  int64_t ink = 0, all = 0;
  for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, GetImageHeight(page)); ++y)
    for (int32_t x = std::max(box.left, 0); x < std::min(box.right, GetImageWidth(page));
         ++x, ++all)
      ink += pixels::GetBit(pixels::Row(page, y), x);
  return all ? static_cast<double>(ink) / all : 0;
}

std::vector<uint8_t> Pixels(const TImage* page) {
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < GetImageHeight(page); ++y) {
    const uint8_t* row = pixels::Row(page, y);
    bytes.insert(bytes.end(), row, row + (GetImageWidth(page) + 7) / 8);
  }
  return bytes;
}

class RecognitionPage : public test::ScoreTest {
 public:
  RecognitionPage() { test::QtApp<QGuiApplication>(); }
  ~RecognitionPage() override { nv::SetPartLayouter(nullptr); }

  void Build(const test::TCorpusScore& corpusScore) {
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    test::BuildCorpusScore(score(), direct, corpusScore);
  }
};

TEST_F(RecognitionPage, CorpusFilesAreWhatTheGeneratorMakes) {
  for (const test::TCorpusScore& corpusScore : test::kRecognitionCorpus) {
    SCOPED_TRACE(corpusScore.name);
    const fs::path file =
        fs::path(NV_TEST_DATA_DIR) / "recognition" / (std::string(corpusScore.name) + ".vaz");
    const std::string saved = test::ReadFileText(file);
    EXPECT_EQ(test::FirstDifference(test::CorpusFileBytes(corpusScore),
                                    test::Bytes(saved.begin(), saved.end())),
              "")
        << file << " is stale: remake it with make_recognition_corpus tests/data/recognition";
  }
}

TEST_F(RecognitionPage, TruthHoldsEveryHeadWithItsValuesOnItsInk) {
  Build(test::kRecognitionCorpus[2]);  // a grand staff
  // The heads of the score, per staff row (0 upper, 1 lower): position,
  // stem direction and dots.
  std::map<int, std::vector<std::string>> expected;
  CSystemManager& bars = *score().GetParts().front()->GetSystemManager();
  for (CSystem* bar : bars.GetSystems())
    for (int k = 0; k < 2; ++k)
      for (CMeasureChunk* chunk : bar->GetMeasure(k)->GetChunks())
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
          if (auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0)))
            for (CNoteChunk* note : stem->GetNotes())
              expected[k].push_back(
                  std::to_string(static_cast<int32_t>(note->GetPitch() & 0xFFFF) - 0x8000) +
                  (IsStemDown(*stem) ? " down " : " up ") + std::to_string(stem->GetDots()));

  std::vector<TTruthSymbol> truth;
  TImagePtr page = DrawBilevelPage(score(), 0, 0, 300, &truth);
  ASSERT_NE(page, nullptr);
  std::map<int, std::vector<std::string>> found;
  std::map<int, TBox> staves;
  int barlines = 0;
  for (const TTruthSymbol& s : truth) {
    if (s.kind == kStaffClass) staves[s.staff] = s.box;
    if (s.kind == kBarlineClass) ++barlines;
  }
  ASSERT_EQ(staves.size(), 10u);
  EXPECT_EQ(barlines, 10 * 3);
  for (const TTruthSymbol& s : truth) {
    if (s.kind != kNoteClass) continue;
    found[(s.staff - 1) % 2].push_back(*s.Find("position") + " " + *s.Find("stem") + " " +
                                       *s.Find("dots"));
    // Ledger lines reach three lines beyond the staff: the head stays
    // within four spaces of it.
    const TBox& staff = staves[s.staff];
    const int32_t space = (staff.bottom - staff.top) / 4;
    EXPECT_GE(s.box.top, staff.top - 4 * space - 2) << s.box.top;
    EXPECT_LE(s.box.bottom, staff.bottom + 4 * space + 2) << s.box.bottom;
    EXPECT_GT(InkShare(page.get(), s.box), 0.3) << "note at " << s.box.left << "," << s.box.top;
  }
  for (auto* heads : {&expected, &found})
    for (auto& [row, list] : *heads) std::sort(list.begin(), list.end());
  EXPECT_EQ(found, expected);

  // Turned, the boxes turn with the ink.
  const int notes = static_cast<int>(std::count_if(
      truth.begin(), truth.end(), [](const TTruthSymbol& s) { return s.kind == kNoteClass; }));
  // Both turns, the drawn page's in gray and the pixel turn of a bilevel
  // page, put each head where the other puts it.
  for (const double degrees : {2.0, -1.5}) {
    SCOPED_TRACE(degrees);
    std::vector<TTruthSymbol> byPixels = truth, asDrawn;
    const TImagePtr pixelTurned = TurnPage(page.get(), degrees, &byPixels, 1);
    const TImagePtr drawnTurned =
        DrawBilevelPage(score(), 0, 0, 300, &asDrawn, nullptr, false, degrees);
    ASSERT_NE(pixelTurned, nullptr);
    ASSERT_NE(drawnTurned, nullptr);
    for (const auto& [turnedPage, turned] :
         {std::pair(pixelTurned.get(), &byPixels), std::pair(drawnTurned.get(), &asDrawn)}) {
      int onInk = 0;
      for (const TTruthSymbol& s : *turned)
        if (s.kind == kNoteClass && InkShare(turnedPage, s.box) > 0.25) ++onInk;
      EXPECT_EQ(onInk, notes);
      EXPECT_EQ(turned->front().box.right, GetImageWidth(turnedPage));
      EXPECT_EQ(turned->front().box.bottom, GetImageHeight(turnedPage));
    }
    ASSERT_EQ(asDrawn.size(), byPixels.size());
    for (size_t i = 0; i < asDrawn.size(); ++i)
      if (asDrawn[i].kind == kNoteClass) {
        EXPECT_NEAR(asDrawn[i].box.CentreX(), byPixels[i].box.CentreX(), 1) << i;
        EXPECT_NEAR(asDrawn[i].box.CentreY(), byPixels[i].box.CentreY(), 1) << i;
      }
  }
}

// Every beam of the score, cross-staff ones too, is one beamed group of the
// truth with as many stems.
TEST_F(RecognitionPage, TruthHoldsEveryBeamedGroupWithItsStems) {
  Build(test::kRecognitionCorpus[5]);  // a grand staff with beams
  std::map<const void*, int> stemsOf;
  CSystemManager& bars = *score().GetParts().front()->GetSystemManager();
  for (CSystem* bar : bars.GetSystems())
    for (int k = 0; k < bar->GetSlotCount(); ++k)
      for (CMeasureChunk* chunk :
           bar->GetMeasure(k) ? bar->GetMeasure(k)->GetChunks() : std::vector<CMeasureChunk*>{})
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
          for (int slot = 0; slot < 4; ++slot)
            if (auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(slot));
                stem && stem->GetBeam())
              ++stemsOf[stem->GetBeam()];
  std::vector<int> expected;
  for (const auto& [beam, stems] : stemsOf) expected.push_back(stems);
  ASSERT_FALSE(expected.empty());

  std::vector<TTruthSymbol> truth;
  ASSERT_NE(DrawBilevelPage(score(), 0, 0, 300, &truth), nullptr);
  std::vector<int> found;
  for (const TTruthSymbol& s : truth)
    if (s.kind == kBeamClass) found.push_back(s.Number("stems"));
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

// The corpus score of the name.
const test::TCorpusScore& CorpusScore(const std::string& name) {
  return *std::find_if(test::kRecognitionCorpus.begin(), test::kRecognitionCorpus.end(),
                       [&](const test::TCorpusScore& s) { return name == s.name; });
}

// The arcs pages' truth lists every tie, slur, wedge and ending mark the
// score has (each page holds the whole score), each spanner once, joining
// heads (chords) of the truth, and runs on to the next line exactly when
// the score's does.
void ExpectArcsTruth(CScore& score) {
  CPart& part = *score.GetParts().front();
  ASSERT_EQ(GetPartPages(part)->GetPageCount(), 1);
  // The line of every bar; the ending marks at the start of a line
  // repeat those at the end of the line before.
  std::map<const CSystem*, int> lineOf;
  std::map<std::string, int> expected;
  int lines = 0;
  for (const std::vector<CSystem*>& line : GetPartPages(part)->GetLineBars()) {
    for (const CSystem* bar : line) lineOf[bar] = lines;
    const CBarlineChunk* start = line.front()->GetBarline(true);
    if (start && (start->GetEndingMask() != 0 || start->EndsEnding())) ++expected["ending"];
    ++lines;
  }
  const auto lineOfStem = [&](const CDurationChunk* chunk) {
    return lineOf[chunk->GetMeasure()->GetBar()];
  };
  for (CSystem* bar : part.GetSystemManager()->GetSystems()) {
    const CBarlineChunk* end = bar->GetBarline(false);
    if (end && (end->GetEndingMask() != 0 || end->EndsEnding())) ++expected["ending"];
    for (int k = 0; k < bar->GetSlotCount(); ++k)
      for (CMeasureChunk* chunk : bar->GetMeasure(k)->GetChunks())
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
          if (auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0)))
            for (CNoteChunk* note : stem->GetNotes())
              if (const CTieChunkData* tie = note->GetTieOut())
                ++expected[lineOfStem(stem) == lineOfStem(tie->GetSecondNote()->GetStem())
                               ? "tie"
                               : "tie on"];
  }
  std::set<const CStaff*> staves;
  for (CSystem* bar : part.GetSystemManager()->GetSystems())
    for (int k = 0; k < bar->GetSlotCount(); ++k) staves.insert(bar->GetMeasure(k)->GetStaff());
  for (const CStaff* staff : staves)
    for (const CLongChunkData* spanner : staff->GetSpanners()) {
      if (dynamic_cast<const CSlurChunkData*>(spanner))
        ++expected[lineOf[spanner->GetStartMarker()->GetMeasure()->GetBar()] ==
                           lineOf[spanner->GetEndMarker()->GetMeasure()->GetBar()]
                       ? "slur"
                       : "slur on"];
      if (dynamic_cast<const CHairpinChunkData*>(spanner)) ++expected["hairpin"];
    }
  ASSERT_GT(expected["tie"], 5);
  ASSERT_GT(expected["slur"], 3);
  ASSERT_GT(expected["slur on"], 0);
  ASSERT_GT(expected["hairpin"], 3);
  ASSERT_GT(expected["ending"], 3);

  std::vector<TTruthSymbol> truth;
  // The links do not depend on the resolution: 150 dpi draws faster.
  ASSERT_NE(DrawBilevelPage(score, 0, 0, 150, &truth), nullptr);
  std::map<std::string, int> found;
  std::set<std::pair<int, int32_t>> heads;
  for (const TTruthSymbol& s : truth)
    if (s.kind == kNoteClass) heads.emplace(s.staff, s.box.CentreX());
  for (const TTruthSymbol& s : truth) {
    const bool joins = s.kind == kTieClass || s.kind == kSlurClass;
    if (joins || s.kind == kHairpinClass || s.kind == kEndingClass)
      ++found[s.kind + (joins && s.Number("end") < 0 ? " on" : "")];
    if (!joins) continue;
    EXPECT_TRUE(heads.count({s.staff, s.Number("start")})) << s.kind << " at " << s.box.left;
    if (s.Number("end") >= 0)
      EXPECT_TRUE(heads.count({s.staff, s.Number("end")})) << s.kind << " at " << s.box.left;
    EXPECT_LT(s.Number("start"), s.box.left + (s.box.right - s.box.left) / 2);
  }
  EXPECT_EQ(found, expected);
}

// Every slur and wedge of an arcs page starts one position before its first
// chord and ends one after its last, as the editor puts them: a marker at
// the chord's own position may stand after the chord and leave it out.
// Ties curve to the side the editor's tie tool gives them.
void ExpectArcsAsTheEditorMakesThem(CScore& score) {
  CPart& part = *score.GetParts().front();
  // The chord next to the marker in its measure, in the direction given.
  const auto chordBeside = [](const CLongChunkEnd* marker, bool after) -> const CMeasureChunk* {
    const std::vector<CMeasureChunk*>& chunks = marker->GetMeasure()->GetChunks();
    const auto at = std::find(chunks.begin(), chunks.end(), marker);
    if (at == chunks.end()) return nullptr;
    const auto isChord = [](const CMeasureChunk* c) {
      return dynamic_cast<const CVerticalEventChunk*>(c) != nullptr;
    };
    if (after) {
      const auto next = std::find_if(at + 1, chunks.end(), isChord);
      return next == chunks.end() ? nullptr : *next;
    }
    const auto previous = std::find_if(std::make_reverse_iterator(at), chunks.rend(), isChord);
    return previous == chunks.rend() ? nullptr : *previous;
  };
  int spanners = 0;
  for (int k = 0; k < part.GetSystemManager()->GetStaffCount(); ++k)
    for (const CLongChunkData* spanner : part.GetSystemManager()->GetStaff(k)->GetSpanners()) {
      if (!dynamic_cast<const CSlurChunkData*>(spanner) &&
          !dynamic_cast<const CHairpinChunkData*>(spanner))
        continue;
      ++spanners;
      const CLongChunkEnd* start = spanner->GetStartMarker();
      const CLongChunkEnd* end = spanner->GetEndMarker();
      SCOPED_TRACE("spanner " + std::to_string(spanner->GetId()));
      const CMeasureChunk* first = chordBeside(start, true);
      const CMeasureChunk* last = chordBeside(end, false);
      ASSERT_NE(first, nullptr);
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(first->GetPosition(), start->GetPosition() + 1);
      EXPECT_EQ(last->GetPosition(), end->GetPosition() - 1);
      if (const auto* slur = dynamic_cast<const CSlurChunkData*>(spanner)) {
        EXPECT_GE(slur->GetCoveredStems().size(), 2u);
      }
    }
  EXPECT_GT(spanners, 10);
  // Ties curve as the editor's tool makes them: below the notes from a
  // head on the middle line or under it, above them from a higher one.
  int ties = 0, above = 0;
  for (CSystem* bar : part.GetSystemManager()->GetSystems())
    for (int k = 0; k < bar->GetSlotCount(); ++k)
      for (CMeasureChunk* chunk : bar->GetMeasure(k)->GetChunks())
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
          if (auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0)))
            for (const CNoteChunk* note : stem->GetNotes())
              if (const CTieChunkData* tie = note->GetTieOut()) {
                ++ties;
                above += !tie->IsBelow();
                EXPECT_EQ(tie->IsBelow(), note->GetStep() <= test::kCorpusMiddleLineStep)
                    << "tie " << tie->GetId();
              }
  EXPECT_GT(ties, 5);
  EXPECT_GT(above, 0);
}

TEST_F(RecognitionPage, ArcsPagesJoinTheirChordsAsTheEditorDoes) {
  for (const char* name : {"single-treble-arcs", "grand-staff-arcs"}) {
    SCOPED_TRACE(name);
    test::CTestDocument document;
    document.SetScore(std::make_unique<CScore>());
    COperationManager direct(&document, nullptr, &document.GetIdCounter());
    test::BuildCorpusScore(*document.GetScore(), direct, CorpusScore(name));
    ExpectArcsAsTheEditorMakesThem(*document.GetScore());
  }
}

// Turned, ties and slurs still join heads of the turned truth: the heads'
// x turn with them.
TEST_F(RecognitionPage, TurnedTiesAndSlursStillJoinTheirHeads) {
  Build(CorpusScore("single-treble-arcs"));
  std::vector<TTruthSymbol> truth;
  TImagePtr page = DrawBilevelPage(score(), 0, 0, 150, &truth);
  ASSERT_NE(page, nullptr);
  for (const auto& [degrees, pixelTurn] : {std::pair(2.0, true), std::pair(-1.0, true),
                                           std::pair(2.0, false), std::pair(-1.0, false)}) {
    SCOPED_TRACE(std::to_string(degrees) +
                 (pixelTurn ? " turning pixels" : " turning the drawing"));
    std::vector<TTruthSymbol> turned = pixelTurn ? truth : std::vector<TTruthSymbol>{};
    ASSERT_NE(pixelTurn ? TurnPage(page.get(), degrees, &turned, 1)
                        : DrawBilevelPage(score(), 0, 0, 150, &turned, nullptr, false, degrees),
              nullptr);
    std::set<std::pair<int, int32_t>> heads;
    for (const TTruthSymbol& s : turned)
      if (s.kind == kNoteClass) heads.emplace(s.staff, s.box.CentreX());
    int joins = 0;
    for (const TTruthSymbol& s : turned) {
      if (s.kind != kTieClass && s.kind != kSlurClass) continue;
      ++joins;
      EXPECT_TRUE(heads.count({s.staff, s.Number("start")})) << s.kind << " at " << s.box.left;
      if (s.Number("end") >= 0) {
        EXPECT_TRUE(heads.count({s.staff, s.Number("end")})) << s.kind << " at " << s.box.left;
      }
    }
    EXPECT_GT(joins, 10);
  }
}

TEST_F(RecognitionPage, TruthListsTiesSlursWedgesAndEndings) {
  Build(CorpusScore("single-treble-arcs"));
  ExpectArcsTruth(score());
}

TEST_F(RecognitionPage, TruthListsTiesSlursAndWedgesBetweenStaves) {
  Build(CorpusScore("grand-staff-arcs"));
  ExpectArcsTruth(score());
}

// Every arpeggio of the score is in the truth once on each staff whose
// chord it stands before (a wave before chords of both staves of a grand
// staff holds an arpeggio on each), on the ink of the wave, with the chord
// a head of that staff.
TEST_F(RecognitionPage, TruthListsEveryArpeggioOnEachStaffWithItsChord) {
  Build(CorpusScore("grand-staff-arpeggios"));
  CPart& part = *score().GetParts().front();
  ASSERT_EQ(GetPartPages(part)->GetPageCount(), 1);
  std::map<int, int> expected;  // staff (from 1) -> arpeggios
  int joined = 0;
  for (CSystem* bar : part.GetSystemManager()->GetSystems())
    for (int k = 0; k < bar->GetSlotCount(); ++k)
      for (CMeasureChunk* chunk : bar->GetMeasure(k)->GetChunks())
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) {
          const CArpeggioChunk* arpeggio = event->GetArpeggio();
          if (!arpeggio) continue;
          ++expected[k + 1];
          joined += arpeggio->GetBelow() ? 1 : 0;
        }
  ASSERT_GT(joined, 3);
  ASSERT_GT(expected[1] + expected[2], 20);

  std::vector<TTruthSymbol> truth;
  TImagePtr page = DrawBilevelPage(score(), 0, 0, 150, &truth);
  ASSERT_NE(page, nullptr);
  std::map<int, int> found;
  std::set<std::pair<int, int32_t>> heads;
  for (const TTruthSymbol& s : truth)
    if (s.kind == kNoteClass) heads.emplace(s.staff, s.box.CentreX());
  for (const TTruthSymbol& s : truth) {
    if (s.kind != kArpeggioClass) continue;
    // The staves alternate upper and lower down the page.
    ++found[(s.staff - 1) % 2 + 1];
    EXPECT_GT(InkShare(page.get(), s.box), 0.1) << s.box.left << "," << s.box.top;
    EXPECT_TRUE(heads.count({s.staff, s.box.right + s.Number("ahead")}))
        << s.box.left << "," << s.box.top;
  }
  EXPECT_EQ(found, expected);
}

// The song page's truth holds every syllable of both verses (an extender
// standing alone is a line, not a syllable) at a head of its staff, every
// chord name and diagram, the musical words drawn as words and the plain
// texts, the title and composer among them.
TEST_F(RecognitionPage, TruthHoldsTheSongsTextsSyllablesAndChords) {
  Build(CorpusScore("single-treble-song"));
  CPart& part = *score().GetParts().front();
  ASSERT_EQ(GetPartPages(part)->GetPageCount(), 1);
  std::map<std::string, std::multiset<std::string>> expected;
  for (CSystem* bar : part.GetSystemManager()->GetSystems())
    for (CMeasureChunk* chunk : bar->GetMeasure(0)->GetChunks()) {
      if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) {
        for (size_t verse = 0; verse < event->GetLyrics().size(); ++verse) {
          const TLyric& lyric = event->GetLyrics()[verse];
          if (!lyric.empty && !lyric.IsExtenderOnly())
            expected[kLyricClass].insert(std::to_string(verse) + " " + lyric.text +
                                         lyric.separator);
        }
      } else if (auto* chord = dynamic_cast<CGuitarChordChunk*>(chunk)) {
        if (chord->GetDisplayMode() == CGuitarChordChunk::kNameOnly)
          expected[kChordNameClass].insert(FormatChordLabel(chord->GetChord(), false));
        else
          expected[kFrameClass].insert(FrameMarks(chord->GetChord()));
      } else if (auto* text = dynamic_cast<CTextChunk*>(chunk)) {
        expected[kTextClass].insert(text->GetTextBlock().lines.front());
      } else if (dynamic_cast<CTempoSymbolChunk*>(chunk)) {
        expected[kWordClass].insert("1");
      }
    }
  for (const CLongChunkData* spanner : part.GetSystemManager()->GetStaff(0)->GetSpanners()) {
    if (dynamic_cast<const CCrescendoChunkData*>(spanner)) expected[kWordClass].insert("2");
    if (dynamic_cast<const CAccelerandoChunkData*>(spanner)) expected[kWordClass].insert("3");
  }
  expected[kTextClass].insert({score().GetTitle(), score().GetComposer()});
  ASSERT_GT(expected[kLyricClass].size(), 60u);
  ASSERT_EQ(expected[kWordClass].size(), 5u);
  ASSERT_GT(expected[kChordNameClass].size(), 6u);
  ASSERT_GT(expected[kFrameClass].size(), 3u);

  std::vector<TTruthSymbol> truth;
  TImagePtr page = DrawBilevelPage(score(), 0, 0, 150, &truth);
  ASSERT_NE(page, nullptr);
  std::set<std::pair<int, int32_t>> heads;
  for (const TTruthSymbol& s : truth)
    if (s.kind == kNoteClass) heads.emplace(s.staff, s.box.CentreX());
  std::map<std::string, std::multiset<std::string>> found;
  for (const TTruthSymbol& s : truth) {
    if (s.kind == kLyricClass) {
      found[s.kind].insert(*s.Find("verse") + " " + *s.Find("text") + *s.Find("sep"));
      EXPECT_TRUE(heads.count({s.staff, s.Number("x")})) << *s.Find("text");
    } else if (s.kind == kChordNameClass) {
      found[s.kind].insert(*s.Find("name"));
    } else if (s.kind == kFrameClass) {
      found[s.kind].insert(*s.Find("marks"));
    } else if (s.kind == kTextClass) {
      found[s.kind].insert(*s.Find("text"));
    } else if (s.kind == kWordClass) {
      found[s.kind].insert(*s.Find("category"));
    }
  }
  EXPECT_EQ(found, expected);

  // Turned, each syllable's x stays at its head: the turn moves it too.
  std::vector<TTruthSymbol> turned;
  ASSERT_NE(DrawBilevelPage(score(), 0, 0, 150, &turned, nullptr, false, 2.0), nullptr);
  std::multimap<int, int32_t> turnedHeads;
  for (const TTruthSymbol& s : turned)
    if (s.kind == kNoteClass) turnedHeads.emplace(s.staff, s.box.CentreX());
  for (const TTruthSymbol& s : turned) {
    if (s.kind != kLyricClass) continue;
    int32_t nearest = INT32_MAX;
    for (auto [head, end] = turnedHeads.equal_range(s.staff); head != end; ++head)
      nearest = std::min(nearest, std::abs(head->second - s.Number("x")));
    EXPECT_LE(nearest, 3) << *s.Find("text");
  }
}

// The free-symbols page sets its marks where printed piano music does:
// pedal marks under the lower staff, nearer to it than to the next system;
// grace notes close before their chord, whatever room the bar gives the
// beat; jump signs over the staff, never in the margin before a line.
TEST_F(RecognitionPage, FreeSymbolsStandWherePrintedMusicPutsThem) {
  Build(CorpusScore("grand-staff-free-symbols"));
  std::vector<TTruthSymbol> truth;
  ASSERT_NE(DrawBilevelPage(score(), 0, 0, 300, &truth), nullptr);
  std::map<int, TBox> staves;
  for (const TTruthSymbol& s : truth)
    if (s.kind == kStaffClass) staves[s.staff] = s.box;
  std::map<std::string, int> seen;
  for (const TTruthSymbol& s : truth) {
    const TBox& staff = staves[s.staff];
    const int32_t space = (staff.bottom - staff.top) / 4;
    if (s.kind == kPedalClass) {
      ++seen[s.kind];
      EXPECT_EQ(s.staff % 2, 0) << "pedal at " << s.box.left;
      EXPECT_GT(s.box.top, staff.bottom) << "pedal at " << s.box.left;
      if (const auto next = staves.find(s.staff + 1); next != staves.end())
        EXPECT_LT(s.box.CentreY() - staff.bottom, next->second.top - s.box.CentreY())
            << "pedal at " << s.box.left;
    } else if (s.kind == kGraceClass) {
      ++seen[s.kind];
      int32_t chord = INT32_MAX;
      for (const TTruthSymbol& head : truth)
        if (head.kind == kNoteClass && head.staff == s.staff && head.box.left > s.box.left)
          chord = std::min(chord, head.box.left);
      EXPECT_LT(chord - s.box.right, space) << "grace note at " << s.box.left;
    } else if (s.kind == kJumpClass) {
      ++seen[s.kind];
      EXPECT_GE(s.box.left, staff.left) << "jump sign at " << s.box.left;
      EXPECT_LE(s.box.bottom, staff.top) << "jump sign at " << s.box.left;
    }
  }
  EXPECT_GE(seen[kPedalClass], 4);
  EXPECT_GE(seen[kGraceClass], 8);
  EXPECT_GE(seen[kJumpClass], 3);
}

// Spacing moves the chords of the triplets page: read again, every tuplet
// still covers its three chords, and its number stands over them.
TEST_F(RecognitionPage, TupletsKeepTheirThreeChordsWithTheNumberOverThem) {
  Build(CorpusScore("single-treble-triplets"));
  test::CTestDocument other;
  std::unique_ptr<CScore> loaded = test::LoadBytes(other, test::SaveBytes(score()));
  ASSERT_TRUE(loaded);
  CSystemManager& bars = *loaded->GetParts().front()->GetSystemManager();
  int tuplets = 0;
  for (const CLongChunkData* spanner : bars.GetStaff(0)->GetSpanners())
    if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(spanner)) {
      ++tuplets;
      EXPECT_EQ(tuplet->GetCovered().size(), 3u) << "tuplet " << tuplets;
    }
  ASSERT_GT(tuplets, 20);

  std::vector<TTruthSymbol> truth;
  ASSERT_NE(DrawBilevelPage(*loaded, 0, 0, 150, &truth), nullptr);
  int drawn = 0;
  for (const TTruthSymbol& s : truth) {
    if (s.kind != kTupletClass) continue;
    ++drawn;
    SCOPED_TRACE(std::to_string(s.staff) + " at " + std::to_string(s.box.left));
    EXPECT_LT(s.Number("start"), s.Number("end"));
    EXPECT_GT(s.box.CentreX(), s.Number("start"));
    EXPECT_LT(s.box.CentreX(), s.Number("end"));
  }
  EXPECT_EQ(drawn, tuplets);
}

// Drawn as its number alone, each triplet's 3 stands over the middle of its
// beam's stems (the right edges of heads with stems up, the left edges with
// stems down), on the beam's side, and covers its three chords.
TEST_F(RecognitionPage, TupletNumbersStandOverTheMiddleOfTheirBeams) {
  Build(CorpusScore("single-treble-triplet-numbers"));
  int tuplets = 0;
  const CStaff& staff = *score().GetParts().front()->GetSystemManager()->GetStaff(0);
  for (const CLongChunkData* spanner : staff.GetSpanners())
    if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(spanner)) {
      ++tuplets;
      EXPECT_EQ(tuplet->GetCovered().size(), 3u) << "tuplet " << tuplets;
    }
  ASSERT_GT(tuplets, 20);

  std::vector<TTruthSymbol> truth;
  ASSERT_NE(DrawBilevelPage(score(), 0, 0, 300, &truth), nullptr);
  std::map<std::pair<int, int32_t>, const TTruthSymbol*> heads;
  for (const TTruthSymbol& s : truth)
    if (s.kind == kNoteClass) heads[{s.staff, s.box.CentreX()}] = &s;
  int numbers = 0;
  for (const TTruthSymbol& s : truth) {
    if (s.kind != kTupletClass) continue;
    ++numbers;
    SCOPED_TRACE(std::to_string(s.staff) + " at " + std::to_string(s.box.left));
    const auto first = heads.find({s.staff, s.Number("start")});
    const auto last = heads.find({s.staff, s.Number("end")});
    ASSERT_NE(first, heads.end());
    ASSERT_NE(last, heads.end());
    const bool up = *first->second->Find("stem") == "up";
    const int32_t middle = up ? (first->second->box.right + last->second->box.right) / 2
                              : (first->second->box.left + last->second->box.left) / 2;
    EXPECT_NEAR(s.box.CentreX(), middle, 3);
    if (up) {
      EXPECT_LT(s.box.bottom, first->second->box.top);
    } else {
      EXPECT_GT(s.box.top, first->second->box.bottom);
    }
  }
  EXPECT_EQ(numbers, tuplets);
}

// Drawn with ending lines, each ending's bracket runs over the middle of
// its bar at the height of its hooks, where the plain page has none; the
// truth stays the score's, and the page is the same with or without it.
TEST_F(RecognitionPage, EndingLinesRunOverTheirBarsAndLeaveTheTruthAsItWas) {
  Build(CorpusScore("single-treble-endings"));
  std::vector<TTruthSymbol> plainTruth, linedTruth;
  TImagePtr plain = DrawBilevelPage(score(), 0, 0, 300, &plainTruth);
  TImagePtr lined = DrawBilevelPage(score(), 0, 0, 300, &linedTruth, nullptr, true);
  TImagePtr linedAlone = DrawBilevelPage(score(), 0, 0, 300, nullptr, nullptr, true);
  ASSERT_TRUE(plain && lined && linedAlone);
  EXPECT_EQ(linedTruth, plainTruth);
  EXPECT_EQ(Pixels(linedAlone.get()), Pixels(lined.get()));
  EXPECT_NE(Pixels(lined.get()), Pixels(plain.get()));
  std::vector<const TTruthSymbol*> marks;
  for (const TTruthSymbol& symbol : linedTruth)
    if (symbol.kind == kEndingClass) marks.push_back(&symbol);
  int spans = 0;
  for (size_t i = 0; i + 1 < marks.size(); ++i) {
    const TTruthSymbol& start = *marks[i];
    const TTruthSymbol& close = *marks[i + 1];
    if (start.staff != close.staff || start.Number("mask") == 0 || close.Number("close") == 0)
      continue;
    SCOPED_TRACE(std::to_string(start.staff) + " at " + std::to_string(start.box.CentreX()));
    const int32_t s = (start.box.bottom - start.box.top) / 4, h = (4 * start.box.top - 9 * s) / 4;
    const int32_t middle = (start.box.CentreX() + close.box.CentreX()) / 2;
    const TBox band{middle - s, h - 2, middle + s, h + 4};
    EXPECT_GT(InkShare(lined.get(), band), 0.2);
    EXPECT_EQ(InkShare(plain.get(), band), 0);
    ++spans;
  }
  EXPECT_GE(spans, 10);
}

TEST_F(RecognitionPage, WearFollowsTheSeed) {
  Build(test::kRecognitionCorpus[0]);
  TImagePtr clean = DrawBilevelPage(score(), 0, 0, 150);
  ASSERT_NE(clean, nullptr);
  const std::vector<uint8_t> cleanPixels = Pixels(clean.get());
  const auto worn = [&](int level, uint32_t seed) {
    TImage copy;
    EXPECT_EQ(CopyImage(&copy, clean.get()), 0);
    DegradePage(&copy, level, seed);
    std::vector<uint8_t> bytes = Pixels(&copy);
    FreeImageDib(&copy);
    return bytes;
  };
  EXPECT_EQ(worn(0, 1), cleanPixels);
  for (int level = 1; level <= kMaxDegradeLevel; ++level) {
    SCOPED_TRACE(level);
    const std::vector<uint8_t> first = worn(level, 11);
    EXPECT_NE(first, cleanPixels);
    EXPECT_EQ(worn(level, 11), first);
    EXPECT_NE(worn(level, 12), first);
  }
}

}  // namespace
}  // namespace nv::recogkit
