#include "app/program_document_formats.h"

#include "app/midi_file_formats.h"
#include "app/musicxml_file_format.h"
#include "app/niff_file_format.h"
#include "render/page_breaking.h"

void RegisterProgramDocumentFormats() {
  RegisterMidiFileFormats();
  RegisterMusicXmlFileFormat();
  RegisterNiffFileFormats();
  // Scores opened from now on are broken into lines and pages for the views.
  layout::InstallPageLayout();
}
