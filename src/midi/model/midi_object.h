#pragma once
// Base of every MIDI model object: the link to its score twin, a persistent
// object id (-1 = none) and the selection and range-mark flags of the MIDI
// views.
#include <cstdint>

#include "model/sync_objects.h"

class CMidiObject : public CMidiSyncObject {
 public:
  CMidiObject() = default;
  explicit CMidiObject(int32_t id) : m_id(id) {}

  int32_t GetId() const { return m_id; }
  void SetId(int32_t id) { m_id = id; }
  // Whether the object was generated from a score object and is linked to it.
  bool HasScoreTwin() const { return GetScorePartner() != nullptr; }

  virtual bool IsSelected() const { return m_selected != 0; }
  virtual void Select() { m_selected = 1; }
  virtual void Deselect() { m_selected = 0; }
  virtual bool IsMarked() const { return m_rangeMark != 0; }
  virtual void Mark() { m_rangeMark = 1; }
  virtual void Unmark() { m_rangeMark = 0; }
  virtual bool IsMarkSaved() const { return m_savedMark != 0; }
  virtual void SetMarkSaved(uint8_t value) { m_savedMark = value; }
  virtual bool SaveMark() {
    SetMarkSaved(IsMarked() ? 1 : 0);
    return IsMarkSaved();
  }

 private:
  // The flags first, in the tail of the base's flag word; the id after them.
  uint8_t m_selected = 0;
  uint8_t m_rangeMark = 0;
  uint8_t m_savedMark = 0;
  int32_t m_id = -1;
};
