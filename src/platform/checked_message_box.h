#pragma once
// The program's message box with a check box that lets the user silence a
// message ("Do not display this information in the future"), custom button
// captions (also on two lines) and a chosen default button. It answers like
// a plain message box (MB_* button sets and icons, ID* results). The box
// remembers nothing: callers pass the check state in, read it back, and keep
// it, as a rule in a bool program preference that says whether the message
// is still to be shown.
//
// The entry points build a request and hand it to the box the UI installed;
// without one (tools, tests, headless runs) the message goes to stderr and
// the default button answers, the check state left as it was.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/geometry.h"

struct TCheckedMessageBoxRequest {
  std::string title;
  std::string message;
  std::string checkText;
  unsigned style = 0;  // bits 0-3 the button set, bits 4-7 the icon
  bool withCheckBox = true;
  bool customCaptions = false;
  std::array<std::string, 3> captions;  // used with customCaptions
  int defaultButton = -1;               // -1 the first button, else 1, 2 or 3
  int checkState = 1;                   // in and out; non-zero = ticked
};

using CheckedMessageBoxDialog = std::function<int(TCheckedMessageBoxRequest& request)>;
// Installs the UI's box; answers the previous one.
CheckedMessageBoxDialog SetCheckedMessageBoxDialog(CheckedMessageBoxDialog dialog);
// Shows a request as the entry points do.
int ShowCheckedMessageBox(TCheckedMessageBoxRequest& request);

// Standard captions of the style's button set. A null checkState starts the
// box ticked and forgets the state afterwards.
int CheckedMessageBox(uint32_t titleId, uint32_t messageId, uint32_t checkTextId, unsigned style,
                      int* checkState);
// Custom captions; an empty one is no button. The set follows from them: all
// three give Yes/No/Cancel, no third Yes/No, no second the single OK.
int CheckedMessageBoxButtons(uint32_t titleId, uint32_t messageId, uint32_t checkTextId,
                             const std::string& first, const std::string& second,
                             const std::string& third, int* checkState);
// As CheckedMessageBoxButtons with captions from the string table (0 = no
// button), extra style bits (the icon) and a default button (-1, 1, 2, 3).
int CheckedMessageBoxButtonIds(uint32_t titleId, uint32_t messageId, uint32_t checkTextId,
                               uint32_t firstId, uint32_t secondId, uint32_t thirdId,
                               unsigned extraStyle, int* checkState, int defaultButton);

namespace nv {

// ---- What the box looks like, apart from any toolkit.

inline constexpr int kCheckedBoxButtonCount = 3;
// Control ids of the box's template: the first, second and third button.
inline constexpr std::array<int, 3> kCheckedBoxButtonIds = {1, 2, 1024};

// How many buttons a set shows (0 for a set the box does not know).
int CheckedBoxButtonsInSet(unsigned set);
// The result of a button (0, 1, 2) in a set; 0 when it has none there (the
// Escape key in set 0, the third button outside sets 2 and 3).
int CheckedBoxButtonResult(unsigned set, int button);
// String ids of the standard captions of a set's buttons (0 = none).
std::array<uint32_t, 3> CheckedBoxStandardCaptions(unsigned set);

// Sizes the layout starts from, in pixels, and a measure of text widths in
// the box's font.
struct TCheckedBoxMetrics {
  int fontHeight = 0;  // tm
  CSize icon;
  CSize menuCheck;  // the system's check-mark size
  CSize edge;
  CSize dialogFrame;
  int captionHeight = 0;
  CSize button;  // the template's third button
  std::function<int(const std::string&)> textWidth;
};

struct TCheckedBoxLayout {
  CSize window;  // outer size
  CRect icon, message, checkBox;
  std::array<CRect, 3> buttons;  // client coordinates
  std::array<bool, 3> buttonShown{};
};

// Lays the box out for a request; the positions are in client coordinates of
// a window whose frame and caption are described by the metrics.
TCheckedBoxLayout LayoutCheckedMessageBox(const TCheckedMessageBoxRequest& request,
                                          const TCheckedBoxMetrics& metrics);
// The captions the box shows for a request: the custom ones or the set's
// standard captions; empty for buttons the set does not show.
std::array<std::string, 3> CheckedBoxCaptions(const TCheckedMessageBoxRequest& request);

}  // namespace nv
