#pragma once
// Plays a score or MIDI file the way the program does: the file is opened
// as a document, and its MIDI model plays through the player, its feeder,
// the playback window and the timer library, with a Qt event loop serving
// the playback window.
#include <cstdint>
#include <string>

// Exit status as midiplay's: 0 played (or written), 1 nothing played or
// written, 2 a file that cannot be opened (the reason on stderr).
int PlayDocumentFile(const std::string& path, int port);
// Renders through the built-in synthesizer into the WAV file on the
// library's virtual clock, to the end of the piece (a looping range once)
// or, with a limit above 0, at most that many microseconds; a cut is
// reported.
int RenderDocumentFile(const std::string& path, const std::string& wavFile, int64_t limitUs);
