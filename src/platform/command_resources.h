#pragma once
// Menus, tool bars and accelerator tables as data, beside the dialog
// templates: resources/menus/<id>.mnu, resources/toolbars/<id>.tbr and
// resources/accelerators/<id>.acc. One line per entry, fields separated by
// tabs, "#" lines are comments; texts take the string table's escapes.
//
// Menu:         menu <id> / popup <text> ... end / item <command> <text> / separator
// Tool bar:     toolbar <bar id> <title string id> / button <command> <bitmap base> / separator
// Accelerators: accelerators <id> / key <key sequence> <command>
// Icons:        resources/icons/commands.txt, <command> <icon> per line
//
// A menu item's text may carry its shortcut after a tab ("&Notes\tF2").
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

struct TMenuItem {
  enum Kind { kCommand, kSeparator, kPopup };
  Kind kind = kCommand;
  uint32_t command = 0;
  std::string text;
  std::vector<TMenuItem> items;  // of a popup

  // The first item (searched in order, into each popup before the items
  // after it) that carries the command; null when none does.
  const TMenuItem* FindCommand(uint32_t id) const;
  // The popup that directly holds an item with the command.
  const TMenuItem* FindPopupContaining(uint32_t id) const;
};

struct TMenuTemplate {
  uint32_t id = 0;
  TMenuItem root;  // a popup holding the top-level items
};

struct TToolBarButton {
  uint32_t command = 0;  // 0 for a separator
  uint32_t bitmap = 0;   // first of its four bitmaps
};

struct TToolBarTemplate {
  uint32_t id = 0;
  uint32_t title = 0;  // string id
  std::vector<TToolBarButton> buttons;
};

struct TAccelerator {
  std::string keys;  // e.g. "Ctrl+W", "F1"
  uint32_t command = 0;
};

struct TAcceleratorTable {
  uint32_t id = 0;
  std::vector<TAccelerator> keys;
};

// A command's string "name\ntool tip": the name is what the status bar
// shows, the tool tip (with the command's key in brackets) what a button
// shows under the mouse. A string of one line serves as both.
struct TCommandText {
  std::string name;
  std::string toolTip;
};
TCommandText SplitCommandText(std::string_view text);
// Empty texts when the string table has no string for the command.
TCommandText LoadCommandText(uint32_t command);

// The tool bar icon of each command: a theme icon name, or the file name of
// an SVG image in the icons folder (ending in ".svg").
using TCommandIconTable = std::map<uint32_t, std::string>;

// False with the line and the reason in `error` for malformed text.
bool ParseCommandIconTable(std::string_view text, TCommandIconTable& out, std::string* error);
bool ParseMenuTemplate(std::string_view text, TMenuTemplate& out, std::string* error);
bool ParseToolBarTemplate(std::string_view text, TToolBarTemplate& out, std::string* error);
bool ParseAcceleratorTable(std::string_view text, TAcceleratorTable& out, std::string* error);

// The shipped resource, read once and kept; null when missing or malformed
// (the reason in `error`).
const TMenuTemplate* LoadMenuTemplate(uint32_t id, std::string* error = nullptr);
const TToolBarTemplate* LoadToolBarTemplate(uint32_t id, std::string* error = nullptr);
const TAcceleratorTable* LoadAcceleratorTable(uint32_t id, std::string* error = nullptr);
// The shipped icon table (empty when missing or malformed).
const TCommandIconTable& LoadCommandIconTable(std::string* error = nullptr);

}  // namespace nv
