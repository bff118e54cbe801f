#pragma once
// A text region cut into its connected components, with specks removed, the
// pieces of one character joined (the dot of an i, the halves of a colon)
// and the components grouped into text lines in reading order.
#include <cstdint>
#include <memory>
#include <vector>

class CImage;

namespace nv::recognition {

struct TComponent {
  // Bounding box in the region image.
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  // w x h, with this component's pixels clear and every other pixel set
  // (the page's polarity); shared by the copies of the record.
  std::shared_ptr<CImage> image;
  int32_t pixels = 0;

  int32_t Right() const { return x + w - 1; }
  int32_t Bottom() const { return y + h - 1; }
  int32_t CentreY() const { return y + h / 2; }
};

// The 8-connected components of the ink (set bits), found row by row from
// the top left. The image's ink is cleared on the way.
std::vector<TComponent> ExtractConnectedComponents(CImage& image);

class TComponentSet;

struct TComponentLine {
  std::vector<TComponent> components;  // in reading order
  const TComponentSet* set = nullptr;
};

class TComponentSet {
 public:
  TComponentSet();
  ~TComponentSet();
  TComponentSet(const TComponentSet&) = delete;
  TComponentSet& operator=(const TComponentSet&) = delete;

  // Takes the region image, dropping a previous one.
  void SetImage(std::unique_ptr<CImage> image);
  // Cuts the image into components, drops specks, joins the pieces of a
  // character and takes out every line it can seed. The image is blank
  // afterwards.
  void Build();

  const std::vector<std::unique_ptr<TComponentLine>>& Lines() const { return m_lines; }
  // Components that no line took (never a seed nor a neighbour): not read.
  const std::vector<TComponent>& Leftovers() const { return m_components; }

 private:
  void Merge(int32_t medianWidth, int32_t medianHeight);
  std::unique_ptr<TComponentLine> ExtractLine(int32_t height);

  std::unique_ptr<CImage> m_image;
  std::vector<TComponent> m_components;
  std::vector<std::unique_ptr<TComponentLine>> m_lines;
};

}  // namespace nv::recognition
