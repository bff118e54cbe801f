#pragma once
// Views on a CImage through which shapes are measured. CPictureInterface
// reads the pixels of a box of the image; CNormalizedPictureInterface adds
// a 64 x 64 resampled copy of the box, so that shape features are taken on
// a fixed grid whatever the size of the symbol. The image iterators are
// pixel cursors over a CImage for the component extraction.
#include <array>
#include <cstdint>

class CImage;

namespace nv::recognition {

// The decimal carry rounding of the shape measurements: the hundredths
// carry into the tenths and the tenths into the units when above 5, so
// 17.6 gives 18, 17.5 gives 17 and 12.66 gives 13.
int RoundOcrValue(double x);

inline constexpr int kNormalizedGrid = 64;

}  // namespace nv::recognition

class CPictureInterface {
 public:
  CPictureInterface() = default;
  virtual ~CPictureInterface() = default;

  virtual bool Accept(int, int) { return true; }
  // (x, y) relative to the box: 1 ink, 0 background, -1 outside the box,
  // outside the image, or without an image.
  virtual int GetPixel(int32_t x, int32_t y) const;
  // The box's extent, x1 - x0 and y1 - y0, at least 1.
  virtual int32_t GetWidth() const;
  virtual int32_t GetHeight() const;

  int32_t X0() const { return m_x0; }
  int32_t Y0() const { return m_y0; }
  int32_t X1() const { return m_x1; }
  int32_t Y1() const { return m_y1; }
  void SetX0(int32_t v) { m_x0 = v; }
  void SetY0(int32_t v) { m_y0 = v; }
  void SetX1(int32_t v) { m_x1 = v; }
  void SetY1(int32_t v) { m_y1 = v; }
  const CImage* Image() const { return m_image; }

 protected:
  // The pixel at image coordinates, with the same answers as GetPixel.
  int ImagePixel(int32_t x, int32_t y) const;

  int32_t m_imageWidth = 0;
  int32_t m_imageHeight = 0;
  int32_t m_x0 = 0;
  int32_t m_y0 = 0;
  int32_t m_x1 = 0;
  int32_t m_y1 = 0;
  const CImage* m_image = nullptr;
};

class CNormalizedPictureInterface : public CPictureInterface {
 public:
  CNormalizedPictureInterface() { m_grid.fill(1); }

  // With the normalised flag set: grid cell (x, y), or -1 outside the grid.
  int GetPixel(int32_t x, int32_t y) const override;
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  // Resamples the box into the grid.
  virtual bool Normalize();
  // Attaches the image with the box over all of it, and resamples.
  virtual void SetImage(const CImage* image);

  void SetNormalized(bool on) { m_normalized = on; }
  bool IsNormalized() const { return m_normalized; }
  // Moves the bottom up and the top down past the rows holding at most a
  // tenth of the box's width in ink.
  void TrimBox();

 private:
  std::array<int32_t, nv::recognition::kNormalizedGrid * nv::recognition::kNormalizedGrid> m_grid{};
  bool m_normalized = true;
};

// A pixel cursor: values are grey levels, 0 ink and 255 background.
class CImageIterator {
 public:
  virtual ~CImageIterator() = default;
  virtual void SetX(int32_t x) = 0;
  virtual void SetY(int32_t y) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void NextX() = 0;
  virtual void PrevX() = 0;
  virtual void NextY() = 0;
  virtual void PrevY() = 0;
  virtual int GetValue() const = 0;
  virtual void SetValue(int v) = 0;
  virtual double GetValueAsReal() const = 0;
  virtual void GetRGB(int& r, int& g, int& b) const = 0;
};

// Walks a CImage bit by bit without checks: the caller stays inside it.
class CBilevelImageIterator : public CImageIterator {
 public:
  explicit CBilevelImageIterator(CImage& image);
  void SetX(int32_t x) override;
  void SetY(int32_t y) override;
  void MoveTo(int32_t x, int32_t y) override;
  void NextX() override;
  void PrevX() override;
  void NextY() override;
  void PrevY() override;
  int GetValue() const override { return (*m_byte & m_mask) != 0 ? 0 : 255; }
  // Below 127 (in the low byte) is ink.
  void SetValue(int v) override;
  double GetValueAsReal() const override { return GetValue(); }
  void GetRGB(int& r, int& g, int& b) const override { r = g = b = GetValue(); }
  int32_t X() const { return m_x; }
  int32_t Y() const { return m_y; }

 private:
  CImage& m_image;
  int32_t m_x = 0;
  int32_t m_y = 0;
  uint8_t m_mask = 0x80;
  int32_t m_rowStep = 0;
  uint8_t* m_byte = nullptr;
  uint8_t* m_row = nullptr;
};
