// Every palette tool over every kind of object the pointer can touch, in
// every edit mode: the object takes the click exactly when the tool acts on
// it. The expected answers are written out per kind (the tools each mode
// takes), for objects in a fixed state: a head with a note to tie and slide
// to, a stem without dots or marks, a half rest, an event with one voice, a
// barline between two bars, a plain pedal line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/system.h"
#include "notation/all8_chunk_data.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/chunk.h"
#include "notation/clef_chunk.h"
#include "notation/crescendo_chunk.h"
#include "notation/edit_mode_bits.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/ossia_chunk.h"
#include "notation/palette_tools.h"
#include "notation/pedal_chunk_data.h"
#include "notation/rest_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/time_signature_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"

namespace {

namespace mode = nv::edit_mode;
using nv::test::AddChord;
using nv::test::AddRest;

// Passed as the third argument of AcceptsTool for a hit on an object's secondary part. The main
// loop of the test passes 0 there instead.
constexpr uint32_t kSecondary = 1;

// A run of tool numbers with both ends included. A single tool is written with the same value
// twice, and {0, 0} stands for no tool chosen. Spans compare plain numbers, so they depend on the
// order of the palette constants: a tool inserted between two ends becomes part of every span that
// reaches across it.
struct TToolSpan {
  int first;
  int last;
};
using TTools = std::vector<TToolSpan>;

// What one kind of object takes: the tools in Insert and in Delete-by-group
// mode (0 for no tool), the other modes that take any tool, whether Insert
// with Hidden Symbols and no tool takes it, and what a secondary hit does
// (with the mode it needs; ~0u for every mode, 0 for none).
struct TAcceptance {
  // Only a label for the failure messages; nothing is looked up by it.
  const char* kind;
  // Called once when the row's turn comes. The lambdas capture the fixture and the test's local
  // chunks by reference, so a row must not outlive the test body.
  std::function<const CChunk*()> object;
  // Holds for plain Insert and for Insert with Hidden Symbols alike. An empty list means that no
  // tool is taken in plain Insert, not even tool 0.
  TTools insert;
  // Consulted only when the mode has no Insert bit. Here {0, 0} says that a click without a tool
  // is taken too, which the two note head rows leave out.
  TTools erase;
  // A mask of mode bits in which the tool makes no difference. Insert and Delete-by-group are
  // decided by the spans before this mask is read, so setting either bit here would change
  // nothing.
  uint32_t anyTool;
  // Can only add tool 0 to what the insert spans already take. The dynamic row lists {0, 0} there
  // as well, so it takes a click without a tool even in plain Insert.
  bool hiddenNoTool;
  // Compared with the mode alone. The value ~0u also covers mode 0, which no ordinary mask could
  // match.
  uint32_t secondary;
};

// The spans may stand in any order and may overlap, since the first match decides. With {{0, 0},
// {5, 7}}, tools 0, 5, 6 and 7 are in, while 1 and 8 are out.
bool InSpans(int tool, const TTools& spans) {
  for (const TToolSpan& span : spans)
    if (tool >= span.first && tool <= span.last) return true;
  // An empty list ends here at once, so a row with {} expects a refusal.
  return false;
}

// One staff of two bars. Bar 0: quarters on the same line at 0 and 0x4000
// (the first head ties and slides to the second), a half rest at 0x6000;
// bar 1: a quarter on that line, tied from the second. A slur, a hairpin,
// crescendo and ritardando words, an ottava, a trill, a tuplet, a plain
// pedal line and an ossia span bar 0.
class ToolAcceptance : public nv::test::ScoreTest {
 public:
  // Builds in order of dependence: the bars first, then the chords and the rest, then the tie,
  // which needs the notes of two chords. The lines and positions are part of the expected answers,
  // so a change here can make rows of the table wrong.
  ToolAcceptance() {
    CPart* part = nv::test::AddPart(score(), 1, 2);
    bars = part->GetSystemManager();
    // The first two chords share the line value 4, which is what lets the first head take the Tie
    // and Glissando tools in the "note head" row.
    first = AddChord(direct, M(0), 0, 0, 4, {{4}});
    second = AddChord(direct, M(0), 0x4000, 0, 4, {{4}});
    rest = AddRest(direct, M(0), 0x6000, 0, 3);
    third = AddChord(direct, M(1), 0, 0, 4, {{4}});
    // Crosses the barline from the second head to the third. It is what makes the second head the
    // "tied note head" row, where the Tie tool moves from the insert spans to the erase spans. The
    // first head must stay untied for its own row to hold.
    tie = nv::test::AddTie(direct, second->GetNotes()[0], third->GetNotes()[0]);
    // From here on each spanner starts at 0 and ends at 0x4000 within bar 0. The table asks each
    // one for its first segment only, so a span inside one bar is enough.
    slur = CreateSlurWithUndo(direct, &M(0), 0, &M(0), 0x4000);
    hairpin = CreateHairpinWithUndo(direct, &M(0), 0, &M(0), 0x4000, 1);
    words = CreateCrescendoWithUndo(direct, &M(0), 0, &M(0), 0x4000, 1);
    ritardando = CreateAccelerandoWithUndo(direct, &M(0), 0, &M(0), 0x4000,
                                           CAccelerandoChunkData::kRitenuto);
    ottava = CreateOttavaWithUndo(direct, &M(0), 0, &M(0), 0x4000, 1);
    trill = CreateTrillWithUndo(direct, &M(0), 0, &M(0), 0x4000);
    tuplet = CreateTupletWithUndo(direct, &M(0), 0, &M(0), 0x4000);
    pedalLine =
        CreatePedalLineWithUndo(direct, CLongPedalChunkData::kPlainLine, &M(0), 0, &M(0), 0x4000);
    ossia = CreateOssiaWithUndo(direct, &M(0), 0, &M(0), 0x4000);
  }
  // The body runs before the members and the base fixture are destroyed, so the document gives up
  // its score while `direct`, which points to that document, still exists.
  ~ToolAcceptance() override { doc.SetScore(nullptr); }
  // Takes bar 0 or 1 only, as the part is made with two bars, and reads `bars`, so it cannot be
  // used before the constructor has set that pointer.
  CMeasure& M(int bar) { return *bars->GetSystem(bar)->GetMeasure(0); }

  // The null argument leaves out the undo history. The ids come from the document's own counter,
  // so objects made here do not collide with those the document numbers itself.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  // This pointer and those below are filled by the constructor and never deleted by the fixture.
  CSystemManager* bars = nullptr;
  CStemChunk* first = nullptr;
  CStemChunk* second = nullptr;
  CStemChunk* third = nullptr;
  CRestChunk* rest = nullptr;
  CTieChunkData* tie = nullptr;
  CSlurChunkData* slur = nullptr;
  CHairpinChunkData* hairpin = nullptr;
  CCrescendoChunkData* words = nullptr;
  CAccelerandoChunkData* ritardando = nullptr;
  CAll8ChunkData* ottava = nullptr;
  CTrillChunkData* trill = nullptr;
  CTupletChunkData* tuplet = nullptr;
  CLongPedalChunkData* pedalLine = nullptr;
  COssiaChunkData* ossia = nullptr;
};

// Works out the expected answer from the table for each combination of kind, mode and tool and
// compares it with AcceptsTool. Disagreements are gathered as text per kind, so one run shows the
// full pattern of a wrong rule instead of its first failure.
TEST_F(ToolAcceptance, EveryToolOnEveryKindOfObject) {
  // These chunks stand alone, without being placed in a measure, so their answers must come from
  // their own state. They are locals of the test and outlive the table whose lambdas refer to
  // them.
  const CClefChunk clef(101);
  const CKeySignatureChunk key(102);
  const CTimeSignatureChunk timeSignature(103);
  CTextChunk text(104);
  const CGuitarChordChunk chord(105);
  const CArpeggioChunk arpeggio(106);
  const CJumpChunk jump(107);
  const CDynaSymbolChunk dynamic(108, 5);
  const CTempoSymbolChunk tempoWord(109, 1);
  const CTempoMarkChunk metronome(110);
  const CExpressionChunk expression(111);
  const CBreathChunk breath(112);
  const CPedalChunk pedalMark(113, 1);
  const CRehearsalChunk rehearsal(114, 0);

  // Rows that spell out kSelect and kProperties instead of using this constant differ from it in
  // refusing mode 0x400. Crescendo words take a click in that mode, for example, and the
  // ritardando does not.
  constexpr uint32_t kSelectLike = mode::kSelect | 0x400 | mode::kProperties;
  // A new kind of object needs a row here, because nothing finds missing kinds. Two neighbouring
  // rows can differ by state alone: the tied head loses Glissando from its insert spans and gains
  // Tie in its erase spans. The tie row is empty throughout, so it must refuse every click tried,
  // and no row names kNudge, so that mode expects a refusal everywhere.
  const std::vector<TAcceptance> kinds = {
      {"note head",
       [&] { return first->GetNotes()[0]; },
       {{nv::kToolSharp, nv::kToolNatural},
        {nv::kToolTie, nv::kToolTie},
        {nv::kToolArpeggio, nv::kToolGlissando},
        {nv::kToolStaccato, nv::kToolTenuto},
        {nv::kToolAccent, nv::kToolSoftAccent},
        {nv::kToolMordent, nv::kToolTremolo4},
        {nv::kToolSforzato, nv::kToolSforzando},
        {nv::kToolTurn, nv::kToolUpBow}},
       {{nv::kToolCluster, nv::kToolCluster}, {nv::kToolSharp, nv::kToolNatural}},
       mode::kProperties,
       true,
       mode::kSelect},
      {"tied note head",
       [&] { return second->GetNotes()[0]; },
       {{nv::kToolSharp, nv::kToolNatural},
        {nv::kToolArpeggio, nv::kToolArpeggio},
        {nv::kToolStaccato, nv::kToolTenuto},
        {nv::kToolAccent, nv::kToolSoftAccent},
        {nv::kToolMordent, nv::kToolTremolo4},
        {nv::kToolSforzato, nv::kToolSforzando},
        {nv::kToolTurn, nv::kToolUpBow}},
       {{nv::kToolCluster, nv::kToolCluster},
        {nv::kToolTie, nv::kToolTie},
        {nv::kToolSharp, nv::kToolNatural}},
       mode::kProperties,
       true,
       mode::kSelect},
      {"stem",
       [&] { return first; },
       {{nv::kToolBreveNote, nv::kToolCluster},
        {nv::kToolMultipleTie, nv::kToolMultipleTie},
        {nv::kToolDot, nv::kToolTremolo4},
        {nv::kToolDuplet, nv::kToolDecrescendoWord},
        {nv::kToolSforzato, nv::kToolSforzando},
        {nv::kToolOttavaAlto, nv::kToolUpBow},
        {nv::kToolSeptuplet, nv::kToolSeptuplet}},
       {{0, 0}, {nv::kToolBreveNote, nv::kToolHundredTwentyEighthNote}},
       kSelectLike,
       true,
       ~0u},
      {"rest",
       [&] { return rest; },
       {{nv::kToolBreveRest, nv::kToolWholeRest},
        {nv::kToolQuarterRest, nv::kToolHundredTwentyEighthRest},
        {nv::kToolDot, nv::kToolDoubleDot},
        {nv::kToolFermata, nv::kToolFermata},
        {nv::kToolDuplet, nv::kToolCustomRhythmicGroup},
        {nv::kToolSeptuplet, nv::kToolSeptuplet}},
       {{0, 0}, {nv::kToolBreveRest, nv::kToolHundredTwentyEighthRest}},
       kSelectLike,
       true,
       ~0u},
      {"event",
       [&] { return first->GetVe(); },
       {{nv::kToolBreveNote, nv::kToolHundredTwentyEighthNote},
        {nv::kToolBreveRest, nv::kToolHundredTwentyEighthRest},
        {nv::kToolRitenuto, nv::kToolAccelerando},
        {nv::kToolLyric, nv::kToolLyric},
        {nv::kToolDecel, nv::kToolDecel}},
       {},
       mode::kPasteInsert | mode::kPasteReplace,
       false,
       0},
      {"tie", [&] { return tie->GetFirstSegment(); }, {}, {}, 0, false, 0},
      {"slur",
       [&] { return slur->GetFirstSegment(); },
       {},
       {{0, 0}, {nv::kToolLegato, nv::kToolLegato}},
       kSelectLike,
       true,
       ~0u},
      {"hairpin",
       [&] { return hairpin->GetFirstSegment(); },
       {},
       {{0, 0}, {nv::kToolCrescendoHairpin, nv::kToolDecrescendoHairpin}},
       kSelectLike,
       true,
       ~0u},
      {"crescendo words",
       [&] { return words->GetFirstSegment(); },
       {},
       {{0, 0}, {nv::kToolCrescendoWord, nv::kToolDecrescendoWord}},
       kSelectLike,
       true,
       ~0u},
      {"ritardando",
       [&] { return ritardando->GetFirstSegment(); },
       {},
       {{0, 0}, {nv::kToolRitenuto, nv::kToolAccelerando}, {nv::kToolDecel, nv::kToolDecel}},
       mode::kSelect | mode::kProperties,
       true,
       ~0u},
      {"ottava",
       [&] { return ottava->GetFirstSegment(); },
       {},
       {{0, 0}, {nv::kToolOttavaAlto, nv::kToolOttavaBasso}},
       kSelectLike,
       true,
       ~0u},
      {"trill",
       [&] { return trill->GetFirstSegment(); },
       {{nv::kToolSharp, nv::kToolSharp},
        {nv::kToolFlat, nv::kToolFlat},
        {nv::kToolNatural, nv::kToolNatural}},
       {{0, 0},
        {nv::kToolSharp, nv::kToolSharp},
        {nv::kToolFlat, nv::kToolFlat},
        {nv::kToolNatural, nv::kToolNatural},
        {nv::kToolTrill, nv::kToolTrill}},
       kSelectLike,
       true,
       ~0u},
      {"tuplet",
       [&] { return tuplet->GetFirstSegment(); },
       {},
       {{0, 0},
        {nv::kToolDuplet, nv::kToolCustomRhythmicGroup},
        {nv::kToolSeptuplet, nv::kToolSeptuplet}},
       kSelectLike,
       true,
       ~0u},
      {"pedal line",
       [&] { return pedalLine->GetFirstSegment(); },
       {},
       {{0, 0}, {nv::kToolPedalNotchedLine, nv::kToolPedalPlainLine}},
       mode::kSelect,
       true,
       ~0u},
      {"ossia", [&] { return ossia->GetFirstSegment(); }, {}, {}, mode::kSelect, false, 0},
      {"clef",
       [&] { return &clef; },
       {{nv::kToolTrebleClef, nv::kToolBassClefOttavaBassa}},
       {{0, 0}, {nv::kToolTrebleClef, nv::kToolBassClefOttavaBassa}},
       mode::kSelect,
       true,
       ~0u},
      {"key signature",
       [&] { return &key; },
       {{nv::kToolKeyCMajor, nv::kToolKeyCFlatMajor}},
       {{0, 0}, {nv::kToolKeyCMajor, nv::kToolKeyCFlatMajor}},
       mode::kSelect | mode::kProperties,
       true,
       ~0u},
      {"time signature",
       [&] { return &timeSignature; },
       {{nv::kToolCommonTime, nv::kToolSixEightTime},
        {nv::kToolCustomTimeSignature, nv::kToolCustomTimeSignature}},
       {{0, 0},
        {nv::kToolCommonTime, nv::kToolSixEightTime},
        {nv::kToolCustomTimeSignature, nv::kToolCustomTimeSignature}},
       mode::kSelect | mode::kProperties,
       true,
       ~0u},
      {"barline",
       [&] { return bars->GetSystem(0)->GetBarline(false); },
       {{nv::kToolBarline, nv::kToolToCoda}, {nv::kToolDaCapo, nv::kToolDalSegno}},
       {{0, 0}, {nv::kToolBarline, nv::kToolDoubleRepeat}},
       mode::kPasteInsert | mode::kPasteReplace | mode::kProperties,
       true,
       ~0u},
      {"jump",
       [&] { return &jump; },
       {},
       {{0, 0},
        {nv::kToolDaCapoAlCoda, nv::kToolSegno},
        {nv::kToolDalSegnoAlFine, nv::kToolToCoda},
        {nv::kToolDaCapo, nv::kToolDalSegno}},
       0,
       true,
       ~0u},
      {"text",
       [&] { return &text; },
       {{nv::kToolText, nv::kToolText}},
       {{0, 0}, {nv::kToolText, nv::kToolText}},
       mode::kSelect,
       false,
       ~0u},
      {"guitar chord",
       [&] { return &chord; },
       {{nv::kToolGuitarChord, nv::kToolGuitarChord}},
       {{0, 0}, {nv::kToolGuitarChord, nv::kToolGuitarChord}},
       mode::kSelect | mode::kProperties,
       true,
       ~0u},
      {"arpeggio",
       [&] { return &arpeggio; },
       {},
       {{0, 0}, {nv::kToolArpeggio, nv::kToolArpeggio}},
       mode::kSelect | mode::kProperties,
       true,
       ~0u},
      // Replaced by any dynamic clicked on it, or with no tool.
      {"dynamic",
       [&] { return &dynamic; },
       {{0, 0},
        {nv::kToolPpp, nv::kToolFff},
        {nv::kToolPppp, nv::kToolFfff},
        {nv::kToolFortepiano, nv::kToolFortepiano}},
       {{0, 0},
        {nv::kToolPpp, nv::kToolFff},
        {nv::kToolPppp, nv::kToolFfff},
        {nv::kToolFortepiano, nv::kToolFortepiano}},
       mode::kSelect | mode::kProperties,
       true,
       ~0u},
      {"tempo word",
       [&] { return &tempoWord; },
       {},
       {{0, 0}, {nv::kToolLento, nv::kToolPrestissimo}, {nv::kToolATempo, nv::kToolATempo}},
       mode::kSelect | mode::kProperties,
       true,
       ~0u},
      {"metronome mark",
       [&] { return &metronome; },
       {},
       {{0, 0}, {nv::kToolLento, nv::kToolMetronomeMark}, {nv::kToolATempo, nv::kToolATempo}},
       mode::kSelect | mode::kProperties,
       true,
       ~0u},
      {"expression",
       [&] { return &expression; },
       {{nv::kToolExpression, nv::kToolExpression}},
       {{0, 0}, {nv::kToolExpression, nv::kToolExpression}},
       mode::kSelect | mode::kProperties,
       true,
       ~0u},
      {"breath",
       [&] { return &breath; },
       {},
       {{0, 0}, {nv::kToolBreath, nv::kToolBreath}},
       mode::kSelect,
       true,
       ~0u},
      {"pedal mark",
       [&] { return &pedalMark; },
       {},
       {{0, 0}, {nv::kToolPedalMark, nv::kToolPedalRelease}},
       mode::kSelect,
       true,
       ~0u},
      {"rehearsal mark",
       [&] { return &rehearsal; },
       {},
       {{0, 0}, {nv::kToolRehearsalMark0, nv::kToolRehearsalMark9}},
       mode::kSelect,
       true,
       ~0u},
  };
  // The modes a click is made in, each alone (Insert also with Hidden
  // Symbols).
  const uint32_t modes[] = {mode::kInsert,
                            mode::kInsert | mode::kHiddenSymbols,
                            mode::kDeleteByGroup,
                            mode::kSelect,
                            0x400,
                            mode::kPasteInsert,
                            mode::kPasteReplace,
                            mode::kNudge,
                            mode::kProperties};
  // Tool 0 goes in separately, as the click with no tool chosen.
  std::vector<int> tools = {0};
  // Goes one past the last tool on purpose: a number beyond the palette must not slip through an
  // open-ended comparison in Insert or Delete-by-group. Modes listed in anyTool still expect it to
  // be taken, since they ignore the tool.
  for (int tool = nv::kFirstTool; tool <= nv::kLastTool + 1; ++tool) tools.push_back(tool);

  for (const TAcceptance& kind : kinds) {
    const CChunk* object = kind.object();
    // A null object ends the whole test here, before it is dereferenced below, so the later rows
    // are not checked in that run.
    ASSERT_NE(object, nullptr) << kind.kind;
    // Starts empty for each kind, so a failure lists only that kind's disagreements.
    std::string wrong;
    for (const uint32_t m : modes)
      for (const int tool : tools) {
        bool expected = false;
        // Tests the bit, not equality, so Insert with Hidden Symbols comes this way too. For the
        // stem and tool 0 the spans say no: plain Insert expects a refusal, and with Hidden
        // Symbols the hiddenNoTool flag turns it into an acceptance.
        if (m & mode::kInsert)
          expected = InSpans(tool, kind.insert) ||
                     (tool == 0 && (m & mode::kHiddenSymbols) && kind.hiddenNoTool);
        else if (m & mode::kDeleteByGroup)
          expected = InSpans(tool, kind.erase);
        else
          expected = (kind.anyTool & m) != 0;
        // In the message, "refused" means the object turned down a click it should take, and
        // "taken" the reverse. Modes are printed in decimal, so 0x400 appears as 1024.
        if (object->AcceptsTool(m, tool, 0) != expected)
          wrong += " [mode " + std::to_string(m) + " tool " + std::to_string(tool) +
                   (expected ? " refused]" : " taken]");
      }
    // A secondary hit (the accidental beside a head, a spanner's far end).
    for (const uint32_t m : {uint32_t{0}, mode::kInsert, mode::kSelect}) {
      // The value ~0u needs its own comparison because mode 0 shares no bit with any mask. A note
      // head, with kSelect as its mask, expects no in mode 0, no in Insert and yes in Select; an
      // event, with 0, expects no in all three.
      const bool expected = kind.secondary == ~0u || (m & kind.secondary) != 0;
      // One tool is enough here, since the expected answer depends on the mode alone.
      if (object->AcceptsTool(m, nv::kToolQuarterNote, kSecondary) != expected)
        wrong += " [secondary in mode " + std::to_string(m) + (expected ? " refused]" : " taken]");
    }
    // Unlike the null check above, a failure here lets the loop go on to the remaining kinds.
    EXPECT_EQ(wrong, "") << kind.kind;
  }
}

}  // namespace
