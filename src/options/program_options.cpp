/*
 * Describes the program's own options to an IPropertiesOwner in two independent sets.
 * RegisterProgramOptions fills the setting set, values without controls, from row tables with
 * computed id runs in between. DefineProgramPreferencesTree fills the preference set, where each
 * value is followed by the controls that edit or show it; as those controls carry no id, the order
 * of calls is what pairs them. At the end, one process-wide pointer lets other code reach the
 * owner that holds the options.
 */
#include "options/program_options.h"

#include <atomic>
#include <cstdio>
#include <span>
#include <string>

#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/string_table.h"

namespace {

using nv::kLinkDisplay;
using nv::kLinkEdit;
using nv::kLinkNone;
namespace opt = nv::opt;

// ---------------------------------------------------------------- settings

enum class SettingType { kBool, kInt, kDword, kString };

// One setting. The 64-bit default holds both negative ints such as -15 and the whole unsigned
// range of a dword, and RegisterRows narrows it to the row's type. A row that leaves out the last
// member is persistent.
struct SettingRow {
  int32_t id;
  SettingType type;
  int64_t defaultValue;  // strings all start empty
  bool persistent = true;
};

// One-letter names keep each table row short; they are visible in this source only.
constexpr SettingType B = SettingType::kBool;
constexpr SettingType I = SettingType::kInt;
constexpr SettingType D = SettingType::kDword;
constexpr SettingType S = SettingType::kString;

// The setting table in registration order; the three generated runs sit
// between the segments.
constexpr SettingRow kSettingsHead[] = {
    {opt::kRecognizedDocumentCount, I, 0},
    {opt::kMidiToScoreCount, I, 0},
    {opt::kProgramStartCount, I, 0},
    {opt::kLastInstrumentNamesFile, S, 0},
    {opt::kScoreViewDisplayFlags, D, 0},
    {opt::kUnread176, D, 0x400100},
    {opt::kOpenFilterIndex, I, 0},
    {opt::kRunningSeconds, D, 0},
    {opt::kAssociatePreview, B, 1},
    {opt::kNewDocSystemType, I, 0},
    {opt::kNewDocValue225, I, 2},
    {opt::kNewDocValue226, I, 3},
    {opt::kNewDocValue230, I, 4},
    {opt::kNewDocValue227, I, 317},
    {opt::kNewDocValue228, I, 400},
    {opt::kNewDocValue229, I, 50},
    {opt::kImageResolutionChoice, I, 0},
    {opt::kImageViewValue194, I, 1},
    {opt::kImageViewValue195, I, 1},
    {opt::kImageViewValue197, D, 0},
    {opt::kImageViewRasterOp, D, 0xCC0020},
    {opt::kScanFlags, D, 406},
    {opt::kScanValue209, I, 350},
    {opt::kScanValue210, I, -15},
    {opt::kScanValue213, I, 0},
    {opt::kScanDevice, S, 0},
    {opt::kShowMidiDeviceNotices, B, 1},
    {opt::kRecogFretboardStrings, I, 6},
    {opt::kRecogEndings, B, 0},
    {opt::kRecogJoinOffsetVoices, I, 1},
    {opt::kRecogText, B, 1},
    {opt::kRecogLyricsOutsideSystems, B, 1},
    {opt::kRecogTriplets, B, 1},
    {opt::kRecogPedals, B, 1},
    {opt::kUnread519, B, 0},
    {opt::kRecogHymnalFonts, B, 0, false},
    {opt::kRecogHeavyBeams, B, 0, false},
    {opt::kRecogBowings, B, 0},
    {opt::kRecogPartLinking, I, 0},
    {opt::kRecogImpliedTriplets, B, 0},
    {opt::kRecogAddFilesChoice, I, 0},
    {opt::kRecogChordNamesAsFrets, B, 1},
    {opt::kRecogOssias, B, 0},
    {opt::kDynamicsSpannerVelocityA, I, 50},
    {opt::kDynamicsSpannerVelocityB, I, 105},
    {opt::kSlurPlaybackExtension, I, 25},
    {opt::kEditorVelocityPairBegin, I, 50},
    {opt::kEditorVelocityPairEnd, I, 105},
    {opt::kTempoChange3Begin, I, 100},
    {opt::kTempoChange3End, I, 150},
    {opt::kTempoChange4Begin, I, 100},
    {opt::kTempoChange4End, I, 35},
    {opt::kTrillValue, I, 5},
};
// Then 1031 + k: the velocity of dynamic kind k.
constexpr int32_t kDynamicVelocities[opt::kDynamicKindCount] = {
    0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
// Kept apart from the head table because registration follows the order of the ids here: 1051 and
// 1052 come after the velocities, which end at 1046.
constexpr SettingRow kSettingsAfterVelocities[] = {
    {opt::kTempoChange9Begin, I, 100},
    {opt::kTempoChange9End, I, 35},
};
// Then 1053 + k: the tempo of tempo word kind k + 1, 30 x (k + 1).
constexpr int32_t kTempoWordRunLength = 8;
// Ids 1061 and 1063 are missing on purpose: they are preferences and are added with the
// Notifications page.
constexpr SettingRow kSettingsAfterTempoWords[] = {
    {opt::kLastTempoWordKind, I, 0},  {opt::kArpeggioPlayStyle, I, 32},
    {opt::kStemArticulation1, I, 50}, {opt::kStemArticulation2, I, 30},
    {opt::kStemArticulation3, I, 25}, {opt::kDefaultFermataTempo, I, 50},
    {opt::kConsoleLevel1280, I, 100}, {opt::kConsoleLevel1281, I, 100},
    {opt::kMidiTimeDisplay, I, 0},    {opt::kMidiVelocityDisplay, I, 1},
};
// Then 1301 + n: the computer key of MIDI note n.
constexpr int32_t kMidiNoteCount = 128;
// Follows the keyboard map, whose last id is 1428; later rows go back to lower numbers, so the
// table is not sorted by id.
constexpr SettingRow kSettingsTail[] = {
    {opt::kMidiEcho, B, 1},
    {opt::kExternalTimer, B, 0},
    {opt::kMetronomeOn, B, 1},
    {opt::kMetronomePrimaryOn, B, 1},
    {opt::kMetronomeSecondaryOn, B, 1},
    {opt::kMetronomePrimaryPitch, I, 42},
    {opt::kMetronomeSecondaryPitch, I, 42},
    {opt::kMetronomePrimaryVolume, I, 120},
    {opt::kMetronomeSecondaryVolume, I, 90},
    {opt::kMetronomePort, I, 0},
    {opt::kMetronomeChannel, I, 9},
    {opt::kSynchronisedStart, B, 0},
    {opt::kLeadInMeasures, I, 2},
    {opt::kMidiViewsSameTimeRange, B, 0},
    {opt::kTransposeValue784, I, 4},
    {opt::kTransposeValue785, I, 1},
    {opt::kTransposeValue786, I, 2},
    {opt::kTransposeValue787, I, 0},
    {opt::kTransposeValue788, I, 0},
    {opt::kTransposeValue789, I, 0},
    {opt::kPageSetupValue, I, 0},
    {opt::kLastAutosaveNumber, I, 0},
    {opt::kRecognitionRunCount, I, 0},
    {opt::kLastScoreFile, S, 0},
    {opt::kOpenFolderScores, S, 0},
    {opt::kOpenFolderMidi, S, 0},
    {opt::kLastPageImagePath, S, 0},
    {opt::kLastRecognitionFolder, S, 0},
    {opt::kLastPdfPath, S, 0},
};

// The keys of the default drum kit on the computer keyboard, as the keyboard
// layout answers for each character: the virtual-key code of the key with the
// shift state in the high byte. These are the answers of the US layout,
// which has every one of them unshifted; a letter's key code is its capital.
struct DrumKey {
  // MIDI note number, the offset added to kKeyboardMapFirst.
  int note;
  uint32_t key;
};
// The comma needs its virtual-key code, since the character code 0x2C means a different key.
// Letters and their key codes coincide, so the table can write those as characters.
constexpr uint32_t kVkOemComma = 0xBC;
// Each note appears once. The order is by note for reading only; the lookup does not depend on it.
constexpr DrumKey kDefaultDrumKeys[] = {
    {35, 'Z'},         {36, 'X'}, {38, 'C'}, {40, 'V'}, {41, 'A'}, {42, 'N'}, {44, 'M'}, {45, 'S'},
    {46, kVkOemComma}, {48, 'D'}, {49, 'J'}, {51, 'H'}, {54, 'B'}, {63, 'G'}, {64, 'F'}, {81, 'K'},
};

// Scans the table from the start and returns the first match: note 36 gives 'X'. A note without a
// drum key, such as 37, gives 0, which is then registered as its default like any other value.
uint32_t DefaultKeyOfNote(int note) {
  for (const DrumKey& k : kDefaultDrumKeys)
    if (k.note == note) return k.key;
  return 0;
}

// Adds the rows in table order, choosing the owner's call by the row's type. The plain arrays
// convert to a span that carries their length, so a table can grow without a count to update.
void RegisterRows(IPropertiesOwner& owner, std::span<const SettingRow> rows) {
  for (const SettingRow& r : rows) {
    // There is no default branch: a type added to SettingType without a case here would leave its
    // rows unregistered.
    switch (r.type) {
      // Tables write bool defaults as 0 or 1; any nonzero number would count as true.
      case SettingType::kBool: owner.AddBool(r.id, r.persistent, r.defaultValue != 0); break;
      case SettingType::kInt:
        owner.AddInt(r.id, r.persistent, static_cast<int32_t>(r.defaultValue));
        break;
      case SettingType::kDword:
        owner.AddDword(r.id, r.persistent, static_cast<uint32_t>(r.defaultValue));
        break;
      // defaultValue is not looked at for strings; the 0 in those rows only fills the column.
      case SettingType::kString: owner.AddString(r.id, r.persistent, ""); break;
    }
  }
}

// ---------------------------------------------------------------- preferences

constexpr uint32_t kStrProgramPreferences = 54017;
constexpr uint32_t kStrChange = 52004;
// Pattern for the labels of the sixteen channel rows; AddColourRow puts in the number.
constexpr uint32_t kStrChannel = 51006;  // "Channel %2u"

// A colour item: its label, a "Change" button that opens the colour dialog,
// and a swatch that shows the edit colour.
struct ColourRow {
  // Option id of the colour, registered as a persistent dword.
  int32_t id;
  COLORREF colour;
  uint32_t labelId;  // 0: the channel label formatted with channel
  // Shown in the label, counted from 1, and read only when labelId is 0; the other rows leave it
  // 0.
  int channel;
  // All three are relative to the group, and side by side on one line of it.
  CRect label, button, swatch;
};

// Registers the colour, then its label, button and swatch. The dword goes first so that the button
// and the swatch, which name no id, follow the item they belong to.
void AddColourRow(IPropertiesOwner& owner, const ColourRow& r) {
  owner.AddDword(r.id, true, r.colour);
  if (r.labelId) {
    owner.AddLabel(r.labelId, r.label, kLinkNone);
  } else {
    // The label text is a printf pattern with one "%2u".
    std::string text = nv::LoadResString(kStrChannel);
    // Room enough for any unsigned value: ten digits at most and the terminating zero.
    char number[16];
    // Pads to two places, so channel 3 becomes " 3" and channel 10 becomes "10".
    std::snprintf(number, sizeof number, "%2u", static_cast<unsigned>(r.channel));
    // The loaded string is never used as a format itself; only its first "%2u" is replaced. A text
    // without that mark stays as it is and its label shows no number.
    if (const auto at = text.find("%2u"); at != std::string::npos) text.replace(at, 3, number);
    // AddText takes the finished string, whereas AddLabel takes a string id and so can't show a
    // number filled in here.
    owner.AddText(text, r.label, kLinkNone);
  }
  owner.AddChangeButton(kStrChange, r.button, kLinkEdit);
  // Empty because the swatch shows the linked colour and has no words.
  owner.AddText("", r.swatch, kLinkDisplay);
}

// Group 51002 "Score colors", in the order of the table.
// clang-format off
constexpr ColourRow kScoreColours[] = {
    {opt::kColourDefault, RGB(0, 0, 0), 52005, 0, {0, 0, 130, 20}, {130, 0, 200, 20}, {206, 0, 233, 20}},
    {opt::kColourError, RGB(255, 170, 255), 52006, 0, {0, 28, 200, 48}, {130, 28, 200, 48}, {206, 28, 233, 48}},
    {opt::kColourVoice1, RGB(0, 0, 0), 52007, 0, {0, 56, 130, 76}, {130, 56, 200, 76}, {206, 56, 233, 76}},
    {opt::kColourVoice1 + 1, RGB(204, 0, 0), 52008, 0, {0, 84, 130, 104}, {130, 84, 200, 104}, {206, 84, 233, 104}},
    {opt::kColourVoice1 + 2,
     RGB(0, 204, 0),
     52009,
     0,
     {0, 112, 130, 132},
     {130, 112, 200, 132},
     {206, 112, 233, 132}},
    {opt::kColourVoice1 + 3,
     RGB(0, 0, 204),
     52010,
     0,
     {0, 140, 130, 160},
     {130, 140, 200, 160},
     {206, 140, 233, 160}},
    {opt::kColourHiddenSymbol,
     RGB(153, 153, 153),
     52011,
     0,
     {0, 168, 130, 188},
     {130, 168, 200, 188},
     {206, 168, 233, 188}},
    {opt::kColourMargins,
     RGB(128, 128, 128),
     52033,
     0,
     {0, 196, 130, 216},
     {130, 196, 200, 216},
     {206, 196, 233, 216}},
    {opt::kColourHiddenVoice1, RGB(153, 153, 153), 52012, 0, {242, 0, 375, 20}, {378, 0, 448, 20}, {453, 0, 480, 20}},
    {opt::kColourHiddenVoice2,
     RGB(255, 153, 153),
     52013,
     0,
     {242, 28, 375, 48},
     {378, 28, 448, 48},
     {453, 28, 480, 48}},
    {opt::kColourHiddenVoice3,
     RGB(153, 255, 153),
     52014,
     0,
     {242, 56, 375, 76},
     {378, 56, 448, 76},
     {453, 56, 480, 76}},
    {opt::kColourHiddenVoice4,
     RGB(153, 153, 255),
     52015,
     0,
     {242, 84, 375, 104},
     {378, 84, 448, 104},
     {453, 84, 480, 104}},
    {opt::kColourSelected,
     RGB(128, 128, 64),
     52016,
     0,
     {242, 112, 375, 132},
     {378, 112, 448, 132},
     {453, 112, 480, 132}},
    {opt::kColourSelectedMeasure,
     RGB(215, 237, 249),
     52031,
     0,
     {242, 140, 375, 160},
     {378, 140, 448, 160},
     {453, 140, 480, 160}},
    {opt::kColourHighlighted,
     RGB(255, 255, 0),
     52017,
     0,
     {242, 168, 375, 188},
     {378, 168, 448, 188},
     {453, 168, 480, 188}},
    {opt::kColourHighlightedVertEvent,
     RGB(57, 214, 255),
     52027,
     0,
     {242, 196, 375, 216},
     {378, 196, 448, 216},
     {453, 196, 480, 216}},
    {opt::kColourPageBackground,
     RGB(255, 255, 255),
     52018,
     0,
     {242, 224, 380, 244},
     {378, 224, 448, 244},
     {453, 224, 480, 244}},
    {opt::kColourImageBackground,
     RGB(255, 255, 192),
     52028,
     0,
     {242, 252, 375, 272},
     {378, 252, 448, 272},
     {453, 252, 480, 272}},
};
// clang-format on

// Group 51005 "Channel colors": channels 1 to 16.
// clang-format off
constexpr ColourRow kChannelColours[] = {
    {opt::kChannelColourFirst, RGB(0, 0, 0), 0, 1, {0, 0, 130, 20}, {130, 0, 200, 20}, {206, 0, 235, 20}},
    {opt::kChannelColourFirst + 1, RGB(255, 0, 0), 0, 2, {0, 28, 200, 48}, {130, 28, 200, 48}, {206, 28, 235, 48}},
    {opt::kChannelColourFirst + 2, RGB(0, 255, 0), 0, 3, {0, 56, 130, 76}, {130, 56, 200, 76}, {206, 56, 235, 76}},
    {opt::kChannelColourFirst + 3, RGB(0, 0, 255), 0, 4, {0, 84, 130, 104}, {130, 84, 200, 104}, {206, 84, 235, 104}},
    {opt::kChannelColourFirst + 4, RGB(0, 255, 255), 0, 5, {0, 112, 130, 132}, {130, 112, 200, 132}, {206, 112, 235, 132}},
    {opt::kChannelColourFirst + 5, RGB(255, 0, 255), 0, 6, {0, 140, 130, 160}, {130, 140, 200, 160}, {206, 140, 235, 160}},
    {opt::kChannelColourFirst + 6, RGB(255, 255, 0), 0, 7, {0, 168, 130, 188}, {130, 168, 200, 188}, {206, 168, 235, 188}},
    {opt::kChannelColourFirst + 7, RGB(255, 128, 0), 0, 8, {0, 196, 130, 216}, {130, 196, 200, 216}, {206, 196, 235, 216}},
    {opt::kChannelColourFirst + 8, RGB(128, 128, 128), 0, 9, {255, 0, 375, 20}, {375, 0, 445, 20}, {451, 0, 480, 20}},
    {opt::kChannelColourFirst + 9, RGB(128, 0, 0), 0, 10, {255, 28, 375, 48}, {375, 28, 445, 48}, {451, 28, 480, 48}},
    {opt::kChannelColourFirst + 10, RGB(0, 128, 0), 0, 11, {255, 56, 375, 76}, {375, 56, 445, 76}, {451, 56, 480, 76}},
    {opt::kChannelColourFirst + 11, RGB(0, 0, 128), 0, 12, {255, 84, 375, 104}, {375, 84, 445, 104}, {451, 84, 480, 104}},
    {opt::kChannelColourFirst + 12,
     RGB(0, 128, 128),
     0,
     13,
     {255, 112, 375, 132},
     {375, 112, 445, 132},
     {451, 112, 480, 132}},
    {opt::kChannelColourFirst + 13,
     RGB(128, 0, 128),
     0,
     14,
     {255, 140, 375, 160},
     {375, 140, 445, 160},
     {451, 140, 480, 160}},
    {opt::kChannelColourFirst + 14,
     RGB(128, 128, 0),
     0,
     15,
     {255, 168, 375, 188},
     {375, 168, 445, 188},
     {451, 168, 480, 188}},
    {opt::kChannelColourFirst + 15,
     RGB(192, 192, 192),
     0,
     16,
     {255, 196, 375, 216},
     {375, 196, 445, 216},
     {451, 196, 480, 216}},
};
// clang-format on

// Group 51008 "Colors" of the karaoke page.
// clang-format off
constexpr ColourRow kKaraokeColours[] = {
    {opt::kKaraokeBackground, RGB(255, 255, 255), 51009, 0, {0, 0, 130, 20}, {130, 0, 200, 20}, {206, 0, 235, 20}},
    {opt::kKaraokeCurrentLyric, RGB(255, 0, 128), 51010, 0, {0, 28, 200, 48}, {130, 28, 200, 48}, {206, 28, 235, 48}},
    {opt::kKaraokeLyricText, RGB(64, 0, 128), 51011, 0, {0, 56, 130, 76}, {130, 56, 200, 76}, {206, 56, 235, 76}},
};
// clang-format on

// A bool item edited by one check box.
void AddCheckItem(IPropertiesOwner& owner, int32_t id, bool defaultValue, uint32_t captionId,
                  const CRect& rect) {
  // Value before control, as the check box has no id to name it. Preferences added here are always
  // persistent.
  owner.AddBool(id, true, defaultValue);
  owner.AddCheckBox(captionId, rect, kLinkEdit);
}

void DefineUserInterfacePage(IPropertiesOwner& o) {
  o.AddPage(50002);  // "User Interface"
  o.AddGroup(51003, {0, 0, 500, 50});
  AddCheckItem(o, opt::kRecyclePalettes, true, 52019, {0, 0, 230, 20});
  o.AddGroup(52029, {0, 60, 500, 130});
  AddCheckItem(o, opt::kShowActiveStaff, true, 52030, {0, 0, 230, 20});
  AddCheckItem(o, opt::kShowMargins, false, 52032, {0, 20, 230, 40});
  o.AddGroup(52035, {0, 140, 500, 190});
  AddCheckItem(o, opt::kShowTaskWindowOnStart, true, 52036, {0, 0, 430, 20});
  o.AddGroup(54050, {0, 200, 500, 290});
  // This and the next item use ids from within the document's range but are program preferences,
  // stored with the rest of this set.
  AddCheckItem(o, opt::kShowRecognitionSummary, true, 54052, {0, 0, 500, 20});
  AddCheckItem(o, opt::kShowSaveAsAfterRecognition, true, 54051, {0, 20, 500, 40});
  AddCheckItem(o, opt::kLaunchAfterRecognition, true, 54067, {0, 40, 500, 60});
}

void DefinePageTypePage(IPropertiesOwner& o) {
  o.AddPage(50028);  // "Page Type"
  o.AddGroup(50029, {0, 0, 500, 80});
  o.AddInt(opt::kDefaultPageType, true, 0);
  // Position gives the stored value, so 46008 is value 0 and the default although its number is
  // not the lowest. Sorting the ids would swap the meaning of 0 and 1.
  o.AddChoiceListIds({46008, 46007, 46009}, {300, 0, 480, 200}, kLinkEdit, false);
  o.AddLabel(52040, {0, 0, 300, 20}, kLinkNone);
  o.AddInt(opt::kDefaultPageOrientation, true, 0);
  o.AddChoiceListIds({46005, 46006}, {300, 30, 480, 230}, kLinkEdit, false);
  o.AddLabel(52041, {0, 30, 300, 50}, kLinkNone);
}

void DefineUnitsPage(IPropertiesOwner& o) {
  o.AddPage(50000);  // "Units & zoom"
  o.AddGroup(51000, {0, 0, 500, 50});
  // 0 stands for inches and 1 for centimetres.
  o.AddInt(opt::kPageUnits, true, 0);
  o.AddChoiceListIds({52000, 52001}, {160, 0, 240, 200}, kLinkEdit, false);
  o.AddLabel(52002, {0, 0, 150, 20}, kLinkNone);
  o.AddGroup(51001, {0, 50, 500, 160});
  o.AddDouble(opt::kZoomCalibration, true, 4.3);
  // From x 20 to 460 this is exactly 440 wide, the length the stored measurement refers to.
  // Changing the rectangle would falsify calibrations already saved.
  o.AddText("", {20, 0, 460, 3}, kLinkDisplay, 1, RGB(0, 0, 0));  // the bar to measure
  o.AddLabel(52003, {0, 10, 480, 58}, kLinkNone);
  // The flag is false and both bounds are 0; the default 4.3 would not fit a real range of 0 to 0,
  // so they set no limit here.
  o.AddSpinEdit({0, 58, 50, 82}, kLinkEdit, false, 0, 0);
}

// Adds two pages, not one; the colour tables supply each row's position, so the loops only keep
// the order.
void DefineColourPages(IPropertiesOwner& o) {
  o.AddPage(50001);  // "Color settings"
  o.AddGroup(51002, {0, 0, 500, 308});
  for (const ColourRow& r : kScoreColours) AddColourRow(o, r);

  o.AddPage(50005);  // "Midi channel colors"
  o.AddGroup(51005, {0, 0, 500, 246});
  for (const ColourRow& r : kChannelColours) AddColourRow(o, r);
}

void DefineKaraokePage(IPropertiesOwner& o) {
  o.AddPage(51007);  // "Karaoke settings"
  o.AddGroup(51008, {0, 0, 500, 130});
  for (const ColourRow& r : kKaraokeColours) AddColourRow(o, r);
  // An index into the two entries below, default the first. That is why it is not a row of
  // kKaraokeColours, though its label at 84 continues their spacing of 28.
  o.AddInt(opt::kKaraokeBallColour, true, 0);
  o.AddLabel(51016, {0, 84, 130, 104}, kLinkNone);
  o.AddChoiceListIds({51017, 51018}, {130, 84, 300, 200}, kLinkEdit, false);

  o.AddGroup(51012, {0, 140, 500, 245});
  AddCheckItem(o, opt::kKaraokeShowDashes, false, 51013, {0, 0, 250, 20});
  o.AddInt(opt::kKaraokeScrollMode, true, 0);
  // Both buttons edit the one scroll mode item; the last argument is the value each stands for, 0
  // for lyrics and 1 for the ball.
  o.AddRadioButton(51015, {0, 28, 250, 50}, kLinkEdit, 0);
  o.AddRadioButton(51014, {0, 50, 250, 75}, kLinkEdit, 1);
  o.AddInt(opt::kKaraokeBallFrequency, true, 0);
  o.AddChoiceListIds({54056, 54057, 54058}, {350, 0, 480, 200}, kLinkEdit, false);
  o.AddLabel(54064, {250, 0, 350, 20}, kLinkNone);
  // Default 2 is the third of the five sizes, 54061.
  o.AddInt(opt::kKaraokeTextSize, true, 2);
  o.AddChoiceListIds({54059, 54060, 54061, 54062, 54063}, {350, 28, 480, 228}, kLinkEdit, false);
  o.AddLabel(54065, {250, 28, 350, 50}, kLinkNone);
}

void DefineAutosavePage(IPropertiesOwner& o) {
  o.AddPage(50020);  // "Autosave"
  o.AddGroup(50021, {0, 0, 500, 120});
  // Default 2 saves at whichever threshold is reached first. The four radio buttons must directly
  // follow this item, before the minutes are added, so that they all set the rule.
  o.AddInt(opt::kAutosaveRule, true, 2);
  o.AddRadioButton(50022, {0, 0, 50, 15}, kLinkEdit, 0);
  // The same caption as the button above; the two lines differ in the spin box and the label to
  // their right, 50023 for minutes and 50024 for steps.
  o.AddRadioButton(50022, {0, 25, 50, 40}, kLinkEdit, 1);
  o.AddRadioButton(50025, {0, 50, 130, 65}, kLinkEdit, 2);
  o.AddRadioButton(50026, {0, 75, 130, 90}, kLinkEdit, 3);
  o.AddInt(opt::kAutosaveMinutes, true, 10);
  // The bounds equal kMinThreshold and kMaxThreshold of AutosaveCounter and should change with
  // them. The top of -3 centres a box 21 high on a radio button 15 high; the steps box at 22 is
  // set against 25 in the same way.
  o.AddSpinEdit({55, -3, 120, 18}, kLinkEdit, true, 1, 100);
  o.AddLabel(50023, {120, 0, 160, 15}, kLinkNone);
  o.AddInt(opt::kAutosaveSteps, true, 30);
  o.AddSpinEdit({55, 22, 120, 43}, kLinkEdit, true, 1, 100);
  o.AddLabel(50024, {120, 25, 160, 40}, kLinkNone);
}

void DefineNotificationsPage(IPropertiesOwner& o) {
  o.AddPage(50004);  // "Notifications"
  o.AddGroup(51004, {0, 0, 500, 70});
  // Default 0 selects the first of the three actions, 52020.
  o.AddInt(opt::kPrevNextButtonAction, true, 0);
  o.AddChoiceListIds({52020, 52021, 52022}, {300, 0, 480, 200}, kLinkEdit, false);
  o.AddLabel(52023, {0, 0, 300, 20}, kLinkNone);
  AddCheckItem(o, opt::kWarnDataLoss, true, 52024, {0, 25, 300, 45});

  o.AddGroup(50003, {0, 80, 500, 190});
  AddCheckItem(o, opt::kShowPasteOptions, true, 52025, {0, 0, 450, 20});
  AddCheckItem(o, opt::kNotifyHiddenSymbols, true, 52026, {0, 20, 450, 40});
  // The rectangle is 40 high instead of 20, so whatever is added below it in this group has to
  // start at 80.
  AddCheckItem(o, opt::kNotifyStaffPropertiesLoss, true, 50006, {0, 40, 450, 80});

  o.AddGroup(50007, {0, 200, 500, 270});
  // Default 1, the second entry, writes MIDI with articulations.
  o.AddInt(opt::kMidiWriteMode, true, 1);
  o.AddChoiceListIds({50010, 50011}, {250, 0, 480, 200}, kLinkEdit, false);
  o.AddLabel(50008, {0, 0, 250, 20}, kLinkNone);
  AddCheckItem(o, opt::kAskMidiWriteFormat, true, 50009, {0, 25, 300, 45});

  o.AddGroup(50027, {0, 280, 500, 330});
  AddCheckItem(o, opt::kWarnMoveVoiceBetweenParts, true, 52034, {0, 0, 450, 20});
}

// Four check boxes, 20 apart. Only the end-of-system option starts switched on.
void DefineMusicXmlPage(IPropertiesOwner& o) {
  o.AddPage(50030);  // "Music XML"
  o.AddGroup(50031, {0, 0, 500, 120});
  AddCheckItem(o, opt::kXmlExportPageLayout, false, 50032, {0, 0, 450, 20});
  AddCheckItem(o, opt::kXmlExportSystemLayout, false, 50033, {0, 20, 450, 40});
  AddCheckItem(o, opt::kXmlExportEndOfSystem, true, 50034, {0, 40, 450, 60});
  AddCheckItem(o, opt::kXmlExportEndOfPage, false, 50035, {0, 60, 450, 80});
}

}  // namespace

// Opens the preference set and titles it before any page is added. The calls below set the order
// of the pages, and DefineColourPages contributes two of them, so the tree has nine pages from
// eight calls.
void DefineProgramPreferencesTree(IPropertiesOwner& owner) {
  owner.BeginPrefSet();
  owner.SetPrefTitle(nv::LoadResString(kStrProgramPreferences));
  DefineUserInterfacePage(owner);
  DefinePageTypePage(owner);
  DefineUnitsPage(owner);
  DefineColourPages(owner);
  DefineKaraokePage(owner);
  DefineAutosavePage(owner);
  DefineNotificationsPage(owner);
  DefineMusicXmlPage(owner);
}

// Opens the setting set, then alternates row tables and computed runs. No id is registered twice,
// which the runs have to respect: each one must stop before the next named id.
void RegisterProgramOptions(IPropertiesOwner& owner) {
  owner.BeginSettingSet();
  RegisterRows(owner, kSettingsHead);
  // Kind k takes id 1031 + k, so k = 3 registers 1034 with velocity 45.
  for (int32_t k = 0; k < opt::kDynamicKindCount; ++k)
    owner.AddInt(opt::kDynamicVelocityFirst + k, true, kDynamicVelocities[k]);
  RegisterRows(owner, kSettingsAfterVelocities);
  // The extra 1 skips id 1052, which the table just before has registered as kTempoChange9End. k =
  // 0 gives id 1053 with tempo 30, and k = 7 gives id 1060 with 240.
  for (int32_t k = 0; k < kTempoWordRunLength; ++k)
    owner.AddInt(opt::kTempoWordFirst + 1 + k, true, 30 * (k + 1));
  RegisterRows(owner, kSettingsAfterTempoWords);
  // Registers all 128 notes, also those without a key, so a lookup for any MIDI note finds an
  // item. Note 35 is id 1336 with the key 'Z'.
  for (int32_t n = 0; n < kMidiNoteCount; ++n)
    owner.AddDword(opt::kKeyboardMapFirst + n, true, DefaultKeyOfNote(n));
  RegisterRows(owner, kSettingsTail);
}

namespace {
// A plain pointer without ownership, null until SetProgramOptions is called. Being atomic protects
// the pointer itself, not the options behind it, so access to those from several threads needs its
// own rules.
std::atomic<IPropertiesOwner*> gProgramOptions{nullptr};
}  // namespace

// Returns null while no owner is set, so callers have to check; a tool may run without program
// options, as AutosaveCounter allows for.
IPropertiesOwner* GetProgramOptions() {
  return gProgramOptions;
}

// Replaces the pointer and deletes nothing. The owner must outlive its use through
// GetProgramOptions, so whoever destroys it should first pass null here.
void SetProgramOptions(IPropertiesOwner* owner) {
  gProgramOptions = owner;
}
