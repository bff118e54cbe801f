#pragma once
// Creating events: an unattached event of the class that a status (and for
// meta events the meta type) names, with the class's default values (undo
// atoms re-create deleted events through it), and the low-level insertion
// into a measure on which the model's insertions rest.
#include <cstdint>

class CMidiMeasure;
class CMidiMetaEOT;
class CMidiMetaKeySignature;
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
// "Insert midi event" steps for an end of track and a key signature.
CMidiMetaEOT* InsertEndOfTrack(COperationManager& manager, CMidiMeasure* measure, int32_t tick);
CMidiMetaKeySignature* InsertMidiKeySignature(COperationManager& manager, CMidiMeasure* measure,
                                              int32_t tick, int32_t key, int32_t tonality);
