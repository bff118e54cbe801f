/*
 * Keeps a short list of client pointers and a flags word for a window, and moves a rectangle back
 * inside an area. The pointers are only compared, not followed or owned. Set entries stay together
 * at the front, since CountClients stops at the first null one.
 */
#include "app/scan_view_state.h"

#include <algorithm>

namespace nv {

int CScanViewState::CountClients() const {
  int count = 0;
  while (count < kMaxClients && m_clients[static_cast<size_t>(count)]) ++count;
  return count;
}

const void* CScanViewState::GetClient(int index) const {
  return index >= 0 && index < kMaxClients ? m_clients[static_cast<size_t>(index)] : nullptr;
}

int CScanViewState::AddClient(const void* client) {
  if (m_clients[0] != client) {
    // Copying from the back moves each entry before its place is overwritten.
    std::copy_backward(m_clients.begin(), m_clients.end() - 1, m_clients.end());
    m_clients[0] = client;
  }
  return CountClients();
}

int CScanViewState::RemoveClient(const void* client) {
  auto it = std::find(m_clients.begin(), m_clients.end(), client);
  // Without the null test, a null client would match the first empty slot.
  if (client && it != m_clients.end()) {
    std::copy(it + 1, m_clients.end(), it);
    m_clients.back() = nullptr;
  }
  return CountClients();
}

int CScanViewState::MoveToFront(const void* client) {
  if (!client || m_clients[0] == client) return 0;
  auto it = std::find(m_clients.begin() + 1, m_clients.end(), client);
  if (it == m_clients.end()) return kMaxClients;
  // A swap, not a rotation: moving C forward in A, B, C gives C, B, A and answers 2.
  std::iter_swap(it, m_clients.begin());
  return static_cast<int>(it - m_clients.begin());
}

int CScanViewState::SetScale(int entry) {
  if (entry < 0 || entry >= static_cast<int>(kScaleEntries.size())) return -1;
  const TScaleEntry& scale = kScaleEntries[static_cast<size_t>(entry)];
  // From 0x10102, entry 2 clears the low byte and sets 4, giving 0x10104. The separator's zero
  // mask and value change nothing.
  m_flags = (m_flags & ~scale.mask) | scale.value;
  return entry;
}

int CScanViewState::FindScaleEntry(uint32_t command) const {
  for (size_t i = 0; i < kScaleEntries.size(); ++i)
    if (kScaleEntries[i].command == command) return static_cast<int>(i);
  return -1;
}

uint32_t CScanViewState::IsScaleChecked(int entry) const {
  if (entry < 0 || entry >= static_cast<int>(kScaleEntries.size())) return 0;
  return m_flags & kScaleEntries[static_cast<size_t>(entry)].value;
}

int CScanViewState::GetScalePercent() const {
  switch (m_flags & kScaleMask) {
    case 2: return 50;
    case 4: return 25;
    default: return 100;
  }
}

bool CScanViewState::TakeSkipRefresh() {
  if (!(m_flags & kSkipNextRefresh)) return false;
  m_flags &= ~kSkipNextRefresh;
  return true;
}

CRect MoveInsideWorkArea(CRect rect, const CRect& area) {
  auto shift = [&rect](int32_t dx, int32_t dy) {
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
  };
  // The left and top corrections come last and win when the rectangle is too large: 200 to 1400 in
  // an area of 0 to 1000 first becomes -200 to 1000, then 0 to 1200.
  if (rect.right > area.right) shift(area.right - rect.right, 0);
  if (rect.bottom > area.bottom) shift(0, area.bottom - rect.bottom);
  if (rect.left < area.left) shift(area.left - rect.left, 0);
  if (rect.top < area.top) shift(0, area.top - rect.top);
  return rect;
}

}  // namespace nv
