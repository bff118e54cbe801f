#pragma once
// A score document with a MIDI model and an instrument list, for the tests
// of the MIDI model: it records the update codes its MIDI views are sent and
// builds small models (parts of bars, notes with instruments) to work on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "midi/model/midi.h"
#include "midi/model/midi_byte_stream.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_model_dump.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "support/test_document.h"

namespace nv::test {

class CMidiTestDocument : public CTestDocument {
 public:
  // One update sent to the MIDI views: the code and what its hint carried.
  struct Notice {
    int code;
    const void* object;  // the part or track of the hint, null without one
    int32_t objectId;    // the id a remove hint carries, -1 otherwise
  };

  CMidiTestDocument() { m_midi.AttachDocument(this); }

  CMidi* GetMidi() const override { return &m_midi; }
  CMidiInstrumentList* GetMidiInstrumentList() const override { return &m_instruments; }
  void NotifyMidiViews(int code, CHint* hint) override {
    Notice notice{code, nullptr, -1};
    if (auto* h = dynamic_cast<CMidiPartRemoveHint*>(hint))
      notice = {code, h->GetPart(), h->GetPartId()};
    if (auto* h = dynamic_cast<CMidiPartInsertHint*>(hint)) notice.object = h->GetPart();
    if (auto* h = dynamic_cast<CMidiTrackRemoveHint*>(hint))
      notice = {code, h->GetTrack(), h->GetTrackId()};
    if (auto* h = dynamic_cast<CMidiTrackInsertHint*>(hint)) notice.object = h->GetTrack();
    notices.push_back(notice);
  }

  CMidi& midi() { return m_midi; }
  CMidiInstrumentList& instruments() { return m_instruments; }
  COperationManager& manager() { return *GetOperationManager(); }

  // A part at the end with `bars` bars of the time signature (every track
  // gets a measure in each).
  CMidiPart* AddPart(int bars, int numerator = 4, int denominator = 4) {
    CMidiPart* part = m_midi.CreatePart(m_midi.GetPartCount());
    for (int i = 0; i < bars; ++i) part->AppendSystem(true);
    if (CMidiSystem* first = part->GetFirstSystem())
      first->SetTimeSignature(numerator, denominator, 24, 8);
    return part;
  }
  // A track with a measure in every bar of the part, appended.
  CMidiTrack* AddTrack(CMidiPart* part, const std::string& name = "") {
    auto* track = new CMidiTrack(m_midi.NextObjectId(), part, false);
    track->SetName(name);
    part->AppendTrack(track);
    for (CMidiSystem* bar = part->GetFirstSystem(); bar; bar = bar->GetNextSystem())
      track->AppendMeasure(new CMidiMeasure(m_midi.NextObjectId()), bar);
    return track;
  }
  CMidiInstrument* Instrument(int channel, int port = 0) {
    CMidiInstrument* instrument = m_instruments.CreateInstrument();
    instrument->SetChannel(channel);
    instrument->SetPort(port);
    return instrument;
  }
  // A note at an absolute tick of the track, its chain split at bar lines.
  CMidiNote* AddNote(CMidiTrack* track, int32_t tick, int32_t duration, int32_t key = 60,
                     CMidiInstrument* instrument = nullptr) {
    CMidiMeasure* measure = track->FindMeasureAt(tick, false);
    auto* note = new CMidiNote(m_midi.NextObjectId(), key, 64, tick - measure->GetStart(), 0);
    measure->AddEvent(note);
    if (instrument) note->SetInstrument(instrument);
    track->SetNoteDuration(note, duration);
    return note;
  }

  std::string Dump() const {
    std::ostringstream out;
    DumpMidiModel(m_midi, out);
    return out.str();
  }

  std::vector<Notice> notices;

 private:
  mutable CMidiInstrumentList m_instruments{this};
  mutable CMidi m_midi;
};

// Makes the edit one undo step, then undoes and redoes it twice: after each
// undo the model dump is the one from before the edit, after each redo the
// one from after it.
inline void ExpectUndoRedoRestores(CMidiTestDocument& doc, const std::function<void()>& edit) {
  CUndoHistory& history = doc.GetUndoHistory();
  const std::string before = doc.Dump();
  doc.manager().Begin(0);
  edit();
  doc.manager().End();
  const std::string after = doc.Dump();
  ASSERT_NE(after, before) << "the edit changed nothing";
  ASSERT_TRUE(history.CanUndo());
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(doc.Dump(), before) << "undo, round " << round;
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(doc.Dump(), after) << "redo, round " << round;
  }
}

// The bytes an event writes to a file.
inline std::vector<uint8_t> WrittenBytes(const CMidiTrackEvent& event, bool forNotation = false) {
  CMidiByteWriter out;
  event.Write(out, forNotation);
  return out.GetBytes();
}

// The pieces of a note's tie chain from its head: (bar index, time, duration).
struct Piece {
  int32_t bar;
  int32_t time;
  int32_t duration;
  bool operator==(const Piece&) const = default;
};
inline std::vector<Piece> ChainOf(CMidiNote* note) {
  std::vector<Piece> pieces;
  for (CMidiNote* piece = note->GetTieHead(); piece; piece = piece->GetTieNext())
    pieces.push_back({piece->GetMeasure() ? piece->GetMeasure()->GetSystem()->GetBarIndex() : -1,
                      piece->GetTime(), piece->GetDuration()});
  return pieces;
}
inline void PrintTo(const Piece& p, std::ostream* os) {
  *os << "(bar " << p.bar << ", " << p.time << ", " << p.duration << ")";
}

// A whole note as the user sees it: its chain's start, sounding length and
// key.
struct TNoteSpan {
  int32_t start, length, key;
  bool operator==(const TNoteSpan&) const = default;
};
inline void PrintTo(const TNoteSpan& n, std::ostream* os) {
  *os << "[" << n.start << " +" << n.length << " key " << n.key << "]";
}
// The track's notes, each chain once, by start and then key.
inline std::vector<TNoteSpan> NoteSpansOf(const CMidiTrack& track) {
  std::vector<TNoteSpan> notes;
  for (CMidiMeasure* m = track.GetFirstMeasure(); m; m = m->GetNextMeasure())
    for (CMidiTrackEvent* event : m->GetEvents())
      if (auto* note = dynamic_cast<CMidiNote*>(event); note && !note->GetTiePrev())
        notes.push_back({note->GetAbsoluteTime(), note->GetTotalDuration(), note->GetKey()});
  std::sort(notes.begin(), notes.end(), [](const TNoteSpan& a, const TNoteSpan& b) {
    return a.start != b.start ? a.start < b.start : a.key < b.key;
  });
  return notes;
}

}  // namespace nv::test
