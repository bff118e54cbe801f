#pragma once
// A document that holds nothing but a MIDI model, its instrument list and the
// id counter they draw from: for the programs that read and write MIDI files
// without the application (the developer tools, benchmarks, fuzzing). It has
// no score, no views and no undo history.
#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"
#include "model/score_document.h"
#include "options/properties_owner.h"

class CStandaloneMidiDocument : public IScoreDocument {
 public:
  CStandaloneMidiDocument() { m_midi.AttachDocument(this); }

  CScore* GetScore() const override { return nullptr; }
  CMidi* GetMidi() const override { return &m_midi; }
  CMidiInstrumentList* GetMidiInstrumentList() const override { return &m_instruments; }
  IMidiServices* GetMidiServices() const override { return nullptr; }
  TObjectIdCounter& GetIdCounter() override { return m_idCounter; }
  IPropertiesOwner& GetOptions() override { return m_options; }
  void SetModifiedFlag(bool) override {}

  CMidi& Midi() { return m_midi; }

 private:
  TObjectIdCounter m_idCounter;
  IPropertiesOwner m_options;
  mutable CMidiInstrumentList m_instruments{this};
  // The model uses the list: declared after it, it is destroyed first.
  mutable CMidi m_midi;
};
