#include "recognition/freesymbols/arche_info.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/control/run_image.h"
#include "recognition/control/score_builder.h"
#include "recognition/freesymbols/page_localizer.h"

using nv::recognition::kArcCrescendo;
using nv::recognition::kArcDecrescendo;

namespace {

int64_t ArcheArea(const CRect& r) {
  return r.IsRectEmpty() ? 0 : static_cast<int64_t>(r.Width()) * r.Height();
}

}  // namespace

bool CArcheInfo::IsHairpin() const {
  return kind == kArcCrescendo || kind == kArcDecrescendo;
}

bool CArcheInfo::IsSame(const CArcheInfo& other) const {
  return middle == other.middle && kind == other.kind && stave == other.stave;
}

void CArcheInfo::UpdateBoundingRect() {
  bounds.left = leftEnd.x;
  bounds.right = rightEnd.x;
  if (bulgeDown) {
    bounds.top = std::min(leftEnd.y, rightEnd.y);
    bounds.bottom = middle.bottom;
  } else {
    bounds.top = middle.top;
    bounds.bottom = std::max(leftEnd.y, rightEnd.y);
  }
}

bool CArcheInfo::HasLeftArm() const {
  return leftEnd.x < middle.left - 1;
}

bool CArcheInfo::HasRightArm() const {
  return rightEnd.x > middle.right;
}

bool CArcheInfo::MergeInto(CArcheInfo& found) const {
  CRect common;
  if (!common.IntersectRect(bounds, found.bounds)) return false;
  if (leftEnd == found.leftEnd || rightEnd == found.rightEnd) return true;
  if (!HasLeftArm() || !HasRightArm()) return true;
  const int64_t overlap = ArcheArea(common);
  const bool crossing = bulgeDown != found.bulgeDown &&
                        (2 * overlap > ArcheArea(bounds) || 2 * overlap > ArcheArea(found.bounds));
  if (crossing) {
    // Two traces of one curve from either side: the larger one stays.
    if (ArcheArea(bounds) > ArcheArea(found.bounds)) found = *this;
    return true;
  }
  if (!found.HasLeftArm() || !found.HasRightArm()) {
    found = *this;
    return true;
  }
  const double height = found.middle.Height();
  if (std::abs(middle.CenterPoint().y - found.middle.CenterPoint().y) >= 0.2 * height) return false;
  // The next piece of the same curve, right beside the found middle.
  if (middle.left > found.middle.right && middle.left - found.middle.right < 0.3 * height) {
    found.middle.right = middle.right;
    found.rightEnd = rightEnd;
  } else if (middle.right < found.middle.left && found.middle.left - middle.right < 0.3 * height) {
    found.middle.left = middle.left;
    found.leftEnd = leftEnd;
  } else {
    return false;
  }
  found.UpdateBoundingRect();
  return true;
}

double CArcheInfo::ArmFill() const {
  const int armL = std::max(middle.left - leftEnd.x, 0),
            armR = std::max(rightEnd.x - middle.right, 0);
  if (armL + armR >= middle.Width() || !m_image) return 0;
  const auto fill = [&](int left, int right, int endY) {
    const int top = std::min(endY, static_cast<int>(middle.top)),
              bottom = std::max(endY, static_cast<int>(middle.bottom)) + 1;
    if (right <= left) return 1.0;
    const TRunProfile profile = ColumnProfileOf(*m_image, left, top, right, bottom);
    int black = 0;
    for (int i = 0; i < profile.Size(); ++i) black += profile[i];
    return static_cast<double>(black) / (static_cast<double>(right - left) * (bottom - top));
  };
  return (fill(leftEnd.x, middle.left, leftEnd.y) +
          fill(middle.right, rightEnd.x + 1, rightEnd.y)) /
         2;
}

bool CArcheInfo::IsCutAtLineEnd(int noteheadWidth, int lineRight) const {
  return LeftArmWidth() > 0 && rightEnd.x >= lineRight - noteheadWidth / 2;
}

bool CArcheInfo::IsShallowHalf(int noteheadWidth, int lineRight) const {
  const int nw = noteheadWidth;
  const int armL = LeftArmWidth();
  const int armR = RightArmWidth();
  if ((armL > 0) == (armR > 0)) return false;
  // A slur across a line break is drawn in two halves, the first running
  // out flat at the end of its line: there the curve is cut, not turned,
  // and the half has one arm however gently it rises. The second half, cut
  // at its line's start, still has to rise as an arm does: found without
  // the first (flatter ones are refused as lines), it would slur from the
  // line's first chord.
  if (IsCutAtLineEnd(nw, lineRight)) return false;
  const CPoint end = armL > 0 ? leftEnd : rightEnd;
  const int width = std::max(armL, armR);
  const int rise = std::min(std::abs(end.y - middle.top), std::abs(end.y - middle.bottom));
  const double slope = static_cast<double>(rise) / width;
  return (width < nw && slope < 0.75) || slope < 0.4;
}

bool CArcheInfo::IsNoOuterShape(int noteheadWidth, int cutSize, int lineRight) const {
  const int nw = noteheadWidth;
  // The first half of a slur cut by the line break is a piece of one curve
  // drawn across both lines: its line shows the start and a long, nearly
  // straight stretch to the cut, as flat as a line with a hook and its arms
  // as level. Only the rise at its start tells it from one.
  const bool cut = IsCutAtLineEnd(nw, lineRight);
  if (!cut && bounds.Width() > 10 * nw && bounds.Height() <= 1.2 * cutSize) return true;
  const int armL = LeftArmWidth();
  const int armR = RightArmWidth();
  // A flat arm: a line running on at the middle's height.
  const auto flat = [&](int arm, CPoint end) {
    return arm > 2 * nw && std::abs(end.y - middle.top) < cutSize &&
           std::abs(end.y - middle.bottom) < cutSize;
  };
  if (!cut && (flat(armL, leftEnd) || flat(armR, rightEnd))) return true;
  if (middle.Width() > 3 * nw && armL + armR < nw) return true;
  if (m_localizer) {
    CRect frame = middle;
    if (m_localizer->IsOnGuitarFrame(frame)) return true;
  }
  return ArmFill() > 0.9;
}

int32_t CArcheInfo::LineAt(const CPoint line[2], int32_t x) {
  if (line[1].x == line[0].x) return line[0].y;
  return line[0].y + (line[1].y - line[0].y) * (x - line[0].x) / (line[1].x - line[0].x);
}

bool CArcheInfo::CheckCrescendoBody(int noteheadWidth, int cutSize) const {
  return CheckBody(noteheadWidth, cutSize, true);
}

bool CArcheInfo::CheckDecrescendoBody(int noteheadWidth, int cutSize) const {
  return CheckBody(noteheadWidth, cutSize, false);
}

bool CArcheInfo::CheckBody(int noteheadWidth, int cutSize, bool crescendo) const {
  const int left = middle.left, right = middle.right;
  const auto upper = [&](int x) { return crescendo ? LineAAt(x) : LineBAt(x); };
  const auto lower = [&](int x) { return crescendo ? LineBAt(x) : LineAAt(x); };
  const bool wide = right - left > 3 * noteheadWidth;
  // From the open end towards the apex: columns black between the legs,
  // and columns whose white leaks past a leg, both count against it.
  int blackRun = 0, openRun = 0, blackTotal = 0, openTotal = 0;
  bool seen = false;
  const int step = crescendo ? -1 : 1;
  int stop = crescendo ? left : right;
  for (int x = crescendo ? right : left; crescendo ? x >= left : x <= right; x += step) {
    const int u = upper(x), d = lower(x);
    int s = (u + d) / 2, e = 0;
    const bool white = m_image->GetColumnRunAt(x, &s, &e);
    if (!white && wide && seen && 3 * (d - u) <= 2 * cutSize) {
      stop = x;
      break;
    }
    if (!white) {
      openTotal += openRun, openRun = 0;
      if (++blackRun > noteheadWidth) return false;
    } else {
      blackTotal += blackRun, blackRun = 0;
      if (s >= u - cutSize / 2 && e - 1 <= d + cutSize / 2)
        seen = true;
      else if (++openRun > noteheadWidth)
        return false;
    }
  }
  const int span = crescendo ? right - stop : stop - left;
  const int bad = blackTotal + openTotal + blackRun + openRun;
  if (span > 0 && static_cast<double>(bad) / span > (crescendo ? 0.45 : 0.25)) return false;
  // Where the legs meet: near the apex, not half way along.
  int meet = stop;
  while (meet != (crescendo ? left : right) && upper(meet) <= lower(meet) - 1) meet += step;
  if (crescendo) return meet - left <= 0.25 * (right - left);
  return right - meet <= 0.35 * (right - left);
}

bool CArcheInfo::Export(CScoreBuilder& builder, int slot, bool slurAllowed) {
  if (!builder.SeekStaffByIndex(slot, stave)) return false;
  if (IsHairpin()) {
    placed = builder.AddHairpin(slot, PixelBoxOf(middle), kind == kArcCrescendo) != nullptr;
    return placed;
  }
  int32_t made = kind;
  placed = builder.AddArc(slot, {leftEnd.x, leftEnd.y}, {rightEnd.x, rightEnd.y}, bulgeDown,
                          PixelBoxOf(middle), PixelBoxOf(bounds), slurAllowed, &made);
  if (placed) kind = made;
  return placed;
}
