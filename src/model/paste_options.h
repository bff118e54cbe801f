#pragma once
// What a paste of bars is told by the clipboard: how target bars are found
// or made, which staves and signatures come along, and how the copied
// staves' instrument templates map onto the target score's. The clipboard
// fills it; the bars and measures read it.
#include <array>
#include <cstdint>
#include <unordered_map>

#include "model/score_types.h"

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

 private:
  std::unordered_map<ObjectId, CScoreObject*> m_objects;
};
