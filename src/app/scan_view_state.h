#pragma once
// What the floating scan view window keeps apart from its pixels: the score
// views it serves (the active one first, at most eight), its flags word
// with the scale in the low byte, and where it goes on the desktop.
#include <array>
#include <cstdint>

#include "platform/geometry.h"

namespace nv {

class CScanViewState {
 public:
  static constexpr int kMaxClients = 8;
  // Flags: the low byte is the scale (1 100 %, 2 50 %, 4 25 %); 0x8000
  // skips the next refresh; 0x10000 lets the score view follow the mouse.
  static constexpr uint32_t kScaleMask = 0xFF;
  static constexpr uint32_t kSkipNextRefresh = 0x8000;
  static constexpr uint32_t kFollowMouse = 0x10000;
  static constexpr uint32_t kInitialFlags = 0x10102;
  static constexpr uint32_t kDefaultStoredFlags = 65796;  // 25 %, following

  // One entry of the scale menu: mask, value, system-menu command, string.
  struct TScaleEntry {
    uint32_t mask;
    uint32_t value;
    uint32_t command;
    uint32_t text;  // 0 for the separator
  };
  static constexpr std::array<TScaleEntry, 4> kScaleEntries = {{
      {0xFF, 1, 768, 291},
      {0xFF, 2, 1024, 292},
      {0xFF, 4, 1280, 293},
      {0, 0, 2048, 0},
  }};

  // A client comes first (the eighth drops out); answers the number of
  // leading entries that are set.
  int AddClient(const void* client);
  // Closes the gap; a client not in the list changes nothing.
  int RemoveClient(const void* client);
  // Swaps the client with the first entry; answers its former position, 0
  // when it was first or null, 8 when absent.
  int MoveToFront(const void* client);
  const void* GetClient(int index) const;
  int CountClients() const;

  uint32_t GetFlags() const { return m_flags; }
  void SetFlags(uint32_t flags) { m_flags = flags; }
  // Answers the index, -1 for another one.
  int SetScale(int entry);
  int FindScaleEntry(uint32_t command) const;
  uint32_t IsScaleChecked(int entry) const;
  int GetScalePercent() const;
  // Clears the skip flag; answers whether it was set (the refresh is then
  // skipped).
  bool TakeSkipRefresh();

 private:
  std::array<const void*, kMaxClients> m_clients{};
  uint32_t m_flags = kInitialFlags;
};

// A stored window rectangle moved back inside the work area: the right edge
// first, then the bottom, then the left, then the top.
CRect MoveInsideWorkArea(CRect rect, const CRect& workArea);

}  // namespace nv
