#pragma once
// The text stage of a page: finds the text regions between the staves,
// reads them with the character reader and, after the other symbols, places
// every text line through the page's builder as chord symbols, musical
// words, lyrics under a staff or plain text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "recognition/shapes/ocr_engine.h"

class CScoreBuilder;
class CLocPageLocalizer;
class CVerticalEventChunk;
class IProgress;
struct TRecogPage;
struct TStaveTable;

// What the placement asks about the symbols already found on the page.
class ITextObstacles {
 public:
  virtual ~ITextObstacles() = default;
  virtual bool HitsSymbol(const CRect& rect) const = 0;
  // Whether the rectangle meets a chord's head or a clef found on a stave.
  virtual bool IsOnStaveSymbol(const CRect& rect) const = 0;
  virtual bool IsNearGuitarChord(const CRect& rect) const = 0;
  virtual bool IsOnGuitarFrame(const CRect& rect) const = 0;
};

class CTextRecognizer {
 public:
  explicit CTextRecognizer(CScoreBuilder* builder);
  ~CTextRecognizer();
  CTextRecognizer(const CTextRecognizer&) = delete;
  CTextRecognizer& operator=(const CTextRecognizer&) = delete;

  // The run's options: lyrics under a system's last staff too (where the
  // line reads as a verse), chord names above a system read as chord
  // symbols (where the line is mostly chord names).
  void SetOptions(bool lyricsOutsideSystems, bool chordNames) {
    m_lyricsOutsideSystems = lyricsOutsideSystems;
    m_chordNames = chordNames;
  }

  // Reads every text region of the page into the character reader.
  void FindTextRegions(const TRecogPage& page, const TStaveTable& table, IProgress& progress,
                       int dpi);
  // Places every text line read; the localiser tells what is already there.
  void EmitTexts(CLocPageLocalizer& localizer);
  void EmitTexts(const ITextObstacles& obstacles);

  // The regions of a page of that size: above the first stave, between
  // each two, below the last.
  void ComputeRegions(const TStaveTable& table, int32_t pageWidth, int32_t pageHeight);
  // Reads one region (ink = set bits) found at (left, top) of the page.
  void ReadRegion(std::unique_ptr<CImage> image, const CRect& region, int32_t pageWidth);
  // Lines, words and text lines once every region was read.
  void FinishReading() { m_ocr->Finish(); }

  const std::vector<CRect>& Regions() const { return m_regions; }
  COcrEngine& Ocr() { return *m_ocr; }
  CScoreBuilder* Builder() const { return m_builder; }

  // The event under a word: one whose range holds the word's centre or
  // its left quarter, else one whose centre lies over the word.
  static CVerticalEventChunk* FindEventUnderWord(const std::vector<CVerticalEventChunk*>& events,
                                                 int32_t left, int32_t right);

 private:
  using TOcrItem = nv::recognition::TOcrItem;
  using TOcrTextLine = nv::recognition::TOcrTextLine;
  using TOcrRect = nv::recognition::TOcrRect;

  // A trill sign found in a region, handed to the reader as the word "tr".
  void AddTrillSign(const TOcrRect& rect);

  void PlaceText(TOcrTextLine& line, const ITextObstacles& obstacles);
  void PlaceChordSymbols(TOcrTextLine& line, int32_t y, const ITextObstacles& obstacles);
  bool PlaceMusicalWords(TOcrTextLine& line, int32_t y, const ITextObstacles& obstacles);
  bool PlaceMusicalWord(const std::string& text, const CRect& rect,
                        const ITextObstacles& obstacles);
  bool PlaceLyrics(TOcrTextLine& line, int32_t y, const ITextObstacles& obstacles);
  // A line of "<note> = 120" placed as a metronome mark.
  bool PlaceMetronomeMark(const TOcrTextLine& line, int32_t y);
  static bool HasLetter(const TOcrTextLine& line);
  static bool HasLetter(const std::string& text);
  // Whether the line reads as a verse: words enough, nearly all under notes.
  static bool ReadsAsLyrics(const TOcrTextLine& line,
                            const std::vector<CVerticalEventChunk*>& events);

  CScoreBuilder* m_builder;
  std::unique_ptr<COcrEngine> m_ocr;
  std::vector<CRect> m_regions;
  int m_dpi = 300;
  bool m_lyricsOutsideSystems = false;
  bool m_chordNames = false;
};
