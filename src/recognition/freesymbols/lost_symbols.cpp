// The symbols between the staves that no stave-bound stage claims: found
// nothing until the inter-staff localiser is built.
#include "recognition/control/recog_engine.h"

int CRecogEngine::FindLostSymbols(TRecogPage&, const TStaveTable&) { return 0; }
