#pragma once
// A canonical text dump of a loaded score: one line per object or setting,
// tags, ids and key fields, so that two files can be compared by their dumps.
#include <iosfwd>

class CScore;
class CNotevander4Doc;

void DumpScoreModel(const CNotevander4Doc& document, std::ostream& out);
