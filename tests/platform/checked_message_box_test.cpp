#include "platform/checked_message_box.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "platform/string_table.h"

namespace {

using nv::CheckedBoxButtonResult;
using nv::LayoutCheckedMessageBox;
using nv::TCheckedBoxMetrics;

// Collects the requests shown while it lives and answers a fixed button.
class BoxCapture {
 public:
  explicit BoxCapture(int answer, int newState = -1) {
    previous_ = SetCheckedMessageBoxDialog([this, answer, newState](TCheckedMessageBoxRequest& r) {
      requests.push_back(r);
      if (newState >= 0) r.checkState = newState;
      return answer;
    });
  }
  ~BoxCapture() { SetCheckedMessageBoxDialog(previous_); }
  std::vector<TCheckedMessageBoxRequest> requests;

 private:
  CheckedMessageBoxDialog previous_;
};

TEST(CheckedMessageBox, EachButtonOfEachSetAnswersItsResult) {
  struct Case {
    unsigned set;
    std::array<int, 3> results;
    std::array<const char*, 3> captions;
  };
  const Case cases[] = {
      {MB_OK, {IDOK, 0, 0}, {"OK", "", ""}},
      {MB_OKCANCEL, {IDOK, IDCANCEL, 0}, {"OK", "Cancel", ""}},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}},
      {MB_YESNO, {IDYES, IDNO, 0}, {"Yes", "No", ""}},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}, {"Retry", "Cancel", ""}},
  };
  for (const Case& c : cases) {
    TCheckedMessageBoxRequest request;
    request.style = c.set | MB_ICONQUESTION;
    const auto captions = nv::CheckedBoxCaptions(request);
    for (int button = 0; button < 3; ++button) {
      EXPECT_EQ(CheckedBoxButtonResult(c.set, button), c.results[button])
          << "set " << c.set << " button " << button;
      EXPECT_EQ(captions[button], c.captions[button]) << "set " << c.set << " button " << button;
    }
    // Escape and the close box are the second button: nothing in set 0.
    EXPECT_EQ(CheckedBoxButtonResult(c.set, 1) != 0, c.set != MB_OK);
  }
}

TEST(CheckedMessageBox, EntryPointsPassTheStateAndChooseTheSetFromTheCaptions) {
  {
    BoxCapture capture(IDOK, 1);
    int state = 0;
    EXPECT_EQ(CheckedMessageBox(57344, 26, 24621, MB_OK | MB_ICONINFORMATION, &state), IDOK);
    EXPECT_EQ(state, 1);  // the box was ticked: the caller clears its preference
    ASSERT_EQ(capture.requests.size(), 1u);
    EXPECT_EQ(capture.requests[0].checkState, 0);
    EXPECT_TRUE(capture.requests[0].withCheckBox);
    EXPECT_EQ(capture.requests[0].title, nv::LoadResString(57344));
  }
  {
    // Without a state the box starts ticked.
    BoxCapture capture(IDOK);
    CheckedMessageBox(57344, 26, 24621, MB_OK, nullptr);
    EXPECT_EQ(capture.requests.at(0).checkState, 1);
  }
  struct SetCase {
    const char* second;
    const char* third;
    unsigned set;
  };
  for (const SetCase& c :
       {SetCase{"B", "C", MB_YESNOCANCEL}, SetCase{"B", "", MB_YESNO}, SetCase{"", "C", MB_OK}}) {
    BoxCapture capture(IDYES);
    int state = 0;
    CheckedMessageBoxButtons(57344, 26, 24621, "A", c.second, c.third, &state);
    EXPECT_EQ(capture.requests.at(0).style, c.set) << c.second << "/" << c.third;
    EXPECT_TRUE(capture.requests.at(0).customCaptions);
  }
  BoxCapture capture(IDNO);
  int state = 0;
  CheckedMessageBoxButtonIds(57344, 26, 24621, 24601, 24602, 0, MB_ICONQUESTION, &state, 2);
  const TCheckedMessageBoxRequest& r = capture.requests.at(0);
  EXPECT_EQ(r.style, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(r.defaultButton, 2);
  EXPECT_EQ(r.captions[0], "Yes");
  EXPECT_EQ(r.captions[2], "");
}

TEST(CheckedMessageBox, WithoutADialogTheDefaultButtonAnswersAndTheStateStays) {
  int state = 0;
  EXPECT_EQ(CheckedMessageBoxButtonIds(57344, 26, 24621, 24601, 24602, 0, 0, &state, 2), IDNO);
  EXPECT_EQ(CheckedMessageBoxButtonIds(57344, 26, 24621, 24601, 24602, 0, 0, &state, -1), IDYES);
  EXPECT_EQ(CheckedMessageBox(57344, 26, 24621, MB_RETRYCANCEL, &state), IDRETRY);
  EXPECT_EQ(state, 0);
}

// Round numbers, so the Part's arithmetic can be followed by hand: every
// character is 5 pixels wide.
TCheckedBoxMetrics Metrics() {
  TCheckedBoxMetrics m;
  m.fontHeight = 10;
  m.icon = {32, 32};
  m.menuCheck = {13, 13};
  m.edge = {2, 2};
  m.dialogFrame = {3, 3};
  m.captionHeight = 20;
  m.button = {60, 20};
  m.textWidth = [](const std::string& text) { return static_cast<int>(text.size()) * 5; };
  return m;
}

TCheckedMessageBoxRequest Request(unsigned style, const std::string& message) {
  TCheckedMessageBoxRequest request;
  request.style = style;
  request.message = message;
  request.checkText = "Do not show";
  return request;
}

TEST(CheckedMessageBoxLayout, SizesTheWindowAroundItsTexts) {
  // Message of two lines, 40 characters wide: 200 x 20 pixels.
  const auto layout = LayoutCheckedMessageBox(
      Request(MB_YESNOCANCEL, std::string(40, 'm') + "\r\nshort"), Metrics());
  // Content: max(row 3*60 + 2*10, check 55+26+4+2, 200 + 20 + 32) = 252.
  EXPECT_EQ(layout.window.cx, 252 + 20 + 6);
  // Height: caption 20 + max(icon 32, message 20) + 2*(3 + 20) + button 20 +
  // check box max(10, 2*(13+2)+2 = 32).
  EXPECT_EQ(layout.window.cy, 20 + 32 + 46 + 20 + 32);
  EXPECT_EQ(layout.icon, CRect(13, 10, 45, 42));
  EXPECT_EQ(layout.message, CRect(55, 16, 255, 36));  // centred on the icon
  EXPECT_EQ(layout.checkBox, CRect(93, 52, 93 + 87 + 4, 52 + 32));
  // One row, 10 pixels above the bottom of the client area (150 - 20 - 6).
  const int y = 124 - 10 - 20;
  EXPECT_EQ(layout.buttons[0], CRect(39, y, 99, y + 20));
  EXPECT_EQ(layout.buttons[1], CRect(109, y, 169, y + 20));
  EXPECT_EQ(layout.buttons[2], CRect(179, y, 239, y + 20));
  EXPECT_EQ(layout.buttonShown, (std::array<bool, 3>{true, true, true}));
}

TEST(CheckedMessageBoxLayout, GeometryCases) {
  const TCheckedBoxMetrics m = Metrics();
  {
    // Two-line captions make the buttons 1.75 times as high.
    TCheckedMessageBoxRequest r = Request(MB_YESNO, "Keep?");
    r.customCaptions = true;
    r.captions = {"Remove\n(notation)", "Leave\n(playback)", ""};
    const auto layout = LayoutCheckedMessageBox(r, m);
    EXPECT_EQ(layout.buttons[0].Height(), 35);
    EXPECT_EQ(layout.buttons[1].Height(), 35);
    EXPECT_EQ(layout.buttonShown, (std::array<bool, 3>{true, true, false}));
  }
  {
    // A caption wider than its button widens it (caption + button height)
    // and the row is spread again over the window: gap = free width / 6.
    TCheckedMessageBoxRequest r = Request(MB_YESNO, std::string(60, 'm'));
    r.customCaptions = true;
    r.captions = {std::string(16, 'c'), "No", ""};
    const auto layout = LayoutCheckedMessageBox(r, m);
    const int width = layout.window.cx;  // 300 + 20 + 32 + 20 + 6 = 378
    EXPECT_EQ(width, 378);
    EXPECT_EQ(layout.buttons[0].Width(), 80 + 20);
    EXPECT_EQ(layout.buttons[1].Width(), 60);
    const int gap = (width - 100 - 60) / 6;  // Yes/No: the hidden third does not count
    EXPECT_EQ(layout.buttons[0].left, 2 * gap);
    EXPECT_EQ(layout.buttons[1].left, 2 * gap + 100 + gap);
  }
  {
    // In OK/Cancel the hidden third button's width still counts.
    TCheckedMessageBoxRequest r = Request(MB_OKCANCEL, "x");
    r.customCaptions = true;
    r.captions = {std::string(16, 'c'), "No", ""};
    const auto layout = LayoutCheckedMessageBox(r, m);
    const int gap = (layout.window.cx - 100 - 60 - 60) / 6;
    EXPECT_EQ(layout.buttons[0].left, 2 * gap);
  }
  {
    // Buttons widened past the window would stand outside it: the window
    // grows until every gap is tm.
    TCheckedMessageBoxRequest r = Request(MB_YESNOCANCEL, "Short.");
    r.customCaptions = true;
    r.captions = {std::string(40, 'a'), std::string(30, 'b'), "Cancel"};
    const auto layout = LayoutCheckedMessageBox(r, m);
    EXPECT_EQ(layout.buttons[0].Width(), 220);
    EXPECT_EQ(layout.buttons[1].Width(), 170);
    EXPECT_EQ(layout.buttons[2].Width(), 60);
    EXPECT_EQ(layout.window.cx, 220 + 170 + 60 + 6 * 10);
    EXPECT_EQ(layout.buttons[0].left, 20);
    EXPECT_EQ(layout.buttons[2].left, 20 + 220 + 10 + 170 + 10);
    EXPECT_LE(layout.buttons[2].right, layout.window.cx - 20);
  }
  {
    // No check box: no height for it; a single button sits in the middle.
    TCheckedMessageBoxRequest r = Request(MB_OK, "x");
    r.withCheckBox = false;
    const auto layout = LayoutCheckedMessageBox(r, m);
    EXPECT_EQ(layout.checkBox.Height(), 0);
    EXPECT_EQ(layout.window.cy, 20 + 32 + 46 + 20);
    EXPECT_EQ(layout.buttons[0].left, (layout.window.cx - 60) / 2);
    EXPECT_EQ(layout.buttonShown, (std::array<bool, 3>{true, false, false}));
  }
}

}  // namespace
