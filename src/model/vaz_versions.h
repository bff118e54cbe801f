#pragma once
// Every VAZ version that changed what a record holds, in one place. A reader
// reads a field only from files whose version is at least the version that
// introduced it; the writer always writes the current version with every
// field.
#include <cstdint>

namespace vaz {

inline constexpr uint16_t kInstrumentTemplatesPacked = 276;  // no 4 filler bytes per template
inline constexpr uint16_t kDrumPlanSingleStyle = 292;        // one style name for the score
inline constexpr uint16_t kDrumPlanEntryList = 296;          // a list of (bars, style) entries
inline constexpr uint16_t kFirstChunkFormat = 512;           // older files use the legacy layout
inline constexpr uint16_t kDrumTrackPart = 513;              // score: id of the drum-track part
inline constexpr uint16_t kStemSforzato = 513;               // stem: articulation byte 9
inline constexpr uint16_t kScanLayout = 516;                 // score: scan-layout flag
inline constexpr uint16_t kStemOrnamentAccidentals = 517;    // stem: articulation bytes 13, 14
inline constexpr uint16_t kPageFormatFullForm = 518;         // page format: full record
inline constexpr uint16_t kMeasurePositionWord = 518;        // measure: parameter 3
inline constexpr uint16_t kBarlineRepeatCount = 518;         // barline: repeat count
inline constexpr uint16_t kStemHalfBeam = 519;               // stem: half-beam direction
inline constexpr uint16_t kStaffVoiceRecords = 521;          // staff: four voice records
inline constexpr uint16_t kPartSignedParams = 523;           // part: parameters 2 and 3
inline constexpr uint16_t kDynamicsSpanVoice = 524;          // crescendo and hairpin: voice byte
inline constexpr uint16_t kDrumTrackMix = 525;               // score: drum-track pan and volume
inline constexpr uint16_t kOptionFontFields = 526;           // options: fonts field by field
inline constexpr uint16_t kStaffVoiceMix = 527;              // staff voice: volume, pan, mute, solo
inline constexpr uint16_t kPortVolumes = 528;                // score: volumes of 32 ports
inline constexpr uint16_t kOptionFourByteValues = 528;       // options: ints and doubles in 4 bytes
inline constexpr uint16_t kStaffVoiceMixFlags = 530;         // staff voice: volume/pan presence flags
inline constexpr uint16_t kTempoMarkShown = 522;             // metronome mark: shown flag
inline constexpr uint16_t kGuitarChordDisplayMode = 515;     // guitar chord: display mode
inline constexpr uint16_t kTupletBracketHeights = 514;      // tuplet: start and end height
inline constexpr uint16_t kTupletVoice = 524;                // tuplet: voice byte
inline constexpr uint16_t kTrillAccidental = 520;          // trill: accidental byte
inline constexpr uint16_t kTrillVoiceHeight = 529;          // trill: voice and base height
inline constexpr uint16_t kCurrent = 530;                    // what this program writes

}  // namespace vaz
