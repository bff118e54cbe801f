#pragma once
// The scanning commands of the application: Acquire (32867), Select Scanner
// (32868) and the choice between the program's scan dialog and the
// scanner's own window (32949, 32950), and what becomes of scanned pages.
#include <cstdint>
#include <vector>

#include "imaging/image.h"

class CMainFrame;
class CNotevander4App;
class QAction;

// False for any other command.
bool RunScanCommand(CMainFrame& frame, uint32_t command);
bool UpdateScanCommand(QAction& action, uint32_t command);

// The pages saved as one TIFF chosen by the user, then recognised into a
// new score when asked; the pages are freed once saved. False when nothing
// was saved (none, or the user cancelled), the pages left to the caller.
bool SaveScansForRecognition(CMainFrame& frame, CNotevander4App& app, std::vector<TImage*>& pages,
                             bool recognize);
