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
  virtual void SetMarkSaved(uint8_t value) { m_savedMark = value != 0 ? 1 : 0; }
  virtual bool SaveMark() {
    SetMarkSaved(IsMarked() ? 1 : 0);
    return IsMarkSaved();
  }

 private:
  uint8_t m_selected : 1 = 0;
  uint8_t m_rangeMark : 1 = 0;
  uint8_t m_savedMark : 1 = 0;

 protected:
  // The small fields of the event classes (CMidiTrackEvent, CMidiEvent)
  // are kept here: their bits share the byte of the flags above, and with
  // the base's partner flag they fill the four bytes before the id.
  // Declared in those classes they would come after the id and pointers and
  // add eight bytes of padding to every event, of which a file read makes
  // millions.
  // Whether the event stands in its measure's list.
  uint8_t m_listed : 1 = 0;
  // Whether the event's instrument counts it as a note use.
  uint8_t m_countedAsNote : 1 = 0;
  // A note's score voice plus one: 0 for none, up to 7.
  uint8_t m_noteVoice : 3 = 0;
  // An event's status byte without channel (0x80..0xFF).
  uint8_t m_status = 0;
  // The kinds of rare links (nv::midi_links) an event may have.
  uint8_t m_links = 0;

 private:
  int32_t m_id = -1;
};
