/*
 * Writes a MIDI model as plain text from the top down: a header line, the ports whose volume
 * differs from the default, the instruments, then each part with its bars first and its tracks
 * after them. DumpMidiModel drives the helpers, which read the model and append to the one stream
 * passed along. Objects are named by id and not by address, and instruments are sorted by id, so
 * the text does not depend on where objects lie in memory.
 */
#include "midi/model/midi_model_dump.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"

namespace {

// Wraps a pointer so that streaming it prints "#12" for an object with id 12 and "-" for null.
// Callers can thus print optional links, such as a track's end, without testing them first.
struct Id {
  const CMidiObject* object;
};
std::ostream& operator<<(std::ostream& out, Id id) {
  if (id.object)
    out << '#' << id.object->GetId();
  else
    out << '-';
  return out;
}

// The object's own selection and mark flags, when set.
void DumpFlags(const CMidiObject& object, std::ostream& out) {
  // The qualified calls read the flag stored on this very object. A plain call could reach an
  // override such as CMidiNote::IsSelected, which answers for related notes too, and the dump
  // would no longer show which one carries the flag.
  if (object.CMidiObject::IsSelected()) out << " selected";
  if (object.CMidiObject::IsMarked()) out << " marked";
  if (object.CMidiObject::IsMarkSaved()) out << " saved";
}

void DumpRange(const CMidiRangeSelectionObject& object, std::ostream& out) {
  // One end other than -1 is enough to print both, so a half-set range shows up as "3..-1".
  if (object.GetRangeStart() != -1 || object.GetRangeEnd() != -1)
    out << " range=" << object.GetRangeStart() << ".." << object.GetRangeEnd();
}

void DumpUses(const char* label, const CMidiTrack::UseTable& uses, std::ostream& out) {
  if (uses.empty()) return;
  // Rows are sorted by instrument id, then count, so the line does not depend on the iteration
  // order of the table, whose keys are pointers.
  std::vector<std::pair<int32_t, int32_t>> rows;
  for (const auto& [instrument, count] : uses) rows.emplace_back(instrument->GetId(), count);
  std::sort(rows.begin(), rows.end());
  out << "    " << label;
  for (const auto& [id, count] : rows) out << " #" << id << '=' << count;
  out << '\n';
}

void DumpEvent(const CMidiTrackEvent& event, std::ostream& out) {
  out << "      ";
  if (dynamic_cast<const CMidiDurationEndEvent*>(&event))
    out << "end";
  else
    out << "event " << Id{&event};
  // std::hex stays in force on the stream until changed, so std::dec must follow at once;
  // otherwise a time of 480 would print as 1e0.
  out << " status=0x" << std::hex << event.GetStatus() << std::dec;
  if (event.GetSubType() != 0) out << " sub=" << event.GetSubType();
  out << " time=" << event.GetTime() << '/' << event.GetNotatedTime();
  event.DumpValues(out);
  DumpFlags(event, out);
  out << '\n';
}

void DumpTrack(const CMidiTrack& track, std::ostream& out) {
  out << "  track " << Id{&track} << " index=" << track.GetTrackIndex()
      << " global=" << track.GetGlobalIndex() << " master=" << (track.IsMaster() ? 1 : 0)
      << " editable=" << (track.IsEditable() ? 1 : 0) << " name=\"" << track.GetName()
      << "\" end=" << Id{track.GetEndOfTrack()};
  DumpFlags(track, out);
  DumpRange(track, out);
  out << '\n';
  DumpUses("uses", track.GetUses(), out);
  DumpUses("note uses", track.GetNoteUses(), out);
  for (const CMidiMeasure* measure = track.GetFirstMeasure(); measure;
       measure = measure->GetNextMeasure()) {
    out << "    measure " << Id{measure} << " bar=" << Id{measure->GetSystem()}
        << " start=" << measure->GetStart();
    if (measure->IsRepeatLast()) out << " repeat-last";
    DumpFlags(*measure, out);
    DumpRange(*measure, out);
    out << '\n';
    for (const CMidiTrackEvent* event : measure->GetEvents()) DumpEvent(*event, out);
  }
}

void DumpPart(const CMidiPart& part, std::ostream& out) {
  out << "part " << Id{&part} << " index=" << part.GetPartIndex()
      << " first-global=" << part.GetFirstGlobalTrackIndex() << " name=\"" << part.GetName()
      << "\" drum-track=" << Id{part.GetAutoDrumTrack()};
  DumpFlags(part, out);
  DumpRange(part, out);
  out << '\n';
  for (const CMidiSystem* bar = part.GetFirstSystem(); bar; bar = bar->GetNextSystem()) {
    // The time field joins four values: a 4/4 bar with 24 clocks and 8 thirty-seconds prints
    // "time=4/4/24/8".
    out << "  bar " << Id{bar} << " index=" << bar->GetBarIndex() << " start=" << bar->GetStart()
        << " time=" << bar->GetNumerator() << '/' << bar->GetDenominator() << '/'
        << bar->GetClocks() << '/' << bar->GetThirtySeconds() << " count=" << bar->GetBarCount()
        << " nominal=" << (bar->IsNominalLength() ? 1 : 0) << " slots=";
    // An empty slot still takes its place in the list as "-", as in "#5,-,#9", so a position in
    // the text equals the slot index.
    for (int32_t i = 0; i < bar->GetSlotCount(); ++i)
      out << (i ? "," : "") << Id{bar->GetMeasureAt(i)};
    DumpFlags(*bar, out);
    out << '\n';
  }
  for (int32_t i = 0; i < part.GetTrackCount(); ++i) DumpTrack(*part.GetTrack(i), out);
}

// The instruments in id order (the list's own order follows the channel
// assignment).
void DumpInstruments(const CMidiInstrumentList& list, std::ostream& out) {
  std::vector<const CMidiInstrument*> instruments;
  for (const auto& instrument : list.GetInstruments()) instruments.push_back(instrument.get());
  std::sort(instruments.begin(), instruments.end(),
            [](const auto* a, const auto* b) { return a->GetId() < b->GetId(); });
  for (const CMidiInstrument* i : instruments) {
    // int{} makes the program print as a number even if its type is a character type. A "!" after
    // pan or volume tells an explicit value from one that merely has the same number.
    out << "instrument " << Id{i} << " channel=" << i->GetChannel() << " port=" << i->GetPort()
        << " program=" << int{i->GetOwnProgram()} << " transposition=" << i->GetOwnTransposition()
        << " drum=" << (i->IsOwnDrum() ? 1 : 0) << " lock=" << (i->IsLocked() ? 1 : 0)
        << " pan=" << i->GetPan() << (i->HasExplicitPan() ? "!" : "")
        << " volume=" << i->GetVolume() << (i->HasExplicitVolume() ? "!" : "")
        << " mute=" << (i->IsMuteSet() ? 1 : 0) << " uses=" << i->GetUseCount() << '/'
        << i->GetNoteCount() << " name=\"" << i->GetOwnName() << '"';
    if (i == list.GetSolo()) out << " solo";
    out << '\n';
  }
}

}  // namespace

void DumpMidiModel(const CMidi& midi, std::ostream& out) {
  out << "midi division=" << midi.GetDivision() << " format=" << midi.GetFileFormat()
      << " transposition=" << midi.GetTransposition() << " snap=" << midi.GetSnapCommand() << '/'
      << midi.GetSnapTicks() << " current=" << midi.GetCurrentTime()
      << " play-range=" << midi.GetPlayRangeFirstBar() << ".." << midi.GetPlayRangeLastBar()
      << " whole=" << (midi.IsWholePiece() ? 1 : 0) << " loop=" << (midi.IsLooping() ? 1 : 0);
  if (const CMidiTempo* tempo = midi.GetDefaultTempo())
    out << " tempo=" << tempo->GetMicroseconds();
  DumpFlags(midi, out);
  DumpRange(midi, out);
  out << '\n';
  // A port gets a line as soon as one side differs from the default, and that line then shows both
  // sides.
  for (int port = 0; port < CMidi::kPortCount; ++port)
    if (midi.GetPortVolumeLeft(port) != kDefaultPortVolume ||
        midi.GetPortVolumeRight(port) != kDefaultPortVolume)
      out << "port " << port << " volume=" << midi.GetPortVolumeLeft(port) << '/'
          << midi.GetPortVolumeRight(port) << '\n';
  if (const CMidiInstrumentList* list = midi.GetInstrumentList()) DumpInstruments(*list, out);
  for (int32_t i = 0; i < midi.GetPartCount(); ++i) DumpPart(*midi.GetPart(i), out);
}
