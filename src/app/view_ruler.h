#pragma once
// The rulers of the score view: a band for the page, a scale in inches or
// centimetres and markers (margins, for example) that the editor places
// and the user drags. One ruler per direction, drawn in the view's 20-pixel
// strips.
#include <cstdint>
#include <vector>

class CDC;

inline constexpr int kRulerThickness = 20;

struct TRulerMarker {
  bool nearHalf = false;  // in the half of the strip next to the window edge
  bool bracket = false;   // the left ruler draws it as a bracket
  int32_t id = 0;
  int32_t position = 0;  // document units from the page origin
};

// Where the page lies along the ruler, in the view's pixels.
struct TRulerGeometry {
  int32_t pageOrigin = 0;  // pixels from the scrolled area's start
  int32_t scroll = 0;
  int32_t pageLength = 0;    // document units
  double zoom = 1;           // the view's zoom: pixels per 100 document units
  double unit = 91.44;       // pixels per inch or centimetre
  int32_t clientExtent = 0;  // pixels along the ruler
};

// The scale: labels every `step` pixels from `start`; `n` units per label,
// ticks only when every unit is labelled.
struct TRulerScale {
  double start = 0;
  double step = 0;
  int n = 1;
};
TRulerScale ComputeRulerScale(double offset, double pageOrigin, double unit);
// The label shown at a scale position.
int RulerLabel(double position, double offset, double pageOrigin, double unit);

class IRulerOwner {
 public:
  virtual ~IRulerOwner() = default;
  virtual void OnRulerMarkerMoved(int32_t id, int32_t position) = 0;
};

class TViewRuler {
 public:
  explicit TViewRuler(bool vertical) : m_vertical(vertical) {}

  bool IsVertical() const { return m_vertical; }
  void AddMarker(int32_t position, int32_t id, bool nearHalf, bool bracket);
  void ClearMarkers() { m_markers.clear(); }
  const std::vector<TRulerMarker>& GetMarkers() const { return m_markers; }
  int32_t GetDraggedMarker() const { return m_dragged; }

  // (x, y) in the view's client pixels; grabs the marker within five pixels
  // in the half of the strip that was clicked.
  void MouseDown(int x, int y, const TRulerGeometry& geometry);
  void Drag(int coordinate, const TRulerGeometry& geometry);
  void MouseUp(IRulerOwner& owner);

  // The whole strip (client extent + 20 by 20 pixels, or turned).
  void Draw(CDC& dc, const TRulerGeometry& geometry) const;

 private:
  bool m_vertical;
  std::vector<TRulerMarker> m_markers;
  int32_t m_dragged = 0;
};
