#pragma once
// The file formats the program opens and writes besides VAZ, registered
// once at start: by the program's subsystems, and by the tools that open
// and write documents without starting the program's MIDI or windows.

// Registers the MIDI, MusicXML and NIFF readers and writers, and has scores
// opened from then on broken into lines and pages.
void RegisterProgramDocumentFormats();
