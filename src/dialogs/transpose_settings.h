#pragma once
// The choices of the Transpose sheet without its window: the values kept in
// the program settings between commands, the "Type" page (clef, key or half
// steps, with the key and clef remembered per mode) and the "Limits" page
// (which bars, staves and voice), with the rules that enable their controls.
#include <array>
#include <cstdint>

#include "dialogs/transpose_context.h"
#include "platform/scroll_codes.h"

class IPropertiesOwner;

// The values kept between commands (settings 784-789).
struct TTransposeSettings {
  // Bits of setting 784.
  enum Flags : int32_t {
    kEnharmonically = 1,
    kAdjustStems = 2,
    kTransposeSymbols = 4,
    kAskForNewChord = 8,
    kMoveRests = 16,
  };

  int32_t changeType = kTransposeKey;
  int32_t moveDirection = kMoveClosest;
  int32_t halfSteps = 0;
  bool enharmonically = false;
  int32_t octaves = 0;
  bool adjustStems = false;
  bool transposeSymbols = true;
  bool askForNewChord = false;
  bool moveRests = false;
  int32_t strategy = kKeepLineSpace;

  void Load(const IPropertiesOwner& settings);
  // 784 is written as 0 first and then bit by bit.
  void Save(IPropertiesOwner& settings) const;
  // Half steps within -12..12 and octaves within -2..2.
  void Clamp();
};

namespace nv::transpose {

inline constexpr int kMinHalfSteps = -12, kMaxHalfSteps = 12;
inline constexpr int kMinOctaves = -2, kMaxOctaves = 2;
inline constexpr int kMinClef = 1, kMaxClef = 9;
inline constexpr int kMinKey = -7, kMaxKey = 7;

// Key names by signed key count -7..7 ("" outside).
const char* MajorKeyName(int32_t key);
const char* MinorKeyName(int32_t key);

// The scroll bar's new position for a scroll code (platform/scroll_codes.h);
// thumb position, top, bottom and end scroll keep the position.
int ScrollPosition(int code, int position, int trackPosition, int minimum, int maximum);

// The preview's drawing of a clef kind 0-9 and its key signature, in
// pixels from the left edge and the top staff line.
struct TThumbClef {
  char glyph;
  int dy;
  bool octaveDot;
  int dotDx, dotDy;
  int keyStart;  // x of the first accidental
};
const TThumbClef& ThumbClef(int32_t clefKind);
// The staff steps (0 = bottom line) of the n-th sharp or flat under the clef.
int KeyAccidentalStep(int32_t clefKind, bool sharps, int index);

}  // namespace nv::transpose

// The "Type" page.
class CTransposeTypeForm {
 public:
  // The scroll bar's mode and range.
  struct TScroll {
    bool enabled;
    int minimum, maximum, position;
  };
  struct TEnabling {
    bool keyLabels = false;       // 1089, 1090 and the scroll bar
    bool moveNotes = false;       // 1040
    bool directions = false;      // 1059-1061
    bool halfSteps = false;       // 1152 and its spin, 1041
    bool octaves = false;         // 1153 and its spin
    bool askForNewChord = false;  // 1044
  };

  // The settings, and the key and clef read from the score.
  CTransposeTypeForm(const TTransposeSettings& settings, int32_t initialKey, int32_t initialClef);

  // The page opens: answers the "Part" choice the "Limits" page starts with.
  int Open(int defaultPart);
  // Another change type chosen: answers the "Part" choice for the "Limits" page.
  int SwitchType(int32_t type, int currentPart);
  // The scroll bar moved to a position (within its range).
  void OnScroll(int position);

  TTransposeSettings& Settings() { return m_settings; }
  const TTransposeSettings& Settings() const { return m_settings; }
  int32_t GetChangeType() const { return m_settings.changeType; }
  int32_t GetKey() const { return m_key; }
  int32_t GetClef() const { return m_clef; }
  int32_t GetInitialKey() const { return m_initialKey; }
  int32_t GetInitialClef() const { return m_initialClef; }
  TScroll GetScroll() const;
  TEnabling GetEnabling() const;
  // "C#" + " Major" and "A#" + " Minor" for the key shown.
  const char* GetMajorName() const { return nv::transpose::MajorKeyName(m_key); }
  const char* GetMinorName() const { return nv::transpose::MinorKeyName(m_key); }
  // The "Move notes" check box and the direction radios.
  bool IsMoveNotes() const { return m_settings.moveDirection != kMoveNone; }
  void SetMoveNotes(bool on);
  void SetDirection(int32_t direction);

 private:
  TTransposeSettings m_settings;
  int32_t m_initialKey;
  int32_t m_initialClef;
  int32_t m_key;
  int32_t m_clef;
  int32_t m_keyChosen;   // in Key mode
  int32_t m_clefChosen;  // in Clef mode
  int m_partForKey = 0;
  int m_partForClef = 0;
};

// The "Limits" page.
class CTransposeRangeForm {
 public:
  enum TRange : int { kEntireScore = 0, kSelectedArea = 1, kMeasure = 2 };
  struct TEnabling {
    bool selectedArea = false;  // 1057
    bool bars = false;          // 1152, 1153 and their spins
    bool part = false;          // 1136
    bool voice = false;         // 1137
  };

  // With a selection: its first and last bar (1-based); else the whole part.
  CTransposeRangeForm(int barCount, bool hasSelection, int selectionFirst, int selectionLast);

  int GetRange() const { return m_range; }
  void SetRange(int range);
  int GetFirstBar() const { return m_first; }
  int GetLastBar() const { return m_last; }
  // The bars typed: first within 1..count, last within first..count; false
  // (nothing stored) otherwise.
  bool SetBars(int first, int last);
  int GetBarCount() const { return m_barCount; }
  int GetPart() const { return m_part; }  // 0 all staves, else staff index + 1
  void SetPart(int part);
  int GetVoice() const { return m_voice; }  // 0 all voices, else voice 1-4
  void SetVoice(int voice);
  // The change type of the "Type" page decides whether a voice can be chosen.
  void SetChangeType(int32_t type);
  TEnabling GetEnabling() const;

 private:
  void ApplyRules();

  int m_barCount;
  bool m_hasSelection;
  int m_range;
  int m_first;
  int m_last;
  int m_part = 0;
  int m_voice = 0;
  int32_t m_changeType = kTransposeKey;
};
