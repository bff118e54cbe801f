/*
 * Holds the kit's rows in descending pitch order, reports keys and pitches used twice, and turns
 * key presses into codes and codes into text. Add and Replace may shift other rows, so an index
 * held from before is stale and the returned one counts.
 */
#include "midi/viewmodels/vdrum_kit_list.h"

#include <algorithm>

#include "platform/virtual_keys.h"

namespace {
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkEscape = 0x1B;

// Each value is reported once, where it first occurs: pitches 42, 38, 38, 36, 36 give 38, 36.
template <class T, class Key>
std::vector<T> Duplicates(const std::vector<TVdkAssignment>& rows, Key key) {
  std::vector<T> found;
  for (size_t i = 0; i < rows.size(); ++i) {
    const T value = key(rows[i]);
    if (std::find(found.begin(), found.end(), value) != found.end()) continue;
    const auto uses = std::count_if(rows.begin(), rows.end(),
                                    [&](const TVdkAssignment& row) { return key(row) == value; });
    if (uses > 1) found.push_back(value);
  }
  return found;
}
}  // namespace

std::string VdkKeyText(uint16_t code, const VirtualKeyName& keyName, const std::string& shiftName,
                       const std::string& ctrlName) {
  // The mask takes the Shift and Ctrl bits off before the lookup. The name is cut to 64 bytes
  // before the modifiers are added, so they are not lost from a long one.
  std::string text = keyName ? keyName(code & nv::kVirtualKeyMask) : std::string();
  if (text.size() > 64) text.resize(64);
  if (code & kVdkShift) text += " + " + shiftName;
  if (code & kVdkCtrl) text += " + " + ctrlName;
  return text;
}

int CVdkAssignmentList::Add(uint16_t key, int pitch) {
  // The comparison is strict, so a row of equal pitch goes after those already there: 38 added to
  // 42, 38, 36 lands at index 2.
  auto it = std::find_if(m_rows.begin(), m_rows.end(),
                         [pitch](const TVdkAssignment& row) { return row.pitch < pitch; });
  // The insert may move the rows: the index is taken from its result only.
  const auto placed = m_rows.insert(it, {key, pitch});
  return static_cast<int>(placed - m_rows.begin());
}

int CVdkAssignmentList::Replace(int row, uint16_t key, int pitch) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return -1;
  TVdkAssignment& entry = m_rows[static_cast<size_t>(row)];
  // Set before the pitch is looked at, so a change of key alone leaves the row in place.
  if (key != kVdkKeepKey) entry.key = key;
  if (pitch == kVdkKeepPitch || pitch == entry.pitch) return row;
  // Copied out because `entry` refers into the vector and is no longer valid after the erase. The
  // index returned counts without the old row: moving 42 to 37 in 42, 38, 36 gives 1.
  const uint16_t kept = entry.key;
  m_rows.erase(m_rows.begin() + row);
  return Add(kept, pitch);
}

bool CVdkAssignmentList::Remove(int row) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
  m_rows.erase(m_rows.begin() + row);
  return true;
}

std::vector<uint16_t> CVdkAssignmentList::DuplicatedKeys() const {
  return Duplicates<uint16_t>(m_rows, [](const TVdkAssignment& row) { return row.key; });
}

std::vector<int> CVdkAssignmentList::DuplicatedPitches() const {
  return Duplicates<int>(m_rows, [](const TVdkAssignment& row) { return row.pitch; });
}

VdkCaptureResult CaptureVdkKey(int virtualKey, bool shift, bool ctrl, uint16_t& code) {
  // `code` is written only on capture. Escape is tested without regard to modifiers, so
  // Shift+Escape cancels too.
  if (virtualKey == kVkEscape) return VdkCaptureResult::kCancelled;
  if (virtualKey == nv::vk::kSpace || virtualKey == kVkShift || virtualKey == kVkControl)
    return VdkCaptureResult::kIgnored;
  code = static_cast<uint16_t>(nv::MakeKeyCode(virtualKey, shift, ctrl));
  return VdkCaptureResult::kCaptured;
}
