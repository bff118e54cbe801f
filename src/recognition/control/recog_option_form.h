#pragma once
// The recognition options as the options dialog shows them, without its
// window: which box is checked, which combo entry chosen, which controls are
// enabled and shown, and how they move to and from the program settings.
// The options dialog and the Options tab of Begin Recognition share it.
#include <array>
#include <cstdint>
#include <string_view>

class IPropertiesOwner;

namespace nv::recog_options {

// A check box and the switch it shows.
struct TOptionBox {
  int control;
  int32_t setting;
};
inline constexpr std::array<TOptionBox, 11> kOptionBoxes = {{
    {1044, 514},  // &Endings
    {1041, 515},  // &Text
    {1051, 516},  // Recognize lyrics outside of systems
    {1043, 517},  // Tri&plets
    {1050, 518},  // &Implied
    {1046, 520},  // &Hymnal Fonts: never checked when shown
    {1053, 521},  // Heavy &beams: never checked when shown
    {1048, 522},  // &Pedals
    {1049, 523},  // &Bowings
    {1054, 528},  // Read chord names as fret symbols
    {1055, 529},  // Ossias
}};

inline constexpr int kTextBox = 1041, kTripletsBox = 1043, kImpliedBox = 1050, kLyricsBox = 1051,
                     kChordFretsBox = 1054, kHymnalBox = 1046, kHeavyBeamsBox = 1053;
inline constexpr int kJoinVoicesCombo = 1138, kPartLinkingCombo = 1139, kFretboardCombo = 1140;
inline constexpr int kJoinVoicesLabel = 1172, kPartLinkingLabel = 1171, kFretboardLabel = 1173;

inline constexpr std::array<std::string_view, 5> kFretboardStrings = {"10 ", "8", "6", "5", "4"};
inline constexpr std::array<std::string_view, 2> kPartLinkings = {"Add new parts to top",
                                                                  "Add new parts to bottom"};
inline constexpr std::array<std::string_view, 5> kJoinOffsetVoices = {
    "Never", "Within 1/8 of a notehead", "Within 1/4 of a notehead", "Within 1/2 of a notehead",
    "Within 3/4 of a notehead"};

// The entry shown for a stored choice that no entry has.
inline constexpr int kDefaultJoinOffsetVoices = 1;

}  // namespace nv::recog_options

class CRecogOptionForm {
 public:
  // The controls from the settings.
  void Load(const IPropertiesOwner& settings);
  // The controls into the settings; the strings of fret diagrams only while
  // they are asked for at all (their setting above 0).
  void Store(IPropertiesOwner& settings) const;

  bool IsChecked(int control) const;
  void SetChecked(int control, bool checked);
  // Whether a check box may be clicked: Implied needs Triplets, the lyrics
  // and chord-name boxes need Text.
  bool IsEnabled(int control) const;
  // Whether "Fretboard Strings" and its combo are shown.
  bool ShowsFretboard() const { return m_showFretboard; }

  // Entry indexes; -1 for none.
  int GetPartLinking() const { return m_partLinking; }
  void SetPartLinking(int entry) { m_partLinking = entry; }
  int GetJoinOffsetVoices() const { return m_joinOffsetVoices; }
  void SetJoinOffsetVoices(int entry) { m_joinOffsetVoices = entry; }
  int GetFretboardEntry() const { return m_fretboardEntry; }
  void SetFretboardEntry(int entry) { m_fretboardEntry = entry; }

 private:
  std::array<bool, nv::recog_options::kOptionBoxes.size()> m_checked{};
  int m_partLinking = 0;
  int m_joinOffsetVoices = nv::recog_options::kDefaultJoinOffsetVoices;
  int m_fretboardEntry = -1;
  bool m_showFretboard = false;
};
