#pragma once
// The standard MIDI file reader and writer as the score document's import
// of ".mid", ".midi" and ".rmi" files and its export for the two MIDI save
// types (a path ending in ".rmi" is written as a RIFF "RMID" file).
// Registered once at start-up.
void RegisterMidiFileFormats();
