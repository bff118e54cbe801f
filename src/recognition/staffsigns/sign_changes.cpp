// Sign changes at a barline: the naturals that cancel the key in effect,
// followed position by position along the clef's row, and the rules that
// weigh naturals and a new key against the key in effect.
#include "recognition/staffsigns/sign_changes.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/control/recog_engine.h"
#include "recognition/staffsigns/accidental_matcher.h"
#include "recognition/staffsigns/key_signature_search.h"

using namespace nv::recognition;

namespace {

int TypeOf(int key) {
  return key > 0 ? key & (kKeySharps | kKeyFlats) : 0;
}
int CountOf(int key) {
  return key > 0 ? key & 0xff : 0;
}

// A stroke of a column profile: its columns and the threshold it ended on.
struct TStroke {
  int first = -1, end = -1, threshold = 0;
};

// The first stretch from `from` above `least`, the threshold following three
// quarters of the running counts.
TStroke NextStroke(const TRunProfile& p, int from, int least) {
  TStroke stroke;
  int i = std::max(from, 0);
  while (i < p.Size() && p[i] <= least) ++i;
  if (i >= p.Size()) return stroke;
  stroke.first = i;
  int threshold = least;
  while (i < p.Size() && p[i] > threshold) {
    threshold = std::max(threshold, 3 * p[i] / 4);
    ++i;
  }
  stroke.end = i;
  stroke.threshold = threshold;
  return stroke;
}

}  // namespace

namespace nv::recognition {

int AcceptKeyChange(int k, int g, int p, const std::function<int()>& naturalsAfter) {
  if (p < 0) p = 0;
  if (k == 0 && g == 0) return 0;
  if (g == 0) {
    if (p == 0 || TypeOf(k) == TypeOf(p)) {
      if (CountOf(k) > CountOf(p)) return k;
      if (CountOf(k) == CountOf(p) || !naturalsAfter) return 0;
      g = naturalsAfter();
      if (g == 0) return 0;
    } else {
      return 0;
    }
  }
  // Naturals: replacing the key by one of the other type cancels all of
  // it; a key of the same type, or naturals alone, cancel part of it.
  if (k > 0 && TypeOf(k) != TypeOf(p)) {
    if (g != CountOf(p)) return 0;
  } else if (g > CountOf(p)) {
    return 0;
  }
  return k > 0 ? k : -g;
}

}  // namespace nv::recognition

bool CSignChangeSearch::FindNatural(int code, int from, int reach, TShortRect* box) const {
  int32_t lines[6] = {from};
  TStaveTableRef::GetStaffLinesAt(lines, m_stave);
  const int H = lines[5] - lines[1], u = m_engine.Unit(), S = m_stave.lineInk;
  if (H <= 0) return false;
  const int y = StaffPositionY(code, lines + 1);
  const int grow = H / 2 - (H + 8) / 16;
  TShortRect band;
  band.Set(from + 1, std::max(0, y - grow), std::min<int>(from + 1 + H / 2, m_engine.Width()),
           std::min<int>(y + grow, m_engine.Height()));
  if (band.IsEmpty()) return false;
  const TRunProfile p = ColumnProfileOf(m_engine.RunImage(), band);
  const TStroke a = NextStroke(p, 0, H / 4);
  if (a.first < 0 || a.first >= reach) return false;
  const TStroke b =
      NextStroke(p, a.end + u / 2, std::max(H / 4, a.threshold - (a.threshold + 4) / 8));
  if (b.first < 0 || b.first - a.end >= H / 4) return false;
  if (a.end - a.first >= a.threshold || b.end - b.first >= b.threshold) return false;
  // The rows each stroke covers: its runs through the natural's middle row
  // (the staff lines it crosses would fill a row profile), followed up and
  // down across the stroke's columns and a few beside them: a stroke of a
  // turned page that was levelled still leans, and no single column holds
  // all of it.
  const auto rows = [&](const TStroke& s, int* top, int* bottom) {
    const CRunImage& image = m_engine.RunImage();
    const int lean = std::max(1, m_engine.Unit() / 2);
    const int first = std::max(0, band.left + s.first - lean),
              end = std::min(m_engine.Width(), band.left + s.end + lean);
    const auto blackAt = [&](int x, int row, int* runStart, int* runEnd) {
      *runStart = row;
      return row >= 0 && row < m_engine.Height() && !image.GetColumnRunAt(x, runStart, runEnd);
    };
    int t = y, b = y;
    for (int x = first; x < end; ++x) {
      int runStart = 0, runEnd = 0;
      if (blackAt(x, y, &runStart, &runEnd)) t = std::min(t, runStart), b = std::max(b, runEnd);
    }
    if (b == y) return false;
    for (bool grew = true; grew;) {
      grew = false;
      for (int x = first; x < end; ++x) {
        int runStart = 0, runEnd = 0;
        if (blackAt(x, t - 1, &runStart, &runEnd) && runStart < t) t = runStart, grew = true;
        if (blackAt(x, b, &runStart, &runEnd) && runEnd > b) b = runEnd, grew = true;
      }
    }
    *top = t;
    *bottom = b;
    return true;
  };
  int at = 0, ab = 0, bt = 0, bb = 0;
  if (!rows(a, &at, &ab) || !rows(b, &bt, &bb)) return false;
  const int overlap = ab - bt;
  if (overlap <= H / 4 || overlap >= H / 2 + S / 2) return false;
  if (bt - at < u || bb - ab < u) return false;
  if ((bb - at) - 2 * u <= overlap) return false;
  box->Set(band.left + a.first, at, band.left + b.end, bb);
  return true;
}

int CSignChangeSearch::FindCancellingNaturals(int clef, int key, TShortRect* entry) const {
  const TKeyRows* rows = KeyRowsOfClef(clef);
  const int b = CountOf(key);
  const int middle = (entry->left + entry->right) / 2;
  const auto fail = [&] {
    entry->left = entry->right = static_cast<int16_t>(middle);
    return 0;
  };
  if (!rows || b == 0) return fail();
  const auto& row = (key & kKeySharps) ? rows->sharps : rows->flats;
  int32_t lines[6] = {entry->right};
  TStaveTableRef::GetStaffLinesAt(lines, m_stave);
  const int H = lines[5] - lines[1];
  // The first natural cancels one of the key's positions.
  TShortRect box;
  int d = -1;
  for (int i = 0; i < b && d < 0; ++i)
    if (FindNatural(row[static_cast<size_t>(i)], entry->right, H / 2, &box)) d = i;
  if (d < 0) return fail();
  int found = 1;
  for (int i = d + 1; i < b; ++i) {
    TShortRect next;
    if (!FindNatural(row[static_cast<size_t>(i)], box.right, H / 2, &next)) break;
    box.Set(std::min(box.left, next.left), std::min(box.top, next.top), next.right,
            std::max(box.bottom, next.bottom));
    ++found;
  }
  if (b - d >= 2 * found) return fail();
  *entry = box;
  return b - d;
}
