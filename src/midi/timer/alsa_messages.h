#pragma once
// The ALSA library writes its own complaints (no sound card, no sequencer
// device) to the error stream, many lines at a time; the timer library says
// what the user needs to know once, in its own words, as a device notice.

// Sends the ALSA library's messages nowhere, for the rest of the process.
// Called before anything opens an ALSA device.
void SilenceAlsaMessages();
