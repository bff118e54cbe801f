#pragma once
// One output port of the program's port table: the device's own record, its
// volume on each side, the naming schemes of its banks and the state of its
// 16 channels. The table is the port manager's; the Instrument Settings
// dialog works on a copy.
#include <cstdint>
#include <vector>

#include "midi/words/midi_device_caps.h"

struct TMidiChannelConfig {
  uint32_t valueA = 0;
  uint32_t valueB = 6;
  uint16_t drumMask = 0x200;  // only channel index 9 plays drums
};

struct TMidiChannelSlot {
  uint16_t config = 0;    // index into the port's configurations
  uint8_t program = 255;  // 255: no instrument on the channel
  int32_t volume = 100;
  int32_t pan = 64;
  int8_t transposition = 0;
};

struct TMidiOutPort {
  TMidiOutPort() : configs(1) {}  // every port: one configuration, drums on channel 9

  int32_t number = -1;  // -1 the MIDI mapper, else the output device id
  TMidiOutCaps caps;
  int32_t volumeLeft = 0xCCCC;
  int32_t volumeRight = 0xCCCC;
  std::vector<TMidiChannelConfig> configs;
  TMidiChannelSlot channels[16];

  int GetPortIndex() const { return number + 1; }
  uint32_t GetMaskBit() const;
  bool IsInMask(uint32_t mask) const { return (mask & GetMaskBit()) != 0; }
  bool IsDrumChannel(int channel) const;
};
