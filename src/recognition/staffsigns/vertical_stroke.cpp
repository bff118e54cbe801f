// The wavy-line test of the staff-sign recognisers. Until the arpeggio
// recogniser measures the waves of a stroke's edges, no box holds a wavy
// line, so an arpeggio between two staves can still pass for a barline
// piece.
#include "recognition/control/recog_engine.h"

bool CRecogEngine::IsVerticalStroke(const TShortRect&) const { return false; }
