#pragma once
// The chord label controls the Guitar Chord dialog and the edit sheet's
// Label page share (same ids, items and codes): root and bass lists with
// their accidental boxes, the tonality, extension and augmentation boxes.
#include <cstdint>
#include <functional>
#include <string>

class CDialog;
struct CGuitarChunkData;

namespace guch_label {

inline constexpr int kRoot = 1136;
inline constexpr int kBass = 1137;
inline constexpr int kTonality = 1138;
inline constexpr int kExtension = 1139;
inline constexpr int kAugmentation = 1140;
inline constexpr int kRootSharp = 1040;
inline constexpr int kRootFlat = 1041;
inline constexpr int kBassSharp = 1042;
inline constexpr int kBassFlat = 1043;

struct TLabelCodes {
  uint8_t root = 0;
  uint8_t bass = 0;
  std::string quality, suffix1, suffix2;
};

// The lists' items; the three text boxes become editable.
void FillLists(CDialog& dialog);
// Every tonality item in the long or short form; the typed text follows.
void RelabelTonality(CDialog& dialog, bool longForm);
// The controls from the chord (tonality in the form given).
void Show(CDialog& dialog, const CGuitarChunkData& chord, bool longForm);
// Codes and texts as the controls stand: accidentals only with a note.
TLabelCodes Read(const CDialog& dialog);
// `changed` on any choice, typed text or accidental click (ticking one
// accidental of a pair unticks the other).
void Connect(CDialog& dialog, const std::function<void()>& changed);

}  // namespace guch_label
