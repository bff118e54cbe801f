#pragma once
// A volta ending found above a stave: the bracket line's extent (top = the
// line's row, bottom = the lowest hook end) and which ends carry a hook
// hanging at least one and a half line gaps. The number inside is not read;
// the ending reaches the score as marks on the barlines at its ends.
#include <cstdint>

#include "platform/geometry.h"

struct CEnding {
  int32_t stave = 0;
  CRect rect;
  bool startHook = false;
  bool endHook = false;
};
