#pragma once
// The page localiser: the result managers and symbol passes of the free
// symbols, embedded in each recognition engine and emptied between pages.
// The barline manager is filled by the page driver; the note and symbol
// passes are stand-ins that find nothing until their recognisers exist, in
// the order the symbol pass calls them.
#include <cstdint>

#include "recognition/freesymbols/loc_managers.h"
#include "recognition/freesymbols/loc_mgr_barline.h"

class CRunImage;
class TStaveTableRef;
class CRecogEngine;
class CScoreBuilder;
struct TPageBitmapInfo;
struct TStaveRecord;
struct TStaveZone;
struct TSymbolPassBuffers;

class CLocPageLocalizer {
 public:
  CLocPageLocalizer(CRunImage& runImage, TStaveTableRef& staves, CRecogEngine& engine)
      : m_runImage(runImage), m_staves(staves), m_engine(engine) {}
  CLocPageLocalizer(const CLocPageLocalizer&) = delete;
  CLocPageLocalizer& operator=(const CLocPageLocalizer&) = delete;

  // Empties every result manager between pages.
  void Reset();
  // Whether every manager is empty.
  bool IsEmpty() const;

  CRunImage& RunImage() const { return m_runImage; }
  TStaveTableRef& Staves() const { return m_staves; }
  CRecogEngine& Engine() const { return m_engine; }
  CLocMgrBarline& Barlines() { return m_barlines; }
  CLocMgr& Clefs() { return m_clefs; }
  CLocMgrKeySign& KeySignatures() { return m_keySignatures; }

  // --- The stages, in the order of a page.
  int ScanNoteZone(const TStaveZone& zone, TSymbolPassBuffers& buffers, const TShortRect& box, int stave);
  void FindMultiMeasureRest(const TStaveZone& zone, TSymbolPassBuffers& buffers, int stave);
  void FindJumpSign(const TStaveZone& zone, TSymbolPassBuffers& buffers, int stave);
  void SetStaveGeometry(int stave, const TStaveRecord& record, const TPageBitmapInfo& page, int blackWidth,
                        int hollowWidth);
  void ImportStaveCandidates(int stave, TSymbolPassBuffers& buffers);
  void LinkStaves();
  void RunStemPassA();
  // The sort operation of the beam manager: locates and refines the beams.
  void SortBeams();
  void RunStemPassB();
  void RunNotePass();
  void FindGraceNotes();
  void EraseFoundSymbols();
  void RunSecondStage();
  void FindArcs();
  void EmitAll(CScoreBuilder& builder, int slot);
  // A small five-line stave in the zone marks the stave record as an ossia.
  void FindOssia(const TStaveZone& zone, TSymbolPassBuffers& buffers, TStaveRecord& stave);

 private:
  CRunImage& m_runImage;
  TStaveTableRef& m_staves;
  CRecogEngine& m_engine;
  CLocMgrBarline m_barlines;
  CLocMgr m_clefs;
  CLocMgrKeySign m_keySignatures;
};
