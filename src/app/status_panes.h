#pragma once
// The panes of the main window's status bar, the states of its five icon
// panes (the page view modes), and the texts the score view writes there.
#include <array>
#include <cstdint>
#include <string>

namespace nv {

struct TStatusPane {
  uint32_t indicator;     // string id of the text that sizes the pane; 0 the message pane
  uint32_t enabledKinds;  // kind mask of the active view that enables it; 0 always
};
// The panes in order: message, part, page, position, recognised page, the
// five icon panes, zoom.
inline constexpr std::array<TStatusPane, 11> kStatusPanes = {{
    {0, 0},
    {21, 0x1F},
    {22, 0x3F},
    {40000, 0x3F},
    {18, 0x21},
    {360, 0},
    {361, 0},
    {362, 0},
    {363, 0},
    {364, 0},
    {16, 0x3F},
}};
inline constexpr int kFirstIconPane = 5;
inline constexpr int kIconPaneCount = 5;

// One icon pane: its tool tip string and the command a click posts.
struct TIconPane {
  uint32_t tooltip;
  uint32_t command;
};
inline constexpr std::array<TIconPane, kIconPaneCount> kIconPanes = {{
    {63519, 906},  // add new page
    {63521, 904},  // horizontal paging
    {63522, 905},  // vertical paging
    {63520, 903},  // facing pages
    {63523, 902},  // long view
}};

// The icon panes' states: 0 normal, 1 hover, 2 the current paging mode,
// 3 disabled. Icon p in state s is resource 40900 + 4p + s.
class CStatusIcons {
 public:
  enum State : int { kNormal = 0, kHover = 1, kCurrent = 2, kDisabled = 3 };
  static constexpr int kNoPagingMode = 5;

  // Paging mode 0-3 makes icon pane 1 + mode the current one.
  void SetPagingMode(int mode) { m_pagingMode = mode; }
  int GetPagingMode() const { return m_pagingMode; }
  void SetEnabled(const std::array<bool, kIconPaneCount>& enabled);
  bool IsEnabled(int pane) const { return !m_disabled[pane]; }
  // Hover: the pane under the pointer (-1 none) of the enabled panes.
  void SetHover(int pane);
  // Brings the states in line with the enabled flags and the paging mode.
  void Update();
  int GetState(int pane) const { return m_states[pane]; }
  static uint32_t IconId(int pane, int state) { return 40900 + 4 * pane + state; }

 private:
  std::array<int, kIconPaneCount> m_states{kDisabled, kDisabled, kDisabled, kDisabled, kDisabled};
  std::array<bool, kIconPaneCount> m_disabled{true, true, true, true, true};
  int m_pagingMode = kNoPagingMode;
};

// The position pane: distances from the page origin in 1/9144 inch
// (1/360 mm) as " %.2lf,%.2lf inches" for page units 0, " %.1lf,%.1lf cm"
// for 1, empty for other units.
std::string FormatPositionStatus(int32_t dx, int32_t dy, int pageUnits);
// The zoom pane: "%3d%%" of the percentage rounded up.
std::string FormatZoomStatus(double percent);

}  // namespace nv
