#pragma once
// Guitar chord frames (fretboard diagrams printed above a stave): vertical
// line candidates in the region over the stave, runs of evenly spaced
// candidates grouped into frames of the wanted string count, and each
// frame's grid read into a chord record (fret lines, strings, finger dots,
// the marks over the top line and a barre bracket) for the guitar-chord
// manager. Every frame read is also handed to the page localiser, so that
// the later searches leave it alone.
#include <vector>

#include "notation/guitar_chord_chunk.h"
#include "recognition/control/run_image.h"

class CRecogEngine;
struct TStaveTable;
struct TStaveRecord;
struct TStaveZone;

namespace nv::recognition {
// A region's line list holds at most 1000 values, four per entry.
inline constexpr int kMostFrameCandidates = 250;
// Fret lines and strings read of one frame.
inline constexpr int kMostFrameLines = 18;
// The chord record keeps strings and fret lines in one nibble each.
inline constexpr int kMostRecordedLines = 15;
}  // namespace nv::recognition

// A vertical line candidate: columns x .. x + width, rows top .. top + height.
struct TFrameLine {
  int x = 0;
  int width = 0;
  int top = 0;
  int height = 0;
  bool deleted = false;
  int Right() const { return x + width; }
  int Bottom() const { return top + height; }
};

// One line of a frame's grid: its first and end (exclusive) row or column.
struct TGridLine {
  int start = 0;
  int end = 0;
  int Centre() const { return (start + end) / 2; }
  bool operator==(const TGridLine&) const = default;
};

class CGuitarFrameSearch {
 public:
  // `strings` is the number of strings a frame must have (recognition
  // option 513); 0 or below accepts any number.
  CGuitarFrameSearch(CRecogEngine& engine, const TStaveTable& table, int strings);

  // The frames above the table's current stave (the zone of the whole
  // stave): each frame read goes to the guitar-chord manager as a chord,
  // then every frame rectangle to the page localiser, last first. Answers
  // the frame rectangles.
  std::vector<TShortRect> RecognizeGuitarFrames(const TStaveZone& zone);

  // The steps, each on the engine's page.
  // One entry (x, width) for every run of columns reaching the threshold.
  static int FindColumnRuns(int threshold, const TShortRect& rect, const int16_t* profile,
                            std::vector<TFrameLine>& list);
  // Cuts runs into strings where the profile rises and falls steeply,
  // deletes runs without one and narrows wide strings to their core.
  void SplitColumnRuns(int gap, const TShortRect& rect, const int16_t* profile,
                       std::vector<TFrameLine>& list) const;
  // The most frequent distance between neighbouring candidates from
  // `first` on, or 0.
  static int EstimateStringSpacing(const std::vector<TFrameLine>& list, int expected, int first,
                                   int unit);
  // The columns between two string candidates without black over the rows
  // of both.
  int EmptyColumnsBetween(const TFrameLine& left, const TFrameLine& right) const;
  // Accepted frames from the candidates; their rectangles are appended.
  void ReadGuitarFrameZone(int gap, std::vector<TFrameLine>& list, std::vector<TShortRect>& frames);
  // Reads one frame rectangle with string spacing `spacing`; on success the
  // chord record and the chord's rectangle are given and the chord goes to
  // the manager.
  bool ReadGuitarFrame(const TShortRect& frame, int spacing, CGuitarChunkData* chord = nullptr,
                       TShortRect* chordRect = nullptr);
  // Drops and inserts lines so that their spacing is regular.
  static void RegularizeLines(std::vector<TGridLine>& lines, int unit);
  // A bracket over the strings in the strip: its longest run and ticks down
  // at both ends; false when there is none.
  bool FindBarre(const TShortRect& strip, int spacing, TShortRect* bar) const;
  // The extent of a compact black blob grown from the area's longest row
  // run; `inner` gets what lies inside its outline on its middle row.
  bool FindBlob(const TShortRect& area, int size, TShortRect* blob, TGridLine* inner) const;

 private:
  // The fret lines of a frame from its row profile, at most 18.
  std::vector<TGridLine> FindFretLines(const TShortRect& frame) const;
  // Columns counting more than the threshold, grouped, at most 18.
  std::vector<TGridLine> FindStrings(const TShortRect& frame) const;
  // Whether the string is marked above the top line; the mark's top.
  bool FindMarkAbove(const TGridLine& string, int topLine, int spacing, bool middle,
                     int* markTop) const;
  const TStaveRecord& Stave() const;

  CRecogEngine& m_engine;
  const TStaveTable& m_table;
  int m_strings;
  int m_unit;
};
