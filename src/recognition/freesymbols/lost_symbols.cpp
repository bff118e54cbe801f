// The symbols between the staves that no stave-bound stage claims, before
// the note stages: the zones around and between the staves, offered to the
// dynamics classifier only.
#include "recognition/control/recog_engine.h"
#include "recognition/freesymbols/lost_localizer.h"
#include "recognition/freesymbols/page_localizer.h"

using namespace nv::recognition;

int CRecogEngine::FindLostSymbols(TRecogPage&, const TStaveTable& table) {
  if (table.count <= 0) return 0;
  CLocLostLocalizer pass(RunImage(), table, PageLocalizer());
  pass.SetFlags(kLostGapZones | kLostDynamics | kLostMergePass);
  pass.Run();
  return 0;
}
