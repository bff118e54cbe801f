#pragma once
// The converter from the laid-out score to a NIFF or FFIN chunk tree: the
// setup section (parts, fonts, identification texts) and the data section
// (pages, systems, staves, and each staff's measures as time slices with
// the symbols that start at them).
#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "interchange/niff/niff_clock.h"
#include "interchange/niff/niff_score.h"
#include "model/score_types.h"

class CBarlineChunk;
class CClefChunk;
class CDurationChunk;
class CKeySignatureChunk;
class CGuitarChordChunk;
class CJumpChunk;
class CLongChunkData;
class CMeasure;
class CMeasureChunk;
class CNoteChunk;
class CStemChunk;
class CTieChunkData;
class CPart;
class CScore;
class CStaffLineLayout;
class CSystemLineLayout;
class CTimeSignatureChunk;
class CVerticalEventChunk;
class CScorePageLayout;

class CEMF_FIN {
 public:
  // Why composing a file stopped.
  enum class Failure { kNone, kNoMemory, kStringsTooLong, kTimeTooLarge };

  explicit CEMF_FIN(CScore& score) : m_score(score) {}

  // Whole score (partIndex -1, FFIN) or one part (NIFF 6b).
  Failure Compose(int partIndex, TNiffBytes* out);

 private:
  struct TBuildFailure {
    Failure failure;
  };
  struct TGraceGroup {
    bool open = false;
    TRational scale{1, 4};
    TRational offset;
  };

  void Reset();
  void BuildSetup(bool wholeScore);
  void BuildData(int partIndex);
  void BuildPart(int partIndex, bool severalParts);
  void WritePageHeader(const CScorePageLayout& page, const CPart& part, bool withPartId,
                       int partIndex);
  void WriteSystemHeader(const CSystemLineLayout& line);
  void WriteStaffHeader(const CStaffLineLayout& staffLine);
  void WriteStaff(const CStaffLineLayout& staffLine);
  void WriteBarline(const CBarlineChunk* barline, int64_t x, bool opening);
  void WriteTimeSlice(int kind, const TRational& start, int64_t x);
  chunk* WriteClef(const CClefChunk& clef, bool small);
  // The file's y of a clef's place, from its drawn span across the staff.
  int64_t ClefY(const CClefChunk& clef) const;
  // The key in effect, or no key (code 0) without one.
  chunk* WriteKeySignature(const CKeySignatureChunk* key);
  chunk* WriteTimeSignature(const CTimeSignatureChunk& time);
  void WriteMultiMeasureRest(int32_t bars);
  // The sign of a measure that repeats the one before it.
  void WriteMeasureRepeat(int64_t barWidth);
  void WriteEvent(const CMeasure& measure, const CVerticalEventChunk& event);
  void OpenGraceGroup(const CMeasure& measure, const CVerticalEventChunk& event);
  void WriteStem(const CDurationChunk& stem);
  void WriteRest(const CDurationChunk& rest);
  void WriteBeam(const CStemChunk& stem);
  // Fermata, accents, staccato, tenuto, mordents and the stem tremolo.
  void WriteArticulations(const CStemChunk& stem);
  void WriteLyrics(const CVerticalEventChunk& event);
  void WriteTuplets(const CDurationChunk& duration);
  // Dynamics, tempo words and marks, rehearsal and pedal marks, breath marks.
  void WriteMeasureSymbol(const CMeasureChunk& symbol);
  chunk* WriteTempoText(const std::string& text, bool hidden);
  void WriteGuitarChord(const CGuitarChordChunk& chord);
  // Start and end markers of hairpins, crescendo words, octave signs and
  // tempo changes.
  void WriteSpanMarker(ChunkTag tag, const CLongChunkData& data);
  // The glissandi ending and starting at a note head and the arpeggio of
  // its event when the head is the chain's lowest or highest; `anchor` is
  // the chunk written last for the head (0 for none).
  void WriteNoteLines(const CStemChunk& stem, const CNoteChunk& note, uint32_t anchor);
  // The start of a hairpin or octave line gets its place, width (to its end,
  // or to the end of the line) and height, from the position words of the
  // top and bottom of its drawn rectangle; the place is the top or bottom.
  void PlaceSpan(chunk* made, const CLongChunkData& data, int64_t topWord, int64_t bottomWord,
                 bool atTop);
  // y below the top line of the staff being written (layout units) of a
  // pitch word or a position word of that staff.
  int64_t PitchY(uint32_t pitch) const;
  int64_t PositionY(uint32_t position) const;
  // The file's y (dots from the bottom line of the staff being written, up
  // negative) of a position word of that staff or of the staff above or
  // below it in the system.
  int64_t WordY(int64_t positionWord) const;
  // A slur's four control points along the line, from its markers and its
  // curve; false when neither marker lies on the line.
  bool SlurPoints(const CLongChunkData& slur,
                  std::array<std::pair<int64_t, int64_t>, 4>& points) const;
  // After a stem: the slur starts and the trill starts and ends that waited
  // for it.
  void FlushPendingStarts();
  // A trill start or end goes with the stem nearest to it: the last stem
  // written, or the next one (queued until then).
  void PlaceTrillMarker(const CLongChunkData& data, bool start);
  // `followingStemX`: x of the stem after the one the trill goes with (-1
  // when none): a trill that ends before it has no extension line.
  void WriteTrill(const CLongChunkData& data, bool start, int64_t followingStemX);
  // A tempo change nearer to the next event than to the last time slice
  // waits for that event's time slice.
  void WriteTempoChange(const CLongChunkData& data);
  void FlushTempoChanges();
  void WriteTempoChangeText(const CLongChunkData& data);
  // Along the staff line being written (layout units): x of a chunk of one
  // of its measures, and of the first event (with a stem, when asked) after
  // a chunk; -1 when there is none on the line.
  int64_t LineX(const CMeasureChunk* chunk) const;
  int64_t NextEventX(const CMeasureChunk* after, bool withStem) const;
  // The right end of a spanner on this line: its end marker, or the line's
  // end when that lies on a later line.
  int64_t SpanRightX(const CLongChunkData& data) const;
  void WriteTie(const CTieChunkData& tie, bool atStart);
  // Spanners spread over several chunks share an ID; the first is 0.
  uint16_t NextId() { return ++m_nextId; }
  void WriteText(const std::string& text, bool staffName);

  // Creation that ends the build when memory ran out.
  template <class T>
  T* Make(finlist* parent = nullptr) {
    T* made = m_root->NewChunk<T>(parent);
    if (!made) throw TBuildFailure{Failure::kNoMemory};
    return made;
  }
  template <class T>
  T* Tag(chunk* owner) {
    T* made = m_root->NewTag<T>(owner);
    if (!made) throw TBuildFailure{Failure::kNoMemory};
    return made;
  }
  // The short class for FFIN, the long one for NIFF 6b.
  template <class Short, class Long, class Set>
  chunk* MakeVariant(finlist* parent, Set&& set) {
    if (m_long) {
      Long* made = Make<Long>(parent);
      set(*made);
      return made;
    }
    Short* made = Make<Short>(parent);
    set(*made);
    return made;
  }
  // The string-table offset of the text; FFIN refuses offsets that its
  // 16-bit fields cannot hold.
  int64_t AddString(const std::string& text);
  void AddAbsPlace(chunk* owner, int64_t x, int64_t y);
  void CheckClock();

  CScore& m_score;
  bool m_long = true;
  bool m_ffin = false;
  std::unique_ptr<finscore> m_root;
  chk_StringTbl* m_strings = nullptr;
  // One clock per staff of the part, by staff index.
  std::map<int, TStaffClock> m_clocks;
  TStaffClock* m_clock = nullptr;
  TGraceGroup m_grace;
  uint16_t m_nextId = 0xFFFF;
  // NIFF IDs of the beams and ties begun, by the low 16 bits of their ids.
  std::map<uint16_t, uint16_t> m_beamIds;
  std::map<uint16_t, uint16_t> m_tieIds;
  std::map<uint16_t, uint16_t> m_tupletIds;
  std::map<uint16_t, uint16_t> m_hairpinIds;
  std::map<uint16_t, uint16_t> m_octaveIds;
  std::map<uint16_t, uint16_t> m_slurIds;
  std::map<uint16_t, uint16_t> m_trillIds;
  std::map<uint16_t, uint16_t> m_glissIds;
  // By the top arpeggio of a chain; kept for the whole file.
  std::map<uint16_t, uint16_t> m_arpeggioIds;
  // Slur starts wait for the stem they begin at.
  std::vector<const CLongChunkData*> m_pendingStarts;
  struct TTrillMarker {
    const CLongChunkData* data;
    bool start;
  };
  std::vector<TTrillMarker> m_pendingTrills;
  std::vector<const CLongChunkData*> m_pendingTempoChanges;
  // x along the line of the event of the last stem written; -1 before one.
  int64_t m_lastStemX = -1;
  const CVerticalEventChunk* m_lastStemEvent = nullptr;
  // Where the last stem ends (x along the line, y below the top line).
  std::pair<int64_t, int64_t> m_lastStemEnd{0, 0};
  const CStaffLineLayout* m_staffLine = nullptr;
  // Per lyric verse: the ID of the word being continued and how many of its
  // syllables, joined into the word's text, are still to come.
  struct TVerseSlot {
    uint16_t id = 0xFFFF;
    int remaining = 0;
  };
  std::array<TVerseSlot, 8> m_verses{};
  int64_t m_measureX = 0;  // layout units from the staff line's left edge
  int64_t m_referenceX = 0;
  int64_t m_staffHeight = 0;
};
