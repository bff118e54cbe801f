#include "recognition/shapes/text_components.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <utility>

#include "recognition/shapes/bilevel_image.h"

namespace nv::recognition {
namespace {

// Below this area (w x h) a component is a speck of dirt, not a character
// or a part of one: 3 x 3 stays, 2 x 4 goes.
constexpr int32_t kComponentMinArea = 9;
// The reader reads nothing lower than this as a character (only dots and
// dashes are lower).
constexpr int32_t kComponentLetterHeight = 8;
// How far down from the topmost component the tops and bottoms that give a
// line's height are taken, and how many of them at most.
constexpr int32_t kLineTopBand = 8;
constexpr size_t kLineTopSample = 100;
// More tops than this: the measured bottom is the baseline; fewer: the
// measured height is evened with the region's median height.
constexpr size_t kLineTrustedSample = 7;
// A stem more than this many times as tall as wide is a note's stem or a
// rule, not the body of an i.
constexpr int32_t kStemMaxSlenderness = 6;

struct TCompPixel {
  int32_t x;
  int32_t y;
};

// The middle element, or the mean of the two middle ones for an even count.
int32_t ComponentMedian(std::vector<int32_t> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median over the components tall enough to be read as characters,
// or over all when none is: on a worn page the specks of dirt larger than
// the speck limit outnumber the letters, and a median of their size would
// keep every i from its dot.
int32_t ComponentMedianOf(const std::vector<TComponent>& components, int32_t TComponent::*field) {
  std::vector<int32_t> letters, all;
  letters.reserve(components.size());
  all.reserve(components.size());
  for (const TComponent& c : components) {
    all.push_back(c.*field);
    if (c.h >= kComponentLetterHeight) letters.push_back(c.*field);
  }
  return ComponentMedian(std::move(letters.empty() ? all : letters));
}

// Both pieces' pixels in one image of their union box.
void JoinComponents(TComponent& p, const TComponent& q) {
  const int32_t left = std::min(p.x, q.x);
  const int32_t top = std::min(p.y, q.y);
  const int32_t right = std::max(p.Right(), q.Right());
  const int32_t bottom = std::max(p.Bottom(), q.Bottom());
  auto image = std::make_shared<CImage>(right - left + 1, bottom - top + 1);
  image->Fill(1);
  for (const TComponent* piece : {static_cast<const TComponent*>(&p), &q}) {
    for (int32_t j = 0; j < piece->h; ++j)
      for (int32_t i = 0; i < piece->w; ++i)
        if (piece->image->GetPixel(i, j) == 0)
          image->SetPixel(piece->x - left + i, piece->y - top + j, 0);
  }
  p.x = left;
  p.y = top;
  p.w = right - left + 1;
  p.h = bottom - top + 1;
  p.image = std::move(image);
  p.pixels += q.pixels;
}

// The height a pair is judged by: the region's median height, or the stem's
// own height for the dot over an i or j taller than the region's text (a
// title over smaller lines), whose union with its dot would otherwise pass
// twice the median and keep the two apart. The stem must be narrow and no
// hairline, and the dot small and wholly above it, so that a letter under
// a large one or a mark over a note's stem is judged as before.
int32_t MergeHeight(const TComponent& p, const TComponent& q, int32_t medianHeight) {
  const TComponent& stem = p.y <= q.y ? q : p;
  const TComponent& dot = p.y <= q.y ? p : q;
  const bool stemLike =
      stem.h > medianHeight && 2 * stem.w <= stem.h && kStemMaxSlenderness * stem.w >= stem.h;
  const bool dotLike = 2 * dot.w <= stem.h && 2 * dot.h <= stem.h && dot.Bottom() < stem.y;
  return stemLike && dotLike ? stem.h : medianHeight;
}

}  // namespace

std::vector<TComponent> ExtractConnectedComponents(CImage& image) {
  std::vector<TComponent> result;
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  std::deque<TCompPixel> queue;
  std::vector<TCompPixel> pixels;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = image.GetRow(y);
    for (int32_t x = 0; x < width; ++x) {
      // A byte without ink starts no component: its eight pixels go at once.
      if ((x & 7) == 0 && row[x >> 3] == 0) {
        x += 7;
        continue;
      }
      if (image.GetPixel(x, y) == 0) continue;
      image.SetPixel(x, y, 0);
      int32_t left = x, top = y, right = x, bottom = y;
      pixels.clear();
      queue.push_back({x, y});
      while (!queue.empty()) {
        const TCompPixel at = queue.front();
        queue.pop_front();
        pixels.push_back(at);
        for (int32_t ny = std::max(at.y - 1, 0); ny <= std::min(at.y + 1, height - 1); ++ny) {
          for (int32_t nx = std::max(at.x - 1, 0); nx <= std::min(at.x + 1, width - 1); ++nx) {
            if (image.GetPixel(nx, ny) == 0) continue;
            image.SetPixel(nx, ny, 0);
            left = std::min(left, nx);
            right = std::max(right, nx);
            top = std::min(top, ny);
            bottom = std::max(bottom, ny);
            queue.push_back({nx, ny});
          }
        }
      }
      TComponent component;
      component.x = left;
      component.y = top;
      component.w = right - left + 1;
      component.h = bottom - top + 1;
      component.image = std::make_shared<CImage>(component.w, component.h);
      component.image->Fill(1);
      for (const TCompPixel& p : pixels) component.image->SetPixel(p.x - left, p.y - top, 0);
      component.pixels = static_cast<int32_t>(pixels.size());
      result.push_back(std::move(component));
    }
  }
  return result;
}

TComponentSet::TComponentSet() = default;
TComponentSet::~TComponentSet() = default;

void TComponentSet::SetImage(std::unique_ptr<CImage> image) {
  m_image = std::move(image);
}

void TComponentSet::Build() {
  m_components.clear();
  m_lines.clear();
  if (m_image == nullptr) return;
  m_components = ExtractConnectedComponents(*m_image);
  std::erase_if(m_components, [](const TComponent& c) { return c.w * c.h < kComponentMinArea; });
  if (m_components.empty()) return;
  Merge(ComponentMedianOf(m_components, &TComponent::w),
        ComponentMedianOf(m_components, &TComponent::h));
  const int32_t height = ComponentMedianOf(m_components, &TComponent::h);
  while (auto line = ExtractLine(height)) m_lines.push_back(std::move(line));
}

void TComponentSet::Merge(int32_t medianWidth, int32_t medianHeight) {
  std::stable_sort(m_components.begin(), m_components.end(),
                   [](const TComponent& a, const TComponent& b) { return a.y < b.y; });
  for (size_t i = 0; i < m_components.size(); ++i) {
    TComponent& p = m_components[i];
    for (size_t j = i + 1;
         j < m_components.size() && m_components[j].y - p.y <= 2 * medianHeight;) {
      const TComponent& q = m_components[j];
      // A stroke across half the region (the edge of a staff line cut by
      // it, with the stems it holds) is no piece of a letter: joined, it
      // would carry a sign standing over the staff off as page-wide ink.
      if (2 * std::max(p.w, q.w) >= m_image->Width()) {
        ++j;
        continue;
      }
      const int32_t mh = MergeHeight(p, q, medianHeight);
      const int32_t unionHeight = std::max(p.Bottom(), q.Bottom()) - std::min(p.y, q.y) + 1;
      const bool nearInHeight = unionHeight < mh || std::abs(p.y - q.y) <= mh / 2 ||
                                std::abs(p.Bottom() - q.Bottom()) <= mh / 2 ||
                                std::abs(p.Bottom() - q.y) <= mh / 2 ||
                                std::abs(p.y - q.Bottom()) <= mh / 2;
      const int32_t overlap = std::max(0, std::min(p.Right(), q.Right()) - std::max(p.x, q.x) + 1);
      const int32_t narrower = std::min(p.w, q.w);
      const bool candidate = unionHeight < 2 * mh && nearInHeight && overlap * 100 / narrower >= 50;
      bool merge = false;
      if (candidate) {
        merge = unionHeight <= 3 * mh / 2;
        if (!merge) {
          // A tall pair joins only when the piece that would be added is
          // not a small mark of its own (a full stop under a letter).
          const TComponent& added = p.Bottom() >= q.y ? p : q;
          merge = medianWidth < 3 * added.w || mh < 3 * added.h;
        }
      }
      if (!merge) {
        ++j;
        continue;
      }
      JoinComponents(p, q);
      m_components.erase(m_components.begin() + static_cast<std::ptrdiff_t>(j));
      j = i + 1;
    }
  }
}

std::unique_ptr<TComponentLine> TComponentSet::ExtractLine(int32_t height) {
  if (m_components.empty()) return nullptr;
  int32_t topmost = m_components.front().y;
  for (const TComponent& c : m_components) topmost = std::min(topmost, c.y);
  double topSum = 0, bottomSum = 0;
  size_t n = 0;
  for (const TComponent& c : m_components) {
    if (n == kLineTopSample) break;
    if (c.y >= topmost + kLineTopBand) continue;
    topSum += c.y;
    bottomSum += c.Bottom();
    ++n;
  }
  const double meanTop = topSum / static_cast<double>(n);
  const double meanBottom = bottomSum / static_cast<double>(n);
  auto lineHeight = static_cast<int32_t>(std::trunc(meanBottom - meanTop + 0.5));
  double baseline = meanBottom;
  if (n <= kLineTrustedSample) {
    lineHeight = (height + lineHeight) / 2;
    baseline = meanTop + lineHeight;
  }
  const auto baselineRow = static_cast<int32_t>(std::trunc(baseline + 0.5));

  auto leftmost = [this](auto qualifies) {
    auto best = m_components.end();
    for (auto it = m_components.begin(); it != m_components.end(); ++it)
      if (qualifies(*it) && (best == m_components.end() || it->x < best->x)) best = it;
    return best;
  };
  auto seed = leftmost([&](const TComponent& c) { return c.CentreY() <= baselineRow; });
  if (seed == m_components.end()) return nullptr;

  auto line = std::make_unique<TComponentLine>();
  line->set = this;
  int32_t centre = static_cast<int32_t>(std::trunc((meanBottom + meanTop + 1) * 0.5));
  int32_t from = seed->x;
  line->components.push_back(std::move(*seed));
  m_components.erase(seed);
  for (;;) {
    auto next = leftmost([&](const TComponent& c) {
      return c.CentreY() - centre < 3 * lineHeight / 4 && c.x >= from;
    });
    if (next == m_components.end()) break;
    from = next->x;
    if (next->w > 5 || next->h > lineHeight / 2) centre = (next->CentreY() + 3 * centre) / 4;
    line->components.push_back(std::move(*next));
    m_components.erase(next);
  }
  return line;
}

}  // namespace nv::recognition
