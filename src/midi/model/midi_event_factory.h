#pragma once
// Creating events: an unattached event of the class that a status (and for
// meta events the meta type, for system-common events the type byte) names,
// with the class's default values (undo atoms re-create deleted events
// through it), and the low-level insertion into a measure on which the
// model's insertions rest.
#include <cstdint>

class CMidiEvent;
class CMidiInstrument;
class CMidiInstrumentNameText;
class CMidiMeasure;
class CMidiTrackEvent;
class COperationManager;

// Null for a status without event class.
CMidiTrackEvent* CreateMidiEvent(int32_t id, uint32_t status, int32_t subType);

// A new event of the class at a tick of the measure, under a new id: an
// undoable insertion when the manager keeps a history, else at once. The
// track then brings its end of track up to date (not for an end of track).
// Answers the measure's event with the new id.
CMidiTrackEvent* InsertMidiEventInMeasure(COperationManager& manager, CMidiMeasure* measure,
                                          int32_t tick, uint32_t status, int32_t subType);

// The direct applications of the insertion and link atoms, for managers
// without history; each answers whether it could.
bool InsertSysCommonEvent(CMidiMeasure* measure, int32_t id, int32_t tick, uint32_t status,
                          int32_t subType);
bool SetEventInstrument(CMidiEvent* event, CMidiInstrument* instrument);
bool LinkInstrumentNameEvent(CMidiInstrumentNameText* event, CMidiInstrument* instrument);

// Open and close the "Insert midi event" step.
void BeginInsertEventStep(COperationManager& manager);
void EndInsertEventStep(COperationManager& manager);

// The "Insert midi event" step of one kind: a new event of the class at the
// tick, then `setValues` gives it its values undoably; null (after the step
// is closed) when none could be made.
template <class Event, class SetValues>
Event* InsertMidiEventStep(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                           uint32_t status, int32_t subType, SetValues setValues) {
  BeginInsertEventStep(manager);
  auto* event =
      dynamic_cast<Event*>(InsertMidiEventInMeasure(manager, measure, tick, status, subType));
  if (event) setValues(*event);
  EndInsertEventStep(manager);
  return event;
}
