#pragma once
// A canonical text dump of a MIDI model: one line per part, bar, track,
// measure and event with its ids and values, in model order, so that two
// models (before and after an undo, or read from two files) compare by their
// dumps. Note-offs are listed without their ids: they are re-created
// whenever their note moves to another measure.
#include <iosfwd>

class CMidi;

void DumpMidiModel(const CMidi& midi, std::ostream& out);
