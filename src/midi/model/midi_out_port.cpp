/*
 * Answers two questions about a port: its bit in a port mask, and whether a channel's
 * configuration marks that channel as drums.
 */
#include "midi/model/midi_out_port.h"

#include <iterator>

#include "midi/words/timer_words.h"

uint32_t TMidiOutPort::GetMaskBit() const {
  return PortMaskBit(number);
}

bool TMidiOutPort::IsDrumChannel(int channel) const {
  if (channel < 0 || channel >= static_cast<int>(std::size(channels))) return false;
  const uint16_t config = channels[channel].config;
  if (config >= configs.size()) return false;
  return (configs[config].drumMask >> channel) & 1;
}
