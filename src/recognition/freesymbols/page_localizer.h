#pragma once
// The page localiser: the page-level container of the symbol passes, one in
// each recognition engine. It owns the per-stave stem stores (64 slots, each
// made when its stave is first used), the note-zone scanner, the result
// managers and the passes' work buffers, runs the note stages in the order
// the symbol pass calls them, answers the lookups other passes ask (is this
// on a clef, a guitar frame ...), emits everything at the end of the page in
// a fixed order, and is emptied by Reset after every page. What it owns is
// freed with it too, so a page abandoned half way leaks nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "recognition/control/stave_params.h"
#include "recognition/freesymbols/loc_arcs.h"
#include "recognition/freesymbols/loc_managers.h"
#include "recognition/freesymbols/loc_mgr_barline.h"
#include "recognition/freesymbols/loc_mgr_beam.h"
#include "recognition/freesymbols/loc_mgr_rest.h"
#include "recognition/freesymbols/loc_mgr_symbols.h"
#include "recognition/freesymbols/symbol_prototypes.h"
#include "recognition/staffsigns/arpeggio_collector.h"
#include "recognition/staffsigns/loc_note_scanner.h"

class CImage;
class CLocStem;
class CLocStemStore;
class CRunImage;
class TStaveTableRef;
class CRecogEngine;
class CScoreBuilder;
struct TPageBitmapInfo;
struct TStaveRecord;
struct TStaveTable;
struct TStaveZone;
struct TSymbolPassBuffers;

namespace nv::recognition {

inline constexpr int kLocalizerStaves = 64;
// The bar count given to every multi-measure rest: the printed number is
// not read.
inline constexpr int32_t kMultiMeasureRestCount = 2;

}  // namespace nv::recognition

class CLocPageLocalizer {
 public:
  CLocPageLocalizer(CRunImage& runImage, TStaveTableRef& staves, CRecogEngine& engine);
  ~CLocPageLocalizer();
  CLocPageLocalizer(const CLocPageLocalizer&) = delete;
  CLocPageLocalizer& operator=(const CLocPageLocalizer&) = delete;

  // Empties everything for the next page.
  void Reset();
  // Whether nothing of a page is held.
  bool IsEmpty() const;

  CRunImage& RunImage() const { return m_runImage; }
  TStaveTableRef& Staves() const { return m_staves; }
  CRecogEngine& Engine() const { return m_engine; }
  CLocMgrBarline& Barlines() { return m_barlines; }
  CLocMgrBeam& Beams() { return m_beams; }
  CLocMgrClef& Clefs() { return m_clefs; }
  CLocMgrKeySign& KeySignatures() { return m_keySignatures; }
  CLocMgrTrash& Trash() { return m_trash; }
  CLocMgrGuitar& GuitarFrames() { return m_guitar; }
  CLocMgrTimeSign& TimeSignatures() { return m_timeSignatures; }
  CLocMgrRest& Rests() { return m_rests; }
  CLocMgrGuitarChord& GuitarChords() { return m_guitarChords; }
  CLocNoteScanner& Scanner() { return m_scanner; }
  CLocMgrJumps& Jumps() { return m_jumps; }
  CLocMgrMultiMeasureRests& MultiMeasureRests() { return m_multiMeasureRests; }
  CLocMgrGraceNotes& GraceNotes() { return m_graceNotes; }
  // The dynamic and pedal marks.
  CSymbol& Symbol(nv::recognition::ESymbolMark mark) {
    return *m_symbols[static_cast<size_t>(mark)];
  }
  const CSymbol& Symbol(nv::recognition::ESymbolMark mark) const {
    return *m_symbols[static_cast<size_t>(mark)];
  }
  // The class character of a cropped candidate (the trained classifiers'
  // answers), shown the crop and where on the page it was cut (the
  // training program labels crops by their place); an empty function
  // restores the trained classifier.
  using TCropClassifier = std::function<char(const CImage&, const CRect&)>;
  void SetJumpClassifier(TCropClassifier classify) { m_jumpClassifier = std::move(classify); }
  void SetGraceClassifier(TCropClassifier classify) { m_graceClassifier = std::move(classify); }
  CLocArcs& ArcsManager() { return m_arcs; }
  CArpeggioCollector& Arpeggios() { return m_arpeggios; }
  // A wavy stroke the inter-staff pass found near stave n.
  void AddArpeggioSegment(int n, const TShortRect& box);

  // --- Stave slots.
  // The store of stave n, made on first use; CLocExc_BadNumStave outside
  // 0..63, CLocExc_NoMemory when it cannot be made.
  CLocStemStore& GetStave(int n);
  // Stem j of stave n; CLocExc_BadNumStave for a stave without a store.
  CLocStem& GetStem(int n, int j);
  // The number of leading slots holding a store.
  int CountStemStores() const;
  int StaveCount() const { return m_staveCount; }
  void FreeStaves();
  // The join flags of stave n's beams (above, below).
  std::array<int32_t, 2>& GetStaveBeamPair(int n);

  // --- The stages, in the order of a page.
  int ScanNoteZone(const TStaveZone& zone, TSymbolPassBuffers& buffers, const TShortRect& box,
                   int stave);
  void FindMultiMeasureRest(const TStaveZone& zone, TSymbolPassBuffers& buffers, int stave);
  void FindJumpSign(const TStaveZone& zone, TSymbolPassBuffers& buffers, int stave);
  void SetStaveGeometry(int stave, const TStaveRecord& record, const TPageBitmapInfo& page,
                        int blackWidth, int hollowWidth);
  void ImportStaveCandidates(int stave, TSymbolPassBuffers& buffers);
  void LinkStaves();
  void RunStemPassA();
  // The sort operation of the beam manager: locates and refines the beams.
  void SortBeams();
  void RunStemPassB();
  void RunNotePass();
  // Grace notes: small notes read as chords, then those left of the
  // chords; a key read from grace notes alone goes.
  void FindGraceNotes();
  // Erases what was found so far from an engine-owned copy of the page
  // bits (the job's image is never written) and re-encodes the run image
  // from it; the copy before erasing is kept as the saved bitmap.
  void EraseFoundSymbols(const uint8_t* pageBits, const TStaveTable& table);
  void RunSecondStage();
  // The passes after it read the unerased page: the run image is re-encoded
  // from the saved bitmap.
  void FindArcs();
  // Exchanges the erased pixels with the saved ones.
  void SwapSavedBitmap();
  CLocEraseMask& EraseMask() { return m_eraseMask; }
  // The saved bitmap: the page before erasing while the erased page is
  // worked on.
  const std::vector<uint8_t>& SavedBitmap() const { return m_savedBitmap; }
  const std::vector<uint8_t>& WorkBitmap() const { return m_workBitmap; }
  void EmitAll(CScoreBuilder& builder, int slot);
  // A small five-line stave above the zone's stave becomes a new stave
  // record in front of it.
  void FindOssia(const TStaveZone& zone, TSymbolPassBuffers& buffers, TStaveRecord& stave);
  // Five evenly spaced lines across the box (its bottom raised by a gap):
  // a new ossia record at `index` (inserted, or appended), the box its
  // extent. False when there is none or the table is full.
  bool FindOssiaStave(const TStaveZone& zone, TSymbolPassBuffers& buffers, TShortRect& box,
                      int& xReached, TStaveTable& table, int index, bool insert);
  // A segno or coda candidate box: kept when the classifier says so and
  // no larger sign found already overlaps it.
  void ClassifyJumpSign(TShortRect box, const TStaveRecord& record, int stave);

  // --- Note passes.
  // Every stem without a head leaves its store (and its beams).
  void DropEmptyStems();
  // Stems of one stave claiming the same heads: each pair settles its
  // heads, and a stem left without any goes.
  void ResolveStemConflicts();
  // Removes stem j of stave n, the beams first.
  void RemoveStem(int n, int j);
  // Stems carrying two voices on one line become two stems.
  void SplitStems();
  // `stem` goes in right after stem j of stave n, taking its bottom end's
  // beam; false when the store is full.
  bool InsertStemAfter(int n, int j, const CLocStem& stem);
  // Chords both a stave and the stave above hold, and stems of one
  // touching heads of the other: one of each pair goes.
  void ResolveCrossStaveConflicts();
  // The stave above n whose chords n's stems may share, or -1.
  int PartnerAbove(int n);
  // A chord between two staves held by both: whether the lower stave's
  // copy A stays rather than the upper one's B (upB the upper stave's
  // bottom line, curT the lower one's top line at A, yc its heads' middle).
  static bool KeepsLowerCopy(const CLocStem& A, const CLocStem& B, int upB, int curT, int yc,
                             int height);
  // Every stem failing the final check leaves its store.
  void DropRejectedStems();
  // Every stem's stroke, flags, heads and accidentals (only the
  // accidentals a later search found, with `accidentalsOnly`) into the
  // mask.
  void AddStemsToEraseMask(bool accidentalsOnly);
  // Accidentals searched again at every stem on the erased page; how many
  // were found.
  int FindAllNoteheadMarks();
  // Accidentals two overlapping chords of one stave both claim.
  void ResolveOverlappingAccidentals();
  // A dot of a chord just left of an eighth or sixteenth rest that lies on
  // the rest is the rest's own ink: it leaves the chord.
  void DropDotsOnRests();
  // A dot of a chord that is the staccato of a chord right of it, found
  // over or under that chord's heads, is that chord's mark: it leaves the
  // first chord.
  void DropDotsOnStaccatos();
  // A jump sign whose box holds the heads of a chord or meets a beam was
  // read from them, and goes.
  void DropJumpSignsOnNotes();
  // A key signature each of whose accidentals lies on a grace note found
  // on its stave was read from the grace notes, and goes.
  void DropKeySignaturesOnGraceNotes();
  // Chords of stave n read from grace notes drawn as small notes with
  // their own stems become grace notes.
  void TakeSmallChordsAsGraceNotes(int n);
  // A key signature over a chord's accidentals: an accidental far from its
  // head is the key's and leaves the chord; one close to its head explains
  // the box, and the key signature goes.
  void DropKeySignaturesInChords();
  // Marks that lie on a guitar frame, a beam, an eighth rest or a dynamic
  // sign go, and a mark two chords share stays with the nearer one.
  void CleanNoteFlags();
  // Stem i's mark (bit `mask`, rectangle k) against the stems overlapping
  // it to its left.
  void ResolveSharedMark(CLocStemStore& store, int i, int mask, int k);
  // A mark below a chord of one stave that is also a mark above a chord of
  // the stave below stays with the nearer chord.
  void ResolveMarksBetweenStaves();
  // 1 when a stem of stave s holding `mask` at the rectangle lies nearer
  // to it than `owner`; stems of stave s further from it lose the bit.
  int CompeteForMark(const CRect& rect, int mask, int k, int s, const CLocStem& owner);
  // The stems the beams did not write, stave by stave.
  void EmitStaveNotes(CScoreBuilder& builder, int slot);

  // --- Region lookups: on a hit the rectangle becomes what was hit.
  bool HitsSymbol(CRect& rect) const;
  // Whether the rectangle lies on the fermata of a chord or of a rest.
  bool IsOnRest(const CRect& rect);
  bool IsOnBeam(CRect& rect) const;
  bool IsOnEighthRest(CRect& rect) const;
  bool IsOnGuitarFrame(CRect& rect) const;
  bool IsOnTimeSignature(CRect& rect) const;
  bool IsOnClef(CRect& rect) const;
  // Whether a head of a chord found on any stave meets the rectangle.
  bool IsOnNotehead(const CRect& rect) const;
  // Whether the rectangle lies on or just above a chord symbol.
  bool IsNearGuitarChord(const CRect& rect) const;
  // A frame reported again (every edge within 5 pixels) is kept once.
  void AddGuitarFrame(int stave, const CRect& rect);

  // The work buffers of the passes for a page of this size.
  CLocStaveParams::WorkBuffers* WorkBuffers(int width, int height);

 private:
  CRunImage& m_runImage;
  TStaveTableRef& m_staves;
  CRecogEngine& m_engine;
  int32_t m_staveCount = 0;
  std::array<std::unique_ptr<CLocStemStore>, nv::recognition::kLocalizerStaves> m_stores;
  CLocNoteScanner m_scanner;
  CArpeggioCollector m_arpeggios{this};
  CLocMgrTrash m_trash;
  CLocMgrGuitar m_guitar;
  CLocMgrGuitarChord m_guitarChords;
  CLocMgrText m_text;
  CLocMgrBeam m_beams{this};
  CLocMgrClef m_clefs;
  CLocMgrKeySign m_keySignatures;
  CLocMgrTimeSign m_timeSignatures;
  CLocMgrRest m_rests{this};
  CLocMgrBarline m_barlines;
  CLocMgrJumps m_jumps;
  CLocMgrMultiMeasureRests m_multiMeasureRests;
  CLocMgrGraceNotes m_graceNotes;
  CLocMgr m_ossia;
  std::array<std::array<int32_t, 2>, nv::recognition::kLocalizerStaves> m_beamPairs{};
  // One buffer per page column or row, made for the page's size.
  std::array<std::vector<int16_t>, CLocStaveParams::kWorkBufferCount> m_buffers;
  CLocStaveParams::WorkBuffers m_bufferTable{};
  // The page bits the erase pass edits, and the copy from before it.
  std::vector<uint8_t> m_workBitmap;
  std::vector<uint8_t> m_savedBitmap;
  CLocEraseMask m_eraseMask{m_runImage};
  // Where the jump-sign and ossia searches of a stave got to.
  int m_jumpStave = -1;
  int m_jumpReached = 0;
  int m_ossiaStave = -1;
  int m_ossiaReached = 0;
  TCropClassifier m_jumpClassifier;
  TCropClassifier m_graceClassifier;
  // In the order of the marks: the thirteen dynamics, Ped and the star.
  std::array<std::unique_ptr<CSymbol>, nv::recognition::kSymbolMarks> m_symbols;
  CLocArcs m_arcs{m_runImage, *this};

  char JumpClassifier(const CImage& crop, const CRect& where) const;
};
