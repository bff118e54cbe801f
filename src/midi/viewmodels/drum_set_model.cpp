/*
 * Lays out the drum and staff position boxes and keeps a percussion map in step with them. Init
 * comes first: it copies the map and builds both lists, which the hit tests search and the edits
 * update. A link is stored twice, in m_map.keys and in the key of the position's box, so Link,
 * Unlink and ResetToDefaults write both. Callers read the result through GetMap.
 */
#include "midi/viewmodels/drum_set_model.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Positions from the lowest: eight below the staff, nine on it (five lines
// and four spaces), eight above.
constexpr int kGroupSizes[] = {8, 9, 8};
}  // namespace

// A negative x marks an unset point, such as a drum's linkB, and is skipped. Height plays no part,
// and a tie keeps the pair found first. A drum linked at x 358 and a position with ends at 150 and
// 310 join at 310, 48 pixels away instead of 208.
std::pair<CPoint, CPoint> ClosestLinkPoints(const TDrumField& a, const TDrumField& b) {
  std::pair<CPoint, CPoint> best{a.linkA, b.linkA};
  int bestDistance = -1;
  for (CPoint p : {a.linkA, a.linkB}) {
    if (p.x < 0) continue;
    for (CPoint q : {b.linkA, b.linkB}) {
      if (q.x < 0) continue;
      const int distance = std::abs(p.x - q.x);
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = {p, q};
      }
    }
  }
  return best;
}

void CDrumSetModel::Init(const TPercussionMap& map, CSize picture) {
  m_map = map;
  m_drums.clear();
  m_positions.clear();
  const int left = (kCanvasWidth - picture.cx) / 2;
  const int top = (kCanvasHeight - picture.cy) / 2;
  m_picture = CRect{left, top, left + picture.cx, top + picture.cy};
  int index = 0;
  // Keys 35..59 on the right from the picture's bottom up, 60..81 on the
  // left from y 351 up.
  for (int key = kFirstDrum; key <= kLastDrum; ++key, ++index) {
    TDrumField field;
    field.key = key;
    field.index = index;
    field.kind = TDrumField::kDrum;
    if (key <= 59) {
      // Boxes are 13 high in rows of 15, which leaves a gap of 2; the link point lies on the side
      // facing the picture.
      const int bottom = m_picture.bottom - 2 - (key - kFirstDrum) * kRowHeight;
      field.box = CRect{358, bottom - 13, 458, bottom};
      field.linkA = CPoint{358, (field.box.top + field.box.bottom) / 2};
    } else {
      const int bottom = 364 - (key - 60) * kRowHeight;
      field.box = CRect{2, bottom - 13, 102, bottom};
      field.linkA = CPoint{102, (field.box.top + field.box.bottom) / 2};
    }
    m_drums.push_back(field);
  }
  // One box per line and space, from the lowest position up, each half a
  // staff step apart over the picture's height.
  const int step = picture.cy / static_cast<int>(TPercussionMap::kSize);
  // Runs on across the three groups, because it indexes the map's keys as well as placing the box.
  int position = 0;
  for (int group = 0; group < 3; ++group) {
    const int boxLeft = m_picture.left + (group == 1 ? 6 : 46);
    const int boxRight = m_picture.right - 6;
    for (int i = 0; i < kGroupSizes[group]; ++i, ++position) {
      TDrumField field;
      field.kind = TDrumField::kPosition;
      field.index = position;
      field.key = m_map.keys[static_cast<size_t>(position)];
      const int bottom = m_picture.bottom - position * step;
      field.box = CRect{boxLeft, bottom - step + 1, boxRight, bottom};
      const int middle = (field.box.top + field.box.bottom) / 2;
      field.linkA = CPoint{boxLeft, middle};
      field.linkB = CPoint{boxRight, middle};
      m_positions.push_back(field);
    }
  }
}

void CDrumSetModel::Clear(const TPercussionMap& map) {
  m_map = map;
  // Without boxes HitTest finds nothing and PreviewKeyAt gives -1, while GetMap still returns the
  // map.
  m_drums.clear();
  m_positions.clear();
  m_picture = CRect{};
}

const TDrumField* CDrumSetModel::FindDrum(int key) const {
  for (const TDrumField& field : m_drums)
    if (field.key == key) return &field;
  return nullptr;
}

// The pointer leads into the model's own lists, so it must not be kept across Init or Clear.
const TDrumField* CDrumSetModel::HitTest(CPoint point) const {
  for (const TDrumField& field : m_drums)
    if (field.box.PtInRect(point)) return &field;
  for (const TDrumField& field : m_positions)
    if (field.box.PtInRect(point)) return &field;
  return nullptr;
}

int CDrumSetModel::PreviewKeyAt(CPoint point) const {
  const TDrumField* field = HitTest(point);
  return field ? field->key : -1;
}

void CDrumSetModel::Link(int drumKey, int position) {
  if (position < 0 || position >= static_cast<int>(TPercussionMap::kSize)) return;
  // Goes through all positions without stopping at the first match, since a map passed to Init may
  // hold a drum more than once.
  for (size_t i = 0; i < TPercussionMap::kSize; ++i) {
    if (m_map.keys[i] == drumKey) {
      m_map.keys[i] = 0;
      m_positions[i].key = 0;
    }
  }
  m_map.keys[static_cast<size_t>(position)] = static_cast<uint8_t>(drumKey);
  m_positions[static_cast<size_t>(position)].key = drumKey;
}

bool CDrumSetModel::FinishDrag(const TDrumField& from, const TDrumField& to) {
  if (from.kind == to.kind) return false;
  // The drag may run either way: the drum supplies its key, the position its index.
  const TDrumField& drum = from.kind == TDrumField::kDrum ? from : to;
  const TDrumField& position = from.kind == TDrumField::kDrum ? to : from;
  Link(drum.key, position.index);
  return true;
}

void CDrumSetModel::Unlink(int position) {
  if (position < 0 || position >= static_cast<int>(TPercussionMap::kSize)) return;
  m_map.keys[static_cast<size_t>(position)] = 0;
  m_positions[static_cast<size_t>(position)].key = 0;
}

void CDrumSetModel::ResetToDefaults() {
  m_map.InitDefaults();
  for (TDrumField& field : m_positions) field.key = m_map.keys[static_cast<size_t>(field.index)];
}

bool CDrumSetModel::IsComplete() const {
  return std::none_of(m_map.keys.begin(), m_map.keys.end(), [](uint8_t key) { return key == 0; });
}
