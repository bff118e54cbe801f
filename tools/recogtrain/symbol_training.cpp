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
#include <filesystem>
#include <string>
#include <vector>

#include "linear_fit.h"
#include "platform/file_io.h"
#include "recognition/shapes/linear_symbol_classifier.h"
#include "symbol_crops.h"

namespace nv {
namespace {

using nv::recogtrain::TSample;

// Wear levels 0 (clean) to 3; the seeds that train and those that judge.
constexpr std::array<int, 4> kTrainingLevels{0, 1, 2, 3};
constexpr std::array<int, 3> kJudgingLevels{1, 2, 3};
constexpr std::array<uint32_t, 2> kTrainingSeeds{1, 2};
constexpr std::array<uint32_t, 1> kJudgingSeeds{101};

void Judge(const char* what, const nv::recognition::TLinearSymbolTable& table,
           const std::vector<TSample>& samples, const char (&labels)[3], char noClass) {
  const nv::recogtrain::TClassTally t =
      nv::recogtrain::TallyClasses(table, samples, labels, noClass);
  for (size_t c = 0; c < 3; ++c)
    std::printf("%s class %c: %d crops, %d right (recall %.3f), %d given (precision %.3f)\n", what,
                labels[c], t.crops[c], t.right[c],
                t.crops[c] ? static_cast<double>(t.right[c]) / t.crops[c] : 0.0, t.given[c],
                t.given[c] ? static_cast<double>(t.right[c]) / t.given[c] : 0.0);
}

// Writes the table fitted to the samples; a table whose crops all fall in
// one class would tell nothing apart, and the file stays as it is.
bool WriteTable(const std::filesystem::path& path, const std::vector<TSample>& samples,
                const std::string& what, nv::recognition::TLinearSymbolTable& table) {
  table = nv::recogtrain::FitLinearTable(samples);
  if (std::none_of(samples.begin(), samples.end(),
                   [&](const TSample& s) { return s.label != samples[0].label; })) {
    std::printf("%s: the crops are all of one class; %s is left as it is\n", what.c_str(),
                path.string().c_str());
    return true;
  }
  const std::string comment = "// Written by tools/recogtrain: the " + what +
                              " classifier fitted to " + std::to_string(samples.size()) +
                              " crops of the recognition corpus pages.\n";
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
  using nv::recogtrain::kGraceLabels, nv::recogtrain::kGraceNoClass, nv::recogtrain::kJumpLabels,
      nv::recogtrain::kJumpNoClass;
  nv::recogtrain::TSymbolCrops training, judging;
  for (const std::string& score : scores) {
    if (!nv::recogtrain::HarvestScore(score, kTrainingLevels, kTrainingSeeds, training) ||
        !nv::recogtrain::HarvestScore(score, kJudgingLevels, kJudgingSeeds, judging)) {
      std::fprintf(stderr, "recogtrain: %s cannot be read\n", score.c_str());
      return 1;
    }
  }
  nv::recognition::TLinearSymbolTable grace{}, jump{};
  const std::filesystem::path folder(out);
  if (!WriteTable(folder / "grace_note_table.inc", training.grace, "grace-note", grace) ||
      !WriteTable(folder / "jump_sign_table.inc", training.jump, "jump-sign", jump))
    return 1;
  Judge("grace, training", grace, training.grace, kGraceLabels, kGraceNoClass);
  Judge("grace, held out", grace, judging.grace, kGraceLabels, kGraceNoClass);
  Judge("jump, training", jump, training.jump, kJumpLabels, kJumpNoClass);
  Judge("jump, held out", jump, judging.jump, kJumpLabels, kJumpNoClass);
  return 0;
}
