/*
 * Works out the icon pane states and formats the position and zoom texts. SetEnabled and SetHover
 * end in Update, which has the last word on the states; SetPagingMode does not call it, so the
 * caller must.
 */
#include "app/status_panes.h"

#include <cmath>
#include <cstdlib>

#include "platform/string_table.h"

namespace nv {

void CStatusIcons::SetEnabled(const std::array<bool, kIconPaneCount>& enabled) {
  for (int p = 0; p < kIconPaneCount; ++p) m_disabled[p] = !enabled[p];
  Update();
}

void CStatusIcons::SetHover(int pane) {
  // This also overwrites the current pane's state, which Update then restores.
  for (int p = 0; p < kIconPaneCount; ++p)
    if (!m_disabled[p]) m_states[p] = p == pane ? kHover : kNormal;
  Update();
}

void CStatusIcons::Update() {
  for (int p = 0; p < kIconPaneCount; ++p)
    if (!m_disabled[p] && m_states[p] == kDisabled) m_states[p] = kNormal;
  // kNoPagingMode gives 6, which matches no pane.
  const int current = 1 + m_pagingMode;
  for (int p = 1; p < kIconPaneCount; ++p) {
    if (p == current)
      m_states[p] = kCurrent;
    else if (m_states[p] == kCurrent)
      m_states[p] = kNormal;
  }
  // Runs last so that disabled wins over current.
  for (int p = 0; p < kIconPaneCount; ++p)
    if (m_disabled[p]) m_states[p] = kDisabled;
}

std::string FormatPositionStatus(int32_t dx, int32_t dy, int pageUnits) {
  const double x = std::abs(static_cast<double>(dx));
  const double y = std::abs(static_cast<double>(dy));
  switch (pageUnits) {
    case 0: return FormatPrintf(" %.2lf,%.2lf inches", x / 9144.0, y / 9144.0);
    case 1: return FormatPrintf(" %.1lf,%.1lf cm", x / 3600.0, y / 3600.0);
    default: return {};
  }
}

std::string FormatZoomStatus(double percent) {
  return FormatPrintf("%3d%%", static_cast<int>(std::ceil(percent)));
}

}  // namespace nv
