// Every score atom class, proved through one table of edits on one score.
// Each edit runs three times on fresh copies of the score: through the undo
// history (its step must hold the atoms the row names; undone it gives the
// saved bytes from before, redone the edited ones), through a transaction
// without history (the direct routines must give the same bytes as the
// atoms), and replayed atom by atom, where every deletion is followed at
// once by its inverse, which must re-create the object under the id path
// the deletion recorded, so that the deletion run again takes it away to
// the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "history/arpeggio_operations.h"
#include "history/barline_operations.h"
#include "history/clef_operations.h"
#include "history/duration_chunk_operations.h"
#include "history/key_signature_operations.h"
#include "history/long_chunk_operations.h"
#include "history/measure_chunk_operations.h"
#include "history/measure_operations.h"
#include "history/note_head_operations.h"
#include "history/operation.h"
#include "history/operation_manager.h"
#include "history/part_operations.h"
#include "history/score_operations.h"
#include "history/staff_operations.h"
#include "history/stem_operations.h"
#include "history/step_reach.h"
#include "history/symbol_operations.h"
#include "history/system_operations.h"
#include "history/time_signature_operations.h"
#include "history/undo_history.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/all8_chunk_data.h"
#include "notation/arpeggio_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/crescendo_chunk.h"
#include "notation/gliss_chunk_data.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/midi_chunk.h"
#include "notation/note_chunk.h"
#include "notation/ossia_chunk.h"
#include "notation/pedal_chunk_data.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "support/note_builder.h"
#include "support/sample_text_style.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"
#include "support/test_chunks.h"
#include "support/test_document.h"
#include "vazfile/vaz_writer.h"

namespace {

using nv::test::Bytes;
using nv::test::FirstDifference;
using nv::test::Own;
using nv::test::SaveBytes;

// The score every row edits: the skeleton (two parts, signatures, clefs),
// notes, a rest, a lyric, arpeggios, a jump, free symbols and spanners, all
// with values of their own, built directly so that two builds give the same
// objects under the same ids.
struct Piece {
  // Fills the given document with a fresh score and keeps raw pointers into it, so a Piece must
  // not outlive its document. Changes made through a manager go to `direct`, which has no history,
  // and thus leave nothing to undo; the others are plain setters. The statement order matters:
  // each object draws the next id from the document's counter, so moving, adding or dropping one
  // shifts the ids of those built after it. That is harmless only because each copy in a test is
  // built by this same code.
  explicit Piece(nv::test::CTestDocument& doc) {
    doc.SetScore(std::make_unique<CScore>());
    score = doc.GetScore();
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    nv::test::BuildScoreSkeleton(*score, direct);
    // The skeleton must supply both parts. Most objects go into the first; the second takes the
    // ritardando, the crescendo word, the pedal line, the ottava, the tremolo and the glissando,
    // which keeps their rows clear of the first part's spanners.
    part = score->GetParts()[0];
    second = score->GetParts()[1];
    m = part->GetSystemManager();

    // The chord and `other` stand at the same position 0x1000 of the same measure, in voices 0 and
    // 1. That is what makes voice 1 taken when a row moves the chord there, and what gives the row
    // that moves a head to another stem its target.
    chord = nv::test::AddChord(direct, M(0, 0), 0x1000, 0, 4, {{0, accidentals::kSharp}, {2}, {4}});
    other = nv::test::AddChord(direct, M(0, 0), 0x1000, 1, 5, {{-2}});
    rest = nv::test::AddRest(direct, M(0, 0), 0x4000, 0, 3);
    next = nv::test::AddChord(direct, M(1, 0), 0x2000, 0, 4, {{1}});
    lowerChord = nv::test::AddChord(direct, M(0, 2), 0x1000, 0, 4, {{3}});
    last = nv::test::AddChord(direct, M(1, 0), 0x5000, 1, 5, {{-2}});
    ve = chord->GetVe();
    // Starting values are set apart from the ones the rows write, so that an edit shows in the
    // saved bytes and its undo has something definite to bring back. The stem starts at -900, for
    // example, and its row drags it to -1200 and then to -1500.
    chord->SetStemHeight(-900);
    // The middle head gets a velocity of its own for the row that deletes just this head: the undo
    // must bring back the 20 along with the head.
    chord->GetNotes()[1]->SetVelocity(20);
    rest->SetBasePitch(Own(7));
    // This verse makes the deletion of the event produce a COpVeLyric atom; the row for it names
    // that class and fails without a lyric here.
    ve->SetLyricWithUndo(direct, 0, TLyric("la", '-', 0));

    // The two arpeggios sit on events in staves 0 and 2 of bar 0 and are joined below. Being a
    // chain, they give the row that deletes the whole event both a COpArpeggioDel and a
    // COpArpeggioConnect atom to find.
    upper = InsertArpeggioWithUndo(direct, ve, 1);
    lower = InsertArpeggioWithUndo(direct, lowerChord->GetVe(), 0);
    upper->SetPitchRange(0x8806, 0x8802);
    upper->ConnectTo(lower, true);

    // The jump hangs on a barline of bar 1, not in a measure, and its placement has two non-zero
    // parts. The row that drags it changes both, so an undo that restored just one of them would
    // be noticed.
    segno = new CJumpChunk(NewId(), CJumpChunk::kSegno);
    segno->AttachToBarline(m->GetSystem(1)->GetBarline(true));
    segno->SetPlacement(0x8801200, 40);

    // The free symbols share bar 1 of staff 2, each at a position of its own from 0x1000 to
    // 0x7000. Rows that drag or remove one of them therefore have neighbours that must stay as
    // they were.
    CMeasure& symbols = M(1, 2);
    using nv::test::PlaceChunk;
    dynamic = PlaceChunk(symbols, new CDynaSymbolChunk(NewId(), 7), 0x1000);
    dynamic->SetUncommonName("mf espr.");
    word = PlaceChunk(symbols, new CTempoSymbolChunk(NewId(), 4), 0x2000);
    expression = PlaceChunk(symbols, new CExpressionChunk(NewId()), 0x2800);
    expression->SetPositionWord(0x8801200);
    mark = PlaceChunk(symbols, new CTempoMarkChunk(NewId()), 0x4000);
    mark->SetTempo({3, 1, 50}, true);
    text = PlaceChunk(symbols, new CTextChunk(NewId()), 0x5000);
    text->SetTextBlock({{"Allegro", "ma non troppo"}, 1});
    controller = PlaceChunk(symbols, new CControlEvChunk(NewId()), 0x6000);
    controller->SetEventData({tags::kControlEvent, 100, 2, 0, 10, 40, {}});
    guitar = PlaceChunk(symbols, new CGuitarChordChunk(NewId()), 0x7000);
    guitar->SetLabel(0x45, 0, "m", "7", nullptr);
    guitar->SetStringMark(1, 2, 0x10);

    // The slur runs from bar 0 to bar 1, so it touches two measures. Its voice, extension and
    // control point are set to values the rows then leave: voice 1 becomes 2, the extension 12
    // becomes 45, and the point (500, 400) ends at (520, 420).
    slur = static_cast<CSlurChunkData*>(
        CreateSpannerWithUndo(direct, MakeTag("slu-"), 0, &M(0, 0), 0x800, &M(1, 0), 0x7000));
    slur->SetVoice(1);
    slur->SetPlaybackExtension(12, false);
    slur->SetPoint(1, 500, 400);
    // Another spanner over more than one bar, from bar 0 to bar 2 of staff 2.
    // CreateSpannerWithUndo returns a general spanner, and the cast relies on the tag passed in to
    // choose the class.
    hairpin = static_cast<CHairpinChunkData*>(
        CreateSpannerWithUndo(direct, MakeTag("dyn-"), 1, &M(0, 2), 0x2000, &M(2, 2), 0x6000));
    hairpin->SetBeginVelocity(40);
    trill = CreateTrillWithUndo(direct, &M(1, 2), 0x1800, &M(2, 2), 0x3000);
    // Needs both chords to exist already: the tie joins the chord's third head to the first head
    // of `next`, one bar later on the same staff. The row that unties a head detaches the second
    // of them.
    tie = Tie(direct, chord->GetNotes()[2], next->GetNotes()[0]);
    // The beam is created empty and gets its stems one by one, at 0x1000 and 0x2000 of bar 3. The
    // place after them stays free for the row that attaches a third stem at 0x3000.
    beam = CreateBeamWithUndo(direct, Staff(2));
    for (MeasurePos position : {0x1000, 0x2000})
      beam->AddStem(nv::test::AddChord(direct, M(3, 2), position, 0, 5, {{3}}));
    beam->SetStartPitch(0x8800b00);
    // The ratio 5:4 with its own label differs from the 3:2 that a row sets, so that both numbers
    // and the text have to be restored by the undo.
    tuplet = static_cast<CTupletChunkData*>(
        CreateSpannerWithUndo(direct, MakeTag("tup-"), 0, &M(0, 2), 0x800, &M(1, 2), 0x2200));
    tuplet->SetRatio(5, 4, "5");
    // The second part: tempo and dynamics words, a pedal line, an ottava
    // and a two-note tremolo.
    CMeasure& n0 = N(0);
    // Bars 0 and 1 of the second part hold the spanners that follow; several start in the first
    // and end in the second.
    CMeasure& n1 = N(1);
    ritardando = CreateAccelerandoWithUndo(direct, &n0, 0x1000, &n1, 0x3000,
                                           CAccelerandoChunkData::kRitenuto);
    crescendo = CreateCrescendoWithUndo(direct, &n0, 0x2000, &n1, 0x2000, 1);
    pedal = CreatePedalLineWithUndo(direct, CLongPedalChunkData::kPlainLine, &n0, 0, &n1, 0x6000);
    // Ends at 0x100 of bar 1, near its start, which leaves the later part of that bar free for the
    // ottava a row inserts from 0x1000 to 0x5000.
    ottava = CreateOttavaWithUndo(direct, &n0, 0x800, &n1, 0x100, CAll8ChunkData::kOctaveUp);
    tremolo = CreateTremoloWithUndo(direct, nv::test::AddChord(direct, n0, 0x4000, 0, 4, {{2}}),
                                    nv::test::AddChord(direct, n0, 0x6000, 0, 4, {{4}}));
    // Two chords that are left without a tremolo on purpose, because a row joins exactly these
    // two. They are `loose[0]` at 0x2800 and `loose[1]` at 0x4800.
    for (MeasurePos position : {0x2800, 0x4800})
      loose.push_back(nv::test::AddChord(direct, n1, position, 0, 4, {{1}}));
    // The creation can come back with null, hence the test before the ends are adjusted. The rows
    // that need an ossia assert the pointer instead of passing without one.
    ossia = CreateOssiaWithUndo(direct, &M(0, 1), 0x100, &M(1, 1), 0x7000);
    if (ossia) ossia->NormalizeEndsWithUndo(direct);
    // A glissando between two heads of their own.
    CStemChunk* glissFrom = nv::test::AddChord(direct, n1, 0x5000, 0, 4, {{2}});
    // The return value is dropped since no row uses this chord directly. It has to be in place
    // before the glissando is created, for CreateGlissWithUndo is called on the first head alone
    // and is given no second one.
    nv::test::AddChord(direct, n1, 0x7000, 0, 4, {{5}});
    glissHead = glissFrom->GetNotes()[0];
    gliss = glissHead->CreateGlissWithUndo(direct);
  }

  // The measure at a bar and a staff of the first part, in that order: M(1, 2) is bar 1 on staff
  // 2. Both are indexes, not ids, so after a bar or staff is inserted or deleted the same call may
  // give another measure.
  CMeasure& M(int bar, int staff) const { return *m->GetSystem(bar)->GetMeasure(staff); }
  // A tie between the heads, made as the editor makes it.
  CTieChunkData* Tie(COperationManager& op, CNoteChunk* first, CNoteChunk* second) const {
    // The tie is kept by the staff of the first head, and it is looked up there again after its
    // creation.
    CStaff* staff = first->GetStem()->GetMeasure()->GetStaff();
    // The id is drawn before the atom is made and travels inside it. A redo, or a replay on
    // another copy, thus creates the tie under the same id, and the later atoms that refer to it
    // can find it.
    const ObjectId id = op.NewObjectId();
    op.Apply(new COpLongChunkCreate(staff, MakeTag("tie-"), id, 0));
    // The creating atom hands back no object, so the tie is fetched by its id. This works because
    // Apply carries the atom out at once, with a history or without one.
    auto* made = static_cast<CTieChunkData*>(staff->FindLongChunkData(id));
    // A tie holds on to its heads by association, first head first, whereas the slur rows expect
    // end markers created in measures. One call of this method therefore makes three atoms: one
    // creation and two associations.
    op.Apply(new COpLongChunkAssociate(made, first));
    op.Apply(new COpLongChunkAssociate(made, second));
    return made;
  }
  // Staves are counted within the first part only.
  CStaff* Staff(int index) const { return m->GetStaff(index); }
  // The second part's measure of the bar.
  CMeasure& N(int bar) const { return *second->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  // A bar of the first part's system manager; the second part has its own bars, reached through N.
  CSystem* Bar(int index) const { return m->GetSystem(index); }
  // For objects built directly in the constructor. Rows take their ids from the manager they are
  // given instead.
  ObjectId NewId() const { return score->GetIdCounter()->NewId(); }

  // These pointers are borrowed: the score owns what they point to. They hold good until an edit
  // deletes an object, and undo may re-create it at another address. For that reason a row runs
  // once on a Piece, and the test afterwards goes back to the score alone.
  CScore* score = nullptr;
  CPart* part = nullptr;
  CPart* second = nullptr;
  CSystemManager* m = nullptr;
  CStemChunk* chord = nullptr;
  CStemChunk* other = nullptr;
  CRestChunk* rest = nullptr;
  CStemChunk* next = nullptr;
  CStemChunk* lowerChord = nullptr;
  CStemChunk* last = nullptr;
  CVerticalEventChunk* ve = nullptr;
  CArpeggioChunk* upper = nullptr;
  CArpeggioChunk* lower = nullptr;
  CJumpChunk* segno = nullptr;
  CDynaSymbolChunk* dynamic = nullptr;
  CTempoSymbolChunk* word = nullptr;
  CExpressionChunk* expression = nullptr;
  CTempoMarkChunk* mark = nullptr;
  CTextChunk* text = nullptr;
  CControlEvChunk* controller = nullptr;
  CGuitarChordChunk* guitar = nullptr;
  CSlurChunkData* slur = nullptr;
  CHairpinChunkData* hairpin = nullptr;
  CTrillChunkData* trill = nullptr;
  CTieChunkData* tie = nullptr;
  CBeamChunkData* beam = nullptr;
  CTupletChunkData* tuplet = nullptr;
  CAccelerandoChunkData* ritardando = nullptr;
  CCrescendoChunkData* crescendo = nullptr;
  CLongPedalChunkData* pedal = nullptr;
  CAll8ChunkData* ottava = nullptr;
  CLongTremoloChunkData* tremolo = nullptr;
  // Chords of the second part's bar 1 that no tremolo joins yet.
  std::vector<CStemChunk*> loose;
  CNoteChunk* glissHead = nullptr;
  CGlissChunkData* gliss = nullptr;
  // Stays null when no ossia could be created, so check it before use.
  COssiaChunkData* ossia = nullptr;
};

// Every score atom class, and whether it deletes an object.
struct TAtomClass {
  // The exact dynamic class of the atom. A class derived from a listed one does not match and
  // needs an entry of its own.
  std::type_index type;
  const char* name;
  // Selects the path in the replay: true means the atom is executed, inverted and executed again;
  // false means it is executed once. An atom that deletes but is entered with false would still be
  // replayed, but its inverse would not be tried there.
  bool deletes;
};
// Takes the type and the printed name from one token, so the two cannot drift apart.
#define NV_ATOM(C)       \
  TAtomClass {           \
    typeid(C), #C, false \
  }
#define NV_DELETE_ATOM(C) \
  TAtomClass {            \
    typeid(C), #C, true   \
  }

// A new atom class has to be entered here and also named by a row. Without the entry, a step that
// holds the atom fails as outside the catalogue; with the entry but no row, CoverEveryClass fails.
const std::vector<TAtomClass>& AtomClasses() {
  static const std::vector<TAtomClass> classes = {
      // Stems, rests, note heads, vertical events.
      NV_ATOM(COpDurationChunkChangeVe),
      NV_ATOM(COpDurationChunkPermanentVoice),
      NV_ATOM(COpDurationChunkVoice),
      NV_ATOM(COpHideDurationChunk),
      NV_ATOM(COpRestBasePitch),
      NV_ATOM(COpStemArticulationChg),
      NV_DELETE_ATOM(COpStemDel),
      NV_ATOM(COpStemIns),
      NV_ATOM(COpStemHeight),
      NV_ATOM(COpStemParamChg),
      NV_ATOM(COpNoteHeadChgStem),
      NV_DELETE_ATOM(COpNoteHeadDel),
      NV_ATOM(COpNoteHeadIns),
      NV_ATOM(COpNoteHeadParam),
      NV_ATOM(COpVeGrace),
      NV_ATOM(COpVeLyric),
      NV_ATOM(COpVeReorderVoices),
      // Staves, measures, bars, barlines, jumps.
      NV_ATOM(COpStaffBracketing),
      NV_DELETE_ATOM(COpStaffDel),
      NV_ATOM(COpStaffIns),
      NV_ATOM(COpStaffNameAbbr),
      NV_ATOM(COpStaffTemplate),
      NV_ATOM(COpStaffVoiceInstr),
      NV_ATOM(COpStaffVoiceSetups),
      NV_ATOM(COpHideMeasure),
      NV_ATOM(COpMeasureCreate),
      NV_DELETE_ATOM(COpMeasureDel),
      NV_ATOM(COpMeasureMakeRepeatLast),
      NV_ATOM(COpMeasureParam),
      NV_ATOM(COpMeasureRecogRect),
      NV_ATOM(COpSwapMeasures),
      NV_DELETE_ATOM(COpSystemDel),
      NV_ATOM(COpSystemFavSysParam),
      NV_ATOM(COpSystemIns),
      NV_ATOM(COpSystemResize),
      NV_ATOM(COpSystemSetMultiRest),
      NV_ATOM(COpBarlineAltRepeatEnd),
      NV_ATOM(COpBarlineAltRepeatNum),
      NV_ATOM(COpBarlineParam),
      NV_ATOM(COpHideJumpSymbol),
      NV_DELETE_ATOM(COpJumpSymbolDel),
      NV_ATOM(COpJumpSymbolIns),
      NV_ATOM(COpJumpSymbolPos),
      // Measure chunks.
      NV_ATOM(COpHideChunk),
      NV_ATOM(COpMeasureChunkChangeMeasure),
      NV_DELETE_ATOM(COpMeasureChunkDel),
      NV_ATOM(COpMeasureChunkIns),
      NV_ATOM(COpMeasureChunkMove),
      NV_ATOM(COpMeasureChunkSetUncommonName),
      NV_ATOM(COpMeasureChunkSimplePosPitch),
      NV_ATOM(COpTempoMarkData),
      NV_ATOM(COpTextChangeData),
      // Spanners.
      NV_ATOM(COpArcChangePoint),
      NV_ATOM(COpDynamicsBeginEndVelocity),
      NV_ATOM(COpHideLongChunk),
      NV_ATOM(COpLongChunkAssociate),
      NV_ATOM(COpLongChunkBasePitchEx),
      NV_ATOM(COpLongChunkChangeStaff),
      NV_ATOM(COpLongChunkCreate),
      NV_ATOM(COpLongChunkDeassociate),
      NV_DELETE_ATOM(COpLongChunkDel),
      NV_ATOM(COpLongChunkEndCreate),
      NV_DELETE_ATOM(COpLongChunkEndDel),
      NV_ATOM(COpLongChunkProperty),
      NV_ATOM(COpLongChunkVoice),
      NV_ATOM(COpSlurExtendDurationValue),
      NV_ATOM(COpTrillChangeAccdt),
      NV_ATOM(COpTrillChangeValue),
      NV_ATOM(COpBeamPitchEx),
      NV_ATOM(COpTupletParam),
      NV_ATOM(COpTupletSetData),
      NV_ATOM(COpAccelBeginEndValues),
      // Symbols, signatures, clefs, arpeggios.
      NV_ATOM(COpMidiChunkChg),
      NV_ATOM(COpChangeTempo),
      NV_ATOM(COpDynamicsSymbolVolume),
      NV_DELETE_ATOM(COpSimpleMeasureChunkDel),
      NV_ATOM(COpSimpleMeasureChunkIns),
      NV_ATOM(COpGuitarChordChunkChange),
      NV_DELETE_ATOM(COpGuitarChordChunkDel),
      NV_ATOM(COpGuitarChordChunkIns),
      NV_ATOM(COpHideTimeSignature),
      NV_ATOM(COpTimeSignatureChg),
      NV_DELETE_ATOM(COpTimeSignatureDel),
      NV_ATOM(COpTimeSignatureIns),
      NV_ATOM(COpHideKeySignature),
      NV_ATOM(COpKeySignatureChg),
      NV_DELETE_ATOM(COpKeySignatureDel),
      NV_ATOM(COpKeySignatureIns),
      NV_ATOM(COpClefChg),
      NV_DELETE_ATOM(COpClefDel),
      NV_ATOM(COpClefIns),
      NV_ATOM(COpArpeggioChangePitches),
      NV_ATOM(COpArpeggioConnect),
      NV_DELETE_ATOM(COpArpeggioDel),
      NV_ATOM(COpArpeggioIns),
      NV_ATOM(COpArpeggioProperty),
      // Score settings and parts.
      NV_ATOM(COpScoreDefaultTempo),
      NV_ATOM(COpScoreDrumSet),
      NV_ATOM(COpScoreDrumTrack),
      NV_ATOM(COpScoreParam),
      NV_ATOM(COpScoreTextStylesChange),
      NV_ATOM(COpScoreTitleComposer),
      NV_ATOM(COpScoreVoicesChange),
      NV_DELETE_ATOM(COpPartDel),
      NV_ATOM(COpPartIns),
      NV_ATOM(COpPartName),
      NV_ATOM(COpPartPageTemplates),
      NV_ATOM(COpPartParam),
  };
  return classes;
}

// Compares by typeid on a reference, which gives the dynamic class of the atom. Returns null for a
// class that is not listed; callers must be ready for that.
const TAtomClass* FindClass(const COperation& atom) {
  for (const TAtomClass& c : AtomClasses())
    if (c.type == std::type_index(typeid(atom))) return &c;
  return nullptr;
}

// One edit and what its step must look like. The row says which classes have to occur, not the
// full list: further atoms are allowed as long as their classes are in the catalogue.
struct TAtomRow {
  // Also becomes the test's name, with anything but letters and digits turned into underscores.
  // Two rows must therefore still differ after that change.
  const char* name;
  // The atom classes the edit's step must hold.
  std::vector<std::type_index> atoms;
  // Runs on two different copies, once with a history and once without. It must reach its objects
  // through the Piece and make its changes through the manager passed in, and it must do the same
  // thing both times, down to the ids it draws. An ASSERT inside it leaves only the edit, not the
  // test around it.
  std::function<void(Piece&, COperationManager&)> edit;
  // Repeated changes of one value: each class named is one atom in the step.
  bool folds = false;
};
// Variadic because a row may name several classes, separated by commas that would otherwise split
// the macro's argument. Each typeid result converts to a type_index by itself.
#define NV_ATOMS(...)            \
  std::vector<std::type_index> { \
    __VA_ARGS__                  \
  }

// The table is built at the first call and then stays unchanged, so an index into it means the
// same row in the test, in the name generator and in the coverage check. Rows that leave out the
// last value get `folds` as false.
const std::vector<TAtomRow>& AtomRows() {
  using P = Piece;
  using Op = COperationManager;
  static const std::vector<TAtomRow> rows = {
      // ------------------------------------------------ stems, rests, heads
      {"move a rest into another event", NV_ATOMS(typeid(COpDurationChunkChangeVe)),
       [](P& p, Op& op) { p.rest->ChangeVeWithUndo(op, p.next->GetVe()); }},
      {"give a stem a permanent voice", NV_ATOMS(typeid(COpDurationChunkPermanentVoice)),
       [](P& p, Op& op) { p.chord->SetPermanentVoiceWithUndo(op, 2); }},
      {"move a stem to a taken voice slot", NV_ATOMS(typeid(COpDurationChunkVoice)),
       [](P& p, Op& op) { p.chord->SetVoiceWithUndo(op, 1); }},
      {"hide a rest", NV_ATOMS(typeid(COpHideDurationChunk)),
       [](P& p, Op& op) { p.rest->HideWithUndo(op, true); }},
      {"drag a rest twice", NV_ATOMS(typeid(COpRestBasePitch)),
       [](P& p, Op& op) {
         // Two changes within one step must leave a single atom that goes from the first old value
         // to the last new one. Here that is Own(7) to Own(2): undo has to give Own(7), not the
         // Own(4) in between.
         p.rest->SetBasePitchWithUndo(op, Own(4));
         p.rest->SetBasePitchWithUndo(op, Own(2));
       },
       true},
      {"accent a stem", NV_ATOMS(typeid(COpStemArticulationChg)),
       [](P& p, Op& op) { p.chord->SetArticulationWithUndo(op, 3, true); }},
      {"delete a chord", NV_ATOMS(typeid(COpStemDel), typeid(COpNoteHeadDel)),
       [](P& p, Op& op) { p.chord->DeleteWithUndo(op); }},
      {"delete a rest", NV_ATOMS(typeid(COpStemDel)),
       [](P& p, Op& op) { p.rest->DeleteWithUndo(op); }},
      {"insert a stem", NV_ATOMS(typeid(COpStemIns)),
       [](P& p, Op& op) { InsertStemWithUndo(op, p.ve, 3, 6); }},
      {"drag a stem's end twice", NV_ATOMS(typeid(COpStemHeight)),
       [](P& p, Op& op) {
         // From -900 by way of -1200 to -1500. After folding, one atom is left and its undo gives
         // -900 again.
         p.chord->SetStemHeightWithUndo(op, -1200);
         p.chord->SetStemHeightWithUndo(op, -1500);
       },
       true},
      {"change a staccato length", NV_ATOMS(typeid(COpStemParamChg)),
       [](P& p, Op& op) { p.chord->SetPropertyWithUndo(op, CStemChunk::kPropStaccatoLength, 70); }},
      {"move a head to another stem", NV_ATOMS(typeid(COpNoteHeadChgStem)),
       [](P& p, Op& op) { op.Apply(new COpNoteHeadChgStem(p.chord->GetNotes()[1], p.other)); }},
      {"delete a head that holds a glissando",
       NV_ATOMS(typeid(COpNoteHeadDel), typeid(COpLongChunkDel)),
       [](P& p, Op& op) {
         // Without a glissando on the head the step would hold no COpLongChunkDel, so the missing
         // fixture object is reported here first.
         ASSERT_NE(p.gliss, nullptr);
         p.glissHead->DeleteWithUndo(op);
       }},
      {"delete a head with a velocity of its own", NV_ATOMS(typeid(COpNoteHeadDel)),
       [](P& p, Op& op) { p.chord->GetNotes()[1]->DeleteWithUndo(op); }},
      {"insert a head", NV_ATOMS(typeid(COpNoteHeadIns)),
       [](P& p, Op& op) { InsertNoteHeadWithUndo(op, p.chord, Own(1)); }},
      {"change a head's velocity twice", NV_ATOMS(typeid(COpNoteHeadParam)),
       [](P& p, Op& op) {
         // The same property of the same head twice, 40 and then 30, which must come out as one
         // atom.
         p.chord->GetNotes()[0]->SetVelocityWithUndo(op, 40);
         p.chord->GetNotes()[0]->SetVelocityWithUndo(op, 30);
       },
       true},
      {"change a head's velocity and style", NV_ATOMS(typeid(COpNoteHeadParam)),
       [](P& p, Op& op) {
         // Unlike the row above, this one changes two different properties through the same atom
         // class. It does not ask for folding, so the number of COpNoteHeadParam atoms is left
         // open; the undo must restore velocity and style alike.
         p.chord->GetNotes()[0]->SetVelocityWithUndo(op, 30);
         p.chord->GetNotes()[0]->SetHeadStyleWithUndo(op, 2);
       }},
      {"delete an event with a verse and an arpeggio",
       NV_ATOMS(typeid(COpMeasureChunkDel), typeid(COpVeLyric), typeid(COpArpeggioDel),
                typeid(COpArpeggioConnect), typeid(COpStemDel), typeid(COpLongChunkDel)),
       [](P& p, Op& op) { p.ve->DeleteWithUndo(op); }},
      {"make an event grace", NV_ATOMS(typeid(COpVeGrace)),
       [](P& p, Op& op) { p.ve->SetGraceWithUndo(op, true); }},
      {"give an event a second verse", NV_ATOMS(typeid(COpVeLyric)),
       [](P& p, Op& op) { p.ve->SetLyricWithUndo(op, 1, TLyric("do", '-', 0)); }},
      {"reorder an event's voices", NV_ATOMS(typeid(COpVeReorderVoices)),
       [](P& p, Op& op) { op.Apply(new COpVeReorderVoices(p.ve, {1, 2, 3, 0})); }},
      // ------------------------------------------------ staves
      {"bracket a staff", NV_ATOMS(typeid(COpStaffBracketing)),
       [](P& p, Op& op) { p.Staff(2)->SetBracketingUndoable(op, 0x307); }},
      {"delete a staff", NV_ATOMS(typeid(COpStaffDel), typeid(COpStaffVoiceSetups)),
       [](P& p, Op& op) { p.Staff(2)->Delete(op); }},
      {"insert a staff", NV_ATOMS(typeid(COpStaffIns)),
       [](P& p, Op& op) {
         // The new staff's id is fixed when the atom is made. Replayed on another copy, the atom
         // inserts the staff under that id, which the comparison of saved bytes depends on.
         op.Apply(new COpStaffIns(p.part, 1, op.NewObjectId(), CStaff::kNormal));
       }},
      {"name a staff", NV_ATOMS(typeid(COpStaffNameAbbr)),
       [](P& p, Op& op) { p.Staff(0)->SetNamesUndoable(op, "Flute", "Fl."); }},
      {"give a staff an instrument", NV_ATOMS(typeid(COpStaffTemplate)),
       [](P& p, Op& op) { p.Staff(0)->SetTemplateUndoable(op, 7); }},
      {"give a voice a program", NV_ATOMS(typeid(COpStaffVoiceInstr)),
       [](P& p, Op& op) { p.Staff(2)->SetVoiceInstrumentUndoable(op, 3, 60); }},
      // ------------------------------------------------ measures and bars
      {"hide a measure", NV_ATOMS(typeid(COpHideMeasure)),
       [](P& p, Op& op) { op.Apply(new COpHideMeasure(&p.M(1, 0), true)); }},
      {"insert a bar", NV_ATOMS(typeid(COpSystemIns), typeid(COpMeasureCreate)),
       [](P& p, Op& op) { p.m->InsertSystemUndoable(op, 1, true); }},
      {"delete a measure with notes", NV_ATOMS(typeid(COpMeasureDel)),
       [](P& p, Op& op) { p.M(1, 0).Delete(op); }},
      {"repeat the last measure", NV_ATOMS(typeid(COpMeasureMakeRepeatLast)),
       [](P& p, Op& op) { p.M(0, 0).SetRepeatLastUndoable(op, true); }},
      {"change a measure's top distance", NV_ATOMS(typeid(COpMeasureParam)),
       [](P& p, Op& op) { p.M(0, 0).SetParamUndoable(op, CMeasure::kParamTopDistance, 3000); }},
      {"change a recognition rectangle", NV_ATOMS(typeid(COpMeasureRecogRect)),
       [](P& p, Op& op) {
         CRecogRect rect;
         rect.Assign(2, 1, 2, 3, 4);
         p.M(0, 0).SetRecogRectUndoable(op, rect);
       }},
      {"swap two measures", NV_ATOMS(typeid(COpSwapMeasures)),
       [](P& p, Op& op) {
         // Both measures lie on staff 0, in bars 0 and 1. Bar 0 holds the chords and the rest, so
         // the exchange is visible in the bytes.
         op.Apply(new COpSwapMeasures(p.Staff(0), p.Bar(0), p.Staff(0), p.Bar(1)));
       }},
      {"delete a bar", NV_ATOMS(typeid(COpSystemDel), typeid(COpMeasureDel)),
       [](P& p, Op& op) { p.Bar(1)->Delete(op); }},
      {"change a bar's layout parameter", NV_ATOMS(typeid(COpSystemFavSysParam)),
       [](P& p, Op& op) { p.Bar(1)->SetParamUndoable(op, 1, 6705); }},
      {"widen a bar twice", NV_ATOMS(typeid(COpSystemResize)),
       [](P& p, Op& op) {
         // Two widths in one step, 7000 and then 8000, must fold into one atom that restores the
         // bar's width from before the first.
         p.Bar(1)->ResizeUndoable(op, 7000);
         p.Bar(1)->ResizeUndoable(op, 8000);
       },
       true},
      {"make a bar a multi-measure rest", NV_ATOMS(typeid(COpSystemSetMultiRest)),
       [](P& p, Op& op) { op.Apply(new COpSystemSetMultiRest(p.Bar(2), 3)); }},
      // ------------------------------------------------ barlines and jumps
      {"end an ending", NV_ATOMS(typeid(COpBarlineAltRepeatEnd)),
       [](P& p, Op& op) { p.Bar(2)->GetBarline(false)->SetEndingEndWithUndo(op, true); }},
      {"start an ending", NV_ATOMS(typeid(COpBarlineAltRepeatNum)),
       [](P& p, Op& op) { p.Bar(1)->GetBarline(true)->SetEndingMaskWithUndo(op, 0x03); }},
      {"change a repeat count", NV_ATOMS(typeid(COpBarlineParam)),
       [](P& p, Op& op) {
         p.Bar(1)->GetBarline(true)->SetParamWithUndo(op, CBarlineChunk::kParamRepeatCount, 5);
       }},
      {"hide a jump", NV_ATOMS(typeid(COpHideJumpSymbol)),
       [](P& p, Op& op) { p.segno->HideWithUndo(op, true); }},
      {"delete a jump", NV_ATOMS(typeid(COpJumpSymbolDel)),
       [](P& p, Op& op) { p.segno->DeleteWithUndo(op); }},
      {"copy a jump to another barline", NV_ATOMS(typeid(COpJumpSymbolIns)),
       [](P& p, Op& op) { p.segno->CopyToWithUndo(*p.Bar(2)->GetBarline(false), op); }},
      {"drag a jump twice", NV_ATOMS(typeid(COpJumpSymbolPos)),
       [](P& p, Op& op) {
         // Both parts of the placement move: from (0x8801200, 40) through (0x8800800, 0) to
         // (0x8800400, -30). The folded atom has to carry the pair, with the very first one as its
         // old value.
         p.segno->SetPositionWithUndo(op, 0x8800800, 0);
         p.segno->SetPositionWithUndo(op, 0x8800400, -30);
       },
       true},
      // ------------------------------------------------ measure chunks
      {"hide a dynamic", NV_ATOMS(typeid(COpHideChunk)),
       [](P& p, Op& op) { p.dynamic->HideWithUndo(op, true); }},
      {"move an expression into another measure", NV_ATOMS(typeid(COpMeasureChunkChangeMeasure)),
       [](P& p, Op& op) { op.Apply(new COpMeasureChunkChangeMeasure(p.expression, &p.M(2, 2))); }},
      {"delete a text", NV_ATOMS(typeid(COpMeasureChunkDel), typeid(COpTextChangeData)),
       [](P& p, Op& op) { p.text->DeleteWithUndo(op); }},
      {"delete a metronome mark", NV_ATOMS(typeid(COpMeasureChunkDel)),
       [](P& p, Op& op) { p.mark->DeleteWithUndo(op); }},
      {"delete a MIDI controller chunk", NV_ATOMS(typeid(COpMeasureChunkDel)),
       [](P& p, Op& op) { p.controller->DeleteWithUndo(op); }},
      {"insert a text", NV_ATOMS(typeid(COpMeasureChunkIns)),
       [](P& p, Op& op) { InsertTextWithUndo(op, &p.M(0, 2), 0x2000); }},
      {"insert an event", NV_ATOMS(typeid(COpMeasureChunkIns)),
       [](P& p, Op& op) { InsertVeWithUndo(op, &p.M(2, 0), 0x3000); }},
      {"drag a tempo word three times", NV_ATOMS(typeid(COpMeasureChunkMove)),
       [](P& p, Op& op) {
         // Drags the word from 0x2000 past the expression at 0x2800, the mark at 0x4000 and the
         // text at 0x5000, onto the controller's 0x6000 and then beyond it. A single atom must
         // remain, and its undo has to put the word back among its neighbours so that the saved
         // bytes match.
         p.word->SetPositionWithUndo(op, 0x5800);
         p.word->SetPositionWithUndo(op, 0x6000);
         p.word->SetPositionWithUndo(op, 0x6800);
       },
       true},
      {"give a tempo word a text", NV_ATOMS(typeid(COpMeasureChunkSetUncommonName)),
       [](P& p, Op& op) { p.word->SetUncommonNameWithUndo(op, "Largo"); }},
      {"raise an expression twice", NV_ATOMS(typeid(COpMeasureChunkSimplePosPitch)),
       [](P& p, Op& op) {
         // The second value differs from the first in its upper digits as well as its lower ones,
         // so the folded atom must keep the whole word and not just a part of it.
         p.expression->SetPitchWithUndo(op, 0x8801800);
         p.expression->SetPitchWithUndo(op, 0x20801000);
       },
       true},
      {"change a metronome mark", NV_ATOMS(typeid(COpTempoMarkData)),
       [](P& p, Op& op) { p.mark->SetTempoWithUndo(op, {4, 0, 132}); }},
      {"change a text", NV_ATOMS(typeid(COpTextChangeData)),
       [](P& p, Op& op) { p.text->SetTextWithUndo(&op, {{"Presto"}, 1}); }},
      // ------------------------------------------------ spanners
      {"drag a slur's control point twice", NV_ATOMS(typeid(COpArcChangePoint)),
       [](P& p, Op& op) {
         // The atoms are applied bare, without a setter between, so the folding this row asks for
         // has to happen as they enter the step. The point goes from (500, 400) by (510, 400) to
         // (520, 420).
         op.Apply(new COpArcChangePoint(p.slur, 1, 510, 400));
         op.Apply(new COpArcChangePoint(p.slur, 1, 520, 420));
       },
       true},
      {"change a hairpin's velocities", NV_ATOMS(typeid(COpDynamicsBeginEndVelocity)),
       [](P& p, Op& op) { p.hairpin->SetVelocitiesWithUndo(op, 99, 11); }},
      {"hide a slur", NV_ATOMS(typeid(COpHideLongChunk)),
       [](P& p, Op& op) { p.slur->HideWithUndo(op, true); }},
      {"tie two heads", NV_ATOMS(typeid(COpLongChunkCreate), typeid(COpLongChunkAssociate)),
       [](P& p, Op& op) { p.Tie(op, p.other->GetNotes()[0], p.last->GetNotes()[0]); }},
      {"untie a head", NV_ATOMS(typeid(COpLongChunkDeassociate)),
       [](P& p, Op& op) { op.Apply(new COpLongChunkDeassociate(p.tie, p.next->GetNotes()[0])); }},
      {"move a hairpin up twice", NV_ATOMS(typeid(COpLongChunkBasePitchEx)),
       [](P& p, Op& op) {
         // Two base pitches in a row, which must fold; the undo returns to the pitch the hairpin
         // had when it was created.
         p.hairpin->SetBasePitchWithUndo(op, 0x8801300);
         p.hairpin->SetBasePitchWithUndo(op, 0x8801500);
       },
       true},
      {"move a slur to another staff", NV_ATOMS(typeid(COpLongChunkChangeStaff)),
       [](P& p, Op& op) { op.Apply(new COpLongChunkChangeStaff(p.slur, p.Staff(2))); }},
      {"insert a slur", NV_ATOMS(typeid(COpLongChunkCreate), typeid(COpLongChunkEndCreate)),
       [](P& p, Op& op) {
         // Start and end lie in one measure, at 0x100 and 0x7f00, while the fixture's slur crosses
         // a barline. Both end markers are therefore created in the same measure.
         CreateSpannerWithUndo(op, MakeTag("slu-"), 0, &p.M(2, 2), 0x100, &p.M(2, 2), 0x7f00);
       }},
      {"delete a slur", NV_ATOMS(typeid(COpLongChunkDel), typeid(COpLongChunkEndDel)),
       [](P& p, Op& op) { p.slur->DeleteWithUndo(op); }},
      {"delete a hairpin", NV_ATOMS(typeid(COpLongChunkDel), typeid(COpLongChunkEndDel)),
       [](P& p, Op& op) { p.hairpin->DeleteWithUndo(op); }},
      {"delete a trill", NV_ATOMS(typeid(COpLongChunkDel), typeid(COpLongChunkEndDel)),
       [](P& p, Op& op) { p.trill->DeleteWithUndo(op); }},
      {"delete a tie", NV_ATOMS(typeid(COpLongChunkDel)),
       [](P& p, Op& op) { p.tie->DeleteWithUndo(op); }},
      {"open a hairpin wider twice", NV_ATOMS(typeid(COpLongChunkProperty)),
       [](P& p, Op& op) {
         // Only the last value, 0x300, may survive in the step, together with the value from
         // before the first change.
         p.hairpin->SetExtraValueWithUndo(op, 0x200);
         p.hairpin->SetExtraValueWithUndo(op, 0x300);
       },
       true},
      {"change a slur's voice", NV_ATOMS(typeid(COpLongChunkVoice)),
       [](P& p, Op& op) { p.slur->SetVoiceWithUndo(op, 2); }},
      {"change a slur's extension", NV_ATOMS(typeid(COpSlurExtendDurationValue)),
       [](P& p, Op& op) { p.slur->SetExtendDurationWithUndo(op, 45, true); }},
      {"give a trill a sharp", NV_ATOMS(typeid(COpTrillChangeAccdt)),
       [](P& p, Op& op) { p.trill->SetAccidentalWithUndo(op, CTrillChunkData::kSharp); }},
      {"change a trill's value", NV_ATOMS(typeid(COpTrillChangeValue)),
       [](P& p, Op& op) { p.trill->SetValueWithUndo(op, 9); }},
      {"drag a beam's start twice", NV_ATOMS(typeid(COpBeamPitchEx)),
       [](P& p, Op& op) {
         // From 0x8800b00 by 0x8800a00 to 0x8800800, folded into one atom.
         p.beam->SetStartPitchWithUndo(op, 0x8800a00);
         p.beam->SetStartPitchWithUndo(op, 0x8800800);
       },
       true},
      {"move a tuplet bracket's end", NV_ATOMS(typeid(COpTupletParam)),
       [](P& p, Op& op) { p.tuplet->SetBracketPitchWithUndo(op, 1, 0x8800700); }},
      {"change a tuplet's ratio", NV_ATOMS(typeid(COpTupletSetData)),
       [](P& p, Op& op) { p.tuplet->SetRatioWithUndo(op, 3, 2, "3"); }},
      {"delete a beam", NV_ATOMS(typeid(COpLongChunkDel), typeid(COpLongChunkDeassociate)),
       [](P& p, Op& op) { p.beam->DeleteWithUndo(op); }},
      {"delete a tuplet", NV_ATOMS(typeid(COpLongChunkDel), typeid(COpLongChunkEndDel)),
       [](P& p, Op& op) { p.tuplet->DeleteWithUndo(op); }},
      {"change a ritardando's tempi", NV_ATOMS(typeid(COpAccelBeginEndValues)),
       [](P& p, Op& op) { p.ritardando->SetTempiWithUndo(op, 90, 45); }},
      {"change a crescendo word's velocities", NV_ATOMS(typeid(COpDynamicsBeginEndVelocity)),
       [](P& p, Op& op) { p.crescendo->SetVelocitiesWithUndo(op, 30, 100); }},
      {"add a pedal step", NV_ATOMS(typeid(COpLongChunkAssociate)),
       [](P& p, Op& op) { CreatePedalStepWithUndo(op, &p.N(0), 0x3000, p.pedal); }},
      {"delete a pedal step", NV_ATOMS(typeid(COpLongChunkDeassociate)),
       [](P& p, Op& op) { p.pedal->GetSteps()[1]->DeleteWithUndo(op); }},
      {"join two stems by a tremolo",
       NV_ATOMS(typeid(COpLongChunkCreate), typeid(COpLongChunkAssociate)),
       [](P& p, Op& op) { CreateTremoloWithUndo(op, p.loose[0], p.loose[1]); }},
      {"insert an ottava", NV_ATOMS(typeid(COpLongChunkCreate), typeid(COpLongChunkEndCreate)),
       [](P& p, Op& op) {
         // Starts well after the fixture's ottava, which ends at 0x100 of this bar, so the two do
         // not overlap.
         CreateOttavaWithUndo(op, &p.N(1), 0x1000, &p.N(1), 0x5000, CAll8ChunkData::kOctaveUp);
       }},
      {"insert an ossia", NV_ATOMS(typeid(COpLongChunkCreate), typeid(COpLongChunkEndCreate)),
       [](P& p, Op& op) {
         // Uses bars 2 and 3 of staff 1, since the fixture's ossia already takes bars 0 and 1
         // there. The ends are adjusted within the same step, as in the fixture, so one undo takes
         // back both the creation and the adjustment.
         COssiaChunkData* ossia = CreateOssiaWithUndo(op, &p.M(2, 1), 0x100, &p.M(3, 1), 0x7000);
         ASSERT_NE(ossia, nullptr);
         ossia->NormalizeEndsWithUndo(op);
       }},
      {"delete a ritardando", NV_ATOMS(typeid(COpLongChunkDel)),
       [](P& p, Op& op) { p.ritardando->DeleteWithUndo(op); }},
      {"delete a crescendo word", NV_ATOMS(typeid(COpLongChunkDel)),
       [](P& p, Op& op) { p.crescendo->DeleteWithUndo(op); }},
      {"delete a pedal line", NV_ATOMS(typeid(COpLongChunkDel)),
       [](P& p, Op& op) { p.pedal->DeleteWithUndo(op); }},
      {"delete an ottava", NV_ATOMS(typeid(COpLongChunkDel)),
       [](P& p, Op& op) { p.ottava->DeleteWithUndo(op); }},
      {"attach one more stem to a beam", NV_ATOMS(typeid(COpLongChunkAssociate)),
       [](P& p, Op& op) {
         // The chord is added through the recording manager too, so the step also holds the atoms
         // that create it, before the association. The row names only the association; undo must
         // take away the stem as well as its link to the beam.
         p.beam->AssociateStemWithUndo(op, nv::test::AddChord(op, p.M(3, 2), 0x3000, 0, 5, {{4}}));
       }},
      {"delete an ossia", NV_ATOMS(typeid(COpLongChunkDel)),
       [](P& p, Op& op) {
         ASSERT_NE(p.ossia, nullptr);
         p.ossia->DeleteWithUndo(op);
       }},
      {"delete a tremolo", NV_ATOMS(typeid(COpLongChunkDel), typeid(COpLongChunkDeassociate)),
       [](P& p, Op& op) { p.tremolo->DeleteWithUndo(op); }},
      // ------------------------------------------------ symbols
      {"change a controller value", NV_ATOMS(typeid(COpMidiChunkChg)),
       [](P& p, Op& op) { p.controller->SetValueWithUndo(op, 0, 90); }},
      {"change a tempo word's tempo", NV_ATOMS(typeid(COpChangeTempo)),
       [](P& p, Op& op) { p.word->SetTempoWithUndo(op, 7); }},
      {"change a dynamic's volume", NV_ATOMS(typeid(COpDynamicsSymbolVolume)),
       [](P& p, Op& op) { p.dynamic->SetVolumeWithUndo(op, 12); }},
      {"delete a dynamic", NV_ATOMS(typeid(COpSimpleMeasureChunkDel)),
       [](P& p, Op& op) { p.dynamic->DeleteWithUndo(op); }},
      {"insert an expression", NV_ATOMS(typeid(COpSimpleMeasureChunkIns)),
       [](P& p, Op& op) { InsertExpressionWithUndo(op, &p.M(0, 2), 0x100); }},
      {"change a guitar chord", NV_ATOMS(typeid(COpGuitarChordChunkChange)),
       [](P& p, Op& op) {
         // The atom replaces the chord data as a whole. Working on a copy of the current data
         // keeps everything except the root as it was.
         CGuitarChunkData chord = p.guitar->GetChord();
         chord.root = 0x42;
         op.Apply(new COpGuitarChordChunkChange(p.guitar, chord, 1));
       }},
      {"delete a guitar chord",
       NV_ATOMS(typeid(COpGuitarChordChunkDel), typeid(COpGuitarChordChunkChange)),
       [](P& p, Op& op) { p.guitar->DeleteWithUndo(op); }},
      {"paste a guitar chord",
       NV_ATOMS(typeid(COpGuitarChordChunkIns), typeid(COpGuitarChordChunkChange)),
       [](P& p, Op& op) { p.guitar->PasteInto(p.M(0, 2), op, nullptr, nullptr, 0x100); }},
      {"hide a time signature", NV_ATOMS(typeid(COpHideTimeSignature)),
       [](P& p, Op& op) { p.Bar(0)->GetTimeSignature()->HideWithUndo(op, true); }},
      {"change a time signature", NV_ATOMS(typeid(COpTimeSignatureChg)),
       [](P& p, Op& op) { p.Bar(0)->GetTimeSignature()->SetWithUndo(op, 5, 8, false); }},
      {"delete a time signature", NV_ATOMS(typeid(COpTimeSignatureDel)),
       [](P& p, Op& op) { p.Bar(2)->GetTimeSignature()->DeleteWithUndo(op); }},
      {"insert a time signature", NV_ATOMS(typeid(COpTimeSignatureIns)),
       [](P& p, Op& op) { InsertTimeSignatureWithUndo(op, p.Bar(1), op.NewObjectId()); }},
      {"hide a key signature", NV_ATOMS(typeid(COpHideKeySignature)),
       [](P& p, Op& op) { p.M(0, 0).GetKeySignature()->HideWithUndo(op, true); }},
      {"change a key", NV_ATOMS(typeid(COpKeySignatureChg)),
       [](P& p, Op& op) {
         p.M(0, 0).GetKeySignature()->SetKeyWithUndo(op, 5, CKeySignatureChunk::kFlats, true);
       }},
      {"delete a key signature", NV_ATOMS(typeid(COpKeySignatureDel)),
       [](P& p, Op& op) { p.M(3, 0).GetKeySignature()->DeleteWithUndo(op); }},
      {"insert a key signature", NV_ATOMS(typeid(COpKeySignatureIns)),
       [](P& p, Op& op) { InsertKeySignatureWithUndo(op, op.NewObjectId(), &p.M(1, 0)); }},
      {"change a clef", NV_ATOMS(typeid(COpClefChg)),
       [](P& p, Op& op) { p.M(0, 2).GetStartClef()->SetKindWithUndo(op, CClefChunk::kTenor); }},
      {"delete a clef", NV_ATOMS(typeid(COpClefDel)),
       [](P& p, Op& op) {
         // The Piece keeps no pointer to this clef, so it is searched among the chunks of bar 2 on
         // staff 0. If there were none, nothing would be edited and the row would fail for want of
         // a COpClefDel.
         for (CMeasureChunk* chunk : p.M(2, 0).GetChunks())
           if (chunk->GetTag() == tags::kClef) {
             chunk->DeleteWithUndo(op);
             // Leave at once: the deletion takes a chunk out of the measure whose chunks are being
             // walked.
             return;
           }
       }},
      {"insert a clef", NV_ATOMS(typeid(COpClefIns)),
       [](P& p, Op& op) { InsertClefWithUndo(op, &p.M(1, 2), 0x1000, op.NewObjectId()); }},
      {"change an arpeggio's range", NV_ATOMS(typeid(COpArpeggioChangePitches)),
       [](P& p, Op& op) { p.lower->SetPitchesWithUndo(op, 0x8810, 0x8700); }},
      {"disconnect two arpeggios", NV_ATOMS(typeid(COpArpeggioConnect)),
       [](P& p, Op& op) { p.lower->DisconnectWithUndo(op, p.upper); }},
      {"delete a chain of arpeggios", NV_ATOMS(typeid(COpArpeggioDel)),
       [](P& p, Op& op) { p.upper->DeleteWithUndo(op); }},
      {"insert an arpeggio", NV_ATOMS(typeid(COpArpeggioIns)),
       [](P& p, Op& op) { InsertArpeggioWithUndo(op, p.next->GetVe(), 1); }},
      {"change an arpeggio's play style", NV_ATOMS(typeid(COpArpeggioProperty)),
       [](P& p, Op& op) { p.lower->SetPlayStyleWithUndo(op, 12); }},
      // ------------------------------------------------ score settings
      {"change the default tempo", NV_ATOMS(typeid(COpScoreDefaultTempo)),
       [](P& p, Op& op) { p.score->SetDefaultTempoUndoable(op, 3, 1, 72); }},
      {"change the percussion map", NV_ATOMS(typeid(COpScoreDrumSet)),
       [](P& p, Op& op) {
         // The atom takes a complete map, so one key is changed in a copy. The score's own map
         // must stay untouched until the atom runs, or there would be no old state to return to.
         TPercussionMap map = p.score->GetPercussionMap();
         map.keys[3] = 77;
         op.Apply(new COpScoreDrumSet(p.score, map));
       }},
      {"plan a drum track", NV_ATOMS(typeid(COpScoreDrumTrack)),
       [](P& p, Op& op) {
         // The plan is applied together with the part it belongs to, here the second one.
         CAutoDrumTrackList plan;
         plan.AddOpenEntry("Rock", 2);
         op.Apply(new COpScoreDrumTrack(p.score, plan, p.second));
       }},
      {"set the score's flag", NV_ATOMS(typeid(COpScoreParam)),
       [](P& p, Op& op) { p.score->SetParamUndoable(op, 0, 1); }},
      {"change the text styles", NV_ATOMS(typeid(COpScoreTextStylesChange)),
       [](P& p, Op& op) {
         // Adds to a copy and leaves the score's styles to the undoable change, as the rows for
         // the percussion map and the instrument table do.
         CETextStyleMgr styles = p.score->GetTextStyles();
         styles.Add(nv::test::SampleTextStyle());
         p.score->ChangeTextStylesUndoable(op, styles, {});
       }},
      {"change title and composer", NV_ATOMS(typeid(COpScoreTitleComposer)),
       [](P& p, Op& op) { op.Apply(new COpScoreTitleComposer(p.score, "Suite", "Anon.")); }},
      {"change the instrument table", NV_ATOMS(typeid(COpScoreVoicesChange)),
       [](P& p, Op& op) {
         CInstrumentTemplates table = p.score->GetInstrumentTable();
         table.SetInstrumentScheme(3);
         op.Apply(new COpScoreVoicesChange(p.score, table));
       }},
      // ------------------------------------------------ parts
      {"delete a part", NV_ATOMS(typeid(COpPartDel)),
       [](P& p, Op& op) { p.score->DeletePartUndoable(p.part, op); }},
      {"insert a part", NV_ATOMS(typeid(COpPartIns)),
       [](P& p, Op& op) { p.score->InsertPartUndoable(op, 0); }},
      {"rename a part", NV_ATOMS(typeid(COpPartName)),
       [](P& p, Op& op) { p.part->SetNameUndoable(op, "Positiv"); }},
      {"change a part's page formats", NV_ATOMS(typeid(COpPartPageTemplates)),
       [](P& p, Op& op) {
         // The part's formats are copied, changed and handed over whole, so the atom can hold the
         // complete list.
         TPageFormatList formats = p.part->GetPageFormats();
         formats.SetLayoutKind(TPageFormatList::kFacing);
         op.Apply(new COpPartPageTemplates(p.part, formats));
       }},
      {"change a part's parameter", NV_ATOMS(typeid(COpPartParam)),
       [](P& p, Op& op) { p.part->SetParamUndoable(op, 2, 44); }},
  };
  return rows;
}

// Only for failure messages. A class that is not in the catalogue gets the name the implementation
// gives it, which may be hard to read.
std::string ClassName(std::type_index type) {
  for (const TAtomClass& c : AtomClasses())
    if (c.type == type) return c.name;
  return type.name();
}

// The parameter is an index into AtomRows(), so each row is a test of its own and one failing row
// does not stop the others.
class AtomCatalogue : public testing::TestWithParam<size_t> {};

// Every bar's own bytes, by part and bar id.
std::map<std::pair<ObjectId, ObjectId>, Bytes> BarBytes(const CScore& score) {
  // Each bar is written by a writer of its own, so its bytes do not depend on the bars before it.
  // The key is made of ids and not of indexes: when a bar is inserted at index 1, the old bar 1
  // moves to index 2 but is still compared with itself.
  std::map<std::pair<ObjectId, ObjectId>, Bytes> bars;
  for (CPart* part : score.GetParts()) {
    const CSystemManager& manager = *part->GetSystemManager();
    for (int i = 0; i < manager.GetSystemCount(); ++i) {
      CVazWriter writer;
      manager.GetSystem(i)->Write(writer);
      bars[{part->GetId(), manager.GetSystem(i)->GetId()}] = writer.Bytes();
    }
  }
  return bars;
}

// Works on three documents that live side by side: one whose history records the edit, one edited
// directly, and one on which the recorded atoms are replayed. The bytes `original` and `edited`,
// taken from the first, are the measure for the other two. Checks that later steps rely on are
// ASSERTs; the rest are EXPECTs, so that one run can report several differences.
TEST_P(AtomCatalogue, DoUndoRedoDirectAndRecreation) {
  const TAtomRow& row = AtomRows()[GetParam()];
  SCOPED_TRACE(row.name);

  // Through the undo history.
  nv::test::CTestDocument doc;
  Piece piece(doc);
  const Bytes original = SaveBytes(*piece.score);
  // Taken before the edit, for the later check that no bar changed without being named by the
  // step.
  const std::map<std::pair<ObjectId, ObjectId>, Bytes> barsBefore = BarBytes(*piece.score);
  COperationManager& op = *doc.GetOperationManager();
  op.Begin(1);
  row.edit(piece, op);
  // The atoms are read while the step is still open, before End hands it over to the history.
  ASSERT_NE(op.GetOpenStep(), nullptr);
  std::vector<COperation*> atoms;
  for (const auto& atom : op.GetOpenStep()->GetAtoms()) {
    // The step keeps ownership. These pointers are used long after End, so the document and the
    // step in its history must stay alive until the replay is over; clearing the history or
    // recording past an undo in between would leave them dangling.
    atoms.push_back(atom.get());
    const COperation& made = *atom;
    // Holds for side effects too: an atom the row does not name must still belong to the
    // catalogue, or the replay would not know whether it deletes.
    EXPECT_NE(FindClass(made), nullptr) << "an atom outside the catalogue: " << typeid(made).name();
  }
  op.End();
  for (std::type_index expected : row.atoms) {
    const auto count = std::count_if(atoms.begin(), atoms.end(), [&](const COperation* atom) {
      // The class must match exactly. Atoms that share only a base class are not counted.
      return std::type_index(typeid(*atom)) == expected;
    });
    EXPECT_GT(count, 0) << "the step lacks " << ClassName(expected);
    if (row.folds) {
      // A fold is exact: none is a missing atom, and two means that the second change was recorded
      // beside the first. Rows without `folds` need only one or more.
      EXPECT_EQ(count, 1) << ClassName(expected) << " did not fold";
    }
  }
  const Bytes edited = SaveBytes(*piece.score);
  // Guards the comparisons that follow. If the edit left no trace in the bytes, undo and redo
  // would seem right without doing anything.
  EXPECT_NE(edited, original);
  // Undo and redo settle only the bars a step names when it says it stays
  // within them: then no other bar may have changed.
  std::vector<TStepBar> named;
  // End must have put the step into the history as the next one to undo.
  ASSERT_NE(doc.GetUndoHistory().GetNextUndoStep(), nullptr);
  // When the result is false the step makes no promise to stay within certain bars, and there is
  // nothing to check.
  if (CollectStepBars(*doc.GetUndoHistory().GetNextUndoStep(), named)) {
    // A step that claims to stay within its bars but names none would have no bar settled after
    // undo and redo, although the bytes did change.
    EXPECT_FALSE(named.empty());
    // Goes through the bars as they are after the edit, so a bar the edit removed is not looked at
    // here.
    for (const auto& [bar, bytes] : BarBytes(*piece.score)) {
      const auto before = barsBefore.find(bar);
      // A bar that was not there before counts as changed and must be named like any other.
      const bool changed = before == barsBefore.end() || before->second != bytes;
      const bool isNamed =
          std::find(named.begin(), named.end(), TStepBar{bar.first, bar.second}) != named.end();
      // The check goes one way: a changed bar has to be named, but a named bar may well be
      // unchanged.
      EXPECT_TRUE(!changed || isNamed)
          << "bar " << bar.second << " changed outside the step's bars";
    }
  }
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  // FirstDifference gives an empty string for equal bytes, and otherwise a text that shows up in
  // the failure message.
  EXPECT_EQ(FirstDifference(SaveBytes(*piece.score), original), "") << "undo";
  // The redo also leaves the atoms in their executed state, with `edited` as the score's content,
  // before they are taken to another copy.
  ASSERT_TRUE(doc.GetUndoHistory().Redo());
  EXPECT_EQ(FirstDifference(SaveBytes(*piece.score), edited), "") << "redo";

  // Without a history: the direct routines give what the atoms gave.
  {
    nv::test::CTestDocument direct;
    Piece same(direct);
    // Everything below compares bytes between separately built scores, which makes sense only if
    // two builds agree, ids included. Hence an ASSERT: with a differing fixture the later failures
    // would say nothing about the atoms.
    ASSERT_EQ(FirstDifference(SaveBytes(*same.score), original), "") << "the fixture differs";
    // The null history is the point of this pass: the same edit runs with nowhere to record its
    // atoms. The ids come from this document's own counter, which stands where the first one stood
    // before its edit.
    COperationManager manager(&direct, nullptr, &direct.GetIdCounter());
    manager.Begin(1);
    row.edit(same, manager);
    manager.End();
    EXPECT_EQ(FirstDifference(SaveBytes(*same.score), edited), "") << "direct application";
  }

  // The atoms replayed on another copy; each deletion is undone and done
  // again on the spot.
  nv::test::CTestDocument replay;
  Piece copy(replay);
  // The order of recording must be kept, because later atoms build on earlier ones: a tie has to
  // be created before its heads can be associated with it.
  for (COperation* atom : atoms) {
    // Only score atoms can be pointed at another score, which the replay needs.
    auto* scoreAtom = dynamic_cast<CScoreAtomOperation*>(atom);
    ASSERT_NE(scoreAtom, nullptr);
    // The atom may still hold pointers to objects of the first score. Letting go of them before
    // the score is exchanged makes it look up its objects again, this time in the copy.
    scoreAtom->ReleaseTargets();
    // From here on the atoms act on the copy, though the first document's history still owns them.
    // That history must not be undone or redone any more.
    scoreAtom->SetScore(copy.score);
    const TAtomClass* kind = FindClass(*atom);
    if (!kind || !kind->deletes) {
      // The result is not checked here. An atom that failed would leave the copy different and
      // show up in the last comparison.
      atom->Execute();
      continue;
    }
    SCOPED_TRACE(kind->name);
    // Taken anew for each deletion, since the atoms before it have already changed the copy.
    const Bytes before = SaveBytes(*copy.score);
    ASSERT_TRUE(atom->Execute());
    const Bytes deleted = SaveBytes(*copy.score);
    // A pedal step that left its line is not stored: its deletion and
    // re-creation show in no bytes.
    const bool stored = deleted != before;
    // Asked for after the deletion has run, when the atom has seen the object it took away. The
    // inverse belongs to the test and is not recorded anywhere.
    std::unique_ptr<COperation> inverse = atom->Invert();
    ASSERT_TRUE(inverse);
    ASSERT_TRUE(inverse->Execute());
    if (stored) {
      // Asks only that something came back, not that the state equals `before`. Full restoration
      // by the whole step has been proved by the undo above.
      EXPECT_NE(SaveBytes(*copy.score), deleted) << "nothing re-created";
    }
    // The deletion finds the re-created object under the path it recorded
    // and takes it away again to the very same bytes.
    atom->ReleaseTargets();
    ASSERT_TRUE(atom->Execute());
    // Equality here shows that the right object was found, and that nothing of the re-created one
    // is left behind for the atoms that follow.
    EXPECT_EQ(FirstDifference(SaveBytes(*copy.score), deleted), "") << "deleted again";
  }
  // Each deletion has ended in its executed state, so the sequence as a whole must arrive at the
  // same score as the recorded edit.
  EXPECT_EQ(FirstDifference(SaveBytes(*copy.score), edited), "") << "replayed";
}

// The range is half open, from 0 up to but not including the number of rows, so a new row becomes
// a test without any change here.
INSTANTIATE_TEST_SUITE_P(EveryAtomClass, AtomCatalogue,
                         testing::Range<size_t>(0, AtomRows().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           // GoogleTest wants names of letters, digits and underscores that are
                           // unique within the suite. "drag a stem's end twice" becomes
                           // drag_a_stem_s_end_twice.
                           std::string name = AtomRows()[info.param].name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The table names every class of the catalogue at least once.
TEST(AtomCatalogueRows, CoverEveryClass) {
  // Complements the parameterised test, which checks that each class a row names really occurs in
  // its step. Together they make sure that a catalogued class is produced by an actual edit.
  std::set<std::type_index> named;
  for (const TAtomRow& row : AtomRows()) named.insert(row.atoms.begin(), row.atoms.end());
  for (const TAtomClass& c : AtomClasses()) EXPECT_TRUE(named.count(c.type)) << c.name;
}

}  // namespace
