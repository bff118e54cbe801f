#pragma once
// Commands of the application that belong to no document: the display
// formats of MIDI times and velocities and the manual on this computer.
#include <cstdint>

class CMainFrame;
class QAction;

// False for any other command.
bool RunAppCommand(CMainFrame& frame, uint32_t command);
bool UpdateAppCommand(QAction& action, uint32_t command);
