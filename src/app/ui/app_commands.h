#pragma once
// Commands of the application that belong to no document: new documents,
// the open commands of the task window, the display formats of MIDI times
// and velocities, the help links, the manual on this computer, the CD
// writer and the program preferences.
#include <cstdint>

class CMainFrame;
class QAction;

// False for any other command.
bool RunAppCommand(CMainFrame& frame, uint32_t command);
bool UpdateAppCommand(QAction& action, uint32_t command);

// Makes the generated options dialog the one every option set opens, with
// the frame's refresh after Apply and OK and the frame as the target of
// commands whose opener gave none.
void InstallPreferencesDialog(CMainFrame& frame);
