#pragma once
// What a paste of bars is told by the clipboard: how target bars are found
// or made, which staves and signatures come along, and how the copied
// staves' instrument templates map onto the target score's. The clipboard
// fills it; the bars and measures read it.
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <unordered_map>

#include "model/score_types.h"

class CMeasure;
class CScoreObject;

struct TPasteOptions {
  static constexpr int kTemplateCount = 256;

  TPasteOptions() {
    for (int i = 0; i < kTemplateCount; ++i) templateMap[static_cast<size_t>(i)] = i;
  }

  bool insertBars = false;      // new bars go before the target, with its start barline
  bool newBars = false;         // every pasted bar is a new bar
  bool allStaves = false;       // hidden measures are pasted too
  bool withSignatures = false;  // new bars take the copied signatures
  bool pasteAll = false;        // everything of the copied bars
  bool clearTarget = false;     // target measures are emptied first
  // Copied staff's template index -> the target score's.
  std::array<int32_t, kTemplateCount> templateMap{};
  // How many target staves of each template a bar's paste has used so far.
  std::array<int32_t, kTemplateCount> useCounts{};
};

// What a chunk's paste is told of the options: clefs, like a measure's
// own signs, come along only when everything is pasted or new bars take the
// copied signatures (and always when no filter is given).
struct TPasteFilter {
  bool newBars = false;
  bool withSignatures = false;
  bool pasteAll = false;

  static TPasteFilter From(const TPasteOptions& options) {
    return {options.newBars, options.withSignatures, options.pasteAll};
  }
  bool AllowsSigns() const { return pasteAll || (newBars && withSignatures); }
};

// The objects one paste made, by the id of the copied object they were made
// from (measures are not recorded here).
class CPasteAssociationsMap {
 public:
  void Associate(ObjectId copied, CScoreObject* pasted) { m_objects[copied] = pasted; }
  // Null when nothing was made from that object.
  CScoreObject* Find(ObjectId copied) const {
    auto it = m_objects.find(copied);
    return it == m_objects.end() ? nullptr : it->second;
  }
  // The target measure that receives the copied measure's content from the
  // position on (a copied measure may be spread over target measures).
  void AssociateMeasure(ObjectId copiedMeasure, MeasurePos from, CMeasure* target) {
    m_measures[copiedMeasure][from] = target;
  }
  // The target measure recorded for the copied measure at the position: the
  // entry starting last at or before it (the first entry for a position
  // before every entry); null when the measure was not pasted.
  CMeasure* FindMeasureAt(ObjectId copiedMeasure, MeasurePos position) const {
    auto it = m_measures.find(copiedMeasure);
    if (it == m_measures.end() || it->second.empty()) return nullptr;
    auto at = it->second.upper_bound(position);
    return at == it->second.begin() ? at->second : std::prev(at)->second;
  }

 private:
  std::unordered_map<ObjectId, CScoreObject*> m_objects;
  std::unordered_map<ObjectId, std::map<MeasurePos, CMeasure*>> m_measures;
};
