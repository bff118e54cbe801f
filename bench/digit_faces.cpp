// How the time-signature digit reader does on faces it was not made for:
// the digits 1 to 9 and 12 of music and text faces, drawn as a time
// signature draws them (two staff spaces tall over three staff lines) at
// the staff spaces of 300- and 200-dpi pages, clean and lightly worn. Each
// face is read three ways: by the profile procedure alone, by the reader
// whose prototypes leave that face out (what a face never seen gets), and
// by the reader as built. With --prototypes it prints the prototype table
// of src/recognition/staffsigns/digit_prototypes.cpp instead.
//   QT_QPA_PLATFORM=offscreen build-release/bench/digit_faces [--prototypes]
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "recognition/shapes/bilevel_test_page.h"
#include "recognition/staffsigns/digit_classifier.h"
#include "recognition/staffsigns/digit_likeness.h"
#include "recognition/staffsigns/drawn_digits.h"

namespace {

struct TFace {
  const char* family;
  bool bold;
  char16_t zero;  // the code point of the face's digit 0
  bool tuned;     // one of the faces the procedure was made on
  bool unseen;    // never among the prototypes: read as faces of new pages are
};

// The faces, by index: the order is the prototype table's face numbers.
// Two faces unlike the others stay out of the prototypes, to read as the
// faces of pages nobody drew for the reader.
constexpr TFace kFaces[] = {
    {"Bravura", false, u'\uE080', true, false},
    {"Leipzig", false, u'\uE080', true, false},
    {"Leland", false, u'\uE080', true, false},
    {"Gootville", false, u'\uE080', true, false},
    {"Emmentaler-20", false, u'0', true, false},
    {"DejaVu Sans", true, u'0', false, false},
    {"DejaVu Serif", true, u'0', false, false},
    {"Liberation Sans", true, u'0', false, false},
    {"Liberation Serif", true, u'0', false, false},
    {"FreeSans", true, u'0', false, false},
    {"FreeSerif", true, u'0', false, false},
    {"Nimbus Roman", true, u'0', false, false},
    {"Nimbus Sans", true, u'0', false, false},
    {"C059", true, u'0', false, false},
    {"P052", true, u'0', false, true},
    {"URW Bookman", true, u'0', false, false},
    {"URW Gothic", true, u'0', false, true},
    {"DejaVu Sans Condensed", true, u'0', false, false},
    {"Liberation Sans Narrow", true, u'0', false, false},
    {"Nimbus Sans Narrow", true, u'0', false, false},
};

struct TScale {
  int gap, line, unit;
};
constexpr TScale kScales[] = {{19, 2, 4}, {16, 2, 3}, {13, 1, 3}};

// Clean; then light wear: ink thinned and thickened by where the drawn
// glyph's gray is cut, and edges made ragged.
struct TWear {
  const char* name;
  int threshold;
  int ragged;  // per cent of edge pixels flipped
};
constexpr TWear kWears[] = {
    {"clean", 128, 0}, {"thin", 72, 0}, {"bold", 184, 0}, {"ragged", 128, 25}};

constexpr const char* kTexts[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "12"};

constexpr int kTop = 20, kLeft = 20;

// A digit drawn over three staff lines, with the box the pair's trim gives
// the reader (the outer lines left out) and its middle line.
struct TDrawn {
  nv::test::TBilevelTestPage page;
  TShortRect box;
  int middle = 0;
  TDrawn(int w, int h) : page(w, h) {}
};

std::unique_ptr<TDrawn> Draw(const QImage& ink, const TScale& scale, const TWear& wear,
                             unsigned seed) {
  const int height = 2 * scale.gap + scale.line,
            width = (ink.width() * height + ink.height() / 2) / ink.height();
  const QImage scaled = ink.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const int W = width + 2 * kLeft, H = height + 2 * kTop;
  std::vector<char> black(static_cast<size_t>(W * H), 0);
  for (int line = 0; line < 3; ++line)
    for (int y = kTop + line * scale.gap; y < kTop + line * scale.gap + scale.line; ++y)
      for (int x = 0; x < W; ++x) black[static_cast<size_t>(y * W + x)] = 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (qGray(scaled.pixel(x, y)) < wear.threshold)
        black[static_cast<size_t>((kTop + y) * W + kLeft + x)] = 1;
  if (wear.ragged > 0) {
    std::mt19937 random(seed);
    std::vector<char> worn = black;
    for (int y = 1; y + 1 < H; ++y)
      for (int x = 1; x + 1 < W; ++x) {
        const char c = black[static_cast<size_t>(y * W + x)];
        const bool edge = black[static_cast<size_t>(y * W + x - 1)] != c ||
                          black[static_cast<size_t>(y * W + x + 1)] != c ||
                          black[static_cast<size_t>((y - 1) * W + x)] != c ||
                          black[static_cast<size_t>((y + 1) * W + x)] != c;
        if (edge && static_cast<int>(random() % 100) < wear.ragged)
          worn[static_cast<size_t>(y * W + x)] = static_cast<char>(!c);
      }
    black.swap(worn);
  }
  auto drawn = std::make_unique<TDrawn>(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (black[static_cast<size_t>(y * W + x)] != 0) drawn->page.Fill(x, y, x + 1, y + 1);
  drawn->page.Encode();
  drawn->box.Set(kLeft, kTop + scale.line, kLeft + width, kTop + 2 * scale.gap);
  drawn->middle = kTop + scale.gap;
  return drawn;
}

struct TCount {
  int right = 0, wrong = 0, unread = 0;
  void Add(int read, int truth) { (read == truth ? right : read == 0 ? unread : wrong)++; }
  void Add(const TCount& o) { right += o.right, wrong += o.wrong, unread += o.unread; }
  int Total() const { return right + wrong + unread; }
};

std::string Show(const TCount& c) {
  char text[64];
  std::snprintf(text, sizeof text, "%5.3f (%3d/%3d, %2d wrong)",
                c.Total() ? static_cast<double>(c.right) / c.Total() : 0.0, c.right, c.Total(),
                c.wrong);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  nv::test::AddEngraverDigitFonts();
  const bool printTable = argc > 1 && std::strcmp(argv[1], "--prototypes") == 0;
  const int faceCount = static_cast<int>(std::size(kFaces));
  std::vector<bool> present(faceCount);
  for (int f = 0; f < faceCount; ++f) {
    // Fonts of two foundries under one name are listed as "name [foundry]".
    const QString family = QString::fromLatin1(kFaces[f].family);
    for (const QString& listed : QFontDatabase::families())
      if (listed == family || listed.startsWith(family + QStringLiteral(" ["))) present[f] = true;
    if (!present[f]) std::fprintf(stderr, "not installed: %s\n", kFaces[f].family);
  }
  // The prototypes: each face's digit averaged over the scales and wears.
  std::vector<TDigitPrototype> prototypes;
  for (int f = 0; f < faceCount; ++f) {
    if (!present[f] || kFaces[f].unseen) continue;
    for (int digit = 1; digit <= 9; ++digit) {
      const std::string text = std::to_string(digit);
      const QImage ink =
          nv::test::DrawnDigitInk(kFaces[f].family, kFaces[f].bold, kFaces[f].zero, text.c_str());
      if (ink.isNull()) continue;
      std::array<int, kDigitGridCells + 1> sum{};
      int n = 0;
      for (const TScale& scale : kScales)
        for (const TWear& wear : kWears) {
          const auto drawn = Draw(ink, scale, wear, 7u * f + digit);
          TDigitShape shape;
          if (!DigitShapeOf(drawn->page.image, drawn->box, drawn->middle, &shape)) continue;
          for (int c = 0; c <= kDigitGridCells; ++c) sum[c] += shape.cells[c];
          ++n;
        }
      if (n == 0) continue;
      TDigitPrototype p{static_cast<uint8_t>(f), static_cast<uint8_t>(digit), {}};
      for (int c = 0; c <= kDigitGridCells; ++c)
        p.shape.cells[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
      prototypes.push_back(p);
    }
  }
  if (printTable) {
    for (const TDigitPrototype& p : prototypes) {
      std::printf("    {%d, %d, {{", p.face, p.digit);
      for (int c = 0; c <= kDigitGridCells; ++c) std::printf(c ? ", %d" : "%d", p.shape.cells[c]);
      std::printf("}}},\n");
    }
    return 0;
  }
  // Procedure alone, this face left out, as built.
  std::array<TCount, 3> tuned[2], other[2], unseen[2];
  std::printf("%-17s %-6s %-28s %-28s %-28s\n", "face", "wear", "procedure", "face left out",
              "as built");
  for (int f = 0; f < faceCount; ++f) {
    if (!present[f]) continue;
    for (int worn = 0; worn < 2; ++worn) {
      std::array<TCount, 3> counts;
      for (const char* text : kTexts) {
        const QImage ink =
            nv::test::DrawnDigitInk(kFaces[f].family, kFaces[f].bold, kFaces[f].zero, text);
        if (ink.isNull()) continue;
        for (const TScale& scale : kScales)
          for (const TWear& wear : kWears) {
            if ((wear.threshold == 128 && wear.ragged == 0) == (worn == 1)) continue;
            const auto drawn = Draw(ink, scale, wear, 1000u + 13u * f + std::atoi(text));
            CDigitClassifier digits(drawn->page.image, scale.unit);
            const int truth = std::atoi(text);
            const int lines[3] = {kTop, drawn->middle, kTop + 2 * scale.gap};
            digits.UsePrototypes({});
            counts[0].Add(digits.ReadDigit(drawn->box, lines[0], lines[1], lines[2]), truth);
            digits.UsePrototypes(prototypes, f);
            counts[1].Add(digits.ReadDigit(drawn->box, lines[0], lines[1], lines[2]), truth);
            digits.UsePrototypes(DigitPrototypes());
            counts[2].Add(digits.ReadDigit(drawn->box, lines[0], lines[1], lines[2]), truth);
          }
      }
      std::printf("%-17s %-6s %s %s %s\n", kFaces[f].family, worn ? "worn" : "clean",
                  Show(counts[0]).c_str(), Show(counts[1]).c_str(), Show(counts[2]).c_str());
      for (int k = 0; k < 3; ++k)
        (kFaces[f].tuned ? tuned : kFaces[f].unseen ? unseen : other)[worn][k].Add(counts[k]);
    }
  }
  for (int worn = 0; worn < 2; ++worn) {
    std::printf("%-17s %-6s %s %s %s\n", "tuned faces", worn ? "worn" : "clean",
                Show(tuned[worn][0]).c_str(), Show(tuned[worn][1]).c_str(),
                Show(tuned[worn][2]).c_str());
    std::printf("%-17s %-6s %s %s %s\n", "other faces", worn ? "worn" : "clean",
                Show(other[worn][0]).c_str(), Show(other[worn][1]).c_str(),
                Show(other[worn][2]).c_str());
    std::printf("%-17s %-6s %s %s %s\n", "unseen faces", worn ? "worn" : "clean",
                Show(unseen[worn][0]).c_str(), Show(unseen[worn][1]).c_str(),
                Show(unseen[worn][2]).c_str());
  }
  return 0;
}
