/*
 * Works out which kinds of window offer a command, as a bit mask, and which help links are offered
 * at all. The menus and tool bars of the windows are read into one table at the first question;
 * WindowKindsOfCommand then adds the fixed range of palette and tool commands. The help links do
 * not use the table: their address strings are loaded again at each call.
 */
#include "app/command_reach.h"

#include <map>

#include "notation/palette_tools.h"
#include "platform/command_resources.h"
#include "platform/string_table.h"

namespace nv {
namespace {

constexpr uint32_t kScoreKind = 0x1;
constexpr uint32_t kMidiKinds = 0x1E;
constexpr uint32_t kImageKind = 0x20;

// The resources each kind of window brings along.
struct TWindowResource {
  uint32_t kinds;
  bool menu;  // a menu, else a tool bar
  uint32_t id;
};
constexpr TWindowResource kWindowResources[] = {
    {kScoreKind, true, 129},  {kScoreKind, true, 22502}, {kScoreKind, false, 502},
    {kScoreKind, false, 506}, {kScoreKind, false, 507},  {kImageKind, true, 130},
    {kImageKind, false, 504}, {kMidiKinds, false, 503},
};
// The palettes and their tools live with the score window.
constexpr uint32_t kFirstPaletteCommand = 16384;
constexpr uint32_t kLastToolCommand = kToolTwoNoteTremolo4;

// Walks nested popups to any depth. Kinds are combined with OR, so a command found in both a score
// menu (0x1) and the image menu (0x20) ends up as 0x21.
void AddMenuKinds(const TMenuItem& popup, uint32_t kinds, std::map<uint32_t, uint32_t>& out) {
  for (const TMenuItem& item : popup.items) {
    if (item.kind == TMenuItem::kCommand) out[item.command] |= kinds;
    if (item.kind == TMenuItem::kPopup) AddMenuKinds(item, kinds, out);
  }
}

const std::map<uint32_t, uint32_t>& KindsByCommand() {
  // Built once, on first use, so resources that change afterwards are not noticed.
  static const std::map<uint32_t, uint32_t> table = [] {
    std::map<uint32_t, uint32_t> kinds;
    for (const TWindowResource& resource : kWindowResources) {
      if (resource.menu) {
        if (const TMenuTemplate* menu = LoadMenuTemplate(resource.id))
          AddMenuKinds(menu->root, resource.kinds, kinds);
      } else if (const TToolBarTemplate* bar = LoadToolBarTemplate(resource.id)) {
        for (const TToolBarButton& button : bar->buttons)
          if (button.command) kinds[button.command] |= resource.kinds;
      }
    }
    return kinds;
  }();
  return table;
}

bool IsWebAddress(const std::string& text) {
  return text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0;
}

}  // namespace

uint32_t WindowKindsOfCommand(uint32_t command) {
  // Both ends of the range belong to it. These commands count as the score window's even when no
  // menu or bar lists them.
  uint32_t kinds = command >= kFirstPaletteCommand && command <= kLastToolCommand ? kScoreKind : 0;
  const auto& table = KindsByCommand();
  if (const auto it = table.find(command); it != table.end()) kinds |= it->second;
  return kinds;
}

std::string HelpLinkAddress(uint32_t command) {
  for (const THelpLink& link : kHelpLinks) {
    if (link.command != command) continue;
    const std::string address = LoadResString(link.addressString);
    return IsWebAddress(address) ? address : std::string();
  }
  return {};
}

bool IsCommandOffered(uint32_t command) {
  // A command that is not a help link falls through the loop and counts as offered.
  for (const THelpLink& link : kHelpLinks)
    if (link.command == command) return !HelpLinkAddress(command).empty();
  return true;
}

}  // namespace nv
