#pragma once
// The subsystems that plug into the application's start-up and shut-down,
// as the program runs them. What is not built yet keeps the defaults of
// IAppSubsystems.
#include "app/app_subsystems.h"

class CNotevanderSubsystems : public IAppSubsystems {
 public:
  void RegisterDocumentFormats() override;
  void RecoverAutosavedJobs() override;
};
