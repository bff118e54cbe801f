// The measuring chain on corpus pages: the page and its truth drawn as
// vazrender draws them, the page recognised as recognise reads it (the
// result saved and opened again), the result measured as recogscore
// measures it. The floors are what recognition reaches today; they rise with
// it. The steps run in this process: the tools' arguments and messages are
// tested with the tools, and a page drawn for one row is kept for every row
// that reads it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/document_formats.h"
#include "app/notevander4_doc.h"
#include "app/program_document_formats.h"
#include "app/recognition_job.h"
#include "app/recognition_run.h"
#include "imaging/image_file.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "recognition/control/recog_options.h"
#include "recognition_page.h"
#include "recognition_scoring.h"
#include "render/page_breaking.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "truth_file.h"

namespace {

namespace fs = std::filesystem;
using nv::test::CommandResult;
using nv::test::RunCommand;

struct TFigures {
  int truth = 0, found = 0, right = 0;
  double precision = 0, recall = 0;
};

// The lines of recogscore's table, by class.
std::map<std::string, TFigures> ParseTable(const std::string& output) {
  std::map<std::string, TFigures> table;
  std::istringstream lines(output);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name;
    TFigures f;
    double f1 = 0;
    if (words >> name >> f.truth >> f.found >> f.right >> f.precision >> f.recall >> f1)
      table[name] = f;
  }
  return table;
}

// How a page is drawn: vazrender's --rotate, --degrade, --seed and
// --ending-lines, as the rows give them; --courtesy-after-barline draws the
// closing barline of a line that ends with the next line's key or time
// before those signs, the staff lines running on past it to the end, as
// other engravers print them.
struct TWear {
  double rotate = 0;
  int degrade = 0;
  uint32_t seed = 0;
  bool endingLines = false;
  bool courtesyAfterBarline = false;
};

TWear ParseWear(const std::string& text) {
  TWear wear;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    if (word == "--rotate")
      words >> wear.rotate;
    else if (word == "--degrade")
      words >> wear.degrade;
    else if (word == "--seed")
      words >> wear.seed;
    else if (word == "--ending-lines")
      wear.endingLines = true;
    else if (word == "--courtesy-after-barline")
      wear.courtesyAfterBarline = true;
    else
      ADD_FAILURE() << "unknown wear " << word;
  }
  return wear;
}

// Each staff whose line ends with key or time signatures right of all its
// notes gets its closing barline a line gap before the first of them; the
// barline's old columns keep only the staff lines. The truth is left as it
// is: the signs still stand in the line's last bar.
void MoveClosingBarlinesBeforeCourtesySigns(TImage* page,
                                            const std::vector<nv::recogkit::TTruthSymbol>& truth) {
  namespace kit = nv::recogkit;
  for (const kit::TTruthSymbol& staff : truth) {
    if (staff.kind != kit::kStaffClass) continue;
    const kit::TTruthSymbol* closing = nullptr;
    int32_t lastNote = staff.box.left, firstSign = staff.box.right;
    for (const kit::TTruthSymbol& s : truth) {
      if (s.page != staff.page || s.staff != staff.staff) continue;
      if (s.kind == kit::kBarlineClass && s.box.right >= staff.box.right - 1) closing = &s;
      if (s.kind == kit::kNoteClass || s.kind == kit::kRestClass)
        lastNote = std::max(lastNote, s.box.right);
    }
    for (const kit::TTruthSymbol& s : truth)
      if (s.page == staff.page && s.staff == staff.staff && s.box.left > lastNote &&
          (s.kind == kit::kKeyClass || s.kind == kit::kTimeClass))
        firstSign = std::min(firstSign, s.box.left);
    if (!closing || firstSign >= closing->box.left) continue;
    const int32_t height = staff.box.bottom - staff.box.top,
                  width = closing->box.right - closing->box.left;
    const int32_t x = firstSign - height / 4;
    // A column between the last note and the signs holds only the lines.
    for (int32_t y = staff.box.top; y < staff.box.bottom; ++y) {
      const uint8_t* row = nv::GetImageRow(page, y);
      const int set = (row[(x - 1) >> 3] >> (7 - ((x - 1) & 7))) & 1;
      nv::FillImageRect(page, closing->box.left, y, width, 1, set);
    }
    nv::FillImageRect(page, x, staff.box.top, width, height, 1);
  }
}

// Every question of a run gets its quiet answer, as on the console.
class CQuietRecogHost : public IRecogHost {
 public:
  int GetWorkerCount() const override { return std::max(1u, std::thread::hardware_concurrency()); }
  IProgress& GetRow(int) override { return m_row; }
  void ResetRow(int) override {}
  void CountPageDone() override {}
  bool IsAborted() const override { return false; }
  void CancelAll() override {}
  bool AskResolution(const std::string&, int32_t, int32_t*, int32_t*) override { return false; }
  bool ConfirmPageFailure(const std::string& text, const std::string&, bool) override {
    std::fprintf(stderr, "recognition: %s\n", text.c_str());
    return true;
  }
  void ShowMessages(const TRecogMessages& messages) override {
    for (const TRecogMessage& message : messages)
      std::fprintf(stderr, "recognition: %s\n", message.text.c_str());
  }

 private:
  CNullProgress m_row;
};

// The pages of this process (one folder per shard, as shards run side by
// side), each drawn once for every row that reads it.
class CChainPages {
 public:
  struct TPage {
    std::string tiff;
    std::string truth;  // the truth file's text
  };

  static CChainPages& Get() {
    static CChainPages pages;
    return pages;
  }
  ~CChainPages() {
    std::error_code error;
    fs::remove_all(m_dir, error);
  }

  // The corpus score `name` drawn as `wear` says; null when it cannot be
  // drawn (the failure recorded).
  const TPage* Drawn(const std::string& name, const std::string& wear) {
    const std::string key = name + " " + wear;
    if (auto found = m_pages.find(key); found != m_pages.end()) return &found->second;
    SetUp();
    CNotevander4Doc document;
    const std::string vaz = std::string(NV_TEST_DATA_DIR) + "/recognition/" + name + ".vaz";
    if (!document.OnOpenDocument(vaz) || !document.GetScore()) {
      ADD_FAILURE() << vaz << " cannot be opened";
      return nullptr;
    }
    const TWear how = ParseWear(wear);
    std::vector<nv::recogkit::TTruthSymbol> truth;
    std::string error;
    nv::TImagePtr image = nv::recogkit::DrawBilevelPage(*document.GetScore(), 0, 0, 300, &truth,
                                                        &error, how.endingLines);
    if (!image) {
      ADD_FAILURE() << name << ": " << error;
      return nullptr;
    }
    if (how.courtesyAfterBarline) MoveClosingBarlinesBeforeCourtesySigns(image.get(), truth);
    if (how.rotate != 0) image = nv::recogkit::TurnPage(image.get(), how.rotate, &truth, 1);
    if (!image) {
      ADD_FAILURE() << name << " cannot be turned";
      return nullptr;
    }
    if (how.degrade > 0) nv::recogkit::DegradePage(image.get(), how.degrade, how.seed);
    TPage page;
    page.tiff = (m_dir / (std::to_string(m_pages.size()) + "-" + name + ".tif")).string();
    TImage* images[] = {image.get()};
    if (nv::SaveImages(page.tiff, images, 1, nv::kSaveTiffG4) != 0) {
      ADD_FAILURE() << page.tiff << " cannot be written";
      return nullptr;
    }
    std::ostringstream text;
    nv::recogkit::WriteTruth(text, truth);
    page.truth = text.str();
    return &m_pages.emplace(key, std::move(page)).first->second;
  }

  // The page recognised with the options (recognise's "--option ID=VALUE"
  // words), saved and opened again, and measured against its truth:
  // recogscore's table.
  std::string Measure(const TPage& page, const std::string& options) {
    SetUp();
    const std::string result = (m_dir / "recognised.vaz").string();
    {
      TRecognitionJob job;
      job.entries.push_back({ScanTitle(page.tiff), 0, true});
      job.entries.push_back({page.tiff, 1, false});
      std::unique_ptr<CRecogList> list = MakeRecogList(job);
      if (LoadRecognitionImages(*list) != 1) return Failed(page.tiff + " cannot be read");
      TRecogOptions recognitionOptions = CNotevander4Doc::CurrentRecognitionOptions();
      std::istringstream words(options);
      std::string word, option;
      while (words >> word >> option) {
        EXPECT_EQ(word, "--option");
        const size_t equals = option.find('=');
        recognitionOptions.Set(std::stoi(option.substr(0, equals)),
                               std::stoi(option.substr(equals + 1)));
      }
      CNotevander4Doc document;
      CQuietRecogHost host;
      if (!document.RecognizeAllPages(*list, host, recognitionOptions))
        return Failed(page.tiff + ": no page was recognised");
      document.FinishRecognisedScore();
      if (!document.SaveAsType(result, SaveType::kVaz, true))
        return Failed(result + " could not be written");
    }
    std::istringstream truthText(page.truth);
    std::string error;
    const auto truth = nv::recogkit::ReadTruth(truthText, &error);
    if (!truth) return Failed("the truth cannot be read back: " + error);
    CNotevander4Doc recognised;
    if (!recognised.OnOpenDocument(result) || !recognised.GetScore())
      return Failed(result + " cannot be read as a score");
    return nv::recogkit::FormatReport(nv::recogkit::ScoreStaves(
        nv::recogkit::TruthStaves(*truth), nv::recogkit::ResultStaves(*recognised.GetScore())));
  }

 private:
  // An empty table for a step that failed, the failure recorded.
  static std::string Failed(const std::string& why) {
    ADD_FAILURE() << why;
    return "";
  }

  CChainPages() {
    const char* shard = std::getenv("GTEST_SHARD_INDEX");
    m_dir = fs::path(NV_TEST_BINARY_DIR) /
            (std::string("recognition_chain_pages.") + (shard ? shard : "all"));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }

  // What the tools set up at their start; the page layout again, as
  // fixtures of this binary take it away when they end.
  static void SetUp() {
    static const bool once = [] {
      nv::test::QtApp<QGuiApplication>();
      RegisterProgramDocumentFormats();
      return true;
    }();
    (void)once;
    layout::InstallPageLayout();
    SetMessageBoxHandler([](const std::string& text, unsigned type) {
      std::fprintf(stderr, "recognition chain: %s\n", text.c_str());
      return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
    });
  }

  fs::path m_dir;
  std::map<std::string, TPage> m_pages;
};

// The chain on one corpus page worn as asked, recognised with the options
// given: recogscore's table.
std::string MeasureCorpusPageTable(const std::string& name, const std::string& wear,
                                   const std::string& options = "") {
  const CChainPages::TPage* page = CChainPages::Get().Drawn(name, wear);
  return page ? CChainPages::Get().Measure(*page, options) : std::string();
}

class RecognitionChain : public nv::test::ScratchDirTest {
 protected:
  RecognitionChain() : ScratchDirTest("recognition_chain") {}
};

// What each corpus page, drawn clean or worn as its row says, must reach.
struct TPageFloors {
  const char* score;
  const char* wear;
  int staves, notes;
  double staffRecall, barlineRecall, barlinePrecision, noteRecall, clefRecall, clefPrecision;
  // Notes right with their accidental, duration and dots.
  double noteValueRecall;
  // Rests right with their duration and dots.
  double restRecall = 0, restPrecision = 0;
  // Marks at chords (kind and side) and fermatas.
  double markRecall = 0, markPrecision = 0, fermataRecall = 0, fermataPrecision = 0;
  // Beamed groups with all their stems.
  double beamRecall = 0;
  // Dynamic and pedal marks between the staves, grace notes.
  double dynamicRecall = 0, pedalRecall = 0, graceRecall = 0;
  // Key and time signatures, with the courtesy signatures that end a line
  // before a change.
  double keyRecall = 0, timeRecall = 0;
  // Segno and coda signs (a sign on a barline two bars share counts
  // once), multi-measure rests.
  double jumpRecall = 0, multiRestRecall = 0, jumpPrecision = 0;
  // Arpeggios, on each staff they run along.
  double arpeggioRecall = 0, arpeggioPrecision = 0;
  // Grace notes and notes found right.
  double gracePrecision = 0, notePrecision = 0;
  // Kinds the page has none of, of which nothing may be read.
  std::vector<const char*> unread = {};
};

const TPageFloors kPageFloors[] = {
    {"grand-staff", "", 10, 115, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.98},
    // Turned and worn, barlines that step a column aside where wear breaks
    // them are still followed along their whole length.
    {"single-treble", "--rotate 1.5 --degrade 2 --seed 3", 10, 120, 1.0, 0.96, 1.0, 0.9, 1.0, 1.0,
     0.89},
    {"single-bass", "--rotate -1 --degrade 1 --seed 2", 9, 107, 1.0, 1.0, 0.9, 0.85, 1.0, 1.0,
     0.88},
    // Turned by half a degree, thin stems step a column aside on the way
    // up; a staff's start is read late where its time signature is taken
    // for a barline.
    {"single-treble",
     "--rotate 0.5 --degrade 1 --seed 1",
     10,
     120,
     1.0,
     1.0,
     1.0,
     0.96,
     1.0,
     1.0,
     0.96,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1.0},
    // The instrument's name stands a line gap left of the first staff at
    // the height of its middle line: the staff still starts at its clef,
    // a bass clef, and its 4/4 is read.
    {"single-bass",
     "--degrade 1 --seed 1 --rotate 0.5",
     9,
     107,
     1.0,
     1.0,
     1.0,
     0.95,
     1.0,
     1.0,
     0.95,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1.0},
    // Eighths and sixteenths take their durations from their beams and
    // flags. One sixteenth's second line, short between two stems, runs
    // into a staff line on its far side and is not counted.
    {"grand-staff-beams", "", 8, 252, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.99, 0, 0, 0, 0, 0, 0, 1.0},
    // Beamed stems of notes below the staff cross it like barlines, and
    // seconds put a head on each side of their stem: no barline either.
    // A chord just left of the next head is no flat of that head.
    {"single-treble-beams", "", 8, 224, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0, 0, 0, 0, 0, 0, 1.0},
    // A flag's tail ends beside the head, where a dot would stand: it is no
    // dot.
    {"single-bass-flags", "", 7, 195, 1.0, 1.0, 1.0, 0.99, 1.0, 1.0, 0.99},
    // Triplets whose beam may lie on a staff line, drawn a little thinner
    // than the page's other beams.
    {"single-treble-triplets", "", 8, 161, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.98, 0, 0, 0, 0, 0, 0,
     1.0},
    // Worn and turned, thin stems break where they step a column aside;
    // the pieces are followed into their heads, and few stems are lost.
    {"grand-staff-beams", "--degrade 1 --seed 1 --rotate 0.5", 8, 252, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
     0.99, 0, 0, 0, 0, 0, 0, 1.0},
    // Worn and turned, sloped beams cross the staff lines: a second line
    // lying on one is counted beside a stem that steps a column aside, and
    // stems followed on to a staff line past their beam end at the beam.
    {"single-treble-beams", "--degrade 2 --seed 2 --rotate -1", 8, 224, 1.0, 1.0, 1.0, 0.99, 1.0,
     1.0, 0.95, 0, 0, 0, 0, 0, 0, 0.96},
    // Rests of every length, dotted ones included.
    {"grand-staff-rests", "", 12, 57, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.98, 1.0, 1.0},
    // Worn through, a few stems keep too little beyond their head for the
    // final stem check, and their heads go with them; specks break up a few
    // rests, which ones depending on where the wear falls.
    {"grand-staff-rests", "--rotate 2 --degrade 3 --seed 3", 12, 57, 1.0, 1.0, 1.0, 0.85, 1.0, 1.0,
     0.77, 0.92, 0.95},
    // Every accidental before single heads and chords; one double flat
    // drawn wider than the others is read as a flat.
    {"single-treble-accidentals", "", 8, 94, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.91},
    // Staccatos above the notes stand two gaps out and are as large as an
    // augmentation dot; below a head on a line the dot has the next staff
    // line through it. Marks over the left heads of a second are found
    // there.
    {"grand-staff-marks", "", 12, 65, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
     1.0},
    // Of the marks between the staves, the matchers find every pedal sign,
    // grace note and dynamic.
    {"grand-staff-free-symbols",
     "",
     12,
     108,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     0.98,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1.0,
     1.0,
     1.0,
     0,
     0,
     0.66,
     1.0,
     1.0,
     0,
     0,
     1.0,
     1.0,
     {"key"}},
    // The key changes a third of the way in, at a line start; the line
    // before ends with the new key and time, and the courtesy key found
    // there marks the new key as shown at that line's end.
    {"signatures-alto",
     "",
     9,
     109,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1.0,
     1.0},
    // Turned by half a degree: the barlines of the first three staves step
    // a column aside where wear breaks them, and are still found; so are
    // the key and time change at the end of the third line.
    {"signatures-alto",
     "--degrade 1 --seed 1 --rotate 0.5",
     9,
     109,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1.0,
     1.0},
    // The third line ends as other engravers print it: its closing barline
    // stands before the new key and time, the staff running on past it to
    // hold them. The key there changes nothing in the line's last bar (its
    // notes keep three flats) and shows the next line's key as a courtesy
    // key.
    {"signatures-alto",
     "--courtesy-after-barline",
     9,
     109,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1.0,
     1.0},
    // Whole notes have no stem: the second stage finds them on the erased
    // page. Those on the middle line measure just outside the moment
    // window of heads on a line and are lost.
    {"single-treble-whole-notes", "", 11, 57, 1.0, 1.0, 0.97, 0.94, 1.0, 1.0, 0.94},
    {"single-treble-whole-notes", "--degrade 1 --seed 1 --rotate 0.5", 11, 57, 1.0, 1.0, 1.0, 0.94,
     1.0, 1.0, 0.94},
    // Arpeggios over one staff and over both; a wave just left of a head
    // is no natural or sharp, whose strokes cross the head's row whole.
    // Two-staff arpeggios of consecutive systems end closer than the join
    // width, and each stays with its own system.
    {"grand-staff-arpeggios",
     "",
     12,
     205,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0.97,
     1.0},
    {"grand-staff-arpeggios",
     "--degrade 1 --seed 1 --rotate 0.5",
     12,
     205,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0.94,
     1.0},
    // Worn and turned, the marks between the staves as on the clean page.
    // Grace notes without ledger lines: beside the thin staff lines their
    // own ink fills a grace head's square, and the classifier sees them.
    {"grand-staff-free-symbols",
     "--degrade 1 --seed 1 --rotate 0.5",
     12,
     108,
     1.0,
     1.0,
     1.0,
     0.98,
     1.0,
     1.0,
     0.97,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1.0,
     1.0,
     0.9,
     0,
     1.0,
     0.66,
     1.0,
     1.0,
     0,
     0,
     1.0,
     0,
     {"key"}},
    // Turned the other way: every segno, coda and pedal sign is found, and
    // so are the grace notes whose ink fills the searched area. The
    // multi-measure rests' end strokes stop above the fourth line as read
    // at the bar's left edge; read at the strokes, both rests are found.
    {"grand-staff-free-symbols",
     "--degrade 2 --seed 2 --rotate -1",
     12,
     108,
     1.0,
     1.0,
     1.0,
     0.97,
     1.0,
     1.0,
     0.95,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1.0,
     1.0,
     1.0,
     0,
     1.0,
     1.0,
     1.0,
     1.0,
     0,
     0,
     1.0,
     0,
     {"key"}},
    // Dotted seconds have one dot in the space between their heads, which
    // both heads take.
    {"grand-staff-chords", "", 12, 190, 1.0, 1.0, 1.0, 0.98, 1.0, 1.0, 0.98},
    // Worn and turned, the thin stems of the triplets step a column aside
    // where they meet their heads; most are kept whole, with their beams.
    {"single-treble-triplets", "--degrade 1 --seed 1 --rotate 0.5", 8, 161, 1.0, 1.0, 1.0, 0.96,
     1.0, 1.0, 0.96, 0, 0, 0, 0, 0, 0, 0.9},
    // A stem-down sixteenth with its flags, and a dotted half-note chord
    // with its stem down, pass the treble clef's shape inside a measure;
    // their stems tell them from a clef change. The stem and flag of a note
    // right after a barline look like a flat; no key change is kept that
    // the next line does not start with.
    {"single-bass-flags",
     "--degrade 2 --seed 2 --rotate -1",
     7,
     195,
     1.0,
     0.95,
     1.0,
     0.92,
     1.0,
     1.0,
     0.77,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     {"key"}},
    {"grand-staff-chords", "--degrade 3 --seed 3 --rotate 2", 12, 190, 1.0, 0.94, 1.0, 0.91, 1.0,
     1.0, 0.9},
    // Worn and turned, an arpeggio's wave just left of a chord is still no
    // natural or sharp of its heads, and is found as an arpeggio.
    {"grand-staff-arpeggios",
     "--degrade 2 --seed 2 --rotate -1",
     12,
     205,
     1.0,
     1.0,
     1.0,
     0.99,
     1.0,
     1.0,
     0.98,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0.85,
     1.0},
    // Worn and turned, thin stems step a column or two right where their
    // flags hang, and a flag leaving the stem passes the next flag's root;
    // the flags are still counted.
    {"single-bass-flags", "--degrade 1 --seed 1 --rotate 0.5", 7, 195, 1.0, 1.0, 1.0, 0.95, 1.0,
     1.0, 0.93},
    {"grand-staff-marks", "--degrade 3 --seed 3 --rotate 2", 12, 65, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
     0.96},
    {"grand-staff-marks", "--degrade 1 --seed 1 --rotate 0.5", 12, 65, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
     1.0, 0.94, 1.0, 0.92, 1.0, 1.0, 1.0},
    {"grand-staff-arpeggios",
     "--degrade 3 --seed 3 --rotate 2",
     12,
     205,
     1.0,
     1.0,
     1.0,
     0.99,
     1.0,
     1.0,
     0.99,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0.94,
     1.0},
    // Turned by 2 degrees and worn: the fp's p is read from its foot on the
    // lowest row right of the middle, and the mf by the text stage; two Ped
    // signs have their tallest column one column past the left third.
    {"grand-staff-free-symbols",
     "--degrade 3 --seed 3 --rotate 2",
     12,
     108,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     1.0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     1.0,
     0.6,
     1.0,
     0,
     1.0,
     1.0,
     1.0},
    // Worn through and turned by 2 degrees, a beam between two stems at a
    // bar's start passes the jump-sign classifier for a segno, and two
    // filled heads of a second on ledger lines, with the stem through
    // them, for a coda: once the chords and beams are found, neither is a
    // sign. A steep beam with a stem under it is no f either.
    {"grand-staff-beams",
     "--degrade 3 --seed 3 --rotate 2",
     8,
     252,
     1.0,
     1.0,
     1.0,
     0.94,
     1.0,
     1.0,
     0.93,
     0,
     0,
     0,
     0,
     0,
     0,
     0.91,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     {"jump", "dynamic"}},
    {"single-treble",
     "--degrade 3 --seed 3 --rotate 2",
     10,
     120,
     1.0,
     1.0,
     1.0,
     0.97,
     1.0,
     1.0,
     0.96,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     {"jump"}},
};

// One test per row, so that the shards share the work.
class CorpusPages : public RecognitionChain, public ::testing::WithParamInterface<size_t> {};

TEST_P(CorpusPages, MeasureAtLeastTheirFloors) {
  const TPageFloors& page = kPageFloors[GetParam()];
  SCOPED_TRACE(page.score);
  const std::string scored = MeasureCorpusPageTable(page.score, page.wear);
  std::map<std::string, TFigures> table = ParseTable(scored);
  ASSERT_EQ(table.count("note"), 1u) << scored;
  EXPECT_EQ(table["staff"].truth, page.staves);
  EXPECT_EQ(table["note"].truth, page.notes);
  EXPECT_GE(table["staff"].recall, page.staffRecall) << scored;
  EXPECT_GE(table["barline"].recall, page.barlineRecall) << scored;
  EXPECT_GE(table["barline"].precision, page.barlinePrecision) << scored;
  EXPECT_GE(table["note"].recall, page.noteRecall) << scored;
  EXPECT_GE(table["clef"].recall, page.clefRecall) << scored;
  EXPECT_GE(table["clef"].precision, page.clefPrecision) << scored;
  EXPECT_GE(table["notevalue"].recall, page.noteValueRecall) << scored;
  EXPECT_GE(table["rest"].recall, page.restRecall) << scored;
  if (page.restPrecision > 0) EXPECT_GE(table["rest"].precision, page.restPrecision) << scored;
  EXPECT_GE(table["mark"].recall, page.markRecall) << scored;
  EXPECT_GE(table["fermata"].recall, page.fermataRecall) << scored;
  if (page.markPrecision > 0) EXPECT_GE(table["mark"].precision, page.markPrecision) << scored;
  if (page.fermataPrecision > 0)
    EXPECT_GE(table["fermata"].precision, page.fermataPrecision) << scored;
  EXPECT_GE(table["beam"].recall, page.beamRecall) << scored;
  EXPECT_GE(table["dynamic"].recall, page.dynamicRecall) << scored;
  EXPECT_GE(table["pedal"].recall, page.pedalRecall) << scored;
  EXPECT_GE(table["grace"].recall, page.graceRecall) << scored;
  EXPECT_GE(table["key"].recall, page.keyRecall) << scored;
  EXPECT_GE(table["time"].recall, page.timeRecall) << scored;
  EXPECT_GE(table["jump"].recall, page.jumpRecall) << scored;
  EXPECT_GE(table["multirest"].recall, page.multiRestRecall) << scored;
  if (page.jumpPrecision > 0) EXPECT_GE(table["jump"].precision, page.jumpPrecision) << scored;
  EXPECT_GE(table["arpeggio"].recall, page.arpeggioRecall) << scored;
  if (page.arpeggioPrecision > 0)
    EXPECT_GE(table["arpeggio"].precision, page.arpeggioPrecision) << scored;
  if (page.gracePrecision > 0) EXPECT_GE(table["grace"].precision, page.gracePrecision) << scored;
  if (page.notePrecision > 0) EXPECT_GE(table["note"].precision, page.notePrecision) << scored;
  for (const char* kind : page.unread) EXPECT_EQ(table[kind].found, 0) << kind << '\n' << scored;
}

// A test name for row `index` of a page table: the page's name as an
// identifier, and the row's index.
std::string RowName(const char* score, size_t index) {
  std::string name = score;
  std::replace(name.begin(), name.end(), '-', '_');
  return name + "_" + std::to_string(index);
}

INSTANTIATE_TEST_SUITE_P(RecognitionChain, CorpusPages,
                         ::testing::Range<size_t>(0, std::size(kPageFloors)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return RowName(kPageFloors[info.param].score, info.param);
                         });

// The chain on one corpus page worn as asked, recognised with the options
// given: recogscore's table, by class.
std::map<std::string, TFigures> MeasureCorpusPage(const std::string& name, const std::string& wear,
                                                  const std::string& options = "") {
  const std::string table = MeasureCorpusPageTable(name, wear, options);
  std::printf("== %s %s\n%s", name.c_str(), wear.c_str(), table.c_str());
  return ParseTable(table);
}

// The recall and precision a class of a page must reach.
struct TClassFloor {
  const char* kind;
  double recall, precision;
};

void ExpectClassFloors(std::map<std::string, TFigures>& table,
                       const std::vector<TClassFloor>& floors) {
  for (const TClassFloor& floor : floors) {
    SCOPED_TRACE(floor.kind);
    ASSERT_EQ(table.count(floor.kind), 1u);
    EXPECT_GT(table[floor.kind].truth, 0);
    EXPECT_GE(table[floor.kind].recall, floor.recall);
    EXPECT_GE(table[floor.kind].precision, floor.precision);
  }
}

// A corpus page drawn as `wear` says, read with `options`, and the floors
// its classes must reach.
struct TArcPageFloors {
  const char* score;
  const char* wear;
  std::vector<TClassFloor> floors;
  const char* options = "";
};

// Ties, slurs, wedges, tuplets and endings on the arcs pages, clean and
// worn; notes keep their floor beside them. The triplets page is read with
// every beam over three stems taken as a tuplet: only such beams count.
const TArcPageFloors kArcPageFloors[] = {
    // Ties whose crest lies on the top line and a flat slur ending inside
    // the stave are followed across the line; the stem of a second of
    // half notes ending in the top line is no barline, and its chord
    // takes the tie from the line before.
    {"single-treble-arcs",
     "",
     {{"note", 1.0, 1.0},
      {"barline", 1.0, 1.0},
      {"tie", 1.0, 1.0},
      {"slur", 0.85, 1.0},
      {"hairpin", 1.0, 1.0}}},
    // Worn, the final stem check drops the heads of a few stems worn
    // through; arms cut at cracks of 4 pixels and more go on in the piece
    // beyond, and a slanted slur traced both ways from its flat stretch is
    // kept once. A slur's arm crossing the top line where wear cracked it
    // into short runs comes out below it.
    {"single-treble-arcs",
     "--degrade 2 --seed 2 --rotate -1",
     {{"note", 0.9, 0.97}, {"tie", 0.9, 1.0}, {"slur", 0.88, 0.88}, {"hairpin", 1.0, 1.0}}},
    // Worn thin, the ties and slurs crack across; arms are traced on over
    // cracks of up to 3 pixels, and over wider ones in the piece beyond. A
    // tie's arm crossing a line whose last row steps comes out of it.
    {"single-treble-arcs",
     "--degrade 1 --seed 1 --rotate 0.5",
     {{"tie", 1.0, 1.0}, {"slur", 0.88, 0.88}}},
    // Turned 2 degrees and worn most, ties crack near their crests: the
    // pieces facing each other across the cracks are joined; a long shallow
    // slur worn into dashes is carried across them from its crest, by its
    // fall and not its thickness, along the ragged rows of its level crest.
    {"single-treble-arcs",
     "--degrade 3 --seed 3 --rotate 2",
     {{"tie", 0.83, 1.0}, {"slur", 0.66, 0.75}}},
    // Half the grand staff's slurs run over a line break: a half running
    // out at its line's end goes on to the next line; ties reach the head
    // of their own pitch in a chord with a second, and a short tie hugging
    // the bottom line rises into it.
    {"grand-staff-arcs", "", {{"note", 1.0, 1.0}, {"tie", 1.0, 1.0}, {"slur", 1.0, 1.0}}},
    // Worn, slurs cracked wider than an arm crosses are traced in pieces
    // that meet end to end, and joined; the short tie under the turned
    // bottom line ends in it, beside its head.
    {"grand-staff-arcs",
     "--degrade 1 --seed 1 --rotate 0.5",
     {{"tie", 0.83, 1.0}, {"slur", 0.9, 1.0}}},
    // Turned by 2 degrees and worn most, the thin ends of arcs step a row
    // corner to corner, and a slur's start stops over its first chord's
    // stem; a half running out at its line's end, drawn as a staircase of
    // runs shorter than a notehead, is found from its crest there, and one
    // stepping a row beside its flat middle keeps the arm beyond the step.
    // A half below the notes cracked short of its line's end, a speck
    // between the cracks, still reaches the end.
    {"grand-staff-arcs",
     "--degrade 3 --seed 3 --rotate 2",
     {{"tie", 0.66, 1.0}, {"slur", 0.89, 0.89}}},
    // Worn harder, arms are cut at cracks of 4 pixels and more: each goes
    // on in the piece beyond its crack, and ends at its chord. A slanted
    // slur flattening between two cracks is traced from there both ways,
    // and kept once.
    {"grand-staff-arcs",
     "--degrade 2 --seed 2 --rotate -1",
     {{"tie", 0.83, 1.0}, {"slur", 1.0, 1.0}}},
    {"single-treble-triplets", "", {{"note", 1.0, 1.0}, {"tuplet", 0.8, 1.0}}, "--option 518=1"},
    // Turned by 2 degrees: the truth's chords turn with the page.
    {"single-treble-triplets",
     "--degrade 3 --seed 3 --rotate 2",
     {{"tuplet", 0.65, 0.95}},
     "--option 518=1"},
    // The numbers alone, in our bold italic serif 3 with its hairline top;
    // worn and turned, a few lose a stroke.
    {"single-treble-triplet-numbers",
     "",
     {{"note", 1.0, 1.0}, {"tuplet", 1.0, 1.0}},
     "--option 517=1"},
    {"single-treble-triplet-numbers",
     "--degrade 2 --seed 2 --rotate -1",
     {{"tuplet", 0.8, 1.0}},
     "--option 517=1"},
    // Under brackets, read by the 3 between the halves. The brackets
    // stand where the tuplets were made, mostly two spaces and more beyond
    // their laid-out beams, out of the number search's reach: the page's
    // tuplets are read by their beams (above); this row keeps the one
    // found and that nothing false is.
    {"single-treble-triplets", "", {{"tuplet", 0.03, 1.0}}, "--option 517=1"},
    // Endings drawn as other engravers print them, their line over the
    // bars: every bracket is found with its hooks, and the barlines the
    // hooks stand on with it, so every mark lands on its barline.
    {"single-treble-endings",
     "--ending-lines",
     {{"note", 1.0, 1.0}, {"barline", 1.0, 1.0}, {"ending", 1.0, 1.0}},
     "--option 514=1"},
    // Worn thin and turned, the lines crack and step a row; one bracket
    // runs on across the gap between two hooks into the next.
    {"single-treble-endings",
     "--ending-lines --degrade 1 --seed 1 --rotate 0.5",
     {{"ending", 0.9, 0.9}},
     "--option 514=1"},
    // Endings as our own engraving draws them, a hook at each barline
    // with a short line leaving it; on the single staff a slur runs
    // through one closing hook.
    {"single-treble-arcs", "", {{"ending", 0.9, 0.9}}, "--option 514=1"},
    {"grand-staff-arcs", "", {{"ending", 1.0, 1.0}}, "--option 514=1"},
    // Worn thin and turned, a wedge's legs step from row to row corner to
    // corner and crack across; a slur coming down onto a staff line, with
    // the line, is no wedge. The closing barline of a line is lost here,
    // yet the lone hook at the stave's end marks it.
    {"grand-staff-arcs",
     "--degrade 2 --seed 2 --rotate -1",
     {{"hairpin", 0.8, 0.8}, {"ending", 0.85, 0.85}},
     "--option 514=1"},
    // Turned by 2 degrees, the two-space lines leaving the lone hooks step
    // a row every 20 columns or so: the ending search takes their pieces.
    {"single-treble-arcs",
     "--degrade 3 --seed 3 --rotate 2",
     {{"hairpin", 0.5, 1.0}, {"ending", 0.9, 0.9}},
     "--option 514=1"},
    {"single-treble-endings",
     "--ending-lines --degrade 2 --seed 2 --rotate -1",
     {{"ending", 0.85, 0.9}},
     "--option 514=1"},
};

// One test per row, so that the shards share the work.
class ArcPages : public RecognitionChain, public ::testing::WithParamInterface<size_t> {};

TEST_P(ArcPages, MeasureAtLeastTheirFloors) {
  const TArcPageFloors& page = kArcPageFloors[GetParam()];
  SCOPED_TRACE(std::string(page.score) + " " + page.wear);
  std::map<std::string, TFigures> table = MeasureCorpusPage(page.score, page.wear, page.options);
  ExpectClassFloors(table, page.floors);
}

INSTANTIATE_TEST_SUITE_P(RecognitionChain, ArcPages,
                         ::testing::Range<size_t>(0, std::size(kArcPageFloors)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return RowName(kArcPageFloors[info.param].score, info.param);
                         });

// The song page read with its text, lyrics under the staff (a system's
// last), chord names over it and diagrams of 4 to 6 strings: the characters
// of its texts, its syllables at their chords, its musical words, chord
// names and diagrams.
TEST_F(RecognitionChain, SongPageMeasuresAtLeastItsFloors) {
  struct {
    const char* wear;
    std::vector<TClassFloor> floors;
  } pages[] = {
      // The l of "legato" joins the chord names' line, and a short syllable
      // centred on its head's left edge finds no chord.
      {"",
       {{"note", 1.0, 1.0},
        {"text", 0.98, 0.98},
        {"lyric", 0.98, 1.0},
        {"word", 1.0, 1.0},
        {"chordname", 1.0, 1.0},
        {"frame", 1.0, 1.0}}},
      // Worn, "Dmin7" reads as "Dm n7" and is placed as text.
      {"--degrade 1 --seed 1 --rotate 0.5",
       {{"note", 1.0, 1.0},
        {"text", 0.92, 0.73},
        {"lyric", 0.84, 0.85},
        {"word", 1.0, 1.0},
        {"chordname", 0.4, 0.8},
        {"frame", 0.8, 1.0}}},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.wear);
    std::map<std::string, TFigures> table =
        MeasureCorpusPage("single-treble-song", page.wear,
                          "--option 515=1 --option 516=1 --option 528=1 --option 513=0");
    ExpectClassFloors(table, page.floors);
  }
}

// A corpus page drawn worn as the row says.
struct TWornPage {
  const char* score;
  const char* wear;
};

// Pages whose truth holds nothing of `kind`: nothing of it is read, and
// their notes keep `noteRecall`.
void ExpectNoneRead(const std::vector<TWornPage>& pages, const std::string& kind,
                    double noteRecall = 0) {
  for (const TWornPage& page : pages) {
    SCOPED_TRACE(std::string(page.score) + " " + page.wear);
    std::map<std::string, TFigures> table = MeasureCorpusPage(page.score, page.wear);
    ASSERT_EQ(table.count(kind), 1u);
    EXPECT_EQ(table[kind].truth, 0);
    EXPECT_EQ(table[kind].found, 0);
    EXPECT_GE(table["note"].recall, noteRecall);
  }
}

// Worn pages without a key, where notes look like flats: no key is read.
TEST_F(RecognitionChain, NotesThatLookLikeFlatsGiveNoKey) {
  ExpectNoneRead(
      {
          // The stem and flag of a note right after a barline, the
          // flat's box starting a unit left of the barline's strokes,
          // where the search after them began.
          {"single-treble-accidentals", "--degrade 3 --seed 3 --rotate 2"},
          // At a line start, a hollow head on the middle line with its
          // stem down from its left side; the thin stem steps a column
          // aside on its way past the bottom line.
          {"single-treble-accidentals", "--degrade 1 --seed 1 --rotate 0.5"},
      },
      "key", 0.9);
}

// A worn page without dynamics: a note on ledger lines or a clef's top
// that the text stage reads as an f is no dynamic.
TEST_F(RecognitionChain, WornNotesAndClefsGiveNoDynamic) {
  ExpectNoneRead({{"single-treble-accidentals", "--degrade 2 --seed 2 --rotate -1"}}, "dynamic");
}

// The ossia page read with the ossia search on, clean and worn. A found
// ossia stave once made the lost-note pass look up a stave that held no
// stems, and the whole page was dropped; now the page is kept with its
// ossias. The staves below a found ossia keep their own barlines and their
// own records (each staff below an ossia was read through the record above
// it: clean notes 0.58, the same page read without ossias 0.89); an ossia
// inside a line takes no stems of the stave scanned before it (clean
// precision 0.946, worn 0.82), and its start does not move its stave's
// first barline past the bars before it (notes 0.71 clean, 0.52 worn).
// The notes of an ossia's measures count on the ossia's staff. The one-bar
// ossia near the middle of the last line is no ordinary stave with a clef
// of its own (its lines once seemed to run on to the middle window's edge).
TEST_F(RecognitionChain, OssiaPageKeepsItsOssiasAndNotes) {
  struct {
    const char* wear;
    int ossias;
    double noteRecall, notePrecision;
  } pages[] = {{"", 6, 0.98, 1.0}, {"--degrade 2 --seed 2 --rotate -1", 6, 0.9, 0.95}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.wear);
    std::map<std::string, TFigures> table =
        MeasureCorpusPage("single-treble-ossia", page.wear, "--option 529=1");
    ASSERT_EQ(table.count("ossia"), 1u);
    EXPECT_EQ(table["ossia"].truth, 6);
    EXPECT_GE(table["ossia"].right, page.ossias);
    EXPECT_EQ(table["ossia"].found, table["ossia"].right);
    EXPECT_GE(table["note"].recall, page.noteRecall);
    EXPECT_GE(table["note"].precision, page.notePrecision);
    EXPECT_EQ(table["staff"].right, table["staff"].truth);
    EXPECT_EQ(table["clef"].found, table["clef"].right);
  }
}

// Worn and turned by half a degree, the barlines of the stave under the
// ossia that starts the first line step a column aside halfway down; they
// are still found, and the ossia with them, each of its chords once.
TEST_F(RecognitionChain, AWornOssiaKeepsTheBarlinesOfItsStave) {
  std::map<std::string, TFigures> table = MeasureCorpusPage(
      "single-treble-ossia", "--degrade 1 --seed 1 --rotate 0.5", "--option 529=1");
  ExpectClassFloors(table, {{"note", 0.93, 1.0}, {"barline", 1.0, 1.0}, {"ossia", 1.0, 1.0}});
}

TEST_F(RecognitionChain, RecogscoreRefusesWhatItCannotRead) {
  const std::string truth = (dir_ / "bad.truth").string();
  ASSERT_EQ(RunCommand("printf 'note 1 1 2 3\\n' > '" + truth + "'").exitCode, 0);
  const std::string score = std::string(NV_TEST_DATA_DIR) + "/recognition/grand-staff.vaz";
  struct {
    std::string args;
    int exitCode;
    const char* message;
  } cases[] = {
      {"", 2, "usage: recogscore TRUTH RESULT.vaz"},
      {"'" + truth + "'", 2, "usage:"},
      {"'" + (dir_ / "none.truth").string() + "' '" + score + "'", 1, "none.truth cannot be read"},
      {"'" + truth + "' '" + score + "'", 1, "bad.truth: line 1: expected CLASS PAGE STAFF"},
      {"'" + score + "' '" + score + "'", 1, "grand-staff.vaz: line 1:"},
      {"/dev/null '" + (dir_ / "none.vaz").string() + "'", 1, "none.vaz cannot be read as a score"},
  };
  for (const auto& c : cases) {
    const CommandResult r = RunCommand(std::string(NV_RECOGSCORE) + " " + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

}  // namespace
