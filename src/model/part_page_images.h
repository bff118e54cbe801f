#pragma once
// The page images a part was recognised from: for each layout page of the
// part one entry naming an image file (TIFF or BMP) and a page inside it,
// kept in the VAZ file and opened again when the file is loaded. Reading
// the image goes through the imaging layer (IPageImageLoader); the page is
// kept as a one-bit bitmap and scaled for drawing under its layout page.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"

class CVazReader;
class CVazWriter;

// A one-bit bitmap, rows from the top, a set bit is ink. A placeholder
// carries the text to draw inside its rectangle.
struct TPageBitmap {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // bytes per row
  std::vector<uint8_t> bits;
  std::string text;
  CRect textRect;

  // An empty bitmap of the size, or none (false) when it would be larger
  // than a page bitmap may be.
  bool Allocate(int32_t w, int32_t h);
  bool IsEmpty() const { return bits.empty(); }
  bool Pixel(int32_t row, int32_t col) const;
  void SetPixel(int32_t row, int32_t col);
};

// What the imaging layer gives for one page of an image file.
struct TPageImageFile {
  int32_t pageCount = -1;     // -1: the file could not be opened as an image
  double resolution = 300.0;  // dots per inch
  TPageBitmap bitmap;         // the page as one bit per pixel; empty when missing
};

class IPageImageLoader {
 public:
  virtual ~IPageImageLoader() = default;
  // Opens the file: its page count, and for an existing page its bitmap
  // (thresholded automatically when it is not bilevel) and resolution.
  // False when the page could not be had.
  virtual bool LoadPage(const std::string& path, int32_t pageIndex, TPageImageFile& out) = 0;
};

class CPartPageImage {
 public:
  CPartPageImage(std::string fileName, int32_t pageIndex)
      : m_fileName(std::move(fileName)), m_pageIndex(pageIndex) {}

  // Opens the file at its path or, failing that, under its name in the
  // folder (the entry then keeps that path); false when it is not found or
  // the page cannot be read.
  bool Open(const std::string& folder, IPageImageLoader* loader);
  // Keeps a page its caller has already read and made bilevel, as Open
  // would have read it: a page recognised is decoded and thresholded once.
  // False (nothing kept) when the page is not in what was read.
  bool Keep(TPageImageFile&& read);
  // The page at the zoom (percent) for paper of the size (1/360 mm): the
  // loaded page scaled, or a framed placeholder saying the image was not
  // found. Empty when the bitmap would be too large.
  TPageBitmap MakeScaledBitmap(double zoom, int32_t paperWidth, int32_t paperHeight) const;

  const std::string& GetFileName() const { return m_fileName; }
  int32_t GetPageIndex() const { return m_pageIndex; }
  int32_t GetPageCount() const { return m_pageCount; }
  double GetResolution() const { return m_resolution; }
  bool IsLoaded() const { return m_loaded; }
  const TPageBitmap& GetBitmap() const { return m_bitmap; }

 private:
  std::string m_fileName;
  int32_t m_pageIndex;
  int32_t m_pageCount = -1;
  double m_resolution = 300.0;
  TPageBitmap m_bitmap;
  bool m_loaded = false;
};

// One slot per layout page of the part; a slot may be empty.
class CPartPageImageList {
 public:
  size_t GetSlotCount() const { return m_slots.size(); }
  // Null for an empty slot or past the end.
  const CPartPageImage* Get(size_t slot) const;
  // Grows the list to the slot; an empty name leaves the slot empty (true);
  // otherwise the entry is made and opened (the result of the open).
  bool Set(size_t slot, const std::string& name, int32_t pageIndex, const std::string& folder,
           IPageImageLoader* loader);
  // The same with the page already read (see CPartPageImage::Keep).
  bool Set(size_t slot, const std::string& name, int32_t pageIndex, TPageImageFile&& read);
  // This list's entries follow the target's own (a part joining another
  // brings its pages after the other's); this list's slots stay, empty.
  void MoveTo(CPartPageImageList& target);
  bool AreAllLoaded() const;
  void Clear() { m_slots.clear(); }

  // u16 slot count, then per slot the file name (counted string, empty for
  // an empty slot) and the page index u16.
  void Write(CVazWriter& writer) const;
  // Each named slot is opened at once, looked for in the folder of the
  // file being read when it is not at its path.
  void Read(CVazReader& reader);

 private:
  std::vector<std::unique_ptr<CPartPageImage>> m_slots;
};
