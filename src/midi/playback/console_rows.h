#pragma once
// The console's rows without widgets: which rows there are (one per track
// and instrument the track uses, in instrument order), how they are
// numbered and banded, and what a change of a row's mute, solo, volume or
// pan does to the instruments and the model.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi_types.h"

class CMidi;
class CMidiInstrument;
class CMidiTrack;
class COperationManager;

struct TConsoleRow {
  CMidiTrack* track = nullptr;
  CMidiInstrument* instrument = nullptr;
  int band = 0;  // 0 or 1: consecutive tracks alternate
};

// Every part in order, every track of the part (the master track too),
// every instrument the track uses in the list's order.
std::vector<TConsoleRow> CollectConsoleRows(const CMidi& midi);

// The track's index in its part, "part:index" (part one-based) when the
// model has three parts or more.
std::string ConsoleRowNumber(const CMidi& midi, const CMidiTrack& track);

// Column numbers of a row.
enum ConsoleColumn : int {
  kColTrack = 0,
  kColVoice = 1,
  kColNameStatic = 2,
  kColName = 3,
  kColChannel = 4,
  kColPort = 5,
  kColLock = 6,
  kColProgram = 7,
  kColMute = 8,
  kColSolo = 9,
  kColVolume = 10,
  kColVolumeText = 11,
  kColPan = 12,
  kColPanText = 13,
  kColTransposition = 14,
  kConsoleColumns = 15,
};

// Mute of a row. A solo in the list is turned into mutes first: every
// instrument in use is muted unless it shares the solo's channel and port;
// then the row's own mute applies. While playing, the muted instruments are
// silenced and an unmuted one gets its setup again.
void ApplyConsoleMute(CMidi& midi, CMidiInstrument& instrument, bool mute, bool playing);
// Solo of a row, with the same sending while playing.
void ApplyConsoleSolo(CMidi& midi, CMidiInstrument& instrument, bool solo, bool playing);

// A volume (controller 7) or pan (10) bar message of a row. Playing: the
// instrument plays the value at once. Stopped: line steps, the thumb's
// release and the end of scrolling record one undoable controller change
// (the 7-bit value in the upper half of the 14-bit value); the thumb's
// track only moves the display. The value shown; `recorded` tells whether a
// step was recorded.
int ApplyConsoleController(COperationManager* recorder, CMidiInstrument& instrument, int controller,
                           int code, int position, bool playing, bool* recorded = nullptr);

// A row's part name, committed as one undoable "Change staff name" step
// (the staff's name for a staff track, else the track's name event). False
// when nothing changed.
bool RenameConsoleTrack(COperationManager& recorder, CMidiTrack& track, const std::string& name);
// The display colour of the instrument's staff entry in the score's
// instrument table, as one undoable "Change score voices" step. False
// without a staff entry or when the colour is the entry's already.
bool ChangeConsoleVoiceColour(CMidi& midi, COperationManager& recorder,
                              const CMidiInstrument& instrument, COLORREF colour);
