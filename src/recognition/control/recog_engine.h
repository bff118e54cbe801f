#pragma once
// The recognition engine of one worker thread. It owns every buffer the
// analysis of one page needs, so that two workers never share page data, and
// it carries the page geometry (dpi, unit = dpi / 64 but 1 below 128 dpi,
// sixth = dpi / 6) that scales every threshold of page analysis. Its
// operations are the recognition stages; this header holds page preparation
// and stave finding: long horizontal runs, stave traces, stave ends, stave
// detection, systems and skew.
//
// Page buffers exist only between page preparation and FreePageBuffers; the
// engine is never shared between threads. What the user must be told (a
// failure, the stave limit) is kept in its messages for the caller to show.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dib.h"
#include "recognition/control/barline_table.h"
#include "recognition/control/recog_message.h"
#include "recognition/control/recog_options.h"
#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"

class CRecogThread;
class CScoreBuilder;
class CLocStaveParams;
class IProgress;
struct TRecogPage;
struct TSignLevel;
struct TSignRecord;
struct TStaveZone;
struct TSymbolPassBuffers;
struct TLongRunList;
struct TLongRunEntry;
struct TStaveTrace;
struct TStaveTraceTable;
struct TTraceSegment;

// What the mark finders at a chord are given: the chord box (heads and
// stem), the stave's staff-line weight u and filled-head width wB, the top
// and bottom staff lines' y at the chord, and two work buffers of a page
// line each.
struct TChordMarkQuery {
  TShortRect chord;
  int u = 0;
  int wB = 0;
  // The stave's line gap; 0 leaves the staccato search to the line weight
  // alone.
  int gap = 0;
  int top = 0;
  int bottom = 0;
  int16_t* profile = nullptr;
  int16_t* runs = nullptr;
};

class CRecogEngine {
 public:
  explicit CRecogEngine(CRecogThread* owner = nullptr);
  ~CRecogEngine();
  CRecogEngine(const CRecogEngine&) = delete;
  CRecogEngine& operator=(const CRecogEngine&) = delete;

  CRecogThread* Owner() const { return m_owner; }
  CLocPageLocalizer& PageLocalizer() { return m_localizer; }

  // Page geometry from the page's DIB header: the horizontal resolution
  // (0 pixels per metre counts as 300 dpi), unit and sixth, and the page
  // bitmap record (black is zero).
  void SetPageGeometry(const BITMAPINFOHEADER& header);
  int Resolution() const { return m_resolution; }
  int Unit() const { return m_unit; }
  int Sixth() const { return m_sixth; }
  const TPageBitmapInfo& PageBitmap() const { return m_page; }
  const TPageBitmapInfo* PageBitmapLink() const { return m_pageLink; }
  int Width() const { return m_page.width; }
  int Height() const { return m_page.height; }

  CRunImage& RunImage() { return m_runImage; }
  const CRunImage& RunImage() const { return m_runImage; }
  // The page's stave table; null between pages.
  TStaveTable* StaveTable() const { return m_staveTable.get(); }
  TStaveTableRef& StaveTableRef() { return m_staveTableRef; }

  // Page preparation: both run tables, the stave table, and stave finding.
  // False after a reported failure (or a page without long runs).
  bool PreparePage(const uint8_t* bits);
  // The first half of it: the run tables and empty tables for the page.
  bool EncodePage(const uint8_t* bits);
  bool FindStaves();
  // Releases every page buffer; the engine is idle again.
  void FreePageBuffers();

  // The messages kept since the last call.
  TRecogMessages TakeMessages();

  // Rectangles against the page.
  bool ClipToPage(TShortRect* out, const TShortRect& in) const;
  bool InflateWithinPage(TShortRect* rect, int dx, int dy) const;

  // Long horizontal runs.
  // Collects with a middle window of 2c columns (2q by default) flanked by
  // c columns on each side.
  int CollectLongRuns(TLongRunList& list) { return CollectLongRuns(list, 2 * m_sixth); }
  int CollectLongRuns(TLongRunList& list, int c);
  int CollectLongRunGroup(int start, TRunLine row, TLongRunList& list, int c, int b);
  // Adds the runs of a short system below the staves found, through a
  // window at the staves' left end; whether a stave's worth was added.
  bool CollectShortLastSystemRuns(TLongRunList& list, int c);
  int BridgedRunLength(TRunLine row, int x, int* end) const;
  // The run through x of row y, a thin line levelled by turning the page
  // followed wherever it jogs into the row above or below and on.
  int JoggedRunLength(TRunLine row, int y, int x, int* end) const;
  int RunLengthAt(TRunLine row, int x, int* end) const;
  bool ExtendLongRunEnd(TLongRunEntry& entry, int side);
  bool ExtendLongRuns(TLongRunList& list, int which);
  static void DropShortLongRuns(TLongRunList& list, int threshold);
  int EstimateLineDistance(const TLongRunList& list) const;
  int MergeCloseLongRuns(TLongRunList& list);
  int EstimateLineGap(TLongRunList& list);

  // Stave traces.
  int BuildStaveTrace(int mode, int entry, TStaveTrace& trace, TLongRunList& list);
  int SearchLongRunNear(int startRow, int rows, int c, int b, TLongRunList& scratch);
  void MakeTraceLine(TStaveTrace& trace, int slot, const TLongRunEntry& entry, int extension) const;
  int TrimTrace(TStaveTrace& trace, int mode) const;
  void FindTraceEndClusters(TStaveTrace& trace, int side) const;
  void ExtendTraceLines(TStaveTrace& trace, int type, int side);
  bool FollowLineEnd(TTraceSegment& segment, int side, int type) const;
  static int TraceLineYAt(const TStaveTrace& trace, int x, int slot);

  // Stave ends.
  int ReachStaveEnds(TStaveTrace& trace, int mode, int side);
  int ImproveEnds(TStaveTrace& trace, int* endX, TShortRect* window, int side);
  static int FindLineBand(int* row, int* peak, int gap, int profileMax, int threshold,
                          const int16_t* profile, int rows, int unit);
  int FindEmptyColumns(int* position, int* count, int side, const TShortRect& window,
                       const int16_t* profile) const;
  void CheckStaveEnds(TStaveTable& table);
  void RelocateStaffLines(const TShortRect& rect, int profileMax, int gap, TStaveSample& sample,
                          const int16_t* profile) const;
  void FindStaveStart(const TShortRect& rect, int profileMax, TStaveRecord& stave,
                      const int16_t* profile) const;
  void FindStaveEnd(const TShortRect& rect, int profileMax, TStaveRecord& stave,
                    const int16_t* profile) const;
  int CheckRightEndBlock(TStaveRecord& stave, int extension);

  // Stave detection.
  int DetectStaves(TLongRunList& list);
  bool StoreStave(TStaveTable& table, const TStaveTrace& trace);

  // Systems and skew.
  bool GetSystems();
  void CompleteStavePairs();
  void RemoveBackwardSamples();
  int MeasureSkew();
  bool SplitSystemAtGap();
  // Whether a stroke in the box joins like a barline: 1, else 0 or negative.
  int TestConnectingStroke(const TStaveRecord& stave, const TShortRect& box, int tolerance) const;

  // Barlines. The tables are zeroed with every prepared page; null between
  // pages.
  TBarlineTable* BarlineTable() const { return m_barlines.get(); }
  TBarlineTable* SpaceBarlineTable() const { return m_spaceBarlines.get(); }
  const TColumnRunList& ColumnRuns() const { return m_columnRuns; }
  bool GetBarlines();
  // The usual black count of a column through the stave's five lines.
  int MeasureLineInk(const TStaveRecord& stave) const;
  int FindColumnRuns(int threshold, const TShortRect& zone, const int16_t* profile,
                     TColumnRunList& list) const;
  // Searches one stave's row (the stave must have no record yet).
  void SearchStaveBarlines(int stave);
  void ClassifyBarlineWidths(int first, int end);
  void CompactBarlines();
  // Candidate tests of run `run` of the engine's column-run list on the
  // stave being searched: 0, 1, 2 (thin) or 4 (thick); the record gets the
  // band.
  int TestBarlineCandidate(int run, int index, int tolerance, TBarlineRecord& record) const;
  int TestLoneStaveCandidate(int run, int index, int tolerance, TBarlineRecord& record) const;
  int MeasureThroughBand(const TShortRect& box, int low, int peak, int* start, int* width) const;
  int MeasureCandidateBand(const TShortRect& box, int threshold, int peak, int mean, int* start,
                           int* width, bool lone) const;
  // Repeat dots beside record `index` of the stave's row, on the right
  // (direction 1) or left (-1); or-s the dots flag into the record.
  bool FindRepeatDots(int stave, int index, int direction, int mode);
  // Makes record i mean the same barline on every stave of each system (the
  // builder's systems when it has any, else the stave table's).
  bool AlignSystemBarlines(const CScoreBuilder* builder = nullptr);
  // Combines close strokes into barlines with kinds and inserts them into
  // the page score through the builder, whose systems must be built.
  bool ConsolidateBarlines(CScoreBuilder& builder);
  void FinishSystemBarlines(CScoreBuilder& builder);
  // The stave the candidate tests measure against.
  void SetSearchStave(int stave) { m_searchStave = stave; }

  // Barlines that cross the gaps of joined staves. The pieces in the gap
  // above stave t go to row t of the space table; AlignSpaceBarlines merges
  // a system's pieces into its first stave's row, and ProcessLinkedStaves
  // places them on every stave of the system.
  void FindSpaceBarlines(int stave);
  int ClassifySpaceBarline(int run, int index, int gap, TBarlineRecord& record) const;
  void AlignSpaceBarlines();
  void ProcessLinkedStaves();
  void BarlinesFromSpaceBarlines(int first, int end, bool pageEnd);
  void ConfirmSpaceBarline(int merged, int first, int end, int y0, bool pageEnd);
  // The band of a barline in the box: its start and width and 2 (thin),
  // 4 (thick), 0x20 (wide) or 0 (none).
  int MeasureBarlineBand(const TShortRect& box, int threshold, int* start, int* width) const;
  // A stroke in the middle half of the box (2 thin, 4 thick), 0 when none.
  int MeasureStrokeBand(const TShortRect& box, int low) const;
  int TestBarlineTop(int stave, const TShortRect& box) const;
  int TestBarlineBottom(int stave, const TShortRect& box) const;
  int TestIsolatedStroke(int stave, const TShortRect& box) const;
  int TestStrokeSides(int stave, const TShortRect& box, int tolerance) const;
  // Whether the box holds a wavy vertical line, as an arpeggio sign is:
  // CheckVerticalStroke with the engine's own buffer, the period limit a
  // fifth of the box height.
  bool IsVerticalStroke(const TShortRect& box) const;
  // A tall box holding one vertical stroke whose two edges wave in step;
  // on success the box becomes the stroke. `capacity` values of `buffer`
  // are used.
  bool CheckVerticalStroke(TShortRect& box, int16_t* buffer, int capacity, int periodLimit) const;
  // --- Flags at a stem's free end (the heads at its bottom or top): the
  // count, and the flags' rectangle when one was found. By dark stretches
  // right of the stem, or by slanted segments traced from it.
  int CheckStemProfile(const CRect& stem, bool headsAtBottom, CRect& flags,
                       const CLocStaveParams& params) const;
  int CheckStemSegment(const CRect& stem, bool headsAtBottom, CRect& flags,
                       const CLocStaveParams& params) const;
  // Per row of top..bottom, the length of the black run at x up to its
  // right end (at most clipX - x); 0 where the row is white at x.
  void RunLengthProfile(int x, int top, int bottom, int clipX, int16_t* buffer) const;
  // Repairs a profile: with `clean`, values above `limit` and jumps of
  // more than 5 become invalid (-1) and lone values beside invalid ones
  // go; then the invalid runs are filled in linearly.
  static void CleanProfile(int16_t* profile, int count, int limit, bool clean);
  // Follows one flag segment from the hump row away from the hump; the box
  // (in: stem right x, top and height; out: the segment) when it counts.
  bool TraceFlag(TShortRect& box, int humpRow, int humpValue, int stemWidth,
                 const CLocStaveParams& params, bool headsAtBottom) const;
  // Marks the staves joined by a brace or a bracket left of them.
  bool FindBracesAndBrackets();
  bool IsBraceProfile(const TShortRect& box, const int16_t* levels) const;
  bool IsBracketProfile(const TShortRect& box, const int16_t* levels) const;
  // --- The recognition of one page (its driver, the ossia search and the
  // symbol pass), into the builder of the page score in hand.
  void SetBuilder(CScoreBuilder* builder) { m_builder = builder; }
  CScoreBuilder* Builder() const { return m_builder; }
  void SetRecognitionOptions(const TRecogOptions& options) { m_recogOptions = options; }
  const TRecogOptions& RecognitionOptions() const { return m_recogOptions; }
  // False for a failed page; then a non-zero skew in the page record asks
  // for the page turned level (on a first attempt only).
  bool RecognizePage(TRecogPage& page, IProgress& progress);
  // Every barline of the page, with the space barlines near it, to the
  // page localiser.
  void HandOverBarlines(const TStaveTable& table);
  void RecognizeOssias(TStaveTable& table, TBarlineTable& barlines, TRecogPage& page,
                       IProgress& progress);
  // 1 when the page was processed, 0 when not (no staves, no memory, a
  // cancel, a recognition exception).
  int RecognizeSigns(TStaveTable& table, TBarlineTable& barlines, TRecogPage& page,
                     IProgress& progress);
  // Sets the stave table's previous, current and next stave for stave s,
  // passing over ossias and the pieces of split staves.
  void SetStaveNeighbours(TStaveTable& table, int s) const;
  // The page the symbol pass last worked on (for the tests).
  size_t LastSignBufferBytes() const { return m_lastSignBytes; }
  // The staves the last page driven had.
  int LastStaveCount() const { return m_lastStaveCount; }
  // Why the last page driven failed: the string id of the reason, 0 when
  // it did not fail or the reason is not known.
  uint32_t LastFailureReason() const { return m_failureReason; }
  // The reason in words: the string table's, or a more precise one that
  // says what to do, its figure filled in.
  std::string LastFailureText() const;
  // The bytes of work buffers the ossia search of the last page obtained.
  size_t LastOssiaBufferBytes() const { return m_lastOssiaBytes; }
  // For the tests: the next barline search runs out of memory at its start.
  void FailNextBarlineSearch() { m_failBarlineSearch = true; }

  // --- Staff-sign stages.
  int RecognizeClef(TSignRecord& record, TShortRect* box, const TStaveRecord& stave,
                    int staveIndex);
  int RecognizeKeySignature(int firstLevel, int clef, TShortRect* keyRecord,
                            TSymbolPassBuffers& buffers);
  int RecognizeTimeSignatures(int flag, TSymbolPassBuffers& buffers, TSignLevel& level,
                              const TStaveTable& table);
  // The zone of bar k of the current stave (between barlines k and k + 1 of
  // its row); 0 when the bar gives none.
  int GetStaveZone(int k, const TStaveTable& table, const TBarlineRow& row, TStaveZone& zone) const;
  int GetInterStaveZone(const TStaveTable& table, TStaveZone& zone) const;
  // The three bands of the current stave from x0 to x1; wholeStave takes
  // the stave band from the outer lines' extremes.
  int FillZone(const TStaveTable& table, int x0, int x1, bool wholeStave, TStaveZone& zone) const;
  int ScanStaveZone(const TStaveTable& table, TSymbolPassBuffers& buffers, const TStaveZone& zone);
  int CheckClefChange(const TShortRect& measure, TSymbolPassBuffers& buffers, int stave);
  int RecognizeSignChanges(int stave, int barlineX, TSignLevel& level, TSymbolPassBuffers& buffers);
  int RecognizeGuitarFrames(int slot, const TStaveTable& table, TSymbolPassBuffers& buffers,
                            const TStaveZone& zone);
  // The symbols between the staves.
  int FindLostSymbols(TRecogPage& page, const TStaveTable& table);
  // A compact, roughly convex black blob (a dot) in the area, between
  // minSize and maxSize both ways, ending more than `margin` left of the
  // area's right edge: its right edge, 0 when there is none. The buffers
  // take a profile of the area's rows. With `acrossLines` the dot may have
  // a staff line through its top or bottom rows.
  int FindBlackSegment(const TShortRect& area, int16_t* profile, int16_t* runs, int minSize,
                       int maxSize, int margin, TShortRect* out, bool acrossLines = false) const;
  static TShortRect UnionShortRects(const TShortRect& a, const TShortRect& b);
  // The marks at a chord box, each kind in its own bands above and below
  // the box (u the stave's staff-line weight, wB its filled-head width,
  // top and bottom its outer staff lines at the chord); each returns its
  // two mark bits with the rectangles of what it found.
  // The query of a box at a stave: its line weight, head width and the
  // staff lines at the box's centre.
  static TChordMarkQuery ChordMarkQuery(const CLocStaveParams& params, const TShortRect& box);
  // Down-bow 0x2 and up-bow 0x1, both above the chord.
  int FindChordMarksA(const TChordMarkQuery& q, TShortRect* downBow, TShortRect* upBow) const;
  // Fermata: an arc round a dot, 0x4 above, 0x8 below.
  int FindChordMarksB(const TChordMarkQuery& q, TShortRect* above, TShortRect* below) const;
  // Accent ('>'): 0x10 above, 0x20 below.
  int FindChordMarksC(const TChordMarkQuery& q, TShortRect* above, TShortRect* below) const;
  // Soft accent ('^' above, 'V' below): 0x40 above, 0x80 below.
  int FindChordMarksD(const TChordMarkQuery& q, TShortRect* above, TShortRect* below) const;
  // Tenuto (a short line): 0x100 above, 0x200 below.
  int FindChordMarksE(const TChordMarkQuery& q, TShortRect* above, TShortRect* below) const;
  // Staccato (a dot the size of an augmentation dot, near the chord): 0x400
  // above, 0x800 below.
  int FindChordMarksF(const TChordMarkQuery& q, TShortRect* above, TShortRect* below) const;
  // The accidentals in front of a chord's heads (CNoteAccidentals): boxes
  // and position codes in, accidental rectangles and codes (0 none) out.
  bool FindNoteAccidentals(TShortRect* boxes, int* codes, int count,
                           const TStaveRecord& stave) const;

 private:
  void Report(uint32_t textId, uint32_t captionId, unsigned type, const std::string& text = {});
  // The passes of GetSystems over the stave table.
  void FindSystems();
  // A rectangle with every coordinate clipped to the page (possibly empty).
  TShortRect Clipped(int left, int top, int right, int bottom) const;
  // A column profile of the candidate tests: empty (all zero) when the box
  // is wider than the work buffer or leaves the page.
  TRunProfile CandidateColumnProfile(int left, int top, int right, int bottom) const;
  TRunProfile CandidateRowProfile(int left, int top, int right, int bottom) const;
  // The same of the box clipped to the page first.
  TRunProfile ClippedColumnProfile(int left, int top, int right, int bottom) const;
  TRunProfile ClippedRowProfile(int left, int top, int right, int bottom) const;
  int TestCandidate(int run, int index, int tolerance, TBarlineRecord& record, bool lone) const;
  int StemTests(int run, int result, int start, int right, int tolerance, bool lone) const;
  bool CarriesMassBeyondStave(int left, int right, int y1, int y5, int gap) const;
  bool HasHeadsOnBothSides(int left, int right, int y1, int y5, int gap, int ink) const;
  bool StopsShortInsideStave(int left, int right, int y1, int y5, int gap) const;
  // The ends of the stroke [left, right) x [top, bottom): each quarter of
  // its height at an end must show the end (column heights a unit apart)
  // unless more than 2 units of white lie below; the sum of the two terms,
  // -1 when an end does not show.
  int StrokeEndTerms(int left, int right, int top, int bottom, int whiteBelow) const;

  CRecogThread* m_owner;
  CLocPageLocalizer m_localizer;
  int m_headerDpi = 0;  // the resolution the header gives, before any limit
  int16_t m_resolution = 0;
  int16_t m_unit = 0;
  int16_t m_sixth = 0;
  TPageBitmapInfo m_page;
  const TPageBitmapInfo* m_pageLink;
  std::unique_ptr<TStaveTable> m_staveTable;
  std::unique_ptr<TStaveTraceTable> m_traceTable;
  CRunImage m_runImage;
  TStaveTableRef m_staveTableRef;
  TStaveTable* m_staveTableAddress = nullptr;  // what the reference reads
  TRecogMessages m_messages;
  std::unique_ptr<TBarlineTable> m_barlines;
  std::unique_ptr<TBarlineTable> m_spaceBarlines;
  TColumnRunList m_columnRuns;
  int m_searchStave = 0;
  CScoreBuilder* m_builder = nullptr;
  TRecogOptions m_recogOptions;
  // The wavy-line test's profiles: two per row of a stroke.
  static constexpr int kStrokeBufferValues = 2048;
  mutable std::array<int16_t, kStrokeBufferValues> m_strokeBuffer{};
  size_t m_lastSignBytes = 0;
  size_t m_lastOssiaBytes = 0;
  int m_lastStaveCount = 0;
  // Fails the page for `reason`, told as the string `detail` says (%1 the
  // page's dpi).
  void FailPage(uint32_t reason, uint32_t detail);
  uint32_t m_failureReason = 0;
  int m_failureDpi = 0;          // the resolution a low-resolution failure names
  uint32_t m_failureDetail = 0;  // the string of the precise reason, when there is one
  bool m_sawLongRuns = false;    // the last stave finding met rows of line-like runs
  bool m_failBarlineSearch = false;
};
