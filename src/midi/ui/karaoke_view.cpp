/*
 * Turns the lyrics of a MIDI model into measured lines and paints them with a bouncing ball for
 * one tick. Preferences become a style, the style gives the font, and a rebuild measures every
 * track's syllables with that font, so a changed preference has to pass through all three steps
 * before a paint shows it. Play time updates leave the lines alone and only repaint them at a new
 * tick. Menu commands store a preference and then run the same full refresh, while the frame keeps
 * its page offset from one paint to the next.
 */
#include "midi/ui/karaoke_view.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <cmath>

#include "app/notevander4_doc.h"
#include "app/ui/color_dialog.h"
#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/ui/console_kit.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/ui/color_ref.h"

namespace {

constexpr uint32_t kBallPictures[2] = {366, 267};
constexpr int kBallSize = 32;

// Menu 271.
constexpr uint32_t kSizeLargest = 57394;
// The command numbers of a group must stay consecutive and in this order, because the handlers
// test them as ranges and subtract the group's first or last number to get the stored value.
constexpr uint32_t kSizeSmallest = 57398;
constexpr uint32_t kQuarter = 57399;
constexpr uint32_t kSixteenth = 57401;
constexpr uint32_t kShowDashes = 57402;
constexpr uint32_t kScrollLyrics = 57403;
constexpr uint32_t kScrollBall = 57404;
constexpr uint32_t kBackgroundColour = 57406;
constexpr uint32_t kLyricTextColour = 57408;

struct TMenuItem {
  uint32_t command;
  const char* text;
};
constexpr TMenuItem kSizeItems[] = {{57394, "Lar&gest"},
                                    {57395, "&Larger"},
                                    {57396, "&Medium"},
                                    {57397, "&Smaller"},
                                    {57398, "Sm&allest"}};
constexpr TMenuItem kFrequencyItems[] = {
    {57399, "Quarter"}, {57400, "Eighth"}, {57401, "Sixteenth"}};
constexpr TMenuItem kScrollItems[] = {{57403, "&Lyrics"}, {57404, "&Ball"}};
constexpr TMenuItem kColourItems[] = {
    {57406, "&Background..."}, {57407, "&Current lyric..."}, {57408, "&Lyric text..."}};
// Indexed by the command's distance from kBackgroundColour, so it keeps the order of the colour
// commands: 57407 - 57406 = 1 picks the current lyric's colour.
constexpr int32_t kColourPreferences[] = {
    nv::opt::kKaraokeBackground, nv::opt::kKaraokeCurrentLyric, nv::opt::kKaraokeLyricText};

QFont KaraokeFont(int32_t size) {
  QFont font;
  font.setFamilies({"Times New Roman", "Liberation Serif", "DejaVu Serif"});
  // Qt refuses a pixel size of zero or less, hence the lower bound of 1.
  font.setPixelSize(std::max(size, 1));
  return font;
}

}  // namespace

TKaraokeStyle ReadKaraokeStyle() {
  TKaraokeStyle style;
  const IPropertiesOwner* options = GetProgramOptions();
  // Without program options the defaults written in the struct stand.
  if (!options) return style;
  style.background = options->GetPrefDword(nv::opt::kKaraokeBackground);
  style.currentLyric = options->GetPrefDword(nv::opt::kKaraokeCurrentLyric);
  style.lyricText = options->GetPrefDword(nv::opt::kKaraokeLyricText);
  style.showDashes = options->GetPrefBool(nv::opt::kKaraokeShowDashes);
  style.scrollBall = options->GetPrefInt(nv::opt::kKaraokeScrollMode) != 0;
  style.ballFrequency = KaraokeBallFrequencyOf(options->GetPrefInt(nv::opt::kKaraokeBallFrequency));
  style.textSize = KaraokeTextSizeOf(options->GetPrefInt(nv::opt::kKaraokeTextSize));
  style.ballPicture = options->GetPrefInt(nv::opt::kKaraokeBallColour);
  return style;
}

// --- CKaraokeFrame

void CKaraokeFrame::SetStyle(const TKaraokeStyle& style) {
  // The font follows from the style, but lines measured before this call keep their old widths
  // until Rebuild runs.
  m_style = style;
  m_font = KaraokeFont(style.textSize);
}

// Measures with m_font and reads the dashes and scroll mode from m_style, so SetStyle has to come
// first. A null model leaves no lines, and Draw then paints only the background.
void CKaraokeFrame::Rebuild(const CMidi* midi) {
  m_lines.clear();
  m_hasModel = midi != nullptr;
  // The page offset belonged to the old lines' widths, so paging starts again from the left.
  m_scrollOffset = 0;
  if (!midi) return;
  const QFontMetrics metrics(m_font);
  const KaraokeTextExtent extent = [&metrics](const std::string& text, int& width, int& height) {
    width = metrics.horizontalAdvance(QString::fromStdString(text));
    height = metrics.height();
  };
  for (int32_t p = 0; p < midi->GetPartCount(); ++p) {
    const CMidiPart* part = midi->GetPart(p);
    for (int32_t t = 0; part && t < part->GetTrackCount(); ++t) {
      const CMidiTrack* track = part->GetTrack(t);
      // A line per track, at its index over all parts.
      const auto index = static_cast<size_t>(std::max(track->GetGlobalIndex(), 0));
      // Tracks may arrive in any index order. A first track with index 3 makes four entries, and
      // Draw passes over those that no track has filled.
      if (m_lines.size() <= index) m_lines.resize(index + 1);
      BuildKaraokeLine(m_lines[index], *track, m_style.showDashes, extent);
    }
  }
  // Alignment works across the lines, so it waits until every track has been measured.
  if (m_style.scrollBall) AlignKaraokeLines(m_lines);
}

void CKaraokeFrame::Draw(QPainter& target, const QSize& client, int32_t tick, int32_t division) {
  // The buffer is kept between frames and made anew only when the client size changes.
  if (m_buffer.size() != client) m_buffer = QImage(client, QImage::Format_RGB32);
  const QColor background = ColorRefToQColor(m_style.background);
  m_buffer.fill(background);
  QPainter painter(&m_buffer);
  painter.setFont(m_font);
  if (!m_hasModel) {
    painter.end();
    target.drawImage(0, 0, m_buffer);
    return;
  }
  const int32_t width = client.width();
  // Margin and first line scale with the window: a client of 800 by 600 gets a margin of 80 and
  // its first line at 200.
  const int32_t margin = width / 10;
  const int32_t firstTop = client.height() / 3;

  // In ball mode the ball stands at the average position of all measurable lines. Two lines that
  // put the tick at 200 and 300 give 250, from which the page offset is taken to get the window
  // position.
  if (m_style.scrollBall) {
    int64_t sum = 0;
    int32_t count = 0;
    for (TKaraokeLine& line : m_lines) {
      if (!line.track || line.lineHeight <= 0) continue;
      sum += KaraokeTimeToX(line, tick, true);
      ++count;
    }
    const int32_t centre = count ? static_cast<int32_t>(sum / count) : -1;
    // The previous offset goes in as well, so the page shown depends on the last frame and not on
    // the tick alone.
    m_scrollOffset = PageKaraokeOffset(centre, m_scrollOffset, width, margin);
    m_ballX = centre - m_scrollOffset;
  } else {
    m_ballX = margin;
  }
  m_ballTop = KaraokeBallTop(firstTop, tick, division, m_style.ballFrequency);
  // The mask keeps the index inside the two pictures whatever number the preference holds. A
  // picture that can't be had leaves out the ball, and the lyrics are still drawn.
  if (const QPixmap* ball = CMCBitmapCache::GetKeyedBitmap(kBallPictures[m_style.ballPicture & 1]))
    painter.drawPixmap(m_ballX, m_ballTop, *ball);

  int32_t y = firstTop;
  for (TKaraokeLine& line : m_lines) {
    if (!line.track || line.lineHeight <= 0 || line.syllables.empty()) continue;
    // When the lyrics scroll, each line gets its own offset, which brings the current time under
    // the ball: a time at 500 with a margin of 80 gives 420, and 500 - 420 = 80. In ball mode all
    // lines share the page offset.
    const int32_t offset =
        m_style.scrollBall ? m_scrollOffset : KaraokeTimeToX(line, tick, true) - margin;
    line.xOffset = offset;
    const auto count = static_cast<int32_t>(line.syllables.size());
    // Read only after KaraokeTimeToX has run on this line for this tick, in the loop above in ball
    // mode and just before otherwise.
    const int32_t current = line.currentIndex;
    auto drawSyllable = [&](int32_t i, COLORREF colour) {
      const TKaraokeSyllable& s = line.syllables[static_cast<size_t>(i)];
      painter.setPen(ColorRefToQColor(colour));
      const QRect box(s.xStart - offset, y, std::max(s.xEnd - s.xStart, 1), line.lineHeight);
      painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromStdString(s.display));
    };
    // With the current index past the end, this starts at the last syllable, so the whole line
    // counts as sung. An index of 0 or -1 gives a negative start and the loop below is skipped.
    const int32_t before = std::min(current, count) - 1;
    if (current >= 0 && current < count) drawSyllable(current, m_style.currentLyric);
    // Walks back from the ball so that it can stop at the first syllable that lies wholly left of
    // the window.
    for (int32_t i = before; i >= 0; --i) {
      const TKaraokeSyllable& s = line.syllables[static_cast<size_t>(i)];
      const int32_t centre = (s.xStart + s.xEnd) / 2 - offset;
      drawSyllable(i, KaraokeFadeColour(m_style.background, m_style.lyricText, centre, m_ballX));
      if (s.xEnd - offset < 0) break;
    }
    // An index of -1, before the first syllable, starts this loop at 0. It stops once a syllable
    // begins beyond the right edge.
    for (int32_t i = std::max(current + 1, 0); i < count; ++i) {
      const TKaraokeSyllable& s = line.syllables[static_cast<size_t>(i)];
      drawSyllable(i, m_style.lyricText);
      if (s.xStart - offset > width) break;
    }
    // Skipped lines take no height, so the remaining ones close up, and y ends just below the last
    // line drawn.
    y += line.lineHeight;
  }
  painter.end();
  // The rest keeps what erasing painted.
  target.drawImage(QRect(0, 0, width, y), m_buffer, QRect(0, 0, width, y));
}

// --- CMidiKaraokeView

CMidiKaraokeView::CMidiKaraokeView(CNotevander4Doc* document, QWidget* parent)
    : CMidiScrView(document, parent) {
  // The frame works out its own horizontal offset from the tick, so scroll bars would have nothing
  // to control.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RefreshAll();
}

// The style goes in before the rebuild, which measures the text with the style's font.
void CMidiKaraokeView::RefreshAll() {
  m_frame.SetStyle(ReadKaraokeStyle());
  m_frame.Rebuild(GetMidi());
  viewport()->update();
}

// Code 0 rebuilds everything. A play time hint repaints only when its tick is not negative and
// differs from the one shown; other codes are ignored.
void CMidiKaraokeView::OnMidiUpdate(IDocumentView* /*sender*/, int code, CHint* hint) {
  if (code == 0) {
    RefreshAll();
    return;
  }
  if (code != nv::midi_update::kPlayTime) return;
  const auto* time = dynamic_cast<const CPlayTimeHint*>(hint);
  if (!time || time->GetTick() < 0 || time->GetTick() == m_shownTime) return;
  m_shownTime = time->GetTick();
  // Paints at once, where update() would queue the paint and could merge several ticks into one.
  viewport()->repaint();
}

void CMidiKaraokeView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  // Draw copies the buffer only down to the last line, so the area below gets its background here.
  painter.fillRect(viewport()->rect(), ColorRefToQColor(m_frame.GetStyle().background));
  const CMidi* midi = GetMidi();
  // Before the first play time hint m_shownTime is -1, and the frame is drawn for tick 0.
  m_frame.Draw(painter, viewport()->size(), std::max(m_shownTime, 0),
               midi ? midi->GetDivision() : 1);
}

// RefreshAll reads the style afresh from the preferences, so the caller stores the new size there
// before it calls this.
void CMidiKaraokeView::SetTextSize(int32_t size) {
  if (size == m_frame.GetStyle().textSize) return;
  TKaraokeStyle style = m_frame.GetStyle();
  style.textSize = size;
  m_frame.SetStyle(style);
  RefreshAll();
}

bool CMidiKaraokeView::OnKaraokeCommand(uint32_t command) {
  IPropertiesOwner* options = GetProgramOptions();
  if (command >= kSizeLargest && command <= kSizeSmallest) {
    // Sizes count up from the smallest: 57398 gives 0 and 57394 gives 4.
    const int32_t preference = static_cast<int32_t>(kSizeSmallest - command);
    if (options) options->SetPrefInt(nv::opt::kKaraokeTextSize, preference);
    SetTextSize(KaraokeTextSizeOf(preference));
    return true;
  }
  if (command >= kQuarter && command <= kSixteenth) {
    if (options)
      options->SetPrefInt(nv::opt::kKaraokeBallFrequency, static_cast<int32_t>(command - kQuarter));
  } else if (command == kScrollLyrics || command == kScrollBall) {
    if (options) options->SetPrefInt(nv::opt::kKaraokeScrollMode, command == kScrollBall ? 1 : 0);
  } else if (command == kShowDashes) {
    // Flips the value the frame is showing now, which the refresh below then reads back.
    if (options) options->SetPrefBool(nv::opt::kKaraokeShowDashes, !m_frame.GetStyle().showDashes);
  } else if (command >= kBackgroundColour && command <= kLyricTextColour) {
    const int32_t preference = kColourPreferences[command - kBackgroundColour];
    CNVColorDlg dialog(options ? options->GetPrefDword(preference) : 0, this);
    // A cancelled dialog still counts as a handled command, but nothing is stored or rebuilt.
    if (dialog.DoModal() != IDOK) return true;
    if (options) options->SetPrefDword(preference, dialog.GetColor());
  } else {
    return false;
  }
  RefreshAll();
  return true;
}

// Sizes and frequencies are compared after the same conversion that ReadKaraokeStyle applies, so
// the check mark follows the style in use. Colour commands are known but never checked; any other
// command returns false.
bool CMidiKaraokeView::UpdateKaraokeCommand(uint32_t command, bool& enabled, bool& checked) const {
  const TKaraokeStyle& style = m_frame.GetStyle();
  enabled = true;
  checked = false;
  if (command >= kSizeLargest && command <= kSizeSmallest)
    checked = KaraokeTextSizeOf(static_cast<int32_t>(kSizeSmallest - command)) == style.textSize;
  else if (command >= kQuarter && command <= kSixteenth)
    checked =
        KaraokeBallFrequencyOf(static_cast<int32_t>(command - kQuarter)) == style.ballFrequency;
  else if (command == kScrollLyrics || command == kScrollBall)
    checked = style.scrollBall == (command == kScrollBall);
  else if (command == kShowDashes)
    checked = style.showDashes;
  else if (!(command >= kBackgroundColour && command <= kLyricTextColour))
    return false;
  return true;
}

void CMidiKaraokeView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  auto add = [&](QMenu& into, const TMenuItem& item) {
    QAction* action = into.addAction(QString::fromUtf8(item.text));
    bool enabled = true, checked = false;
    UpdateKaraokeCommand(item.command, enabled, checked);
    // The colour commands have the highest numbers and open a dialog, so they alone get no check
    // mark.
    action->setCheckable(item.command != kBackgroundColour && item.command < kBackgroundColour);
    action->setChecked(checked);
    // The item is captured by value because the dashes entry is a temporary that is gone before
    // the menu is used.
    connect(action, &QAction::triggered, this, [this, item] { OnKaraokeCommand(item.command); });
  };
  QMenu* sizes = menu.addMenu("&Text size");
  for (const TMenuItem& item : kSizeItems) add(*sizes, item);
  QMenu* ball = menu.addMenu("Ball &frequency");
  for (const TMenuItem& item : kFrequencyItems) add(*ball, item);
  QMenu* scroll = menu.addMenu("&Scroll");
  for (const TMenuItem& item : kScrollItems) add(*scroll, item);
  add(menu, {kShowDashes, "Show &dashes"});
  QMenu* colours = menu.addMenu("&Colors");
  for (const TMenuItem& item : kColourItems) add(*colours, item);
  // Blocks until the menu closes, so the menu on the stack and the submenus it owns outlive every
  // choice.
  menu.exec(event->globalPos());
}
