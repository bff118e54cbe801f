#pragma once
// Reads the body of a VAZ file older than the chunk format (page- and
// system-oriented, coordinates in pixels of the scanned page) and builds the
// current model from it. The reader only creates objects and records their
// references as ids; the ordinary load sequence links them afterwards.
//
// Every read is bounds-checked through the VAZ reader's sticky fail flag; a
// file that does not fit its layout (counts beyond the data, indexes outside
// their tables) marks the reader failed, and the load refuses the file.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/score_object.h"
#include "notation/guitar_chord_chunk.h"

class CArpeggioChunk;
class CBarlineChunk;
class CBeamChunkData;
class CLongChunkData;
class CLongChunkEnd;
class CLongPedalChunkData;
class CMeasure;
class CNoteChunk;
class CStemChunk;
class CTieChunkData;
class CVerticalEventChunk;
class CPart;
class CScore;
class CStaff;
class CSystem;
class CVazReader;

// The old barline codes as barline kinds.
int MapBarlineCode(int code);

// Every stem of the list sorts its note heads (old files store them in any
// order).
void FixLegacyStems(const ScoreObjectList& objects);

// One old record in memory: its header and the body fields the conversion
// uses.
struct TLegacyRecord {
  uint32_t tag = 0;
  uint8_t step = 0;
  uint8_t flags = 0;
  int32_t x = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t kind = 0;
  int32_t link = 0;
  int32_t count = 0;
  int32_t voice = -1;
  int32_t endingByte = 0;
  int32_t endingCount = 0;
  int32_t numerator = 0;
  int32_t denominator = 0;
  int32_t textIndex = 0;
  int32_t barIndex = 0;
  // A stem's articulation bytes A, B, C1, C2, D and E.
  std::array<uint8_t, 6> articulation{};
  // A slur's or tie's four points (x, y), converted.
  std::array<std::array<int32_t, 2>, 4> points{};
  // A guitar chord's chord record.
  CGuitarChunkData chord{};
};

class CLegacyVazReader {
 public:
  // The staff-size table holds at most this many entries.
  static constexpr int kMaxSizeEntries = 21;
  // The resolution of a page before its format is read, and of a stored 0.
  static constexpr int32_t kDefaultResolution = 300;

  CLegacyVazReader(CVazReader& reader, CScore& score, ScoreObjectList& objects,
                   std::vector<ObjectId>& partIds);

  // Reads the whole old body. False when the file does not fit its layout
  // (the reader is then marked failed); the created objects stay in the
  // object list for the caller to free.
  bool Run();

  // The bar of the current system at x, and x's offset from the bar's start
  // (-1 when the system has no bars). An x beyond the last bar falls in the
  // last bar.
  int FindBar(int32_t x, int32_t& offset) const;
  // The staff's measure of the current system at x and the position there,
  // kept within 0..0x8000. False when there is no such measure.
  bool MeasurePosition(int staffIndex, int32_t x, CMeasure*& measure, int32_t& position) const;

 private:
  struct TStaffEntry {
    int staffIndex = 0;
    int sizeIndex = 0;
    int32_t spacing = 0;
  };

  ObjectId NewId();
  template <class T, class... Args>
  T* Create(Args&&... args);
  int32_t Convert(int32_t pixels) const;

  // Files before the voice table store a part table, in the score and in
  // every part, that nothing uses.
  void SkipOldPartTable();
  void ReadTextStyles();
  void ReadSizeTable();
  void ReadPart();
  void ReadPage(CPart& part, const std::string& folder);
  void ReadSystem(CPart& part);
  void ReadStaffBlock();
  bool ReadRecord(TLegacyRecord& record);
  void ReadRecordBody(TLegacyRecord& record);
  // Files before the text data store arcs by their ends: the inner points
  // are rebuilt from them.
  static void RebuildOldArc(TLegacyRecord& record, bool tie);
  int NumberBars();
  void BuildBars(CPart& part);
  void ConvertStaffBlock(int staffIndex, int32_t lineSpacing);
  void ConvertRecord(const TLegacyRecord& record, int staffIndex, int32_t lineSpacing);
  // Places a measure chunk at x in the staff's measure of the system.
  // Answers the measure, null when the system has no bars.
  CMeasure* PlaceChunk(CScoreObject& chunk, int staffIndex, int32_t x);
  void RaiseLeadingWidth(int staffIndex, int bar, int32_t rightEdge);
  void ConvertStem(const TLegacyRecord& record, int32_t lineSpacing);
  int BarIndexOf(const CMeasure& measure) const;
  void ConvertText(const TLegacyRecord& record, int staffIndex, int32_t lineSpacing);
  // Hairpins, crescendos, octave lines, tempo changes and trills.
  void ConvertLine(const TLegacyRecord& record, int staffIndex, int32_t lineSpacing);
  void ConvertSlur(const TLegacyRecord& record, int staffIndex, int32_t lineSpacing);
  // The staff owns the line; its start and end markers are placed at x1
  // and x2.
  void StartSpanner(CLongChunkData& line, int staffIndex, ChunkTag startTag, ChunkTag endTag,
                    int32_t x1, int32_t x2);
  // A tie starts ("tieb") or ends ("tie-") at the current note head; the
  // two records meet by their link number, across blocks and systems.
  void ConvertTie(const TLegacyRecord& record, int staffIndex);
  // "beam" starts a beam and covers the current stem; "bea~" covers the
  // current stem with the beam of its link.
  void ConvertBeam(const TLegacyRecord& record, int staffIndex, int32_t lineSpacing);
  // "tupl" starts a tuplet around the current event; "tup~" moves its end
  // to the current event.
  void ConvertTuplet(const TLegacyRecord& record, int staffIndex, int32_t lineSpacing);
  // "pedd" starts a pedal line with its first and last step; "ped^" adds a
  // step between them.
  void ConvertPedalLine(const TLegacyRecord& record, int staffIndex, int32_t lineSpacing);
  void ConvertArpeggio(const TLegacyRecord& record, int32_t lineSpacing);
  void ConvertGuitarChord(const TLegacyRecord& record, int staffIndex, int32_t lineSpacing);
  // A new spanner end at the measure position, recorded by the measure.
  CLongChunkEnd* PlaceEnd(CLongChunkEnd* end, CLongChunkData& data, CMeasure& measure,
                          int32_t position);
  void ConvertLyrics(CVerticalEventChunk& event, int32_t textIndex);
  // The text data entry at the index (counted from the data's end) with its
  // offset and style; null when it lies outside the data.
  const uint8_t* TextEntry(int32_t index, int32_t& offset, int32_t& style) const;
  // The text from the data offset up to a 0 byte, the stop byte or the
  // data's end; length is its stored length.
  std::string TextAt(size_t start, uint8_t stop, size_t& length) const;
  // The vertical position word of y (model units from the staff's top).
  static int32_t VerticalWord(int32_t y, int32_t lineSpacing);
  void ConvertSymbol(const TLegacyRecord& record, int staffIndex, int32_t lineSpacing);

  CVazReader& m_reader;
  CScore& m_score;
  ScoreObjectList& m_objects;
  std::vector<ObjectId>& m_partIds;
  TObjectIdCounter* m_pCounter = nullptr;
  TObjectIdCounter m_privateCounter;
  uint16_t m_version = 0;
  int32_t m_resolution = kDefaultResolution;

  std::vector<uint8_t> m_textData;
  std::vector<TLegacyRecord> m_records;
  int32_t m_staffLeft = 0, m_value1 = 0, m_staffRight = 0, m_value3 = 0;
  int32_t m_runningX = 0;

  std::vector<std::array<int16_t, 2>> m_sizeTable;

  CPart* m_pPart = nullptr;
  CBarlineChunk* m_pBarline = nullptr;
  std::vector<CStaff*> m_staves;
  std::vector<CSystem*> m_bars;
  std::vector<int32_t> m_barWidths;
  std::vector<bool> m_barHasTimeSignature;
  std::vector<CBarlineChunk*> m_startBarlines;
  std::vector<CBarlineChunk*> m_endBarlines;
  // Per staff, its measures in the current system and their leading widths.
  std::vector<std::vector<CMeasure*>> m_measures;
  std::vector<std::vector<int32_t>> m_leadingWidths;
  // Per staff, the kind of the last clef placed (kNoClef before the first).
  static constexpr int32_t kNoClef = -1;
  std::vector<int32_t> m_clefsInEffect;
  // The current objects of the part, which later records attach to.
  CVerticalEventChunk* m_pEvent = nullptr;
  CMeasure* m_pEventMeasure = nullptr;
  CStemChunk* m_pStem = nullptr;
  uint8_t m_stemFlags = 0;
  CNoteChunk* m_pNote = nullptr;

  // Spanners waiting for their later records, by link number (kept for the
  // whole file; nothing the reader makes is freed before it ends).
  struct TPendingPedal {
    CLongPedalChunkData* pedal = nullptr;
    int32_t stepCount = 0;
    int32_t left = 0;
    ObjectId lastStepId = 0;
  };
  struct TPendingTupletEnd {
    CLongChunkEnd* end = nullptr;
    CMeasure* measure = nullptr;
  };
  std::map<int32_t, CTieChunkData*> m_pendingTies;
  std::map<int32_t, CBeamChunkData*> m_pendingBeams;
  std::map<int32_t, TPendingTupletEnd> m_pendingTupletEnds;
  std::map<int32_t, TPendingPedal> m_pendingPedals;
  std::map<int32_t, CArpeggioChunk*> m_pendingArpeggios;
};
