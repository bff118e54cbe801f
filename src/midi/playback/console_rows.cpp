/*
 * Builds the list of track and instrument pairs the console shows as rows and carries a row's
 * mute, solo, volume, pan, name and colour changes into the model. Volume and pan changes made
 * during play go straight to the instrument; made while stopped, they go through the operation
 * recorder when there is one, as renames and colours do. Mute and solo change the model first and
 * then, during play, call SendMutes, which reads that state back to decide what each instrument in
 * use is sent.
 */
#include "midi/playback/console_rows.h"

#include <algorithm>
#include <cstdio>

#include "history/operation_manager.h"
#include "history/score_operations.h"
#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/viewmodels/console_kit_rules.h"
#include "midi/viewmodels/console_rules.h"
#include "model/instrument_templates.h"
#include "model/score.h"
#include "model/staff.h"
#include "platform/string_ids.h"

namespace {
constexpr int kRowVolumeController = 7;
constexpr int kRowPanController = 10;
}  // namespace

std::vector<TConsoleRow> CollectConsoleRows(const CMidi& midi) {
  std::vector<TConsoleRow> rows;
  const CMidiInstrumentList* list = midi.GetInstrumentList();
  // Starting at 1 makes the first track with rows get band 0. Tracks without rows leave the loop
  // before the flip, so neighbouring tracks on show differ.
  int band = 1;
  for (int32_t p = 0; p < midi.GetPartCount(); ++p) {
    const CMidiPart* part = midi.GetPart(p);
    for (int32_t t = 0; part && t < part->GetTrackCount(); ++t) {
      CMidiTrack* track = part->GetTrack(t);
      std::vector<CMidiInstrument*> used;
      for (const auto& [instrument, count] : track->GetUses())
        if (count > 0) used.push_back(instrument);
      if (used.empty()) continue;
      if (list) {
        // The list keeps the instrument order: staff instruments first.
        auto orderOf = [list](const CMidiInstrument* instrument) {
          const auto& all = list->GetInstruments();
          // An instrument that is not in the list gets the list's size as its order and so sorts
          // last; the stable sort keeps such instruments in the order the track gave them.
          auto it = std::find_if(all.begin(), all.end(),
                                 [instrument](const auto& own) { return own.get() == instrument; });
          return it - all.begin();
        };
        std::stable_sort(used.begin(), used.end(),
                         [&](auto* a, auto* b) { return orderOf(a) < orderOf(b); });
      }
      band = 1 - band;
      for (CMidiInstrument* instrument : used) rows.push_back({track, instrument, band});
    }
  }
  return rows;
}

std::string ConsoleRowNumber(const CMidi& midi, const CMidiTrack& track) {
  const CMidiPart* part = track.GetPart();
  const int index = part ? part->GetTrackIndex(&track) : 0;
  char text[32];
  // With three parts, track 3 of the second part gives "2:3"; with two parts the same track gives
  // "3".
  if (midi.GetPartCount() >= 3 && part)
    std::snprintf(text, sizeof text, "%d:%d", part->GetPartIndex() + 1, index);
  else
    std::snprintf(text, sizeof text, "%d", index);
  return text;
}

namespace {
template <class Each>
void ForUsedInstruments(CMidi& midi, Each each) {
  if (CMidiInstrumentList* list = midi.GetInstrumentList())
    for (const auto& instrument : list->GetInstruments())
      if (instrument->GetUseCount() > 0) each(*instrument);
}

// A muted instrument has its sounding notes ended before its mute state is sent. With othersSetUp,
// the unmuted instruments other than the row get their setup again, which is needed when a solo
// ends.
void SendMutes(CMidi& midi, CMidiInstrument& row, bool othersSetUp) {
  ForUsedInstruments(midi, [&](CMidiInstrument& instrument) {
    if (instrument.IsMuted()) {
      SendAllNotesOff(instrument);
      instrument.SendMuteState();
    } else if (othersSetUp && &instrument != &row) {
      instrument.SendSetup();
    }
  });
  // The row is left out of the loop's setups and served here once, even when its use count is 0
  // and the loop passed it over.
  if (!row.IsMuted()) row.SendSetup();
}
}  // namespace

void ApplyConsoleMute(CMidi& midi, CMidiInstrument& instrument, bool mute, bool playing) {
  instrument.SetMute(mute);
  CMidiInstrumentList* list = instrument.GetList();
  if (list && list->GetSolo()) {
    // The pointer is kept because the list forgets its solo on the next line, while the loop below
    // still compares against it.
    const CMidiInstrument* solo = list->GetSolo();
    list->SetSolo(nullptr);
    ForUsedInstruments(
        midi, [&](CMidiInstrument& other) { other.SetMuteFlag(!other.SameChannelPort(solo)); });
    // The loop has overwritten the flags of the instruments in use, this row's too, so the
    // requested mute is set a second time.
    instrument.SetMute(mute);
  }
  if (playing) SendMutes(midi, instrument, false);
}

void ApplyConsoleSolo(CMidi& midi, CMidiInstrument& instrument, bool solo, bool playing) {
  instrument.SetSolo(solo);
  if (playing) SendMutes(midi, instrument, !solo);
}

int ApplyConsoleController(COperationManager* recorder, CMidiInstrument& instrument, int controller,
                           int code, int position, bool playing, bool* recorded) {
  if (recorded) *recorded = false;
  const bool volume = controller == kRowVolumeController;
  const int current = volume ? instrument.GetVolume() : instrument.GetPan();
  const int value = StepControllerValue(current, code, position);
  auto set = [&] {
    if (volume)
      instrument.SetVolume(value);
    else
      instrument.SetPan(value);
    instrument.SendSetup();
  };
  // During play the value is set and sent without an undo step, even when a recorder is given, and
  // `recorded` stays false.
  if (playing) {
    set();
    return value;
  }
  const bool commits = code == nv::kScrollLineUp || code == nv::kScrollLineDown ||
                       code == nv::kScrollThumbPosition || code == nv::kScrollEnd;
  if (!commits) return value;
  // Without a recorder the instrument still takes the value and sends it. With one, a volume of
  // 100 is recorded as 12800.
  if (recorder) {
    instrument.ChangeController(*recorder, 0, volume ? kRowVolumeController : kRowPanController,
                                value * 128);
    if (recorded) *recorded = true;
  }
  set();
  return value;
}

bool RenameConsoleTrack(COperationManager& recorder, CMidiTrack& track, const std::string& name) {
  recorder.Begin(IDS_CHANGE_STAFF_NAME);
  const bool renamed = track.Rename(recorder, name);
  recorder.End();
  return renamed;
}

bool ChangeConsoleVoiceColour(CMidi& midi, COperationManager& recorder,
                              const CMidiInstrument& instrument, COLORREF colour) {
  CScore* score = midi.GetScore();
  const CStaff* staff = instrument.GetStaff();
  if (!score || !staff) return false;
  CInstrumentTemplates table = score->GetInstrumentTable();
  const int entry = staff->GetTemplate();
  // The range test comes before the lookup, so a staff with a negative entry never reaches the
  // table. An unchanged colour returns before Begin and leaves no empty undo step.
  if (entry < 0 || entry >= table.GetCount() || table.GetTemplate(entry).color == colour)
    return false;
  table.GetTemplate(entry).color = colour;
  recorder.Begin(IDS_CHANGE_SCORE_VOICES);
  recorder.Add(new COpScoreVoicesChange(score, table));
  recorder.End();
  return true;
}
