#pragma once
// Where the commands of the menus, tool bars, palettes and keys are taken.
// A window of each kind has resources of its own (the score window its
// menu, context menu and bars, the image window its menu and bar, the MIDI
// windows their bar); a command of those stays greyed while no window of
// its kinds is active. A few commands this system does not offer at all;
// they are hidden, never greyed.
#include <cstdint>
#include <string>

namespace nv {

// What becomes of a command while a window of some kind (or none) is
// active.
enum class CommandReach {
  kHandled,       // a handler of the active window or of the program takes it
  kOtherWindows,  // only windows of another kind offer it: greyed
  kNotOffered,    // not offered on this system: hidden
  kUnhandled,     // nobody takes it: a fault the command table test finds
};

// The template kind bits (0x1 score, 0x1E MIDI, 0x20 image) of the windows
// whose own resources hold the command; 0 for the main window's alone.
uint32_t WindowKindsOfCommand(uint32_t command);

// The help links and the strings that hold their web addresses.
struct THelpLink {
  uint32_t command;
  uint32_t addressString;
};
inline constexpr THelpLink kHelpLinks[] = {{334, 1188}, {331, 1178}, {336, 63042}};

// The web address a help link opens; empty when its string holds none, and
// for any other command.
std::string HelpLinkAddress(uint32_t command);

// False for the commands this system does not offer: help links whose
// string holds no address.
bool IsCommandOffered(uint32_t command);

}  // namespace nv
