/*
 * Holds one page image together with the zoom, the display rectangle and the scaled preview
 * derived from it, and draws the page through a painter. A page enters by SetImage, CopyFrom or
 * LoadPage; zooming and fitting compute the display rectangle and then rebuild the preview, whose
 * size is taken from that rectangle. UpdateLayout therefore has to run before UpdatePreview
 * wherever the page size changes. Paint copies from the preview below 100 % and stretches the full
 * image otherwise. Operations record their result in a shared status, where 0 means success.
 */
#include "imaging/gear.h"

#include <algorithm>
#include <vector>

#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "platform/file_io.h"

namespace nv {
namespace {

constexpr int32_t kWhite = 0xFFFFFF;
// Width of the black bands drawn left of and above a page that starts at
// the window's corner.
constexpr int32_t kBandWidth = 1000;

// The record can exist without a bitmap, so methods that read the size, palette or bits test this
// rather than the pointer alone.
bool HasPixels(const TImage* image) {
  return image && image->dib && image->bits;
}

void CopyFirstTwoColours(TImage* to, const TImage* from) {
  GetImagePalette(to)[0] = GetImagePalette(from)[0];
  GetImagePalette(to)[1] = GetImagePalette(from)[1];
}

TImage* FullCopy(const TImage* image) {
  return CopyImageRect(image, 0, 0, GetImageWidth(image), GetImageHeight(image));
}

}  // namespace

// One frame is shared by the whole program. As the constructor of CGear resets it, a frame must be
// set after the last holder is made, or it is lost.
TScanLayoutFrame& ScanLayoutFrame() {
  static TScanLayoutFrame frame;
  return frame;
}

void OffsetRectBy(CRect* rect, int32_t dx, int32_t dy) {
  if (rect) rect->OffsetRect(dx, dy);
}

CGear::CGear() {
  ScanLayoutFrame() = TScanLayoutFrame{};
}

CGear::~CGear() {
  DeleteImage(image_);
  DeleteImage(preview_);
}

void CGear::FreePreview() {
  DeleteImage(preview_);
  preview_ = nullptr;
}

int CGear::SetWindow(const void* window) {
  window_ = window;
  return status_ = 0;
}

// A colour of -1 asks for the default, white for the first and black for the second. The values
// are only stored; the palette of the image is not changed.
int CGear::SetColors(int32_t colourWord, int32_t firstColour, int32_t secondColour) {
  if (!image_) return status_ = kImageNoMemory;
  firstColour_ = firstColour == -1 ? kWhite : firstColour;
  secondColour_ = secondColour == -1 ? 0 : secondColour;
  colourWord_ = colourWord;
  return status_ = 0;
}

// Stores a copy, so the caller keeps its own image. A source without pixels leaves the present
// page alone, but if the copy fails, an old page with pixels is dropped all the same. Zoom and
// rectangles are not adapted to the new size; UpdateLayout does that.
int CGear::SetImage(TImageHandle handle) {
  const TImage* source = handle ? *handle : nullptr;
  if (!HasPixels(source)) return status_ = kImageNoMemory;
  // The copy is made first: the handle may be this holder's own.
  TImage* copy = FullCopy(source);
  if (copy) CopyFirstTwoColours(copy, source);
  if (HasPixels(image_)) {
    DeleteImage(image_);
    image_ = nullptr;
    FreePreview();
  }
  if (!copy) return status_ = kImageNoMemory;
  // Removes an old record that had no pixels; one with pixels is already gone and the pointer
  // null.
  DeleteImage(image_);
  image_ = copy;
  return status_ = 0;
}

// Zoom and rectangles are taken over even when the image could not be copied. Colours, window and
// raster operation stay this holder's own, and the preview is not copied: Paint builds it when it
// needs one.
int CGear::CopyFrom(const CGear& other) {
  TImage* otherImage = other.image_;
  SetImage(&otherImage);
  zoom_ = other.zoom_;
  display_ = other.display_;
  source_ = other.source_;
  return status_;
}

int CGear::LoadPage(const std::filesystem::path& path, int page, int ask) {
  std::vector<uint8_t> prefix;
  // Reading four bytes first makes sure that a file that cannot be read does not cost the holder
  // its present page.
  if (!ReadFilePrefix(path, 4, prefix)) return status_;
  FreeImages();
  int code = 0;
  int32_t count = 0;
  // Only the page asked for is decoded.
  TImage* wanted = OpenImageFilePage(path, page - 1, true, ask, &code, &count);
  filePages_ = count;
  // With 3 pages in the file, asking for page 4 gives kPageMissing; a failure on page 2, or a
  // count of 0, gives kPageFileUnreadable.
  if (!wanted && count > 0 && (page < 1 || page > count)) {
    status_ = kPageMissing;
  } else if (!wanted) {
    status_ = kPageFileUnreadable;
  } else {
    image_ = wanted;
    NormalizeBilevelPolarity(&image_, nullptr);
    UpdateLayout();
    status_ = image_ ? 0 : kImageNoMemory;
  }
  UpdatePreview();
  return status_;
}

int CGear::FreeImages() {
  DeleteImage(image_);
  image_ = nullptr;
  FreePreview();
  return status_ = 0;
}

int CGear::SaveImage(const std::filesystem::path& path, int saveType, int append) {
  if (!image_ || path.empty()) return status_ = kImageNoMemory;
  // Files keep ink as set bits; the holder keeps paper as set bits.
  Invert(image_);
  // The value -1 means that nothing has been saved yet. If appending was asked for but the file
  // cannot be opened, it stays -1 and the page is written by SaveImageTiff below.
  int code = -1;
  if (append > 0) {
    if (TShellPtr pages{OpenTiffBilevel(path, 0)}) {
      TImage copy;
      code = CopyImage(&copy, image_);
      // On success the shell takes over the pixels of the copy; on failure they are still ours and
      // are freed here. The file is then written again with the whole set of pages.
      if (code == 0) code = PutInShell(pages.get(), &copy);
      if (code != 0) FreeImageDib(&copy);
      if (code == 0) code = SaveImagePages(path, pages.get(), saveType);
    }
  }
  if (code == -1) code = SaveImageTiff(path, image_, saveType);
  // The image was inverted in place, so every path after the first inversion must come through
  // here, or the page stays inverted in the holder.
  Invert(image_);
  return status_ = code;
}

int CGear::GetInfo(int32_t* width, int32_t* height, int32_t* bitsPerPixel) {
  if (!HasPixels(image_)) return status_ = kImageNoMemory;
  GetImageSize(image_, width, height);
  if (bitsPerPixel) *bitsPerPixel = GetImageBitCount(image_);
  return status_ = 0;
}

// Returns the bit count on success but a status code on failure; GetStatus tells the two apart.
int CGear::GetImageFormat(CSize* size) {
  int32_t width = 0, height = 0, bits = 0;
  if (GetInfo(&width, &height, &bits) != 0) return status_;
  if (size) *size = CSize(width, height);
  return bits;
}

bool CGear::IsBilevel() const {
  return HasPixels(image_) && GetImageBitCount(image_) <= 1 &&
         GetImageHeader(image_)->biCompression == 0;
}

BITMAPINFO* CGear::GetDib() const {
  return HasPixels(image_) ? GetImageDib(image_) : nullptr;
}
uint8_t* CGear::GetBits() const {
  return HasPixels(image_) ? image_->bits : nullptr;
}

int CGear::GetDisplayRect(CRect* rect) {
  if (!image_ || !rect) return status_ = kImageNoMemory;
  *rect = display_;
  return status_ = 0;
}

// The zoom follows from the width alone, rounded down: a page 1200 wide shown 300 wide gives 25.
int CGear::SetDisplayRect(const CRect& rect, int32_t dx, int32_t dy) {
  if (rect.Width() <= 0 || rect.Height() <= 0 || !HasPixels(image_) || GetImageWidth(image_) <= 0)
    return status_ = kImageNoMemory;
  display_ = rect;
  display_.OffsetRect(dx, dy);
  zoom_ = display_.Width() * 100 / GetImageWidth(image_);
  return status_ = 0;
}

int CGear::SetZoom(int32_t zoom) {
  if (!HasPixels(image_)) return status_ = kImageNoMemory;
  // Without a preview, as at 100 % and above, the same zoom is worked out again.
  if (zoom == zoom_ && preview_) return 0;
  zoom_ = zoom;
  display_.right =
      display_.left + static_cast<int32_t>(int64_t{GetImageWidth(image_)} * zoom / 100);
  display_.bottom =
      display_.top + static_cast<int32_t>(int64_t{GetImageHeight(image_)} * zoom / 100);
  UpdatePreview();
  return status_ = 0;
}

// Keeps the upper left corners and recomputes the other two: at zoom 25 a page of 2480 x 3508 is
// displayed as 620 x 877. The product is formed in 64 bits because it can exceed 32 before the
// division.
void CGear::UpdateLayout() {
  if (!HasPixels(image_)) return;
  const int32_t width = GetImageWidth(image_);
  const int32_t height = GetImageHeight(image_);
  source_.right = source_.left + width;
  source_.bottom = source_.top + height;
  display_.right = display_.left + static_cast<int32_t>(int64_t{width} * zoom_ / 100);
  display_.bottom = display_.top + static_cast<int32_t>(int64_t{height} * zoom_ / 100);
}

// The old preview goes first in every case, so none is left over when the zoom reaches 100 or the
// page is gone.
void CGear::UpdatePreview() {
  FreePreview();
  if (zoom_ < 100 && HasPixels(image_) && display_.Width() > 0 && display_.Height() > 0)
    preview_ =
        CreateScaledBilevelImage(image_, display_.Width(), display_.Height(), kPreviewThreshold);
}

// The side that fills the window first sets the scale. A 2000 x 3000 page in an 800 x 600 window
// is limited by its height: scale 0.2, shown as 400 x 600, moved right by 200, zoom 20.
int CGear::FitToWindow(CSize client, CRect* rect, int32_t* zoom) {
  if (!HasPixels(image_)) return status_ = kImageNoMemory;
  const int32_t width = GetImageWidth(image_);
  const int32_t height = GetImageHeight(image_);
  if (client.cx <= 0 || client.cy <= 0 || width <= 0 || height <= 0)
    return status_ = kImageNoMemory;
  const double imageAspect = static_cast<double>(width) / height;
  const double windowAspect = static_cast<double>(client.cx) / client.cy;
  const bool heightLimits = imageAspect < windowAspect;
  const double scale = heightLimits ? static_cast<double>(client.cy) / height
                                    : static_cast<double>(client.cx) / width;
  const auto shownWidth = static_cast<int32_t>(width * scale);
  const auto shownHeight = static_cast<int32_t>(height * scale);
  display_ = CRect(0, 0, shownWidth, shownHeight);
  if (heightLimits)
    display_.OffsetRect(static_cast<int32_t>((client.cx - width * scale) / 2), 0);
  else
    display_.OffsetRect(0, static_cast<int32_t>((client.cy - height * scale) / 2));
  if (rect) *rect = display_;
  // For a page 3000 high in a window 770 high the division gives 25; the scale of 0.2566 has 6 as
  // its tenth of a percent, so the zoom becomes 26. The rectangle keeps the unrounded scale.
  zoom_ = heightLimits ? shownHeight * 100 / height : shownWidth * 100 / width;
  // The tenth of a percent rounds the zoom up from 0.6 on.
  if (static_cast<int32_t>(scale * 1000) % 10 > 5) ++zoom_;
  if (zoom) *zoom = zoom_;
  UpdatePreview();
  return status_ = 0;
}

int CGear::Paint(IImagePainter& dc, int32_t zoom, bool clamp) {
  if (!HasPixels(image_)) return status_ = kImageNoMemory;
  const int32_t width = GetImageWidth(image_);
  const int32_t height = GetImageHeight(image_);
  if (width <= 0 || height <= 0) return status_ = kImageNoMemory;
  double fx, fy;
  // A zoom of -1 means the holder's own, with a separate factor for each axis so that the page
  // fills the display rectangle exactly.
  if (zoom == -1) {
    zoom = zoom_;
    fx = static_cast<double>(display_.Width()) / width;
    fy = static_cast<double>(display_.Height()) / height;
  } else {
    fx = fy = zoom / 100.0;
  }
  if (fx <= 0 || fy <= 0) return status_ = kImageNoMemory;
  CRect area;
  CRect client;
  if (dc.GetWindowClientRect(&client)) {
    // The client area is moved into logical units to match the clip box, then the result is made
    // relative to the page. With a viewport origin of y = -100, client rows 0 to 600 become 100 to
    // 700.
    const CPoint origin = dc.GetViewportOrigin();
    client.OffsetRect(-origin.x, -origin.y);
    area.IntersectRect(dc.GetClipBox(), client);
    area.OffsetRect(-display_.left, -display_.top);
  } else {
    area =
        CRect(static_cast<int32_t>(source_.left * fx), static_cast<int32_t>(source_.top * fy),
              static_cast<int32_t>(source_.right * fx), static_cast<int32_t>(source_.bottom * fy));
  }
  if (zoom < 100 && !preview_) UpdatePreview();
  // The one-to-one copy takes no raster operation, so anything but a plain copy has to go through
  // StretchDIBits.
  const bool usePreview = preview_ && zoom < 100 && rasterOperation_ == kSrcCopy;
  if (usePreview) {
    // The colours of the page may have changed since the preview was made.
    CopyFirstTwoColours(preview_, image_);
    const int32_t bitmapWidth = GetImageWidth(preview_);
    const int32_t bitmapHeight = GetImageHeight(preview_);
    // Nothing is read outside the bitmap, whatever area the device asks for.
    area.IntersectRect(area, CRect(0, 0, bitmapWidth, bitmapHeight));
    // The source row counts from the bottom: for a preview 900 high and an area 300 high starting
    // at 100, it is 900 - 300 - 100 = 500.
    CPoint from(area.left, bitmapHeight - area.Height() - area.top);
    if (clamp) {
      from.x = std::max(0, std::min(from.x, bitmapWidth - area.Width()));
      from.y = std::max(0, std::min(from.y, bitmapHeight - area.Height()));
    }
    const CPoint to(display_.left + area.left, display_.top + area.top);
    dc.SetDIBitsToDevice(to, area.Size(), from, GetImageDib(preview_), preview_->bits);
    if (display_.left <= 0 && display_.top <= 0) {
      dc.FillBlack(CRect(to.x - kBandWidth, to.y - kBandWidth, to.x, to.y + area.Height()));
      dc.FillBlack(CRect(to.x - kBandWidth, to.y - kBandWidth, to.x + area.Width(), to.y));
    }
  } else {
    area.IntersectRect(
        area, CRect(0, 0, static_cast<int32_t>(width * fx), static_cast<int32_t>(height * fy)));
    // Goes back from displayed to stored pixels, rows counted from the top: at a factor of 0.5,
    // columns 100 to 200 come from 200 to 400.
    const CRect from(static_cast<int32_t>(area.left / fx), static_cast<int32_t>(area.top / fy),
                     static_cast<int32_t>(area.right / fx), static_cast<int32_t>(area.bottom / fy));
    CRect to = area;
    to.OffsetRect(display_.left, display_.top);
    dc.StretchDIBits(to, from, GetImageDib(image_), image_->bits, rasterOperation_);
  }
  return status_ = 0;
}

int CGear::Rotate(double angle, int general) {
  if (!HasPixels(image_)) return status_ = kImageNoMemory;
  // Kept by value because the rotation works on the handle and may put another image in its place.
  const RGBQUAD first = GetImagePalette(image_)[0];
  const RGBQUAD second = GetImagePalette(image_)[1];
  const int code = RotateImageHandle(&image_, angle, general);
  if (code != 0) return status_ = code;
  GetImagePalette(image_)[0] = first;
  GetImagePalette(image_)[1] = second;
  UpdateLayout();
  UpdatePreview();
  return status_ = 0;
}

}  // namespace nv
