#pragma once
// Port masks and the 32-bit words that go through the timer library's
// MidiMessage: short MIDI messages with a port index in the top byte, and
// control words whose top byte is a code of 128 or more. Every packer masks
// each field to its width, so that -1 fills a field (0xFFF = every port and
// channel) and no field spills into another.
#include <cstdint>

// Port numbers: -1 is the MIDI mapper (the built-in synthesizer), n is
// output device n. Mask bit 0 stands for the mapper, bit n+1 for device n;
// the port index inside words uses the same numbering (0 mapper, n+1 device n).
constexpr uint32_t PortMaskBit(int port) {
  return port >= -1 && port <= 30 ? uint32_t{1} << (port + 1) : 0;
}
constexpr bool PortMaskTest(int port, uint32_t mask) {
  return (mask & PortMaskBit(port)) != 0;
}

// An 11-bit pair: port (7 bits) at bit 4, channel (4 bits) at bit 0.
constexpr uint32_t PackPortChannel(int port, int channel) {
  return (static_cast<uint32_t>(port) & 0x7F) << 4 | (static_cast<uint32_t>(channel) & 0xF);
}

// code | a (12 bits) at 12 | b (12 bits) at 0.
constexpr uint32_t PackCode12x2(uint32_t code, int a, int b) {
  return (code & 0xFF) << 24 | (static_cast<uint32_t>(a) & 0xFFF) << 12 |
         (static_cast<uint32_t>(b) & 0xFFF);
}

// code | port (7 bits) at 16 | channel (4 bits) at 12 | value (12 bits) at 0.
constexpr uint32_t PackPortChannelValue(uint32_t code, int port, int channel, int value) {
  return (code & 0xFF) << 24 | (static_cast<uint32_t>(port) & 0x7F) << 16 |
         (static_cast<uint32_t>(channel) & 0xF) << 12 | (static_cast<uint32_t>(value) & 0xFFF);
}

// code | port (7 bits) at 16 | value (16 bits) at 0.
constexpr uint32_t PackEventWord(uint32_t code, int port, uint32_t value) {
  return (code & 0xFF) << 24 | (static_cast<uint32_t>(port) & 0x7F) << 16 | (value & 0xFFFF);
}

// code | value (24 bits).
constexpr uint32_t PackCode24(uint32_t code, uint32_t value) {
  return (code & 0xFF) << 24 | (value & 0xFFFFFF);
}

// code | value (16 bits) at 8 | zero.
constexpr uint32_t PackCodeValue16(uint32_t code, uint32_t value) {
  return (code & 0xFF) << 24 | (value & 0xFFFF) << 8;
}

// The division word: ticks per quarter in bits 10-23.
constexpr uint32_t PackDivision(uint32_t division) {
  return uint32_t{136} << 24 | (division & 0x3FFF) << 10;
}
