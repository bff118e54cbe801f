#pragma once
// The page localiser: the result managers and symbol passes of the free
// symbols, embedded in each recognition engine. So far it holds what it is
// built with (the engine's run image, its stave-table reference and the
// engine) and is emptied between pages; the managers and passes join it as
// they are built.
class CRunImage;
class TStaveTableRef;
class CRecogEngine;

class CLocPageLocalizer {
 public:
  CLocPageLocalizer(CRunImage& runImage, TStaveTableRef& staves, CRecogEngine& engine)
      : m_runImage(runImage), m_staves(staves), m_engine(engine) {}
  CLocPageLocalizer(const CLocPageLocalizer&) = delete;
  CLocPageLocalizer& operator=(const CLocPageLocalizer&) = delete;

  // Empties every result manager between pages.
  void Reset() {}

  CRunImage& RunImage() const { return m_runImage; }
  TStaveTableRef& Staves() const { return m_staves; }
  CRecogEngine& Engine() const { return m_engine; }

 private:
  CRunImage& m_runImage;
  TStaveTableRef& m_staves;
  CRecogEngine& m_engine;
};
