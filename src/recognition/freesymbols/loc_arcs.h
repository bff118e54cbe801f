#pragma once
// The arcs manager: per page, the symbols drawn as long thin lines around
// the notes. Every stave's zone (reaching halfway to its neighbours) is
// scanned top-down and bottom-up for black runs longer than a notehead;
// each run is offered to the volta-ending and tuplet-bracket searches, then
// taken as the middle of a hairpin or of a curve traced out to its ends.
// Shorter pieces, over half a notehead, go to the ending search alone.
// Three owning lists (arcs and hairpins, tuplets, endings) keep insertion
// order and are never sorted. One manager per page localiser; nothing is
// shared between recognition threads.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/geometry.h"
#include "recognition/control/stave_params.h"
#include "recognition/freesymbols/arche_info.h"
#include "recognition/freesymbols/tuplet_mark.h"
#include "recognition/freesymbols/volta_ending.h"

class CLocPageLocalizer;
class CRunImage;
class CScoreBuilder;
struct TStaveRecord;
struct TStaveTable;

// A horizontal black run taken as a candidate: columns left..right-1 of
// one row.
struct TArcSegment {
  int32_t left = 0;
  int32_t row = 0;
  int32_t right = 0;
  bool topDown = true;
  int32_t MiddleX() const { return (left + right) / 2; }
};

// Where a followed line ended up: the rows of its two ends. On a turned
// page the ends lie on other rows than the run the line was followed from.
struct TLineEnds {
  int32_t leftRow = 0;
  int32_t rightRow = 0;
};

class CLocArcs {
 public:
  CLocArcs(CRunImage& image, CLocPageLocalizer& localizer);
  ~CLocArcs();
  CLocArcs(const CLocArcs&) = delete;
  CLocArcs& operator=(const CLocArcs&) = delete;

  // The whole find pass over the page's staves.
  void FindAll(const TStaveTable& table);
  // Writes every result into the score: ties first (slurs refused), then
  // slurs, then tuplets and endings, each on its own stave.
  void Export(CScoreBuilder& builder, int slot);
  void Reset();
  bool IsEmpty() const { return m_arcs.empty() && m_tuplets.empty() && m_endings.empty(); }

  const std::vector<std::unique_ptr<CArcheInfo>>& Arcs() const { return m_arcs; }
  const std::vector<std::unique_ptr<CTriplet>>& Tuplets() const { return m_tuplets; }
  const std::vector<std::unique_ptr<CEnding>>& Endings() const { return m_endings; }
  // Whether the rectangle lies within a complete tuplet's box grown by 10
  // pixels.
  bool IsOnTuplet(const CRect& rect) const;
  // Whether the rectangle lies within an ending's.
  bool IsOnEnding(const CRect& rect) const;
  // Whether another hairpin of the same kind, at least as large, covers
  // this one (twice the overlap at least either box's area).
  bool IsCoveredHairpin(const CArcheInfo& hairpin) const;

  // --- One stave at a time (the find pass sets these up; tests call them
  // directly after SelectStave).
  bool SelectStave(const TStaveTable& table, int stave);
  // The zone the stave's scans cover.
  CRect StaveZone(int stave) const;
  void ScanStaveZone(const CRect& zone);
  void ExamineSegment(const TArcSegment& segment);
  // A run no longer than a notehead at the stave's right end, where the
  // first half of a slur over the break runs out flat: whether, with the
  // row it steps to, it is the flat line a candidate run is.
  bool IsStaircaseAtLineEnd(const TArcSegment& run) const;
  // Such a run outside the stave lines and off the wedges, offered to the
  // arc search alone (after the zone's scan).
  void ExamineStaircase(const TArcSegment& run);
  // The left arm of a half running out flat at the line's end, where the
  // line steps a row right beside the middle's left end (the run before
  // ending there): traced on from that run. `end` when it does not step so.
  CPoint ArmPastStep(const TArcSegment& segment, CPoint end) const;
  void RemoveFalseArcs();

  // --- Arc tracing: true when a new record was appended.
  bool FindArcAtSegment(const TArcSegment& segment);
  bool FindInnerArc(const TArcSegment& segment);
  bool FindOuterArc(const TArcSegment& segment);
  // Traces both arms from the segment and fills the record's ends, middle,
  // kind and stave; false when the rises or widths make it no arc.
  bool TraceArc(const TArcSegment& segment, bool outer, CArcheInfo* arc) const;
  // The end of one arm traced from (x, y): dirX -1 the left arm, +1 the
  // right; dirY -1 upwards, +1 downwards. False when (x, y) is white.
  bool TraceArm(int x, int y, int dirX, int dirY, bool outer, const TArcSegment& segment,
                CPoint* end) const;
  // Widens the row run [s, e) of row r towards dirX across cracks no wider
  // than an outer arm's crossed gap.
  void BridgeCracks(int r, int dirX, int* s, int* e) const;
  // An outer arm that stopped at `end`, traced from the middle at
  // `start`, where wear cut the line: the arm of the piece beyond the
  // crack, traced on from the crack's far side in the arm's direction, gives
  // the curve's real end. `end` itself when nothing beyond goes on as the
  // arm does.
  CPoint ArmBeyondCracks(CPoint start, CPoint end, int dirX, int dirY,
                         const TArcSegment& segment) const;
  // A half below the notes whose flat right end wear cut short of the
  // line's end takes the end its cracked line runs on to; true when it did.
  bool CarryFlatEndToLineEnd(CArcheInfo& arc, int lineRight) const;
  bool IsThinSegment(const TArcSegment& segment) const;
  bool IsNoInnerArc(const CArcheInfo& arc) const;
  bool HasThickMiddle(const CArcheInfo& arc) const;
  bool MergesWithFoundArc(const CArcheInfo& arc);
  bool JoinFoundArc(const CArcheInfo& arc);
  // Two arc ends close enough for the pieces of one curve to join.
  bool EndsMeet(CPoint a, CPoint b) const;
  // A found arc of the same stave and side whose end meets the new arc's
  // other end takes the new far end; true when one did.
  bool JoinAtMeetingEnds(const CArcheInfo& arc);
  // An arc joined with `other`, a piece of the same curve: it takes the
  // deeper middle of the two, and its kind and box from its ends.
  void TakeOnPiece(CArcheInfo& arc, const CArcheInfo& other) const;
  // An arc whose ends moved: a tie or a slur by their heights, and its box.
  void TakeKindAndBoxFromEnds(CArcheInfo& arc) const;
  // Pieces of one curve worn apart on the current stave, found each from
  // its own middle, become one arc: where a piece runs out flat, the next
  // goes on at that height, or its arm passes where the flat end stopped.
  // A found arc takes the far end of a one-armed piece it faces so.
  void JoinPiecesOfOneCurve();
  // The pieces left one-armed by a crack at the crest take the arm beyond
  // it and, whole, become arcs of the current stave.
  void ArmPiecesAcrossCracks();
  // Whether the line at `end` is cut right across beside it on the side
  // dirX: white over its rows and the row either side, where a line merely
  // stepping a row goes on.
  bool CutAcross(CPoint end, int dirX) const;
  // Whether `end` lies in the box of a found curve opening the other way:
  // an arm carried across a gap up onto that curve's crest.
  bool OnOppositeArc(CPoint end, bool bulgeDown) const;
  // The end of the arm beyond a crack cutting a curve at its crest, traced
  // from the outer edge of the line's first column beyond it.
  CPoint ArmBeyondCrest(CPoint end, int dirX, int dirY, const TArcSegment& segment) const;
  // The found arcs of the current stave whose arms wear cut short take the
  // ends of the pieces beyond the cracks; an arc outside the stave lines so
  // reshaped is held to the shape tests again, with its real ends, and one
  // carried to an end of another trace of the same curve is a repeat.
  void ExtendEndsAcrossCracks();
  // Whether the curve of `piece`, running out flat at its end on the side
  // dirX, goes on in `next`: facing it, or (with `overArm`) passing under
  // the end on its arm.
  bool ContinuesIn(const CArcheInfo& piece, int dirX, const CArcheInfo& next,
                   bool overArm = true) const;
  // Whether two arcs opening opposite ways were traced from one stretch
  // of line: their middles meet.
  bool TracedFromOneStretch(const CArcheInfo& a, const CArcheInfo& b) const;
  // Of two such traces of the current stave's arcs, whole as far as the
  // joins made them, only the one spanning more stays: two would slur twice,
  // or as a loop both would go.
  void DropOppositeTracesOfOneLine();
  // Whether a flat trace keeps to a found beam's line over its middle and
  // both ends, within `gap` rows: the edge of the beam, no tie.
  bool LiesAlongBeam(const CArcheInfo& arc, int gap) const;
  // Drops such traces, of every stave.
  void DropTracesAlongBeams();
  // Whether the ink between two points follows the line with no break
  // wider than two pieces' ends meet across.
  bool InkRunsBetween(CPoint a, CPoint b) const;

  // --- Tuplets (with the triplets option).
  // An arc of at most ten noteheads with a 3 at its apex becomes a
  // tuplet; true when it did.
  bool FindArcTuplet(const CArcheInfo& arc);
  // A top-down run outside the stave lines as a bracket (whole, or one
  // half to be joined with its partner).
  bool TryTupletBracket(const TArcSegment& segment);
  bool FindTupletBracket(const TArcSegment& segment);
  // Whether a 3 fills the box (fitted to it on the way). side 1: below
  // the notes, 0: above; staff lines it reaches into are no strokes. With
  // `fromBeam` the box starts at a beam, whose ink it may hold before the
  // number's.
  bool TestTupletNumber(CRect& box, int side, bool staveLines, bool widen,
                        bool fromBeam = false) const;
  // Whether a 3 stands inside the stave in the columns of `box`, among the
  // rows from `from` (the beam's edge) reaching three and a half staff
  // spaces away from it (down for side 1, up for 0); the staff lines
  // crossing it are left out. `box` is fitted to the digit when it does.
  bool TestTupletNumberAmongLines(CRect& box, int from, int side) const;
  // A listed one-half bracket takes the other half when a 3 stands
  // between them.
  bool JoinHalves(CTriplet& listed, const CTriplet& half);
  // Single halves look for their partner beyond a 3.
  void CompleteTuplets();
  bool CompleteTuplet(CTriplet& tuplet);
  // Beams joining three stems, with a 3 beside them (or, with the implied
  // option, without).
  void FindBeamTuplets();
  void ExportTuplets(CScoreBuilder& builder, int slot);

  // --- Lines: volta endings and tuplet brackets.
  bool FindEnding(const TArcSegment& segment);
  // The mean thickness of the line over the segment's columns, each
  // column's run capped at the cut size.
  double MeanLineThickness(const TArcSegment& segment) const;
  // Follows the line beyond both ends of the segment while it stays thin
  // (with `bridgeGaps`, across breaks of up to 2 pixels leftwards and 4
  // rightwards).
  TLineEnds ExtendSegment(TArcSegment& segment, bool bridgeGaps) const;

  // --- Hairpins.
  bool FindCrescendo(const TArcSegment& segment);
  bool FindDecrescendo(const TArcSegment& segment);
  // Follows a leg downwards from p along its runs' starts (with
  // `byStart`) or ends, across breaks narrower than a fifth of a notehead,
  // moving p; true when the leg neither stalled nor turned vertical and p
  // moved off q's row.
  bool FollowLeg(CPoint& p, CPoint q, bool byStart) const;
  // The stave a hairpin box belongs to, or -1 when it touches a stave.
  int AssignHairpinStave(const CRect& box) const;
  // Whether the leg from a to b lies along a staff line of the current
  // stave or a neighbour, within the rows a candidate run on a line keeps.
  bool LiesOnStaffLine(CPoint a, CPoint b) const;

  // --- The current stave's quantities.
  int NoteheadWidth() const { return m_noteheadWidth; }
  int CutSize() const { return m_cut; }
  int LineGap() const { return m_lineGap; }
  int LineWeight() const { return m_lineWeight; }
  int TopLineAt(int x) const;
  int BottomLineAt(int x) const;
  // Top and bottom staff line of stave k at x (from its record).
  int TopLineOf(int stave, int x) const;
  int BottomLineOf(int stave, int x) const;
  int CurrentStave() const { return m_stave; }
  int StaveCount() const { return m_staveCount; }

 private:
  // The steep continuation of an arm from the run at (x, b); the end moves
  // only when a straight extrapolation reaches at least 2 rows and 2
  // columns further.
  bool SteepArm(int x, int b, int dirX, int dirY, bool outer, bool useSegmentEnd,
                const TArcSegment& segment, CPoint* end) const;
  // A thin arm moving outwards by its own run a row goes on corner to
  // corner: where row r is white in the gap [*s, *e) at the tracked end of
  // the run [ps, pe) before, the run of row r ending (dirX -1) or starting
  // (+1) right beside that run, into [*s, *e). Not for runs as long as a
  // notehead.
  bool TurnsCorner(int ps, int pe, int r, int dirX, int* s, int* e) const;
  // An outer arm meeting a staff line: from its run [*ps, *pe) on the row
  // before *row (moving `shift` columns outwards a row), follows the rows
  // nearing the line, crosses the line's rows and takes the arm's first run
  // beyond them into [*ps, *pe) and its row into *row. False when no line
  // lies there or no arm comes out of it.
  bool CrossStaffLine(int dirX, int dirY, int shift, int* row, int* ps, int* pe) const;
  // Whether the run [s, e) of row r, met by an arm crossing a staff line
  // (dirX, dirY: the arm's way) on the line's rows, is still the line: on a
  // turned page the line's last row steps, and what is left of it merges
  // with the arm. Long as a notehead, its far end leading nowhere on the
  // next row (a crack cut the row beyond the arm), it is no run of the arm,
  // which comes out further back.
  bool IsSteppedLineRow(int s, int e, int r, int dirX, int dirY) const;
  // The length of the run [s, e) of row r carried across cracks either way,
  // as a line worn into short runs still runs on.
  int LineRunAcrossCracks(int s, int e, int r) const;
  // Whether the run [s, e) of row r, met by an arm crossing a staff line
  // (dirY: the arm's way) beside the line's rows, leads nowhere on the next
  // row: a speck of the line's ragged edge, where the arm comes out further
  // on.
  bool IsLineEdgeStub(int s, int e, int r, int dirY) const;
  // The rows of a staff line of the current stave that the tip of an arm
  // ending at `end` (dirX, dirY: the arm's way) runs into: the line lying
  // right beyond it the arm's way, straight or corner to corner outwards.
  // 0 when the tip stops short of any line, or when what ends there is no
  // tip but a run as long as a notehead lying along the line.
  int LineRowsBeyondTip(CPoint end, int dirX, int dirY) const;
  // The rows an outer arm may travel in: between the stave lines and its
  // neighbour's (top, bottom inclusive).
  void OuterWindow(int x, int y, int* top, int* bottom) const;
  bool IsBlack(int x, int y) const;
  // Column run through (x, y): true when black, with [start, end).
  bool ColumnRun(int x, int y, int* start, int* end) const;
  bool RowRun(int x, int y, int* start, int* end) const;
  int RowRunLength(int x, int y) const;
  // Whether (x, y) is black in a column thinner than a cut size: a line's,
  // not a head's or a beam's.
  bool IsThinAt(int x, int y) const;
  // Whether the row lies on one of the current stave's lines at x, within
  // the tolerance a candidate run is refused by.
  bool OnStaffLine(int x, int row) const;
  // That tolerance, in rows either side of a staff line.
  int StaffLineTolerance() const { return (m_lineWeight / 5 + 2) / 2; }
  bool TouchesStaffLine(const TArcSegment& segment) const;
  bool InFoundMiddle(const TArcSegment& segment) const;
  void Append(const CArcheInfo& record);
  bool FindHairpin(const TArcSegment& segment, bool crescendo);
  // The longest hook hanging from the line at row y over the columns from
  // x towards x + count * step; -1 when, where the line is missing,
  // nothing hangs close below it.
  int HookBelow(int x, int step, int count, int y) const;
  // Where the hook whose run in column x ends at row `end` ends, followed
  // on where it steps a column aside.
  int HookEnd(int x, int end) const;
  // Whether column x lies within half a notehead of a barline of the
  // current stave or of the stave's right end.
  bool IsAtBarline(int x) const;
  bool OptionSet(int32_t id) const;
  bool MeetsCompleteTuplet(const CRect& box) const;
  int ClampStave(int stave) const;
  // The staves of the table the note passes set up; asking the localiser
  // for another would make it an empty store.
  int UsableStaves(const TStaveTable& table) const;
  // The longest stroke through row y over the columns, and whether it
  // reaches up (+1) or down (-1) the more.
  int MeasureHook(int from, int to, int y, bool stopAtWhite, int* direction) const;

  CRunImage& m_image;
  CLocPageLocalizer& m_localizer;
  const TStaveTable* m_table = nullptr;
  const TStaveRecord* m_record = nullptr;
  CLocStaveParams m_params;
  int m_stave = 0;
  int m_staveCount = 0;
  int m_noteheadWidth = 0;
  int m_halfNoteheadWidth = 0;
  int m_cut = 0;
  int m_lineGap = 0;
  int m_lineWeight = 0;
  int m_staveHeight = 0;
  std::vector<std::unique_ptr<CArcheInfo>> m_arcs;
  // Curves outside the stave lines refused for rising on one side only,
  // too gently for an arc: the pieces a worn curve breaks into, kept to
  // be joined with a found arc; never exported.
  std::vector<CArcheInfo> m_pieces;
  std::vector<std::unique_ptr<CTriplet>> m_tuplets;
  std::vector<std::unique_ptr<CEnding>> m_endings;
};
