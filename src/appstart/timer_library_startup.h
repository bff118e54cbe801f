#pragma once
// Start-up of the MIDI timer library: loaded once the playback window
// exists; a library file that cannot be loaded is told to the user once.
class ITimerMessageSink;

// True when the library is loaded and usable.
bool InitTimerLibrary(ITimerMessageSink* playbackWindow);
