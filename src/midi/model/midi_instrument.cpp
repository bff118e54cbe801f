#include "midi/model/midi_instrument.h"

#include "model/score_document.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

void CMidiInstrument::SetPan(int32_t value) {
  m_pan = value;
  m_panExplicit = 1;
}

void CMidiInstrument::SetVolume(int32_t value) {
  m_volume = value;
  m_volumeExplicit = 1;
}

void CMidiInstrument::ReadFromChannelSlot(uint8_t program, int32_t pan, int32_t volume,
                                          int32_t transposition) {
  m_currentProgram = program;
  m_pan = pan;
  m_volume = volume;
  m_transposition = transposition == 0 ? 100 : transposition;
}

CMidiInstrument* CMidiInstrumentList::CreateInstrument() {
  const int32_t id = m_pDocument ? static_cast<int32_t>(m_pDocument->GetIdCounter().NewId()) : -1;
  m_instruments.push_back(std::make_unique<CMidiInstrument>(id, this));
  return m_instruments.back().get();
}

CMidiInstrument* CMidiInstrumentList::GetPercussionInstrument() {
  if (!m_pPercussion) {
    m_pPercussion = CreateInstrument();
    m_pPercussion->SetName(nv::LoadResString(IDS_PERCUSSION));
    m_pPercussion->SetDrum(true);
    m_pPercussion->SetProgram(0);
    m_pPercussion->SetOwnTransposition(0);
  }
  return m_pPercussion;
}

CMidiInstrument* CMidiInstrumentList::FindById(int32_t id) const {
  for (const auto& instrument : m_instruments)
    if (instrument->GetId() == id) return instrument.get();
  return nullptr;
}
