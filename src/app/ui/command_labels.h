#pragma once
// How a command shows itself on a tool bar button or a menu item: its icon,
// its tool tip (with its key) and the name the status bar shows while the
// mouse is over it. Texts come from the command's string "name\ntool tip",
// icons from the icon table of the resources.
#include <QIcon>
#include <cstdint>

class QAction;

// Null when the command has no icon, or its icon cannot be found.
QIcon CommandIcon(uint32_t command);
// A tool bar button: icon, tool tip and status bar text; its text (shown
// only when there is no icon) is the tool tip.
void LabelToolButton(QAction& action, uint32_t command);
// A menu item keeps the menu's text and gains the status bar text and icon.
void LabelMenuItem(QAction& action, uint32_t command);
