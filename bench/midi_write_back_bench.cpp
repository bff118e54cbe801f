// Writing a note drag back into a large score: the 2,000-bar score of four
// staves (bench/four_staff_score.h) with its MIDI model, one eighth of the
// middle bar moved by an eighth and back again; each drag rewrites its
// measure from the MIDI and makes the MIDI measure again. Prints the mean
// processor time of one drag with its write-back (target 50 ms). Run it
// on one core, e.g. taskset -c 0.
//   midi_write_back_bench [bars] [drags]
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench_measures.h"
#include "four_staff_score.h"
#include "midi/conversion/midi_score_write_back.h"
#include "midi/conversion/score_midi_services.h"
#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/viewmodels/midi_note_drag.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

// The tests' score document, which answers the MIDI model as well: the
// edits of the drag find their notes through it.
class CMidiBenchDocument : public nv::test::CTestDocument {
 public:
  CMidi* GetMidi() const override { return m_pMidi; }
  void SetMidi(CMidi* midi) { m_pMidi = midi; }

 private:
  CMidi* m_pMidi = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const int bars = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  const int drags = argc > 2 ? std::max(2, std::atoi(argv[2])) : 40;
  constexpr int32_t kEighthTicks = 60;
  constexpr int32_t kNotatedValues = 1;

  CMidiBenchDocument document;
  CNoteChunk* head = bench::BuildFourStaffScore(document, bars);
  CMidi midi;
  midi.AttachDocument(&document);
  document.SetMidi(&midi);
  CScoreMidiServices services(&midi, nullptr);
  document.SetMidiServices(&services);
  midi.SetScore(document.GetScore());
  auto* note = head ? dynamic_cast<CMidiNote*>(head->GetMidiPartner()) : nullptr;
  if (!note) {
    std::fprintf(stderr, "the middle note has no MIDI note\n");
    return 1;
  }
  const int32_t start = note->GetAbsoluteTick();
  const int32_t key = note->GetKey();
  CMidiTrack* track = note->GetTrack();
  const int32_t bar = note->GetMeasure()->GetSystem()->GetBarIndex();

  COperationManager manager(&document, nullptr, &document.GetIdCounter());
  CMidiScoreWriteBack writeBack;
  int64_t headTime = head->GetStem()->GetVe()->GetTime();
  int failed = 0;
  const auto began = nv::bench::TCpuClock::now();
  for (int drag = 0; drag < drags; ++drag) {
    const int32_t to = start + (drag % 2 == 0 ? kEighthTicks : 0);
    manager.Begin(0);
    if (!ApplyNoteDrag(manager, *note, nv::midi_drag::kMove, to, kNotatedValues, &writeBack))
      ++failed;
    manager.End();
    // The write-back makes the MIDI measure again: the dragged note is a
    // new one, found by its key and time.
    note = nullptr;
    if (CMidiMeasure* measure = track->GetMeasure(bar))
      for (CMidiTrackEvent* event : measure->GetEvents())
        if (auto* n = dynamic_cast<CMidiNote*>(event);
            n && n->GetKey() == key && n->GetAbsoluteTick() == to)
          note = n;
    // Written back: the note found is one made from a head that now
    // stands at the other time.
    const auto* now = note ? dynamic_cast<const CNoteChunk*>(note->GetScorePartner()) : nullptr;
    const int64_t time = now && now->GetStem() ? now->GetStem()->GetVe()->GetTime() : -1;
    if (time < 0 || time == headTime) note = nullptr;
    headTime = time;
    if (!note) {
      std::fprintf(stderr, "drag %d: the note (key %d) was not found written back at %d\n", drag,
                   key, to);
      if (CMidiMeasure* measure = track->GetMeasure(bar))
        for (CMidiTrackEvent* event : measure->GetEvents())
          if (auto* n = dynamic_cast<CMidiNote*>(event))
            std::fprintf(stderr, "  key %d at %d\n", n->GetKey(), n->GetAbsoluteTick());
      return 1;
    }
  }
  const double each = nv::bench::Seconds(nv::bench::TCpuClock::now() - began) / drags;
  std::printf(
      "%d bars x 4 staves: one note drag written back %.2f ms (%d drags, %d refused; target 50 "
      "ms)\n",
      bars, each * 1e3, drags, failed);
  document.SetMidiServices(nullptr);
  midi.RemoveAllParts();
  document.SetMidi(nullptr);
  return failed == 0 ? 0 : 1;
}
