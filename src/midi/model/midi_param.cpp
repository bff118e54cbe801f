/*
 * Holds one editable value of an event between the event and an edit control. CreateEditor has the
 * installed factory build the control from GetEditorLayout, ReadFromEditor turns its text or list
 * row back into a value, and Apply hands the param to the event together with the operation
 * manager, then reloads it. The numeric classes build on each other: the base parses, the bounded
 * class clamps and can show percent, and the classes above it map values to list rows, so layout
 * and reading must agree on the row order.
 */
#include "midi/model/midi_param.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_port_services.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_track_event.h"
#include "model/instrument_names.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

// Not owned: nothing here deletes it, so the factory must stay alive while editors may still be
// created.
IMidiParamEditorFactory* ParamEditorFactory = nullptr;

// "%d:%d:%d" read as the C library reads it: fields that are missing keep
// their defaults.
void ParamReadColonFields(const std::string& text, int& a, int& b, int& c) {
  // Fields fill from the left, so "5:2" sets a and b and leaves c.
  std::sscanf(text.c_str(), "%d:%d:%d", &a, &b, &c);
}

}  // namespace

// ---------------------------------------------------------------------------
// CMidiParam

CMidiParam::CMidiParam(CMidiTrackEvent* event, int32_t column, std::string caption)
    : m_column(column), m_caption(std::move(caption)), m_pEvent(event) {}

void CMidiParam::SetEditorFactory(IMidiParamEditorFactory* factory) {
  ParamEditorFactory = factory;
}

// Returns null both for a layout of kind kNone and while no factory is set, so callers must check
// the result.
IMidiParamEditor* CMidiParam::CreateEditor(const CRect& rect, CWnd* parent, int controlId) const {
  const TMidiParamEditorLayout layout = GetEditorLayout();
  if (layout.kind == TMidiParamEditorLayout::kNone || !ParamEditorFactory) return nullptr;
  return ParamEditorFactory->CreateEditor(layout, rect, parent, controlId);
}

bool CMidiParam::ReadFromEditor(const IMidiParamEditor&) {
  return true;
}

const CMidi* CMidiParam::GetMidi() const {
  return m_pEvent ? m_pEvent->GetMidi() : nullptr;
}

// Returns false without an event or a modification, otherwise what ApplyParam answered. A failed
// change also runs Reload, so the param reads the event again instead of keeping the refused
// input.
bool CMidiParam::Apply(COperationManager& manager) {
  if (!m_pEvent || !IsModified()) return false;
  // An event made from the score changes through the score, which makes
  // the event again: the old one is not read after the change.
  const bool remade = m_pEvent->HasScoreTwin() && manager.GetHistory();
  const bool applied = m_pEvent->ApplyParam(manager, *this);
  // With the pointer cleared, a later Apply returns false and Reload does nothing; further editing
  // needs a param made for the new event.
  if (remade && applied) {
    m_pEvent = nullptr;
    return true;
  }
  Reload();
  return applied;
}

// Goes through SetText, so it works only where the column text can be read back as a value;
// several classes below take the value from the event directly instead.
void CMidiParam::Reload() {
  if (m_pEvent) SetText(m_pEvent->GetColumnText(m_column, m_notated == 1));
}

// ---------------------------------------------------------------------------
// Numbers

CMidiNumericParam::CMidiNumericParam(int32_t value, CMidiTrackEvent* event, int32_t column,
                                     std::string caption, int32_t radix)
    : CMidiParam(event, column, std::move(caption)),
      m_value(value),
      m_loadedValue(value),
      m_radix(std::clamp(radix, 2, 36)) {}

// Radix 16 adds a to f in both cases; a radix of 10 or less adds nothing.
std::string CMidiNumericParam::GetAllowedChars() const {
  std::string allowed = "+-0123456789";
  for (int digit = 10; digit < m_radix; ++digit) {
    allowed += static_cast<char>('a' + digit - 10);
    allowed += static_cast<char>('A' + digit - 10);
  }
  return allowed;
}

std::string CMidiNumericParam::GetText() const {
  return std::to_string(GetValue());
}

// The constructor keeps m_radix within 2 to 36, bases that strtol takes. Leading digits are
// enough: "12x" gives 12, and empty text counts as 0. The clamp matters where long is wider than
// 32 bits. The value is written even when the result is false.
bool CMidiNumericParam::Parse(const std::string& text, int32_t& value) const {
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, m_radix);
  value = static_cast<int32_t>(std::clamp<long>(number, INT32_MIN, INT32_MAX));
  // A 0 that did not use up the text was no number ("x"), unless only
  // blanks follow.
  return !(number == 0 && *end != '\0' && !std::isspace(static_cast<unsigned char>(*end)));
}

// A nonzero number passes whatever follows it; a zero passes only when it used up the text, which
// also lets empty text through.
bool CMidiNumericParam::IsValidText(const std::string& text) const {
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, m_radix);
  return number != 0 || *end == '\0';
}

// Text that is no number leaves the value as it was.
bool CMidiNumericParam::SetText(const std::string& text) {
  int32_t value = 0;
  if (!Parse(text, value)) return false;
  SetValue(value);
  return true;
}

TMidiParamEditorLayout CMidiNumericParam::GetEditorLayout() const {
  TMidiParamEditorLayout layout;
  layout.kind = TMidiParamEditorLayout::kEdit;
  return layout;
}

// The row of a combo is taken as the value itself, which fits only lists that start at 0 and go up
// by one; other lists need an override.
bool CMidiNumericParam::ReadFromEditor(const IMidiParamEditor& editor) {
  if (editor.IsCombo()) {
    SetValue(editor.GetSelection());
    return true;
  }
  return SetText(editor.GetText());
}

// The baseline m_loadedValue moves only after the text was parsed; otherwise both the value and
// the baseline stay.
void CMidiNumericParam::Reload() {
  if (!GetEvent()) return;
  if (SetText(GetEvent()->GetColumnText(GetColumn(), GetNotated() == 1))) m_loadedValue = m_value;
}

// A max below min is raised to min, because std::clamp in SetValue requires ordered limits. The
// starting value is stored without clamping.
CMidiNumericBoundParam::CMidiNumericBoundParam(int32_t value, int32_t min, int32_t max,
                                               CMidiTrackEvent* event, int32_t column,
                                               std::string caption, int32_t radix,
                                               int32_t displaySetting)
    : CMidiNumericParam(value, event, column, std::move(caption), radix),
      m_min(min),
      m_max(std::max(min, max)),
      m_displaySetting(displaySetting) {}

// An empty range never shows percent, which keeps GetText from dividing by zero. A display setting
// of 0 stands for no option; otherwise the option's value 0 selects percent, and without program
// settings the plain number shows.
bool CMidiNumericBoundParam::ShowsPercent() const {
  if (m_displaySetting == 0 || m_max <= m_min) return false;
  const CMidi* midi = GetMidi();
  const IPropertiesOwner* settings = midi ? midi->GetProgramSettings() : nullptr;
  return settings && settings->GetSettingInt(m_displaySetting) == 0;
}

// Adding 0.5 before the cast rounds to the nearest percent: in a range of 0 to 127, 63 is 49.6 and
// shows as "50 %".
std::string CMidiNumericBoundParam::GetText() const {
  if (!ShowsPercent()) return CMidiNumericParam::GetText();
  const double percent = static_cast<double>(GetValue() - m_min) * 100.0 / (m_max - m_min);
  return nv::FormatPrintf("%d %%", static_cast<int>(percent + 0.5));
}

// In percent mode the number is a share of the range: with 0 to 127, "50 %" gives 127 * 50 / 100 =
// 63. The division truncates, so 64, which also shows as 50 %, comes back as 63. Text without a
// number reads as 0 percent, the minimum.
bool CMidiNumericBoundParam::SetText(const std::string& text) {
  if (ShowsPercent()) {
    const long percent = std::strtol(text.c_str(), nullptr, GetRadix());
    // Limiting the percentage and multiplying in 64 bits rules out overflow even for the full
    // int32_t range. SetValue then pulls results past the ends back: 150 % of 0 to 127 is 190 and
    // becomes 127.
    const int64_t value =
        m_min + (int64_t{m_max} - m_min) * std::clamp<long>(percent, -100000, 100000) / 100;
    SetValue(static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
    return true;
  }
  return CMidiNumericParam::SetText(text);
}

// Rows count from 0 and values from m_min, so row 3 of a list that starts at 1 means 4.
bool CMidiNumericBoundParam::ReadFromEditor(const IMidiParamEditor& editor) {
  if (editor.IsCombo()) {
    SetValue(editor.GetSelection() + m_min);
    return true;
  }
  return SetText(editor.GetText());
}

// Input out of range is pulled to the nearer limit, not refused.
void CMidiNumericBoundParam::SetValue(int32_t value) {
  CMidiNumericParam::SetValue(std::clamp(value, m_min, m_max));
}

// --- Channel or voice

CMidiChannelParam::CMidiChannelParam(int32_t value, CMidiTrackEvent* event, int32_t column,
                                     std::string caption)
    : CMidiNumericBoundParam(value, 0, 15, event, column, std::move(caption)) {
  const CMidiTrack* track = event ? event->GetTrack() : nullptr;
  // A track with a staff offers voices instead of channels, so the upper limit drops from 15 to 3.
  // This is decided once, when the param is made.
  if (track && track->GetStaff()) {
    m_voiceMode = true;
    SetMax(3);
  }
}

TMidiParamEditorLayout CMidiChannelParam::GetEditorLayout() const {
  TMidiParamEditorLayout layout;
  layout.kind = TMidiParamEditorLayout::kColorCombo;
  layout.voiceMode = m_voiceMode;
  // Voices show in the score's voice colours, channels in the channel
  // colours of the MIDI views.
  const CMidi* midi = GetEvent() ? GetEvent()->GetMidi() : nullptr;
  const IPropertiesOwner* settings = midi ? midi->GetProgramSettings() : nullptr;
  // Values count from 0 but show from 1, so value 9 reads as 10. One colour goes with each item,
  // which keeps both lists the same length; adding n to kColourVoice1 relies on the option ids of
  // the voice colours being consecutive.
  for (int32_t n = GetMin(); n <= GetMax(); ++n) {
    layout.items.push_back(nv::FormatPrintf(" %2u", static_cast<unsigned>(n + 1)));
    if (!m_voiceMode)
      layout.colours.push_back(GetMidiChannelColor(n));
    else
      layout.colours.push_back(settings ? settings->GetPrefDword(nv::opt::kColourVoice1 + n) : 0);
  }
  layout.selection = GetValue();
  return layout;
}

// Takes the channel from the event, not from its column text; an event that is no channel event
// leaves the value alone.
void CMidiChannelParam::Reload() {
  if (CMidiEvent* event = GetEvent() ? GetEvent()->AsChannelEvent() : nullptr)
    Load(event->GetChannel());
}

// --- Program

CMidiInstrumentParam::CMidiInstrumentParam(int32_t program, CMidiTrackEvent* event, int32_t column,
                                           std::string caption)
    : CMidiNumericBoundParam(program, 0, 127, event, column, std::move(caption)) {}

// Without an instrument list the names come from scheme 0. The inherited ReadFromEditor turns the
// row back into a program by adding the minimum.
TMidiParamEditorLayout CMidiInstrumentParam::GetEditorLayout() const {
  const CMidi* midi = GetMidi();
  const CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
  const int scheme = list ? list->GetNamingScheme() : 0;
  TMidiParamEditorLayout layout;
  layout.kind = TMidiParamEditorLayout::kCombo;
  for (int32_t program = GetMin(); program <= GetMax(); ++program)
    layout.items.push_back(GetInstrumentName(program, scheme));
  layout.selection = GetValue() - GetMin();
  return layout;
}

// A program change is tested first so that its own program wins; other channel events give the
// program of their instrument, and without one the value stays.
void CMidiInstrumentParam::Reload() {
  if (auto* change = dynamic_cast<CMidiProgramChange*>(GetEvent())) {
    Load(change->GetProgram());
  } else if (CMidiEvent* event = GetEvent() ? GetEvent()->AsChannelEvent() : nullptr) {
    if (const CMidiInstrument* instrument = event->GetInstrument()) Load(instrument->GetProgram());
  }
}

// --- Key

CMidiPitchParam::CMidiPitchParam(int32_t key, CMidiTrackEvent* event, int32_t column,
                                 std::string caption)
    : CMidiNumericBoundParam(key, 0, 127, event, column, std::move(caption)) {}

// The list runs from high to low: row 0 is key 127, and key 60 sits at row 127 - 60 = 67.
// ReadFromEditor mirrors this, so the two must change together.
TMidiParamEditorLayout CMidiPitchParam::GetEditorLayout() const {
  TMidiParamEditorLayout layout;
  layout.kind = TMidiParamEditorLayout::kCombo;
  for (int32_t key = GetMax(); key >= GetMin(); --key) layout.items.push_back(FormatPitchName(key));
  layout.selection = 127 - GetValue();
  return layout;
}

// Undoes the reversed order: row 67 gives key 60, where the inherited version would give 67.
bool CMidiPitchParam::ReadFromEditor(const IMidiParamEditor& editor) {
  if (!editor.IsCombo()) return SetText(editor.GetText());
  SetValue(127 - editor.GetSelection());
  return true;
}

void CMidiPitchParam::Reload() {
  if (auto* note = dynamic_cast<CMidiNote*>(GetEvent())) Load(note->GetKey());
}

// --- Key signature and tonality

namespace {
// Null for a null event as well as for an event of another class, so one test covers both.
const CMidiMetaKeySignature* ParamKeySignatureOf(const CMidiTrackEvent* event) {
  return dynamic_cast<const CMidiMetaKeySignature*>(event);
}
}  // namespace

// Flats are negative and sharps positive; an event that is no key signature starts at 0, shown as
// "C".
CMidiKeySignatureParam::CMidiKeySignatureParam(CMidiTrackEvent* event, int32_t column,
                                               std::string caption)
    : CMidiNumericBoundParam(
          ParamKeySignatureOf(event) ? ParamKeySignatureOf(event)->GetSharpsFlats() : 0, -7, 7,
          event, column, std::move(caption)) {}

std::string CMidiKeySignatureParam::GetText() const {
  const int32_t value = GetValue();
  if (value < 0) return nv::FormatPrintf("%d b", -value);
  if (value > 0) return nv::FormatPrintf("%d #", value);
  return "C";
}

// The rows go from seven flats through "C" to seven sharps, so the row is the value plus 7: -3 is
// row 4, "3 b", and 0 is row 7.
TMidiParamEditorLayout CMidiKeySignatureParam::GetEditorLayout() const {
  TMidiParamEditorLayout layout;
  layout.kind = TMidiParamEditorLayout::kCombo;
  for (int flats = 7; flats >= 1; --flats) layout.items.push_back(nv::FormatPrintf("%d b", flats));
  layout.items.push_back("C");
  for (int sharps = 1; sharps <= 7; ++sharps)
    layout.items.push_back(nv::FormatPrintf("%d #", sharps));
  layout.selection = GetValue() + 7;
  return layout;
}

// Takes off the 7 that GetEditorLayout added: row 4 gives -3.
bool CMidiKeySignatureParam::ReadFromEditor(const IMidiParamEditor& editor) {
  if (!editor.IsCombo()) return SetText(editor.GetText());
  SetValue(editor.GetSelection() - 7);
  return true;
}

void CMidiKeySignatureParam::Reload() {
  if (const auto* key = ParamKeySignatureOf(GetEvent())) Load(key->GetSharpsFlats());
}

CMidiTonalityParam::CMidiTonalityParam(CMidiTrackEvent* event, int32_t column, std::string caption)
    : CMidiNumericBoundParam(
          ParamKeySignatureOf(event) ? ParamKeySignatureOf(event)->GetTonality() : 0, 0, 1, event,
          column, std::move(caption)) {}

std::string CMidiTonalityParam::GetText() const {
  return nv::LoadResString(GetValue() != 0 ? IDS_MINOR : IDS_MAJOR);
}

TMidiParamEditorLayout CMidiTonalityParam::GetEditorLayout() const {
  TMidiParamEditorLayout layout;
  layout.kind = TMidiParamEditorLayout::kCombo;
  // Major must come first: the inherited ReadFromEditor takes the row as the value, and GetText
  // reads 0 as major.
  layout.items = {nv::LoadResString(IDS_MAJOR), nv::LoadResString(IDS_MINOR)};
  layout.selection = GetValue();
  return layout;
}

void CMidiTonalityParam::Reload() {
  if (const auto* key = ParamKeySignatureOf(GetEvent())) Load(key->GetTonality());
}

// --- Time signature

namespace {
// Numerator and denominator of a time-signature event; 4/4 without one.
std::pair<int32_t, int32_t> ParamMetrumOf(const CMidiTrackEvent* event) {
  // GetValues fills four values at once; clocks and thirtySeconds only receive theirs and are
  // dropped.
  int32_t numerator = 4, denominator = 4, clocks = 24, thirtySeconds = 8;
  if (const auto* signature = dynamic_cast<const CMidiTimeSignature*>(event))
    signature->GetValues(numerator, denominator, clocks, thirtySeconds);
  return {numerator, denominator};
}
}  // namespace

CMidiMetrumNumerator::CMidiMetrumNumerator(CMidiTrackEvent* event, int32_t column,
                                           std::string caption)
    : CMidiNumericBoundParam(ParamMetrumOf(event).first, 1, 32, event, column, std::move(caption)) {
}

TMidiParamEditorLayout CMidiMetrumNumerator::GetEditorLayout() const {
  TMidiParamEditorLayout layout;
  layout.kind = TMidiParamEditorLayout::kCombo;
  for (int32_t n = GetMin(); n <= GetMax(); ++n) layout.items.push_back(std::to_string(n));
  // Numerators begin at 1, so 6 sits at row 5; the inherited ReadFromEditor adds the 1 back.
  layout.selection = GetValue() - GetMin();
  return layout;
}

// The class is tested first because ParamMetrumOf answers 4/4 for other events, which would
// overwrite the value.
void CMidiMetrumNumerator::Reload() {
  if (dynamic_cast<const CMidiTimeSignature*>(GetEvent())) Load(ParamMetrumOf(GetEvent()).first);
}

CMidiMetrumDenominator::CMidiMetrumDenominator(CMidiTrackEvent* event, int32_t column,
                                               std::string caption)
    : CMidiNumericBoundParam(ParamMetrumOf(event).second, 1, 64, event, column,
                             std::move(caption)) {}

// Lists the powers of two from 1 to 64 in rows 0 to 6. The selection is set only on an exact
// match, as 8 at row 3; another value keeps the layout's default selection.
TMidiParamEditorLayout CMidiMetrumDenominator::GetEditorLayout() const {
  TMidiParamEditorLayout layout;
  layout.kind = TMidiParamEditorLayout::kCombo;
  for (int32_t d = 1; d <= GetMax(); d *= 2) {
    if (d == GetValue()) layout.selection = static_cast<int>(layout.items.size());
    layout.items.push_back(std::to_string(d));
  }
  return layout;
}

// The row is the exponent: row 3 gives 1 << 3 = 8. The clamp keeps the shift defined and its
// result positive in 32 bits before SetValue limits it to 64.
bool CMidiMetrumDenominator::ReadFromEditor(const IMidiParamEditor& editor) {
  if (!editor.IsCombo()) return SetText(editor.GetText());
  const int selection = std::clamp(editor.GetSelection(), 0, 30);
  SetValue(1 << selection);
  return true;
}

void CMidiMetrumDenominator::Reload() {
  if (dynamic_cast<const CMidiTimeSignature*>(GetEvent())) Load(ParamMetrumOf(GetEvent()).second);
}

// ---------------------------------------------------------------------------
// Times and durations

CMidiTimeParam::CMidiTimeParam(CMidiTrackEvent* event, int32_t column, std::string caption)
    : CMidiNumericParam(event ? event->GetAbsoluteTick() : 0, event, column, std::move(caption)) {}

bool CMidiTimeParam::InTicks() const {
  const CMidi* midi = GetMidi();
  return midi && midi->IsTimeInTicks();
}

// No sign is offered, since SetValue does not go below 0; the colon has a use only in the
// bar:beat:tick form.
std::string CMidiTimeParam::GetAllowedChars() const {
  return InTicks() ? "0123456789" : "0123456789:";
}

std::string CMidiTimeParam::GetText() const {
  const CMidi* midi = GetMidi();
  return midi ? midi->FormatTime(GetValue()) : std::string();
}

// Bars and beats count from 1, ticks from 0. Missing fields keep their defaults, so "3" means
// 3:1:0 and empty text passes as 1:1:0.
bool CMidiTimeParam::IsValidText(const std::string& text) const {
  if (InTicks()) return CMidiNumericParam::IsValidText(text);
  int bar = 1, beat = 1, tick = 0;
  ParamReadColonFields(text, bar, beat, tick);
  return bar >= 1 && beat >= 1 && tick >= 0;
}

// The text counts bars and beats from 1 but BarBeatTickToTicks from 0, so "3:2:10" is passed as 2,
// 1, 10. The validity test must come first, or negative indexes could reach the conversion.
// Without a CMidi nothing can be converted and the call fails.
bool CMidiTimeParam::SetText(const std::string& text) {
  const CMidi* midi = GetMidi();
  if (!midi) return false;
  if (InTicks()) return CMidiNumericParam::SetText(text);
  if (!IsValidText(text)) return false;
  int bar = 1, beat = 1, tick = 0;
  ParamReadColonFields(text, bar, beat, tick);
  SetValue(midi->BarBeatTickToTicks(bar - 1, beat - 1, tick));
  return true;
}

void CMidiTimeParam::SetValue(int32_t value) {
  CMidiNumericParam::SetValue(std::max(0, value));
}

// An event answers with two times; only a notated setting of 1 loads GetAbsoluteTick, the one the
// constructor starts from.
void CMidiTimeParam::Reload() {
  if (GetEvent())
    Load(GetNotated() == 1 ? GetEvent()->GetAbsoluteTick() : GetEvent()->GetAbsoluteTime());
}

namespace {
const CMidiSystem* ParamBarOf(const CMidiTrackEvent* event) {
  const CMidiMeasure* measure = event ? event->GetMeasure() : nullptr;
  return measure ? measure->GetSystem() : nullptr;
}
int32_t ParamTotalDurationOf(const CMidiTrackEvent* event, bool notated) {
  const auto* note = dynamic_cast<const CMidiNote*>(event);
  return note ? note->GetTotalDuration(notated) : 0;
}
}  // namespace

CMidiDurationParam::CMidiDurationParam(CMidiTrackEvent* note, int32_t column, std::string caption)
    : CMidiTimeParam(note, column, std::move(caption)) {
  // The base constructor has stored the event's start tick as the value; for a note the length of
  // the tie chain replaces it here.
  if (dynamic_cast<const CMidiNote*>(note)) Load(ParamTotalDurationOf(note, true));
}

// The event's own bar does the conversion, so an event outside a bar gives empty text. The parts
// are amounts, not positions, and so may be 0; ticks are padded to four digits, as in "1:0:0240".
std::string CMidiDurationParam::GetText() const {
  const CMidiSystem* bar = ParamBarOf(GetEvent());
  if (!bar) return {};
  if (InTicks()) return std::to_string(GetValue());
  int32_t bars = 0, beats = 0, ticks = 0;
  bar->DurationToBarBeatTick(GetValue(), bars, beats, ticks);
  return nv::FormatPrintf("%d:%d:%04d", bars, beats, ticks);
}

// Unlike a position, a length may have 0 bars and 0 beats, so the lower limits are 0, not 1.
bool CMidiDurationParam::IsValidText(const std::string& text) const {
  if (InTicks()) return CMidiNumericParam::IsValidText(text);
  int bars = 1, beats = 1, ticks = 0;
  ParamReadColonFields(text, bars, beats, ticks);
  return bars >= 0 && beats >= 0 && ticks >= 0;
}

// Bars and beats go over unchanged, without the subtraction that positions need: "1:2:0" is one
// bar and two beats. An event outside a bar is refused even when times are in ticks.
bool CMidiDurationParam::SetText(const std::string& text) {
  const CMidiSystem* bar = ParamBarOf(GetEvent());
  if (!bar) return false;
  if (InTicks()) return CMidiNumericParam::SetText(text);
  if (!IsValidText(text)) return false;
  int bars = 1, beats = 1, ticks = 0;
  ParamReadColonFields(text, bars, beats, ticks);
  SetValue(bar->BarBeatTickToDuration(bars, beats, ticks));
  return true;
}

// The test for a note keeps the value of another event from being set to 0.
void CMidiDurationParam::Reload() {
  if (dynamic_cast<const CMidiNote*>(GetEvent()))
    Load(ParamTotalDurationOf(GetEvent(), GetNotated() == 1));
}

// ---------------------------------------------------------------------------
// Text and data

CMidiStringParam::CMidiStringParam(std::string text, CMidiTrackEvent* event, int32_t column,
                                   std::string caption, int32_t maxLength)
    : CMidiParam(event, column, std::move(caption)),
      m_text(std::move(text)),
      m_loadedText(m_text),
      m_maxLength(maxLength) {}

// A negative m_maxLength means no limit. Longer text is cut, not refused: with a limit of 4,
// "piano" becomes "pian". The limit counts bytes.
bool CMidiStringParam::SetText(const std::string& text) {
  m_text = text;
  if (m_maxLength >= 0 && m_text.size() > static_cast<size_t>(m_maxLength))
    m_text.resize(static_cast<size_t>(m_maxLength));
  return true;
}

TMidiParamEditorLayout CMidiStringParam::GetEditorLayout() const {
  TMidiParamEditorLayout layout;
  layout.kind = TMidiParamEditorLayout::kEdit;
  return layout;
}

// Free text has no rows to map, so a combo is refused and the text stays.
bool CMidiStringParam::ReadFromEditor(const IMidiParamEditor& editor) {
  if (editor.IsCombo()) return false;
  return SetText(editor.GetText());
}

// The baseline is copied from m_text after SetText, so text that was cut to the limit does not
// differ from it.
void CMidiStringParam::Reload() {
  if (!GetEvent()) return;
  SetText(GetEvent()->GetColumnText(GetColumn(), GetNotated() == 1));
  m_loadedText = m_text;
}

// m_loadedBytes copies the member, because the parameter has been moved from by then; this needs
// m_bytes to be declared before m_loadedBytes.
CMidiHexDataParam::CMidiHexDataParam(std::vector<uint8_t> bytes, CMidiTrackEvent* event,
                                     int32_t column, std::string caption, int32_t maxLength)
    : CMidiParam(event, column, std::move(caption)),
      m_bytes(std::move(bytes)),
      m_loadedBytes(m_bytes),
      m_maxLength(maxLength) {}

std::string CMidiHexDataParam::GetText() const {
  return FormatHexBytes(m_bytes);
}

// Checks single characters only, not their grouping into bytes; empty text passes and stands for
// no bytes.
bool CMidiHexDataParam::IsValidText(const std::string& text) const {
  const std::string allowed = GetAllowedChars();
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return allowed.find(c) != std::string::npos; });
}

// The check comes before the clearing, so refused text leaves the bytes intact. Tokens between
// blanks give one byte each: "F0 7 41" becomes F0, 07, 41.
bool CMidiHexDataParam::SetText(const std::string& text) {
  if (!IsValidText(text)) return false;
  m_bytes.clear();
  std::istringstream tokens(text);
  for (std::string token; tokens >> token;)
    m_bytes.push_back(static_cast<uint8_t>(std::strtoul(token.c_str(), nullptr, 16) & 0xFF));
  return true;
}

bool CMidiHexDataParam::ReadFromEditor(const IMidiParamEditor& editor) {
  if (editor.IsCombo()) return false;
  return SetText(editor.GetText());
}

// Copying the baseline after the parse makes both byte lists agree.
void CMidiHexDataParam::Reload() {
  if (!GetEvent()) return;
  SetText(GetEvent()->GetColumnText(GetColumn(), GetNotated() == 1));
  m_loadedBytes = m_bytes;
}
