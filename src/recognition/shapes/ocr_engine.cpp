/*
 * Turns the ink components of a text region into characters, and those into lines and words.
 * AddComponent sorts out dots and dashes, classifies the rest and files each result by its left
 * edge; a wide component that fits no class is cut in two and its parts are classified in turn.
 * EndRegion blanks strokes that the region's edge may have cut. Finish then assigns the characters
 * to lines, joins them into words by the gaps of their line and groups the words by line, so
 * components and regions must come before it. The picture's box and the feature vector are shared
 * working state, overwritten by each classification.
 */
#include "recognition/shapes/ocr_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/ocr_character_tables.h"
#include "recognition/shapes/ocr_component_triage.h"
#include "recognition/shapes/ocr_words.h"

using namespace nv::recognition;

namespace {

// Narrower unreadable components stay one blank.
constexpr int32_t kOcrSplitMinWidth = 16;
// Width over height: a component less than half as wide as it is high is not cut.
constexpr double kOcrSplitMinAspect = 0.5;
// A right part this much wider than high may be split again.
constexpr double kOcrSplitAgainAspect = 1.5;
constexpr double kOcrBarMinAspect = 1.5;
constexpr double kOcrBarFill = 0.9;
// Strokes cut by a region's edge reach this close to it.
constexpr int32_t kOcrRegionBand = 3;
// What such a stroke reads as. The i is a staccato dot over the end of a
// stem, or over a head's top, that the staff's top line cuts off.
constexpr std::string_view kOcrStrokeTexts = "I1lL-_.'i";
// Distances beyond this never choose a line.
constexpr int32_t kOcrNoLineDistance = 1000;
// Lines are numbered from here in order of their first baseline.
constexpr int32_t kOcrFirstLineOrder = 101;
// Within a word the gaps stay below this whatever the clusters say.
constexpr int32_t kOcrTightGap = 6;
// What the bar test answers: past every class of the model.
constexpr int kOcrBarClass = kOcrClasses + kOcrPunctuationClasses;

// Candidate punctuation of a letter class: each row lists the classes
// (by character) that may really be that mark, in the order they are tried.
struct TOcrPunctuationCandidates {
  char mark;
  std::string_view classes;
};
// A row's position also selects its block in the punctuation range tables, while the class number
// comes from the mark's place in kOcrPunctuation, which has ';' before '#'. Moving a row therefore
// changes the ranges its mark is tested against.
constexpr std::array<TOcrPunctuationCandidates, kOcrPunctuationClasses> kOcrPunctuationCandidates =
    {{
        {'(', "ctr0"},
        {')', "yJol"},
        {'?', "2ep"},
        {'!', "lg"},
        {'/', "l"},
        {'=', "sh"},
        {':', "s"},
        {'#', "4t"},
        {'$', "b"},
        {'&', "4"},
        {';', "4hi"},
    }};

// Classes whose aspect (feature 0) has no upper limit: thin strokes.
constexpr std::string_view kOcrUnboundedAspect = "ilI1";

// Covers the letter classes 0 .. 52 and the marks 53 .. 63. Anything else gives '_', which is not
// in the alphabet, so looking it up again yields no class.
char OcrClassCharacter(int cls) {
  if (cls < 0) return '_';
  if (cls < kOcrClasses) return kOcrAlphabet[static_cast<std::size_t>(cls)];
  if (cls < kOcrClasses + kOcrPunctuationClasses)
    return kOcrPunctuation[static_cast<std::size_t>(cls - kOcrClasses)];
  return '_';
}

bool OcrHasLetterOrDigit(const std::string& text) {
  // The cast matters: isalnum is undefined for a negative char.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Counts shared pixel rows with both ends included: a line at 10 .. 20 and an item at 15 .. 30
// share 6. Boxes that do not meet give 0.
int32_t OcrLineOverlap(const TOcrLine& line, const TOcrItem& item) {
  return std::max(0, std::min(line.Bottom(), item.bottom) - std::max(line.Top(), item.top) + 1);
}

}  // namespace

COcrEngine::COcrEngine() {
  m_picture.SetNormalized(true);
  m_extractor.SetPicture(&m_picture);
}

// Keeps the list sorted by left edge, which AssignLines relies on when it measures distances from
// left to right. Items with equal left edges stay in order of arrival.
void COcrEngine::InsertItem(TOcrItem item) {
  const auto at =
      std::upper_bound(m_characters.begin(), m_characters.end(), item.left,
                       [](int32_t left, const TOcrItem& other) { return left < other.left; });
  m_characters.insert(at, std::move(item));
}

void COcrEngine::AddComponent(const CImage& component, const TOcrRect& rect) {
  const TOcrTriage triage = TriageOcrComponent(component);
  if (triage == TOcrTriage::kIgnore) return;
  TOcrItem item;
  item.left = rect.left;
  item.top = rect.top;
  item.right = rect.right;
  item.bottom = rect.bottom;
  if (triage == TOcrTriage::kDot || triage == TOcrTriage::kDash) {
    item.text = triage == TOcrTriage::kDot ? "." : "-";
    item.alternative = item.text;
    InsertItem(std::move(item));
    return;
  }
  m_picture.SetNormalized(true);
  m_picture.SetImage(&component);
  m_extractor.Prepare();
  ClassifyComponent(rect, 0);
  // The component is the caller's: the picture lets go of it.
  m_picture.SetImage(nullptr);
}

// Looks only at the box's inside, so a ragged outline does not count against a bar. With w = 20
// and h = 6 the inside has 18 x 4 = 72 pixels, of which at least 65 must be ink.
bool COcrEngine::IsBar() const {
  const CImage* image = m_picture.Image();
  const int32_t w = m_picture.X1() - m_picture.X0();
  const int32_t h = m_picture.Y1() - m_picture.Y0();
  if (!image || w <= 2 || h <= 2 || static_cast<double>(w) / h < kOcrBarMinAspect) return false;
  int32_t ink = 0;
  for (int32_t y = 1; y <= h - 2; ++y)
    for (int32_t x = 1; x <= w - 2; ++x)
      ink += image->GetPixel(m_picture.X0() + x, m_picture.Y0() + y) != 0 ? 1 : 0;
  return static_cast<double>(ink) / ((w - 2) * (h - 2)) > kOcrBarFill;
}

// Confirms a letter class by testing the features against the ranges of that class, widened by 1
// at each end; one feature outside gives -1. Numbers that are no letter class come back unchanged,
// so a -1 passes straight through.
int COcrEngine::RangeCheck(int cls) const {
  if (cls < 0 || cls >= kOcrClasses) return cls;
  const TOcrCharacterTable& table = OcrCharacterTable();
  const auto base = static_cast<std::size_t>(cls * kShapeFeatureCount);
  const double aspect = m_features.GetAt(0);
  const bool unbounded = kOcrUnboundedAspect.find(OcrClassCharacter(cls)) != std::string_view::npos;
  // The aspect must lie strictly inside the widened range, while the other features may sit
  // exactly on its ends.
  if (!(aspect > table.rangeMin[base] - 1) || (!unbounded && !(aspect < table.rangeMax[base] + 1)))
    return -1;
  for (int k = 1; k < kShapeFeatureCount; ++k) {
    const double v = m_features.GetAt(k);
    const auto i = base + static_cast<std::size_t>(k);
    if (v < table.rangeMin[i] - 1 || v > table.rangeMax[i] + 1) return -1;
  }
  return cls;
}

// Asks whether a letter class is really a punctuation mark. The first row that lists the letter
// and whose ranges hold all features wins: an "l" is tried as ')', then '!', then '/'. Unlike in
// RangeCheck, the ranges are not widened.
int COcrEngine::PunctuationCheck(int cls) const {
  if (cls < 0 || cls >= kOcrClasses) return -1;
  const char letter = OcrClassCharacter(cls);
  const TOcrCharacterTable& table = OcrCharacterTable();
  for (std::size_t p = 0; p < kOcrPunctuationCandidates.size(); ++p) {
    if (kOcrPunctuationCandidates[p].classes.find(letter) == std::string_view::npos) continue;
    const std::size_t base = p * kShapeFeatureCount;
    bool inside = true;
    for (int k = 0; k < kShapeFeatureCount && inside; ++k) {
      const double v = m_features.GetAt(k);
      const auto i = base + static_cast<std::size_t>(k);
      inside = v >= table.punctuationMin[i] && v <= table.punctuationMax[i];
    }
    // The '!' stands at position 3 of kOcrPunctuation and so becomes class 56.
    if (inside)
      return kOcrClasses +
             static_cast<int>(kOcrPunctuation.find(kOcrPunctuationCandidates[p].mark));
  }
  return -1;
}

// Classifies what the picture's box now holds; the extractor must have been prepared for that box.
// Mode 0 is a whole component, 1 a left part, 2 a right part and 3 a right part wide enough to be
// cut again. Returns the class, kOcrBarClass for a bar, or -1 when nothing was read.
int COcrEngine::ClassifyComponent(const TOcrRect& rect, int mode) {
  int32_t rawWidth = 0, rawHeight = 0;
  m_extractor.Extract(kShapeFeatureCount, m_features, rawWidth, rawHeight);
  TOcrItem item;
  item.left = rect.left;
  item.top = rect.top;
  item.right = rect.right;
  item.bottom = rect.bottom;
  if (IsBar()) {
    item.text = "-";
    InsertItem(std::move(item));
    return kOcrBarClass;
  }
  const TOcrCharacterTable& table = OcrCharacterTable();
  for (int k = 0; k < kShapeFeatureCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    m_normalized.SetAt(k, m_features.GetAt(k) * table.scale[i] + table.offset[i]);
  }
  // Starting from 0 means that only a positive score counts. If no class reaches one, best stays
  // -1. With scores 2, 5, 3 the 5 pushes the 2 down to second place, and the 3 then replaces it.
  double bestScore = 0, secondScore = 0;
  int best = -1, second = -1;
  for (int j = 0; j < kOcrClasses; ++j) {
    double s = -table.bias[static_cast<std::size_t>(j)];
    for (int k = 0; k < kShapeFeatureCount; ++k)
      s += m_normalized.GetAt(k) * table.weights[static_cast<std::size_t>(kOcrClasses * k + j)];
    if (s > bestScore) {
      second = best;
      secondScore = bestScore;
      best = j;
      bestScore = s;
    } else if (s > secondScore) {
      second = j;
      secondScore = s;
    }
  }
  std::string refined(1, OcrClassCharacter(best));
  RefineLetter(m_features, refined);
  int p = -1;
  // RefineLetter empties the text of a rejected "m"; p then stays -1, both checks on it fail and
  // the runner-up gets its turn.
  if (!refined.empty()) {
    const std::size_t at = kOcrAlphabet.find(refined[0]);
    p = at == std::string_view::npos ? -1 : static_cast<int>(at);
  }
  // The order is the preference: the refined letter, that letter as a mark, the runner-up, the
  // runner-up as a mark. The runner-up is not refined.
  int cls = RangeCheck(p);
  if (cls < 0) cls = PunctuationCheck(p);
  if (cls < 0) cls = RangeCheck(second);
  bool runnerUpMark = false;
  if (cls < 0) {
    cls = PunctuationCheck(second);
    runnerUpMark = cls >= 0;
  }
  if (cls >= 0) {
    item.text = std::string(1, OcrClassCharacter(cls));
    item.alternative =
        std::string(1, runnerUpMark ? OcrClassCharacter(cls) : OcrClassCharacter(second));
    item.italic = IsItalicCharacter(m_features);
    InsertItem(std::move(item));
    return cls;
  }
  // Modes 1 and 2 are not cut further, so only a wide right part carries the splitting on, and it
  // is narrower each time.
  if (item.W() > kOcrSplitMinWidth && (mode == 0 || mode == 3)) {
    TOcrRect whole = rect;
    // A part's rectangle already includes its offset within the image, and Split adds the box
    // offset again. With the component at 100 and the part at 20, the left edge comes in as 120
    // and must go back to 100.
    if (mode == 3) {
      whole.left -= m_picture.X0();
      whole.top -= m_picture.Y0();
    }
    return Split(whole);
  }
  item.text = " ";
  item.alternative = std::string(1, OcrClassCharacter(p));
  InsertItem(std::move(item));
  return -1;
}

// Finds the column where touching letters are joined most thinly, judged by the longer of the
// white runs from the top and from the bottom. The search goes outwards from the middle to just
// under a quarter of the width on each side: for a box from 0 to 40 it covers columns 11 .. 29.
int COcrEngine::CutColumn() const {
  const CImage* image = m_picture.Image();
  const int32_t x0 = m_picture.X0(), x1 = m_picture.X1();
  const int32_t y0 = m_picture.Y0(), y1 = m_picture.Y1();
  const auto depth = [&](int32_t col) {
    int32_t fromTop = 0;
    for (int32_t y = y0; y <= y1 - 1 && image->GetPixel(col, y) == 0; ++y) ++fromTop;
    int32_t fromBottom = 0;
    for (int32_t y = y1 - 1; y >= y0 && image->GetPixel(col, y) == 0; --y) ++fromBottom;
    return std::max(fromTop, fromBottom);
  };
  const int32_t c = (x0 + x1) / 2;
  const auto reach = static_cast<int32_t>((x1 - x0) * 0.25);
  int32_t best = depth(c);
  int32_t answer = c;
  for (int32_t i = 0; i < reach; ++i) {
    const int32_t dr = depth(c + i);
    const int32_t dl = depth(c - i);
    // Only a deeper column replaces the answer, so ties go to the one nearer the middle, and to
    // the right one when both sides are equal.
    if (dl > std::max(best, dr))
      answer = c - i;
    else if (dr > best)
      answer = c + i;
    best = std::max({best, dr, dl});
  }
  return answer;
}

// Cuts the box at CutColumn and classifies both sides, each of which files its own items. The
// rectangle's left and top must be the position of the whole image, since the parts' boxes are
// added to them.
int COcrEngine::Split(const TOcrRect& rect) {
  const int32_t w = m_picture.X1() - m_picture.X0();
  const int32_t h = m_picture.Y1() - m_picture.Y0();
  if (h > 0 && static_cast<double>(w) / h < kOcrSplitMinAspect) return -1;
  const int32_t cut = CutColumn();
  // Trimming and normalising the left part move the box, so the edges the right part needs are
  // saved first.
  const int32_t y0 = m_picture.Y0(), x1 = m_picture.X1(), y1 = m_picture.Y1();
  // Reads the box at the time of the call, so it has to run after the trimming.
  const auto partRect = [&] {
    return TOcrRect{rect.left + m_picture.X0(), rect.top + m_picture.Y0(),
                    rect.left + m_picture.X1(), rect.top + m_picture.Y1()};
  };
  const auto prepare = [&] {
    m_picture.TrimBox();
    m_picture.Normalize();
    m_extractor.Prepare();
  };
  m_picture.SetX1(cut);
  prepare();
  const int left = ClassifyComponent(partRect(), 1);

  m_picture.SetX0(cut + 1);
  m_picture.SetY0(y0);
  m_picture.SetX1(x1);
  m_picture.SetY1(y1);
  m_picture.TrimBox();
  const int32_t partHeight = m_picture.Y1() - m_picture.Y0();
  // The height is the divisor of the aspect test below.
  if (partHeight <= 0) return -1;
  m_picture.Normalize();
  m_extractor.Prepare();
  const int32_t partWidth = m_picture.X1() - m_picture.X0();
  const int right = ClassifyComponent(
      partRect(), static_cast<double>(partWidth) / partHeight >= kOcrSplitAgainAspect ? 3 : 2);
  // The parts are already in the list; the return value only tells whether one of them was read.
  if (left >= 0) return left;
  return right;
}

// Blanks thin strokes that end near the region's top or bottom, since they may be remains of
// longer lines. For a region from 100 to 200 that means a bottom at 197 or below, or a top at 103
// or above, provided the stroke overlaps the region in height.
void COcrEngine::EndRegion(const TOcrRect& region) {
  m_region = region;
  if (region.bottom - region.top <= 0) return;
  for (TOcrItem& item : m_characters) {
    if (!item.Has(kOcrStrokeTexts)) continue;
    if (item.bottom <= region.top || item.top >= region.bottom) continue;
    if (item.bottom >= region.bottom - kOcrRegionBand || region.top + kOcrRegionBand >= item.top) {
      item.text = " ";
      item.state = TOcrItem::kInvalid;
    }
  }
}

// Line keys start at 1, so an item that no line took, with key 0, gets null here.
const TOcrLine* COcrEngine::LineOf(int32_t key) const {
  for (const auto& line : m_lines)
    if (line->Key() == key) return line.get();
  return nullptr;
}

// Gives each character, from left to right, to the nearest line that fits it, or else to the
// nearest line that IsNear accepts, or opens a new line. Then it rebuilds the character list line
// by line, as AssembleWords needs it.
void COcrEngine::AssignLines() {
  m_lines.clear();
  int32_t nextKey = 1;
  for (TOcrItem& item : m_characters) {
    item.lineKey = 0;
    TOcrLine* choice = nullptr;
    int32_t choiceDistance = kOcrNoLineDistance;
    int32_t choiceOverlap = 0;
    for (const auto& line : m_lines) {
      if (!line->Fits(item)) continue;
      const int32_t distance = item.left - line->Right();
      if (distance >= choiceDistance) continue;
      // Once a line ending in a real character is chosen, a nearer one cannot take over if it ends
      // in a blank, or in an "l" when the item is less than half that line's height.
      if (choice && choice->LastText() != " ") {
        const bool shortStroke =
            line->LastText() == "l" && 2 * item.H() < line->Bottom() - line->Top();
        if (line->LastText() == " " || shortStroke) continue;
      }
      const int32_t overlap = OcrLineOverlap(*line, item);
      // A nearer line must also overlap at least half as well: against 12 shared rows it needs 6.
      if (choice && 2 * overlap < choiceOverlap) continue;
      choice = line.get();
      choiceDistance = distance;
      choiceOverlap = overlap;
    }
    if (!choice) {
      for (const auto& line : m_lines) {
        if (!line->IsNear(item)) continue;
        const int32_t distance = item.left - line->Right();
        if (distance < choiceDistance) {
          choice = line.get();
          choiceDistance = distance;
        }
      }
    }
    if (choice) {
      choice->AddChar(item);
    } else if (item.IsValid() && item.text != " ") {
      m_lines.push_back(std::make_unique<TOcrLine>(nextKey++));
      m_lines.back()->Init(item);
    }
  }
  // Sorting moves only the owning pointers; the keys stored in the items still find their lines.
  std::stable_sort(m_lines.begin(), m_lines.end(), [](const auto& a, const auto& b) {
    return a->FirstBaselineY() < b->FirstBaselineY();
  });
  std::vector<TOcrItem> ordered;
  ordered.reserve(m_characters.size());
  int32_t order = kOcrFirstLineOrder;
  for (const auto& line : m_lines) {
    const std::size_t first = ordered.size();
    for (const TOcrItem& item : m_characters) {
      if (item.lineKey != line->Key()) continue;
      ordered.push_back(item);
      ordered.back().lineOrder = order;
    }
    // A line of dots and dashes only is no text.
    const bool readable =
        std::any_of(ordered.begin() + static_cast<std::ptrdiff_t>(first), ordered.end(),
                    [](const TOcrItem& item) { return OcrHasLetterOrDigit(item.text); });
    if (!readable)
      for (auto it = ordered.begin() + static_cast<std::ptrdiff_t>(first); it != ordered.end();
           ++it)
        it->state = TOcrItem::kInvalid;
    ++order;
  }
  m_characters = std::move(ordered);
}

// Trims the text only: the box and the alternative keep what the blanks brought, so the
// alternative can be longer than the text.
void COcrEngine::AddWord(TOcrItem word) {
  // Blank items at a word's ends are the gaps around it, not part of it.
  const std::size_t first = word.text.find_first_not_of(' ');
  if (first == std::string::npos) return;
  word.text = word.text.substr(first, word.text.find_last_not_of(' ') - first + 1);
  if (!TidyOcrWord(word.text)) return;
  m_words.push_back(std::move(word));
}

// Walks the characters in the order AssignLines left them and closes the current word when the
// line changes or the gap is too wide.
void COcrEngine::AssembleWords() {
  if (m_characters.empty()) return;
  TOcrItem word = m_characters.front();
  const TOcrLine* line = LineOf(word.lineKey);
  if (line) line->PostProcess(word);
  // The reader reads one character an item; an item of more is a sign read
  // whole (a trill's "tr"): a word of its own, whose box must not grow
  // over the unread ink beside it.
  bool wordIsSign = word.text.size() > 1;
  for (std::size_t i = 1; i < m_characters.size(); ++i) {
    TOcrItem item = m_characters[i];
    // A skipped item neither joins nor ends the word, so the next gap is measured across it.
    if (item.state == 0 || item.state == 2 || item.state == TOcrItem::kInvalid) continue;
    if (item.lineKey != word.lineKey || !line) {
      AddWord(std::move(word));
      word = std::move(item);
      wordIsSign = word.text.size() > 1;
      line = LineOf(word.lineKey);
      if (line) line->PostProcess(word);
      continue;
    }
    line->PostProcess(item);
    int32_t gap = std::max(0, item.left - word.right);
    // The hook of an "f" reaches over the next letter and makes the gap look too small; a mean
    // width of 20 adds 4.
    if (!word.text.empty() && word.text.back() == 'f') gap += line->MeanWidth() / 5;
    const int32_t high = line->GapHigh();
    const int32_t low = line->GapLow();
    const int32_t spread = high - low;
    // Means this close count as a single cluster, and the gap no longer splits anything. High 40
    // and low 37 are alike (3 < 4), high 8 and low 5 are not (3 against 2).
    const bool alike = spread < 3 || (high > 10 ? spread < 0.1 * high : spread < 0.25 * high);
    bool append = false;
    if (wordIsSign || item.text.size() > 1) {
      append = false;
    } else if (alike || gap < kOcrTightGap) {
      // Beyond a tight gap, dashes and underscores stand apart, so a hyphen or extender set off
      // from its syllable becomes its own word.
      append = true;
    } else if (item.text.starts_with('-') || item.text.starts_with('_') ||
               word.text.ends_with('-') || word.text.ends_with('_')) {
      append = false;
    } else {
      // True when the word's only "f" is its last letter: "of", but not "off".
      const bool lastIsFirstF = !word.text.empty() && word.text.find('f') == word.text.size() - 1;
      // Joins up to slightly past the middle between the means: with low 4 and high 20 a gap of 13
      // joins (7 >= 6) and 14 splits (6 < 7). After a first "f" the limit is also 0.7 of the high
      // mean: with low 14 and high 20 a gap of 17 would join, but splits there.
      append = gap <= high && std::abs(high - gap) >= std::abs(gap - low) - 3 &&
               !(lastIsFirstF && gap > 0.7 * high);
    }
    if (!append) {
      AddWord(std::move(word));
      word = std::move(item);
      wordIsSign = word.text.size() > 1;
      continue;
    }
    word.right = item.right;
    word.top = std::min(word.top, item.top);
    word.bottom = std::max(word.bottom, item.bottom);
    word.text += item.text;
    word.alternative += item.alternative;
    word.state = std::max(word.state, item.state);
    // The sum counts the slanted characters of the word.
    word.italic += item.italic;
  }
  AddWord(std::move(word));
}

// The steps depend on each other: words need the line keys and the gap means, and the grouping
// needs words of one line side by side, which the sort ensures.
void COcrEngine::Finish() {
  AssignLines();
  AssembleWords();
  std::stable_sort(m_words.begin(), m_words.end(), [](const TOcrItem& a, const TOcrItem& b) {
    return a.lineOrder != b.lineOrder ? a.lineOrder < b.lineOrder : a.left < b.left;
  });
  m_textLines.clear();
  for (TOcrItem& word : m_words) {
    if (m_textLines.empty() || m_textLines.back().words.front().lineKey != word.lineKey)
      m_textLines.push_back({TOcrRect{word.left, word.top, word.right, word.bottom}, {}});
    m_textLines.back().words.push_back(std::move(word));
  }
  // The words were moved into their lines, so only emptied shells are left here.
  m_words.clear();
}

// Takes a line key, not the line's order number. Keys exist once Finish has run, and an unknown
// one gives 0.
int32_t COcrEngine::GetLineHeight(int32_t key) const {
  const TOcrLine* line = LineOf(key);
  return line ? line->LineHeight() : 0;
}

// An unknown key gives -1 here, not 0.
int32_t COcrEngine::GetLineAnchorY(int32_t key) const {
  const TOcrLine* line = LineOf(key);
  return line ? line->AnchorY() : -1;
}
