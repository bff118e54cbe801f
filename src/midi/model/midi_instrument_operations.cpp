/*
 * Copies an instrument's settings into a plain value, writes them back, and builds on that the
 * operations that change the program of an instrument, delete one or insert one. Each operation
 * looks its target up by object id whenever it executes, so it still finds an instrument that was
 * deleted and made anew under the same id. Deletion and insertion are each other's inverse and
 * pass the settings between them. An Execute that returns false has left the list as it was.
 */
#include "midi/model/midi_instrument_operations.h"

#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"

// Of and ApplyTo must cover the same fields: a setting missing from either one is lost when a
// deletion is undone.
TMidiInstrumentSettings TMidiInstrumentSettings::Of(const CMidiInstrument& instrument) {
  TMidiInstrumentSettings settings;
  settings.program = instrument.GetOwnProgram();
  settings.port = instrument.GetPort();
  settings.channel = instrument.GetChannel();
  settings.drum = instrument.IsOwnDrum();
  settings.lock = instrument.IsLocked();
  settings.transposition = instrument.GetOwnTransposition();
  settings.pan = instrument.GetPan();
  settings.volume = instrument.GetVolume();
  settings.panExplicit = instrument.HasExplicitPan();
  settings.volumeExplicit = instrument.HasExplicitVolume();
  settings.mute = instrument.IsMuteSet();
  settings.name = instrument.GetOwnName();
  return settings;
}

void TMidiInstrumentSettings::ApplyTo(CMidiInstrument& instrument) const {
  // The cast keeps the low eight bits: the default 255 passes unchanged, and -1 would arrive as
  // 255 too.
  instrument.SetProgram(static_cast<uint8_t>(program));
  instrument.SetPort(port);
  instrument.SetChannel(channel);
  instrument.SetDrum(drum);
  instrument.SetLocked(lock);
  instrument.SetOwnTransposition(transposition);
  instrument.RestoreMix(pan, volume, panExplicit, volumeExplicit);
  instrument.SetMuteFlag(mute);
  instrument.SetName(name);
}

COpMidiInstrumentBase::COpMidiInstrumentBase(CMidi* midi, ObjectId id) {
  SetDepth(0);
  SetMidi(midi);
  m_targetIds[0] = id;
}

// Both pointers are fetched anew on each call. Id 0 gives true with a null instrument, so a caller
// that needs one must test GetInstrument() as well.
bool COpMidiInstrumentBase::Resolve() {
  m_pInstrument = nullptr;
  m_pList = GetMidi() ? GetMidi()->GetInstrumentList() : nullptr;
  if (!m_pList) return false;
  if (m_targetIds[0] == 0) return true;
  m_pInstrument = m_pList->FindById(static_cast<int32_t>(m_targetIds[0]));
  return m_pInstrument != nullptr;
}

// ---------------------------------------------------------------------------

COpMidiInstrumentChg::COpMidiInstrumentChg(CMidiInstrument* instrument, int32_t program)
    : COpMidiInstrumentBase(instrument->GetMidi(), PathId(instrument)),
      m_old(instrument->GetOwnProgram()),
      m_new(program) {}

COpMidiInstrumentChg::COpMidiInstrumentChg(CMidi* midi, ObjectId id, int32_t oldProgram,
                                           int32_t newProgram)
    : COpMidiInstrumentBase(midi, id), m_old(oldProgram), m_new(newProgram) {}

bool COpMidiInstrumentChg::Execute() {
  if (!Resolve() || !GetInstrument()) return false;
  GetInstrument()->SetProgram(static_cast<uint8_t>(m_new));
  return true;
}

// The two programs swap places: the inverse of 5 to 12 is 12 to 5.
std::unique_ptr<COperation> COpMidiInstrumentChg::Invert() {
  return std::unique_ptr<COperation>(
      new COpMidiInstrumentChg(GetMidi(), m_targetIds[0], m_new, m_old));
}

// ---------------------------------------------------------------------------

COpMidiInstrumentDel::COpMidiInstrumentDel(CMidiInstrument* instrument)
    : COpMidiInstrumentBase(instrument->GetMidi(), PathId(instrument)),
      m_settings(TMidiInstrumentSettings::Of(*instrument)) {}

COpMidiInstrumentDel::COpMidiInstrumentDel(CMidi* midi, ObjectId id,
                                           TMidiInstrumentSettings settings)
    : COpMidiInstrumentBase(midi, id), m_settings(std::move(settings)) {}

bool COpMidiInstrumentDel::Execute() {
  // Events point to the instruments they play on: one in use stays.
  if (!Resolve() || !GetInstrument() || GetInstrument()->GetUseCount() > 0) return false;
  // Taken again although the constructor has filled it, since the settings may have changed in
  // between. It must come before the removal, as Invert() builds the insertion from this copy.
  m_settings = TMidiInstrumentSettings::Of(*GetInstrument());
  GetList()->RemoveInstrument(GetInstrument());
  return true;
}

std::unique_ptr<COperation> COpMidiInstrumentDel::Invert() {
  return std::unique_ptr<COperation>(
      new COpMidiInstrumentIns(GetMidi(), static_cast<int32_t>(m_targetIds[0]), m_settings));
}

// ---------------------------------------------------------------------------

COpMidiInstrumentIns::COpMidiInstrumentIns(CMidi* midi, int32_t id,
                                           TMidiInstrumentSettings settings)
    : COpMidiInstrumentBase(midi, static_cast<ObjectId>(id)), m_settings(std::move(settings)) {}

bool COpMidiInstrumentIns::Execute() {
  // The new id is no instrument yet: only the list is looked up.
  const ObjectId id = m_targetIds[0];
  // With id 0 Resolve() stops once it has the list. The real id is put back before any return,
  // because the check for a taken id and Invert() need it.
  m_targetIds[0] = 0;
  const bool found = Resolve();
  m_targetIds[0] = id;
  if (!found || GetList()->FindById(static_cast<int32_t>(id))) return false;
  auto instrument = std::make_unique<CMidiInstrument>(static_cast<int32_t>(id), GetList());
  // The instrument gets its settings before the list takes it over; after the move the local
  // pointer is empty.
  m_settings.ApplyTo(*instrument);
  GetList()->AddInstrument(std::move(instrument));
  return true;
}

std::unique_ptr<COperation> COpMidiInstrumentIns::Invert() {
  return std::unique_ptr<COperation>(
      new COpMidiInstrumentDel(GetMidi(), m_targetIds[0], m_settings));
}
