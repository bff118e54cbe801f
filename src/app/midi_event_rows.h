#pragma once
// The rows of the event list without a window: which events of a track are
// rows under the kind filter, where a time or an event is among them, the
// note-on/note-off partner a selection takes along, the text the rows copy
// as, the marks a selection makes, and the edits the list makes of events:
// a new event of a chosen kind, and the values of an edited row applied.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMidi;
class CMidiMeasure;
class CMidiParam;
class CMidiTrack;
class CMidiTrackEvent;
class COperationManager;
class IMidiParamEditor;
class IMidiScoreWriteBack;

// The bits of the kind filter; a row is shown when its kind's bit is set.
namespace nv::midi_row_filter {
inline constexpr uint16_t kNoteOn = 0x0001;
inline constexpr uint16_t kNoteOff = 0x0002;
inline constexpr uint16_t kControl = 0x0004;
inline constexpr uint16_t kMeta = 0x0008;
inline constexpr uint16_t kSysEx = 0x0010;
inline constexpr uint16_t kProgram = 0x0020;
inline constexpr uint16_t kKeyPressure = 0x0040;
inline constexpr uint16_t kChannelPressure = 0x0080;
inline constexpr uint16_t kPitchBend = 0x0100;
inline constexpr uint16_t kOther = 0x0200;
// The kinds behind the one "Control" box.
inline constexpr uint16_t kControlGroup = 0x01E4;
// Every kind but note off.
inline constexpr uint16_t kDefault = 0x7FFD;
}  // namespace nv::midi_row_filter

// The filter bit of a status (channel bits ignored), ANDed with the filter.
uint16_t MidiRowFilterBit(uint32_t status, uint16_t filter);

class CMidiEventRows {
 public:
  CMidiTrack* GetTrack() const { return m_pTrack; }
  void SetTrack(CMidiTrack* track) { m_pTrack = track; }
  int32_t GetValueMode() const { return m_valueMode; }
  void SetValueMode(int32_t mode) { m_valueMode = mode; }
  uint16_t GetFilter() const { return m_filter; }
  void SetFilter(uint16_t filter) { m_filter = filter; }

  // The track's events in measure and list order that the value mode
  // writes, that do not continue a tie from the bar before and whose kind
  // the filter shows. Empty without a track.
  void Refill();
  const std::vector<CMidiTrackEvent*>& GetRows() const { return m_rows; }
  int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
  // Null outside the rows.
  CMidiTrackEvent* GetEvent(int32_t row) const;
  // The row of the event, searched alternately below and above the start
  // row; -1 when absent.
  int32_t FindRow(const CMidiTrackEvent* event, int32_t startRow) const;
  // The time a row is sorted by: the notated tick in the notated mode, else
  // the sounding one.
  int32_t RowTime(int32_t row) const;
  // The row a scroll to the tick puts on top: the first row at or after it;
  // the last row for a tick after every row or below -1; -1 without rows.
  int32_t RowForTime(int32_t tick) const;
  // Note on and note off both shown: a selection takes partners along.
  bool ShowsNotePartners() const;

 private:
  CMidiTrack* m_pTrack = nullptr;
  int32_t m_valueMode = 1;
  uint16_t m_filter = nv::midi_row_filter::kDefault;
  std::vector<CMidiTrackEvent*> m_rows;
};

// A note's partner is the note-off of its tie chain's last piece; a
// note-off's is the first note of its owner's chain. Null for other events.
CMidiTrackEvent* MidiRowPartner(CMidiTrackEvent* event);

// The marks of the selected rows: the whole model unmarked, then every
// event marked, a note with every note of its tie chain (from the note it
// was generated from).
void MarkMidiRowEvents(CMidi& midi, const std::vector<CMidiTrackEvent*>& events);

// The rows as text: the six captions separated by tabs, then per event its
// ten columns (notated values, empty where the event has none) separated by
// tabs; every line ends in CR LF.
std::string MidiRowsCopyText(const std::vector<std::string>& captions,
                             const std::vector<CMidiTrackEvent*>& events);

// The kinds the new-event dialog offers: the filter, without note off and
// system exclusive when the model has a score, and only meta events on a
// master track of a score or of a file of format 1 or 2.
struct TMidiNewEventMask {
  uint16_t mask = 0;
  bool scorePresent = false;
  bool masterTrack = false;
};
TMidiNewEventMask MidiNewEventMask(const CMidiTrack& track, uint16_t filter);

// The write-back of edited MIDI into the score twin (the standard one
// until another is set; with null the score is left alone).
void SetMidiScoreWriteBack(IMidiScoreWriteBack* writeBack);
IMidiScoreWriteBack* GetMidiScoreWriteBack();
// The installed write-back on the measures, as part of the open step;
// false when it refused notes that cannot be notated (the caller cancels).
bool WriteMidiMeasuresToScore(COperationManager& manager, std::vector<CMidiMeasure*>& measures);
// The measures a row's event touches: a note's tie chain (in the order the
// changed measures are written), else the event's own measure.
std::vector<CMidiMeasure*> RowEventMeasures(CMidiTrackEvent* event);

// A new event of the kind (a status; the subtype is the controller or the
// meta type) at the caret event's time (0 without one), as one step
// "Insert midi event", which also holds an instrument made for it. Null
// when nothing was made (kind 0, end of track, system exclusive, a time
// signature the bar already has) or without a document.
CMidiTrackEvent* InsertNewMidiEvent(CMidiTrack& track, CMidiTrackEvent* caret, uint32_t kind,
                                    int32_t subType);

// A note of a model with a score: an edit of it is written back into the
// score (ApplyMidiEventEdits), never applied to the note alone.
bool IsScoreLinkedRow(CMidiTrackEvent& event);

// The edited values of one event applied (each param read from its editor
// first, where it has one). A note of a model with a score is changed
// outside the history, then written back into the score as one step "Move
// note pitch/time"; other events change through the document's step.
// Answers whether anything changed.
bool ApplyMidiEventEdits(CMidiTrackEvent& event,
                         const std::vector<std::unique_ptr<CMidiParam>>& params,
                         const std::vector<IMidiParamEditor*>& editors);
