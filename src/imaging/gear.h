#pragma once
// CGear, the image holder: owns one page image, a bilevel preview scaled to
// the display while the zoom is below 100 %, the zoom and the rectangles in
// which the page is drawn. Windows, dialogs and recognition items keep one
// each. Painting goes through IImagePainter, which the views implement.
#include <cstdint>
#include <filesystem>

#include "imaging/image_handle.h"
#include "platform/geometry.h"

namespace nv {

inline constexpr uint32_t kSrcCopy = 0xCC0020;

// The device a holder paints into.
class IImagePainter {
 public:
  virtual ~IImagePainter() = default;
  // The area to repaint, in logical units.
  virtual CRect GetClipBox() const = 0;
  // The client area of the window painted into; false for a printer.
  virtual bool GetWindowClientRect(CRect* client) const = 0;
  virtual CPoint GetViewportOrigin() const = 0;
  // Copies a block one to one; the source y counts rows from the bottom of
  // the bitmap, as DIB rows are stored.
  virtual void SetDIBitsToDevice(CPoint destination, CSize size, CPoint source,
                                 const BITMAPINFO* dib, const uint8_t* bits) = 0;
  // Scales a block of the bitmap (rows from the top) to the destination.
  virtual void StretchDIBits(const CRect& destination, const CRect& source, const BITMAPINFO* dib,
                             const uint8_t* bits, uint32_t rasterOperation) = 0;
  virtual void FillBlack(const CRect& area) = 0;
};

// The layout frame of the next scan, in inches; -1 everywhere means none.
// Every holder made resets it.
struct TScanLayoutFrame {
  double left = -1;
  double top = -1;
  double right = -1;
  double bottom = -1;
};
TScanLayoutFrame& ScanLayoutFrame();

void OffsetRectBy(CRect* rect, int32_t dx, int32_t dy);

class CGear {
 public:
  // The threshold that keeps thin lines in the preview: a block turns to
  // paper only when almost all of it is paper.
  static constexpr int kPreviewThreshold = 20;

  CGear();
  virtual ~CGear();
  CGear(const CGear&) = delete;
  CGear& operator=(const CGear&) = delete;

  int SetWindow(const void* window);
  int SetColors(int32_t colourWord, int32_t firstColour, int32_t secondColour);
  int SetImage(TImageHandle handle);
  int CopyFrom(const CGear& other);
  int LoadPage(const std::filesystem::path& path, int page, int ask);
  int FreeImages();
  int SaveImage(const std::filesystem::path& path, int saveType, int append);
  int GetInfo(int32_t* width, int32_t* height, int32_t* bitsPerPixel);
  int GetImageFormat(CSize* size);
  bool IsBilevel() const;
  BITMAPINFO* GetDib() const;
  uint8_t* GetBits() const;
  int GetDisplayRect(CRect* rect);
  int SetDisplayRect(const CRect& rect, int32_t dx, int32_t dy);
  int SetZoom(int32_t zoom);
  void UpdateLayout();
  void UpdatePreview();
  // Fits the page into a client area of that size, centred: the display
  // rectangle and zoom it gives.
  int FitToWindow(CSize client, CRect* rect, int32_t* zoom);
  int Paint(IImagePainter& dc, int32_t zoom, bool clamp);
  int Rotate(double angle, int general);

  int GetStatus() const { return status_; }
  // The pages of the file the last LoadPage read from; 0 before one.
  int32_t GetFilePageCount() const { return filePages_; }
  int32_t GetZoom() const { return zoom_; }
  TImage* GetImage() const { return image_; }
  const TImage* GetPreview() const { return preview_; }
  TImageHandle GetHandle() { return &image_; }
  const CRect& GetSourceRect() const { return source_; }
  const CRect& GetDisplayRectangle() const { return display_; }
  int32_t GetFirstColour() const { return firstColour_; }
  int32_t GetSecondColour() const { return secondColour_; }
  int32_t GetColourWord() const { return colourWord_; }
  void SetRasterOperation(uint32_t rop) { rasterOperation_ = rop; }

 private:
  void FreePreview();

  int status_ = 0;
  int32_t filePages_ = 0;
  int32_t zoom_ = 100;
  TImage* image_ = nullptr;
  TImage* preview_ = nullptr;
  int32_t secondColour_ = 0;
  int32_t firstColour_ = 0xFFFFFF;
  int32_t colourWord_ = 0;
  CRect display_;
  CRect source_;
  const void* window_ = nullptr;
  uint32_t rasterOperation_ = kSrcCopy;
};

}  // namespace nv
