#include "midi/model/midi_file_writer.h"

#include <algorithm>
#include <memory>

#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_iterators.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_text_events.h"
#include "midi/model/midi_track.h"
#include "platform/file_io.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace st = nv::midi_status;
namespace mt = nv::meta_type;

namespace {

constexpr size_t kSmfHeaderBytes = 14;
constexpr size_t kChunkHeaderBytes = 8;
// "RIFF", size, "RMID", "data", size.
constexpr size_t kRiffHeaderBytes = 20;

bool IsEndOfTrackMeta(const CMidiTrackEvent& event) {
  return event.GetStatus() == st::kMeta && event.GetSubType() == mt::kEndOfTrack;
}

void WriteId(CMidiByteWriter& out, const char* id) {
  out.WriteBytes(reinterpret_cast<const uint8_t*>(id), 4);
}

void PatchId(CMidiByteWriter& out, size_t offset, const char* id) {
  out.PatchBytes(offset, reinterpret_cast<const uint8_t*>(id), 4);
}

}  // namespace

std::vector<CMidiTrack*> CMidiFileWriter::FileTracks(const CMidi& midi) {
  std::vector<CMidiTrack*> tracks;
  if (CMidiTrack* master = midi.GetMasterTrack()) tracks.push_back(master);
  for (int32_t p = 0; p < midi.GetPartCount(); ++p) {
    const CMidiPart* part = midi.GetPart(p);
    for (int32_t t = 0; t < part->GetTrackCount(); ++t) {
      CMidiTrack* track = part->GetTrack(t);
      if (track == midi.GetMasterTrack()) continue;
      if (track->IsMaster() && part->GetTrackCount() > 1) continue;
      tracks.push_back(track);
    }
  }
  return tracks;
}

bool CMidiFileWriter::Build(bool forNotation, bool riff, std::string* error) {
  m_out.Clear();
  m_forNotation = forNotation;
  m_timeKind = forNotation ? 1 : 0;
  m_chunkCount = 0;
  if (m_midi.GetDivision() > kMaxDivision) {
    if (error)
      *error = nv::FormatPercentArgs(
          nv::LoadResString(IDS_MIDI_DIVISION_TOO_LARGE),
          {std::to_string(m_midi.GetDivision()), std::to_string(kMaxDivision)});
    return false;
  }
  if (riff) m_out.WriteBytes(std::vector<uint8_t>(kRiffHeaderBytes, 0));
  const size_t headerOffset = m_out.GetSize();
  m_out.WriteBytes(std::vector<uint8_t>(kSmfHeaderBytes, 0));

  // For notation programs the events go out in their notated order; the
  // measures take their sounding order back afterwards.
  if (forNotation) m_midi.SortAllEvents(1);
  const std::vector<CMidiTrack*> tracks = FileTracks(m_midi);
  const int32_t format = m_midi.GetFileFormat() == 0 ? 0 : 1;
  if (format == 0) {
    WriteFormat0(tracks);
  } else {
    for (CMidiTrack* track : tracks) WriteTrack(track);
  }
  if (forNotation) m_midi.SortAllEvents(0);
  WriteHeader(headerOffset, format, m_chunkCount);

  if (riff) {
    const size_t dataSize = m_out.GetSize() - kRiffHeaderBytes;
    // A chunk of odd size is followed by a pad byte.
    if (dataSize % 2 == 1) m_out.WriteByte(0);
    PatchId(m_out, 0, "RIFF");
    m_out.PatchLE32(4, static_cast<uint32_t>(m_out.GetSize() - 8));
    PatchId(m_out, 8, "RMID");
    PatchId(m_out, 12, "data");
    m_out.PatchLE32(16, static_cast<uint32_t>(dataSize));
  }
  return true;
}

bool CMidiFileWriter::Save(bool forNotation, const std::string& path, bool riff,
                           std::string* error) {
  if (!Build(forNotation, riff, error)) return false;
  return nv::WriteFileAtomically(path, m_out.GetBytes().data(), m_out.GetSize(), error);
}

void CMidiFileWriter::BeginChunk() {
  m_chunk = TChunk();
  m_chunk.offset = m_out.GetSize();
  WriteId(m_out, "MTrk");
  m_out.WriteBE32(0);
}

void CMidiFileWriter::EndChunk(std::vector<TPending*> pendingLists, int32_t rangeEnd) {
  // The end of track comes last, once: at its own time, or later when
  // events follow it. Notes still sounding (a range that ends inside a tie)
  // end with the range, before it.
  int32_t end = std::max(m_chunk.lastTime, m_chunk.endTime);
  for (const TPending* pending : pendingLists)
    if (!pending->empty()) end = std::max(end, rangeEnd);
  for (TPending* pending : pendingLists) EndPendingNotes(*pending, end);
  const CMidiMetaEOT endOfTrack(0);
  m_out.WriteVarLen(static_cast<uint32_t>(end - m_chunk.lastTime));
  endOfTrack.Write(m_out, m_forNotation);
  m_chunk.lastTime = end;
  m_out.PatchBE32(m_chunk.offset + 4,
                  static_cast<uint32_t>(m_out.GetSize() - m_chunk.offset - kChunkHeaderBytes));
  ++m_chunkCount;
}

void CMidiFileWriter::WriteTrack(CMidiTrack* track) {
  BeginChunk();
  TPending pending;
  CMidiPart* part = track->GetPart();
  const std::unique_ptr<TPlayOrder> order = part->BuildPlayOrder();
  CMidiTrackIterator it(true, track, order.get(), false);
  it.SeekTo(m_timeKind, -1);
  while (it.Step()) WriteStep(it.GetPosition(), it.GetTime(m_timeKind), it.GetBarBefore(), pending);
  EndChunk({&pending}, order ? order->TotalPlayLength() : part->GetEndTime());
}

void CMidiFileWriter::WriteFormat0(const std::vector<CMidiTrack*>& tracks) {
  BeginChunk();
  std::vector<TPending> pending(static_cast<size_t>(std::max(m_midi.GetPartCount(), 1)));
  CMidiFlatIterator it(true, tracks, true);
  it.SeekTo(m_timeKind, -1);
  while (it.Step()) {
    const CMidiTrackIterator* front = it.GetFront();
    const auto part =
        static_cast<size_t>(std::max(front->GetTrack()->GetPart()->GetPartIndex(), 0));
    WriteStep(it.GetPosition(), it.GetTime(m_timeKind), front->GetBarBefore(),
              pending[std::min(part, pending.size() - 1)]);
  }
  std::vector<TPending*> lists;
  for (TPending& list : pending) lists.push_back(&list);
  int32_t rangeEnd = 0;
  for (int32_t p = 0; p < m_midi.GetPartCount(); ++p) {
    const TPlayOrder* order = it.GetPlayOrder(p);
    rangeEnd =
        std::max(rangeEnd, order ? order->TotalPlayLength() : m_midi.GetPart(p)->GetEndTime());
  }
  EndChunk(lists, rangeEnd);
}

void CMidiFileWriter::WriteStep(const TPlayEventRef& position, int32_t time,
                                const CMidiSystem* barBefore, TPending& pending) {
  CMidiTrackEvent* event = position.event;
  // A bar marker: the play order jumps here, and the notes sounding across
  // the jump end at it.
  if (!event) {
    EndPendingNotes(pending, time);
    return;
  }
  // For notation programs the notes a note group generated stay out
  // (ShouldWrite): the file keeps the written notes, not their rendering.
  if (!event->ShouldWrite(m_forNotation)) return;
  if (IsEndOfTrackMeta(*event)) {
    m_chunk.endTime = std::max(m_chunk.endTime, time);
    return;
  }
  if (auto* note = dynamic_cast<CMidiNote*>(event); note && note->GetStatus() == st::kNoteOn) {
    // A piece that continues a tie sounds on from the piece before it,
    // unless the play order jumped in between: then it strikes anew.
    if (const CMidiNote* from = note->GetTiePrev()) {
      const CMidiMeasure* measure = from->GetMeasure();
      if (measure && (measure == note->GetMeasure() || measure->GetSystem() == barBefore)) return;
    }
    pending.push_back(note->GetTieHead());
  } else if (auto* end = dynamic_cast<CMidiDurationEndEvent*>(event)) {
    if (auto* owner = dynamic_cast<CMidiNote*>(end->GetOwner())) {
      CMidiNote* head = owner->GetTieHead();
      pending.erase(std::remove(pending.begin(), pending.end(), head), pending.end());
    }
  }
  WriteEvent(*event, time);
}

void CMidiFileWriter::EndPendingNotes(TPending& pending, int32_t time) {
  for (CMidiNote* head : pending)
    if (const CMidiDurationEndEvent* end = head->GetChainEndEvent()) WriteEvent(*end, time);
  pending.clear();
}

void CMidiFileWriter::WriteEvent(const CMidiTrackEvent& event, int32_t time) {
  if (!event.ShouldWrite(m_forNotation)) return;
  m_out.WriteVarLen(static_cast<uint32_t>(std::max(time - m_chunk.lastTime, 0)));
  const size_t start = m_out.GetSize();
  const auto* name = dynamic_cast<const CMidiInstrumentNameText*>(&event);
  const CMidiInstrument* instrument = name ? name->GetInstrument() : nullptr;
  if (instrument && instrument->GetChannel() == m_chunk.channel) {
    // A channel prefix of the instrument's channel is in effect already: the
    // name needs none of its own.
    name->CMidiMetaText::Write(m_out, m_forNotation);
  } else {
    event.Write(m_out, m_forNotation);
    if (instrument) m_chunk.channel = instrument->GetChannel();
  }
  // A 14-bit controller sends its MSB only; its LSB follows at the same
  // time, so that a reader joins the two into the value the model holds.
  if (const auto* control = dynamic_cast<const CMidiControlEvent*>(&event);
      control && control->Is14Bit() && (control->GetValue() & 0x7F) != 0) {
    const uint32_t lsb = control->GetMessage(2);
    m_out.WriteVarLen(0);
    for (int shift = 0; shift < 24; shift += 8) m_out.WriteByte(static_cast<uint8_t>(lsb >> shift));
  }
  const std::vector<uint8_t>& bytes = m_out.GetBytes();
  if (start < bytes.size()) {
    const uint8_t status = bytes[start];
    if (status >= 0x80 && status < 0xF0) m_chunk.channel = -1;
    if (const auto* number = dynamic_cast<const CMidiMetaNumber*>(&event);
        number && number->GetMetaType() == mt::kChannelPrefix)
      m_chunk.channel = static_cast<int32_t>(number->GetValue());
  }
  m_chunk.lastTime = std::max(m_chunk.lastTime, time);
}

void CMidiFileWriter::WriteHeader(size_t offset, int32_t format, int32_t chunks) {
  PatchId(m_out, offset, "MThd");
  m_out.PatchBE32(offset + 4, 6);
  m_out.PatchBE16(offset + 8, static_cast<uint16_t>(format));
  m_out.PatchBE16(offset + 10, static_cast<uint16_t>(chunks));
  m_out.PatchBE16(offset + 12, static_cast<uint16_t>(m_midi.GetDivision()));
}
