#pragma once
// The working record of one candidate stem of a stave while a page is
// recognised: the stroke, up to sixteen noteheads with their accidentals and
// dots, what was measured at its two ends, its marks, and the candidates of
// the current notehead search. Records live by value in the stave's stem
// store and are copied whole, so nothing in them is owned through a pointer
// and the vertical order of the heads is kept as slot indices.
//
// Position codes: 128 the bottom staff line, one step per line or space
// upward, 136 the top line.
#include <array>
#include <cstdint>

#include "platform/geometry.h"
#include "recognition/shapes/beam_piece.h"
#include "recognition/shapes/loc_exc.h"

class CLocPageLocalizer;
class ILocEraseTarget;
class CLocStaveParams;
struct TStaveRecord;
class CScoreBuilder;
class CRunImage;
class CStemChunk;

namespace nv::recognition {

inline constexpr int kStemNoteSlots = 16;
// The search keeps one slot free: a 16th head is refused.
inline constexpr int kStemHeadLimit = 15;
inline constexpr int kStemNoteTries = 56;
inline constexpr int kStemMarkSlots = 12;
inline constexpr int kBottomLineCode = 128;
inline constexpr int kTopLineCode = 136;
inline constexpr int kNoAccidental = -1;

// Mark bits of a chord, and the two fermata bits the lookups ask for.
inline constexpr int kMarkFermataAbove = 0x4;
inline constexpr int kMarkFermataBelow = 0x8;
inline constexpr int kMarkTenutoAbove = 0x100;
inline constexpr int kMarkTenutoBelow = 0x200;
inline constexpr int kMarkStaccatoAbove = 0x400;
inline constexpr int kMarkStaccatoBelow = 0x800;

}  // namespace nv::recognition

// What was measured at one end of the stem: the beam lines on each side.
struct TLocStemEnd {
  int32_t leftCount = 0;
  int32_t rightCount = 0;
  int32_t firstLineY = 0;
  int32_t leftLastY = 0;
  int32_t rightLastY = 0;
  int32_t step = 0;
  double slope = 0;
};

// A candidate notehead box of the current search.
struct TLocNoteTry {
  CRect rect;
  int32_t side = 0;  // 0 left of the stem, 1 right of it
  int32_t position = 0;
};

// One notehead slot of a stem.
class CLocNote {
 public:
  // Clears the slot: empty rectangles, no accidental, every count 0.
  void Reset();
  // An accepted head right of the stem at `rect`, nothing else known (a
  // head found without a stem).
  void InitFromRect(int position, const CRect& rect);

  // Measures a head next to the stem: the box keeps its stem-side edge and
  // is narrowed to the head found. Nonzero (also kept as `keep`) when a
  // filled or hollow head was accepted. With `partnerFill` 0 (hollow) or 1
  // (filled) only a head of that fill is looked for, at the lower scores
  // the partner of a second's far head needs (see FindSecondPartners).
  int MeasureHead(const CRunImage& image, int leftSide, int position, CRect& box,
                  const CLocStaveParams& params, int partnerFill = -1);
  // Widths measured from the stem side of a smoothed column profile.
  int EstimateBlackWidth(const int16_t* values, int n, int blackMean, int boxHeight) const;
  int EstimateHollowWidth(const int16_t* values, int n, int hollowMean) const;
  // The fuzzy tests on the head rectangle with its column profile; each
  // stores its score, and the fill flag when it accepts.
  bool HollowHeadTest(const CRunImage& image, const int16_t* values, const CLocStaveParams& params);
  bool FilledHeadTest(const CRunImage& image, const int16_t* values, const CLocStaveParams& params);

  int32_t keep = 0;
  CRect headRect;
  int32_t leftOfStem = 0;
  int32_t filled = 0;
  double score = 0;
  int32_t position = 0;
  CRect accidentalRect;
  int32_t accidental = nv::recognition::kNoAccidental;
  int32_t accidentalPass = 0;
  int32_t dotCount = 0;
  CRect dotRect;
  int32_t placement = 0;
};

class CLocStem {
 public:
  void SetLocalizer(CLocPageLocalizer* localizer) { m_localizer = localizer; }
  CLocPageLocalizer* Localizer() const { return m_localizer; }

  // Everything cleared; the heads count as black, the flag variant 1.
  void Reset();
  // Slot i of 0..15, used or not.
  CLocNote& GetNote(int i);
  const CLocNote& GetNote(int i) const { return const_cast<CLocStem*>(this)->GetNote(i); }
  // Removes used slot i, keeping the others in their order.
  void RemoveNote(int i);
  // keepFilled 0 removes the filled heads, else the hollow ones.
  void RemoveNotesByFill(int keepFilled);
  // side 0 removes the heads left of the stem, 1 those right of it.
  void RemoveSideNotes(int side);
  // Recounts the sides and lists the heads from the highest down; of equal
  // positions the head right of the stem comes first.
  void OrderNoteheads();
  // Head i in vertical order (0 the highest).
  CLocNote& Ordered(int i) { return notes[static_cast<size_t>(ordered[static_cast<size_t>(i)])]; }
  void UpdateHeadRects();
  void UpdateChordRect(bool recomputeHeads);
  void AddNoteFromLostNote(int position, const CRect& rect);
  void ComputeDirection();
  void ComputeDots();
  bool DropDotsInRect(const CRect& rect);
  // Dots in the flags' columns whose ink runs on from the edge facing the
  // flags further than they are tall: the tail of a flag ending beside a
  // head, not a dot. Whether any went.
  bool DropDotsOnFlagTail();
  bool DropMarksInRect(CRect rect, const CLocStaveParams& params);
  // Accidentals meeting the rectangle are dropped; one lying less than a
  // head width left of its head stops the drop with `conflict` set. 1 when
  // something was dropped or a conflict found.
  int DropAccidentalsInRect(const CRect& rect, int& conflict);
  // Whether both corners of the rectangle lie in a fermata of the chord
  // grown by half its size.
  bool FermataContains(const CRect& rect) const;

  // --- Pass A: the beam pieces at the stroke's two ends (end 0 the top,
  // 1 the bottom); true when either end has one. A stroke interrupted just
  // below (above) a beam is shortened to the gap.
  bool MeasureStem(CLocStaveParams& params);
  // The first gap of at least two open rows walking from fromY to toY, with
  // closed rows on both sides; open means the stroke is white across its
  // width, or, unless fullWidthOnly, in a second walk across its left half.
  bool FindStemGap(bool fullWidthOnly, int fromY, int toY, int left, int right, int& outFirst,
                   int& outLast) const;

  // --- The beam lines at an end, once a beam is attached.
  // Pass B: further lines on each side of the end.
  void MeasureEndBeams(int end, const CLocStaveParams& params);
  // More lines beyond the first, towards the stem's tip (at most four).
  void ExtendEndBeams(int end, const CLocStaveParams& params);
  // Whether a beam line whose far edge was expected at `farEdge` but found
  // at `edge` reaches there because it runs into a staff line lying against
  // it: past by no more than a line's tolerance and the staff line's weight.
  bool RunsOnToStaffLine(int farEdge, int edge, int step, int side,
                         const CLocStaveParams& params) const;
  // Whether a beam line of at least 3/4 of `step` rows (and no more than
  // two steps) goes on from `row` along the slope, away from the stem on
  // `side`, for 1.5 head widths.
  bool FollowBeamLine(int side, int row, double slope, int step,
                      const CLocStaveParams& params) const;
  // Attaches a beam whose line passes y at the stem's middle, with line
  // step t; false when the beam reaches past neither side of the stem.
  bool AttachBeam(int y, int beamX0, int beamX1, int t, double slope, int end);
  void ClearEndCounts(int end);
  // The band of beam lines on one side of an end; false when that side has
  // no line.
  bool GetEndSideBand(int end, int side, int& outX, int& outTop, int& outBottom) const;
  // CLocExc_NotRecognizedBeam when the end has no piece.
  TLocBeamPiece& GetBeamPiece(int end);
  // Recounts a piece of two lines or more against the cut size; the piece
  // when it holds fewer lines (or none), else null.
  TLocBeamPiece* RecountPiece(int end, const CLocStaveParams& params);

  // --- Pass B: the heads of the chord.
  int FindNoteheads(CLocStaveParams& params);
  int SearchNoteheads(CLocStaveParams& params);
  // A head on the far side of the stem stands a step from one on the near
  // side (the two heads of a second). Where the near head was refused, its
  // candidate is measured again with the partner's lower scores.
  void FindSecondPartners(const CLocStaveParams& params);
  // Whether the heads stand off the stave with too few of the ledger lines
  // between them and the stave seen: the note of a metronome mark over the
  // stave, a symbol of the text above it.
  bool LacksLedgerLines() const;
  int GenerateNoteTries(const CLocStaveParams& params);
  void AddNoteTry(const CRect& rect, int position, int side);
  void SelectNoteheads(const CLocStaveParams& params);
  // The staff and ledger lines crossing a column; see the source.
  int FindLedgerLines(const CRect& column, const int32_t staffLines[6], int32_t* outLines,
                      int* outCount, int* outTopCode, CRect* outRect, int capacity,
                      const CRect& excluded, const CLocStaveParams& params) const;
  // The ledger lines crossing the column of a head standing off the staff
  // (above it or below), looked for between the head and the staff, up to
  // two more than expected; `gap` is the line gap the caller measures by.
  static int CountLedgerLinesAtHead(CLocPageLocalizer* localizer, const TStaveRecord& stave,
                                    const CLocStaveParams& params, double gap, const CRect& head,
                                    bool above, int expected);
  // Accidentals left of the heads, read by the engine's accidental
  // classifier; the number found.
  int FindNoteheadMarks(const CLocStaveParams& params, int pass);
  void FindDots(const CLocStaveParams& params);
  // The articulation marks above and below the chord into `marks` and
  // `markRect`; whether any was found.
  int FindChordMarks(const CLocStaveParams& params);
  // The stroke, its flags, the heads (kept clear of the staff lines just
  // beyond them) and their accidentals into the erase mask; with
  // `accidentalsOnly` only the accidentals a later search found.
  void AddToEraseMask(ILocEraseTarget& mask, bool accidentalsOnly,
                      const CLocStaveParams& params) const;
  // Flags at the stem's free end, counted as option 520 chooses; a count
  // above 0 sets the flags rectangle.
  int CountFlags(const CLocStaveParams& params);

  // --- Comparisons with a neighbouring stem of the note pass. `loser`
  // says which stem must go: 1 this one, 0 the other.
  // Heads of both stems meeting `rect`: shared (same position, marked 1)
  // or conflicting (marked 2); an accidental of one shared head goes to
  // the other too. Whether anything was found.
  bool MatchSharedHeads(CLocStem& other, const CRect& rect,
                        int8_t mine[nv::recognition::kStemNoteSlots],
                        int8_t theirs[nv::recognition::kStemNoteSlots], int& shared, int& conflicts,
                        int& minPosition, int& maxPosition);
  // Keeps the usual layout for the direction (up: heads left of the stem,
  // down: right of it, seconds alternating); heads whose marker is 0 stay.
  // Whether heads were removed.
  bool ThinNoteheads(const int8_t* marked);
  // 0 to 2: how much the stem looks like a real one beside `other`.
  int ConflictScore(const CLocStaveParams& params, const CLocStem& other) const;
  // The stroke limited to top..bottom; heads left outside it go.
  bool ClipVertically(int top, int bottom);
  // Two stems whose heads overlap: divides or drops the heads; true when
  // one stem is left without heads or must go.
  bool ResolveConflict(CLocStem& other, int& loser, const CLocStaveParams& params);
  // A sharp's or natural's stroke taken for a stem beside its chord.
  bool TrimByNeighbourAccidentals(CLocStem& other, int& loser, const CLocStaveParams& params);
  // Heads read in the other stem's flags.
  bool DropHeadsInFlags(CLocStem& other, int& loser, const CLocStaveParams& params);
  // Accidentals both stems claim are dropped here.
  bool DropSharedAccidentals(const CLocStem& other, const CLocStaveParams& params);

  // A chord held by a stave's stem whose stroke reaches into the
  // neighbouring stave (`params` its parameters; fromTop when that is the
  // stave above): the heads lying in it, but the last towards it, get its
  // placement and their position there, read from `other`, that stave's
  // stem for the same chord, where one of its heads overlaps.
  void PlaceCrossStaffHeads(const CLocStem& other, const CLocStaveParams& params, bool fromTop);

  // --- Two voices on one line, and the last check of the note pass.
  // More than one head, and beam lines at both ends or heads on both sides
  // with the stroke going on 3/8 of the stave height beyond them both ways.
  bool NeedsSplit(const CLocStaveParams& params) const;
  // Filled heads of one voice and hollow of the other: one group moves
  // into `lower` (reset here), which becomes a down stem with this stem's
  // bottom end; this stem becomes up. False when there is nothing to split.
  bool SplitByFill(CLocStem& lower);
  // The same split at the shared head, a break in the stroke or the
  // closest heads; by fill when the heads are mixed.
  bool SplitByPosition(CLocStem& lower);
  // 1 when the stem must go; else it is thinned, trimmed to its heads and
  // its marks are looked for again.
  int CheckAndFinish(const CLocStaveParams& params);

  // Writes the chord into the builder's cursor staff. The result of the
  // stem-height call, 0 when no chord could be made.
  int EmitToBuilder(CScoreBuilder& builder, int slot, int placementOverride, int endIndex,
                    void* beam);
  // The duration code the chord is written with: from the beam lines of
  // the end, else the flags; never shorter than the model holds.
  int DurationCode(int endIndex) const;

  int32_t accepted = 0;
  int32_t taken = 0;
  CRect stemRect;
  CRect chordRect;
  int32_t direction = 0;  // 0 up, 1 down
  std::array<TLocStemEnd, 2> end{};
  std::array<TLocBeamPiece, 2> beamPiece{};
  std::array<TLocNoteTry, nv::recognition::kStemNoteTries> tries{};
  int32_t tryCount = 0;
  std::array<CLocNote, nv::recognition::kStemNoteSlots> notes{};
  std::array<int8_t, nv::recognition::kStemNoteSlots> ordered =
      NoOrder();  // slot indices, -1 after the last
  int32_t noteCount = 0;
  CRect headsRect;
  CRect headsAndAccidentalsRect;
  int32_t blackHeads = 1;
  int32_t fromLostNote = 0;
  int32_t leftHeadCount = 0;
  int32_t rightHeadCount = 0;
  int32_t ledgerCount = 0;
  CRect ledgerRect;
  int32_t dots = 0;
  int32_t dotsRight = 0;
  std::array<CRect, nv::recognition::kStemMarkSlots> markRect{};
  int32_t marks = 0;
  int32_t flagVariant = 1;
  int32_t flagCount = 0;
  CRect flagsRect;
  int32_t emitted = 0;

 private:
  static constexpr std::array<int8_t, nv::recognition::kStemNoteSlots> NoOrder() {
    std::array<int8_t, nv::recognition::kStemNoteSlots> none{};
    none.fill(-1);
    return none;
  }

  CLocPageLocalizer* m_localizer = nullptr;
};

// Union of two rectangles where an empty one does not count; edges
// inclusive meeting test of two rectangles.
CRect UnionOf(const CRect& a, const CRect& b);
bool RectsMeet(const CRect& a, const CRect& b);
