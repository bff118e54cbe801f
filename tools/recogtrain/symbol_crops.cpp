#include "symbol_crops.h"

#include "app/notevander4_doc.h"
#include "imaging/image.h"
#include "model/score.h"
#include "notation/jump_chunk.h"
#include "platform/progress.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/recog_options.h"
#include "recognition/control/score_builder.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/linear_symbol_classifier.h"
#include "recognition_page.h"
#include "render/page_renderer.h"

namespace nv::recogtrain {
namespace {

using nv::recogkit::TTruthSymbol;

constexpr int kDpi = 300;

// The comparisons are strict, so boxes that only touch do not meet: an area ending at 10 and a box
// starting at 10 share nothing.
bool Meets(const CRect& area, const nv::recogkit::TBox& box) {
  return area.left < box.right && box.left < area.right && area.top < box.bottom &&
         box.top < area.bottom;
}

// The label of a crop: what of the truth its area meets.
int GraceLabel(const std::vector<TTruthSymbol>& truth, const CRect& area) {
  for (const TTruthSymbol& s : truth)
    if (s.kind == nv::recogkit::kGraceClass && Meets(area, s.box)) return kGraceNote;
  return kGraceNone;
}

// The first jump sign in truth order that meets the area decides, even if others meet it too. A
// kind other than segno is labelled coda.
int JumpLabel(const std::vector<TTruthSymbol>& truth, const CRect& area) {
  for (const TTruthSymbol& s : truth)
    if (s.kind == nv::recogkit::kJumpClass && Meets(area, s.box))
      return s.Number("kind") == CJumpChunk::kSegno ? kJumpSegno : kJumpCoda;
  return kJumpNone;
}

std::vector<double> FeaturesOf(CLinearSymbolClassifier& classifier, const CImage& crop) {
  // The returned class is dropped; the call is made for the features it leaves in the classifier,
  // which are then copied into the sample.
  classifier.Classify(crop);
  const CVector& features = classifier.Features();
  return std::vector<double>(features.Data(), features.Data() + features.GetCount());
}

// Recognises the drawn page (ink as set bits) and keeps every crop the two
// searches cut, labelled by the truth; the searches are told "nothing".
void HarvestPage(const TImage* drawn, const std::vector<TTruthSymbol>& truth, TSymbolCrops& crops) {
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
    crops.grace.push_back({FeaturesOf(graceFeatures, crop), GraceLabel(truth, where)});
    return '0';
  });
  engine.PageLocalizer().SetJumpClassifier([&](const CImage& crop, const CRect& where) {
    crops.jump.push_back({FeaturesOf(jumpFeatures, crop), JumpLabel(truth, where)});
    return '0';
  });
  // Inverts a copy, so the caller's drawing stays as it was. The record takes its image and bits
  // from this copy, which therefore lives until RecognizePage has returned.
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

}  // namespace

bool HarvestScore(const std::string& file, std::span<const int> levels,
                  std::span<const uint32_t> seeds, TSymbolCrops& crops) {
  CNotevander4Doc document;
  if (!document.OnOpenDocument(file)) return false;
  CScore& score = *document.GetScore();
  const int pages = render::CountPages(score, 0);
  for (int page = 0; page < pages; ++page) {
    // Level 0 ignores the seeds and runs once. Levels 0 to 3 with two seeds make 1 + 3 * 2 = 7
    // drawings of a page.
    for (const int level : levels)
      for (size_t i = 0; i < (level == 0 ? 1 : seeds.size()); ++i) {
        std::vector<TTruthSymbol> truth;
        // Drawn anew on each pass, because DegradePage wears the drawing in place.
        TImagePtr drawn = nv::recogkit::DrawBilevelPage(score, 0, page, kDpi, &truth);
        if (!drawn) return false;
        if (level > 0) nv::recogkit::DegradePage(drawn.get(), level, seeds[i]);
        HarvestPage(drawn.get(), truth, crops);
      }
  }
  return true;
}

TClassTally TallyClasses(const nv::recognition::TLinearSymbolTable& table,
                         const std::vector<TSample>& samples, const char (&labels)[3],
                         char noClass) {
  CLinearSymbolClassifier classifier(table, labels, noClass);
  TClassTally tally;
  for (const TSample& sample : samples) {
    CVector features;
    features.Assign(static_cast<int32_t>(sample.features.size()), sample.features.data());
    double best = 0;
    int second = -1;
    const int cls = classifier.Score(features, best, second);
    const auto label = static_cast<size_t>(sample.label);
    // The label is used as an index, so it must be 0 to 2. A crop of class 1 put in class 0 adds
    // to crops[1] and given[0] but not to right; a negative class adds to no given count.
    ++tally.crops[label];
    if (cls >= 0) ++tally.given[static_cast<size_t>(cls)];
    if (cls == sample.label) ++tally.right[label];
  }
  return tally;
}

}  // namespace nv::recogtrain
