#pragma once
// The words an instrument sends at once to set up its channel: they go to
// the outputs through the timer library (nothing without it).
#include <cstdint>

class CMidiInstrument;

// A short channel message on the instrument's port and channel.
uint32_t MakeChannelWord(const CMidiInstrument& instrument, uint8_t status, uint8_t data1,
                         uint8_t data2);

// Reset All Controllers, the current program, the transposition word (130),
// pan, volume, then the mute state.
void SendInstrumentSetup(const CMidiInstrument& instrument, uint32_t outputMask);
// Word 129: port, channel and flags (4 pan set by the user, 2 volume set by
// the user, 0x80 muted).
void SendInstrumentMuteState(const CMidiInstrument& instrument);
// Controller 123 (All Notes Off) on the instrument's channel.
void SendInstrumentAllNotesOff(const CMidiInstrument& instrument, uint32_t outputMask);
