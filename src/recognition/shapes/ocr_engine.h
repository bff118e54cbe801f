#pragma once
// The character reader of a page. The text stage hands it every component
// of every text region with its page rectangle; each becomes a character
// (or a dot, a dash, or a blank for what cannot be read), kept in one list
// ordered by left edge. After the last region the characters are grouped
// into lines, mended by each line's geometry, joined into words and handed
// out as text lines in reading order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognition/shapes/feature_extractor.h"
#include "recognition/shapes/ocr_line.h"
#include "recognition/shapes/picture_interface.h"

class CImage;

namespace nv::recognition {

struct TOcrRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct TOcrTextLine {
  TOcrRect rect;  // of its first word
  std::vector<TOcrItem> words;
};

}  // namespace nv::recognition

class COcrEngine {
 public:
  using TOcrItem = nv::recognition::TOcrItem;
  using TOcrLine = nv::recognition::TOcrLine;
  using TOcrRect = nv::recognition::TOcrRect;
  using TOcrTextLine = nv::recognition::TOcrTextLine;

  COcrEngine();
  COcrEngine(const COcrEngine&) = delete;
  COcrEngine& operator=(const COcrEngine&) = delete;

  // Reads one component (ink = set bits) found at `rect` on the page.
  void AddComponent(const CImage& component, const TOcrRect& rect);
  // Closes a region: blanks the strokes that touch its top or bottom band
  // (staff lines and stems cut by the region's edge).
  void EndRegion(const TOcrRect& region);
  // Lines, cleaning, words and text lines.
  void Finish();

  std::vector<TOcrTextLine>& TextLines() { return m_textLines; }
  const std::vector<TOcrItem>& Characters() const { return m_characters; }
  // 0 / -1 when no line has the key.
  int32_t GetLineHeight(int32_t key) const;
  int32_t GetLineAnchorY(int32_t key) const;

  // Inserts after every item whose left is not greater (arrival order
  // kept among equal lefts).
  void InsertItem(TOcrItem item);

 private:
  // mode 0 whole component, 1 left part of a split, 2 or 3 right part (3:
  // wide enough to be split again). The class found, or -1.
  int ClassifyComponent(const TOcrRect& rect, int mode);
  int Split(const TOcrRect& rect);
  int CutColumn() const;
  bool IsBar() const;
  int RangeCheck(int cls) const;
  int PunctuationCheck(int cls) const;
  void AssignLines();
  void AssembleWords();
  void AddWord(TOcrItem word);
  const TOcrLine* LineOf(int32_t key) const;

  CNormalizedPictureInterface m_picture;
  CFeatureExtractor m_extractor;
  CVector m_features{nv::recognition::kShapeFeatureCount};
  CVector m_normalized{nv::recognition::kShapeFeatureCount};
  TOcrRect m_region;
  std::vector<TOcrItem> m_words;
  std::vector<TOcrTextLine> m_textLines;
  std::vector<TOcrItem> m_characters;
  std::vector<std::unique_ptr<TOcrLine>> m_lines;
};
