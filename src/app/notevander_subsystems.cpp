#include "app/notevander_subsystems.h"

#include "app/autosave_recovery.h"
#include "app/midi_file_formats.h"
#include "app/notevander4_app.h"

void CNotevanderSubsystems::RegisterDocumentFormats() {
  RegisterMidiFileFormats();
}

void CNotevanderSubsystems::RecoverAutosavedJobs() {
  if (CNotevander4App* app = CNotevander4App::Get()) ::RecoverAutosavedJobs(*app);
}
