#pragma once
// A layout-free listing of a score's music, per part, staff and bar: the
// clef, key, time and closing barline, every event (time in the bar, voice,
// duration, dots, grace, heads with accidentals and ties, tuplet ratio,
// articulations and fermata), lyrics by verse, measure symbols, and spanners
// by the bars and times of their first and last events. Two files that hold
// the same music list the same, whatever their widths and positions.
#include <string>
#include <vector>

class CScore;

// One text per part, lines ending in '\n'.
std::vector<std::string> DescribeMusic(const CScore& score);
