#pragma once
// Dialog templates as data: resources/dialogs/<id>.dlg, one line per item,
// fields separated by tabs, "#" lines are comments:
//
//   dialog  <id>  <width>  <height>  <caption>
//   font    <points>  <face>
//   <kind>  <control id>  <x>  <y>  <width>  <height>  [<text>  [<flags>]]
//
// Sizes and positions are dialog units (a quarter of the font's average
// character width, an eighth of its height). Kinds: button, defbutton,
// ltext, ctext, rtext, icon, checkbox, radio, groupbox, progress, edit,
// listbox, combobox, spin (up/down arrows stepping the edit placed just
// before it), listview (rows under clickable column headers), scrollbar
// (horizontal unless flagged vertical), custom (an empty frame that holds a
// place for a control the dialog makes itself). Flags, separated by commas:
// hidden, disabled, group (starts a group of radio buttons), multiline,
// smooth, vertical. Texts take the
// string table's escapes (\n, \t, \\). Labels that the code never reaches
// carry the id 65535.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace nv {

enum class DialogControlKind {
  kButton,
  kDefaultButton,
  kLeftText,
  kCentredText,
  kRightText,
  kIcon,
  kCheckBox,
  kRadioButton,
  kGroupBox,
  kProgressBar,
  kEdit,
  kListBox,
  kComboBox,
  kSpin,
  kListView,
  kScrollBar,
  kCustom,
};

enum DialogControlFlags : unsigned {
  kControlHidden = 0x1,
  kControlDisabled = 0x2,
  kControlGroup = 0x4,
  kControlMultiline = 0x8,
  kControlSmooth = 0x10,
  kControlVertical = 0x20,
};

inline constexpr int kStaticControlId = 65535;

struct TDialogControl {
  DialogControlKind kind = DialogControlKind::kLeftText;
  int id = kStaticControlId;
  CRect rect;  // dialog units
  std::string text;
  unsigned flags = 0;
};

struct TDialogTemplate {
  uint32_t id = 0;
  std::string caption;
  int fontPoints = 8;
  std::string fontFace = "MS Shell Dlg";
  CSize size;  // dialog units
  std::vector<TDialogControl> controls;

  // The first control with the id, or null.
  const TDialogControl* Find(int controlId) const;
};

// False with the line and the reason in `error` for a malformed template.
bool ParseDialogTemplate(std::string_view text, TDialogTemplate& out, std::string* error);

// The template shipped as resources/dialogs/<id>.dlg, read once and kept;
// null when it is missing or malformed (the reason in `error`).
const TDialogTemplate* LoadDialogTemplate(uint32_t id, std::string* error = nullptr);

}  // namespace nv
