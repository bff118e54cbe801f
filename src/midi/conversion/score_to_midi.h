#pragma once
// The MIDI model derived from the score: the whole model built from a score
// (one MIDI part per score part, one track per normal staff, one MIDI bar
// per bar, one MIDI measure per staff and bar), and the MIDI event made,
// refreshed or removed for each notation chunk. Every generated object is
// linked to the score object it comes from, so that a later edit of a chunk
// updates exactly its own events. How a symbol is performed is not decided
// here: chunks report their values through their interfaces.
#include <cstdint>
#include <string>

class CMeasure;
class CChunk;
class CMeasureChunk;
class CMidi;
class CMidiControlEvent;
class CMidiLyricText;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiSyncObject;
class CMidiSystem;
class CMidiTempo;
class CMidiTrack;
class CMidiTrackEvent;
class CNoteChunk;
class CPart;
class CScore;
class CStaff;
class CSystem;
class CVerticalEventChunk;
class IControlChange;
class ITempoChange;

// --- The whole model
// Replaces every part of the model with those the score gives; false for a
// score without parts, a part without system manager or a refused measure.
bool BuildMidiFromScore(CScore& score, CMidi& midi);
// The same; a failure leaves the model without parts.
bool BuildMidiFromScoreOrClear(CScore& score, CMidi& midi);
bool FillMidiPartFromScorePart(CPart& part, CMidiPart& midiPart);
bool FillMidiTrackFromStaff(CStaff& staff, CMidiTrack& track);
bool FillMidiMeasureFromScore(CMeasure& measure, CMidiMeasure& midiMeasure);
// Time signature, multi-rest count and nominal-length flag of the bar.
void SetupMidiSystemFromScore(CSystem& bar, CMidiSystem& midiBar);
// The key signature in effect at the score measure (sharps +, flats -).
void SyncMidiKeySignature(CMeasure& measure, CMidiMeasure& midiMeasure);

// --- Incremental creation after the score inserted an object
CMidiPart* CreateMidiPartForScorePart(CPart& part, CMidi& midi);
CMidiSystem* CreateMidiSystemForScoreSystem(CSystem& bar, CMidiPart& midiPart);
CMidiTrack* CreateMidiTrackForStaff(CStaff& staff, CMidiPart& midiPart);
CMidiMeasure* CreateMidiMeasureForScoreMeasure(CMeasure& measure, CMidiSystem& midiBar);

// --- Per chunk
// Dispatches on the chunk's tag; answers the event made or refreshed (null
// for chunks that make none or several).
CMidiTrackEvent* CreateMidiEventForChunk(CChunk& chunk, CMidiMeasure& measure,
                                         CMidiSyncObject* existing);
// Makes one event again from its score twin; nothing while generation is
// off or when the event has no twin or no measure.
void RefreshMidiEventFromScore(CMidiTrackEvent& event);
// Every control event of the source leaves its measure (deleted when asked).
void RemoveControlEvents(IControlChange& source, bool deleteIt);

CMidiTempo* SyncTempoEvent(ITempoChange& chunk, CMidiMeasure& measure, CMidiTempo* existing);
// One control event per controller event of the source: an existing one
// is refreshed; otherwise the source's events are reused in order, the
// missing ones made and the surplus ones deleted.
void SyncControlEvents(IControlChange& source, CMidiMeasure& measure, CMidiControlEvent* existing);
// Null for a missing head or measure; the note given while generation is
// off.
CMidiNote* SyncNoteEvent(CNoteChunk* head, CMidiMeasure* measure, CMidiNote* existing);
// The verse's lyric as text ("_" empty; the separator follows unless it is
// '-' or '_'); an empty record deletes the existing event and gives null.
CMidiLyricText* SyncLyricEvent(CVerticalEventChunk& event, int32_t verse, CMidiMeasure& measure,
                               CMidiLyricText* existing);

// --- Ties
void LinkTiedMidiNotes(CNoteChunk& first, CNoteChunk& second);
void UnlinkPreviousTiedMidiNote(CNoteChunk& head);

// --- Timing
// Whether a note ending at `endTime` of measure A runs on into one starting
// at `startTime` of measure B: the same measure and time, or B following A
// in its track with the end at A's end or later and the start at 0.
bool AreNotesContiguous(int32_t endTime, const CMidiMeasure* a, int32_t startTime,
                        const CMidiMeasure* b);
bool AreMidiNotesContiguous(const CMidiNote* note, const CMidiNote* next);
// A start and a length clamped to the bar: what overruns the bar is cut at
// the bar line; a start at or past the bar end lasts 0 at the bar end.
void ClampToBar(int32_t barLength, int32_t& start, int32_t& length);
// The text a lyric record gives its MIDI event.
std::string LyricEventText(const std::string& syllable, char separator);
