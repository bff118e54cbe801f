#pragma once
// The virtual drum kit's assignments as its dialog edits them: rows of a
// key code (virtual key in bits 0-13, Shift 0x4000, Ctrl 0x8000) and a drum
// pitch, kept in descending pitch order; the key text shown for a code; the
// duplicates OK refuses; and the capture of a new key.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr uint16_t kVdkShift = 0x4000;
inline constexpr uint16_t kVdkCtrl = 0x8000;
inline constexpr uint16_t kVdkKeepKey = 0xFFFF;
inline constexpr int kVdkKeepPitch = 255;

// The key's name (from the virtual key), then " + Shift" and " + Ctrl".
using VirtualKeyName = std::function<std::string(int virtualKey)>;
std::string VdkKeyText(uint16_t code, const VirtualKeyName& keyName,
                       const std::string& shiftName = "Shift",
                       const std::string& ctrlName = "Ctrl");

struct TVdkAssignment {
  uint16_t key = 0;
  int pitch = 0;
  bool operator==(const TVdkAssignment&) const = default;
};

class CVdkAssignmentList {
 public:
  // Before the first row with a lower pitch; the row's index.
  int Add(uint16_t key, int pitch);
  // A new key and/or pitch (kVdkKeepKey, kVdkKeepPitch keep them); a new
  // pitch moves the row to its place. The row's index, -1 for a bad row.
  int Replace(int row, uint16_t key, int pitch);
  bool Remove(int row);
  void Clear() { m_rows.clear(); }
  const std::vector<TVdkAssignment>& GetRows() const { return m_rows; }
  // Keys used by more than one row (each once, in row order), and pitches
  // likewise.
  std::vector<uint16_t> DuplicatedKeys() const;
  std::vector<int> DuplicatedPitches() const;

 private:
  std::vector<TVdkAssignment> m_rows;
};

// Capturing the key for a row: what a key press means.
enum class VdkCaptureResult {
  kIgnored,    // Space, or Shift or Ctrl alone
  kCancelled,  // Escape: the row keeps its key
  kCaptured,   // the key with the modifiers held
};
VdkCaptureResult CaptureVdkKey(int virtualKey, bool shift, bool ctrl, uint16_t& code);
