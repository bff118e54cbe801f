// Trains the character reader's tables: renders every character class in
// serif and sans fonts, upright, italic and bold, clean and degraded, at
// several sizes of 300 dpi print; measures the 183 shape features of each
// through the same picture and extractor the reader uses; fits the linear
// model (softmax by stochastic gradient, from zero), the class and
// punctuation ranges, the italic and "c"-or-"e" classifiers and the letter
// tests of the discriminants; writes the tables as C++ initialisers.
// Characters of other sizes and seeds are read back through the reader
// itself and the share read right is printed; a sample of them is written
// as the held-out fixture of the tests, and beside it the held-out crops
// of the letter tests that choose between two readings
// (ocr_letter_heldout.txt).
//
//   recogtrain characters RESOURCE_DIR HELD_OUT_FIXTURE
#include "character_training.h"

#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "linear_fit.h"
#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/feature_extractor.h"
#include "recognition/shapes/ocr_character_tables.h"
#include "recognition/shapes/ocr_component_triage.h"
#include "recognition/shapes/ocr_engine.h"
#include "recognition/shapes/picture_interface.h"

using namespace nv::recognition;

namespace {

constexpr int kFeatures = kShapeFeatureCount;
using TFeatures = std::array<double, kFeatures>;

struct TGlyph {
  char character;
  int target;  // class 0 .. 52, or 53 + punctuation index
};

struct TSample {
  char character;
  int target;
  bool italic;
  TFeatures features;
};

struct TStyle {
  const char* family;
  bool italic;
  bool bold;
};

// The faces printed music is set in: the Liberation faces our pages draw
// with, DejaVu, and the URW serif and sans faces (fonts-urw-base35) of the
// kinds typeset scores use.
constexpr std::array<TStyle, 24> kStyles = {{
    {"Liberation Serif", false, false},
    {"Liberation Serif", true, false},
    {"Liberation Serif", false, true},
    {"Liberation Serif", true, true},
    {"Liberation Sans", false, false},
    {"Liberation Sans", true, false},
    {"Liberation Sans", false, true},
    {"DejaVu Serif", false, false},
    {"DejaVu Serif", true, false},
    {"DejaVu Sans", false, false},
    {"DejaVu Sans", true, false},
    {"DejaVu Sans", false, true},
    {"Nimbus Roman", false, false},
    {"Nimbus Roman", true, false},
    {"Nimbus Roman", false, true},
    {"Nimbus Roman", true, true},
    {"Nimbus Sans", false, false},
    {"Nimbus Sans", true, false},
    {"Nimbus Sans", false, true},
    {"C059", false, false},
    {"C059", true, false},
    {"C059", false, true},
    {"P052", false, false},
    {"P052", true, false},
}};

// Font pixel sizes at 300 dpi, the point sizes of print from 6 to 30
// point; reading one size between two trained ones must not fall out of
// the class ranges, so none of the common sizes is left out.
constexpr std::array<int, 11> kTrainSizes = {25, 29, 37, 42, 46, 54, 58, 67, 83, 100, 125};
// 8 and 12 point.
constexpr std::array<int, 2> kHeldOutSizes = {33, 50};

std::vector<TGlyph> Glyphs() {
  std::vector<TGlyph> glyphs;
  for (int k = 0; k < kOcrClasses; ++k) glyphs.push_back({kOcrAlphabet[static_cast<size_t>(k)], k});
  // Capitals without a class of their own read as their small letter.
  for (char c : std::string_view("COPSUVWXZ")) {
    const char small = static_cast<char>(c - 'A' + 'a');
    glyphs.push_back({c, static_cast<int>(kOcrAlphabet.find(small))});
  }
  for (int p = 0; p < kOcrPunctuationClasses; ++p)
    glyphs.push_back({kOcrPunctuation[static_cast<size_t>(p)], kOcrClasses + p});
  return glyphs;
}

// The character as page ink: clean, or with its anti-aliased edge pixels
// thrown randomly to ink or paper and a thresholds that thickens or thins.
std::unique_ptr<CImage> Render(const QString& text, const TStyle& style, int size, bool degraded,
                               std::mt19937& random, double letterSpacing = 0) {
  const int side = size * 3;
  QImage canvas(side, side, QImage::Format_Grayscale8);
  canvas.fill(255);
  {
    QPainter painter(&canvas);
    QFont font(style.family);
    font.setPixelSize(size);
    font.setItalic(style.italic);
    font.setBold(style.bold);
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    std::uniform_real_distribution<double> shift(0, 1);
    // Two statements: the order of the draws must not depend on the
    // compiler. The shipped tables were drawn with y first.
    const double dy = shift(random);
    const double dx = shift(random);
    painter.translate(dx, dy);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, text);
  }
  std::uniform_int_distribution<int> threshold(degraded ? 90 : 128, degraded ? 170 : 128);
  const int limit = threshold(random);
  std::bernoulli_distribution flip(0.35);
  int left = side, top = side, right = -1, bottom = -1;
  std::vector<uint8_t> ink(static_cast<size_t>(side * side));
  for (int y = 0; y < side; ++y) {
    const uchar* row = canvas.constScanLine(y);
    for (int x = 0; x < side; ++x) {
      bool on = row[x] < limit;
      if (degraded && row[x] > 40 && row[x] < 215 && flip(random)) on = !on;
      if (!on) continue;
      ink[static_cast<size_t>(y * side + x)] = 1;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return nullptr;
  auto image = std::make_unique<CImage>(right - left + 1, bottom - top + 1);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (ink[static_cast<size_t>(y * side + x)]) image->SetPixel(x - left, y - top, 1);
  return image;
}

bool Measure(const CImage& image, TFeatures& features) {
  if (TriageOcrComponent(image) != TOcrTriage::kClassify) return false;
  const CVector vector = ExtractImageFeatures(image, kFeatures);
  for (int k = 0; k < kFeatures; ++k) features[static_cast<size_t>(k)] = vector.GetAt(k);
  return true;
}

// Min-max scaling learnt on the samples: z = value x scale + offset in 0 .. 1.
void MinMax(const std::vector<const TSample*>& samples, TFeatures& scale, TFeatures& offset) {
  nv::recogtrain::FitMinMax(
      samples.size(), scale.size(), [&](size_t i, size_t k) { return samples[i]->features[k]; },
      scale.data(), offset.data());
}

// Softmax regression by stochastic gradient; w[k * classes + j], bias b[j]
// added to the score.
void TrainSoftmax(const std::vector<std::pair<TFeatures, int>>& data, int classes,
                  std::vector<double>& w, std::vector<double>& b, std::mt19937& random) {
  w.assign(static_cast<size_t>(kFeatures * classes), 0);
  b.assign(static_cast<size_t>(classes), 0);
  std::vector<size_t> order(data.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<double> score(static_cast<size_t>(classes));
  constexpr int kEpochs = 60;
  for (int epoch = 0; epoch < kEpochs; ++epoch) {
    std::shuffle(order.begin(), order.end(), random);
    const double rate = 0.5 / (1 + epoch * 0.2);
    for (size_t i : order) {
      const TFeatures& x = data[i].first;
      double top = -1e300;
      for (int j = 0; j < classes; ++j) {
        double s = b[static_cast<size_t>(j)];
        for (int k = 0; k < kFeatures; ++k)
          s += x[static_cast<size_t>(k)] * w[static_cast<size_t>(k * classes + j)];
        score[static_cast<size_t>(j)] = s;
        top = std::max(top, s);
      }
      double sum = 0;
      for (double& s : score) sum += (s = std::exp(s - top));
      for (int j = 0; j < classes; ++j) {
        const double g = score[static_cast<size_t>(j)] / sum - (j == data[i].second ? 1 : 0);
        if (std::abs(g) < 1e-4) continue;
        b[static_cast<size_t>(j)] -= rate * g;
        for (int k = 0; k < kFeatures; ++k) {
          double& wk = w[static_cast<size_t>(k * classes + j)];
          wk -= rate * (g * x[static_cast<size_t>(k)] + 1e-5 * wk);
        }
      }
    }
  }
}

void WriteArray(std::FILE* out, const double* values, size_t n) {
  std::fputs("{{", out);
  for (size_t i = 0; i < n; ++i) std::fprintf(out, "%s%.9g", i ? ", " : "", values[i]);
  std::fputs("}}", out);
}

void WriteArray(std::FILE* out, const int32_t* values, size_t n) {
  std::fputs("{{", out);
  for (size_t i = 0; i < n; ++i) std::fprintf(out, "%s%d", i ? ", " : "", values[i]);
  std::fputs("}}", out);
}

// A two-class classifier over the features less `skipped`: class 2 for
// the samples `second` says, trained as a two-class softmax.
TTwoClassTable TrainTwoClass(const std::vector<const TSample*>& samples,
                             const std::vector<int>& skipped, bool (*second)(const TSample&),
                             std::mt19937& random) {
  TTwoClassTable table{};
  TFeatures scale{}, offset{};
  MinMax(samples, scale, offset);
  std::vector<int> inputs;
  for (int k = 0; k < kFeatures; ++k)
    if (std::find(skipped.begin(), skipped.end(), k) == skipped.end()) inputs.push_back(k);
  std::vector<std::pair<TFeatures, int>> data;
  for (const TSample* s : samples) {
    TFeatures z{};
    for (size_t i = 0; i < inputs.size(); ++i) {
      const auto k = static_cast<size_t>(inputs[i]);
      z[i] = s->features[k] * scale[k] + offset[k];
    }
    data.push_back({z, second(*s) ? 1 : 0});
  }
  std::vector<double> w, b;
  TrainSoftmax(data, 2, w, b, random);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto k = static_cast<size_t>(inputs[i]);
    table.scale[i] = scale[k];
    table.offset[i] = -offset[k];
    double mean = 0;
    for (const auto& d : data) mean += d.first[i];
    table.fallback[i] = data.empty() ? 0 : mean / static_cast<double>(data.size());
    table.weight[i] = w[i * 2 + 1] - w[i * 2];
  }
  // s = sum z w - bias reaches 0 where class 2 becomes the likelier.
  table.bias = b[0] - b[1];
  table.threshold = 0;
  return table;
}

void WriteTwoClass(const std::string& path, const TTwoClassTable& table) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return;
  std::fputs("// Written by tools/recogtrain.\n{", out);
  WriteArray(out, table.scale.data(), table.scale.size());
  std::fputs(",\n", out);
  WriteArray(out, table.offset.data(), table.offset.size());
  std::fputs(",\n", out);
  WriteArray(out, table.fallback.data(), table.fallback.size());
  std::fputs(",\n", out);
  WriteArray(out, table.weight.data(), table.weight.size());
  std::fprintf(out, ",\n%.9g, %.9g}\n", table.bias, table.threshold);
  std::fclose(out);
}

// A letter test on the listed features (index - 3): logistic regression on
// min-max normalised values, the two sides weighted equally, full-batch
// gradient descent from zero; then c_0 is moved so that the guarded side
// keeps its answer on every training character, with a margin (a test that
// fires on the letter it should leave alone costs more than a confusion
// left in place).
// Answers c_0 then the coefficients on the raw features; a side without
// characters gives a test that always (`fireWhenEmpty`) or never fires.
// A selector guards neither side: it only parts the characters for the
// two tests after it.
enum class EGuard { kFire, kKeep, kNone };

std::array<double, kMostLetterTestTerms + 1> TrainLetterTest(
    const TOcrLetterTestTerms& terms, const std::vector<const TSample*>& fire,
    const std::vector<const TSample*>& keep, EGuard guard, bool fireWhenEmpty) {
  std::array<double, kMostLetterTestTerms + 1> c{};
  if (fire.empty() || keep.empty()) {
    c[0] = fireWhenEmpty ? 0 : 1;
    return c;
  }
  const auto n = static_cast<size_t>(terms.n);
  std::vector<const TSample*> all = fire;
  all.insert(all.end(), keep.begin(), keep.end());
  const auto raw = [&](const TSample& s, size_t j) {
    return s.features[static_cast<size_t>(terms.listed[j] - 3)];
  };
  std::vector<double> scale(n), offset(n);
  nv::recogtrain::FitMinMax(
      all.size(), n, [&](size_t i, size_t j) { return raw(*all[i], j); }, scale.data(),
      offset.data());
  std::vector<double> w(n, 0.0);
  double b = 0;
  const double fireWeight = 0.5 / static_cast<double>(fire.size());
  const double keepWeight = 0.5 / static_cast<double>(keep.size());
  for (int iteration = 0; iteration < 3000; ++iteration) {
    std::vector<double> gw(n, 0.0);
    double gb = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      const bool y = i < fire.size();
      double t = b;
      for (size_t j = 0; j < n; ++j) t += w[j] * (raw(*all[i], j) * scale[j] + offset[j]);
      const double g = (1 / (1 + std::exp(-t)) - (y ? 1 : 0)) * (y ? fireWeight : keepWeight);
      gb += g;
      for (size_t j = 0; j < n; ++j) gw[j] += g * (raw(*all[i], j) * scale[j] + offset[j]);
    }
    b -= 4 * gb;
    for (size_t j = 0; j < n; ++j) w[j] -= 4 * (gw[j] + 1e-4 * w[j]);
  }
  // Fires where t >= 0, t = b + sum w (x scale + offset): c = -t.
  c[0] = -b;
  for (size_t j = 0; j < n; ++j) {
    c[0] -= w[j] * offset[j];
    c[j + 1] = -w[j] * scale[j];
  }
  const auto sum = [&](const TSample& s) {
    double v = c[0];
    for (size_t j = 0; j < n; ++j) v += c[j + 1] * raw(s, j);
    return v;
  };
  if (guard == EGuard::kNone) return c;
  const bool guardKeep = guard == EGuard::kKeep;
  // The guarded side keeps a margin of a fifth of its median distance from
  // zero: characters of other sizes spread beyond the trained ones.
  std::vector<double> guarded;
  for (const TSample* s : guardKeep ? keep : fire)
    guarded.push_back(guardKeep ? sum(*s) : -sum(*s));
  std::sort(guarded.begin(), guarded.end());
  const double margin = std::max(1e-6, std::abs(guarded[guarded.size() / 2]) / 5);
  if (guarded.front() < margin) c[0] += (guardKeep ? 1 : -1) * (margin - guarded.front());
  return c;
}

int CountFiring(const TOcrLetterTestTerms& terms,
                const std::array<double, kMostLetterTestTerms + 1>& c,
                const std::vector<const TSample*>& samples) {
  int count = 0;
  for (const TSample* s : samples) {
    double v = c[0];
    for (size_t j = 0; j < static_cast<size_t>(terms.n); ++j)
      v += c[j + 1] * s->features[static_cast<size_t>(terms.listed[j] - 3)];
    count += v <= 0 ? 1 : 0;
  }
  return count;
}

// The letter tests in their table order. A test fires for its result
// (u to H, o to Q ...), except the b and m tests, which fire to keep their
// letter: the h is given when neither b test does, the empty text when an
// m test does not. A second test of a pair sees only what the first one
// leaves to it; a selector parts what is left between the two tests after
// it. The m tests learn from `notM`, joined letters the linear model reads
// as an m.
void TrainLetterTests(const std::vector<const TSample*>& letters,
                      const std::vector<const TSample*>& notM, const std::string& path) {
  const auto ofClass = [&](char c) {
    std::vector<const TSample*> out;
    if (c == '\0') return notM;
    const int target = static_cast<int>(kOcrAlphabet.find(c));
    for (const TSample* s : letters)
      if (s->target == target) out.push_back(s);
    return out;
  };
  TOcrLetterTestCoefficients tests{};
  for (int i = 0; i < kOcrLetterTests; ++i) {
    const TOcrLetterTestTerms& terms = kOcrLetterTestTerms[static_cast<size_t>(i)];
    const auto test = static_cast<EOcrLetterTest>(i);
    std::vector<const TSample*> result = ofClass(terms.result), letter = ofClass(terms.letter);
    auto& c = tests[static_cast<size_t>(i)];
    const auto firingOn = [&](int first, const std::vector<const TSample*>& samples, bool firing) {
      std::vector<const TSample*> out;
      const TOcrLetterTestTerms& t = kOcrLetterTestTerms[static_cast<size_t>(first)];
      for (const TSample* s : samples)
        if ((CountFiring(t, tests[static_cast<size_t>(first)], {s}) == 1) == firing)
          out.push_back(s);
      return out;
    };
    // The characters a first test leaves to the selector after it, and of
    // those the ones the selector `picks` (fires on) or not.
    const auto selected = [&](int selector, const std::vector<const TSample*>& samples,
                              bool leftWhenFiring, bool picks) {
      std::vector<const TSample*> out;
      for (const TSample* s : firingOn(selector - 1, samples, leftWhenFiring))
        if ((CountFiring(kOcrLetterTestTerms[static_cast<size_t>(selector)],
                         tests[static_cast<size_t>(selector)], {s}) == 1) == picks)
          out.push_back(s);
      return out;
    };
    using enum EOcrLetterTest;
    if (test == kBToHFirst) {
      c = TrainLetterTest(terms, letter, result, EGuard::kFire, true);
    } else if (test == kBToHSecond) {
      // Only the h's the first test wrongly keeps as b are left to it:
      // every b must still be kept, so it learns nothing new unless those
      // can be told apart.
      c = TrainLetterTest(terms, letter, firingOn(i - 1, result, true), EGuard::kFire, false);
    } else if (test == kYToJSecond || test == kWToNSecond) {
      c = TrainLetterTest(terms, result, firingOn(i - 1, letter, true), EGuard::kKeep, true);
    } else if (test == kDToJSelector) {
      c = TrainLetterTest(terms, firingOn(i - 1, result, false), letter, EGuard::kNone, false);
    } else if (test == kDToJFirstFurther || test == kDToJSecondFurther) {
      const int selector = static_cast<int>(kDToJSelector);
      const bool picks = test == kDToJFirstFurther;
      c = TrainLetterTest(terms, selected(selector, result, false, picks),
                          selected(selector, letter, false, picks), EGuard::kKeep, false);
    } else if (test == kMKeep) {
      c = TrainLetterTest(terms, letter, result, EGuard::kFire, true);
    } else if (test == kMSelector) {
      c = TrainLetterTest(terms, letter, firingOn(i - 1, result, true), EGuard::kNone, true);
    } else if (test == kMFirstFurther || test == kMSecondFurther) {
      const int selector = static_cast<int>(kMSelector);
      const bool picks = test == kMFirstFurther;
      c = TrainLetterTest(terms, selected(selector, letter, true, picks),
                          selected(selector, result, true, picks), EGuard::kFire, true);
    } else {
      c = TrainLetterTest(terms, result, letter, EGuard::kKeep, false);
    }
    const char shown = terms.result ? terms.result : '_';
    std::fprintf(stderr, "letter test %c -> %c (%d): fires on %d of %zu %c, %d of %zu %c\n",
                 terms.letter, shown, i, CountFiring(terms, c, result), result.size(), shown,
                 CountFiring(terms, c, letter), letter.size(), terms.letter);
  }
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return;
  std::fputs("// Written by tools/recogtrain.\n{{", out);
  for (size_t i = 0; i < tests.size(); ++i) {
    if (i) std::fputs(",\n", out);
    WriteArray(out, tests[i].data(), tests[i].size());
  }
  std::fputs("}}\n", out);
  std::fclose(out);
}

// Two or three narrow letters printed so close that they touch, which the
// linear model reads as an m and whose features the m's ranges let
// through: the confusion the m tests turn back. The model is read as the
// reader will have it, its values as written to the tables, so that
// training once more from the shipped tables gives the same tests. Each
// one is handed to `take` with its image; drawn with their own seed so
// that the other tables stay as they were.
template <std::size_t N, typename TTake>
int ForJoinedLettersReadAsM(const TOcrCharacterTable& table, const std::array<int, N>& sizes,
                            uint32_t seed, TTake&& take) {
  const auto written = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return std::strtod(text, nullptr);
  };
  constexpr std::array<const char*, 12> kJoined = {"rn", "nn", "nr", "rr", "ni", "in",
                                                   "ri", "ir", "un", "nu", "ru", "iii"};
  const int m = static_cast<int>(kOcrAlphabet.find('m'));
  const auto readAsM = [&](const TFeatures& f) {
    int best = -1;
    double bestScore = 0;
    for (int j = 0; j < kOcrClasses; ++j) {
      double score = -written(table.bias[static_cast<size_t>(j)]);
      for (size_t k = 0; k < kFeatures; ++k)
        score += (f[k] * written(table.scale[k]) + written(table.offset[k])) *
                 written(table.weights[k * kOcrClasses + static_cast<size_t>(j)]);
      if (score > bestScore) {
        bestScore = score;
        best = j;
      }
    }
    if (best != m) return false;
    const size_t base = static_cast<size_t>(m * kFeatures);
    if (!(f[0] > table.rangeMin[base] - 1 && f[0] < table.rangeMax[base] + 1)) return false;
    for (size_t k = 1; k < kFeatures; ++k)
      if (f[k] < table.rangeMin[base + k] - 1 || f[k] > table.rangeMax[base + k] + 1) return false;
    return true;
  };
  // Touching: no column of the box is without ink.
  const auto touching = [](const CImage& image) {
    for (int x = 0; x < image.Width(); ++x) {
      bool ink = false;
      for (int y = 0; y < image.Height() && !ink; ++y) ink = image.GetPixel(x, y) != 0;
      if (!ink) return false;
    }
    return true;
  };
  std::mt19937 random(seed);
  int drawn = 0, found = 0;
  for (const TStyle& style : kStyles)
    for (int size : sizes)
      for (int degraded = 0; degraded < 3; ++degraded)
        for (const char* text : kJoined) {
          const double spacing = -0.04 * size * (degraded + 1);
          auto image = Render(QString(text), style, size, degraded > 0, random, spacing);
          TSample sample{'\0', -1, style.italic, {}};
          if (!image || !touching(*image) || !Measure(*image, sample.features)) continue;
          ++drawn;
          if (!readAsM(sample.features)) continue;
          ++found;
          take(*image, sample);
        }
  std::fprintf(stderr, "%d of %d joined letters read as an m\n", found, drawn);
  return found;
}

// One fixture character: its label and size, then each row's pixels as hex
// digits, four to a digit, ink set.
void WriteFixtureImage(std::ostream& out, char label, const CImage& image) {
  out << label << ' ' << image.Width() << ' ' << image.Height() << '\n';
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); x += 4) {
      int nibble = 0;
      for (int i = 0; i < 4; ++i) nibble = nibble * 2 + (image.GetPixel(x + i, y) ? 1 : 0);
      out << "0123456789abcdef"[nibble];
    }
    out << '\n';
  }
}

}  // namespace

int TrainCharacterTables(const std::string& resources, const std::string& heldOutFixture) {
  const std::vector<TGlyph> glyphs = Glyphs();
  std::mt19937 random(20261215);

  // A missing face would quietly be drawn in another one.
  for (const TStyle& style : kStyles)
    if (!QFontInfo(QFont(style.family)).family().startsWith(style.family)) {
      std::fprintf(stderr, "recogtrain: the font %s is not installed\n", style.family);
      return 1;
    }
  std::vector<TSample> samples;
  for (const TStyle& style : kStyles)
    for (int size : kTrainSizes)
      for (int degraded = 0; degraded < 3; ++degraded)
        for (const TGlyph& glyph : glyphs) {
          auto image = Render(QString(QChar(glyph.character)), style, size, degraded > 0, random);
          TSample sample{glyph.character, glyph.target, style.italic, {}};
          if (image && Measure(*image, sample.features)) samples.push_back(sample);
        }
  std::fprintf(stderr, "%zu training characters\n", samples.size());

  // The linear model and the ranges of the 53 letter and digit classes.
  auto table = std::make_unique<TOcrCharacterTable>();
  std::vector<const TSample*> letters;
  for (const TSample& s : samples)
    if (s.target < kOcrClasses) letters.push_back(&s);
  TFeatures scale{}, offset{};
  MinMax(letters, scale, offset);
  std::vector<std::pair<TFeatures, int>> data;
  for (const TSample* s : letters) {
    TFeatures z{};
    for (size_t k = 0; k < kFeatures; ++k) z[k] = s->features[k] * scale[k] + offset[k];
    data.push_back({z, s->target});
  }
  std::vector<double> w, b;
  TrainSoftmax(data, kOcrClasses, w, b, random);
  // The reader takes a class only when it scores above 0: every class is
  // lifted so that the training characters' best scores all do.
  double lowestBest = 1e300;
  for (const auto& d : data) {
    double best = -1e300;
    for (int j = 0; j < kOcrClasses; ++j) {
      double s = b[static_cast<size_t>(j)];
      for (size_t k = 0; k < kFeatures; ++k)
        s += d.first[k] * w[k * kOcrClasses + static_cast<size_t>(j)];
      best = std::max(best, s);
    }
    lowestBest = std::min(lowestBest, best);
  }
  const double lift = lowestBest < 1 ? 1 - lowestBest : 0;
  for (size_t k = 0; k < kFeatures; ++k) {
    table->scale[k] = scale[k];
    table->offset[k] = offset[k];
  }
  for (size_t j = 0; j < kOcrClasses; ++j) table->bias[j] = -(b[j] + lift);
  std::copy(w.begin(), w.end(), table->weights.begin());
  // Ranges widened by a fifth of their span: other sizes and prints than
  // the trained ones spread wider. The aspect (feature 0) is a ratio and
  // widens by a fifth of its value instead: a thin letter's span reaches
  // the feature's cap, and a fifth of that would let a flat stroke (aspect
  // 0, a bracket's or a ledger line's piece) pass as an I or an l.
  const auto ranges = [&](int target, int32_t* low, int32_t* high) {
    for (size_t k = 0; k < kFeatures; ++k) {
      double lo = 1e300, hi = -1e300;
      for (const TSample& s : samples)
        if (s.target == target) {
          lo = std::min(lo, s.features[k]);
          hi = std::max(hi, s.features[k]);
        }
      if (hi < lo) lo = hi = 0;
      const double below = k == 0 ? lo / 5 : (hi - lo) / 5;
      const double above = k == 0 ? hi / 5 : (hi - lo) / 5;
      low[k] = static_cast<int32_t>(std::floor(lo - below));
      high[k] = static_cast<int32_t>(std::ceil(hi + above));
    }
  };
  for (int j = 0; j < kOcrClasses; ++j)
    ranges(j, table->rangeMin.data() + j * kFeatures, table->rangeMax.data() + j * kFeatures);
  for (int p = 0; p < kOcrPunctuationClasses; ++p)
    ranges(kOcrClasses + p, table->punctuationMin.data() + p * kFeatures,
           table->punctuationMax.data() + p * kFeatures);
  {
    std::FILE* out = std::fopen((resources + "/ocr_character_table.inc").c_str(), "w");
    if (!out) return 1;
    std::fputs("// Written by tools/recogtrain.\n{", out);
    WriteArray(out, table->scale.data(), table->scale.size());
    std::fputs(",\n", out);
    WriteArray(out, table->offset.data(), table->offset.size());
    std::fputs(",\n", out);
    WriteArray(out, table->bias.data(), table->bias.size());
    std::fputs(",\n", out);
    WriteArray(out, table->weights.data(), table->weights.size());
    std::fputs(",\n", out);
    WriteArray(out, table->rangeMin.data(), table->rangeMin.size());
    std::fputs(",\n", out);
    WriteArray(out, table->rangeMax.data(), table->rangeMax.size());
    std::fputs(",\n", out);
    WriteArray(out, table->punctuationMin.data(), table->punctuationMin.size());
    std::fputs(",\n", out);
    WriteArray(out, table->punctuationMax.data(), table->punctuationMax.size());
    std::fputs("}\n", out);
    std::fclose(out);
  }
  WriteTwoClass(resources + "/ocr_italic_table.inc",
                TrainTwoClass(
                    letters, {146}, [](const TSample& s) { return s.italic; }, random));
  std::vector<const TSample*> cOrE;
  for (const TSample* s : letters)
    if (s->character == 'c' || s->character == 'e') cOrE.push_back(s);
  WriteTwoClass(resources + "/ocr_letter_c_table.inc",
                TrainTwoClass(
                    cOrE, {4, 13, 15, 20, 54, 109, 125, 127, 154},
                    [](const TSample& s) { return s.character == 'e'; }, random));
  std::vector<TSample> joined;
  ForJoinedLettersReadAsM(*table, kTrainSizes, 20261217,
                          [&](const CImage&, const TSample& s) { joined.push_back(s); });
  std::vector<const TSample*> notM;
  for (const TSample& s : joined) notM.push_back(&s);
  TrainLetterTests(letters, notM, resources + "/ocr_letter_tests.inc");
  std::fprintf(stderr, "tables written; rebuild to read held-out characters with them\n");

  // Held-out characters through the tables this binary was built with.
  std::mt19937 other(777);
  std::ofstream fixture(heldOutFixture);
  fixture << "# character width height, then each row's pixels as hex digits, four to a digit, ink "
             "set\n";
  int right = 0, total = 0, written = 0;
  for (const TStyle& style : kStyles)
    for (int size : kHeldOutSizes)
      for (int degraded = 0; degraded < 2; ++degraded)
        for (const TGlyph& glyph : glyphs) {
          if (glyph.target >= kOcrClasses) continue;
          auto image = Render(QString(QChar(glyph.character)), style, size, degraded > 0, other);
          if (!image || TriageOcrComponent(*image) != TOcrTriage::kClassify) continue;
          COcrEngine engine;
          engine.AddComponent(*image, {0, 0, image->Width() - 1, image->Height() - 1});
          const std::string read =
              engine.Characters().empty() ? "" : engine.Characters().front().text;
          const char wanted = kOcrAlphabet[static_cast<size_t>(glyph.target)];
          ++total;
          right += read.size() == 1 && read[0] == wanted ? 1 : 0;
          // Every twentieth one becomes the fixture.
          if (++written % 20 != 0) continue;
          WriteFixtureImage(fixture, wanted, *image);
        }
  std::fprintf(stderr, "held out: %d of %d read right (%.1f %%)\n", right, total,
               total ? 100.0 * right / total : 0);

  // Beside the fixture, held-out crops for the letter tests that decide
  // between two readings of one letter: printed m, d and J, and touching
  // letters the model reads as an m, with how many of those the reader
  // this binary was built with still reads as one.
  std::ofstream letterFixture(std::filesystem::path(heldOutFixture).parent_path() /
                              "ocr_letter_heldout.txt");
  letterFixture << "# held-out m, d and J, and touching letters read as an m (labelled _): label "
                   "width height, then each row's pixels as hex digits, four to a digit, ink set\n";
  std::mt19937 letterRandom(779);
  int letterCrops = 0;
  for (const TStyle& style : kStyles)
    for (int size : kHeldOutSizes)
      for (int degraded = 0; degraded < 2; ++degraded)
        for (const char letter : {'m', 'd', 'J'}) {
          auto image = Render(QString(QChar(letter)), style, size, degraded > 0, letterRandom);
          if (!image || TriageOcrComponent(*image) != TOcrTriage::kClassify) continue;
          if (++letterCrops % 4 == 0) WriteFixtureImage(letterFixture, letter, *image);
        }
  int stillM = 0, joinedCrops = 0;
  const int heldOutJoined = ForJoinedLettersReadAsM(
      OcrCharacterTable(), kHeldOutSizes, 778, [&](const CImage& image, const TSample&) {
        COcrEngine engine;
        engine.AddComponent(image, {0, 0, image.Width() - 1, image.Height() - 1});
        for (const auto& item : engine.Characters()) stillM += item.text == "m" ? 1 : 0;
        if (++joinedCrops % 2 == 0) WriteFixtureImage(letterFixture, '_', image);
      });
  std::fprintf(stderr, "held out: %d m read in %d joined letters\n", stillM, heldOutJoined);
  return 0;
}
