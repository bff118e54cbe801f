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
// Files older than the chunk format: versions 300 to 511 read as 299.
inline constexpr uint16_t kLegacyScoreWord265 = 265;   // score: a further word
inline constexpr uint16_t kLegacyTextData = 266;       // staff block: text data; events: text index
inline constexpr uint16_t kLegacyTextStyles = 267;     // score: text styles and value table order
inline constexpr uint16_t kLegacyIgnoredBlock = 271;   // score: a counted block
inline constexpr uint16_t kLegacyNoStaffFiller = 273;  // no 4 filler bytes in staff records
inline constexpr uint16_t kLegacyNoteBytes274 = 274;   // note head: two more bytes
inline constexpr uint16_t kLegacyPedalWide = 275;      // pedal steps: x offset first, u16 counts
inline constexpr uint16_t kLegacyVoiceTable = 276;     // part: instrument index and voice table
inline constexpr uint16_t kLegacyWideKind = 278;       // spanners: u16 kind
inline constexpr uint16_t kLegacyBlockSkip279 = 279;   // staff block: two more bytes
inline constexpr uint16_t kLegacyBeamTuplet280 = 280;  // beam and tuplet: two more words
inline constexpr uint16_t kLegacyPartSkip282 = 282;    // part: three more bytes
inline constexpr uint16_t kLegacyPartSkip283 = 283;    // part: one more byte
inline constexpr uint16_t kLegacyContinuationWord = 284;   // spanner continuations: a word
inline constexpr uint16_t kLegacyRecordHeader = 285;       // record: step, flags and converted x
inline constexpr uint16_t kLegacyScoreWord286 = 286;       // score: a further word
inline constexpr uint16_t kLegacyScoreSkip287 = 287;       // score: 33 more bytes
inline constexpr uint16_t kLegacyVoiceTable36 = 288;       // part: 36 voice-table entries
inline constexpr uint16_t kLegacyStemBytes289 = 289;       // stem: three more bytes
inline constexpr uint16_t kLegacyDynamicsByte = 290;       // dynamics, notes, tempo: wider fields
inline constexpr uint16_t kLegacySpanVoice = 291;          // slurs and spanners: voice
inline constexpr uint16_t kLegacyTrillByte = 292;          // trill: one more byte
inline constexpr uint16_t kLegacyStemByte293 = 293;        // stem: one more byte
inline constexpr uint16_t kLegacyTieVoice = 294;           // ties: voice
inline constexpr uint16_t kLegacySlurByte295 = 295;        // slurs: one more byte
inline constexpr uint16_t kLegacyStemBytes296 = 296;       // stem: four more bytes
inline constexpr uint16_t kLegacyRitardandoWord = 297;     // ritardando: one more word
inline constexpr uint16_t kLegacyFullStyleTable = 298;     // text styles: the whole table stored
inline constexpr uint16_t kLegacyArpeggioPlayStyle = 299;  // arpeggio: play style
inline constexpr uint16_t kLegacyLast = 299;               // the last layout of old files
inline constexpr uint16_t kFirstChunkFormat = 512;         // older files use the legacy layout
inline constexpr uint16_t kDrumTrackPart = 513;            // score: id of the drum-track part
inline constexpr uint16_t kStemSforzato = 513;             // stem: articulation byte 9
inline constexpr uint16_t kScanLayout = 516;               // score: scan-layout flag
inline constexpr uint16_t kStemOrnamentAccidentals = 517;  // stem: articulation bytes 13, 14
inline constexpr uint16_t kPageFormatFullForm = 518;       // page format: full record
inline constexpr uint16_t kMeasurePositionWord = 518;      // measure: parameter 3
inline constexpr uint16_t kBarlineRepeatCount = 518;       // barline: repeat count
inline constexpr uint16_t kStemHalfBeam = 519;             // stem: half-beam direction
inline constexpr uint16_t kStaffVoiceRecords = 521;        // staff: four voice records
inline constexpr uint16_t kPartSignedParams = 523;         // part: parameters 2 and 3
inline constexpr uint16_t kDynamicsSpanVoice = 524;        // crescendo and hairpin: voice byte
inline constexpr uint16_t kDrumTrackMix = 525;             // score: drum-track pan and volume
inline constexpr uint16_t kOptionFontFields = 526;         // options: fonts field by field
inline constexpr uint16_t kStaffVoiceMix = 527;            // staff voice: volume, pan, mute, solo
inline constexpr uint16_t kPortVolumes = 528;              // score: volumes of 32 ports
inline constexpr uint16_t kOptionFourByteValues = 528;     // options: ints and doubles in 4 bytes
inline constexpr uint16_t kStaffVoiceMixFlags = 530;       // staff voice: volume/pan presence flags
inline constexpr uint16_t kTempoMarkShown = 522;           // metronome mark: shown flag
inline constexpr uint16_t kGuitarChordDisplayMode = 515;   // guitar chord: display mode
inline constexpr uint16_t kTupletBracketHeights = 514;     // tuplet: start and end height
inline constexpr uint16_t kTupletVoice = 524;              // tuplet: voice byte
inline constexpr uint16_t kTrillAccidental = 520;          // trill: accidental byte
inline constexpr uint16_t kTrillVoiceHeight = 529;         // trill: voice and base height
inline constexpr uint16_t kCurrent = 530;                  // what this program writes

}  // namespace vaz
