/*
 * Gives names to the numbers under which option values are registered, looked up and stored. Some
 * names stand for a whole run: the id is a base plus a kind, note, channel or row offset, and the
 * ids inside the run have no name of their own. Before taking a number that looks free, check it
 * against those runs as well as the named constants. Types, defaults and persistence are set where
 * the options are registered, not here.
 */
#pragma once
// Option ids of the program and of the document, shared by the code that
// reads them and the tables that register them. The numbers are stored (as
// settings-file value names and in VAZ files) and must never change.
// Program options use any id but 8192..8321; the document uses 8192..8321
// and leaves 8249 and 8250 to the program.
#include <cstdint>

namespace nv::opt {

// ---- Program settings (the application's setting set)
inline constexpr int32_t kRecognizedDocumentCount = 144;
inline constexpr int32_t kMidiToScoreCount = 145;
inline constexpr int32_t kProgramStartCount = 146;
inline constexpr int32_t kLastInstrumentNamesFile = 147;
inline constexpr int32_t kScoreViewDisplayFlags = 160;  // low two bits: display mode
// Still registered, as a dword with default 0x400100, so the number is taken.
inline constexpr int32_t kUnread176 = 176;
inline constexpr int32_t kOpenFilterIndex = 177;
inline constexpr int32_t kRunningSeconds = 178;
inline constexpr int32_t kAssociatePreview = 96;
// Ids 224 to 230 form one block, but the setting table registers 230 between 226 and 227;
// registration order does not follow the numbers.
inline constexpr int32_t kNewDocSystemType = 224;
inline constexpr int32_t kNewDocValue225 = 225;
inline constexpr int32_t kNewDocValue226 = 226;
inline constexpr int32_t kNewDocValue227 = 227;
inline constexpr int32_t kNewDocValue228 = 228;
inline constexpr int32_t kNewDocValue229 = 229;
inline constexpr int32_t kNewDocValue230 = 230;
// An int with default 0 in the setting table, stored as a choice and not as a resolution figure.
inline constexpr int32_t kImageResolutionChoice = 193;
inline constexpr int32_t kImageViewValue194 = 194;
inline constexpr int32_t kImageViewValue195 = 195;
inline constexpr int32_t kImageViewRasterOp = 196;
inline constexpr int32_t kImageViewValue197 = 197;
inline constexpr int32_t kScanFlags = 208;
inline constexpr int32_t kScanValue209 = 209;
inline constexpr int32_t kScanValue210 = 210;
inline constexpr int32_t kScanValue213 = 213;
inline constexpr int32_t kScanDevice = 214;  // the scanner chosen in Select Scanner
// Whether the notices about missing MIDI devices are still shown at start.
inline constexpr int32_t kShowMidiDeviceNotices = 1540;
// An int, default 6, among neighbours that are mostly bools; read it with the type it was
// registered with.
inline constexpr int32_t kRecogFretboardStrings = 513;
inline constexpr int32_t kRecogEndings = 514;
inline constexpr int32_t kRecogText = 515;
inline constexpr int32_t kRecogLyricsOutsideSystems = 516;
inline constexpr int32_t kRecogTriplets = 517;
inline constexpr int32_t kRecogImpliedTriplets = 518;
inline constexpr int32_t kUnread519 = 519;
inline constexpr int32_t kRecogHymnalFonts = 520;  // not persistent
inline constexpr int32_t kRecogHeavyBeams = 521;   // not persistent
inline constexpr int32_t kRecogPedals = 522;
inline constexpr int32_t kRecogBowings = 523;
inline constexpr int32_t kRecogPartLinking = 524;
// Registered as an int with default 1, not as a bool.
inline constexpr int32_t kRecogJoinOffsetVoices = 525;
inline constexpr int32_t kRecogAddFilesChoice = 527;
inline constexpr int32_t kRecogChordNamesAsFrets = 528;
inline constexpr int32_t kRecogOssias = 529;
inline constexpr int32_t kDynamicsSpannerVelocityA = 1025;
inline constexpr int32_t kDynamicsSpannerVelocityB = 1026;
inline constexpr int32_t kSlurPlaybackExtension = 1027;
inline constexpr int32_t kEditorVelocityPairBegin = 1028;
inline constexpr int32_t kEditorVelocityPairEnd = 1029;
inline constexpr int32_t kTrillValue = 1030;
// The run covers 1031 to 1046, so kind 3 is id 1034. Its end touches kTempoChange3Begin at 1047.
inline constexpr int32_t kDynamicVelocityFirst = 1031;  // + dynamic kind 0..15
// Also the size of the default velocity table and the bound of the loop that registers the run. It
// can't grow in place: a 17th kind would get id 1047, which is in use.
inline constexpr int32_t kDynamicKindCount = 16;
inline constexpr int32_t kTempoChange3Begin = 1047;
inline constexpr int32_t kTempoChange3End = 1048;
inline constexpr int32_t kTempoChange4Begin = 1049;
inline constexpr int32_t kTempoChange4End = 1050;
inline constexpr int32_t kTempoChange9Begin = 1051;
inline constexpr int32_t kTempoChange9End = 1052;
// Kind 0 would land on 1052, the id of kTempoChange9End. Registration therefore starts at kind 1,
// id 1053, and ends at kind 8, id 1060.
inline constexpr int32_t kTempoWordFirst = 1052;  // + tempo word kind 0..8
// 1061 and 1063 on either side of this id are program preferences, so the settings here are not a
// gapless run.
inline constexpr int32_t kArpeggioPlayStyle = 1062;
// The three stem articulation ids are 1068, 1064 and 1065 for 1, 2 and 3. They can't be computed
// from a base plus the articulation number.
inline constexpr int32_t kStemArticulation2 = 1064;
inline constexpr int32_t kStemArticulation3 = 1065;
inline constexpr int32_t kDefaultFermataTempo = 1066;  // percent of the tempo a fermata plays at
// Holds a tempo word kind, not a tempo; the tempo of that kind is under kTempoWordFirst plus the
// kind.
inline constexpr int32_t kLastTempoWordKind = 1067;
inline constexpr int32_t kStemArticulation1 = 1068;
inline constexpr int32_t kConsoleLevel1280 = 1280;
inline constexpr int32_t kConsoleLevel1281 = 1281;
inline constexpr int32_t kMidiTimeDisplay = 1282;  // 1 = ticks
inline constexpr int32_t kMidiVelocityDisplay = 1283;
// Takes 1301 to 1428, one id per note, and runs right up to kMidiEcho at 1429. Note 60 is id 1361.
inline constexpr int32_t kKeyboardMapFirst = 1301;  // + MIDI note 0..127
inline constexpr int32_t kMidiEcho = 1429;
inline constexpr int32_t kExternalTimer = 1430;
inline constexpr int32_t kMetronomeOn = 1431;
inline constexpr int32_t kMetronomePrimaryOn = 1432;
inline constexpr int32_t kMetronomeSecondaryOn = 1433;
inline constexpr int32_t kMetronomePrimaryPitch = 1434;
inline constexpr int32_t kMetronomeSecondaryPitch = 1435;
inline constexpr int32_t kMetronomePrimaryVolume = 1436;
inline constexpr int32_t kMetronomeSecondaryVolume = 1437;
inline constexpr int32_t kMetronomePort = 1438;
inline constexpr int32_t kMetronomeChannel = 1439;
inline constexpr int32_t kSynchronisedStart = 1440;
inline constexpr int32_t kLeadInMeasures = 1441;
// 1442 and 1443, just below, belong to the preference set.
inline constexpr int32_t kMidiViewsSameTimeRange = 1444;
inline constexpr int32_t kTransposeValue784 = 784;
inline constexpr int32_t kTransposeValue785 = 785;
inline constexpr int32_t kTransposeValue786 = 786;
inline constexpr int32_t kTransposeValue787 = 787;
inline constexpr int32_t kTransposeValue788 = 788;
inline constexpr int32_t kTransposeValue789 = 789;
inline constexpr int32_t kPageSetupValue = 1536;
// Keeps the number drawn last, not the next one. AutosaveCounter adds 1 modulo 10000 and stores
// the result, so after 9999 comes 0.
inline constexpr int32_t kLastAutosaveNumber = 1537;
inline constexpr int32_t kRecognitionRunCount = 264;
inline constexpr int32_t kLastScoreFile = 265;
inline constexpr int32_t kOpenFolderScores = 266;   // start folder of File-Open
inline constexpr int32_t kOpenFolderMidi = 267;     // start folder of File-Open
inline constexpr int32_t kLastPageImagePath = 268;  // its folder: start of File-Open
inline constexpr int32_t kLastRecognitionFolder = 269;
inline constexpr int32_t kLastPdfPath = 1538;

// ---- Program preferences (the application's preference set)
inline constexpr int32_t kRecyclePalettes = 64;
inline constexpr int32_t kShowActiveStaff = 65;
inline constexpr int32_t kShowMargins = 66;
inline constexpr int32_t kShowTaskWindowOnStart = 67;
// This id and the next lie inside the document's range yet belong to the program. A bare test
// against kDocumentFirst and kDocumentLast would sort them wrongly.
inline constexpr int32_t kShowRecognitionSummary = 8249;
inline constexpr int32_t kShowSaveAsAfterRecognition = 8250;
inline constexpr int32_t kLaunchAfterRecognition = 530;
inline constexpr int32_t kDefaultPageType = 50;
inline constexpr int32_t kDefaultPageOrientation = 51;
inline constexpr int32_t kPageUnits = 48;        // 0 inches, 1 cm
// A double, default 4.3, unlike the int and dword items around it.
inline constexpr int32_t kZoomCalibration = 49;  // measured length of the 440-pixel bar
inline constexpr int32_t kColourDefault = 1552;
inline constexpr int32_t kColourError = 1553;
// Voice v has id 1554 + v - 1, so voice 4 is 1557; the three later voices have no constant of
// their own.
inline constexpr int32_t kColourVoice1 = 1554;  // .. 1557 for voices 1 to 4
inline constexpr int32_t kColourHiddenSymbol = 1558;
inline constexpr int32_t kColourHiddenVoice1 = 1559;
inline constexpr int32_t kColourHiddenVoice2 = 1560;
inline constexpr int32_t kColourImageBackground = 1561;
// Hidden voices are not consecutive: 1561 between voices 2 and 3 is the image background. Adding
// an offset to kColourHiddenVoice1 gives a wrong id from voice 3 on, so use the four names.
inline constexpr int32_t kColourHiddenVoice3 = 1562;
inline constexpr int32_t kColourHiddenVoice4 = 1563;
inline constexpr int32_t kColourSelected = 1564;
inline constexpr int32_t kColourHighlighted = 1565;
inline constexpr int32_t kColourPageBackground = 1566;
inline constexpr int32_t kColourHighlightedVertEvent = 1567;
inline constexpr int32_t kColourSelectedMeasure = 1568;
inline constexpr int32_t kColourMargins = 1569;
// Channels count from 0 here, while the preference page shows them from 1: id 1284 is labelled
// channel 1, and 1299 channel 16.
inline constexpr int32_t kChannelColourFirst = 1284;  // + MIDI channel 0..15
inline constexpr int32_t kKaraokeBackground = 1445;
inline constexpr int32_t kKaraokeCurrentLyric = 1446;
inline constexpr int32_t kKaraokeLyricText = 1447;
inline constexpr int32_t kKaraokeShowDashes = 1448;
inline constexpr int32_t kKaraokeScrollMode = 1449;  // 0 lyrics, 1 ball
inline constexpr int32_t kKaraokeBallFrequency = 1451;
inline constexpr int32_t kKaraokeTextSize = 1452;
// An int index into a list of two entries, not an RGB value like the other karaoke colours.
inline constexpr int32_t kKaraokeBallColour = 1453;
// The values match AutosaveCounter::Mode and have to change together with it.
inline constexpr int32_t kAutosaveRule = 112;  // 0 minutes, 1 steps, 2 first of both, 3 never
inline constexpr int32_t kAutosaveMinutes = 116;
inline constexpr int32_t kAutosaveSteps = 118;
inline constexpr int32_t kPrevNextButtonAction = 769;
inline constexpr int32_t kWarnDataLoss = 770;
inline constexpr int32_t kShowPasteOptions = 80;
inline constexpr int32_t kWarnMoveVoiceBetweenParts = 81;
// Sits directly after the tempo word run, which ends at 1060, and so limits that run to eight
// kinds.
inline constexpr int32_t kNotifyHiddenSymbols = 1061;
inline constexpr int32_t kNotifyStaffPropertiesLoss = 1063;
inline constexpr int32_t kMidiWriteMode = 1442;  // 0 without, 1 with articulations
inline constexpr int32_t kAskMidiWriteFormat = 1443;
inline constexpr int32_t kXmlExportPageLayout = 1792;
inline constexpr int32_t kXmlExportSystemLayout = 1793;
inline constexpr int32_t kXmlExportEndOfSystem = 1794;
inline constexpr int32_t kXmlExportEndOfPage = 1795;

// ---- Document preferences (a score document's preference set)
inline constexpr int32_t kDocumentFirst = 8192;
// Inclusive, and equal to kLockToTimeSignature. A document option numbered higher would need this
// bound raised, and program options would have to keep clear of the wider range.
inline constexpr int32_t kDocumentLast = 8321;
inline constexpr int32_t kChordFont = 8192;
inline constexpr int32_t kChordColour = 8193;
inline constexpr int32_t kChordAppearance = 8194;
inline constexpr int32_t kChordDiagramScale = 8195;  // index into "2", "1", "0", ... "-6"
inline constexpr int32_t kChordLongTonalityNames = 8196;
inline constexpr int32_t kTripletAngle = 8208;
inline constexpr int32_t kRehearsalMarkType = 8224;  // 0 numbers, 1 letters
inline constexpr int32_t kOverlapNotes = 8225;
inline constexpr int32_t kPartNames = 8240;
inline constexpr int32_t kNumberFirstMeasure = 8241;
inline constexpr int32_t kFirstMeasureNumber = 8242;
inline constexpr int32_t kMeasureNumberAppearance = 8243;
inline constexpr int32_t kPageNumberShow = 8244;
inline constexpr int32_t kPageNumberHorizontal = 8245;
inline constexpr int32_t kPageNumberVertical = 8246;
inline constexpr int32_t kLyricAppearance = 8247;
inline constexpr int32_t kCrossStaffLineStyle = 8248;
// Numbering continues at 8251 because the program holds 8249 and 8250.
inline constexpr int32_t kMinimizeReformatting = 8251;
inline constexpr int32_t kDisplayRhythmicErrors = 8252;
// Lies beyond the last text style row, whose five ids end at 8290.
inline constexpr int32_t kTextStylesCommand = 8292;
inline constexpr int32_t kGraceNotePlayback = 8320;
inline constexpr int32_t kLockToTimeSignature = 8321;

// Text-symbol styles: six rows of five items each, six ids apart.
inline constexpr int32_t kTextStyleMultimeasureRests = 8256;
inline constexpr int32_t kTextStyleTuplets = 8262;
inline constexpr int32_t kTextStyleDynamics = 8268;
inline constexpr int32_t kTextStyleCodaMarkings = 8274;
inline constexpr int32_t kTextStyleTempo = 8280;
inline constexpr int32_t kTextStyleExpression = 8286;
inline constexpr int32_t kTextStyleFaceName = 0;  // offsets within a row
inline constexpr int32_t kTextStyleBold = 1;
inline constexpr int32_t kTextStyleItalic = 2;
inline constexpr int32_t kTextStyleUnderline = 3;
// The highest offset in use. Offset 5 is unused in each row, for example 8261, before the next row
// begins at 8262.
inline constexpr int32_t kTextStyleSizePercent = 4;

}  // namespace nv::opt
