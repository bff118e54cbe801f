#pragma once
// Resource ids of the application shell.

// Main frame: menu, icon and the title of the main window.
inline constexpr unsigned IDR_MAINFRAME = 128;
