#pragma once
// The description of one control of the generated options dialog, kept with
// the option item it edits or shows. The dialog creates its windows from these
// records; nothing here touches a window.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi_types.h"
#include "platform/geometry.h"

namespace nv {

// The window kind of a control. 5 and 7 are reserved numbers that are never
// built, so the values stay as stored in the descriptors.
enum class PropertyControlKind : int32_t {
  kStatic = 1,
  kPushButton = 2,
  kCheckBox = 3,
  kRadioButton = 4,
  kNumericEdit = 6,
  kChoiceList = 8,
};

// How a control is tied to its item; it decides the control id (see
// TPropertyBuilder::AddControl). Any other number ties nothing.
inline constexpr int32_t kLinkNone = 0;
// The control edits the item: id = item id, and the item's edit kind becomes
// the control's kind.
inline constexpr int32_t kLinkEdit = 1;
// The control shows the item (colour swatch, face name, filled bar):
// id = item id + kDisplayIdOffset.
inline constexpr int32_t kLinkDisplay = 2;

inline constexpr int32_t kDisplayIdOffset = 0x4000;
// The id of every control that no item owns (group boxes, unbound buttons).
inline constexpr int32_t kUnboundControlId = 0xFFFF;

}  // namespace nv

struct TPropertyControl {
  nv::PropertyControlKind kind = nv::PropertyControlKind::kStatic;
  // Numeric edit: a spin button goes with it. Choice list: the list is sorted.
  bool flag = false;
  int32_t radioValue = 0;  // radio button: the value it gives the item
  int32_t minimum = 0;     // numeric edit: the spin's range
  int32_t maximum = 0;
  // The caption of a static, button, check box or radio button; the choices
  // of a list, in order.
  std::vector<std::string> texts;
  // Pixels relative to the inner origin of the group.
  CRect rect;
  int32_t controlId = 0;
  // Static only: fill the control with the colour (the zoom calibration bar).
  int32_t fillFlag = 0;
  COLORREF fillColour = 0;
  // The page that was current when the control was added; -1 when none was.
  int32_t pageIndex = -1;

  bool HasSpin() const { return kind == nv::PropertyControlKind::kNumericEdit && flag; }
  // The spin button of a numeric edit takes the id after the edit's.
  int32_t SpinControlId() const { return controlId + 1; }
};
