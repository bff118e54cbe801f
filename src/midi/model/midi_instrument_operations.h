#pragma once
// The undoable changes of the document's instrument list. Instrument atoms
// address their instrument by its object id alone (path entry 0), in the
// list of the bound model.
#include <cstdint>
#include <string>

#include "midi/model/midi_atom_operation.h"

class CMidiInstrument;
class CMidiInstrumentList;
class COperationManager;

// What an instrument is re-created with: the settings of an insertion, and
// everything a deleted instrument had, so that undoing the deletion loses
// nothing.
struct TMidiInstrumentSettings {
  int32_t program = 255;
  int32_t port = 0;
  int32_t channel = 0;
  bool drum = false;
  bool lock = false;
  int32_t transposition = 100;
  int32_t pan = 64;
  int32_t volume = 100;
  bool panExplicit = false;
  bool volumeExplicit = false;
  bool mute = false;
  std::string name;

  static TMidiInstrumentSettings Of(const CMidiInstrument& instrument);
  void ApplyTo(CMidiInstrument& instrument) const;
};

// An insertion with all the settings given (the five of the public one and
// more).
CMidiInstrument* InsertMidiInstrument(COperationManager& manager, CMidi* midi,
                                      const TMidiInstrumentSettings& settings);

class COpMidiInstrumentBase : public CMidiAtomOperation {
 public:
  // The bound model's list (false without); id 0 resolves to no instrument,
  // any other id must be found.
  bool Resolve();

 protected:
  COpMidiInstrumentBase(CMidi* midi, ObjectId id);
  CMidiInstrumentList* GetList() const { return m_pList; }
  CMidiInstrument* GetInstrument() const { return m_pInstrument; }

 private:
  CMidiInstrumentList* m_pList = nullptr;
  CMidiInstrument* m_pInstrument = nullptr;
};

// The own program of an instrument.
class COpMidiInstrumentChg : public COpMidiInstrumentBase {
 public:
  COpMidiInstrumentChg(CMidiInstrument* instrument, int32_t program);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  COpMidiInstrumentChg(CMidi* midi, ObjectId id, int32_t oldProgram, int32_t newProgram);
  int32_t m_old;
  int32_t m_new;
};

class COpMidiInstrumentDel : public COpMidiInstrumentBase {
 public:
  explicit COpMidiInstrumentDel(CMidiInstrument* instrument);
  COpMidiInstrumentDel(CMidi* midi, ObjectId id, TMidiInstrumentSettings settings);
  // Keeps the instrument's settings for the inverse, then deletes it; an
  // instrument that events still play on is refused.
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  TMidiInstrumentSettings m_settings;
};

class COpMidiInstrumentIns : public COpMidiInstrumentBase {
 public:
  COpMidiInstrumentIns(CMidi* midi, int32_t id, TMidiInstrumentSettings settings);
  // False without a model or list, or when the id is taken.
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  TMidiInstrumentSettings m_settings;
};
