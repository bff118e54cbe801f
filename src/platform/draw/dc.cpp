/*
 * Implements a GDI-style device context on top of QPainter. The current pen, brush, font, colours,
 * clip, origin and position live in one State value, which SaveDC and RestoreDC copy as a whole.
 * Pens and brushes reach the painter just before a drawing call, whereas origin, clip and raster
 * mode are passed on as soon as they change. Text takes one of two ways: the music face is drawn
 * as outlines and needs no font system, other faces go through QFont and need a GUI application.
 * Without an active painter the state can still be set and read, but nothing is drawn.
 */
#include "platform/draw/dc.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>
#include <optional>

#include "platform/codepage.h"
#include "platform/draw/font_faces.h"
#include "platform/draw/music_font.h"

namespace {

QColor DcColor(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Qt's fonts need a QGuiApplication; with none, or with a plain QCoreApplication, the cast gives
// null and the text functions give up before they touch a QFont.
bool HasFontSystem() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

bool IsMusicFace(const LOGFONTA& f) {
  return f.FaceName() == nv::kMusicFontFace;
}

// Both signs of lfHeight mean the cell height for the music font: 48 and -48 give 48. Text fonts
// treat a negative height differently, see QtFont.
int32_t MusicCellHeight(const LOGFONTA& f) {
  if (f.lfHeight > 0) return f.lfHeight;
  if (f.lfHeight < 0) return -f.lfHeight;
  return 32;
}

// The music font's cell splits like a text font's: three quarters above
// the baseline, one below.
double MusicAscent(const LOGFONTA& f) {
  return MusicCellHeight(f) * 0.75;
}
double MusicDescent(const LOGFONTA& f) {
  return MusicCellHeight(f) * 0.25;
}

constexpr int32_t kDefaultCellHeight = 16;

}  // namespace

struct CDC::Impl {
  struct State {
    // Pen, brush and font are copies taken when they are selected, so a later change to the
    // caller's object shows only after it is selected again.
    CPen pen;
    CBrush brush;
    LOGFONTA font;
    // The three object pointers serve as return values of SelectObject; drawing uses the copies
    // above.
    CPen* penObject = nullptr;
    CBrush* brushObject = nullptr;
    CFont* fontObject = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    uint32_t align = TA_LEFT | TA_TOP;
    int rop = R2_COPYPEN;
    bool clipped = false;
    CRect clip;  // relative to the base transform (viewport origin included)
    // A clip of several rectangles (same frame as clip, which bounds them);
    // empty for a clip of one rectangle.
    std::vector<CRect> clipParts;
    CPoint origin;
    CPoint position;
  };

  // Set by the image constructor alone; GetPixel and GetClipBox depend on it.
  QImage* image = nullptr;
  QPainter* painter = nullptr;
  // Holds a value only when this context made its own painter, which is how the destructor knows
  // whether to end the painter or restore it.
  std::optional<QPainter> ownPainter;
  // The transform a borrowed painter had on arrival. The viewport origin is added on top of it,
  // and clips are stored relative to it.
  QTransform baseTransform;
  State state;
  std::vector<State> saved;
  CPen stockPen{PS_SOLID, 1, RGB(0, 0, 0)};
  CBrush stockBrush{RGB(255, 255, 255)};
  CFont stockFont;
  // Fonts already built, keyed by the raw bytes of the logical font. Mutable because the const
  // measuring functions fill it too; a map keeps the references QtFont returns valid while it
  // grows.
  mutable std::map<std::array<uint8_t, LOGFONTA::kRawSize>, QFont> fonts;

  Impl() {
    LOGFONTA f;
    f.lfHeight = kDefaultCellHeight;
    f.SetFaceName("Arial");
    stockFont.CreateFontIndirect(&f);
    state.pen = stockPen;
    state.brush = stockBrush;
    state.font = f;
    // These point at members of this very object, so an Impl must not be copied or moved; CDC
    // holds it by unique_ptr.
    state.penObject = &stockPen;
    state.brushObject = &stockBrush;
    state.fontObject = &stockFont;
  }

  bool Drawing() const { return painter && painter->isActive(); }

  void ApplyPen() {
    const CPen& p = state.pen;
    if (p.Style() == PS_NULL) {
      painter->setPen(Qt::NoPen);
      return;
    }
    // Qt treats a pen of width 0 as cosmetic, one device pixel wide under any transform, so the
    // width is raised to 1.
    const int width = std::max(1, p.Width());
    const Qt::PenStyle style = QtPenStyle(p.Style());
    const Qt::PenCapStyle cap = width > 1 ? Qt::RoundCap : Qt::FlatCap;
    const Qt::PenJoinStyle join = width > 1 ? Qt::RoundJoin : Qt::MiterJoin;
    // Lines drawn one after another mostly keep their pen: comparing is
    // far cheaper than making a QPen for each.
    const QPen& current = painter->pen();
    // The test reads the painter's own pen instead of remembering the last one applied, because
    // TextOut and DrawText set pens on the same painter.
    if (current.style() == style && current.width() == width && current.capStyle() == cap &&
        current.joinStyle() == join && !current.isCosmetic() && current.miterLimit() == 2.0 &&
        current.brush().style() == Qt::SolidPattern && current.color() == DcColor(p.Color()))
      return;
    QPen pen(DcColor(p.Color()));
    pen.setWidth(width);
    // One-pixel lines leave out their last pixel, as line drawing that
    // continues from point to point expects; wider ones end round.
    pen.setCapStyle(cap);
    pen.setJoinStyle(join);
    pen.setStyle(style);
    painter->setPen(pen);
  }
  // Styles without a case are drawn solid; PS_NULL has been dealt with before this is called.
  static Qt::PenStyle QtPenStyle(int style) {
    switch (style) {
      case PS_DASH: return Qt::DashLine;
      case PS_DOT: return Qt::DotLine;
      case PS_DASHDOT: return Qt::DashDotLine;
      default: return Qt::SolidLine;
    }
  }
  // A solid one-pixel line along a pixel row or column on a raster device,
  // shifted by whole pixels, covers the pixels from its start to its end
  // with the end left out (a line of no length covers its one pixel), just
  // as the raster engine draws it; filling them is many times quicker.
  bool FillAxisLine(CPoint from, CPoint to) {
    if (from.x != to.x && from.y != to.y) return false;
    const CPen& p = state.pen;
    // fillRect paints in plain copy mode, so dashes, wide pens and other raster modes are left to
    // drawLine.
    if (p.Style() != PS_SOLID || p.Width() > 1 || state.rop != R2_COPYPEN) return false;
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    const QTransform& t = painter->deviceTransform();
    // The transform types are ordered, so anything above TxTranslate scales, turns or shears. A
    // fractional shift is refused as well, since the filled rectangle would no longer fall on
    // whole pixels.
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy()))
      return false;
    if (painter->testRenderHint(QPainter::Antialiasing) || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
      return false;
    // A line from (2, 5) to (6, 5) fills a rectangle 4 wide and 1 high, the pixels 2 to 5. The
    // minimum of 1 gives the line its thickness and lets a line of no length cover one pixel.
    const int left = std::min(from.x, to.x), top = std::min(from.y, to.y);
    const int width = std::max(1, std::abs(to.x - from.x));
    const int height = std::max(1, std::abs(to.y - from.y));
    painter->fillRect(QRect(left, top, width, height), DcColor(p.Color()));
    return true;
  }
  void ApplyBrush() {
    if (state.brush.Style() == BS_NULL)
      painter->setBrush(Qt::NoBrush);
    else
      painter->setBrush(DcColor(state.brush.Color()));
  }
  void ApplyTransformAndClip() {
    if (!Drawing()) return;
    // Built afresh from the base transform, so repeated calls do not add up origins. The transform
    // must be set before the clip, because Qt reads clip coordinates under the transform in force.
    QTransform t = baseTransform;
    t.translate(state.origin.x, state.origin.y);
    painter->setTransform(t);
    // The stored clip leaves the origin out of account while the painter's transform adds it, so
    // it is subtracted here: a left edge of 100 under an origin of 30 is passed as 70 and lands on
    // 100.
    const auto qrect = [this](const CRect& c) {
      return QRect(c.left - state.origin.x, c.top - state.origin.y, std::max(0, c.Width()),
                   std::max(0, c.Height()));
    };
    // One rectangle clips as a plain rectangle, the cheaper clip.
    if (state.clipped && state.clipParts.size() > 1) {
      // A path, not a region: on drawn pages, fills went through a region
      // clip of several rectangles. Winding keeps overlapping parts inside.
      QPainterPath parts;
      parts.setFillRule(Qt::WindingFill);
      for (const CRect& part : state.clipParts) parts.addRect(qrect(part));
      painter->setClipPath(parts, Qt::ReplaceClip);
    } else if (state.clipped) {
      painter->setClipRect(qrect(state.clip), Qt::ReplaceClip);
    } else {
      painter->setClipping(false);
    }
    // RestoreDC comes through here as well, so the raster mode has to follow the restored state.
    painter->setCompositionMode(state.rop == R2_XORPEN ? QPainter::RasterOp_SourceXorDestination
                                                       : QPainter::CompositionMode_SourceOver);
  }

  // The Qt font of a logical font; sized so that a positive height is the
  // cell height and a negative one the em size.
  const QFont& QtFont(const LOGFONTA& f) const {
    auto found = fonts.find(f.ToRaw());
    if (found != fonts.end()) return found->second;
    QFont font(QString::fromStdString(nv::Cp1252ToUtf8(nv::InstalledFaceFor(f.FaceName()))));
    // QFont accepts weights from 1 to 1000; a weight of 0 leaves the font's default.
    if (f.lfWeight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(f.lfWeight, 1, 1000)));
    font.setItalic(f.lfItalic != 0);
    font.setUnderline(f.lfUnderline != 0);
    font.setStrikeOut(f.lfStrikeOut != 0);
    font.setHintingPreference(QFont::PreferNoHinting);
    const int32_t height = f.lfHeight == 0 ? kDefaultCellHeight : f.lfHeight;
    if (height < 0) {
      font.setPixelSize(std::max(1, -height));
    } else {
      // Qt sets a font by its em size, so the cell height is measured at 1000 pixels and scaled
      // down. If the cell measures 1150 there, a wanted height of 23 gives 23 * 1000 / 1150 = 20
      // pixels.
      QFont reference = font;
      reference.setPixelSize(1000);
      const double cell = QFontMetricsF(reference).height();
      font.setPixelSize(
          std::max(1, static_cast<int>(std::lround(height * 1000.0 / std::max(1.0, cell)))));
    }
    return fonts.emplace(f.ToRaw(), font).first->second;
  }

  // The outline of a music-font text with its origin at (0, 0) on the
  // baseline, and its advance.
  double MusicPath(const std::string& codes, QPainterPath& path) const {
    const double space = nv::MusicFontStaffSpace(MusicCellHeight(state.font));
    double x = 0;
    for (char c : codes) {
      double advance = 0;
      // A code for which AddMusicGlyph returns false does not move the pen position. The cast to
      // uint8_t keeps codes above 127 from turning negative where char is signed.
      if (nv::AddMusicGlyph(static_cast<uint8_t>(c), space, x, 0, path, &advance)) x += advance;
    }
    return x;
  }

  // Where the baseline origin of a text of the given width goes for the
  // reference point (x, y) under the text alignment.
  QPointF AlignedOrigin(int x, int y, double width, double ascent, double descent) const {
    double ox = x;
    // In GDI's values TA_CENTER (6) includes the bit of TA_RIGHT (2), so it serves as the mask for
    // the whole horizontal field, and the result is compared as a value, not tested bit by bit.
    const uint32_t h = state.align & TA_CENTER;
    if (h == TA_CENTER)
      ox -= width / 2;
    else if (h == TA_RIGHT)
      ox -= width;
    // The result is a point on the baseline. With y = 100, an ascent of 12 and a descent of 4, top
    // alignment gives 112 and bottom alignment 96; baseline alignment leaves y alone.
    double oy = y;
    // TA_BASELINE (24) likewise covers TA_BOTTOM (8) and masks the vertical field.
    const uint32_t v = state.align & TA_BASELINE;
    if (v == TA_TOP)
      oy += ascent;
    else if (v == TA_BOTTOM)
      oy -= descent;
    return {ox, oy};
  }
};

CDC::CDC(QImage* image) : impl_(std::make_unique<Impl>()) {
  impl_->image = image;
  // For a null or empty image no painter is made, and the drawing calls then do nothing.
  if (image && !image->isNull()) {
    impl_->ownPainter.emplace(image);
    impl_->painter = &*impl_->ownPainter;
  }
}

CDC::CDC(QPainter* painter) : impl_(std::make_unique<Impl>()) {
  impl_->painter = painter;
  if (impl_->Drawing()) {
    // Paired with the restore in the destructor, which hands the painter back with its old
    // settings. A borrowed painter therefore has to outlive this context.
    painter->save();
    impl_->baseTransform = painter->transform();
  }
}

CDC::~CDC() {
  if (impl_->ownPainter)
    impl_->ownPainter->end();
  else if (impl_->Drawing())
    impl_->painter->restore();
}

// Selecting null changes nothing and reports the current pen. The previous pointer is returned so
// that the caller can select it again afterwards; the brush and font versions work alike.
CPen* CDC::SelectObject(CPen* pen) {
  CPen* previous = impl_->state.penObject;
  if (pen) {
    impl_->state.pen = *pen;
    impl_->state.penObject = pen;
  }
  return previous;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  CBrush* previous = impl_->state.brushObject;
  if (brush) {
    impl_->state.brush = *brush;
    impl_->state.brushObject = brush;
  }
  return previous;
}

CFont* CDC::SelectObject(CFont* font) {
  CFont* previous = impl_->state.fontObject;
  if (font) {
    impl_->state.font = font->LogFont();
    impl_->state.fontObject = font;
  }
  return previous;
}

// The stock objects are part of this context, so their pointers must not be used after it is gone.
CPen* CDC::StockPen() {
  return &impl_->stockPen;
}
CBrush* CDC::StockBrush() {
  return &impl_->stockBrush;
}
CFont* CDC::StockFont() {
  return &impl_->stockFont;
}

// Like the other setters here, returns the old value so that the caller can put it back.
COLORREF CDC::SetTextColor(COLORREF color) {
  return std::exchange(impl_->state.textColor, color);
}
COLORREF CDC::GetTextColor() const {
  return impl_->state.textColor;
}
COLORREF CDC::SetBkColor(COLORREF color) {
  return std::exchange(impl_->state.bkColor, color);
}
COLORREF CDC::GetBkColor() const {
  return impl_->state.bkColor;
}
int CDC::SetBkMode(int mode) {
  return std::exchange(impl_->state.bkMode, mode);
}
int CDC::GetBkMode() const {
  return impl_->state.bkMode;
}
uint32_t CDC::SetTextAlign(uint32_t align) {
  return std::exchange(impl_->state.align, align);
}
uint32_t CDC::GetTextAlign() const {
  return impl_->state.align;
}

int CDC::SetROP2(int rop) {
  const int previous = std::exchange(impl_->state.rop, rop);
  // Passed on at once, since the drawing calls do not set the composition mode themselves.
  if (impl_->Drawing())
    impl_->painter->setCompositionMode(rop == R2_XORPEN ? QPainter::RasterOp_SourceXorDestination
                                                        : QPainter::CompositionMode_SourceOver);
  return previous;
}
int CDC::GetROP2() const {
  return impl_->state.rop;
}

const CPen& CDC::CurrentPen() const {
  return impl_->state.pen;
}
const CBrush& CDC::CurrentBrush() const {
  return impl_->state.brush;
}
const LOGFONTA& CDC::CurrentLogFont() const {
  return impl_->state.font;
}

CPoint CDC::MoveTo(int x, int y) {
  return std::exchange(impl_->state.position, CPoint(x, y));
}
CPoint CDC::GetCurrentPosition() const {
  return impl_->state.position;
}

bool CDC::LineTo(int x, int y) {
  // The position moves even when nothing can be drawn, so it stays right for code that only tracks
  // or measures.
  const CPoint from = std::exchange(impl_->state.position, CPoint(x, y));
  if (!impl_->Drawing()) return false;
  if (impl_->FillAxisLine(from, {x, y})) return true;
  impl_->ApplyPen();
  impl_->painter->drawLine(from.x, from.y, x, y);
  return true;
}

namespace {
QPolygon DcPolygon(const CPoint* points, int count) {
  QPolygon polygon;
  polygon.reserve(count);
  for (int i = 0; i < count; ++i) polygon.append(QPoint(points[i].x, points[i].y));
  return polygon;
}
}  // namespace

bool CDC::Polyline(const CPoint* points, int count) {
  // Neither this nor the other point-list functions read or move the current position.
  if (!impl_->Drawing() || !points || count < 2) return false;
  impl_->ApplyPen();
  impl_->painter->drawPolyline(DcPolygon(points, count));
  return true;
}

bool CDC::Polygon(const CPoint* points, int count) {
  if (!impl_->Drawing() || !points || count < 2) return false;
  impl_->ApplyPen();
  impl_->ApplyBrush();
  // Areas that a self-crossing outline encloses twice stay unfilled.
  impl_->painter->drawPolygon(DcPolygon(points, count), Qt::OddEvenFill);
  return true;
}

bool CDC::PolyBezier(const CPoint* points, int count) {
  // One start point, then two control points and an end point for each curve: 4 or 7 points are
  // accepted, 5 or 6 are not.
  if (!impl_->Drawing() || !points || count < 4 || (count - 1) % 3 != 0) return false;
  QPainterPath path(QPointF(points[0].x, points[0].y));
  for (int i = 1; i + 2 < count; i += 3)
    path.cubicTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x,
                 points[i + 2].y);
  impl_->ApplyPen();
  // drawPath would otherwise fill the curve with whatever brush the painter still holds.
  impl_->painter->setBrush(Qt::NoBrush);
  impl_->painter->drawPath(path);
  return true;
}

bool CDC::Rectangle(int x1, int y1, int x2, int y2) {
  if (!impl_->Drawing()) return false;
  // The corners may come in any order, and the right and bottom edges are left out: (10, 10) to
  // (14, 13) covers columns 10 to 13 and rows 10 to 12.
  const QRect area(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
  if (area.isEmpty()) return true;
  // The inside is filled first so that the outline is drawn over it.
  if (impl_->state.brush.Style() != BS_NULL)
    impl_->painter->fillRect(area, DcColor(impl_->state.brush.Color()));
  if (impl_->state.pen.Style() != PS_NULL) {
    impl_->ApplyPen();
    impl_->painter->setBrush(Qt::NoBrush);
    // The outline runs on the outermost pixels of the area.
    impl_->painter->drawRect(area.adjusted(0, 0, -1, -1));
  }
  return true;
}

bool CDC::Ellipse(int x1, int y1, int x2, int y2) {
  if (!impl_->Drawing()) return false;
  const QRect area(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
  if (area.isEmpty()) return true;
  impl_->ApplyPen();
  impl_->ApplyBrush();
  // Without an outline the fill takes the whole area. With one, Qt's pen reaches a pixel further
  // right and down, so the area is made smaller by one.
  if (impl_->state.pen.Style() == PS_NULL)
    impl_->painter->drawEllipse(QRectF(area));
  else
    impl_->painter->drawEllipse(area.adjusted(0, 0, -1, -1));
  return true;
}

void CDC::FillRect(const CRect& r, const CBrush* brush) {
  if (!brush || brush->Style() == BS_NULL) return;
  FillSolidRect(r, brush->Color());
}

void CDC::FillSolidRect(const CRect& r, COLORREF color) {
  if (!impl_->Drawing() || r.IsRectEmpty()) return;
  impl_->painter->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), DcColor(color));
}

bool CDC::DrawBitmap(int x, int y, const QImage& bitmap, int srcX, int srcY, int width,
                     int height) {
  if (!impl_->Drawing() || width <= 0 || height <= 0) return false;
  impl_->painter->drawImage(QPoint(x, y), bitmap, QRect(srcX, srcY, width, height));
  return true;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  // 0xFFFFFFFF is GDI's CLR_INVALID, which no RGB colour can equal because its top byte is set.
  if (!impl_->Drawing()) return 0xFFFFFFFF;
  // A one-pixel fill leaves the painter's pen untouched.
  impl_->painter->fillRect(QRect(x, y, 1, 1), DcColor(color));
  return color;
}

COLORREF CDC::GetPixel(int x, int y) const {
  if (!impl_->image) return 0xFFFFFFFF;
  // The coordinates go through the painter's transform, as drawing does, so the viewport origin
  // counts. Rounding down keeps a point at -0.5 outside the image; a plain cast would put it on
  // pixel 0.
  const QPointF device =
      impl_->painter ? impl_->painter->transform().map(QPointF(x, y)) : QPointF(x, y);
  const QPoint p(static_cast<int>(std::floor(device.x())),
                 static_cast<int>(std::floor(device.y())));
  if (!impl_->image->rect().contains(p)) return 0xFFFFFFFF;
  const QRgb c = impl_->image->pixel(p);
  return RGB(static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)),
             static_cast<uint8_t>(qBlue(c)));
}

bool CDC::TextOut(int x, int y, const std::string& text) {
  if (!impl_->Drawing() || text.empty()) return false;
  QPainter& p = *impl_->painter;
  const LOGFONTA& f = impl_->state.font;
  if (IsMusicFace(f)) {
    QPainterPath path;
    // The outline is built at (0, 0) because its width must be known before the alignment can
    // place it.
    const double width = impl_->MusicPath(text, path);
    const QPointF origin = impl_->AlignedOrigin(x, y, width, MusicAscent(f), MusicDescent(f));
    // In opaque mode the whole text cell is filled first, since the glyphs go on top.
    if (impl_->state.bkMode == OPAQUE)
      p.fillRect(QRectF(origin.x(), origin.y() - MusicAscent(f), width, MusicCellHeight(f)),
                 DcColor(impl_->state.bkColor));
    // Antialiasing must not stay on after the glyphs: FillAxisLine refuses its quick way while it
    // is set.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(path.translated(origin), DcColor(impl_->state.textColor));
    p.restore();
    return true;
  }
  if (!HasFontSystem()) return false;
  const QFont& font = impl_->QtFont(f);
  const QFontMetricsF metrics(font);
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const double width = metrics.horizontalAdvance(s);
  // An escapement (tenths of a degree, counter-clockwise) turns the line of
  // text about the reference point; the alignment holds along the turned
  // line, as on the vertical ruler, whose labels read upwards.
  const bool turned = f.lfEscapement != 0;
  if (turned) {
    p.save();
    p.translate(x, y);
    // Qt turns clockwise for positive angles, hence the minus: an escapement of 900 becomes -90
    // degrees, text that reads upwards.
    p.rotate(-f.lfEscapement / 10.0);
    // The reference point is now the painter's origin, so the alignment starts from (0, 0).
    x = y = 0;
  }
  const QPointF origin = impl_->AlignedOrigin(x, y, width, metrics.ascent(), metrics.descent());
  if (impl_->state.bkMode == OPAQUE)
    p.fillRect(QRectF(origin.x(), origin.y() - metrics.ascent(), width, metrics.height()),
               DcColor(impl_->state.bkColor));
  p.setFont(font);
  p.setPen(DcColor(impl_->state.textColor));
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.drawText(origin, s);
  if (turned) p.restore();
  return true;
}

bool CDC::DrawText(const std::string& text, const CRect& rect, uint32_t format) {
  if (!impl_->Drawing() || text.empty() || !HasFontSystem()) return false;
  QPainter& p = *impl_->painter;
  // Centring replaces the left or top flag instead of joining it, as Qt expects one alignment per
  // direction. Other format bits are ignored, and so are the text alignment and the background
  // mode.
  int flags = Qt::AlignLeft | Qt::AlignTop;
  if (format & DT_CENTER) flags = (flags & ~Qt::AlignLeft) | Qt::AlignHCenter;
  if (format & DT_VCENTER) flags = (flags & ~Qt::AlignTop) | Qt::AlignVCenter;
  if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  p.setFont(impl_->QtFont(impl_->state.font));
  p.setPen(DcColor(impl_->state.textColor));
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.drawText(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), flags,
             QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  return true;
}

CSize CDC::GetTextExtent(const std::string& text) const {
  const LOGFONTA& f = impl_->state.font;
  if (IsMusicFace(f)) {
    QPainterPath path;
    return {static_cast<int32_t>(std::lround(impl_->MusicPath(text, path))), MusicCellHeight(f)};
  }
  if (!HasFontSystem()) return {};
  const QFontMetricsF metrics(impl_->QtFont(f));
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return {static_cast<int32_t>(std::lround(metrics.horizontalAdvance(s))),
          static_cast<int32_t>(std::lround(metrics.height()))};
}

bool CDC::GetTextMetrics(TEXTMETRIC* out) const {
  if (!out) return false;
  const LOGFONTA& f = impl_->state.font;
  if (IsMusicFace(f)) {
    out->tmHeight = MusicCellHeight(f);
    out->tmAscent = static_cast<int32_t>(std::lround(MusicAscent(f)));
    // Taken as the remainder so that the parts add up to the height. For 30 the ascent 22.5 rounds
    // to 23 and leaves 7, whereas rounding 7.5 by itself would give 8 and a total of 31.
    out->tmDescent = out->tmHeight - out->tmAscent;
    out->tmAveCharWidth = out->tmHeight / 4;
    return true;
  }
  if (!HasFontSystem()) return false;
  const QFontMetricsF metrics(impl_->QtFont(f));
  out->tmAscent = static_cast<int32_t>(std::lround(metrics.ascent()));
  out->tmDescent = static_cast<int32_t>(std::lround(metrics.descent()));
  // Summed from the rounded parts for the same reason: callers may count on ascent plus descent
  // being the height.
  out->tmHeight = out->tmAscent + out->tmDescent;
  out->tmAveCharWidth = static_cast<int32_t>(std::lround(metrics.averageCharWidth()));
  return true;
}

namespace {
// Metrics from a glyph's box (y downward) and advance.
GLYPHMETRICS DcGlyphMetrics(const QRectF& box, double advance) {
  GLYPHMETRICS m;
  // The box grows outwards to whole pixels: from -0.4 to 7.2 it becomes -1 to 8, a width of 9. The
  // minimum of 1 keeps an empty box from having no size.
  const double left = std::floor(box.left());
  const double top = std::floor(box.top());
  m.gmBlackBoxX = static_cast<uint32_t>(std::max(1.0, std::ceil(box.right()) - left));
  m.gmBlackBoxY = static_cast<uint32_t>(std::max(1.0, std::ceil(box.bottom()) - top));
  // The glyph origin counts upwards from the baseline while the box counts downwards, so a top of
  // -12 is stored as 12.
  m.gmptGlyphOrigin = {static_cast<int32_t>(left), static_cast<int32_t>(-top)};
  m.gmCellIncX = static_cast<int16_t>(std::lround(advance));
  return m;
}
}  // namespace

bool CDC::GetGlyphMetrics(uint8_t code, GLYPHMETRICS* out) const {
  if (!out) return false;
  const LOGFONTA& f = impl_->state.font;
  if (IsMusicFace(f)) {
    QPainterPath path;
    const std::string one(1, static_cast<char>(code));
    const double advance = impl_->MusicPath(one, path);
    // A code with no outline, be it missing or blank, has no metrics.
    if (path.isEmpty()) return false;
    *out = DcGlyphMetrics(path.boundingRect(), advance);
    return true;
  }
  if (!HasFontSystem()) return false;
  const QFontMetricsF metrics(impl_->QtFont(f));
  const QString s =
      QString::fromStdString(nv::Cp1252ToUtf8(std::string(1, static_cast<char>(code))));
  if (s.isEmpty() || !metrics.inFont(s.at(0))) return false;
  *out = DcGlyphMetrics(metrics.boundingRect(s.at(0)), metrics.horizontalAdvance(s.at(0)));
  return true;
}

bool CDC::GetCharABCWidths(uint32_t first, uint32_t last, ABC* out) const {
  if (!out || last < first || last > 255) return false;
  const LOGFONTA& f = impl_->state.font;
  const bool music = IsMusicFace(f);
  if (!music && !HasFontSystem()) return false;
  // The counter is wider than a byte, so the loop still ends when `last` is 255.
  for (uint32_t c = first; c <= last; ++c) {
    ABC& abc = out[c - first];
    // Reset first, so a code without a glyph leaves a default entry and not the caller's old data.
    abc = ABC();
    if (music) {
      GLYPHMETRICS m;
      if (!GetGlyphMetrics(static_cast<uint8_t>(c), &m)) continue;
      abc.abcA = m.gmptGlyphOrigin.x;
      abc.abcB = m.gmBlackBoxX;
      // The three widths add up to the advance: with an advance of 10, A of 1 and B of 8, C is 1.
      abc.abcC = m.gmCellIncX - abc.abcA - static_cast<int>(abc.abcB);
      continue;
    }
    const QFontMetricsF metrics(impl_->QtFont(f));
    const QString s =
        QString::fromStdString(nv::Cp1252ToUtf8(std::string(1, static_cast<char>(c))));
    if (s.isEmpty()) continue;
    const QChar ch = s.at(0);
    const int advance = static_cast<int>(std::lround(metrics.horizontalAdvance(ch)));
    abc.abcA = static_cast<int>(std::lround(metrics.leftBearing(ch)));
    abc.abcC = static_cast<int>(std::lround(metrics.rightBearing(ch)));
    // B is what the bearings leave of the advance, and it cannot drop below 0. C is then worked
    // out again to keep the sum: with an advance of 3 and both bearings 2, B is 0 and C becomes 1.
    abc.abcB = static_cast<uint32_t>(std::max(0, advance - abc.abcA - abc.abcC));
    abc.abcC = advance - abc.abcA - static_cast<int>(abc.abcB);
  }
  return true;
}

void CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
  Impl::State& s = impl_->state;
  // Clips are kept without the viewport origin applied, so the caller's coordinates are shifted by
  // it before they are compared with the stored clip.
  CRect r(x1 + s.origin.x, y1 + s.origin.y, x2 + s.origin.x, y2 + s.origin.y);
  r.NormalizeRect();
  if (s.clipped) {
    CRect both;
    both.IntersectRect(s.clip, r);
    // The parts have to be cut as well as the bounds, because ApplyTransformAndClip draws through
    // the parts when there are several.
    for (CRect& part : s.clipParts) {
      CRect cut;
      cut.IntersectRect(part, r);
      part = cut;
    }
    r = both;
  }
  s.clipped = true;
  s.clip = r;
  impl_->ApplyTransformAndClip();
}

void CDC::SelectClipRects(const std::vector<CRect>& parts) {
  Impl::State& s = impl_->state;
  s.clipParts.clear();
  // An empty list lifts the clip altogether; it does not clip everything away.
  s.clipped = !parts.empty();
  CRect bounds;
  for (CRect part : parts) {
    part.OffsetRect(s.origin.x, s.origin.y);
    part.NormalizeRect();
    bounds.UnionRect(bounds, part);
    s.clipParts.push_back(part);
  }
  s.clip = bounds;
  impl_->ApplyTransformAndClip();
}

void CDC::SelectClipRect(const CRect* r) {
  Impl::State& s = impl_->state;
  s.clipped = r != nullptr;
  // Parts left from an earlier SelectClipRects would win over the single rectangle if they stayed.
  s.clipParts.clear();
  if (r) {
    s.clip = *r;
    s.clip.OffsetRect(s.origin.x, s.origin.y);
    s.clip.NormalizeRect();
  }
  impl_->ApplyTransformAndClip();
}

CRect CDC::GetClipBox() const {
  const Impl::State& s = impl_->state;
  CRect box;
  if (s.clipped)
    box = s.clip;
  else if (impl_->image)
    box = CRect(0, 0, impl_->image->width(), impl_->image->height());
  else
    box = CRect(-(1 << 28), -(1 << 28), 1 << 28, 1 << 28);
  // Turns the box back into the caller's coordinates. With neither a clip nor an image the extent
  // is unknown, and 2 to the power of 28 each way leaves room in 32 bits for this shift.
  box.OffsetRect(-s.origin.x, -s.origin.y);
  return box;
}

int CDC::SaveDC() {
  impl_->saved.push_back(impl_->state);
  // The returned level counts from 1 and can be passed to RestoreDC to come back to this state,
  // whatever was saved after it.
  return static_cast<int>(impl_->saved.size());
}

bool CDC::RestoreDC(int level) {
  const int depth = static_cast<int>(impl_->saved.size());
  // A negative level counts back from the newest state, a positive one names a level SaveDC
  // returned. With three states saved, -1 and 3 both restore index 2, and 1 restores index 0. Zero
  // and levels not on the stack are refused.
  const int target = level < 0 ? depth + level : level - 1;  // states to keep
  if (level == 0 || target < 0 || target >= depth) return false;
  impl_->state = impl_->saved[static_cast<size_t>(target)];
  // Drops the restored state together with those saved after it, so a level works once. The copy
  // above has to come first.
  impl_->saved.resize(static_cast<size_t>(target));
  impl_->ApplyTransformAndClip();
  return true;
}

CPoint CDC::SetViewportOrg(int x, int y) {
  const CPoint previous = std::exchange(impl_->state.origin, CPoint(x, y));
  // The clip stays where it is on the device.
  impl_->ApplyTransformAndClip();
  return previous;
}

CPoint CDC::GetViewportOrg() const {
  return impl_->state.origin;
}

bool CDC::IsDrawing() const {
  return impl_->Drawing();
}
