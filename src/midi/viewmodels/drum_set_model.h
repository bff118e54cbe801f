#pragma once
// The drum set canvas without its window: the boxes of the 47 General MIDI
// drums on both sides of a staff picture, one box per staff position over
// it, and the percussion map that links positions to drums. Drags link a
// drum to a position (taking it from any other), right clicks unlink.
#include <cstdint>
#include <utility>
#include <vector>

#include "model/percussion_map.h"
#include "platform/geometry.h"

struct TDrumField {
  enum Kind { kDrum = 0, kPosition = 1 };
  CRect box;
  int key = 0;    // drums: their own key; positions: the linked key, 0 none
  int index = 0;  // drums: running index; positions: 0..24
  int kind = kDrum;
  CPoint linkA{-1, -1};
  CPoint linkB{-1, -1};
};

// The pair of link points, one of each field, nearest horizontally.
std::pair<CPoint, CPoint> ClosestLinkPoints(const TDrumField& a, const TDrumField& b);

class CDrumSetModel {
 public:
  static constexpr int kCanvasWidth = 460;
  static constexpr int kCanvasHeight = 400;
  static constexpr int kFirstDrum = 35;
  static constexpr int kLastDrum = 81;
  static constexpr int kRowHeight = 15;

  // Lays the boxes out around a picture of that size, centred on the canvas.
  void Init(const TPercussionMap& map, CSize picture);
  // The map without boxes: what is left when the picture is missing.
  void Clear(const TPercussionMap& map);
  const TPercussionMap& GetMap() const { return m_map; }
  const std::vector<TDrumField>& GetDrums() const { return m_drums; }
  const std::vector<TDrumField>& GetPositions() const { return m_positions; }
  CRect GetPictureRect() const { return m_picture; }
  const TDrumField* FindDrum(int key) const;

  // Drum boxes first; null off the boxes.
  const TDrumField* HitTest(CPoint point) const;
  // The key Shift+click sounds at a point (a position's stored key, 0 for
  // none); -1 off the boxes.
  int PreviewKeyAt(CPoint point) const;
  // The drum leaves every position that holds it, then plays the position.
  void Link(int drumKey, int position);
  // A drag from one box to one of the other kind.
  bool FinishDrag(const TDrumField& from, const TDrumField& to);
  void Unlink(int position);
  void ResetToDefaults();
  // Every position has a drum.
  bool IsComplete() const;

 private:
  TPercussionMap m_map;
  CRect m_picture;
  std::vector<TDrumField> m_drums;
  std::vector<TDrumField> m_positions;
};
