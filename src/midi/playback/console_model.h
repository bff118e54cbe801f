#pragma once
// The playback console's dealings with the MIDI model, the port table and
// the player, without widgets: the general volume of a port (or of all),
// the general transposition, the tempo override, the play position with its
// bar and beat, the transport buttons' image variants, the port list and
// Default.
#include <cstdint>
#include <string>
#include <vector>

#include "midi/viewmodels/console_rules.h"

class CMidi;
class CMidiPlayer;
class CMidiPortManager;

// One entry of a port list: its label and the port index it stands for
// (-1: all ports).
struct TPortItem {
  std::string label;
  int port = 0;
};

enum class PortLabel { kNumber = 0, kLetter = 1, kDeviceName = 2 };

// "All devices" first when asked and the mask holds more than one port;
// then every port of the table that is in the mask.
std::vector<TPortItem> MakePortItems(const CMidiPortManager& ports, uint32_t mask, PortLabel label,
                                     bool addAll);

// The images the transport buttons show.
struct TTransportVariants {
  int stop = 0;    // 1 while playing or paused
  int play = 0;    // 2 playing, 1 paused
  int record = 0;  // 1 while armed
  bool armed = false;
  bool playing = false;
};
TTransportVariants TransportVariantsOf(const CMidi& midi);

class CConsoleModel {
 public:
  CConsoleModel(CMidi* midi, CMidiPortManager* ports) : m_pMidi(midi), m_pPorts(ports) {}
  void SetMidi(CMidi* midi) { m_pMidi = midi; }
  CMidi* GetMidi() const { return m_pMidi; }

  // --- General volume; port -1 stands for every port of the output mask.
  // The louder side of the port (of all ports, after copying the model's
  // values into the port table) in percent.
  double UpdatePortVolume(int port);
  // Both sides of the port (or of all) become p percent, in the model and
  // the port table; a device that can set its volume is told; one port
  // also gets the console's volume word at once.
  void SetPortVolume(int port, int percent);

  // --- Transposition: the model's (clamped) value, sent at once.
  int SetTransposition(int halftones);

  // --- Tempo in beats per minute: the player's when there is one, else the
  // model's default tempo's.
  double GetModelTempo() const;
  // The player (made on demand) plays at the tempo; the tempo shown.
  int SetTempo(int bpm);

  // --- Position in ticks
  int GetRangeStart() const;
  int GetRangeEnd() const;
  // The player's position (0 before the start), or the range start.
  int GetPosition() const;
  // "bar:beat" (one-based) of the tick.
  std::string FormatPosition(int tick) const;
  // A position bar message: lines step a beat, pages eight; the thumb
  // position takes the dragged position; the thumb track only drags. The
  // new position, or -1 when the player is not moved.
  int OnPositionScroll(int code, int position, int current, int trackPosition);
  bool IsDragging() const { return m_dragging; }
  // A report of the player's position: the position to show, or -1 when
  // the report is skipped (while dragging and the two after).
  int OnPositionReport();

  // Default: the channels allocated again and the player's defaults, the
  // play going on when it was playing.
  void OnDefault();

 private:
  CMidiPlayer* Player(bool make) const;

  CMidi* m_pMidi;
  CMidiPortManager* m_pPorts;
  bool m_dragging = false;
  CPositionReportGate m_gate;
};
