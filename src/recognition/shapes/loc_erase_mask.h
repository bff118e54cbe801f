#pragma once
// The erase mask: removes recognised symbols from a page bitmap so that the
// later passes see only what is left, while the staff lines stay whole. A
// rectangle is whitened at once; afterwards the pieces of the staff lines
// that crossed the erased areas are drawn again along their measured
// course, and the run image is re-encoded from the changed pixels. The mask
// edits pixels its caller owns (never the job's page image) and can swap
// them with another copy, so that a pass may look at the page as it was
// before erasing.
#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "recognition/control/run_image.h"

class CRunImage;
struct TStaveTable;

// Where found symbols are erased: each rectangle or sloped band given is
// whitened.
class ILocEraseTarget {
 public:
  virtual ~ILocEraseTarget() = default;
  virtual void AddRect(const CRect& rect) = 0;
  // The quadrilateral (xA, topA), (xB, topB), (xB, bottomB), (xA, bottomA).
  virtual void AddSlopedBand(int xA, int topA, int bottomA, int xB, int topB, int bottomB) = 0;
};

class CLocEraseMask : public ILocEraseTarget {
 public:
  explicit CLocEraseMask(CRunImage& runImage) : m_runImage(runImage) {}

  // Starts work on `pixels` (bottom-up rows of the page `info` describes,
  // set bits paper), protecting 2^n pieces per sample interval of every
  // staff line of the table.
  void Begin(std::vector<uint8_t>& pixels, const TPageBitmapInfo& info, const TStaveTable& staves,
             int n);
  // Nonzero: rectangles are whitened whole, staff lines included (they are
  // drawn again by EraseAll).
  void SetUnprotected(int flag) { m_unprotected = flag; }
  void AddRect(const CRect& rect) override;
  // Whitens [x0, x1) of row y.
  void AddSpan(int y, int x0, int x1);
  void AddSlopedBand(int xA, int topA, int bottomA, int xB, int topB, int bottomB) override;
  // Draws every protected staff-line piece again.
  void EraseAll();
  // The run image from the pixels as they are now.
  bool ReencodeRuns();
  // A copy of the pixels as they are now.
  std::vector<uint8_t> CopyBitmap() const;
  // Exchanges the pixels worked on with `other`.
  void SwapBitmap(std::vector<uint8_t>& other);
  void Release();

  bool IsActive() const { return m_active != 0; }
  const std::vector<CRect>& Pieces() const { return m_pieces; }
  int Step() const { return m_step; }

 private:
  void WhitenRun(int y, int x0, int x1);

  CRunImage& m_runImage;
  int m_active = 0;
  std::vector<uint8_t>* m_pixels = nullptr;
  TPageBitmapInfo m_info;
  int m_stride = 0;
  int m_height = 0;
  // Protected pieces: rows top to bottom inclusive, columns left to right
  // exclusive.
  std::vector<CRect> m_pieces;
  int m_step = 1;
  int m_unprotected = 0;
  // The pieces meeting the rectangle being erased.
  std::vector<const CRect*> m_nearPieces;
};
