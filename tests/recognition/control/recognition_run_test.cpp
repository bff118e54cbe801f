// Recognition runs over job lists of drawn pages: workers, job order, parts,
// the second attempt of a turned page, the resolution question, failures
// and cancels, the merge and the run's figures; and the page driver's and
// the symbol pass's own rules.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "imaging/page_image_loader.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/ve_base_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "platform/progress.h"
#include "recognition/control/recog_controller.h"
#include "recognition/control/recog_host.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/recognition_test_support.h"
#include "recognition/control/score_builder_test_support.h"
#include "recognition/control/symbol_pass.h"
#include "recognition/freesymbols/note_pages.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"
#include "support/staff_page.h"
#include "support/test_support.h"

namespace nv {
namespace {

using namespace recognition;

using test::CCountingProgress;

// The run's host: answers are set by the test; what the run asked is kept
// (every call comes under the run's lock).
class CTestHost : public IRecogHost {
 public:
  explicit CTestHost(int workers) : rows(static_cast<size_t>(workers)) {
    for (auto& row : rows) row = std::make_unique<CCountingProgress>();
  }
  int GetWorkerCount() const override { return static_cast<int>(rows.size()); }
  IProgress& GetRow(int index) override { return *rows[static_cast<size_t>(index)]; }
  void ResetRow(int index) override { rows[static_cast<size_t>(index)]->status.clear(); }
  void CountPageDone() override { ++pagesDone; }
  bool IsAborted() const override { return aborted; }
  void CancelAll() override {
    for (auto& row : rows) row->cancelled = true;
    aborted = true;
  }
  bool AskResolution(const std::string&, int32_t, int32_t* x, int32_t* y) override {
    asked.push_back({*x, *y});
    return false;
  }
  bool ConfirmPageFailure(const std::string& text, const std::string& caption,
                          bool pagesLeft) override {
    failures.push_back(text + " | " + caption);
    pagesLeftAtFailures.push_back(pagesLeft);
    return !cancelAtFailure;
  }
  void ShowMessages(const TRecogMessages& shown) override {
    for (const TRecogMessage& message : shown) messages.push_back(message.text);
  }
  void PageRecognised(const std::string& title, double, int staves, const CScoreBuilder&) override {
    recognised.push_back(title + " " + std::to_string(staves));
  }

  std::vector<std::unique_ptr<CCountingProgress>> rows;
  int pagesDone = 0;
  bool aborted = false;
  bool cancelAtFailure = false;
  std::vector<std::pair<int, int>> asked;
  std::vector<std::string> failures;
  std::vector<std::string> messages;
  std::vector<bool> pagesLeftAtFailures;
  std::vector<std::string> recognised;
};

// A worker's progress row whose steps break while it reports a page of
// the file, as a stage that throws on what it meets there.
class CBreakingRow : public CCountingProgress {
 public:
  explicit CBreakingRow(std::string file) : m_file(std::move(file)) {}
  void Step(int steps) override {
    CCountingProgress::Step(steps);
    if (status.starts_with(m_file + ", p. ")) throw std::length_error("a stage broke");
  }

 private:
  std::string m_file;
};

// Reads page images as the program's document does, counting the files read.
class CCountingPageLoader : public IPageImageLoader {
 public:
  bool LoadPage(const std::string& path, int32_t pageIndex, TPageImageFile& out) override {
    ++reads;
    return CImagingPageLoader::Instance().LoadPage(path, pageIndex, out);
  }
  std::atomic<int> reads = 0;
};

class CImageReadingDocument : public test::CTestDocument {
 public:
  IPageImageLoader* GetPageImageLoader() const override { return &loader; }
  mutable CCountingPageLoader loader;
};

class RecognitionRunTest : public test::ScratchDirTest {
 protected:
  RecognitionRunTest() : ScratchDirTest("recognition_run") { target_->SetDocument(&document_); }

  // Writes the page as a one-page Group 4 TIFF; the path.
  std::string Save(const std::string& name, TImage* page) {
    TImage* pages[1] = {page};
    EXPECT_EQ(SaveImages(dir_ / name, pages, 1, kSaveTiffG4), 0);
    return (dir_ / name).string();
  }
  // Page items with their images loaded, as the document loads them before
  // a run; an empty name makes a part header.
  void Job(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      if (path.empty()) {
        job_.Add(std::make_unique<CRecogItem>("header", 0, std::make_unique<CRecogList>()));
      } else {
        CRecogItem* item = job_.Add(std::make_unique<CRecogItem>(path, 1));
        EXPECT_TRUE(item->GetImage().GetBits() != nullptr) << path;
      }
    }
  }
  bool Run(CTestHost& host, TRecogOptions options = {}) {
    CRecogController controller(target_.get(), &job_, options);
    const bool merged = controller.Run(host);
    controller.GetStatistics(&statistics_);
    return merged;
  }
  // The page images of every part, "file page" with the file's name only.
  std::vector<std::vector<std::string>> PartPages() const {
    std::vector<std::vector<std::string>> parts;
    for (const CPart* part : target_->GetParts()) {
      parts.emplace_back();
      for (size_t i = 0; i < part->GetPageImages().GetSlotCount(); ++i) {
        std::string name;
        int32_t index = 0;
        part->GetPageImageInfo(i, name, index);
        parts.back().push_back(std::filesystem::path(name).filename().string());
      }
    }
    return parts;
  }

  // Reads one cut of an engraved page ("recognition/NAME" in the test data)
  // into a fresh score, with the program's default settings where asked (as
  // a user's first run has them), and gives its first part's bars, or none
  // if the run failed; the page must end without a failure.
  const CSystemManager* ReadCut(const std::string& name, bool programDefaults = false) {
    target_ = std::make_unique<CScore>();
    target_->SetDocument(&document_);
    job_.RemoveAll();
    Job({(std::filesystem::path(NV_TEST_DATA_DIR) / "recognition" / name).string()});
    CTestHost host(1);
    TRecogOptions options;
    if (programDefaults) {
      IPropertiesOwner defaults;
      RegisterProgramOptions(defaults);
      options = TRecogOptions::From(defaults);
    }
    if (!Run(host, options)) return nullptr;
    EXPECT_TRUE(host.failures.empty()) << name;
    recognised_ = host.recognised;
    return target_->GetParts().front()->GetSystemManager();
  }
  // Every stem of a bar, with the event it stands on.
  static void ForEachStem(
      const CMeasure& bar,
      const std::function<void(const CVerticalEventChunk&, const CStemChunk&)>& visit) {
    std::vector<CVerticalEventChunk*> events;
    bar.CollectVerticalEvents(events);
    for (const CVerticalEventChunk* event : events)
      for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
        if (const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot)))
          visit(*event, *stem);
  }
  // The distinct onsets of a bar's stems, in `unitsPerBar` parts of the bar.
  static std::vector<int> StemOnsets(const CMeasure& bar, int unitsPerBar) {
    std::set<int> onsets;
    ForEachStem(bar, [&](const CVerticalEventChunk& event, const CStemChunk&) {
      onsets.insert(static_cast<int>(event.GetTime() * unitsPerBar / bar.GetBarLength()));
    });
    return {onsets.begin(), onsets.end()};
  }
  // A bar's notes as (sounding key, onset in quarters), sorted.
  static std::vector<std::pair<int, int>> NotesByKeyAndQuarter(const CMeasure& bar) {
    const ScoreTime quarter = bar.GetBarLength() / 4;
    std::vector<std::pair<int, int>> notes;
    ForEachStem(bar, [&](const CVerticalEventChunk& event, const CStemChunk& stem) {
      for (const CNoteChunk* note : stem.GetNotes())
        notes.emplace_back(note->GetSoundingKey(), static_cast<int>(event.GetTime() / quarter));
    });
    std::sort(notes.begin(), notes.end());
    return notes;
  }

  test::CTestDocument document_;
  CImageReadingDocument readingDocument_;  // for the tests that look at the page images
  std::unique_ptr<CScore> target_ = std::make_unique<CScore>();
  std::vector<std::string> recognised_;  // what the last ReadCut's host was told
  CRecogList job_;
  TRecogStatistics statistics_;
};

TEST_F(RecognitionRunTest, PagesMergeInJobOrderAndHeadersStartParts) {
  TImagePtr small = test::DrawKnownBarsPage();
  TImagePtr large = test::DrawMusicPage(23);
  const std::string a = Save("a.tif", large.get()), b = Save("b.tif", small.get()),
                    c = Save("c.tif", small.get());
  struct Case {
    std::vector<std::string> job;
    int workers;
    std::vector<std::vector<std::string>> parts;
  };
  const Case cases[] = {
      // One page on two workers: the spare worker ends at once.
      {{b}, 2, {{"b.tif"}}},
      // The large first page finishes last on three workers.
      {{a, b, c}, 3, {{"a.tif", "b.tif", "c.tif"}}},
      {{"", a, b, "", c}, 2, {{"a.tif", "b.tif"}, {"c.tif"}}},
      {{"", b, "", "", c}, 1, {{"b.tif"}, {"c.tif"}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.job.size() << " entries on " << t.workers << " workers");
    target_ = std::make_unique<CScore>();
    target_->SetDocument(&document_);
    job_.RemoveAll();
    Job(t.job);
    CTestHost host(t.workers);
    ASSERT_TRUE(Run(host));
    EXPECT_EQ(PartPages(), t.parts);
    EXPECT_EQ(host.pagesDone, static_cast<int>(host.recognised.size()));
    EXPECT_TRUE(host.failures.empty());
    EXPECT_EQ(target_->GetParam(0), 1) << "made by recognition";
  }
}

TEST_F(RecognitionRunTest, ATurnedPageIsRecognisedLevelOnItsSecondAttempt) {
  for (const double degrees : {2.0, -2.0}) {
    SCOPED_TRACE(degrees);
    TImagePtr page = test::TurnPage(test::DrawKnownBarsPage().get(), degrees);
    ASSERT_NE(page, nullptr);
    target_ = std::make_unique<CScore>();
    target_->SetDocument(&document_);
    job_.RemoveAll();
    Job({Save("turned.tif", page.get())});
    CTestHost host(1);
    ASSERT_TRUE(Run(host));
    EXPECT_EQ(host.recognised, std::vector<std::string>{"turned.tif, p. 1 3"});
    EXPECT_TRUE(host.failures.empty());
    const CSystemManager& bars = *target_->GetParts().front()->GetSystemManager();
    EXPECT_EQ(bars.GetSystemCount(), test::kKnownBarsPageBars);

    // The turn levels the page: its staves measure no skew any more.
    CRecogEngine engine;
    ASSERT_TRUE(test::PreparePage(engine, page.get()));
    const int32_t skew = engine.StaveTable()->skew;
    ASSERT_NE(skew, 0);
    TImagePtr level = test::TurnPage(page.get(), LevellingAngle(skew));
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(test::PreparePage(engine, level.get()));
    EXPECT_EQ(engine.StaveTable()->skew, 0);
  }
}

// The drawn page (ink as set bits) as an eight-bit page whose lower third
// lies under a copier's dark band.
TImagePtr GrayUnderADarkBand(const TImage* page) {
  const int32_t width = GetImageWidth(page), height = GetImageHeight(page);
  TImagePtr gray(AllocImage());
  if (InitImage(gray.get(), height, width, kImageGray) != 0) return nullptr;
  SetImageXDpi(gray.get(), GetImageXDpi(page));
  SetImageYDpi(gray.get(), GetImageYDpi(page));
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* from = GetImageRow(page, r);
    uint8_t* to = GetImageRow(gray.get(), r);
    const bool band = r > 2 * height / 3;
    for (int32_t c = 0; c < width; ++c) {
      const bool ink = (from[c >> 3] >> (7 - (c & 7))) & 1;
      to[c] = static_cast<uint8_t>(ink ? (band ? 10 : 25) : (band ? 110 : 235));
    }
  }
  return gray;
}

// The page a run recognised is the part's page image as it was read: the
// file is not decoded and thresholded a second time for the part, and the
// part shows what its file holds (not the levelled page of a second
// attempt), as the document would read it.
TEST_F(RecognitionRunTest, ThePartKeepsTheRecognisedPageAsItsFileGivesIt) {
  TImagePtr drawn = test::DrawKnownBarsPage();
  TImagePtr turned = test::TurnPage(drawn.get(), 2.0);
  TImagePtr banded = GrayUnderADarkBand(drawn.get());
  ASSERT_TRUE(turned && banded);
  const std::string level = Save("level.tif", drawn.get()),
                    tilted = Save("turned.tif", turned.get());
  TImage* grayPages[1] = {banded.get()};
  const std::string gray = (dir_ / "band.tif").string();
  ASSERT_EQ(SaveImages(gray, grayPages, 1, kSaveTiffUncompressed), 0);
  for (const std::string& path : {level, tilted, gray}) {
    SCOPED_TRACE(path);
    CImageReadingDocument& document = readingDocument_;
    document.loader.reads = 0;
    target_ = std::make_unique<CScore>();
    target_->SetDocument(&document);
    job_.RemoveAll();
    Job({path});
    CTestHost host(1);
    ASSERT_TRUE(Run(host));
    ASSERT_EQ(host.recognised.size(), 1u);
    EXPECT_EQ(document.loader.reads, 0);

    const CPartPageImage* kept = target_->GetParts().front()->GetPageImages().Get(0);
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(kept->IsLoaded());
    TPageImageFile file;
    ASSERT_TRUE(CImagingPageLoader::Instance().LoadPage(path, 0, file));
    EXPECT_EQ(kept->GetPageCount(), file.pageCount);
    EXPECT_DOUBLE_EQ(kept->GetResolution(), file.resolution);
    const TPageBitmap& bitmap = kept->GetBitmap();
    ASSERT_EQ(bitmap.width, file.bitmap.width);
    ASSERT_EQ(bitmap.height, file.bitmap.height);
    // Whole bytes at once, the bits of a row's last byte one by one.
    int64_t differing = 0, ink = 0;
    const int32_t wholeBytes = bitmap.width / 8;
    for (int32_t r = 0; r < bitmap.height; ++r) {
      const uint8_t* kept = &bitmap.bits[static_cast<size_t>(r) * bitmap.stride];
      const uint8_t* read = &file.bitmap.bits[static_cast<size_t>(r) * file.bitmap.stride];
      for (int32_t i = 0; i < wholeBytes; ++i) {
        differing += std::popcount(static_cast<unsigned>(kept[i] ^ read[i]));
        ink += std::popcount(static_cast<unsigned>(kept[i]));
      }
      for (int32_t c = wholeBytes * 8; c < bitmap.width; ++c) {
        differing += bitmap.Pixel(r, c) != file.bitmap.Pixel(r, c);
        ink += bitmap.Pixel(r, c);
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(ink, 0);
    EXPECT_LT(ink, int64_t{bitmap.width} * bitmap.height / 4) << "ink, not paper, as set bits";
  }
}

TEST_F(RecognitionRunTest, PagesTurnedUpToThreeDegreesOrScannedCoarselyAreReadWhole) {
  struct Case {
    const char* what;
    double degrees;
    int divisor;  // of the resolution, 300 dpi
  };
  // Half a degree stays under the staves' own drift threshold; three
  // degrees crosses rows in runs too short for the usual window.
  const Case cases[] = {{"half a degree", 0.5, 1}, {"half a degree back", -0.5, 1},
                        {"three degrees", 3, 1},   {"three degrees back", -3, 1},
                        {"150 dpi", 0, 2},         {"150 dpi, turned", 1.5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImagePtr page = test::DrawKnownBarsPage();
    if (c.divisor > 1) {
      TImagePtr coarse(CreateScaledBilevelImage(page.get(), GetImageWidth(page.get()) / c.divisor,
                                                GetImageHeight(page.get()) / c.divisor, 200));
      SetImageXDpi(coarse.get(), 300 / c.divisor);
      SetImageYDpi(coarse.get(), 300 / c.divisor);
      page = std::move(coarse);
    }
    if (c.degrees != 0) page = test::TurnPage(page.get(), c.degrees);
    ASSERT_NE(page, nullptr);
    target_ = std::make_unique<CScore>();
    target_->SetDocument(&document_);
    job_.RemoveAll();
    Job({Save("page.tif", page.get())});
    CTestHost host(1);
    ASSERT_TRUE(Run(host));
    EXPECT_EQ(host.recognised, std::vector<std::string>{"page.tif, p. 1 3"});
    EXPECT_TRUE(host.failures.empty());
    const CSystemManager& bars = *target_->GetParts().front()->GetSystemManager();
    EXPECT_EQ(bars.GetSystemCount(), test::kKnownBarsPageBars);
    // The bars stand where the page image shows them, an enlarged page's
    // too: the last ends past the middle of the page and within it.
    int32_t rightmost = 0;
    for (int b = 0; b < bars.GetSystemCount(); ++b)
      for (int slot = 0; slot < bars.GetSystem(b)->GetSlotCount(); ++slot)
        if (const CMeasure* measure = bars.GetSystem(b)->GetMeasure(slot))
          rightmost = std::max(rightmost, measure->GetRecogRect().right);
    EXPECT_GT(rightmost, GetImageWidth(page.get()) / 2);
    EXPECT_LE(rightmost, GetImageWidth(page.get()));
  }
}

TEST_F(RecognitionRunTest, AnEngravedSystemTurnedThreeDegreesIsLevelledAndReadWhole) {
  // A grand staff another engraver printed, turned 3 degrees back (how it
  // was made is in the folder's README). On the first attempt the trace
  // crosses from line to line and finds one stave, level but growing along
  // its length; measured by its rows, the page is levelled and both staves
  // are read.
  const CSystemManager* bars = ReadCut("turned-grand-staff.tif");
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(recognised_, std::vector<std::string>{"turned-grand-staff.tif, p. 1 2"});
  EXPECT_EQ(bars->GetSystemCount(), 3);
}

TEST_F(RecognitionRunTest, AWornSystemWhoseThinStaffLinesAreLeftAsDotsIsReadWhole) {
  // A grand staff another engraver printed with staff lines a pixel thin,
  // worn (how it was made is in the folder's README): two of its lines are
  // rows of dots, and the cleaning draws them whole before the staves are
  // found; without it only one stave is found.
  ASSERT_NE(ReadCut("worn-grand-staff.tif"), nullptr);
  EXPECT_EQ(recognised_, std::vector<std::string>{"worn-grand-staff.tif, p. 1 2"});
}

TEST_F(RecognitionRunTest, AHalfNoteOnAThickLedgerLineOfATurnedPageKeepsItsStem) {
  // A grand staff another engraver printed, the page turned 1.5 degrees
  // (see the folder's README). The half note E6 opens the first bar on the
  // third ledger line, stem down. Levelled, the line through its head is
  // thick, and the hole's part above it lies right of its part below: the
  // hole's top edge was seen only over the lower part's columns, the head
  // failed, and the note was read as a whole note without its stem.
  const CSystemManager* bars = ReadCut("turned-ledger-half-note.tif");
  ASSERT_NE(bars, nullptr);
  ASSERT_GE(bars->GetSystemCount(), 1);
  // The treble's notes of the bar, by sounding key: E6, C6, G5.
  std::vector<std::pair<int, ScoreTime>> notes;
  ForEachStem(*bars->GetSystem(0)->GetMeasure(0),
              [&](const CVerticalEventChunk&, const CStemChunk& stem) {
                for (const CNoteChunk* note : stem.GetNotes())
                  if (note->GetSoundingKey() >= 79)
                    notes.emplace_back(note->GetSoundingKey(), stem.GetLength(true));
              });
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].first, 88);
  EXPECT_EQ(notes[1].first, 84);
  // A half note: twice the quarter C6 after it.
  EXPECT_EQ(notes[0].second, 2 * notes[1].second);
}

TEST_F(RecognitionRunTest, ArpeggioWavesOfATurnedPageStayArpeggiosBeforeTheirChords) {
  // A grand staff another engraver printed, the page turned 1.5 degrees
  // (see the folder's README). Levelled, the short wave before the treble's
  // second chord of bar 1 has stepped edges and passes a quarter rest's
  // shape test; read as a rest it stood half a space before the chord and
  // put a beat in front of it, so the bar's last two chords came a beat late.
  const CSystemManager* bars = ReadCut("turned-arpeggio-chords.tif");
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->GetSystemCount(), 2);
  for (int bar = 0; bar < 2; ++bar)
    for (int staff = 0; staff < 2; ++staff) {
      SCOPED_TRACE(testing::Message() << "bar " << bar + 1 << ", staff " << staff + 1);
      const CMeasure* measure = bars->GetSystem(bar)->GetMeasure(staff);
      ASSERT_NE(measure, nullptr);
      std::vector<CVerticalEventChunk*> events;
      measure->CollectVerticalEvents(events);
      for (const CVerticalEventChunk* event : events)
        for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
          EXPECT_EQ(dynamic_cast<const CRestChunk*>(event->GetVoiceChunk(slot)), nullptr);
    }
  // The treble's chords of bar 1 start on beats 1, 3 and 4; the two short
  // waves are the arpeggios of the last two.
  std::vector<std::pair<ScoreTime, bool>> treble;
  ForEachStem(*bars->GetSystem(0)->GetMeasure(0),
              [&](const CVerticalEventChunk& event, const CStemChunk&) {
                treble.emplace_back(event.GetTime(), event.GetArpeggio() != nullptr);
              });
  ASSERT_EQ(treble.size(), 3u);
  const ScoreTime quarter = treble[2].first - treble[1].first;
  EXPECT_GT(quarter, 0);
  EXPECT_EQ(treble[0].first, 0);
  EXPECT_EQ(treble[1].first, 2 * quarter);
  EXPECT_TRUE(treble[1].second);
  EXPECT_TRUE(treble[2].second);
}

TEST_F(RecognitionRunTest, AWornChordKeepsBothHeadsOfItsSecond) {
  // Grand staves other engravers printed, worn (see the folder's README):
  // a chord of a bar on one of the two staves, by sounding key.
  struct Case {
    const char* name;
    int bars;
    int bar;
    int staff;
    std::vector<int> keys;
  };
  const Case cases[] = {
      // The treble's half-note chord A3 B3 D4 on two ledger lines, its stem
      // up and B3 right of it: wear broke the outline of A3, which fell
      // short of a hollow head's score, and B3 then went too, a far head
      // without its partner.
      {"worn-second-chord.tif", 5, 2, 0, {57, 59, 62}},
      // The bass's half notes E2 F2 under the stave, the stem up and F2
      // right of it: worn, E2 fell short of a head's score, and F2 alone
      // right of the stem was taken for the head of a down stem, whose
      // partner was then looked for right of it too.
      {"worn-second-on-a-ledger-line.tif", 3, 0, 1, {40, 41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CSystemManager* bars = ReadCut(c.name);
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->GetSystemCount(), c.bars);
    std::set<std::vector<int>> chords;
    ForEachStem(*bars->GetSystem(c.bar)->GetMeasure(c.staff),
                [&](const CVerticalEventChunk&, const CStemChunk& stem) {
                  std::vector<int> keys;
                  for (const CNoteChunk* note : stem.GetNotes())
                    keys.push_back(note->GetSoundingKey());
                  std::sort(keys.begin(), keys.end());
                  chords.insert(keys);
                });
    EXPECT_EQ(chords.count(c.keys), 1u) << ::testing::PrintToString(chords);
  }
}

TEST_F(RecognitionRunTest, AWornHollowHeadOnALineKeepsItsHoleRisingAslantThroughIt) {
  // A grand staff another engraver printed, lightly worn (see the folder's
  // README). The bass's half-note chord G2 B2 opens bar 4; the line
  // through B2 crosses its slanting hole where the hole's lower part ends
  // and its upper part begins. Worn thicker, the upper part no longer
  // reached over the head's middle, was not taken for the hole's, and B2
  // fell short of a hollow head's score. The bass's notes of the bar, by
  // sounding key and onset in quarters.
  const CSystemManager* bars = ReadCut("worn-second-on-a-ledger-line.tif");
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->GetSystemCount(), 3);
  EXPECT_EQ(NotesByKeyAndQuarter(*bars->GetSystem(0)->GetMeasure(1)),
            (std::vector<std::pair<int, int>>{{40, 2}, {41, 2}, {43, 0}, {47, 0}}));
}

TEST_F(RecognitionRunTest, WholeNotesOnLedgerLinesThatWearBrokeAreOnTheirLines) {
  // A line of whole notes another engraver printed, lightly worn (see the
  // folder's README). Wear broke the ledger lines through the heads by a
  // pixel inside the hole: no row ran unbroken across the head, so the
  // head was measured as one in a space, its hole cut in two by the line;
  // it was lost, or read a step off. The keys of each bar's notes.
  const std::vector<std::vector<int>> expected = {{57}, {53}, {53, 59, 62}};
  const CSystemManager* bars = ReadCut("worn-broken-ledger-lines.tif", /*programDefaults=*/true);
  ASSERT_NE(bars, nullptr);
  ASSERT_GE(bars->GetSystemCount(), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i + 19);
    std::vector<int> keys;
    ForEachStem(*bars->GetSystem(static_cast<int>(i))->GetMeasure(0),
                [&](const CVerticalEventChunk&, const CStemChunk& stem) {
                  for (const CNoteChunk* note : stem.GetNotes())
                    keys.push_back(note->GetSoundingKey());
                });
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, expected[i]);
  }
}

TEST_F(RecognitionRunTest, StemlessHeadsOfASecondAreBothRead) {
  // A line of whole notes another engraver printed (see the folder's
  // README). The seconds of bars 3 and 8 have their higher head on the left,
  // touching the lower one: both heads made one box too wide for a head and
  // were lost, and a head's neighbour up and to the left was not looked for.
  const CSystemManager* bars = ReadCut("whole-note-seconds.tif");
  ASSERT_NE(bars, nullptr);
  // Every bar's sounding keys: no head is lost, none is read twice.
  const std::vector<std::vector<int>> keys = {{72}, {64},     {76, 77}, {77},
                                              {53}, {57, 77}, {79},     {59, 60, 65}};
  ASSERT_EQ(bars->GetSystemCount(), static_cast<int>(keys.size()));
  for (size_t b = 0; b < keys.size(); ++b) {
    std::vector<int> found;
    ForEachStem(*bars->GetSystem(static_cast<int>(b))->GetMeasure(0),
                [&](const CVerticalEventChunk&, const CStemChunk& stem) {
                  for (const CNoteChunk* note : stem.GetNotes())
                    found.push_back(note->GetSoundingKey());
                });
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, keys[b]) << "bar " << b + 1;
  }
}

TEST_F(RecognitionRunTest, ASecondBeamWornOntoAStaffLineStillMakesSixteenths) {
  // A line another engraver printed, lightly worn (see the folder's
  // README). Its second bar runs sixteenth, sixteenth, eighth, eighth,
  // sixteenth, sixteenth, half; the last two sixteenths share a second
  // beam whose far edge wear joined to the staff line above it. That line
  // once seemed too thick to be a beam line, the first of the two
  // sixteenths became an eighth and the half note started a sixteenth late.
  const CSystemManager* bars = ReadCut("worn-sixteenths-on-a-line.tif");
  ASSERT_NE(bars, nullptr);
  ASSERT_GE(bars->GetSystemCount(), 2);
  EXPECT_EQ(StemOnsets(*bars->GetSystem(1)->GetMeasure(0), 16),
            (std::vector<int>{0, 1, 2, 4, 6, 7, 8}));  // in sixteenths
}

TEST_F(RecognitionRunTest, AWornHollowHeadWhoseOutlineIsBrokenKeepsItsHole) {
  // A grand staff another engraver printed, lightly worn (see the folder's
  // README). Wear broke the outline of hollow heads where it meets the
  // stem, and the hole's run leaks out through the gap: traced out there,
  // the hole was lost and the head with it. The treble's notes of a bar, by
  // sounding key and onset in quarters.
  struct Case {
    int bar;
    std::vector<std::pair<int, int>> notes;
  };
  const Case cases[] = {
      // The second A3 B3 under E4: B3, right of the stem, leaks at its bottom.
      {0, {{53, 0}, {57, 1}, {59, 1}, {64, 1}, {67, 3}, {69, 3}, {72, 3}}},
      // The half note C4 on the ledger line, its head's top cut off the stem.
      {2, {{60, 0}, {60, 2}, {65, 0}}},
  };
  const CSystemManager* bars = ReadCut("worn-ledger-half-note.tif", /*programDefaults=*/true);
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->GetSystemCount(), 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bar + 1);
    EXPECT_EQ(NotesByKeyAndQuarter(*bars->GetSystem(c.bar)->GetMeasure(0)), c.notes);
  }
}

TEST_F(RecognitionRunTest, PiecesOfAWornStaffLineBesideAStemAreNoFlags) {
  // Lines of notes another engraver printed, lightly worn (see the
  // folder's README). Wear broke the staff lines into pieces; a piece on an
  // up stem's end, or beside a down stem above its flags, was taken for
  // one more flag of a stack, and the notes after it came too early. A
  // piece on the end of a quarter's stem was traced on down the stem
  // itself as a whole flag.
  struct Bar {
    int index;
    std::vector<int> onsets;  // in 48ths of a quarter
  };
  struct Cut {
    const char* name;
    int systems;
    int firstBar;
    std::vector<Bar> bars;
  };
  const Cut cuts[] = {
      {"worn-bass-flags.tif",
       4,
       9,
       {{0, {0, 24, 48, 60, 72, 84, 96, 144}}, {2, {0, 12, 24, 36, 48, 72, 96}}}},
      {"worn-quarter-stem-on-a-line.tif", 3, 1, {{1, {0, 96, 144}}}},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    const CSystemManager* systems = ReadCut(cut.name);
    ASSERT_NE(systems, nullptr);
    ASSERT_EQ(systems->GetSystemCount(), cut.systems);
    for (const Bar& b : cut.bars) {
      EXPECT_EQ(StemOnsets(*systems->GetSystem(b.index)->GetMeasure(0), 192), b.onsets)
          << "bar " << b.index + cut.firstBar;
    }
  }
}

TEST_F(RecognitionRunTest, HeavilyWornFlagsKeepTheirNoteValues) {
  // The first line of a page of flagged eighths and sixteenths another
  // engraver printed, heavily worn (see the folder's README). Wear rags a
  // flag's edge, so its run lengths beside the stem shrink for a row and
  // grow again before its widest row; and a broad flag leaves the stem
  // faster than its trace follows it, past a staff line. Either way the
  // eighth was read as a quarter and the rest of its bar came late.
  struct Cut {
    const char* name;
    std::vector<int> firstBar;  // stem onsets in 48ths of a quarter
  };
  const Cut cuts[] = {
      {"worn-ragged-flags-leland.tif", {0, 24, 48, 72, 96, 120, 144, 168}},
      {"worn-broad-flags-bravura.tif", {0, 24, 48, 72, 96, 120, 144, 168}},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    const CSystemManager* bars = ReadCut(cut.name);
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->GetSystemCount(), 4);
    EXPECT_EQ(StemOnsets(*bars->GetSystem(0)->GetMeasure(0), 192), cut.firstBar);
  }
}

TEST_F(RecognitionRunTest, AFlagCrossingAStaffLineOnALevelledPageIsCounted) {
  // A line of flagged notes another engraver printed, on a turned page that
  // was levelled (see the folder's README). Bar 11 opens with four
  // sixteenths whose stems hang down through the lines; the lower flag of
  // the first one is widest just under a line that the levelling stepped,
  // and a pixel of the step beside the flag above that line drew its trace
  // back onto the stem. Read as an eighth, it made the rest of the bar late.
  const CSystemManager* bars = ReadCut("turned-bass-flags-lilypond.tif");
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->GetSystemCount(), 3);
  EXPECT_EQ(StemOnsets(*bars->GetSystem(1)->GetMeasure(0), 192),
            (std::vector<int>{0, 12, 24, 36, 48, 72, 96}));  // in 48ths of a quarter
}

TEST_F(RecognitionRunTest, AStaccatoOverTheNextHeadIsNoDotOfTheNoteBeforeIt) {
  // A line of bars another engraver printed (see the folder's README). Four
  // sixteenths end with a head just left of the next eighth's staccato,
  // which stands where the last sixteenth's dot would: read as that dot, it
  // made the eighths after it start a thirty-second late.
  const CSystemManager* bars = ReadCut("staccato-after-sixteenths.tif");
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->GetSystemCount(), 7);
  struct Case {
    int bar;
    std::vector<int> onsets;  // in 48ths of a quarter
  };
  const Case cases[] = {
      {2, {0, 12, 24, 36, 48, 72}},
      {4, {0, 12, 24, 36, 48, 72}},
      {5, {0, 12, 24, 36, 48, 72}},
      {6, {0, 36, 48, 72}},  // a dotted eighth keeps its dot
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StemOnsets(*bars->GetSystem(c.bar)->GetMeasure(0), 96), c.onsets)
        << "bar " << c.bar + 1;
  }
}

TEST_F(RecognitionRunTest, SpecksBesideTheHeadsOfAWornPageAreNoDots) {
  // Lines of bars another engraver printed, worn (see the folder's README).
  // Specks as large as dots stand right of heads, where a dot of another
  // height would stand; read as dots they lengthened a note and every later
  // onset of its bar came late. The true dots of the same bars stay.
  const CSystemManager* bars = ReadCut("worn-chord-speck-bravura.tif");
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->GetSystemCount(), 5);
  const CSystem& bar = *bars->GetSystem(4);
  // The treble's quarter chord C4 A3 E3 under the stave: a speck in the
  // space above C4, a blob nearly a space under E3, whose dot would stand
  // in its own space.
  EXPECT_EQ(StemOnsets(*bar.GetMeasure(0), 16), (std::vector<int>{0, 4, 8}));
  // Under it the bass opens with two dotted quarters: their dots stay.
  EXPECT_EQ(StemOnsets(*bar.GetMeasure(1), 16), (std::vector<int>{0, 6, 12}));
}

TEST_F(RecognitionRunTest, SmallNotesOnLedgerLinesBeforeTheirChordsAreGraceNotes) {
  // A grand staff another engraver printed (see the folder's README). Its
  // grace notes below the treble stave have stems drawn on towards the
  // middle line, as long as a usual note's: read as eighths, they put a
  // beat too many into their bars and every later note came late.
  const CSystemManager* bars = ReadCut("grace-notes-on-ledger-lines.tif");
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->GetSystemCount(), 5);
  struct Case {
    int bar;
    std::vector<int> onsets;  // in 48ths of a quarter
    int graces;
  };
  const Case cases[] = {
      {1, {0, 48, 120}, 1},
      {2, {0, 48, 96}, 2},  // graces within the stave, as before
      {4, {0, 48, 96, 144}, 2},
  };
  for (const Case& c : cases) {
    const CMeasure& treble = *bars->GetSystem(c.bar)->GetMeasure(0);
    std::set<int> onsets;
    int graces = 0;
    ForEachStem(treble, [&](const CVerticalEventChunk& event, const CStemChunk& stem) {
      if (stem.IsGrace())
        ++graces;
      else
        onsets.insert(static_cast<int>(event.GetTime() * 192 / treble.GetBarLength()));
    });
    EXPECT_EQ(std::vector<int>(onsets.begin(), onsets.end()), c.onsets) << "bar " << c.bar + 1;
    EXPECT_EQ(graces, c.graces) << "bar " << c.bar + 1;
  }
}

TEST_F(RecognitionRunTest, StemsDownToABeamOnTheMiddleLineAreNoMultiMeasureRest) {
  // A grand staff another engraver printed (see the folder's README). In
  // its second bar the bass's sixteenths hang from heads on the top line
  // down to a double beam across the middle line: two stems of one height
  // with a thick bar between them, once taken for a multi-measure rest,
  // which dropped the bar's music.
  const CSystemManager* bars = ReadCut("beamed-grand-staff.tif");
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->GetSystemCount(), 4);
  // 0 or 1: an ordinary bar.
  for (int b = 0; b < bars->GetSystemCount(); ++b)
    EXPECT_LE(bars->GetSystem(b)->GetMeasureCount(), 1) << "bar " << b + 1;
}

TEST_F(RecognitionRunTest, AHalfNotesStemInsideTheStaveIsNoBarline) {
  // A line of five bars another engraver printed (see the folder's README).
  // The half note F5 in its second bar hangs its stem from the top space
  // down to short of the bottom line: as tall as most of the stave, alike
  // on both sides below the head, and once taken for a barline, which made
  // a sixth, empty bar and dropped the note.
  const CSystemManager* bars = ReadCut("half-note-stem-treble.tif");
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->GetSystemCount(), 5);
  int notes = 0;
  ForEachStem(*bars->GetSystem(1)->GetMeasure(0),
              [&](const CVerticalEventChunk&, const CStemChunk& stem) {
                notes += static_cast<int>(stem.GetNotes().size());
              });
  EXPECT_EQ(notes, 5);  // G4, the triplet A4 A4 F4, and the half note
}

TEST_F(RecognitionRunTest, ATripletsNumberInsideTheStaveMakesItATriplet) {
  // A line of bars two other engravers printed (see the folder's README).
  // The first bar opens with three eighths whose beam lies inside the stave
  // and whose 3 stands under it between the lower staff lines, crossed or
  // touched by them. Without the 3 read the eighths are plain, and the
  // bar's last quarter starts an eighth late.
  const char* const pages[] = {"in-stave-triplet-bravura.tif", "in-stave-triplet-lilypond.tif"};
  for (const char* name : pages) {
    SCOPED_TRACE(name);
    const CSystemManager* bars = ReadCut(name, /*programDefaults=*/true);
    ASSERT_NE(bars, nullptr);
    ASSERT_GE(bars->GetSystemCount(), 1);
    const CMeasure& bar = *bars->GetSystem(0)->GetMeasure(0);
    ScoreTime last = -1;
    ForEachStem(bar, [&](const CVerticalEventChunk& event, const CStemChunk&) {
      last = std::max(last, event.GetTime());
    });
    EXPECT_EQ(last, 3 * bar.GetBarLength() / 4);
  }
}

TEST_F(RecognitionRunTest, AnItalicThreeOfATurnedPageMakesItsEighthsATriplet) {
  // A line another engraver printed, on a page turned 1.5 degrees (see the
  // folder's README). Its first bar holds two triplets of eighths, then two
  // quarters. Levelled, the second group's 3 draws its bottom curve and
  // the ball ending it as two peaks of ink: taken for a fourth stroke, the 3
  // was refused, its eighths stayed plain and the quarters came an eighth
  // late.
  const CSystemManager* bars = ReadCut("turned-triplet-lilypond.tif", /*programDefaults=*/true);
  ASSERT_NE(bars, nullptr);
  ASSERT_GE(bars->GetSystemCount(), 1);
  const CMeasure& bar = *bars->GetSystem(0)->GetMeasure(0);
  std::vector<ScoreTime> onsets;
  ForEachStem(bar, [&](const CVerticalEventChunk& event, const CStemChunk&) {
    onsets.push_back(12 * event.GetTime() / bar.GetBarLength());
  });
  std::sort(onsets.begin(), onsets.end());
  EXPECT_EQ(onsets, (std::vector<ScoreTime>{0, 1, 2, 3, 4, 5, 6, 9}));  // in triplet eighths
}

TEST_F(RecognitionRunTest, WornTripletNumbersMakeTheirEighthsTriplets) {
  // Lines another engraver printed, heavily worn and turned, as the page is
  // levelled (see the folder's README). Each bar opens with three beamed
  // eighths and their 3, then an eighth on the second beat: in 24ths of the
  // bar the first four notes come at 0, 2, 4 and 6 when the 3 is read, at
  // 0, 3, 6 and 9 when it is not.
  struct Case {
    const char* page;
    int bar;  // in the cut
    const char* three;
  };
  const Case cases[] = {
      // Its bottom curve lies along the bottom line and went with it.
      {"worn-triplet-on-a-line-lilypond.tif", 0, "in the lowest space"},
      // More than a space under the beam, out of the rows first looked at.
      {"worn-triplets-off-the-beam-lilypond.tif", 0, "under the stave"},
      // Worn thin between its top ball and its middle stroke.
      {"worn-triplets-off-the-beam-lilypond.tif", 3, "over the stave"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << " bar " << c.bar << ", the 3 " << c.three);
    const CSystemManager* bars = ReadCut(c.page, /*programDefaults=*/true);
    ASSERT_NE(bars, nullptr);
    ASSERT_GT(bars->GetSystemCount(), c.bar);
    std::vector<int> onsets = StemOnsets(*bars->GetSystem(c.bar)->GetMeasure(0), 24);
    onsets.resize(std::min<size_t>(onsets.size(), 4));
    EXPECT_EQ(onsets, (std::vector<int>{0, 2, 4, 6}));
  }
}

TEST_F(RecognitionRunTest, ASixteenthRestOfATurnedPageHoldsBackTheNoteAfterIt) {
  // A grand staff another engraver printed, on a page turned 1.5 degrees
  // (see the folder's README). The treble's bar opens with a sixteenth
  // rest whose lower ball touches the line above it. Levelled, that line is
  // a row thicker and stepped: measured with it, the ball grew by the
  // line's rows and across the whole rest, the rest was refused and the
  // sixteenth E5 after it came on the beat.
  const CSystemManager* bars = ReadCut("turned-sixteenth-rest-lilypond.tif");
  ASSERT_NE(bars, nullptr);
  ASSERT_GE(bars->GetSystemCount(), 1);
  const CMeasure& bar = *bars->GetSystem(0)->GetMeasure(0);
  std::vector<std::pair<int, ScoreTime>> notes;
  ForEachStem(bar, [&](const CVerticalEventChunk& event, const CStemChunk& stem) {
    for (const CNoteChunk* note : stem.GetNotes())
      notes.emplace_back(note->GetSoundingKey(), 16 * event.GetTime() / bar.GetBarLength());
  });
  EXPECT_EQ(notes, (std::vector<std::pair<int, ScoreTime>>{{76, 1}}));  // in sixteenths
}

TEST_F(RecognitionRunTest, DoubleSharpsAreReadOnLinesAndAboveTheStave) {
  // Lines of bars two other engravers printed (see the folder's README).
  // LilyPond's bold X before a G5 rests its lower corners on the top line;
  // Leland's X, whose corners are blocks joined by thin strokes, is crossed
  // by the D5 line at its middle. Both were read as no accidental.
  struct Case {
    const char* page;
    int bar;  // 0-based, in the line
  };
  const Case cases[] = {
      {"double-sharps-lilypond.tif", 0},  // G5 above the stave
      {"double-sharps-lilypond.tif", 2},  // D4 below the bottom line
      {"double-sharps-leland.tif", 1},    // D5 on a line
      {"double-sharps-leland.tif", 2},    // G5 above the stave
      {"double-sharps-leland.tif", 4},    // D4 below the bottom line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << " bar " << c.bar + 1);
    const CSystemManager* bars = ReadCut(c.page, /*programDefaults=*/true);
    ASSERT_NE(bars, nullptr);
    ASSERT_GT(bars->GetSystemCount(), c.bar);
    // The signs of the bar's first notes.
    const CVerticalEventChunk* first = nullptr;
    std::vector<uint8_t> signs;
    ForEachStem(*bars->GetSystem(c.bar)->GetMeasure(0),
                [&](const CVerticalEventChunk& event, const CStemChunk& stem) {
                  if (first && event.GetTime() > first->GetTime()) return;
                  if (!first || event.GetTime() < first->GetTime()) signs.clear();
                  first = &event;
                  for (const CNoteChunk* note : stem.GetNotes())
                    signs.push_back(note->GetAccidental());
                });
    EXPECT_EQ(signs, std::vector<uint8_t>{accidentals::kDoubleSharp});
  }
}

TEST_F(RecognitionRunTest, AKeyChangeWithNaturalsOnATurnedPageIsRead) {
  // A line of bars another engraver printed, on a page turned 1.5 degrees
  // (see the folder's README). Its fourth bar cancels three flats with
  // naturals and sets two sharps and common time. Levelled, the naturals'
  // thin strokes still lean: the middle column of each held only part of
  // it, no natural was found, the change was rejected and the bars after
  // it kept the flats and the old time.
  const CSystemManager* bars = ReadCut("turned-key-change.tif", /*programDefaults=*/true);
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->GetSystemCount(), 6);
  constexpr uint8_t kFlats = 0x20;
  struct Case {
    int bar;  // 0-based, in the line
    int count;
    bool flats;
  };
  const Case cases[] = {{0, 3, true}, {2, 3, true}, {3, 2, false}, {5, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bar " << c.bar + 1);
    const CKeySignatureChunk* key = bars->GetSystem(c.bar)->GetMeasure(0)->GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetCount(), c.count);
    EXPECT_EQ(key->GetKind() == kFlats, c.flats);
  }
  const CTimeSignatureChunk* time = bars->GetSystem(3)->GetTimeSignature();
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->GetFraction(), std::make_pair(4, 4));
}

TEST_F(RecognitionRunTest, AWornSharpOfANarrowKeyIsPartOfTheKey) {
  // A system another engraver printed, lightly worn (see the folder's
  // README). Its narrow sharps are half their band wide; wear left each C
  // sharp a pixel narrower, the key walk stopped after the F sharp and every
  // C of the piece was read a semitone low.
  const CSystemManager* bars = ReadCut("worn-key-sharps.tif", /*programDefaults=*/true);
  ASSERT_NE(bars, nullptr);
  ASSERT_GT(bars->GetSystemCount(), 0);
  const CSystem& first = *bars->GetSystem(0);
  ASSERT_EQ(first.GetSlotCount(), 2);
  for (int staff = 0; staff < 2; ++staff) {
    SCOPED_TRACE(testing::Message() << "staff " << staff + 1);
    const CKeySignatureChunk* key = first.GetMeasure(staff)->GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetCount(), 2);
  }
}

TEST_F(RecognitionRunTest, TheDigitReadOfAHalfReadTimeSignatureIsKept) {
  // Lines another engraver printed in 6/8, specked and at 200 dpi (see the
  // folder's README); one digit of each 6/8 is read, the other is not. The
  // bars of six eighths were counted in quarters and the line became 3/4.
  const char* const pages[] = {
      "specked-six-eight-leipzig.tif",   // the 6 read
      "six-eight-200dpi-gootville.tif",  // the 8 read
  };
  for (const char* name : pages) {
    SCOPED_TRACE(name);
    const CSystemManager* bars = ReadCut(name, /*programDefaults=*/true);
    ASSERT_NE(bars, nullptr);
    ASSERT_GT(bars->GetSystemCount(), 0);
    const CTimeSignatureChunk* time = bars->GetSystem(0)->GetTimeSignature();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetNumerator(), 6);
    EXPECT_EQ(time->GetStoredDenominator(), 8);
  }
}

TEST_F(RecognitionRunTest, OnlyUnusableResolutionsAreQuestioned) {
  struct Case {
    int dpi;
    bool asked;
  };
  // The imaging library stores 39 pixels per metre for each dpi: 100 dpi is
  // 3900, which the rounded metre conversion would read as 99.
  const Case cases[] = {{72, true},   {99, true},    {100, false},
                        {300, false}, {1200, false}, {1201, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    TImagePtr page = test::DrawKnownBarsPage(600, 400);
    SetImageXDpi(page.get(), c.dpi);
    SetImageYDpi(page.get(), 300);
    job_.RemoveAll();
    Job({Save("page.tif", page.get())});
    CTestHost host(1);
    Run(host);
    EXPECT_EQ(!host.asked.empty(), c.asked);
    if (c.asked) EXPECT_EQ(host.asked.front(), std::make_pair(c.dpi, 300));
  }
}

TEST_F(RecognitionRunTest, FailedPagesAreDroppedAndCancelEndsTheRun) {
  TImagePtr good = test::DrawKnownBarsPage();
  TImagePtr blank = test::BlankPage(900, 1200);
  SetImageXDpi(blank.get(), 300);
  SetImageYDpi(blank.get(), 300);
  const std::string g = Save("good.tif", good.get()), e = Save("empty.tif", blank.get());
  struct Case {
    std::vector<std::string> job;
    bool cancel;
    bool merged;
    std::vector<std::vector<std::string>> parts;
    // Whether pages waited at each failure (the user chose then).
    std::vector<bool> pagesLeft;
  };
  const Case cases[] = {
      {{g, e, g}, false, true, {{"good.tif", "good.tif"}}, {true}},
      // Cancel at the failure: the page before stays, the page after is
      // never recognised.
      {{g, e, g}, true, true, {{"good.tif"}}, {true}},
      {{e, e}, false, false, {}, {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.job.size() << " pages, cancel " << c.cancel);
    target_ = std::make_unique<CScore>();
    target_->SetDocument(&document_);
    job_.RemoveAll();
    Job(c.job);
    CTestHost host(1);
    host.cancelAtFailure = c.cancel;
    EXPECT_EQ(Run(host), c.merged);
    EXPECT_EQ(PartPages(), c.parts);
    EXPECT_EQ(host.pagesLeftAtFailures, c.pagesLeft);
    ASSERT_FALSE(host.failures.empty());
    // The message says why.
    EXPECT_EQ(host.failures.front(),
              "Recognition failed for page empty.tif, p. 1: no staves were found on it. | WARNING");
    EXPECT_EQ(host.aborted, c.cancel);
  }
}

TEST_F(RecognitionRunTest, APageThatBreaksAStageFailsAlone) {
  TImagePtr good = test::DrawKnownBarsPage();
  const std::string g = Save("good.tif", good.get()), b = Save("broken.tif", good.get());
  const std::string failure =
      "Recognition failed for page broken.tif, p. 1: the symbols on its staves could not be "
      "recognised. | WARNING";
  struct Case {
    std::vector<std::string> job;
    bool merged;
    std::vector<std::vector<std::string>> parts;
    int ended;
  };
  const Case cases[] = {
      // The broken page leaves nothing of itself in the score, and the
      // worker goes on with the next page.
      {{g, b, g}, true, {{"good.tif", "good.tif"}}, 2},
      // A run of broken pages alone merges nothing and says so (the console
      // tool ends with status 1 then), each page with its own reason.
      {{b, b}, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.job.size() << " pages");
    target_ = std::make_unique<CScore>();
    target_->SetDocument(&document_);
    job_.RemoveAll();
    Job(c.job);
    CTestHost host(1);
    host.rows[0] = std::make_unique<CBreakingRow>("broken.tif");
    EXPECT_EQ(Run(host), c.merged);
    EXPECT_EQ(PartPages(), c.parts);
    const auto broken = static_cast<size_t>(std::count(c.job.begin(), c.job.end(), b));
    EXPECT_EQ(host.failures, std::vector<std::string>(broken, failure));
    EXPECT_EQ(host.messages, std::vector<std::string>(broken, "a stage broke"));
    EXPECT_EQ(statistics_.pagesEnded, c.ended);
  }
}

// The options a run takes: the program's settings of 513 to 529, switches
// and choices alike, with their defaults until changed.
TEST_F(RecognitionRunTest, OptionsAreCopiedFromTheSettings) {
  CProfileStore store(dir_ / "Notevander.conf");
  IPropertiesOwner program(store);
  RegisterProgramOptions(program);
  TRecogOptions options = TRecogOptions::From(program);
  EXPECT_EQ(options.Get(opt::kRecogText), 1);
  EXPECT_EQ(options.Get(opt::kRecogOssias), 0);
  EXPECT_EQ(options.Get(opt::kRecogFretboardStrings), 6);
  EXPECT_EQ(options.BuilderOptions().partLinking, 0);
  program.SetSettingBool(opt::kRecogText, false);
  program.SetSettingBool(opt::kRecogOssias, true);
  program.SetSettingInt(opt::kRecogPartLinking, 1);
  program.SetSettingBool(opt::kRecogHeavyBeams, true);
  options = TRecogOptions::From(program);
  EXPECT_EQ(options.Get(opt::kRecogText), 0);
  EXPECT_EQ(options.Get(opt::kRecogOssias), 1);
  EXPECT_EQ(options.BuilderOptions().partLinking, 1);
  EXPECT_TRUE(options.BuilderOptions().heavyBeams);
  EXPECT_EQ(options.Get(512), 0);
  EXPECT_EQ(options.Get(530), 0);
}

TEST(RecognitionRun, TitlesAndLevellingAngles) {
  EXPECT_EQ(PageTitle("C:\\scans\\opus.tif", 3), "opus.tif, p. 3");
  EXPECT_EQ(PageTitle("/scans/opus.tif", 3), "opus.tif, p. 3");
  EXPECT_EQ(PageTitle("opus.tif", 12), "opus.tif, p. 12");
  EXPECT_NEAR(LevellingAngle(40), -std::atan(1.0 / 40) * 180 / M_PI, 1e-9);
  EXPECT_NEAR(LevellingAngle(-57), 1.005, 0.001);
  EXPECT_EQ(LevellingAngle(0), 0.0);
}

// The run's figures count over every page: the page of a system counts from
// the run's first page.
TEST(RecognitionRun, StatisticsAddUpOverThePages) {
  struct Case {
    std::vector<int> systems;  // staves of the one system on each page
    int largest, largestCount, largestPage, smallest, smallestCount, smallestPage;
  };
  const Case cases[] = {
      {{2, 5, 5}, 5, 2, 2, 2, 1, 1}, {{5, 5, 1}, 5, 2, 1, 1, 1, 3}, {{3}, 3, 1, 1, 3, 1, 1}};
  for (const Case& c : cases) {
    test::CTestDocument document;
    CScore target;
    target.SetDocument(&document);
    CRecogResultList results(&target, {});
    for (int staves : c.systems) {
      CScoreBuilder* builder = results.AddPage();
      ASSERT_NE(builder, nullptr);
      builder->BeginPart();
      builder->BeginPage("page.tif", 1, TPageFormat{}, 300);
      TStaveTable table;
      table.count = staves;
      for (int s = 0; s < staves; ++s)
        table.records[s] = test::Stave(300 + 200 * s, 20, s + 1 < staves);
      builder->BuildSystems(table);
      builder->EndPage();
      builder->ClearPart();
    }
    TRecogStatistics figures;
    results.GetStatistics(&figures);
    EXPECT_EQ(figures.systems, static_cast<int>(c.systems.size()));
    EXPECT_EQ(figures.pagesEnded, static_cast<int>(c.systems.size()));
    EXPECT_EQ((std::vector<int>{figures.largest, figures.largestCount, figures.largestPage,
                                figures.smallest, figures.smallestCount, figures.smallestPage}),
              (std::vector<int>{c.largest, c.largestCount, c.largestPage, c.smallest,
                                c.smallestCount, c.smallestPage}));
  }
}

// The merged score of a job over the first page of each file, saved, as one
// worker and as two workers make it; `check` looks at each score.
std::vector<test::Bytes> SavedOnOneAndTwoWorkers(const std::vector<std::string>& paths,
                                                 const std::function<void(CScore&)>& check = {}) {
  std::vector<test::Bytes> saved;
  for (const int workers : {1, 2}) {
    test::CTestDocument document;
    CScore target;
    target.SetDocument(&document);
    CRecogList job;
    for (const std::string& path : paths)
      job.Add(std::make_unique<CRecogItem>(path, 1))->GetImage();
    CTestHost host(workers);
    CRecogController controller(&target, &job, {});
    EXPECT_TRUE(controller.Run(host));
    EXPECT_EQ(host.pagesDone, static_cast<int>(paths.size()));
    if (check) check(target);
    saved.push_back(test::SaveBytes(target));
  }
  return saved;
}

// The merged score does not depend on which worker recognised which page:
// its ids are given in job order after the run.
TEST(RecognitionThreads, TwoPagesOnTwoWorkersGiveTheBytesOfOneWorker) {
  const std::filesystem::path dir =
      std::filesystem::path(NV_TEST_BINARY_DIR) / "recognition_threads";
  std::filesystem::create_directories(dir);
  TImagePtr first = test::DrawKnownBarsPage();
  TImagePtr second = test::DrawKnownBarsPage(2480, 1800);
  test::DrawBarline(second.get(), 1900, 1400, test::StaffBottom(1400, 20));  // one bar more
  std::vector<std::string> paths;
  for (TImage* page : {first.get(), second.get()}) {
    paths.push_back((dir / ("page" + std::to_string(paths.size() + 1) + ".tif")).string());
    TImage* pages[1] = {page};
    ASSERT_EQ(SaveImages(paths.back(), pages, 1, kSaveTiffG4), 0);
  }
  const std::vector<test::Bytes> saved = SavedOnOneAndTwoWorkers(paths);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(test::FirstDifference(saved[0], saved[1]), "");
}

// Pages of notes recognised by two workers at once give the score one
// worker gives: the note stages share nothing between engines.
TEST(RecognitionThreads, TwoNotePagesOnTwoWorkersGiveTheScoreOfOneWorker) {
  test::QtApp<QGuiApplication>();
  layout::InstallPageLayout();
  const std::filesystem::path dir =
      std::filesystem::path(NV_TEST_BINARY_DIR) / "recognition_note_threads";
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int first : {0, 3}) {
    test::CTestDocument document;
    CScore score;
    score.SetDocument(&document);
    COperationManager direct(&document, nullptr, &document.GetIdCounter());
    test::BuildNotesScore(score, direct, 2, 8, first);
    TImagePtr page = test::DrawScorePage(score, 0, 0);
    ASSERT_NE(page, nullptr);
    paths.push_back((dir / ("notes" + std::to_string(first) + ".tif")).string());
    TImage* pages[1] = {page.get()};
    ASSERT_EQ(SaveImages(paths.back(), pages, 1, kSaveTiffG4), 0);
  }
  nv::SetPartLayouter(nullptr);
  const std::vector<test::Bytes> saved = SavedOnOneAndTwoWorkers(paths, [](CScore& target) {
    ASSERT_FALSE(target.GetParts().empty());
    CPart& part = *target.GetParts().front();
    int count = 0;
    for (const auto& staff : test::HeadsOfBars(part, 0, part.GetSystemManager()->GetSystemCount()))
      for (const auto& [steps, n] : staff) count += n;
    EXPECT_GT(count, 50) << "the notes reached the score";
  });
  std::filesystem::remove_all(dir);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(test::FirstDifference(saved[0], saved[1]), "");
}

}  // namespace
}  // namespace nv
