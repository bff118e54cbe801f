#include "recognition/freesymbols/page_localizer.h"

void CLocPageLocalizer::Reset() {
  m_barlines.RemoveAll();
  m_clefs.RemoveAll();
  m_keySignatures.RemoveAll();
}

bool CLocPageLocalizer::IsEmpty() const {
  return m_barlines.GetCount() == 0 && m_clefs.GetCount() == 0 && m_keySignatures.GetCount() == 0;
}

int CLocPageLocalizer::ScanNoteZone(const TStaveZone&, TSymbolPassBuffers&, const TShortRect&, int) { return 0; }
void CLocPageLocalizer::FindMultiMeasureRest(const TStaveZone&, TSymbolPassBuffers&, int) {}
void CLocPageLocalizer::FindJumpSign(const TStaveZone&, TSymbolPassBuffers&, int) {}
void CLocPageLocalizer::SetStaveGeometry(int, const TStaveRecord&, const TPageBitmapInfo&, int, int) {}
void CLocPageLocalizer::ImportStaveCandidates(int, TSymbolPassBuffers&) {}
void CLocPageLocalizer::LinkStaves() {}
void CLocPageLocalizer::RunStemPassA() {}
void CLocPageLocalizer::SortBeams() {}
void CLocPageLocalizer::RunStemPassB() {}
void CLocPageLocalizer::RunNotePass() {}
void CLocPageLocalizer::FindGraceNotes() {}
void CLocPageLocalizer::EraseFoundSymbols() {}
void CLocPageLocalizer::RunSecondStage() {}
void CLocPageLocalizer::FindArcs() {}
void CLocPageLocalizer::EmitAll(CScoreBuilder&, int) {}
void CLocPageLocalizer::FindOssia(const TStaveZone&, TSymbolPassBuffers&, TStaveRecord&) {}
