/*
 * Draws and drives Qt controls skinned with bitmaps: buttons, check boxes, number boxes, scroll
 * bars, and a combo box with its pop-up list. Pictures are named by number and come from one
 * shared cache, which loads them from PNG files on first use. Several controls can replace a
 * standard widget of a dialog: they take its place, hide it, and go on using it as click target or
 * value store. User actions reach the owner through callbacks, while changes made by code do not
 * call them. For line steps the scroll bar only reports a code and waits for its owner to call
 * SetPos, as the pop-up list does.
 */
#include "midi/ui/console_kit.h"

#include <QApplication>
#include <QBitmap>
#include <QComboBox>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "platform/program_paths.h"
#include "platform/ui/color_ref.h"
#include "platform/ui/dialog.h"

namespace {

// The keyed and masked pictures are altered copies of the plain ones. Callers receive pointers
// into these maps, which stay valid while entries are added, because std::map does not move its
// nodes.
struct TBitmapStore {
  std::map<uint32_t, QPixmap> plain;
  std::map<uint32_t, QPixmap> keyed;
  std::map<std::pair<uint32_t, uint32_t>, QPixmap> masked;
  std::map<uint32_t, QCursor> cursors;
};

// Shared by all the controls without a lock, so it belongs to the GUI thread, as QPixmap does.
TBitmapStore& Store() {
  static TBitmapStore store;
  return store;
}

// Id 20817 becomes bitmaps/20817.png in the resource folder. A missing or unreadable file gives a
// null image, which the callers test for.
QImage LoadBitmapImage(uint32_t id) {
  const auto path = nv::ResourceFolder() / "bitmaps" / (std::to_string(id) + ".png");
  return QImage(QString::fromStdString(path.string()));
}

}  // namespace

// Returns null for id 0 or a picture that does not load, and then leaves size untouched. A failure
// is not remembered, so the next call tries the file again.
const QPixmap* CMCBitmapCache::GetBitmap(uint32_t id, QSize* size) {
  if (id == 0) return nullptr;
  auto& plain = Store().plain;
  auto it = plain.find(id);
  if (it == plain.end()) {
    const QImage image = LoadBitmapImage(id);
    if (image.isNull()) return nullptr;
    it = plain.emplace(id, QPixmap::fromImage(image)).first;
  }
  if (size) *size = it->second.size();
  return &it->second;
}

// Pixels of exactly (255, 0, 255) become transparent. The mask is set on a copy, so GetBitmap
// still gives the picture with its key colour.
const QPixmap* CMCBitmapCache::GetKeyedBitmap(uint32_t id) {
  auto& keyed = Store().keyed;
  if (auto it = keyed.find(id); it != keyed.end()) return &it->second;
  const QPixmap* plain = GetBitmap(id);
  if (!plain) return nullptr;
  QPixmap copy = *plain;
  copy.setMask(plain->createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
  return &keyed.emplace(id, copy).first->second;
}

// Mask 0, or a mask that does not load, gives the plain picture. The cache key is the pair of ids,
// since one picture may be used with several masks.
const QPixmap* CMCBitmapCache::GetMaskedBitmap(uint32_t id, uint32_t maskId) {
  if (maskId == 0) return GetBitmap(id);
  auto& masked = Store().masked;
  if (auto it = masked.find({id, maskId}); it != masked.end()) return &it->second;
  const QPixmap* plain = GetBitmap(id);
  const QPixmap* mask = GetBitmap(maskId);
  if (!plain) return nullptr;
  if (!mask) return plain;
  // The mask is black where the picture shows.
  QPixmap copy = *plain;
  // The mask is stretched to the picture's size, then its pure white pixels become transparent and
  // all others opaque. The default fast scaling does not blend, so no greys arise along the edges.
  copy.setMask(mask->scaled(plain->size()).createMaskFromColor(Qt::white, Qt::MaskInColor));
  return &masked.emplace(std::pair{id, maskId}, copy).first->second;
}

// The hot spot is 6 pixels right of and 1 below the image's top-left corner. Null tells the caller
// to keep the cursor it has.
const QCursor* CMCBitmapCache::GetCursor(uint32_t id) {
  auto& cursors = Store().cursors;
  if (auto it = cursors.find(id); it != cursors.end()) return &it->second;
  const QImage image = LoadBitmapImage(id);
  if (image.isNull()) return nullptr;
  return &cursors.emplace(id, QCursor(QPixmap::fromImage(image), 6, 1)).first->second;
}

// Every pointer handed out earlier becomes invalid here. The controls store ids rather than
// pointers, so they load their pictures again at the next paint.
void CMCBitmapCache::FreeAll() {
  Store() = TBitmapStore();
}

// --- CMCButton

CMCButton::CMCButton(QWidget* parent) : QAbstractButton(parent) {
  // Makes Qt repaint the button when the pointer enters or leaves.
  setAttribute(Qt::WA_Hover);
  // Focus comes by the Tab key only; a click does not take it from another control.
  setFocusPolicy(Qt::TabFocus);
}

// Takes the place of a dialog's own button, which stays hidden and receives the clicks, so
// handlers connected to it still run. Returns false, with nothing changed, when the dialog has no
// button of that id.
bool CMCButton::AttachToTemplate(int templateId, CDialog& dialog) {
  auto* holder = dialog.GetDlgItemAs<QAbstractButton>(templateId);
  if (!holder) return false;
  m_pTemplate = holder;
  setParent(holder->parentWidget());
  setGeometry(holder->geometry());
  setText(holder->text());
  setFont(holder->font());
  holder->hide();
  // With the holder as context, Qt drops the connection when the holder is destroyed, so the
  // captured pointer is not used after that. Qt's click() does nothing on a disabled button, so
  // the holder's own enabled state still counts.
  connect(this, &QAbstractButton::clicked, holder, [holder] { holder->click(); });
  // Needed because setParent hides a widget.
  show();
  return true;
}

// Each group has three neighbouring slots, one per variant: group 2, variant 1 is slot 7. The slot
// is cleared first, so an id that does not load leaves it empty instead of keeping the old
// picture. Id 0 is a request to clear and succeeds.
bool CMCButton::LoadImage(int group, int variant, uint32_t id) {
  m_images[group * 3 + variant] = 0;
  if (id == 0) return true;
  if (!CMCBitmapCache::GetBitmap(id)) return false;
  m_images[group * 3 + variant] = id;
  return true;
}

// True when variant 0 has both its ids and every nonzero id loads. The &= does not short-circuit,
// so the remaining pictures are still loaded after one fails.
bool CMCButton::SetImages(uint32_t normal0, uint32_t pressed0, uint32_t normal1, uint32_t pressed1,
                          uint32_t normal2, uint32_t pressed2) {
  bool ok = normal0 && pressed0;
  ok &= LoadImage(kNormal, 0, normal0);
  ok &= LoadImage(kPressed, 0, pressed0);
  ok &= LoadImage(kNormal, 1, normal1);
  ok &= LoadImage(kPressed, 1, pressed1);
  ok &= LoadImage(kNormal, 2, normal2);
  ok &= LoadImage(kPressed, 2, pressed2);
  update();
  return ok;
}

// These pictures are optional: GetShownImage uses variant 0 for a variant without its own.
bool CMCButton::SetDisabledImages(uint32_t disabled0, uint32_t disabled1, uint32_t disabled2) {
  LoadImage(kDisabled, 0, disabled0);
  LoadImage(kDisabled, 1, disabled1);
  LoadImage(kDisabled, 2, disabled2);
  return true;
}

bool CMCButton::SetHoverImages(uint32_t hover0, uint32_t hover1, uint32_t hover2) {
  bool ok = LoadImage(kHover, 0, hover0);
  ok &= LoadImage(kHover, 1, hover1);
  ok &= LoadImage(kHover, 2, hover2);
  return ok;
}

// Returns false and clears the mask when the id is 0 or does not load; DrawImage then paints the
// plain picture in mask mode.
bool CMCButton::SetMask(uint32_t id) {
  m_mask = CMCBitmapCache::GetBitmap(id) ? id : 0;
  return m_mask != 0;
}

void CMCButton::SetVariant(int variant) {
  if (variant < 0 || variant > 2 || variant == m_variant) return;
  m_variant = variant;
  update();
}

// Width and height are maximized separately, so pictures of 20x30 and 40x10 give 40x30, which may
// match no single picture.
QSize CMCButton::GetImageExtent() const {
  QSize extent(0, 0);
  for (uint32_t id : m_images) {
    QSize size;
    if (id && CMCBitmapCache::GetBitmap(id, &size)) extent = extent.expandedTo(size);
  }
  return extent;
}

// Disabled wins over pressed, and pressed over hover. A missing hover picture falls back to the
// normal one; an id of 0 as the result draws nothing.
uint32_t CMCButton::GetShownImage() const {
  const int v = m_variant;
  if (!isEnabled()) return ImageOf(kDisabled, v) ? ImageOf(kDisabled, v) : ImageOf(kDisabled, 0);
  if (ShowsPressed()) return ImageOf(kPressed, v);
  if (m_hover && ImageOf(kHover, v)) return ImageOf(kHover, v);
  return ImageOf(kNormal, v);
}

// In mask mode the picture is stretched over the whole control; otherwise it keeps its size and
// its key colour is left out.
void CMCButton::DrawImage(QPainter& painter, uint32_t id) const {
  if (id == 0) return;
  if (m_maskMode) {
    const QPixmap* image = CMCBitmapCache::GetMaskedBitmap(id, m_mask);
    if (image) painter.drawPixmap(rect(), *image);
  } else if (const QPixmap* image = CMCBitmapCache::GetKeyedBitmap(id)) {
    // Unscaled from the top-left corner; what lies under it shows through.
    painter.drawPixmap(0, 0, *image);
  }
}

void CMCButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawImage(painter, GetShownImage());
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    // A one-pixel pen draws one pixel beyond the rectangle's width, hence -3 against 2: on a
    // control 40 wide the line runs from 2 to 37, leaving two pixels on either side.
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
  }
}

void CMCButton::enterEvent(QEnterEvent* event) {
  m_hover = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CMCButton::leaveEvent(QEvent* event) {
  m_hover = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// --- CMCCheckBox

CMCCheckBox::CMCCheckBox(QWidget* parent) : CMCButton(parent) {}

// Changes the state without calling m_notify, so the owner can set it from its own handler without
// a loop.
void CMCCheckBox::SetChecked(bool checked) {
  if (checked == m_checked) return;
  m_checked = checked;
  update();
}

// The state flips on the press, not on the release. It changes before m_notify runs, so the
// handler reads the new value.
void CMCCheckBox::mousePressEvent(QMouseEvent* event) {
  CMCButton::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  m_checked = !m_checked;
  update();
  if (m_notify) m_notify();
}

// --- CChanBox

CChanBox::CChanBox(QWidget* parent) : QWidget(parent) {}

void CChanBox::Create(int number, COLORREF colour, const QRect& rect) {
  setGeometry(rect);
  SetColor(colour);
  QFont font("Arial");
  font.setFamilies({"Arial", "Liberation Sans", "DejaVu Sans"});
  // Two thirds of the box height, so 18 gives 12. At least 1, since Qt rejects a pixel size of 0.
  font.setPixelSize(std::max(2 * rect.height() / 3, 1));
  font.setWeight(QFont::Light);
  setFont(font);
  SetNumber(number);
  show();
}

// The text colour is derived here from the fill, so the two change together.
void CChanBox::SetColor(COLORREF colour) {
  m_colour = colour;
  m_textColour = NumberBoxUsesWhiteText(colour) ? RGB(255, 255, 255) : RGB(0, 0, 0);
  update();
}

void CChanBox::SetNumber(int number) {
  m_number = number;
  update();
}

void CChanBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorRefToQColor(m_colour));
  painter.setPen(ColorRefToQColor(m_textColour));
  painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(GetText()));
}

void CChanBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_notify) m_notify();
}

// --- CMCScrollBar

CMCScrollBar::CMCScrollBar(QWidget* parent) : QWidget(parent) {
  // Promises Qt that each paint covers the whole control; paintEvent keeps this by filling the
  // full rectangle first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Only a holder made by Create is deleted; one from a template belongs to its dialog.
CMCScrollBar::~CMCScrollBar() {
  if (m_ownsHolder) delete m_pHolder;
}

// The hidden QScrollBar is never seen; it stores the range and position, so both ways of creating
// the control share the same code afterwards.
bool CMCScrollBar::Create(bool vertical, const QRect& rect, bool visible) {
  m_horizontal = !vertical;
  m_pHolder = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parentWidget());
  m_pHolder->hide();
  m_ownsHolder = true;
  setGeometry(rect);
  setVisible(visible);
  return true;
}

bool CMCScrollBar::CreateFromTemplate(QScrollBar* holder) {
  if (!holder) return false;
  m_pHolder = holder;
  m_ownsHolder = false;
  m_horizontal = holder->orientation() == Qt::Horizontal;
  setParent(holder->parentWidget());
  setGeometry(holder->geometry());
  holder->hide();
  show();
  return true;
}

// Only the track coordinates along the bar's own direction are used. The track and the thumb
// length must be set before the thumb's edge is computed from them. The length comes from the
// normal thumb, and a disabled thumb is drawn scaled to the same rectangle. Ids are stored even
// when this returns false, and paintEvent skips what it cannot load.
bool CMCScrollBar::SetImages(uint32_t background, uint32_t thumb, int trackStartX, int trackStartY,
                             int trackEndX, int trackEndY, uint32_t backgroundMask,
                             uint32_t thumbMask, uint32_t disabledBackground,
                             uint32_t disabledThumb) {
  QSize thumbSize;
  bool ok = CMCBitmapCache::GetBitmap(background) != nullptr;
  ok &= CMCBitmapCache::GetBitmap(thumb, &thumbSize) != nullptr;
  m_backgroundId = background;
  m_thumbId = thumb;
  m_backgroundMask = backgroundMask;
  m_thumbMask = thumbMask;
  m_disabledBackground = disabledBackground;
  m_disabledThumb = disabledThumb;
  // These four are optional: 0 means none and is no failure.
  for (uint32_t id : {backgroundMask, thumbMask, disabledBackground, disabledThumb}) {
    if (id) ok &= CMCBitmapCache::GetBitmap(id) != nullptr;
  }
  if (m_horizontal) {
    m_track.SetTrack(trackStartX, trackEndX);
    m_track.SetThumbLength(thumbSize.width());
  } else {
    m_track.SetTrack(trackStartY, trackEndY);
    m_track.SetThumbLength(thumbSize.height());
  }
  m_thumbEdge = m_track.ThumbFromPos(GetPos());
  update();
  return ok;
}

// Returns the position before the call. The holder clamps the new one, so the thumb is placed from
// the value read back: with a range of 0 to 10, SetPos(15) stores 10. The range is fetched again
// too, in case it was changed on the holder directly.
int CMCScrollBar::SetPos(int position, bool redraw) {
  if (!m_pHolder) return 0;
  const int previous = m_pHolder->value();
  m_pHolder->setValue(position);
  int minimum, maximum;
  GetRange(minimum, maximum);
  m_track.SetRange(minimum, maximum);
  m_thumbEdge = m_track.ThumbFromPos(m_pHolder->value());
  if (redraw) repaint();
  return previous;
}

int CMCScrollBar::GetPos() const {
  return m_pHolder ? m_pHolder->value() : 0;
}

void CMCScrollBar::SetRange(int minimum, int maximum, bool redraw) {
  if (!m_pHolder) return;
  m_pHolder->setRange(minimum, maximum);
  m_track.SetRange(minimum, maximum);
  // Narrowing the range can move the holder's value, so it is read again.
  m_thumbEdge = m_track.ThumbFromPos(m_pHolder->value());
  if (redraw) update();
}

void CMCScrollBar::GetRange(int& minimum, int& maximum) const {
  minimum = m_pHolder ? m_pHolder->minimum() : 0;
  maximum = m_pHolder ? m_pHolder->maximum() : 0;
}

QRect CMCScrollBar::GetThumbRect() const {
  if (m_horizontal) return QRect(m_thumbEdge, 0, m_track.GetThumbLength(), height());
  return QRect(0, m_thumbEdge, width(), m_track.GetThumbLength());
}

void CMCScrollBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorRefToQColor(m_background));
  const bool disabled = !isEnabled();
  const uint32_t background =
      disabled && m_disabledBackground ? m_disabledBackground : m_backgroundId;
  const uint32_t thumb = disabled && m_disabledThumb ? m_disabledThumb : m_thumbId;
  if (const QPixmap* image = CMCBitmapCache::GetMaskedBitmap(background, m_backgroundMask))
    painter.drawPixmap(rect(), *image);
  if (const QPixmap* image = CMCBitmapCache::GetMaskedBitmap(thumb, m_thumbMask))
    painter.drawPixmap(GetThumbRect(), *image);
}

// The track's end moves with the control's length, which keeps its distance from the edge: growing
// from 100 to 120 moves an end of 90 to 110.
void CMCScrollBar::resizeEvent(QResizeEvent* event) {
  const int change = m_horizontal ? event->size().width() - event->oldSize().width()
                                  : event->size().height() - event->oldSize().height();
  // The first resize event carries an invalid old size of -1 by -1; counting it would shift the
  // track by the whole length.
  if (event->oldSize().isValid() && event->oldSize().width() >= 0)
    m_track.SetTrack(m_track.GetTrackStart(), m_track.GetTrackEnd() + change);
  m_thumbEdge = m_track.ThumbFromPos(GetPos());
  QWidget::resizeEvent(event);
}

void CMCScrollBar::Send(int code, int position) {
  if (m_notify) m_notify(code, position);
}

// A press on the thumb starts a drag; a press elsewhere sends one line step at once and then
// repeats it by timer.
void CMCScrollBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int pointer = Along(event->position().toPoint());
  m_pointer = pointer;
  if (GetThumbRect().contains(event->position().toPoint())) {
    // Keeps the grabbed point under the pointer: pressed at 45 with the edge at 40, the offset is
    // 5, so a move to 60 puts the edge at 55.
    m_grabOffset = pointer - m_thumbEdge;
    int minimum, maximum;
    GetRange(minimum, maximum);
    // One below the range, so the first DragTo reports its position even if the thumb has not
    // moved.
    m_lastPosition = minimum - 1;
    m_dragging = true;
    grabMouse();
    return;
  }
  m_towardMinimum = pointer < m_thumbEdge;
  m_repeat.Start();
  m_timer.start(CRepeatClock::kTickMs, this);
  // The grab keeps moves and the release coming here after the pointer leaves the control.
  grabMouse();
  // Sent last: if the receiver disables the control, changeEvent finds the repeat active and can
  // end it.
  Send(m_towardMinimum ? nv::kScrollLineUp : nv::kScrollLineDown, 0);
}

// Steps until the thumb reaches the pointer, relying on the receiver to move the thumb through
// SetPos. With the pointer at 80 and a thumb 20 long, downward steps go on while the edge is at
// most 60. The direction stays as it was at the press, so a thumb that passes the pointer does not
// turn back.
void CMCScrollBar::OnRepeat() {
  if (m_towardMinimum) {
    if (m_pointer < m_thumbEdge) Send(nv::kScrollLineUp, 0);
  } else if (m_pointer >= m_thumbEdge + m_track.GetThumbLength()) {
    Send(nv::kScrollLineDown, 0);
  }
}

// The timer runs at a fixed tick; the repeat clock decides which ticks cause a step.
void CMCScrollBar::OnRepeatTimer() {
  if (m_repeat.Tick()) OnRepeat();
}

void CMCScrollBar::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_timer.timerId())
    OnRepeatTimer();
  else
    QWidget::timerEvent(event);
}

// Several pixel edges can stand for one position, so the two are checked apart: the thumb follows
// each pixel, but the receiver hears only of changed positions.
void CMCScrollBar::DragTo(int pointer) {
  const int edge = m_track.ClampEdge(pointer - m_grabOffset);
  const int position = m_track.PosFromThumb(edge);
  if (edge != m_thumbEdge) {
    m_thumbEdge = edge;
    repaint();
  }
  if (position != m_lastPosition) {
    // Sent before the holder takes the value, so a receiver that compares the position with
    // GetPos, as the pop-up does, still sees the old one.
    Send(nv::kScrollThumbTrack, position);
    m_lastPosition = position;
    if (m_pHolder) m_pHolder->setValue(position);
  }
}

void CMCScrollBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // Kept up to date during a repeat as well, since OnRepeat compares the thumb with it.
  m_pointer = Along(point);
  if (m_repeat.IsActive()) m_repeat.SetInside(rect().contains(point));
  if (m_dragging && (event->buttons() & Qt::LeftButton)) DragTo(m_pointer);
}

void CMCScrollBar::StopRepeat() {
  m_timer.stop();
  m_repeat.Stop();
}

// Ends either kind of press. After a drag it goes to the release point once more and then sends
// the final position, even if the thumb never moved.
void CMCScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  StopRepeat();
  releaseMouse();
  if (!m_dragging) return;
  m_dragging = false;
  DragTo(Along(event->position().toPoint()));
  Send(nv::kScrollThumbPosition, m_track.PosFromThumb(m_thumbEdge));
}

// A repeat must end when the control is disabled or its window loses activation, or it would go on
// stepping and hold the mouse until a release arrives.
void CMCScrollBar::changeEvent(QEvent* event) {
  if ((event->type() == QEvent::EnabledChange && !isEnabled()) ||
      (event->type() == QEvent::ActivationChange && !isActiveWindow())) {
    if (m_repeat.IsActive()) {
      StopRepeat();
      releaseMouse();
    }
  }
  QWidget::changeEvent(event);
}

// --- CMCPopUnrollWnd

CMCPopUnrollWnd::CMCPopUnrollWnd(CMCComboBox& owner) : QFrame(&owner, Qt::Popup), m_owner(owner) {
  setObjectName("MCComboBox-PopUnroll");
  setFrameShape(QFrame::NoFrame);
  m_pList = new QListWidget(this);
  // Both of Qt's bars are off because the skinned bar beside the list does the scrolling.
  m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, moves would arrive only while a button is held, and rows could not light up
  // under the pointer.
  m_pList->setMouseTracking(true);
  // An item view receives its mouse events on the viewport, so a filter on the list itself would
  // miss them.
  m_pList->viewport()->installEventFilter(this);
  m_pList->setFrameShape(QFrame::Box);
  m_pList->setUniformItemSizes(true);
  m_pBar = new CMCScrollBar(this);
  m_pBar->Create(true, QRect(0, 0, m_barWidth, 100), false);
  m_pBar->SetImages(20817, 20819, 0, 0, 0, 100);
  // The bar's position is the index of the top row. The bar does not move itself on a line step,
  // so this works out the new top row, moves the bar and scrolls the list to match.
  m_pBar->SetNotify([this](int code, int position) {
    int minimum, maximum;
    m_pBar->GetRange(minimum, maximum);
    const int top =
        StepBarValue(m_pBar->GetPos(), code, position, 1, m_visibleRows - 1, minimum, maximum);
    if (top != m_pBar->GetPos()) {
      m_pBar->SetPos(top);
      m_pList->scrollToItem(m_pList->item(top), QAbstractItemView::PositionAtTop);
    }
  });
}

// Sets the rows already present; AddString gives the same height to later ones. The minimum of 1
// keeps the row height positive.
void CMCPopUnrollWnd::SetItemHeight(int height) {
  m_itemHeight = std::max(height, 1);
  for (int i = 0; i < m_pList->count(); ++i) m_pList->item(i)->setSizeHint(QSize(0, m_itemHeight));
}

// Gathers the measurements, lets PlacePopup decide, then lays out the frame, list and bar from its
// answer. Needs the combo's rectangle in screen coordinates.
void CMCPopUnrollWnd::Place(const QRect& combo) {
  TPopupRequest request;
  request.itemCount = m_pList->count();
  request.selection = m_pList->currentRow();
  request.visibleRows = m_visibleRows;
  request.itemHeight = m_itemHeight;
  request.barWidth = m_barWidth;
  request.comboTop = combo.top();
  // QRect's bottom() is the last row inside, so 1 is added to get the edge: top 100 and height 20
  // give 119, passed on as 120.
  request.comboBottom = combo.bottom() + 1;
  request.width = m_owner.GetDropWidth();
  QScreen* screen = m_owner.screen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  request.workTop = work.top();
  request.workBottom = work.bottom() + 1;
  const TPopupPlacement placed = PlacePopup(request);
  m_more = placed.more;
  setGeometry(combo.left(), placed.top, placed.width, placed.height);
  const int barWidth = placed.more ? m_barWidth : 0;
  m_pList->setGeometry(0, 0, placed.width - barWidth, placed.height);
  // An empty list has no item to scroll to.
  if (request.itemCount > 0)
    m_pList->scrollToItem(m_pList->item(placed.topIndex), QAbstractItemView::PositionAtTop);
  m_pBar->setGeometry(placed.width - m_barWidth, 0, m_barWidth, placed.height);
  // Set again at each opening because the track must end at the pop-up's present height.
  m_pBar->SetImages(20817, 20819, 0, 0, 0, placed.height);
  m_pBar->setVisible(placed.more);
  if (placed.more) {
    // The last possible top row still fills the list: 30 items with 8 visible give a range of 0 to
    // 22.
    m_pBar->SetRange(0, request.itemCount - m_visibleRows);
    m_pBar->SetPos(placed.topIndex, false);
  }
}

void CMCPopUnrollWnd::ShowPopup(const QRect& combo) {
  Place(combo);
  // Remembered before the pointer or the arrow keys can move the highlight; hideEvent goes back to
  // this row.
  m_savedSelection = m_pList->currentRow();
  show();
  m_pList->setFocus();
}

void CMCPopUnrollWnd::HidePopup() {
  hide();
}

// Escape, a right click and a click outside all end up here, so none of them has to undo the
// highlight itself.
void CMCPopUnrollWnd::hideEvent(QHideEvent* event) {
  // Rows highlighted by the pointer without a click change nothing.
  m_pList->setCurrentRow(m_savedSelection);
  QFrame::hideEvent(event);
}

// A press on empty space gives row -1 and leaves the pop-up open. The saved row must change before
// hide(), or hideEvent would bring back the old selection.
void CMCPopUnrollWnd::Choose(int row) {
  if (row < 0) return;
  m_pList->setCurrentRow(row);
  m_savedSelection = row;
  m_owner.CommitListSelection();
  hide();
}

void CMCPopUnrollWnd::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Choose(m_pList->currentRow());
    return;
  }
  QFrame::keyPressEvent(event);
}

// Returning true keeps the event from the list, so its own mouse selection does not run as well. A
// move only highlights a row; a press with any button but the right one chooses it.
bool CMCPopUnrollWnd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pList->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      const auto* move = static_cast<QMouseEvent*>(event);
      const int row = m_pList->row(m_pList->itemAt(move->position().toPoint()));
      if (row >= 0 && row != m_pList->currentRow()) m_pList->setCurrentRow(row);
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::RightButton) {
        hide();
        return true;
      }
      Choose(m_pList->row(m_pList->itemAt(press->position().toPoint())));
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

// --- CMCComboBox

namespace {
// The face opens the pop-up when clicked.
class CMCStatic : public QLabel {
 public:
  CMCStatic(CMCComboBox& owner) : QLabel(&owner), m_owner(owner) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) m_owner.OpenPopup();
  }

 private:
  CMCComboBox& m_owner;
};
}  // namespace

// The face and the pop-up are children of this widget, so Qt deletes them and the destructor has
// nothing to do.
CMCComboBox::CMCComboBox(QWidget* parent) : QWidget(parent) {
  setObjectName("MCComboBox");
  m_pFace = new CMCStatic(*this);
  m_pFace->setAlignment(Qt::AlignCenter);
  m_pFace->setAutoFillBackground(true);
  if (const QCursor* hand = CMCBitmapCache::GetCursor(kHandCursorId)) m_pFace->setCursor(*hand);
  m_pPopup = new CMCPopUnrollWnd(*this);
}

CMCComboBox::~CMCComboBox() = default;

bool CMCComboBox::Create(const QRect& rect, bool sorted) {
  m_pPopup->GetList()->setSortingEnabled(sorted);
  setGeometry(rect);
  show();
  return true;
}

// The standard combo box stays as a hidden holder whose current index SelectIndex keeps in step.
// Its items are copied once, so items added to it later do not appear here.
bool CMCComboBox::CreateFromTemplate(QComboBox* holder) {
  if (!holder) return false;
  m_pHolder = holder;
  setParent(holder->parentWidget());
  setGeometry(holder->geometry());
  setFont(holder->font());
  CopyItemsFrom(*holder);
  holder->hide();
  show();
  return true;
}

void CMCComboBox::CopyItemsFrom(const QComboBox& source) {
  ResetContent();
  for (int i = 0; i < source.count(); ++i) {
    const int index = AddString(source.itemText(i).toStdString());
    // Uses the row AddString returned, since in a sorted list a new item need not be the last.
    if (index >= 0) SetItemData(index, source.itemData(i).toLongLong());
  }
  SelectIndex(source.currentIndex());
}

// Index -1 clears the selection and the face. An index out of range changes nothing and also
// returns -1.
int CMCComboBox::SelectIndex(int index) {
  QListWidget* list = m_pPopup->GetList();
  if (index < -1 || index >= list->count()) return -1;
  list->setCurrentRow(index);
  m_pFace->setText(index >= 0 ? list->item(index)->text() : QString());
  if (m_pHolder && m_pHolder->currentIndex() != index) {
    // Keeps handlers on the holder from running for a change that only mirrors this control.
    const QSignalBlocker quiet(m_pHolder);
    m_pHolder->setCurrentIndex(index);
  }
  return index;
}

// The path for a user's choice, and so it notifies; SelectIndex alone stays silent.
void CMCComboBox::CommitListSelection() {
  SelectIndex(m_pPopup->GetList()->currentRow());
  if (m_notify) m_notify();
}

int CMCComboBox::GetCount() const {
  return m_pPopup->GetList()->count();
}
// While the pop-up is open this follows the highlighted row, whereas GetText still gives the
// chosen one.
int CMCComboBox::GetCurSel() const {
  return m_pPopup->GetList()->currentRow();
}

// The list owns the new item. The row is asked for after the insertion because sorting may have
// moved it.
int CMCComboBox::AddString(const std::string& text) {
  QListWidget* list = m_pPopup->GetList();
  auto* item = new QListWidgetItem(QString::fromStdString(text));
  item->setSizeHint(QSize(0, m_pPopup->GetItemHeight()));
  list->addItem(item);
  return list->row(item);
}

// Gives 0 both for an index without an item and for an item without data.
int64_t CMCComboBox::GetItemData(int index) const {
  QListWidgetItem* item = m_pPopup->GetList()->item(index);
  return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

void CMCComboBox::SetItemData(int index, int64_t data) {
  if (QListWidgetItem* item = m_pPopup->GetList()->item(index))
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
}

// Empties the list and the face only; a holder keeps its items.
void CMCComboBox::ResetContent() {
  m_pPopup->GetList()->clear();
  m_pFace->clear();
}

std::string CMCComboBox::GetText() const {
  return m_pFace->text().toStdString();
}

// Mode 2 is right and 6 is centred; any other value is left.
void CMCComboBox::SetTextAlignment(int mode) {
  const Qt::Alignment horizontal = mode == 2   ? Qt::AlignRight
                                   : mode == 6 ? Qt::AlignHCenter
                                               : Qt::AlignLeft;
  m_pFace->setAlignment(horizontal | Qt::AlignVCenter);
}

// Index -1 sets the height of the closed control, as in the Windows combo box message. Any other
// index sets all rows alike, since they share one height.
void CMCComboBox::SetItemHeight(int index, int height) {
  if (index == -1) {
    setGeometry(x(), y(), width(), height);
    return;
  }
  m_pPopup->SetItemHeight(height);
}

// Shows only because the constructor turned on the face's automatic background fill.
void CMCComboBox::SetFaceColor(COLORREF colour) {
  QPalette palette = m_pFace->palette();
  palette.setColor(QPalette::Window, ColorRefToQColor(colour));
  m_pFace->setPalette(palette);
}

void CMCComboBox::OpenPopup() {
  if (!isEnabled()) return;
  // The pop-up is a window of its own, and Qt does not pass a widget's font down to windows by
  // default.
  m_pPopup->setFont(font());
  m_pPopup->GetList()->setFont(font());
  // Global coordinates, because a pop-up window is placed on the screen rather than inside its
  // parent.
  m_pPopup->ShowPopup(QRect(mapToGlobal(QPoint(0, 0)), size()));
}

void CMCComboBox::resizeEvent(QResizeEvent* event) {
  m_pFace->setGeometry(rect());
  QWidget::resizeEvent(event);
}

void CMCComboBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    m_pFace->setFont(font());
    m_pPopup->GetList()->setFont(font());
  }
  QWidget::changeEvent(event);
}
