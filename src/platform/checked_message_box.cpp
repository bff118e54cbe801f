/*
 * Asks the user a question with a check box, or answers it without a user, and computes where the
 * parts of such a box go. The entry points build a request, hand it by reference to the installed
 * dialog, and copy the check state back out of it. The dialog is one process-wide callable behind
 * a mutex; while none is set, the button set table supplies the answer. The layout code keeps no
 * state and reads the same table, so captions, positions and results agree by button index.
 */
#include "platform/checked_message_box.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/message_box.h"
#include "platform/string_table.h"

namespace {

std::mutex gCheckedDialogMutex;
CheckedMessageBoxDialog gCheckedDialog;

// A set the box does not know shows the single OK button.
unsigned ButtonSetOf(unsigned style) {
  // Only the low four bits select the set, so icon bits may stay in the style. Values 6 to 15
  // become MB_OK, which keeps the result within 0 to 5 and usable as an index into kButtonSets.
  const unsigned set = style & MB_TYPEMASK;
  return set <= MB_RETRYCANCEL ? set : MB_OK;
}

// The button set that custom captions stand for.
unsigned SetForCaptions(const std::string& second, const std::string& third) {
  // The second caption decides first: with an empty second caption a third one is ignored and the
  // box has one button.
  if (second.empty()) return MB_OK;
  return third.empty() ? MB_YESNO : MB_YESNOCANCEL;
}

std::string TextOrEmpty(uint32_t id) {
  return id ? nv::LoadResString(id) : std::string();
}

TCheckedMessageBoxRequest MakeRequest(uint32_t titleId, uint32_t messageId, uint32_t checkTextId,
                                      const int* checkState) {
  TCheckedMessageBoxRequest request;
  request.title = nv::LoadResString(titleId);
  request.message = nv::LoadResString(messageId);
  request.checkText = nv::LoadResString(checkTextId);
  request.checkState = checkState ? *checkState : 1;
  return request;
}

// The state is copied back whatever button was pressed, so a caller that wants to ignore it after
// a Cancel has to check the result itself.
int ShowAndReturnState(TCheckedMessageBoxRequest& request, int* checkState) {
  const int result = ShowCheckedMessageBox(request);
  if (checkState) *checkState = request.checkState;
  return result;
}

int CountLineBreaks(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Starts with one line, so empty text still counts as one line of height, and a trailing '\n' adds
// an empty one. Dropping '\r' makes "\r\n" a single break and keeps the '\r' out of the width
// measurement.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

int WidestLine(const std::string& text, const std::function<int(const std::string&)>& width) {
  int widest = 0;
  for (const std::string& line : SplitLines(text)) widest = std::max(widest, width(line));
  return widest;
}

}  // namespace

CheckedMessageBoxDialog SetCheckedMessageBoxDialog(CheckedMessageBoxDialog dialog) {
  // After the swap the parameter holds the previous dialog, which goes back to the caller; a
  // temporary replacement can be undone by installing that value again.
  std::lock_guard lock(gCheckedDialogMutex);
  std::swap(gCheckedDialog, dialog);
  return dialog;
}

int ShowCheckedMessageBox(TCheckedMessageBoxRequest& request) {
  CheckedMessageBoxDialog dialog;
  {
    // The dialog is copied under the lock and called after its release. The mutex is not
    // recursive, so a dialog that opens another box or installs a different one would otherwise
    // deadlock.
    std::lock_guard lock(gCheckedDialogMutex);
    dialog = gCheckedDialog;
  }
  if (dialog) return dialog(request);
  std::fprintf(stderr, "notevander: %s\n", request.message.c_str());
  const unsigned set = ButtonSetOf(request.style);
  // Turns the 1-based default button into an index; -1 and 0 both give the first button.
  const int button = request.defaultButton > 0 ? request.defaultButton - 1 : 0;
  const int result = nv::CheckedBoxButtonResult(set, button);
  // A result of 0 means the set has no such button, and the first one answers instead. With
  // MB_YESNO and defaultButton 3, index 2 holds 0, so the result is IDYES.
  return result ? result : nv::CheckedBoxButtonResult(set, 0);
}

int CheckedMessageBox(uint32_t titleId, uint32_t messageId, uint32_t checkTextId, unsigned style,
                      int* checkState) {
  TCheckedMessageBoxRequest request = MakeRequest(titleId, messageId, checkTextId, checkState);
  request.style = style;
  return ShowAndReturnState(request, checkState);
}

int CheckedMessageBoxButtons(uint32_t titleId, uint32_t messageId, uint32_t checkTextId,
                             const std::string& first, const std::string& second,
                             const std::string& third, int* checkState) {
  TCheckedMessageBoxRequest request = MakeRequest(titleId, messageId, checkTextId, checkState);
  request.customCaptions = true;
  request.captions = {first, second, third};
  request.style = SetForCaptions(second, third);
  return ShowAndReturnState(request, checkState);
}

int CheckedMessageBoxButtonIds(uint32_t titleId, uint32_t messageId, uint32_t checkTextId,
                               uint32_t firstId, uint32_t secondId, uint32_t thirdId,
                               unsigned extraStyle, int* checkState, int defaultButton) {
  TCheckedMessageBoxRequest request = MakeRequest(titleId, messageId, checkTextId, checkState);
  request.customCaptions = true;
  request.captions = {TextOrEmpty(firstId), TextOrEmpty(secondId), TextOrEmpty(thirdId)};
  // The captions must be filled in before this line, since the set is derived from them. The low
  // four bits of extraStyle must be 0: MB_YESNO (4) combined with 1 would turn into 5,
  // MB_RETRYCANCEL.
  request.style = SetForCaptions(request.captions[1], request.captions[2]) | extraStyle;
  request.defaultButton = defaultButton;
  return ShowAndReturnState(request, checkState);
}

namespace nv {
namespace {

// One row of kButtonSets, whose rows are ordered by the MB_* set value that indexes them. Slots
// from count onwards hold 0, which callers read as "no button here".
struct TButtonSet {
  int count;
  std::array<int, 3> results;
  std::array<uint32_t, 3> captions;
};

// The six button sets: buttons shown, their results and standard captions
// ("OK" 24604, "Cancel" 24603, "Abort" 24598, "Retry" 24599, "Ignore" 24600,
// "Yes" 24601, "No" 24602).
constexpr std::array<TButtonSet, 6> kButtonSets = {{
    {1, {IDOK, 0, 0}, {24604, 0, 0}},
    {2, {IDOK, IDCANCEL, 0}, {24604, 24603, 0}},
    {3, {IDABORT, IDRETRY, IDIGNORE}, {24598, 24599, 24600}},
    {3, {IDYES, IDNO, IDCANCEL}, {24601, 24602, 24603}},
    {2, {IDYES, IDNO, 0}, {24601, 24602, 0}},
    {2, {IDRETRY, IDCANCEL, 0}, {24599, 24603, 0}},
}};

const TButtonSet& SetOf(unsigned set) {
  return kButtonSets[ButtonSetOf(set)];
}

}  // namespace

int CheckedBoxButtonsInSet(unsigned set) {
  return SetOf(set).count;
}

int CheckedBoxButtonResult(unsigned set, int button) {
  // The range check comes before the array access; -1 or 3 gives 0, the same answer as an unused
  // slot.
  if (button < 0 || button >= kCheckedBoxButtonCount) return 0;
  return SetOf(set).results[button];
}

std::array<uint32_t, 3> CheckedBoxStandardCaptions(unsigned set) {
  return SetOf(set).captions;
}

std::array<std::string, 3> CheckedBoxCaptions(const TCheckedMessageBoxRequest& request) {
  const TButtonSet& set = SetOf(request.style);
  std::array<std::string, 3> captions;
  // Only the buttons of the set are filled in, so a custom caption beyond the set's count is
  // dropped and its slot stays empty.
  for (int i = 0; i < set.count; ++i)
    captions[i] = request.customCaptions ? request.captions[i] : LoadResString(set.captions[i]);
  return captions;
}

// Sizes come first and positions second, because the window width depends on the widest part and
// each position depends on that width. m.textWidth must hold a callable, as it is used for every
// request.
TCheckedBoxLayout LayoutCheckedMessageBox(const TCheckedMessageBoxRequest& request,
                                          const TCheckedBoxMetrics& m) {
  TCheckedBoxLayout out;
  const int tm = m.fontHeight;
  const unsigned set = ButtonSetOf(request.style);
  const int buttons = CheckedBoxButtonsInSet(set);

  // The message, line by line.
  const int messageWidth = WidestLine(request.message, m.textWidth);
  const int messageHeight = tm * static_cast<int>(SplitLines(request.message).size());

  // The check box: its text beside the check mark, no height without it.
  const int checkWidth = m.textWidth(request.checkText) + 2 * m.menuCheck.cx + 2 * m.edge.cx + 2;
  const int checkHeight =
      request.withCheckBox ? std::max(tm, 2 * (m.menuCheck.cy + m.edge.cy) + 2) : 0;

  // The buttons: the template's size, taller for captions on several lines.
  const std::array<std::string, 3> captions = CheckedBoxCaptions(request);
  // The caption with the most line breaks sets the height of all buttons, so the row stays even.
  int lineBreaks = 0;
  for (const std::string& caption : captions)
    lineBreaks = std::max(lineBreaks, CountLineBreaks(caption));
  const int buttonWidth = m.button.cx;
  int buttonHeight = m.button.cy;
  // Each extra line adds three quarters of the template height, and the + 2 rounds to the nearest
  // pixel. A height of 20 with one break gives 20 + 62 / 4 = 35.
  if (lineBreaks > 0) buttonHeight += (buttonHeight * lineBreaks * 3 + 2) / 4;
  const int rowWidth = buttons * buttonWidth + (buttons - 1) * tm;

  // Captions wider than their button widen it (caption plus button height).
  std::array<int, 3> widths = {buttonWidth, buttonWidth, buttonWidth};
  bool widened = false;
  // A single button keeps the template's width however long its caption is.
  if (buttons > 1) {
    for (int i = 0; i < buttons; ++i) {
      const int needed = WidestLine(captions[i], m.textWidth) + buttonHeight;
      if (widths[i] < needed) {
        widths[i] = needed;
        widened = true;
      }
    }
  }
  // A widened row is spread over the window with a sixth of the free width
  // as gap; the third button's width counts in every set but Yes/No, shown
  // or not.
  const int spreadWidth = widths[0] + widths[1] + (set != MB_YESNO ? widths[2] : 0);

  const int contentWidth = std::max({rowWidth, checkWidth, messageWidth + 2 * tm + m.icon.cx});
  int width = contentWidth + 2 * tm + 2 * m.dialogFrame.cx;
  // Buttons widened beyond the window would stand partly outside it, out
  // of reach: the window grows until every gap is at least tm.
  if (widened) width = std::max(width, spreadWidth + 6 * tm);
  const int textBlock = std::max(m.icon.cy, messageHeight);
  // The four tm are the space above the text, between text and check box, between check box and
  // buttons, and below the buttons. Without a check box the two middle ones meet and leave 2 * tm.
  const int height =
      m.captionHeight + textBlock + 2 * (m.dialogFrame.cy + 2 * tm) + buttonHeight + checkHeight;
  out.window = {width, height};

  const int iconX = (width - 2 * tm - m.icon.cx - messageWidth) / 2;
  // The shorter of icon and message is centred on the taller one. With an icon of 32 and a message
  // of 16, the message moves down by 8 and the icon stays at tm.
  const int iconY = tm + (messageHeight > m.icon.cy ? (messageHeight - m.icon.cy) / 2 : 0);
  out.icon = {iconX, iconY, iconX + m.icon.cx, iconY + m.icon.cy};
  const int messageX = iconX + m.icon.cx + tm;
  const int messageY = tm + (m.icon.cy > messageHeight ? (m.icon.cy - messageHeight) / 2 : 0);
  out.message = {messageX, messageY, messageX + messageWidth, messageY + messageHeight};

  // The rectangle is 2 pixels wider than checkWidth on each side, hence the - 2 here and the + 4
  // on the right edge.
  const int checkX = (width - checkWidth) / 2 - 2;
  const int checkY = textBlock + 2 * tm;
  out.checkBox = {checkX, checkY, checkX + checkWidth + 4, checkY + checkHeight};

  // One row, tm above the bottom of the client area.
  const int clientHeight = height - m.captionHeight - 2 * m.dialogFrame.cy;
  const int buttonY = clientHeight - tm - buttonHeight;
  std::array<int, 3> xs;
  if (widened) {
    // Two gaps stand left of the first button and one between neighbours. With tm 16, widths 100,
    // 80 and 80 and a window width of 356, the gap is 96 / 6 = 16 and the buttons start at 32, 148
    // and 244, leaving 32 on the right.
    const int gap = (width - spreadWidth) / 6;
    xs[0] = 2 * gap;
    xs[1] = xs[0] + widths[0] + gap;
    xs[2] = xs[1] + widths[1] + gap;
  } else {
    const int rowX = (width - rowWidth) / 2;
    for (int i = 0; i < 3; ++i) xs[i] = rowX + i * (buttonWidth + tm);
  }
  // Buttons outside the set get a rectangle too, so buttonShown, not the rectangle, tells whether
  // to show one.
  for (int i = 0; i < 3; ++i) {
    out.buttons[i] = {xs[i], buttonY, xs[i] + widths[i], buttonY + buttonHeight};
    out.buttonShown[i] = i < buttons;
  }
  return out;
}

}  // namespace nv
