#pragma once
// A new drum style from what a MIDI model plays: the drum notes of a range
// of bars of one track (or of every track, in the bars of the first part)
// become the pattern, in beats and thousandths of a beat of their bars.
#include <cstdint>

#include "model/auto_drum_track_list.h"

class CMidi;
class CMidiTrack;

// The measures a range may cover: the bar count of the track's part, or
// for every track (null) the model's measure count.
int32_t DrumCaptureMeasureCount(const CMidi& midi, const CMidiTrack* track);

// The pattern of the drum notes starting in `length` bars from the 1-based
// bar `begin`, with the category; notes that continue a tie are left out
// and a tied note lasts its whole chain. Bars = at least `length`.
TAutoDrumTrackEntry CaptureDrumPattern(const CMidi& midi, const CMidiTrack* track, int32_t begin,
                                       int32_t length, int category);
