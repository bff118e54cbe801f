#pragma once
// The arrangement of the main window's bars per kind of active document:
// which bars each kind shows by default, and the arrangement the user left
// for each kind, remembered while the program runs. The window keeps the
// bars; this class decides which arrangement applies and when.
#include <array>
#include <cstdint>
#include <string>

namespace nv {

// Layout kinds: the kind of the active document window.
enum LayoutKind : int {
  kLayoutNone = -1,
  kLayoutNoDocument = 0,
  kLayoutScore = 1,
  kLayoutMidi = 2,
  kLayoutImage = 3,
  kLayoutPrintPreview = 4,
};
inline constexpr int kLayoutKindCount = 5;

// The bars of the main window, in the order of the visibility table.
enum MainBar : int {
  kBarNavigator,
  kBarMain,
  kBarMiniConsole,
  kBarVaz,
  kBarTextAndControllers,
  kBarImage,
  kBarMidi,
  kBarStatus,
  kBarPrintPreview,
  kMainBarCount,
};

// Shown (true) or hidden in the default arrangement of a layout kind (0-4);
// false for kinds outside that range.
bool IsBarShownByDefault(MainBar bar, int layoutKind);

// The layout kind of a document kind mask handed to the frame (1 score,
// 0x1E MIDI, 0x20 image); -1 for any other mask.
int LayoutKindOfDocumentKind(uint32_t documentKind);
// The document kind mask a window of the view kind (its template's bit)
// shows the palettes of when it is activated: every MIDI view the MIDI mask
// 0x1E, every other view its own bit.
uint32_t PaletteKindOfView(uint32_t viewKind);

// What the window does for the layouts.
class IBarArranger {
 public:
  virtual ~IBarArranger() = default;
  // The current arrangement of every bar, as the window can restore it.
  virtual std::string SaveBarState() = 0;
  virtual void ApplyBarState(const std::string& state) = 0;
  // The default arrangement of a layout kind (0-4).
  virtual void BuildDefaultArrangement(int layoutKind) = 0;
};

class CBarLayouts {
 public:
  explicit CBarLayouts(IBarArranger& arranger) : m_arranger(arranger) {}

  int GetCurrentKind() const { return m_current; }
  bool IsValid(int kind) const {
    return kind >= 0 && kind < kLayoutKindCount && m_layouts[kind].valid;
  }

  // Remembers the current arrangement under the current kind (0-4).
  void SaveLayout();
  // Switches to a kind: its remembered arrangement, else its default one.
  // Leaving print preview for the score waits for force.
  void SwitchLayout(int kind, bool force);
  // The end of the frame's creation: the default arrangement of kind 0.
  void Initialise();
  // The last document window went: back to kind 0.
  void OnNoDocumentLeft();
  // Forgets every remembered arrangement and builds the default one of the
  // kind that was current.
  void ResetAll();

 private:
  struct TLayout {
    std::string state;
    bool valid = false;
  };
  IBarArranger& m_arranger;
  std::array<TLayout, kLayoutKindCount> m_layouts;
  int m_current = kLayoutNone;
};

}  // namespace nv
