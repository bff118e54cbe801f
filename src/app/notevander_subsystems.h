#pragma once
// The subsystems that plug into the application's start-up and shut-down,
// as the program runs them. What is not built yet keeps the defaults of
// IAppSubsystems.
#include "app/app_subsystems.h"

class CNotevanderSubsystems : public IAppSubsystems {
 public:
  void RegisterDocumentFormats() override;
  // The tool cursors are drawn from the music font: without the font there
  // are none.
  bool LoadCursorLibrary() override;
  // Scanning needs the scanner access library.
  bool IsTwainInstalled() override;
  void RecoverAutosavedJobs() override;
};
