/*
 * Packs an instrument's port, channel and values into 32-bit words and hands them to the timer
 * library. MakeChannelWord builds the ordinary channel messages, PackPortChannelValue the
 * transposition and mute words. The model's own sending methods ask the port manager for the
 * output mask and then use the functions above them; without a port manager the setup and the
 * notes-off are not sent, while the mute state, which needs no mask, still is.
 */
#include "midi/playback/midi_instrument_words.h"

#include <algorithm>

#include "midi/model/midi_instrument.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/timer_binding.h"
#include "midi/words/timer_words.h"

namespace {
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kResetAllControllers = 121;
constexpr uint8_t kAllNotesOff = 123;
constexpr uint8_t kPan = 10;
constexpr uint8_t kVolume = 7;

uint8_t Data(int32_t value) {
  // Clamping turns 200 into 127; the 0x7F mask in MakeChannelWord alone would turn it into 72.
  return static_cast<uint8_t>(std::clamp(value, 0, 127));
}
}  // namespace

uint32_t MakeChannelWord(const CMidiInstrument& instrument, uint8_t status, uint8_t data1,
                         uint8_t data2) {
  // Status and channel fill the lowest byte, then come the two data bytes and the port on top:
  // controller 7 at 100 on channel 9, port 1 gives 0x016407B9.
  return static_cast<uint32_t>((status & 0xF0) | (instrument.GetChannel() & 0x0F)) |
         uint32_t{data1 & 0x7Fu} << 8 | uint32_t{data2 & 0x7Fu} << 16 |
         (static_cast<uint32_t>(instrument.GetPort()) & 0xFF) << 24;
}

void SendInstrumentSetup(const CMidiInstrument& instrument, uint32_t outputMask) {
  const auto send = [&](uint32_t word) { TmrMidiMessage(word, static_cast<int32_t>(outputMask)); };
  // The reset goes first so that it cannot undo the controller values sent after it.
  send(MakeChannelWord(instrument, kControlChange, kResetAllControllers, 0));
  send(MakeChannelWord(instrument, kProgramChange, instrument.GetCurrentProgram(), 0));
  TmrMidiMessage(PackPortChannelValue(timer_code::kTransposition, instrument.GetPort(),
                                      instrument.GetChannel(), instrument.GetTransposition()),
                 static_cast<int32_t>(outputMask));
  send(MakeChannelWord(instrument, kControlChange, kPan, Data(instrument.GetPan())));
  send(MakeChannelWord(instrument, kControlChange, kVolume, Data(instrument.GetVolume())));
  SendInstrumentMuteState(instrument);
}

void SendInstrumentMuteState(const CMidiInstrument& instrument) {
  // The flags add up: a muted instrument with an explicit volume but no explicit pan sends 0x82.
  int flags = 0;
  if (instrument.HasExplicitPan()) flags |= 4;
  if (instrument.HasExplicitVolume()) flags |= 2;
  if (instrument.IsMuted()) flags |= 0x80;  // a solo elsewhere mutes it too
  TmrMidiMessage(PackPortChannelValue(timer_code::kMuteFlags, instrument.GetPort(),
                                      instrument.GetChannel(), flags),
                 0);
}

void SendInstrumentAllNotesOff(const CMidiInstrument& instrument, uint32_t outputMask) {
  TmrMidiMessage(MakeChannelWord(instrument, kControlChange, kAllNotesOff, 0),
                 static_cast<int32_t>(outputMask));
}

// The model's sending calls are kept here, beside the words they send: a
// program that only reads or writes files then links no playback.
void CMidiInstrument::SendSetup() const {
  if (const CMidiPortManager* ports = CMidiPortManager::GetInstance())
    SendInstrumentSetup(*this, ports->GetOutputMask());
}

void CMidiInstrument::SendMuteState() const {
  SendInstrumentMuteState(*this);
}

void SendAllNotesOff(const CMidiInstrument& instrument) {
  if (const CMidiPortManager* ports = CMidiPortManager::GetInstance())
    SendInstrumentAllNotesOff(instrument, ports->GetOutputMask());
}

void CMidiInstrumentList::SendSetupOfUsed() const {
  for (const auto& instrument : m_instruments)
    if (instrument->GetUseCount() > 0) instrument->SendSetup();
}
