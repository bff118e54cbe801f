#pragma once
// The note-zone scanner: finds the candidate stems of one stave - vertical
// black strokes taller than a line gap and narrower than a stem can be - in
// the three bands of each zone between two barlines, keeps them right to
// left, and merges what it found twice. It allocates nothing: the profiles
// go into buffers the caller hands in with each zone (one value per column
// of the widest band).
#include <array>
#include <cstdint>

#include "recognition/control/run_image.h"

class CLocMgr;
class CLocPageLocalizer;
class TStaveTableRef;
struct TStaveRecord;
struct TStaveZone;

namespace nv::recognition {

inline constexpr int kScannerBoxes = 1000;

}  // namespace nv::recognition

class CLocNoteScanner {
 public:
  CLocNoteScanner(const CRunImage& image, CLocPageLocalizer* localizer)
      : m_image(image), m_localizer(localizer) {}

  // No boxes, no buffers, no staves (the stave index stays).
  void Reset();
  // Another stave drops the boxes of the last one.
  void SetStave(int stave);
  int GetStave() const { return m_stave; }
  // The regions strokes must keep out of: guitar frames and clefs.
  void SetRegions(const CLocMgr* frames, const CLocMgr* clefs) {
    m_frames = frames;
    m_clefs = clefs;
  }
  // Scans the zone's band above the stave, the stave band and the band
  // below; the neighbours may be null.
  int ScanZone(const TStaveRecord* above, const TStaveRecord* stave, const TStaveRecord* below,
               int16_t* profile, int16_t* measure, const TStaveZone& zone);
  // Drops boxes lying inside their list neighbour.
  int MergeBoxes();

  int GetBoxCount() const { return m_boxCount; }
  const TShortRect& GetBox(int i) const { return m_boxes[static_cast<size_t>(i)]; }
  // Adds in order (left edge descending, then top descending), merging with
  // a box it continues; false when the list is full.
  bool AddBox(const TShortRect& box);
  // Whether the box is nearer this stave than its neighbours.
  bool BelongsToStave(const TShortRect& box) const;
  // Cuts the box off the regions it runs into; false when nothing taller
  // than a line gap is left.
  bool ClipToFree(TShortRect& box, const CLocMgr* regions) const;
  // The sizes taken from the stave (also set by ScanZone).
  void SetSizes(const TStaveRecord& stave);

 private:
  struct TExtent {
    bool white = false;
    int start = 0;
    int end = 0;
  };
  void ScanBand(const TShortRect& band);
  int FindRise(int c, int width) const;
  TExtent FindBlackExtent(int x, int y) const;
  void ExtendStroke(TShortRect& r) const;
  // Takes on the thin pieces a column aside beyond the ends of the stroke
  // whose columns run from `first` to `last`, and a head's rim it ends at
  // (the last steps of ExtendStroke).
  void StepAside(TShortRect& r, int first, int last) const;
  bool MeasureStroke(TShortRect& r) const;
  void Offer(TShortRect r);
  static bool TryMerge(TShortRect& a, const TShortRect& b);
  void MoveBack(int i);

  const CRunImage& m_image;
  const CLocMgr* m_frames = nullptr;
  const CLocMgr* m_clefs = nullptr;
  int16_t m_stave = 0;
  int16_t m_edgeStep = 0;
  int16_t m_gapBridge = 0;
  int16_t m_extendColumns = 2;
  int16_t m_widthLimit = 6;
  int16_t m_lineGap = 0;
  int16_t* m_profile = nullptr;
  int16_t* m_measure = nullptr;
  const TStaveRecord* m_above = nullptr;
  const TStaveRecord* m_current = nullptr;
  const TStaveRecord* m_below = nullptr;
  TShortRect m_band;  // the stave band of the zone
  CLocPageLocalizer* m_localizer;
  int16_t m_boxCount = 0;
  std::array<TShortRect, nv::recognition::kScannerBoxes> m_boxes{};
};
