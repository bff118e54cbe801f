#pragma once
// The MusicXML 1.1 (partwise) export of one score part: the staves grouped
// into MusicXML parts (a grand staff is one part, ossia staves are left
// out), the header, and every bar with its attributes, notes, notations,
// directions and chord symbols, composed in memory and written to the file
// in one piece.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "interchange/musicxml/xml_writer.h"

class CBarlineChunk;
class CChunk;
class CClefChunk;
class CDurationChunk;
class CGuitarChordChunk;
class CKeySignatureChunk;
class CLongChunkData;
class CMeasure;
class CMeasureChunk;
class CNoteChunk;
class CPart;
class CRestChunk;
class CScore;
class CSlurChunkData;
class CSystemLineLayout;
class CStaff;
class CStemChunk;
class CTimeSignatureChunk;
class CTrillChunkData;
class CTupletChunkData;
class CVerticalEventChunk;
class IProgress;

// The program options the export reads (the defaults are the options').
struct TMusicXmlOptions {
  bool pageLayout = false;    // page-layout on a page's first line
  bool systemLayout = false;  // system and staff distances, staff sizes
  bool endOfSystem = true;    // new-system and system margins
  bool endOfPage = false;     // new-page on a page's first line
  // The program's current options (the defaults without a program).
  static TMusicXmlOptions FromProgram();
};

// One MusicXML part: one staff, or the staves of one grand staff group.
struct TMusicXmlPart {
  std::string id;  // "P1", "P2", ...
  std::vector<CStaff*> staves;
};

class CMusicXmlWriter {
 public:
  CMusicXmlWriter(CScore& score, std::string fileName);
  CMusicXmlWriter(const CMusicXmlWriter&) = delete;
  CMusicXmlWriter& operator=(const CMusicXmlWriter&) = delete;

  void SetOptions(const TMusicXmlOptions& options) { m_options = options; }
  // The encoding date ("YYYY-MM-DD"); today's local date unless set.
  void SetEncodingDate(std::string date) { m_encodingDate = std::move(date); }

  // Writes score part `index` to its file (MakePartFileName when the score
  // has several parts). False, with a sentence for the user, when the file
  // could not be written or the durations need more divisions than a file
  // holds; the previous file then stays as it was.
  bool Write(IProgress* progress, int index, std::string* error);

  // "_partN" (N = index + 1) before the extension, or appended without one.
  static std::string MakePartFileName(const std::string& path, int index);
  // The divisions per quarter note that every duration of the part fits
  // on; false when they pass what a 32-bit value holds.
  static bool ComputeDivisions(const CPart& part, int32_t* divisions);
  const std::vector<TMusicXmlPart>& GetParts() const { return m_parts; }
  // The document composed by the last Write.
  const std::string& GetDocument() const { return m_document; }

 private:
  // Lengths of the score are in 1/360 mm; a tenth of the export is 0.15 mm.
  static constexpr int32_t kUnitsPerTenth = 54;
  // Placement arguments: negative above, positive below, 0 none.
  static constexpr int kAbove = -1;
  static constexpr int kBelow = 1;
  // A length in tenths with two decimals.
  static std::string Tenths(int32_t value);

  // --- Header (driver file)
  void BuildParts(const CPart& part);
  void WriteMovementTitle();
  void WriteIdentification();
  void WriteDefaults(const CPart& part);
  void WritePageMargins(const char* type, int32_t left, int32_t right, int32_t top, int32_t bottom);
  void WritePartList();

  // --- Measures and attributes
  void WritePart(const TMusicXmlPart& part);
  void WriteMeasure(const TMusicXmlPart& part, int barIndex);
  // One staff's measure, one voice after another from the measure's start;
  // `position` (in divisions) is where the writing stands, in and out.
  void WriteStaffMeasure(const TMusicXmlPart& part, const CMeasure& measure, int staffIndex,
                         int barIndex, int64_t& position);
  void WriteMeasureChunk(const TMusicXmlPart& part, const CMeasureChunk& chunk, int staffIndex,
                         int barIndex);
  void WriteVoiceChunk(const CDurationChunk& chunk, int staffIndex, int staffCount, bool grace,
                       bool withLyrics);
  void WriteForwardBackup(int64_t delta);
  void WriteFirstAttributes(const TMusicXmlPart& part, int barIndex);
  void WriteBarAttributes(const TMusicXmlPart& part, int barIndex);
  void WriteMeasureEndAttributes(const TMusicXmlPart& part, int barIndex);
  void WriteClefChange(const CClefChunk& clef, int staffIndex, int staffCount);
  void WriteTime(const CTimeSignatureChunk* signature);
  void WriteKey(const CKeySignatureChunk* signature, int number);
  void WriteClef(const CClefChunk* clef, int number);
  void WriteStaffDetails(const CMeasure& measure, int number);
  void WriteMeasureStyle(const CMeasure& measure, int number, bool atStart);
  void WritePrint(const CSystemLineLayout& line);
  void WritePrintNoNewSystem();
  void WriteBarline(const CBarlineChunk& barline, bool left);
  int64_t MeasureLength(int barIndex) const;
  // The part's first bar holds less than its time signature asks: an
  // upbeat, written as an implicit measure of its notes' length.
  bool IsUpbeat(const TMusicXmlPart& part, int barIndex) const;
  static std::string FormatEndingNumbers(int32_t mask);

  // --- Notes and notations
  void WriteStemNotes(const CStemChunk& stem, int staffIndex, int staffCount, bool withLyrics);
  void WriteRest(const CRestChunk& rest, int staffIndex, bool withLyrics);
  void WriteNoteBody(const CDurationChunk& chunk, bool tieStop, bool tieStart, uint8_t accidental,
                     int staffIndex, bool grace);
  void WriteNoteType(const char* element, int32_t code);
  void WriteAccidental(uint8_t code);
  void WriteAccidentalMark(uint8_t code, int placement);
  void WriteBeams(const CStemChunk& stem);
  void WriteNotations(const CDurationChunk& chunk, const CNoteChunk* head);
  void WriteLyrics(const CVerticalEventChunk& event);
  void WriteTuplet(const CTupletChunkData& tuplet, const CDurationChunk& chunk);
  void WriteSlur(const CSlurChunkData& slur, const CStemChunk& stem);
  // A start on the first covered object, a stop on the last, each a start
  // tag followed by its end tag, numbered from the pool.
  void WriteNumberedSpan(const char* element, CXmlNumberPool& pool, uint32_t key, bool first,
                         bool last);
  void WriteOrnaments(const CStemChunk& stem);
  void WriteTrill(const CTrillChunkData& trill, const CStemChunk& stem);
  int64_t LengthInDivisions(const CDurationChunk& chunk) const;
  std::vector<const CSlurChunkData*> SlursToWrite(const CStemChunk& stem) const;

  // --- Directions and harmony
  void BeginDirection(int placement);
  void WriteDirectionStaff(int staffIndex);
  void WriteMeasureDirection(const CMeasureChunk& chunk, int staffIndex);
  bool WriteSpannerDirection(const CMeasureChunk& chunk, int staffIndex);
  void WriteWordsContent(const CMeasureChunk& chunk);
  void WriteHarmony(const CGuitarChordChunk& chord);
  void WriteBarlineJumps(const CBarlineChunk& barline);
  void WriteJumpDirection(int32_t kind);

  CScore& m_score;
  std::string m_fileName;
  TMusicXmlOptions m_options;
  std::string m_encodingDate;
  CXmlWriter* m_xml = nullptr;
  const CPart* m_part = nullptr;
  int32_t m_divisions = 1;
  std::vector<TMusicXmlPart> m_parts;
  // Per lyric verse: the last syllable written continues into the next.
  std::map<int, bool> m_lyricContinues;
  CXmlNumberPool m_tupletNumbers;
  CXmlNumberPool m_slurNumbers;
  CXmlNumberPool m_tieNumbers;
  CXmlNumberPool m_glissandoNumbers;
  CXmlNumberPool m_wavyLineNumbers;
  CXmlNumberPool m_octaveShiftNumbers;
  CXmlNumberPool m_wedgeNumbers;
  // The trills over each stem, gathered from the staves' spanners.
  std::unordered_map<const CStemChunk*, std::vector<const CTrillChunkData*>> m_trills;
  // The bars that begin a system line in the current layout.
  std::unordered_map<int, const CSystemLineLayout*> m_lineOfBar;
  std::string m_document;
};
