#pragma once
// The score builder: turns what recognition found on one page into the
// objects of that page's own score. The page driver opens the page, builds
// its system lines from the stave table and closes it; between those steps
// the barline passes split bars and the recognisers create notation through
// the creators, addressing staves through four cursor slots and giving
// positions in page pixels.
//
// One builder serves one page score on one worker thread. Its edits go
// through an operation manager of its own, without undo history, drawing ids
// from the document's (atomic) counter. Options come as a copy taken before
// recognition starts, never from the settings store.
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/page_format.h"
#include "model/part_page_images.h"
#include "model/score_types.h"
#include "notation/palette_tools.h"
#include "notation/tempo_mark_chunk.h"
#include "recognition/control/plain_metre.h"

class CArpeggioChunk;
class CBarlineChunk;
class CBeamChunkData;
class CClefChunk;
class CJumpChunk;
class CKeySignatureChunk;
class CLongChunkData;
class CMeasure;
class CMeasureChunk;
class CNoteChunk;
class COperationManager;
class CPart;
class CRestChunk;
class CScore;
class CStemChunk;
class CSystem;
class CTextChunk;
class CTimeSignatureChunk;
class CTupletChunkData;
class CVerticalEventChunk;
struct TStaveRecord;
struct TStaveTable;

// The recognition options the builder reads, copied when a run starts.
struct TScoreBuilderOptions {
  // "Part Linking": 1 adds staves (and pairs pages) at the bottom, 0 at the
  // top.
  int32_t partLinking = 1;
  // "Heavy beams": the expected beam thickness is larger.
  bool heavyBeams = false;
};

// A page rectangle in pixels.
struct TPixelBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t CentreX() const { return (left + right) / 2; }
  int32_t CentreY() const { return (top + bottom) / 2; }
};

struct TPixelPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct TBuilderSystem;
struct CGuitarChunkData;
class CGuitarChordChunk;

// The chord library a recognised chord may be added to and named from. The
// builder loads the user's library (CUserChordLibrary) with its first chord
// unless it was given one.
class IChordLibrary {
 public:
  virtual ~IChordLibrary() = default;
  virtual bool Contains(const CGuitarChunkData& chord) const = 0;
  virtual void Add(const CGuitarChunkData& chord) = 0;
  // Names the chord after the library entry with its diagram, preferring
  // the key's sharps or flats; false when no entry gave the key's spelling
  // (the chord is then spelt for the key).
  virtual bool SpellName(CGuitarChordChunk& chord, bool sharpKey, bool flatKey) const {
    (void)chord, (void)sharpKey, (void)flatKey;
    return false;
  }
};

// One stave of a system line of the current page.
struct TBuilderStaff {
  TPixelBox rect;  // first sample x, top line y, last sample x, bottom line y
  int32_t staveIndex = 0;
  int32_t reserved = 0;
  bool ossia = false;
  TBuilderSystem* system = nullptr;
  // Lyric lines read under the staff so far, and the y of the latest.
  int32_t lyricLines = 0;
  int32_t lastLyricY = 0;

  // The staff's vertical scale: the bottom line is 0x800000 and the
  // staff's height about 2048. None for a staff without height.
  std::optional<int32_t> GetVerticalPosition(int32_t y) const;
  int32_t Height() const { return rect.bottom - rect.top; }
  bool IsLastOfSystem() const;
};

struct TBuilderSystem {
  TPixelBox rect;
  std::vector<std::unique_ptr<TBuilderStaff>> staves;
};

// What the builder counts over a run.
struct TBuilderStatistics {
  int32_t systems = 0;
  int32_t pagesEnded = 0;
  int32_t largest = 0;
  int32_t largestCount = 0;
  int32_t largestPage = 0;
  int32_t smallest = INT_MAX;
  int32_t smallestCount = 0;
  int32_t smallestPage = 0;
};

// A page read enlarged: `scanned` pixels of the scan, where the page image
// shows them, for every `read` pixels of the page read; empty (0) for a
// page read as scanned.
struct TScanGrid {
  int32_t scanned = 0, read = 0;
};

class CScoreBuilder {
 public:
  static constexpr int kSlotCount = 4;
  static constexpr int32_t kNextIndex = 0x7fff;
  // Kinds AddArc answers.
  static constexpr int32_t kMadeTie = nv::kToolTie;
  static constexpr int32_t kMadeSlur = nv::kToolLegato;
  enum State { kConstructed = 0, kPartBegun = 1, kPageBegun = 2, kSystemsBuilt = 3 };

  CScoreBuilder(CScore* pageScore, const TScoreBuilderOptions& options);
  ~CScoreBuilder();
  CScoreBuilder(const CScoreBuilder&) = delete;
  CScoreBuilder& operator=(const CScoreBuilder&) = delete;

  CScore* GetScore() const { return m_pScore; }
  CPart* GetPart() const { return m_pPart; }
  int GetState() const { return m_state; }
  bool IsNewPart() const { return m_newPart; }
  void SetNewPart(bool value) { m_newPart = value; }
  const TBuilderStatistics& GetStatistics() const { return m_stats; }
  const std::vector<CSystem*>& GetLineFirstBars() const { return m_lineFirstBars; }
  int32_t GetResolution() const { return m_resolution; }
  const TPageFormat& GetPageFormat() const { return m_pageFormat; }
  // Pixels to 1/360 mm at the page's resolution, truncated.
  int32_t ToUnits(int32_t pixels) const;

  // --- Parts and pages
  void BeginPart();
  void ClearPart();
  // On a page read enlarged (scanGrid not empty), the places found are
  // moved to the scan's grid as the page ends; until then they stay on the
  // grid the passes read. The page as read from its file, when given, is
  // taken (moved) for the part's page image instead of reading it again.
  void BeginPage(const std::string& fileName, int32_t pageNumber, const TPageFormat& format,
                 int32_t resolution, TScanGrid scanGrid = TScanGrid(),
                 TPageImageFile* asRead = nullptr);
  void BuildSystems(const TStaveTable& table);
  void LayoutStaffDistances();
  void EndPage();
  // The barline at x (pixels from the cursor system's left edge): a bar end
  // within half a staff height, else a new bar split off there. Null when
  // the cursor has no system.
  CBarlineChunk* InsertBarline(int slot, int32_t x);
  // The system's staves run on past their last barline: the barline that
  // ends its last bar is not on the page and is hidden until the clean-up
  // after recognition joins the bars across the line break (or shows it).
  void MarkLineEndWithoutBarline(int system);
  void MarkActiveStaves(CSystem* bar, int staffCount) const;
  bool SetMultiMeasureRest(int slot, const TPixelBox& box, int32_t count);
  bool SetBarlineFlagsAt(int slot, const TPixelBox& box, bool first, bool second);
  bool ContainsBar(const CMeasure* measure) const;
  void GetStaffVerticalEvents(std::vector<CVerticalEventChunk*>& list, int slot) const;

  // --- Cursors
  void ResetCursor(int slot);
  void ResetStaffCursor(int slot);
  void CopyCursor(int from, int to);
  int GetCursorStaffIndex(int slot) const;
  bool SeekSystem(int slot, int index);
  bool SeekStaff(int slot, int index);
  bool SeekStaffByIndex(int slot, int staveIndex);
  TBuilderSystem* GetCursorSystem(int slot) const;
  TBuilderStaff* GetCursorStaff(int slot) const;
  int GetCursorStaveIndex(int slot) const;
  int GetCursorStaffCount(int slot) const;
  int GetSystemCount() const;
  int GetTotalStaffCount() const;
  bool SeekStaffNearY(int slot, int32_t y);
  bool SeekStaffNearRect(int slot, int32_t y);
  bool SeekStaffContainingY(int slot, int32_t y);
  bool SeekStaffContainingRect(int slot, int32_t y);
  // Keeps every slot's cursor on a stack, and takes the latest back.
  void SaveCursors() { m_savedCursors.push_back(m_cursors); }
  void RestoreCursors();

  // --- Locating (x in 1/360 mm from the cursor system's left edge)
  CSystem* FindBarAt(int slot, int32_t x, int32_t* offset) const;
  // x in 1/360 mm from the page's left edge.
  CMeasure* FindMeasureAt(int slot, int32_t x, int32_t* offset) const;

  // --- Creators (positions in page pixels)
  CStemChunk* AddChord(int slot, int32_t x, int32_t durationCode, int32_t dots, bool leftSide,
                       CBeamChunkData* beam);
  CNoteChunk* AddNote(int32_t positionCode, int32_t accidental, int32_t side, const TPixelBox& box);
  bool SetStemPosition(int slot, CStemChunk* stem, bool up, const TPixelBox& box);
  CRestChunk* AddRest(int slot, int32_t x, int32_t kind, int32_t value, const TPixelBox& box);
  CVerticalEventChunk* AddGraceNotes(int slot, const TPixelBox& box, int32_t positionCode);
  CBeamChunkData* AddBeam(int slot, int32_t startY, int32_t endY);
  // An arpeggio at the chord over the segment's height; with the arpeggio
  // of the staff above it continues that one.
  CArpeggioChunk* AddArpeggio(int slot, CVerticalEventChunk* chord, const TPixelBox& segment,
                              CArpeggioChunk* above);
  CClefChunk* AddClef(int slot, const TPixelBox& box, int32_t kind);
  // With `courtesy` the line before shows the key at its end.
  CKeySignatureChunk* AddKeySignature(int slot, const TPixelBox& box, bool flats, int32_t count,
                                      bool courtesy = false);
  CTimeSignatureChunk* AddTimeSignature(int slot, const TPixelBox& box, int32_t numerator,
                                        int32_t denominator);
  // A time signature whose digits were seen but not both read: as the page
  // ends its bar takes the metre the bars it governs hold, in the half that
  // was read where that fits them (see plain_metre.h).
  bool MarkUnreadTimeSignature(int slot, const TPixelBox& box,
                               const nv::recognition::TPlainMetre& read = {});
  CMeasureChunk* AddPedal(int slot, const TPixelBox& box, int32_t kind);
  CMeasureChunk* AddDynamic(int slot, const TPixelBox& box, int32_t kind);
  CMeasureChunk* AddTempoSymbol(int slot, const TPixelBox& box, int32_t kind);
  // A metronome mark read from the text over a staff.
  CTempoMarkChunk* AddMetronomeMark(int slot, const TPixelBox& box,
                                    const CTempoMarkChunk::TTempo& tempo);
  CTextChunk* AddText(int slot, const TPixelBox& box, const std::string& text, int32_t height,
                      bool italic);
  CJumpChunk* AddJump(int slot, const TPixelBox& box, int32_t kind);
  // A chord symbol at the box's centre; with addToLibrary a chord the
  // builder's library lacks joins it.
  CGuitarChordChunk* AddGuitarChord(int slot, const TPixelBox& box, const CGuitarChunkData& chord,
                                    bool addToLibrary, const TPixelBox& frame);
  void SetChordLibrary(std::unique_ptr<IChordLibrary> library) {
    m_pChordLibrary = std::move(library);
  }
  CLongChunkData* AddHairpin(int slot, const TPixelBox& box, bool crescendo);
  CLongChunkData* AddCrescendo(int slot, const TPixelBox& box, int32_t kind);
  CLongChunkData* AddAccelerando(int slot, const TPixelBox& box, int32_t kind);
  CLongChunkData* AddTrill(int slot, const TPixelBox& box);
  CTupletChunkData* AddTuplet(int slot, const TPixelBox& box);
  bool AddTie(int slot, TPixelPoint start, TPixelPoint end, bool down, const TPixelBox& arcBox,
              const TPixelBox& curveBox);
  bool AddSlur(int slot, TPixelPoint start, TPixelPoint end, bool down, const TPixelBox& arcBox,
               const TPixelBox& curveBox);
  // A tie, else (when slurs are allowed) a slur; the kind made goes to
  // *made. False when neither was made.
  bool AddArc(int slot, TPixelPoint start, TPixelPoint end, bool down, const TPixelBox& arcBox,
              const TPixelBox& curveBox, bool slurAllowed, int32_t* made);
  // Every stave record the ossia search marked becomes an ossia staff above
  // the staff below it, shown on that staff's line; the distances follow.
  void AddOssias(const TStaveTable& table);
  bool AddOssia(const TStaveRecord& record, int staveIndex, int slot);

 private:
  struct TCursor {
    int system = -1;
    int staff = -1;
  };
  struct TPlace {
    CMeasure* measure = nullptr;
    int32_t offset = 0;  // 1/360 mm from the bar's left edge
  };

  int BuildSystem(const TStaveTable& table, int first);
  void CountSystem(int staffCount);
  // The k-th shown measure of the bar, top to bottom.
  static CMeasure* ShownMeasure(const CSystem* bar, int k);
  // The cursor's system's line-first bar and the bar after its line.
  CSystem* LineFirstBar(int system) const;
  CSystem* NextLineFirstBar(int system) const;
  TPlace PlaceAt(int slot, int32_t pixelX) const;
  // x in 1/360 mm from the page's left edge.
  TPlace PlaceAtUnits(int slot, int32_t x) const;
  // Clefs and signatures push where the measure's notes begin (the bar's
  // content offset, so that every staff of the bar measures from there).
  static void RaiseContentStart(CMeasure* measure, int32_t offset);
  bool StartsLine(const CSystem* bar) const;
  CMeasureChunk* AddSimpleSymbol(int slot, const TPixelBox& box, ChunkTag tag, int32_t kind,
                                 int32_t y);
  CLongChunkData* AddSpanner(int slot, const TPixelBox& box, ChunkTag tag, int32_t kind);
  std::optional<int32_t> VerticalAt(int slot, int32_t y) const;
  // The bar a signature ending at the box's right starts; null where it
  // would stand too near the system's end.
  CSystem* SignatureBarAt(int slot, const TPixelBox& box, int32_t* offset) const;
  void FillUnreadTimeSignatures();

  CScore* m_pScore;
  CPart* m_pPart = nullptr;
  CStemChunk* m_pCurrentStem = nullptr;
  TObjectIdCounter* m_pCounter;
  std::unique_ptr<COperationManager> m_pManager;
  TScoreBuilderOptions m_options;
  int m_pageIndex = -1;
  TPageFormat m_pageFormat;
  int32_t m_resolution = 0;
  TScanGrid m_scanGrid;
  void MovePlacesToScanGrid();
  int m_pageInPart = -1;
  std::vector<CSystem*> m_lineFirstBars;
  std::vector<std::pair<CSystem*, nv::recognition::TPlainMetre>> m_unreadMetres;
  std::unique_ptr<std::vector<std::unique_ptr<TBuilderSystem>>> m_pSystems;
  std::array<TCursor, kSlotCount> m_cursors;
  std::vector<std::array<TCursor, kSlotCount>> m_savedCursors;
  std::unique_ptr<IChordLibrary> m_pChordLibrary;
  int m_state = kConstructed;
  bool m_newPart = true;
  TBuilderStatistics m_stats;
};
