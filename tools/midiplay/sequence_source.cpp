/*
 * Builds the list of timed event words that gets played or rendered, either from a MIDI file or
 * from a small fixed tune, and works out how long it lasts. File events are flattened into records
 * in the order the iterator yields them. Tempo changes travel in the same list as notes, marked by
 * their top byte, and the length calculation depends on that mark and on records being in time
 * order.
 */
#include "sequence_source.h"

#include <algorithm>

#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_iterators.h"
#include "midi/model/midi_note.h"
#include "midi/model/standalone_midi_document.h"

namespace {

constexpr uint32_t kTempoCode = 137;

// Status goes in the lowest byte, then key, then velocity: Note(0x90, 60, 100) gives 0x643C90. The
// top byte stays 0.
uint32_t Note(uint8_t status, uint8_t key, uint8_t velocity) {
  return status | uint32_t{key} << 8 | uint32_t{velocity} << 16;
}

}  // namespace

bool LoadPlaySequence(const std::string& path, TPlaySequence& sequence, std::string* message) {
  if (path.empty()) {
    sequence = BuiltInSequence();
    return true;
  }
  CStandaloneMidiDocument document;
  CMidiFileReader reader(path);
  if (!reader.Read(document.Midi())) {
    if (message) *message = reader.DescribeError();
    return false;
  }
  if (message) *message = reader.DescribeWarning();
  // Resets the tempo to the default 500'000, so a file's own tempo arrives only through its tempo
  // words.
  sequence = TPlaySequence();
  sequence.division = document.Midi().GetDivision();
  CMidiFlatIterator it(true, document.Midi(), true);
  it.SeekTo(0, -1);
  while (it.Step()) {
    const CMidiTrackEvent* event = it.GetPosition().event;
    if (!event) continue;
    // A tied piece sounds on from the piece before it.
    if (const auto* note = dynamic_cast<const CMidiNote*>(event); note && note->GetTiePrev())
      continue;
    // Selectors count from 1, and a zero word adds no record.
    for (int32_t selector = 1; selector <= event->GetMessageCount(); ++selector)
      if (const uint32_t word = event->GetMessage(selector))
        sequence.records.push_back({it.GetCurrentTime(), word});
  }
  return true;
}

TPlaySequence BuiltInSequence() {
  TPlaySequence sequence;
  auto& records = sequence.records;
  records.push_back({0, 0xC0 | uint32_t{0} << 8});  // piano
  // Bar 1 at 120 beats a minute: four quarters up the C major chord.
  const uint8_t melody[] = {60, 64, 67, 72};
  for (int i = 0; i < 4; ++i) {
    records.push_back({i * 120, Note(0x90, melody[i], 100)});
    records.push_back({i * 120 + 110, Note(0x80, melody[i], 0)});
  }
  // Bar 2 twice as fast: a held chord over four kick drums.
  records.push_back({480, kTempoCode << 24 | 250'000});
  for (uint8_t key : {48, 55, 64}) records.push_back({480, Note(0x90, key, 90)});
  for (int i = 0; i < 4; ++i) {
    records.push_back({480 + i * 120, Note(0x99, 36, 110)});
    records.push_back({480 + i * 120 + 60, Note(0x89, 36, 0)});
  }
  for (uint8_t key : {48, 55, 64}) records.push_back({960, Note(0x80, key, 0)});
  // Stable, so the tempo word at tick 480 stays ahead of the notes that start there.
  std::stable_sort(records.begin(), records.end(),
                   [](const TPlayRecord& a, const TPlayRecord& b) { return a.time < b.time; });
  return sequence;
}

// The built-in sequence gives 480 * 500'000 / 120 + 480 * 250'000 / 120 = 3'000'000; no records
// give 0.
int64_t SequenceLengthUs(const TPlaySequence& sequence) {
  // Whole stretches of one tempo at a time, so that no rounding adds up.
  int64_t us = 0;
  int64_t stretchStart = 0;
  int64_t tempo = sequence.tempo;
  int64_t last = 0;
  for (const TPlayRecord& record : sequence.records) {
    last = record.time;
    if (record.word >> 24 != kTempoCode) continue;
    us += (record.time - stretchStart) * tempo / sequence.division;
    stretchStart = record.time;
    tempo = record.word & 0xFFFFFF;
  }
  return us + (last - stretchStart) * tempo / sequence.division;
}
