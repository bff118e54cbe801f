// recogtrain symbols OUT SCORE.vaz...: fits the tables of the trained linear symbol
// classifiers (grace notes, jump signs) from drawn pages of the scores.
// Every page is drawn at 300 dpi clean and worn at each level with the
// training seeds, and recognised; each crop the grace-note and jump-sign
// searches cut is kept with its features and labelled by the truth of the
// drawing (a grace note or jump sign the crop's area meets). The tables are
// written to OUT (grace_note_table.inc, jump_sign_table.inc), then judged
// on the same pages worn with other seeds. The same scores give the same
// tables.
#include "symbol_training.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/notevander4_doc.h"
#include "imaging/image.h"
#include "linear_fit.h"
#include "model/score.h"
#include "notation/jump_chunk.h"
#include "platform/file_io.h"
#include "platform/progress.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/recog_options.h"
#include "recognition/control/score_builder.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/linear_symbol_classifier.h"
#include "recognition_page.h"
#include "render/page_renderer.h"

namespace nv {
namespace {

using nv::recogkit::TTruthSymbol;
using nv::recogtrain::TSample;

constexpr int kDpi = 300;
// Wear levels 0 (clean) to 3; the seeds that train and those that judge.
constexpr std::array<uint32_t, 2> kTrainingSeeds{1, 2};
constexpr std::array<uint32_t, 1> kJudgingSeeds{101};

// The grace-note classes: 0 none, 1 a grace note (one kind is drawn; class
// 2, the other kind, gets no samples). The jump-sign classes: 0 coda,
// 1 segno, 2 nothing.
constexpr int kGraceNone = 0, kGraceNote = 1;
constexpr int kJumpCoda = 0, kJumpSegno = 1, kJumpNone = 2;

struct TSamples {
  std::vector<TSample> grace, jump;
};

bool Meets(const CRect& area, const nv::recogkit::TBox& box) {
  return area.left < box.right && box.left < area.right && area.top < box.bottom && box.top < area.bottom;
}

// The label of a crop: what of the truth its area meets.
int GraceLabel(const std::vector<TTruthSymbol>& truth, const CRect& area) {
  for (const TTruthSymbol& s : truth)
    if (s.kind == nv::recogkit::kGraceClass && Meets(area, s.box)) return kGraceNote;
  return kGraceNone;
}

int JumpLabel(const std::vector<TTruthSymbol>& truth, const CRect& area) {
  for (const TTruthSymbol& s : truth)
    if (s.kind == nv::recogkit::kJumpClass && Meets(area, s.box))
      return s.Number("kind") == CJumpChunk::kSegno ? kJumpSegno : kJumpCoda;
  return kJumpNone;
}

std::vector<double> FeaturesOf(CLinearSymbolClassifier& classifier, const CImage& crop) {
  classifier.Classify(crop);
  const CVector& features = classifier.Features();
  return std::vector<double>(features.Data(), features.Data() + features.GetCount());
}

// Recognises the drawn page (ink as set bits) and keeps every crop the two
// searches cut, labelled by the truth; the searches are told "nothing".
void HarvestPage(const TImage* drawn, const std::vector<TTruthSymbol>& truth, TSamples& samples) {
  CNotevander4Doc document;
  document.SetScore(std::make_unique<CScore>());
  TScoreBuilderOptions options;
  options.partLinking = 1;
  CScoreBuilder builder(document.GetScore(), options);
  builder.BeginPart();
  CRecogEngine engine;
  CGraceNoteClassifier graceFeatures;
  CJumpSignClassifier jumpFeatures;
  engine.PageLocalizer().SetGraceClassifier([&](const CImage& crop, const CRect& where) {
    samples.grace.push_back({FeaturesOf(graceFeatures, crop), GraceLabel(truth, where)});
    return '0';
  });
  engine.PageLocalizer().SetJumpClassifier([&](const CImage& crop, const CRect& where) {
    samples.jump.push_back({FeaturesOf(jumpFeatures, crop), JumpLabel(truth, where)});
    return '0';
  });
  TImagePtr page(AllocImage());
  CopyImage(page.get(), drawn);
  Invert(page.get());
  TRecogPage record;
  record.fileName = "page.tif";
  record.pageNumber = 1;
  record.pageImage = GetImageDib(page.get());
  record.bits = GetImageBits(page.get());
  record.firstAttempt = 1;
  engine.SetRecognitionOptions(TRecogOptions{});
  engine.SetBuilder(&builder);
  CNullProgress progress;
  engine.RecognizePage(record, progress);
}

// Every page of the score, clean and worn with the seeds.
bool HarvestScore(const std::string& file, const uint32_t* seeds, size_t seedCount, bool clean, TSamples& samples) {
  CNotevander4Doc document;
  if (!document.OnOpenDocument(file)) return false;
  CScore& score = *document.GetScore();
  const int pages = render::CountPages(score, 0);
  for (int page = 0; page < pages; ++page) {
    for (int level = clean ? 0 : 1; level <= nv::recogkit::kMaxDegradeLevel; ++level)
      for (size_t i = 0; i < (level == 0 ? 1 : seedCount); ++i) {
        std::vector<TTruthSymbol> truth;
        TImagePtr drawn = nv::recogkit::DrawBilevelPage(score, 0, page, kDpi, &truth);
        if (!drawn) return false;
        if (level > 0) nv::recogkit::DegradePage(drawn.get(), level, seeds[i]);
        HarvestPage(drawn.get(), truth, samples);
      }
  }
  return true;
}

// Per class: crops, and of those the ones the table puts in their class;
// and the crops put in each class.
void Judge(const char* what, const nv::recognition::TLinearSymbolTable& table, const std::vector<TSample>& samples,
           const char (&labels)[3], char noClass) {
  CLinearSymbolClassifier classifier(table, labels, noClass);
  std::array<int, 3> count{}, right{}, given{};
  for (const TSample& sample : samples) {
    CVector features;
    features.Assign(static_cast<int32_t>(sample.features.size()), sample.features.data());
    double best = 0;
    int second = -1;
    const int cls = classifier.Score(features, best, second);
    ++count[static_cast<size_t>(sample.label)];
    if (cls >= 0) ++given[static_cast<size_t>(cls)];
    if (cls == sample.label) ++right[static_cast<size_t>(sample.label)];
  }
  for (size_t c = 0; c < 3; ++c)
    std::printf("%s class %c: %d crops, %d right (recall %.3f), %d given (precision %.3f)\n", what, labels[c],
                count[c], right[c], count[c] ? static_cast<double>(right[c]) / count[c] : 0.0, given[c],
                given[c] ? static_cast<double>(right[c]) / given[c] : 0.0);
}

// Writes the table fitted to the samples; a table whose crops all fall in
// one class would tell nothing apart, and the file stays as it is.
bool WriteTable(const std::filesystem::path& path, const std::vector<TSample>& samples, const std::string& what,
                nv::recognition::TLinearSymbolTable& table) {
  table = nv::recogtrain::FitLinearTable(samples);
  if (std::none_of(samples.begin(), samples.end(), [&](const TSample& s) { return s.label != samples[0].label; })) {
    std::printf("%s: the crops are all of one class; %s is left as it is\n", what.c_str(), path.string().c_str());
    return true;
  }
  const std::string comment = "// Written by tools/recogtrain: the " + what + " classifier fitted to " +
                              std::to_string(samples.size()) + " crops of the recognition corpus pages.\n";
  const std::string text = nv::recogtrain::FormatTable(table, comment);
  std::string error;
  if (nv::WriteFileAtomically(path.string(), text.data(), text.size(), &error)) return true;
  std::fprintf(stderr, "recogtrain: %s\n", error.c_str());
  return false;
}

}  // namespace
}  // namespace nv

int TrainSymbolTables(const std::string& out, const std::vector<std::string>& scores) {
  using namespace nv;
  TSamples training, judging;
  for (const std::string& score : scores) {
    if (!HarvestScore(score, kTrainingSeeds.data(), kTrainingSeeds.size(), true, training) ||
        !HarvestScore(score, kJudgingSeeds.data(), kJudgingSeeds.size(), false, judging)) {
      std::fprintf(stderr, "recogtrain: %s cannot be read\n", score.c_str());
      return 1;
    }
  }
  nv::recognition::TLinearSymbolTable grace{}, jump{};
  const std::filesystem::path folder(out);
  if (!WriteTable(folder / "grace_note_table.inc", training.grace, "grace-note", grace) ||
      !WriteTable(folder / "jump_sign_table.inc", training.jump, "jump-sign", jump))
    return 1;
  Judge("grace, training", grace, training.grace, {'0', '1', '2'}, ' ');
  Judge("grace, held out", grace, judging.grace, {'0', '1', '2'}, ' ');
  Judge("jump, training", jump, training.jump, {'C', 'S', '0'}, '0');
  Judge("jump, held out", jump, judging.jump, {'C', 'S', '0'}, '0');
  return 0;
}
