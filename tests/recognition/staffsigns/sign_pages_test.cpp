// Clefs recognised on pages drawn from laid-out scores at 300 dpi: every
// clef kind at the starts of the staves and clef changes inside measures,
// clean and with the specks and the turn of a scan. The floors are what
// recognition reached when they were set (the pages are the same every
// run).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <array>
#include <cstdio>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>

#include "recognition/control/recognition_test_support.h"
#include "recognition/freesymbols/note_pages.h"
#include "recognition/staffsigns/accidental_matcher.h"
#include "recognition/staffsigns/clef_search.h"
#include "recognition/staffsigns/key_signature_search.h"
#include "recognition/staffsigns/time_signature_search.h"
#include "render/layout_fixture.h"
#include "support/qt_app.h"

namespace nv {
namespace {

// Line, staff, bar within the line (-1 for the clef in effect at the line's
// start), and the clef's kind.
using TClefKey = std::tuple<int, int, int, int32_t>;

// The clefs of the staves of each line: the one in effect at the line's
// start and every change inside a measure.
void CollectClefs(CSystemManager& bars, int line, int first, int end,
                  std::map<TClefKey, int>& clefs) {
  for (int bar = first; bar < end; ++bar)
    for (int staff = 0; CMeasure* measure = bars.GetSystem(bar)->GetMeasure(staff); ++staff) {
      if (bar == first)
        if (const CClefChunk* clef = measure->GetStartClef())
          ++clefs[{line, staff, -1, clef->GetKind()}];
      for (CMeasureChunk* chunk : measure->GetChunks())
        if (chunk->GetTag() == tags::kClef && chunk->GetPosition() > 0)
          ++clefs[{line, staff, bar - first, static_cast<CClefChunk*>(chunk)->GetKind()}];
    }
}

struct TClefRecall {
  int truth = 0, found = 0, right = 0;
};

TClefRecall CompareClefs(CPart& truthPart, CScoreBuilder& builder) {
  std::map<TClefKey, int> truth, found;
  const auto& lines = GetPartPages(truthPart)->GetPages().front()->GetLines();
  for (size_t line = 0; line < lines.size(); ++line)
    CollectClefs(*truthPart.GetSystemManager(), static_cast<int>(line),
                 lines[line]->GetFirstBar()->GetIndex(), lines[line]->GetLastBar()->GetIndex() + 1,
                 truth);
  const std::vector<CSystem*>& firsts = builder.GetLineFirstBars();
  CSystemManager& recognised = *builder.GetPart()->GetSystemManager();
  for (size_t line = 0; line < firsts.size(); ++line) {
    const int end =
        line + 1 < firsts.size() ? firsts[line + 1]->GetIndex() : recognised.GetSystemCount();
    CollectClefs(recognised, static_cast<int>(line), firsts[line]->GetIndex(), end, found);
  }
  TClefRecall recall;
  for (const auto& [key, count] : truth) recall.truth += count;
  for (const auto& [key, count] : found) {
    recall.found += count;
    if (const auto it = truth.find(key); it != truth.end())
      recall.right += std::min(count, it->second);
  }
  return recall;
}

class SignPagesTest : public test::LayoutTest {
 public:
  SignPagesTest() { test::QtApp<QGuiApplication>(); }

  // A score of one staff per entry of `staves` (each with the clef and key
  // its first bar starts with) and `barCount` bars, spaced as laid out and
  // drawn as its first page.
  // A time signature at the start too when `time` holds one (numerator,
  // denominator).
  template <class TStaves>
  TImagePtr DrawStartingSigns(COperationManager& direct, const TStaves& staves, int barCount,
                              std::pair<int, int> time = {0, 0}) {
    const int staffCount = static_cast<int>(std::size(staves));
    test::BuildNotesScore(score(), direct, staffCount, barCount);
    CPart& part = *score().GetParts().front();
    CSystemManager& bars = *part.GetSystemManager();
    for (int staff = 0; staff < staffCount; ++staff) {
      CMeasure& first = *bars.GetSystem(0)->GetMeasure(staff);
      if (CClefChunk* clef = first.GetClefAtStart()) clef->SetKind(staves[staff].clef);
      first.ChangeKeySignature(direct, staves[staff].count, staves[staff].kind, false);
      bars.GetStaff(staff)->RelinkClefs();
    }
    if (time.first != 0) bars.GetSystem(0)->ChangeTimeSignature(direct, time.first, time.second);
    test::SpaceBarsAsLaidOut(part, direct);
    return test::DrawScorePage(score(), 0, 0);
  }
};

TEST_F(SignPagesTest, ClefsAreFoundAtTheStaveStartsAndInsideMeasures) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // Six staves of every kind; the first four change clefs inside bars.
  const int32_t starts[] = {CClefChunk::kTreble,       CClefChunk::kBass,
                            CClefChunk::kAlto,         CClefChunk::kTenor,
                            CClefChunk::kMezzoSoprano, CClefChunk::kPercussion};
  constexpr int kStaves = 6;
  test::BuildNotesScore(score(), direct, kStaves, 16);
  CPart& part = *score().GetParts().front();
  CSystemManager& bars = *part.GetSystemManager();
  for (int staff = 0; staff < kStaves; ++staff) {
    if (CClefChunk* clef = bars.GetSystem(0)->GetMeasure(staff)->GetClefAtStart())
      clef->SetKind(starts[staff]);
  }
  // Changes in the middle of bars: bass to treble, treble to bass, alto to
  // mezzo-soprano and tenor to alto, back again later.
  const struct {
    int bar, staff;
    int32_t kind;
  } changes[] = {
      {1, 0, CClefChunk::kBass}, {2, 0, CClefChunk::kTreble},       {2, 1, CClefChunk::kTreble},
      {3, 1, CClefChunk::kBass}, {1, 2, CClefChunk::kMezzoSoprano}, {3, 2, CClefChunk::kAlto},
      {2, 3, CClefChunk::kAlto}, {4, 3, CClefChunk::kTenor},
  };
  for (const auto& c : changes)
    test::AddClef(*bars.GetSystem(c.bar)->GetMeasure(c.staff), 2 * test::kQuarter, c.kind);
  for (int staff = 0; staff < kStaves; ++staff) bars.GetStaff(staff)->RelinkClefs();
  TImagePtr drawn = test::DrawScorePage(score(), 0, 0);
  ASSERT_NE(drawn, nullptr);
  struct Case {
    const char* what;
    double specks, degrees;
    unsigned seed;
    double recall, precision;
  };
  const Case cases[] = {
      // Missed: the alto clef that the tenor staff changes to, whose lower
      // arc the next notehead is drawn over (no room is left after a clef
      // change inside a bar); its C-clef score stays at 0.76.
      {"clean", 0, 0, 0, 0.9, 1.0},
      {"specks", 0.003, 0, 11, 0.9, 1.0},
      // Turned, a staff line steps a row across a clef's lower loop; the
      // loop is still measured around its own widest row.
      {"turned", 0, 1, 0, 0.95, 1.0},
      {"turned with specks", 0.002, -1.5, 13, 0.85, 1.0},
  };
  for (const Case& c : cases) {
    TImagePtr page = test::ScannedCopy(drawn.get(), c.degrees, c.specks, c.seed);
    test::BuilderFixture fixture;
    CRecogEngine engine;
    ASSERT_TRUE(test::RecognisePage(page.get(), fixture, engine)) << c.what;
    const TClefRecall recall = CompareClefs(part, *fixture.builder);
    std::printf("%s %.3f %.1f: clefs truth %d found %d right %d\n", c.what, c.specks, c.degrees,
                recall.truth, recall.found, recall.right);
    EXPECT_GE(recall.right, c.recall * recall.truth) << c.what;
    EXPECT_GE(recall.right, c.precision * recall.found) << c.what;
  }
}

// Line, staff and the key in effect at the line's start: the count, with
// 0x100 for sharps and 0x200 for flats.
using TKeyKey = std::tuple<int, int, int32_t>;

void CollectKeys(CSystemManager& bars, int line, int first, std::map<TKeyKey, int>& keys) {
  for (int staff = 0; CMeasure* measure = bars.GetSystem(first)->GetMeasure(staff); ++staff)
    if (const CKeySignatureChunk* key = measure->GetKeySignature(); key && key->GetCount() > 0)
      ++keys[{line, staff,
              key->GetCount() | (key->GetKind() == CKeySignatureChunk::kFlats ? 0x200 : 0x100)}];
}

TEST_F(SignPagesTest, KeySignaturesAreReadUnderEveryClef) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  const struct {
    int32_t clef, count;
    uint8_t kind;
  } staves[] = {
      {CClefChunk::kTreble, 2, CKeySignatureChunk::kSharps},
      {CClefChunk::kBass, 3, CKeySignatureChunk::kFlats},
      {CClefChunk::kAlto, 4, CKeySignatureChunk::kSharps},
      {CClefChunk::kTenor, 5, CKeySignatureChunk::kFlats},
      {CClefChunk::kTreble, 7, CKeySignatureChunk::kSharps},
      {CClefChunk::kBass, 7, CKeySignatureChunk::kFlats},
      {CClefChunk::kAlto, 1, CKeySignatureChunk::kFlats},
      {CClefChunk::kTenor, 6, CKeySignatureChunk::kSharps},
  };
  TImagePtr drawn = DrawStartingSigns(direct, staves, 8);
  CPart& part = *score().GetParts().front();
  CSystemManager& bars = *part.GetSystemManager();
  ASSERT_NE(drawn, nullptr);
  const struct {
    const char* what;
    double degrees;
    double recall;
  } cases[] = {
      // The seventh flat under the bass clef is drawn below the stave,
      // where the bass row does not look for it; turned, the tenor key
      // loses flats.
      {"clean", 0, 0.87},
      {"turned", -1, 0.75},
  };
  for (const auto& c : cases) {
    TImagePtr page = test::ScannedCopy(drawn.get(), c.degrees);
    test::BuilderFixture fixture;
    CRecogEngine engine;
    ASSERT_TRUE(test::RecognisePage(page.get(), fixture, engine)) << c.what;
    std::map<TKeyKey, int> truth, found;
    const auto& lines = GetPartPages(part)->GetPages().front()->GetLines();
    for (size_t line = 0; line < lines.size(); ++line)
      CollectKeys(bars, static_cast<int>(line), lines[line]->GetFirstBar()->GetIndex(), truth);
    const std::vector<CSystem*>& firsts = fixture.builder->GetLineFirstBars();
    for (size_t line = 0; line < firsts.size(); ++line)
      CollectKeys(*fixture.builder->GetPart()->GetSystemManager(), static_cast<int>(line),
                  firsts[line]->GetIndex(), found);
    int truthCount = 0, foundCount = 0, right = 0;
    for (const auto& [key, count] : truth) {
      truthCount += count;
    }
    for (const auto& [key, count] : found) {
      foundCount += count;
      if (const auto it = truth.find(key); it != truth.end()) right += std::min(count, it->second);
    }
    std::printf("%s: keys truth %d found %d right %d\n", c.what, truthCount, foundCount, right);
    EXPECT_GE(right, c.recall * truthCount) << c.what;
    EXPECT_LE(foundCount, truthCount) << c.what;
  }
}

// Line, staff, bar within the line and the key that starts there.
using TKeyChange = std::tuple<int, int, int, int32_t>;

void CollectKeyChanges(CSystemManager& bars, int line, int first, int end,
                       std::map<TKeyChange, int>& keys) {
  for (int bar = first; bar < end; ++bar)
    for (int staff = 0; CMeasure* measure = bars.GetSystem(bar)->GetMeasure(staff); ++staff)
      if (const CKeySignatureChunk* key = measure->GetKeySignature();
          key && key->GetCount() > 0 && (bar == first || key->IsFirstHolder(measure)))
        ++keys[{line, staff, bar - first,
                key->GetCount() | (key->GetKind() == CKeySignatureChunk::kFlats ? 0x200 : 0x100)}];
}

TEST_F(SignPagesTest, KeyChangesAtBarlinesAreRead) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  test::BuildNotesScore(score(), direct, 2, 12);
  CPart& part = *score().GetParts().front();
  CSystemManager& bars = *part.GetSystemManager();
  const struct {
    int bar, count;
    uint8_t kind;
  } keys[] = {
      {0, 2, CKeySignatureChunk::kSharps},
      {2, 4, CKeySignatureChunk::kSharps},
      {5, 3, CKeySignatureChunk::kFlats},
      {8, 5, CKeySignatureChunk::kFlats},
  };
  for (const auto& k : keys)
    for (int staff = 0; staff < 2; ++staff)
      bars.GetSystem(k.bar)->GetMeasure(staff)->ChangeKeySignature(direct, k.count, k.kind, false);
  test::SpaceBarsAsLaidOut(part, direct);
  TImagePtr drawn = test::DrawScorePage(score(), 0, 0);
  ASSERT_NE(drawn, nullptr);
  test::BuilderFixture fixture;
  CRecogEngine engine;
  ASSERT_TRUE(test::RecognisePage(drawn.get(), fixture, engine));
  std::map<TKeyChange, int> truth, found;
  const auto& lines = GetPartPages(part)->GetPages().front()->GetLines();
  for (size_t line = 0; line < lines.size(); ++line)
    CollectKeyChanges(bars, static_cast<int>(line), lines[line]->GetFirstBar()->GetIndex(),
                      lines[line]->GetLastBar()->GetIndex() + 1, truth);
  const std::vector<CSystem*>& firsts = fixture.builder->GetLineFirstBars();
  CSystemManager& recognised = *fixture.builder->GetPart()->GetSystemManager();
  for (size_t line = 0; line < firsts.size(); ++line) {
    const int end =
        line + 1 < firsts.size() ? firsts[line + 1]->GetIndex() : recognised.GetSystemCount();
    CollectKeyChanges(recognised, static_cast<int>(line), firsts[line]->GetIndex(), end, found);
  }
  int truthCount = 0, foundCount = 0, right = 0;
  for (const auto& [key, count] : truth) truthCount += count;
  for (const auto& [key, count] : found) {
    foundCount += count;
    if (const auto it = truth.find(key); it != truth.end()) right += std::min(count, it->second);
  }
  std::printf("key changes: truth %d found %d right %d\n", truthCount, foundCount, right);
  // Two sharps to four, four sharps cancelled by naturals to three flats,
  // three flats to five: every change on both staves.
  EXPECT_EQ(right, truthCount);
  EXPECT_EQ(foundCount, truthCount);
}

TEST_F(SignPagesTest, TheKeyRecordHoldsEachAccidentalThenTheEdgeAfterThem) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  const struct {
    int32_t clef, count;
    uint8_t kind;
    int code;
  } staves[] = {
      {CClefChunk::kTreble, 2, CKeySignatureChunk::kSharps, 0x102},
      {CClefChunk::kTreble, 7, CKeySignatureChunk::kSharps, 0x107},
      {CClefChunk::kTreble, 3, CKeySignatureChunk::kFlats, 0x203},
      {CClefChunk::kAlto, 2, CKeySignatureChunk::kSharps, 0x102},
  };
  constexpr int kStaves = 4;
  TImagePtr drawn = DrawStartingSigns(direct, staves, 4);
  ASSERT_NE(drawn, nullptr);
  CRecogEngine engine;
  ASSERT_TRUE(test::PreparePage(engine, drawn.get()));
  ASSERT_TRUE(engine.FindStaves());
  const TStaveTable& table = *engine.StaveTable();
  // Every system line shows the keys again.
  ASSERT_EQ(table.count % kStaves, 0);
  for (int i = 0; i < table.count; ++i) {
    SCOPED_TRACE(i);
    const int s = i % kStaves;
    const TStaveRecord& stave = table.records[i];
    TShortRect record[nv::recognition::kKeyRecordEntries + 1];
    ASSERT_EQ(CClefSearch(engine, stave).RecognizeClef(&record[0]), staves[s].clef);
    const int code =
        CKeySignatureSearch(engine, stave).RecognizeKeySignature(1, staves[s].clef, record);
    ASSERT_EQ(code, staves[s].code);
    const int n = code & 0xff;
    for (int i = 0; i < n; ++i) {
      EXPECT_FALSE(record[i].IsEmpty()) << i;
      if (i > 0) EXPECT_GE(record[i].left, record[i - 1].right - 2) << i;
    }
    // The entry after the last accidental is where the next sign may start.
    EXPECT_EQ(record[n].left, record[n - 1].right);
    EXPECT_EQ(record[n].right, record[n - 1].right);
  }
  engine.FreePageBuffers();
}

TEST_F(SignPagesTest, AnAccidentalAnOctaveFromItsRowIsFoundWhenTheRowMayRetry) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // Alto, two sharps: in the top space (135) and on the middle line (132).
  const struct {
    int32_t clef, count;
    uint8_t kind;
  } staves[] = {{CClefChunk::kAlto, 2, CKeySignatureChunk::kSharps}};
  TImagePtr drawn = DrawStartingSigns(direct, staves, 4);
  ASSERT_NE(drawn, nullptr);
  CRecogEngine engine;
  ASSERT_TRUE(test::PreparePage(engine, drawn.get()));
  ASSERT_TRUE(engine.FindStaves());
  ASSERT_GE(engine.StaveTable()->count, 1);
  const TStaveRecord& stave = engine.StaveTable()->records[0];
  TShortRect clef;
  ASSERT_EQ(CClefSearch(engine, stave).RecognizeClef(&clef), CClefChunk::kAlto);
  const std::array<uint8_t, 7>& alto = recognition::KeyRowsOfClef(CClefChunk::kAlto)->sharps;
  const auto row = [&](uint8_t first, uint8_t second) {
    std::array<uint8_t, 7> r = alto;
    r[0] = first;
    r[1] = second;
    return r;
  };
  const struct {
    const char* what;
    std::array<uint8_t, 7> row;
    bool retry;
    int found;
  } cases[] = {
      {"the alto row", alto, false, 2},
      {"the first an octave below the drawn one", row(128, 132), true, 2},
      {"the same without the retry", row(128, 132), false, 0},
      {"the second an octave below", row(135, 125), true, 2},
      {"the second an octave below without the retry", row(135, 125), false, 1},
      {"the second an octave above", row(135, 139), true, 2},
      {"the second a fifth off", row(135, 136), true, 1},
  };
  const CKeySignatureSearch search(engine, stave);
  for (const auto& c : cases) {
    TShortRect record[nv::recognition::kKeyRecordEntries];
    record[0].Set(clef.right, nv::recognition::kSharpTag, clef.right, 0);
    EXPECT_EQ(search.MatchKeyPattern(1, record, c.row, c.retry), c.found) << c.what;
  }
  // The alto key walks with the retry: a treble or bass row never does.
  TShortRect record[nv::recognition::kKeyRecordEntries];
  record[0] = clef;
  EXPECT_EQ(search.RecognizeKeySignature(1, CClefChunk::kAlto, record), 0x102);
  engine.FreePageBuffers();
}

TEST_F(SignPagesTest, TheKeyWalkStopsWhereTheTimeSignatureBegins) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  const struct {
    int32_t clef, count;
    uint8_t kind;
    int key;
  } staves[] = {
      {CClefChunk::kTreble, 0, CKeySignatureChunk::kSharps, 0},
      {CClefChunk::kBass, 0, CKeySignatureChunk::kFlats, 0},
      {CClefChunk::kTreble, 2, CKeySignatureChunk::kSharps, 0x102},
      {CClefChunk::kAlto, 3, CKeySignatureChunk::kFlats, 0x203},
  };
  constexpr int kStaves = 4;
  TImagePtr drawn = DrawStartingSigns(direct, staves, 4, {4, 4});
  ASSERT_NE(drawn, nullptr);
  CRecogEngine engine;
  ASSERT_TRUE(test::PreparePage(engine, drawn.get()));
  ASSERT_TRUE(engine.FindStaves());
  const TStaveTable& table = *engine.StaveTable();
  ASSERT_GE(table.count, kStaves);
  const auto timeCheck = [](const CRecogEngine& e, const TStaveRecord& stave,
                            const TShortRect& box) {
    return CTimeSignatureSearch(e, stave).CheckTimeSignature(box);
  };
  for (int s = 0; s < kStaves; ++s) {
    SCOPED_TRACE(s);
    const TStaveRecord& stave = table.records[s];
    TShortRect record[nv::recognition::kKeyRecordEntries + 1];
    ASSERT_EQ(CClefSearch(engine, stave).RecognizeClef(&record[0]), staves[s].clef);
    // The 4 of the signature is no sharp or flat of a key.
    const int key = CKeySignatureSearch(engine, stave, timeCheck)
                        .RecognizeKeySignature(1, staves[s].clef, record);
    EXPECT_EQ(key, staves[s].key);
    const int n = key & 0xff;
    TShortRect box = n > 0 ? record[n - 1] : record[0];
    const CTimeSignatureSearch search(engine, stave);
    EXPECT_EQ(search.ReadTimeSignatureBox(&box), 0x404);
    // Asked at the signature's box, the walk's check stops there; at an
    // accidental of the key it does not.
    EXPECT_EQ(search.CheckTimeSignature(box), 0x404);
    if (n > 0) EXPECT_EQ(search.CheckTimeSignature(record[0]), 0);
  }
  engine.FreePageBuffers();
}

}  // namespace
}  // namespace nv
