/*
 * Connects the application's start-up hooks to the routines that do the work: format registration,
 * page layout, autosave recovery and the font and scanner checks.
 */
#include "app/notevander_subsystems.h"

#include "app/autosave_recovery.h"
#include "app/midi_file_formats.h"
#include "app/musicxml_file_format.h"
#include "app/niff_file_format.h"
#include "app/notevander4_app.h"
#include "editor/palette_set.h"
#include "platform/music_font.h"
#include "platform/shared_library.h"
#include "render/page_breaking.h"

void CNotevanderSubsystems::RegisterDocumentFormats() {
  RegisterMidiFileFormats();
  RegisterMusicXmlFileFormat();
  RegisterNiffFileFormats();
  // Scores opened from now on are broken into lines and pages for the views.
  layout::InstallPageLayout();
}

void CNotevanderSubsystems::RecoverAutosavedJobs() {
  // The leading :: is needed: without it the name would find this method, which takes no
  // arguments.
  if (CNotevander4App* app = CNotevander4App::Get()) ::RecoverAutosavedJobs(*app);
}

bool CNotevanderSubsystems::LoadCursorLibrary() {
  const bool loaded = nv::IsMusicFontPresent();
  // The palettes get the same answer as the caller.
  nv::ThePaletteSet().SetCursorLibraryLoaded(loaded);
  return loaded;
}

bool CNotevanderSubsystems::IsTwainInstalled() { return nv::IsScannerLibraryInstalled(); }
