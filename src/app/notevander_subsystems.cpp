#include "app/notevander_subsystems.h"

#include "app/autosave_recovery.h"
#include "app/notevander4_app.h"

void CNotevanderSubsystems::RecoverAutosavedJobs() {
  if (CNotevander4App* app = CNotevander4App::Get()) ::RecoverAutosavedJobs(*app);
}
