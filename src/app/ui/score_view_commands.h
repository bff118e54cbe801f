#pragma once
// The score window's menus and keys: the menu bar the main window shows
// while a score window is active, the view's context menu and when a right
// click opens it instead of editing, and the clipboard keys that still
// reach the view while its text box takes the typing.
#include <QKeyCombination>
#include <cstdint>

namespace nv::score_menu {

// The score window's menu bar (the palettes' context menu is its popup
// that holds the first palette's command).
inline constexpr uint32_t kScoreMenu = 129;
inline constexpr uint32_t kContextMenu = 22502;

// A right click shows the context menu instead of editing: in Properties
// mode, and in Insert or Delete-by-group mode while no tool is current.
bool ShowsContextMenu(uint32_t modeWord, int currentTool);

// While the text box is open, the command (copy, cut, paste or paste
// replace) that the key table gives the pressed keys; 0 for any other key,
// which the text box takes.
uint32_t TextBoxAcceleratorCommand(QKeyCombination keys);

// The status bar's view-mode icon (1 horizontal .. 4 long view) of a view
// mode (0 horizontal, 1 vertical, 2 facing, 3 long view).
int PagingIconOfViewMode(int viewMode);

}  // namespace nv::score_menu
