// The step-time keypad: its keys by key code (never by typed character),
// its buttons under the mouse and the keyboard, and its picture.
#include "midi/ui/step_keypad_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <filesystem>

#include "midi/model/midi_test_document.h"
#include "midi/playback/midi_recorder.h"
#include "midi/playback/midi_score_player.h"
#include "platform/virtual_keys.h"
#include "support/qt_app.h"

namespace {

// One key press and the command it must give. Qt reports the same key code for a digit on the
// keypad and in the main row, so the keypad flag has to tell them apart.
struct TKeyCase {
  const char* name;
  int qtKey;
  bool keypad;
  bool ctrl;
  int command;  // 0: no step command
};

TEST(StepKeypadKeys, KeysCountByTheirCodesAndTypedCharactersNever) {
  const TKeyCase cases[] = {
      {"keypad 2", Qt::Key_2, true, false, 318},
      {"keypad 0", Qt::Key_0, true, false, 316},
      {"keypad divide", Qt::Key_Slash, true, false, 310},
      {"keypad decimal", Qt::Key_Period, true, false, 323},
      {"main 9", Qt::Key_9, false, false, 315},
      {"delete", Qt::Key_Delete, false, false, 323},
      {"left", Qt::Key_Left, false, false, 324},
      {"ctrl left", Qt::Key_Left, false, true, 326},
      {"ctrl right", Qt::Key_Right, false, true, 327},
      {"return", Qt::Key_Return, false, false, 325},
      {"keypad add", Qt::Key_Plus, true, false, 327},
      // Typed letters and signs whose characters equal keypad codes.
      {"b (98, keypad 2's code)", Qt::Key_B, false, false, 0},
      {"a (97)", Qt::Key_A, false, false, 0},
      {"k (107)", Qt::Key_K, false, false, 0},
      {"o (111)", Qt::Key_O, false, false, 0},
      {"main 2", Qt::Key_2, false, false, 0},
      {"main period", Qt::Key_Period, false, false, 0},
      {"percent", Qt::Key_Percent, false, false, 0},
      {"backquote", Qt::Key_QuoteLeft, false, false, 0},
      {"apostrophe", Qt::Key_Apostrophe, false, false, 0},
  };
  // Each key takes two steps, from Qt's code to a virtual key and from there to a command. Keypad
  // 2 becomes 98 and gives 318, while main 2 gives 0; the left arrow gives 324, or 326 with Ctrl.
  for (const TKeyCase& c : cases) {
    const int virtualKey = nv::VirtualKeyFromQtKey(c.qtKey, c.keypad);
    EXPECT_EQ(StepCommandForKey(virtualKey, c.ctrl), c.command) << c.name;
  }
  // The table goes both ways.
  bool keypad = false;
  // 98 is also the character code of "b", so the way back must yield keypad 2. The flag is written
  // in both cases: it is set here and cleared again by 'B' below.
  EXPECT_EQ(nv::QtKeyFromVirtualKey(98, &keypad), Qt::Key_2);
  EXPECT_TRUE(keypad);
  EXPECT_EQ(nv::QtKeyFromVirtualKey('B', &keypad), Qt::Key_B);
  EXPECT_FALSE(keypad);
}

// Fixture that gathers in sent each command the picture reports. Every member takes the one
// declared before it, from doc through player to recorder, so their order matters; the window is
// declared after the recorder and is destroyed before it.
class StepKeypadWindowTest : public ::testing::Test {
 protected:
  StepKeypadWindowTest() {
    nv::test::QtApp<QApplication>();
    window = std::make_unique<CStepRecWnd>(recorder);
    picture = window->GetPicture();
    picture->SetNotify([this](int command) { sent.push_back(command); });
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, picture->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(picture, &event);
  }
  // The button table uses the picture's own coordinates, so a centre computed from it can go to
  // Mouse unchanged.
  static QPoint Centre(int button) {
    const TStepKeypadButton& b = kStepKeypadButtons[button];
    return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  }

  nv::test::CMidiTestDocument doc;
  CMidiPlayer player{doc.midi()};
  CMidiRecorder recorder{player};
  std::unique_ptr<CStepRecWnd> window;
  CBtnBmpStatic* picture = nullptr;
  std::vector<int> sent;
};

TEST_F(StepKeypadWindowTest, AKeyPressesItsButtonAndAStepLengthStaysChosen) {
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetImageSize(), QSize(300, 236));
  // Button 10, the one for keypad 2, is the chosen length before any key is pressed.
  EXPECT_EQ(picture->GetSelectedIndex(), 10);
  window->PressKey(98, false, true);  // keypad 2
  EXPECT_EQ(picture->GetKeyIndex(), 10);
  // Keypad 2 is still down here: the newer key takes over the pressed button without waiting for a
  // release, and moves the chosen length along.
  window->PressKey(97, false, true);  // keypad 1: a half
  EXPECT_EQ(picture->GetKeyIndex(), 9);
  EXPECT_EQ(picture->GetSelectedIndex(), 9);
  window->PressKey(97, false, false);
  // Releasing the key clears the pressed button to -1 but not the choice.
  EXPECT_EQ(picture->GetKeyIndex(), -1);
  EXPECT_EQ(picture->GetSelectedIndex(), 9);
  // 37 is the left arrow. Ctrl selects another button for the same key, 17 instead of 14, matching
  // the separate commands in the key table.
  window->PressKey(37, true, true);
  EXPECT_EQ(picture->GetKeyIndex(), 17);
  window->PressKey(37, true, false);
  window->PressKey(37, false, true);
  EXPECT_EQ(picture->GetKeyIndex(), 14);
  EXPECT_EQ(picture->GetSelectedIndex(), 9);  // a move is never the chosen length
}

TEST_F(StepKeypadWindowTest, AClickSendsItsCommandAndAPressReleasedElsewhereNothing) {
  // Pairs of a button and its command, the same commands that Return, keypad add, keypad 0 and
  // keypad decimal give.
  const std::pair<int, int> clicks[] = {{16, 325}, {19, 327}, {12, 316}, {13, 323}};
  for (const auto& [button, command] : clicks) {
    Mouse(QEvent::MouseButtonPress, Centre(button), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Centre(button), Qt::NoButton);
    ASSERT_FALSE(sent.empty()) << button;
    EXPECT_EQ(sent.back(), command) << button;
  }
  sent.clear();
  // Leaving the pressed button draws it as released although the mouse is still down. Letting go
  // over another button triggers neither of them and resets the pressed index, so the next click
  // starts afresh.
  Mouse(QEvent::MouseButtonPress, Centre(3), Qt::LeftButton);
  Mouse(QEvent::MouseMove, Centre(4), Qt::LeftButton);
  EXPECT_FALSE(picture->IsShownPressed());
  Mouse(QEvent::MouseButtonRelease, Centre(4), Qt::NoButton);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(picture->GetPressedIndex(), -1);
}

TEST_F(StepKeypadWindowTest, TheWindowTakesThePicturesSizeAndHidesOnClose) {
  window->Show();
  QApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_GE(window->width(), 300);
  const std::filesystem::path shot =
      std::filesystem::path(NV_TEST_BINARY_DIR) / "step_keypad_window.png";
  window->PressKey(100, false, true);  // keypad 4, a sixteenth, held
  EXPECT_TRUE(window->grab().save(QString::fromStdString(shot.string())));
  // reject is virtual, so the call through QDialog still reaches an override in the window's
  // class. The window is only hidden, not deleted, which is why it can be asked again afterwards.
  static_cast<QDialog*>(window.get())->reject();
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
