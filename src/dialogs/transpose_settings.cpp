/*
 * Holds the state behind the two transpose pages and moves the choices between the program
 * settings and a settings struct. Load brings most stored values into range, and the "Type" form
 * works on its own copy, correcting the move direction itself. That form keeps a shown key and
 * clef beside a remembered pair, so changing the mode back and forth loses no choice. The "Limits"
 * form is told the change type from outside and drops its voice whenever the rules no longer allow
 * one. The table functions give key names, scroll steps and drawing positions and keep no state.
 */
#include "dialogs/transpose_settings.h"

#include <algorithm>

#include "notation/key_signature_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"

using namespace nv::transpose;

namespace {

bool Has(int32_t bits, int32_t flag) {
  return (bits & flag) != 0;
}

// Indexed by key + 7: key 0 is entry 7, "C", and key 2 is entry 9, "D".
constexpr std::array<const char*, 15> kMajorNames = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                                     "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
// The relative minors in the same order, so one index gives both names of a signature: entry 9 is
// "D" above and "B" here.
constexpr std::array<const char*, 15> kMinorNames = {"Ab", "Eb", "Bb", "F",  "C",  "G",  "D", "A",
                                                     "E",  "B",  "F#", "C#", "G#", "D#", "A#"};

// Clef kinds 0-9: treble for 0, 1, 6 and 7, bass for 2, 8 and 9, the C
// clef for 3 to 5; the octave clefs carry a dot for their sign.
constexpr std::array<TThumbClef, 10> kThumbClefs = {{
    {'o', -8, false, 0, 0, 32},
    {'o', -8, false, 0, 0, 32},
    {'p', -28, false, 0, 0, 38},
    {'q', -8, false, 0, 0, 36},
    {'q', -18, false, 0, 0, 36},
    {'q', -28, false, 0, 0, 36},
    {'o', -8, true, 2, -30, 32},
    {'o', -8, true, 22, 28, 32},
    {'p', -28, true, 2, -14, 38},
    {'p', -28, true, 18, 23, 38},
}};

}  // namespace

// ---- settings

void TTransposeSettings::Load(const IPropertiesOwner& settings) {
  const int32_t bits = settings.GetSettingInt(nv::opt::kTransposeValue784);
  enharmonically = Has(bits, kEnharmonically);
  adjustStems = Has(bits, kAdjustStems);
  transposeSymbols = Has(bits, kTransposeSymbols);
  askForNewChord = Has(bits, kAskForNewChord);
  moveRests = Has(bits, kMoveRests);
  changeType = settings.GetSettingInt(nv::opt::kTransposeValue785);
  moveDirection = settings.GetSettingInt(nv::opt::kTransposeValue786);
  halfSteps = settings.GetSettingInt(nv::opt::kTransposeValue787);
  octaves = settings.GetSettingInt(nv::opt::kTransposeValue788);
  // Any stored value of 1 or more counts as linking, while 0 and negative values keep line and
  // space.
  strategy = settings.GetSettingInt(nv::opt::kTransposeValue789) >= 1 ? kLinkAccidentalsToKey
                                                                      : kKeepLineSpace;
  // A damaged settings file still opens a page that can show its values.
  if (changeType < kTransposeClef || changeType > kTransposeChangePitch) changeType = kTransposeKey;
  // The move direction is not checked here; the constructor of CTransposeTypeForm replaces an
  // unknown one.
  Clamp();
}

void TTransposeSettings::Save(IPropertiesOwner& settings) const {
  // The loop below only adds bits to the stored value, so without this reset a flag switched off
  // since the last save would stay set.
  settings.SetSettingInt(nv::opt::kTransposeValue784, 0);
  const std::pair<bool, int32_t> flags[] = {{enharmonically, kEnharmonically},
                                            {adjustStems, kAdjustStems},
                                            {transposeSymbols, kTransposeSymbols},
                                            {askForNewChord, kAskForNewChord},
                                            {moveRests, kMoveRests}};
  // Each flag that is on reads the value back and adds its bit: with enharmonically and moveRests
  // on, the setting goes 0, 1, 17.
  for (const auto& [on, flag] : flags)
    if (on)
      settings.SetSettingInt(nv::opt::kTransposeValue784,
                             settings.GetSettingInt(nv::opt::kTransposeValue784) | flag);
  settings.SetSettingInt(nv::opt::kTransposeValue785, changeType);
  settings.SetSettingInt(nv::opt::kTransposeValue786, moveDirection);
  settings.SetSettingInt(nv::opt::kTransposeValue787, halfSteps);
  settings.SetSettingInt(nv::opt::kTransposeValue788, octaves);
  settings.SetSettingInt(nv::opt::kTransposeValue789, strategy);
}

void TTransposeSettings::Clamp() {
  halfSteps = std::clamp(halfSteps, kMinHalfSteps, kMaxHalfSteps);
  octaves = std::clamp(octaves, kMinOctaves, kMaxOctaves);
}

// ---- tables

namespace nv::transpose {

const char* MajorKeyName(int32_t key) {
  return key < kMinKey || key > kMaxKey ? "" : kMajorNames[static_cast<size_t>(key - kMinKey)];
}

const char* MinorKeyName(int32_t key) {
  return key < kMinKey || key > kMaxKey ? "" : kMinorNames[static_cast<size_t>(key - kMinKey)];
}

int ScrollPosition(int code, int position, int trackPosition, int minimum, int maximum) {
  // Page scrolling stops at the middle, which is 0 for keys -7..7 and 5 for clefs 1..9.
  const int middle = (minimum + maximum) / 2;
  int next = position;
  switch (code) {
    case nv::kScrollLineUp: next = position - 1; break;
    case nv::kScrollLineDown: next = position + 1; break;
    // From key position 3 the first page up stops at 0 and the second reaches -7, because a
    // position at or before the middle goes to the minimum.
    case nv::kScrollPageUp: next = middle >= position ? minimum : middle; break;
    case nv::kScrollPageDown: next = position >= middle ? maximum : middle; break;
    case nv::kScrollThumbTrack: next = trackPosition; break;
    default: break;
  }
  // Line steps may pass an end by one and a tracked position is taken as given, so the limits are
  // applied last.
  return std::clamp(next, minimum, maximum);
}

const TThumbClef& ThumbClef(int32_t clefKind) {
  // A kind outside the table takes the nearest end: -1 draws like 0, and 12 like 9.
  return kThumbClefs[static_cast<size_t>(std::clamp(clefKind, 0, 9))];
}

int KeyAccidentalStep(int32_t clefKind, bool sharps, int index) {
  // Asks for a signature just long enough to hold the wanted accidental and uses the first step
  // returned. Steps come biased by 0x8000, so 0x8008 becomes 8; an empty answer becomes 0.
  const std::vector<uint32_t> steps = CKeySignatureChunk::GetAccidentalSteps(
      sharps ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats, index + 1, clefKind,
      index);
  return steps.empty() ? 0 : static_cast<int>(steps.front()) - 0x8000;
}

}  // namespace nv::transpose

// ---- "Type" page

CTransposeTypeForm::CTransposeTypeForm(const TTransposeSettings& settings, int32_t initialKey,
                                       int32_t initialClef)
    : m_settings(settings),
      m_initialKey(std::clamp(initialKey, kMinKey, kMaxKey)),
      m_initialClef(std::clamp(initialClef, kMinClef, kMaxClef)),
      m_key(m_initialKey),
      m_clef(m_initialClef),
      m_keyChosen(m_initialKey),
      m_clefChosen(m_initialClef) {
  // The direction arrives unchecked from the settings. An unknown value becomes closest, which
  // also makes IsMoveNotes answer true.
  if (m_settings.moveDirection != kMoveNone && m_settings.moveDirection != kMoveUp &&
      m_settings.moveDirection != kMoveDown)
    m_settings.moveDirection = kMoveClosest;
}

// Takes the current key and clef as the remembered ones, so call it before SwitchType. Only Clef
// mode starts with the default part; the other modes start with 0.
int CTransposeTypeForm::Open(int defaultPart) {
  m_keyChosen = m_key;
  m_clefChosen = m_clef;
  m_partForKey = 0;
  m_partForClef = defaultPart;
  return m_settings.changeType == kTransposeClef ? defaultPart : 0;
}

int CTransposeTypeForm::SwitchType(int32_t type, int currentPart) {
  if (type < kTransposeClef || type > kTransposeChangePitch) return currentPart;
  // The mode being left stores its choice before the type changes. Half-step mode has nothing to
  // store, so passing through it keeps both remembered pairs.
  if (m_settings.changeType == kTransposeClef) {
    m_clefChosen = m_clef;
    m_partForClef = currentPart;
  } else if (m_settings.changeType == kTransposeKey) {
    m_keyChosen = m_key;
    m_partForKey = currentPart;
  }
  m_settings.changeType = type;
  switch (type) {
    case kTransposeClef:
      // Only the value being edited may differ from the score, so the other returns to its initial
      // one. With key 3 and part 2 chosen, going to Clef shows the initial key, and coming back
      // restores 3 and 2.
      m_key = m_initialKey;
      m_clef = m_clefChosen;
      return m_partForClef;
    case kTransposeKey:
      m_clef = m_initialClef;
      m_key = m_keyChosen;
      return m_partForKey;
    default: return 0;
  }
}

CTransposeTypeForm::TScroll CTransposeTypeForm::GetScroll() const {
  switch (m_settings.changeType) {
    case kTransposeClef: return {true, kMinClef, kMaxClef, m_clef};
    // The bar runs from the most sharps at the top to the most flats.
    case kTransposeKey: return {true, kMinKey, kMaxKey, -m_key};
    default: return {false, kMinKey, kMaxKey, -m_key};
  }
}

// Undoes the sign change of GetScroll: position -3 gives key 3. The key range is symmetric, so the
// negated value stays within it. In half-step mode the call changes nothing.
void CTransposeTypeForm::OnScroll(int position) {
  if (m_settings.changeType == kTransposeClef)
    m_clef = std::clamp(position, kMinClef, kMaxClef);
  else if (m_settings.changeType == kTransposeKey)
    m_key = -std::clamp(position, kMinKey, kMaxKey);
}

CTransposeTypeForm::TEnabling CTransposeTypeForm::GetEnabling() const {
  TEnabling on;
  const int32_t type = m_settings.changeType;
  on.keyLabels = type != kTransposeChangePitch;
  on.moveNotes = type == kTransposeKey;
  // The direction choices need both Key mode and moving notes, whereas asking for a new chord
  // depends on the symbols option alone, in every mode.
  on.directions = type == kTransposeKey && IsMoveNotes();
  on.halfSteps = type == kTransposeChangePitch;
  on.octaves = type == kTransposeClef;
  on.askForNewChord = m_settings.transposeSymbols;
  return on;
}

void CTransposeTypeForm::SetMoveNotes(bool on) {
  // Without this return, ticking a box that is already on would replace a chosen up or down with
  // closest. Switching off does forget the direction, so switching on again starts from closest.
  if (on == IsMoveNotes()) return;
  m_settings.moveDirection = on ? kMoveClosest : kMoveNone;
}

// "No move" is refused here and is set through SetMoveNotes; a valid direction also turns moving
// on if it was off.
void CTransposeTypeForm::SetDirection(int32_t direction) {
  if (direction == kMoveUp || direction == kMoveDown || direction == kMoveClosest)
    m_settings.moveDirection = direction;
}

// ---- "Limits" page

CTransposeRangeForm::CTransposeRangeForm(int barCount, bool hasSelection, int selectionFirst,
                                         int selectionLast)
    : m_barCount(std::max(barCount, 1)),
      m_hasSelection(hasSelection),
      m_range(hasSelection ? kSelectedArea : kEntireScore),
      m_first(hasSelection ? selectionFirst : 1),
      m_last(hasSelection ? selectionLast : m_barCount) {}

void CTransposeRangeForm::SetRange(int range) {
  if (range < kEntireScore || range > kMeasure) return;
  if (range == kSelectedArea && !m_hasSelection) return;
  m_range = range;
  ApplyRules();
}

bool CTransposeRangeForm::SetBars(int first, int last) {
  // Both bars are checked before either is stored, so a refused pair leaves the old one whole.
  // With 10 bars, 4 to 4 passes and 3 to 2 does not.
  if (first < 1 || first > m_barCount || last < first || last > m_barCount) return false;
  m_first = first;
  m_last = last;
  return true;
}

void CTransposeRangeForm::SetPart(int part) {
  m_part = std::max(part, 0);
  ApplyRules();
}

void CTransposeRangeForm::SetVoice(int voice) {
  // The voice lasts only if a staff and the half-step type are already set, so set those first;
  // otherwise ApplyRules puts it straight back to 0.
  m_voice = std::clamp(voice, 0, 4);
  ApplyRules();
}

void CTransposeRangeForm::SetChangeType(int32_t type) {
  m_changeType = type;
  ApplyRules();
}

void CTransposeRangeForm::ApplyRules() {
  // The dropped voice is not remembered: choosing all staves and then a staff again leaves all
  // voices.
  if (!GetEnabling().voice) m_voice = 0;
}

CTransposeRangeForm::TEnabling CTransposeRangeForm::GetEnabling() const {
  TEnabling on;
  on.selectedArea = m_hasSelection;
  on.bars = m_range == kMeasure;
  on.part = m_range != kSelectedArea;
  on.voice = m_part != 0 && m_changeType == kTransposeChangePitch;
  return on;
}
