/*
 * Holds the logic behind the playback console: port lists, volume, transposition, tempo, position
 * and the transport buttons. Settings go to the MIDI model and, where needed, on to the port table
 * or the running player, while queries read them back for display. A missing model gives neutral
 * values instead of an error. Queries only look for an existing player, whereas setting the tempo
 * or position and restoring defaults ask for one to be made. The drag flag links scrolling with
 * position reports.
 */
#include "midi/playback/console_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "midi/model/midi.h"
#include "midi/model/midi_meta_events.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_score_player.h"
#include "midi/playback/timer_binding.h"
#include "midi/viewmodels/console_kit_rules.h"
#include "platform/string_table.h"

namespace {
constexpr uint32_t kAllDevicesString = 24658;
constexpr uint16_t kCapsVolume = 0x0001;
constexpr uint16_t kCapsLeftRightVolume = 0x0002;
constexpr int kPositionPageBeats = 8;

// Devices that mix their own output level: synthesizers and up.
bool CanSetVolume(const TMidiOutPort& port) {
  return port.caps.wTechnology >= 2 &&
         (port.caps.dwSupport & (kCapsVolume | kCapsLeftRightVolume)) != 0;
}
}  // namespace

std::vector<TPortItem> MakePortItems(const CMidiPortManager& ports, uint32_t mask, PortLabel label,
                                     bool addAll) {
  std::vector<TPortItem> items;
  int inMask = 0;
  for (const TMidiOutPort& port : ports.GetOutPorts()) inMask += port.IsInMask(mask) ? 1 : 0;
  // An entry for all devices is added only when there is more than one to choose from. Its value
  // -1 is the port number that UpdatePortVolume and SetPortVolume take as all ports.
  if (addAll && inMask > 1) {
    std::string all = nv::LoadResString(kAllDevicesString);
    items.push_back({all.empty() ? "All devices" : all, -1});
  }
  for (const TMidiOutPort& port : ports.GetOutPorts()) {
    if (!port.IsInMask(mask)) continue;
    const int index = port.GetPortIndex();
    // Longer device names are cut to 63 characters by snprintf.
    char text[64];
    switch (label) {
      case PortLabel::kNumber: std::snprintf(text, sizeof text, "%d", index); break;
      // Port 0 is shown as A, port 1 as B.
      case PortLabel::kLetter: std::snprintf(text, sizeof text, "%c", 'A' + index); break;
      case PortLabel::kDeviceName:
        std::snprintf(text, sizeof text, "%s", port.caps.name.c_str());
        break;
    }
    items.push_back({text, index});
  }
  return items;
}

TTransportVariants TransportVariantsOf(const CMidi& midi) {
  TTransportVariants v;
  v.playing = midi.IsPlaying();
  const bool paused = midi.IsPaused();
  v.armed = midi.IsRecording() || midi.HasRecordTarget();
  v.stop = v.playing || paused ? 1 : 0;
  // Playing takes precedence over paused: 2 while playing, 1 while paused, 0 when stopped.
  v.play = v.playing ? 2 : paused ? 1 : 0;
  v.record = v.armed ? 1 : 0;
  return v;
}

// With make false no player is created. The result is null without a model, without a player, or
// when the player is of another type.
CMidiPlayer* CConsoleModel::Player(bool make) const {
  if (!m_pMidi) return nullptr;
  IMidiPlayer* player = make ? m_pMidi->GetPlayer(false) : m_pMidi->FindPlayer();
  return dynamic_cast<CMidiPlayer*>(player);
}

// For -1 the model's volumes are also copied into the port table, and the loudest side of the
// ports in the output mask decides the result. For a single port the louder of its two sides
// counts and the table stays as it is.
double CConsoleModel::UpdatePortVolume(int port) {
  if (!m_pMidi) return 0;
  int value = 0;
  if (port == -1) {
    if (!m_pPorts) return 0;
    for (const TMidiOutPort& entry : m_pPorts->GetOutPorts()) {
      if (!entry.IsInMask(m_pPorts->GetOutputMask())) continue;
      const int index = entry.GetPortIndex();
      TMidiOutPort* table = m_pPorts->FindOutPort(index);
      table->volumeLeft = m_pMidi->GetPortVolumeLeft(index);
      table->volumeRight = m_pMidi->GetPortVolumeRight(index);
      value = std::max({value, table->volumeLeft, table->volumeRight});
    }
  } else {
    value = std::max(m_pMidi->GetPortVolumeLeft(port), m_pMidi->GetPortVolumeRight(port));
  }
  return PortVolumePercent(value);
}

void CConsoleModel::SetPortVolume(int port, int percent) {
  if (!m_pMidi) return;
  percent = std::clamp(percent, 0, 100);
  const int value = PortVolumeFromPercent(percent);
  // The model is set even when the port has no table entry; the device is only addressed when its
  // entry says it can set a volume.
  auto apply = [&](int index) {
    m_pMidi->SetPortVolumeLeft(value, index);
    m_pMidi->SetPortVolumeRight(value, index);
    TMidiOutPort* table = m_pPorts ? m_pPorts->FindOutPort(index) : nullptr;
    if (!table) return;
    table->volumeLeft = table->volumeRight = value;
    if (CanSetVolume(*table)) SendPortVolume(*table);
  };
  if (port != -1) {
    apply(port);
    TmrMidiMessage(ConsoleVolumeWord(port, percent), 0);
    return;
  }
  if (!m_pPorts) return;
  for (const TMidiOutPort& entry : m_pPorts->GetOutPorts())
    if (entry.IsInMask(m_pPorts->GetOutputMask())) apply(entry.GetPortIndex());
}

int CConsoleModel::SetTransposition(int halftones) {
  if (!m_pMidi) return 0;
  m_pMidi->SetTransposition(halftones);
  // Read back from the model, so the message and the caller get the value it actually holds.
  const int value = m_pMidi->GetTransposition();
  TmrMidiMessage(ConsoleTranspositionWord(value), 0);
  return value;
}

double CConsoleModel::GetModelTempo() const {
  if (!m_pMidi) return 120;
  if (CMidiPlayer* player = Player(false); player && player->GetTempo() > 0)
    return 60'000'000.0 / player->GetTempo();
  if (const CMidiTempo* tempo = m_pMidi->GetDefaultTempo()) return tempo->GetBpm();
  return 120;
}

// Returns the limited value even when there is no player to take it, so the display can show what
// was accepted.
int CConsoleModel::SetTempo(int bpm) {
  bpm = std::clamp(bpm, kConsoleTempoMin, kConsoleTempoMax);
  if (CMidiPlayer* player = Player(true)) player->SetTempoOverride(bpm);
  return bpm;
}

int CConsoleModel::GetRangeStart() const {
  return m_pMidi ? m_pMidi->GetPlayRangeStart() : 0;
}
int CConsoleModel::GetRangeEnd() const {
  return m_pMidi ? m_pMidi->GetPlayRangeEnd() : 0;
}

int CConsoleModel::GetPosition() const {
  if (CMidiPlayer* player = Player(false)) return std::max(player->GetPosition(), 0);
  return std::max(GetRangeStart(), 0);
}

std::string CConsoleModel::FormatPosition(int tick) const {
  int32_t bar = 0, beat = 0, rest = 0;
  if (m_pMidi) m_pMidi->TicksToBarBeatTick(tick, bar, beat, rest);
  // Bars and beats count from zero in the model and from one on display; without a model the
  // result is bar 1, beat 1.
  return FormatBarBeat(bar + 1, beat + 1);
}

// Answers the new tick, or -1 when the position does not change. While the thumb is dragged only
// the flag is set; the player is moved once the thumb is released, using trackPosition. Arrow
// steps are one quarter and pages eight.
int CConsoleModel::OnPositionScroll(int code, int position, int current, int trackPosition) {
  if (!m_pMidi) return -1;
  if (code == nv::kScrollThumbTrack) {
    m_dragging = true;
    return -1;
  }
  const int beat = m_pMidi->GetDivision();
  if (code == nv::kScrollThumbPosition) position = trackPosition;
  bool handled = false;
  const int tick = StepBarValue(current, code, position, beat, kPositionPageBeats * beat,
                                std::max(GetRangeStart(), 0), std::max(GetRangeEnd(), 0), &handled);
  if (!handled) return -1;
  if (code == nv::kScrollThumbPosition) m_dragging = false;
  if (CMidiPlayer* player = Player(true)) player->SetPosition(tick);
  return tick;
}

int CConsoleModel::OnPositionReport() {
  // The gate is told whether a drag is going on; when it refuses the report, -1 tells the caller
  // to leave the display alone.
  if (!m_gate.Accept(m_dragging)) return -1;
  CMidiPlayer* player = Player(false);
  return player ? std::max(player->GetPosition(), 0) : -1;
}

void CConsoleModel::OnDefault() {
  if (!m_pMidi) return;
  // Remembered before Pause changes it. Channels are allocated and the player reset while playback
  // is paused, and it resumes only if it was running before.
  const bool playing = m_pMidi->IsPlaying();
  m_pMidi->Pause();
  if (m_pPorts) {
    CMidiModelPortDocument document(*m_pMidi);
    m_pPorts->AllocateChannels(document);
  }
  if (CMidiPlayer* player = Player(true)) player->ResetDefaults();
  if (playing) m_pMidi->Play();
}
