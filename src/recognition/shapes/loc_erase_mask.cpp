/*
 * Whitens rectangles, spans and sloped bands in a caller-owned one-bit bitmap while sparing short
 * boxes laid along the staff lines, and can paint those boxes back as ink. Begin must come first:
 * it fixes the row layout, keeps a pointer to the buffer and builds the boxes. AddRect and AddSpan
 * gather the boxes in reach into m_nearPieces, and WhitenRun then cuts them out of each row;
 * AddSlopedBand goes through AddSpan. The run image does not follow these edits until ReencodeRuns
 * is called.
 */
#include "recognition/shapes/loc_erase_mask.h"

#include <algorithm>
#include <new>

#include "recognition/control/stave_table.h"

using namespace nv::recognition;

namespace {

// Sets (white) or clears (ink) the bits of [x0, x1) in one stored row:
// a partial first byte, whole bytes, a partial last byte.
void PaintBits(uint8_t* row, int x0, int x1, bool white) {
  if (x0 >= x1) return;
  const int firstByte = x0 >> 3, lastByte = (x1 - 1) >> 3;
  const auto paint = [white](uint8_t& byte, uint8_t mask) {
    byte = white ? byte | mask : byte & ~mask;
  };
  // The top bit of a byte is its leftmost pixel. For x0 = 10 and x1 = 13 the masks are 0x3f and
  // 0xf8, which combine to 0x38, pixels 10 to 12.
  const auto bitsFrom = [](int x) { return static_cast<uint8_t>(0xffu >> (x & 7)); };
  const auto bitsBefore = [](int x) {
    return static_cast<uint8_t>(~(0xffu >> (((x - 1) & 7) + 1)));
  };
  if (firstByte == lastByte) {
    paint(row[firstByte], static_cast<uint8_t>(bitsFrom(x0) & bitsBefore(x1)));
    return;
  }
  paint(row[firstByte], bitsFrom(x0));
  std::fill(row + firstByte + 1, row + lastByte, white ? uint8_t{0xff} : uint8_t{0});
  paint(row[lastByte], bitsBefore(x1));
}

// The x where a sloped edge crosses row y, measured from its higher end;
// false when the row is outside the edge's height or the edge is level.
bool EdgeCrossing(int y, int xA, int yA, int xB, int yB, int& x) {
  // A level edge would divide by zero below. Both end rows count as inside: from (0, 10) to (10,
  // 15), row 12 crosses at 0 + 2 * 10 / 5 = 4.
  if (yA == yB) return false;
  const int d = xB - xA;
  if (yA < yB) {
    if (y < yA || y > yB) return false;
    x = xA + (y - yA) * d / (yB - yA);
  } else {
    if (y < yB || y > yA) return false;
    x = xB - (y - yB) * d / (yA - yB);
  }
  return true;
}

}  // namespace

void CLocEraseMask::Begin(std::vector<uint8_t>& pixels, const TPageBitmapInfo& info,
                          const TStaveTable& staves, int n) {
  Release();
  m_active = 1;
  m_unprotected = 0;
  m_pixels = &pixels;
  m_info = info;
  // Rows are padded to a multiple of four bytes: a width of 33 gives 64 >> 3 = 8.
  m_info.bytesPerRow = static_cast<uint16_t>(((info.width + 31) >> 3) & 0xfffc);
  m_info.imageBytes = static_cast<uint32_t>(m_info.bytesPerRow) * info.height;
  m_info.blackIsZero = 1;
  m_stride = m_info.bytesPerRow;
  m_height = info.height;
  if (pixels.size() < m_info.imageBytes) pixels.resize(m_info.imageBytes, 0xff);

  const int g = 1 << n;
  size_t count = 0;
  for (int s = 0; s < staves.count && s < kMaxStaves; ++s)
    count += static_cast<size_t>(g) *
             static_cast<size_t>(std::max(staves.records[s].sampleCount - 1, 0)) * kStaffLines;
  try {
    // The loop below stops at this count, so filling m_pieces needs no further allocation outside
    // the try.
    m_pieces.reserve(count);
  } catch (const std::bad_alloc&) {
    // Erasing still works; nothing is protected or drawn again.
    count = 0;
  }
  int step = 65535;
  std::vector<int> xs(static_cast<size_t>(g) + 1), ys(static_cast<size_t>(g) + 1);
  for (int s = 0; s < staves.count && s < kMaxStaves && count > 0; ++s) {
    const TStaveRecord& stave = staves.records[s];
    const int m = static_cast<int16_t>(stave.lineInk) / 10;
    const int samples = std::min(stave.sampleCount, kMaxSamples);
    for (int line = 0; line < kStaffLines; ++line) {
      for (int k = 0; k + 1 < samples; ++k) {
        xs[0] = stave.samples[k].x;
        xs[static_cast<size_t>(g)] = stave.samples[k + 1].x;
        ys[0] = stave.samples[k].y[line];
        ys[static_cast<size_t>(g)] = stave.samples[k + 1].y[line];
        // Repeated halving between the two samples.
        for (int level = 1; level <= n; ++level) {
          const int w = g >> level;
          // Each level reads neighbours set by earlier ones. With n = 2, index 2 is filled first,
          // then 1 and 3: ends 0 and 10 give 0, 2, 5, 7, 10.
          for (int p = w; p < g; p += 2 * w) {
            xs[static_cast<size_t>(p)] =
                (xs[static_cast<size_t>(p - w)] + xs[static_cast<size_t>(p + w)]) >> 1;
            ys[static_cast<size_t>(p)] =
                (ys[static_cast<size_t>(p - w)] + ys[static_cast<size_t>(p + w)]) >> 1;
          }
        }
        for (int q = 0; q < g && m_pieces.size() < count; ++q) {
          const auto i = static_cast<size_t>(q);
          // The box covers the rows of both ends, widened by m: y values 100 and 102 with m = 3
          // protect rows 97 to 105.
          m_pieces.emplace_back(xs[i], std::min(ys[i], ys[i + 1]) - m, xs[i + 1],
                                std::max(ys[i], ys[i + 1]) + m);
          step = std::min(step, xs[i + 1] - xs[i]);
        }
      }
    }
  }
  // WhitenRun tests only the two ends of a stretch, so a stretch must be too short for a piece to
  // lie strictly inside it. A narrowest piece of 8 columns gives stretches of 6.
  m_step = std::max(step - 2, 1);
}

void CLocEraseMask::AddRect(const CRect& rect) {
  if (!m_active || rect.right - rect.left <= 0) return;
  // Only the pieces reaching into the rectangle's columns can shorten one
  // of its stretches: a stretch pushed beyond them is empty already.
  m_nearPieces.clear();
  // When unprotected, the list stays empty, which makes WhitenRun paint the whole run.
  if (!m_unprotected)
    for (const CRect& piece : m_pieces)
      if (piece.left < rect.right && piece.right > rect.left && piece.bottom >= rect.top &&
          piece.top < rect.bottom)
        m_nearPieces.push_back(&piece);
  for (int y = rect.top; y < rect.bottom; ++y) WhitenRun(y, rect.left, rect.right);
}

void CLocEraseMask::AddSpan(int y, int x0, int x1) {
  if (!m_active) return;
  m_nearPieces.clear();
  if (!m_unprotected)
    for (const CRect& piece : m_pieces)
      if (piece.left < x1 && piece.right > x0 && piece.top <= y && piece.bottom >= y)
        m_nearPieces.push_back(&piece);
  WhitenRun(y, x0, x1);
}

void CLocEraseMask::WhitenRun(int y, int x0, int x1) {
  if (y < 0 || y >= m_height || x1 < 0 || x0 >= m_info.width) return;
  x0 = std::max(x0, 0);
  x1 = std::min<int>(x1, m_info.width);
  // Rows are stored bottom-up: with a height of 100, row 0 is stored row 99.
  uint8_t* row =
      m_pixels->data() + static_cast<size_t>(m_height - y - 1) * static_cast<size_t>(m_stride);
  if (m_unprotected || m_nearPieces.empty()) {
    PaintBits(row, x0, x1, true);
    return;
  }
  for (int c = x0; c < x1; c += m_step) {
    int start = c, end = std::min(c + m_step, x1);
    for (const CRect* piece : m_nearPieces) {
      if (piece->top > y || piece->bottom < y) continue;
      // For a stretch from 10 to 16, a piece over 4 to 12 moves start to 12 and one over 14 to 22
      // moves end to 14. A piece covering both ends drives start past end, so nothing is painted.
      if (start >= piece->left && start < piece->right) start = piece->right;
      if (end > piece->left && end <= piece->right) end = piece->left;
    }
    if (start < end) PaintBits(row, start, end, true);
  }
}

void CLocEraseMask::AddSlopedBand(int xA, int topA, int bottomA, int xB, int topB, int bottomB) {
  if (!m_active || xB <= xA) return;
  for (int y = std::min(topA, topB); y < std::max(bottomA, bottomB); ++y) {
    int start = xA, end = xB, x = 0;
    // Below the top edge: left of it where it falls to the right, right of
    // it where it rises; above the bottom edge likewise. Rows past an
    // edge's lower end are not limited by it.
    if (EdgeCrossing(y, xA, topA, xB, topB, x)) {
      if (topA < topB)
        end = std::min(end, x);
      else
        start = std::max(start, x);
    }
    if (EdgeCrossing(y, xA, bottomA, xB, bottomB, x)) {
      if (bottomA < bottomB)
        start = std::max(start, x);
      else
        end = std::min(end, x);
    }
    start = std::clamp(start, xA, xB);
    end = std::clamp(end, xA, xB);
    // Each row needs its own search for nearby pieces, which AddSpan does.
    if (start < end) AddSpan(y, start, end);
  }
}

// Paints ink over each whole piece, whether or not it was whitened. The pieces are kept, so it can
// be called again after more erasing.
void CLocEraseMask::EraseAll() {
  if (!m_active) return;
  for (const CRect& piece : m_pieces) {
    const int x0 = std::max(piece.left, 0), x1 = std::min<int>(piece.right, m_info.width);
    if (x0 >= x1) continue;
    for (int y = std::max(piece.top, 0); y <= piece.bottom && y < m_height; ++y)
      PaintBits(
          m_pixels->data() + static_cast<size_t>(m_height - y - 1) * static_cast<size_t>(m_stride),
          x0, x1, false);
  }
}

bool CLocEraseMask::ReencodeRuns() {
  if (!m_active) return false;
  return m_runImage.EncodeRuns(m_info, m_pixels->data());
}

std::vector<uint8_t> CLocEraseMask::CopyBitmap() const {
  return m_pixels ? *m_pixels : std::vector<uint8_t>();
}

// Only the contents change places: m_pixels still points at the caller's vector, and later
// painting expects the new contents to have the row layout set in Begin.
void CLocEraseMask::SwapBitmap(std::vector<uint8_t>& other) {
  if (m_pixels) m_pixels->swap(other);
}

void CLocEraseMask::Release() {
  m_pieces.clear();
  m_pieces.shrink_to_fit();
  // These pointers refer into m_pieces, so both lists must be emptied together.
  m_nearPieces.clear();
  m_active = 0;
}
