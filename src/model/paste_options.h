#pragma once
// What a paste of bars is told by its caller (the score clipboard, the
// score-structure apply, the MIDI conversion): how target bars are found or
// made, what of the copied bars comes along, and how the copied staves'
// instrument templates and text styles map onto the target score's. The
// bars, staves and measures read it and record what they made.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "model/score_object.h"
#include "model/score_types.h"

class CMeasure;

struct TPasteOptions {
  static constexpr int kTemplateCount = 256;

  TPasteOptions() {
    for (int i = 0; i < kTemplateCount; ++i) templateMap[static_cast<size_t>(i)] = i;
  }

  // With insert: new bars go before (true) or after the barline at the
  // target index.
  bool beforeBarline = true;
  // New bars are inserted for the copied bars; otherwise the existing bars
  // take the content (and bars are appended past the end only).
  bool insert = false;
  // Copied measures that are hidden are pasted too.
  bool pasteHiddenMeasures = false;
  // With insert, the new bars take the copied bars' own attributes:
  // signatures and clefs, spanners starting there, the bar parameters.
  bool barAttributes = false;
  // Everything of the copied bars: hidden measures and all bar attributes.
  bool pasteEverything = false;
  // With pasteEverything, bars that already exist take the copied bars'
  // parameters too.
  bool existingBarParameters = false;
  // Target measures (or the target range) are cleared first.
  bool replace = false;
  // Filled during a paste when set: the objects the paste made.
  ScoreObjectList* pastedObjects = nullptr;
  // Filled during a paste when set: the text styles the pasted texts use
  // (indexes of the target score).
  std::set<int>* usedTextStyles = nullptr;
  // Copied staff's template index -> the target score's.
  std::array<int32_t, kTemplateCount> templateMap{};
  // Per target template index: how many target staves of it a bar's paste
  // has used so far (non-zero: pasted content uses it); cleared for every
  // pasted bar.
  std::array<int32_t, kTemplateCount> usedTemplates{};
};

// What a chunk's paste is told of the options: clefs, like a measure's
// own signs, come along only when everything is pasted or new bars take the
// copied signatures (and always when no filter is given).
struct TPasteFilter {
  bool insert = false;
  bool barAttributes = false;
  bool pasteEverything = false;

  static TPasteFilter From(const TPasteOptions& options) {
    return {options.insert, options.barAttributes, options.pasteEverything};
  }
  bool AllowsSigns() const { return pasteEverything || (insert && barAttributes); }
};

// During one paste: which object each copied object became, so that what is
// pasted later (spanners, ties, beams) links to the new copies; and which
// target measure took each copied measure's content from which position on.
// Points into the target score; owns nothing it points to.
class CPasteAssociationsMap {
 public:
  // Empties both maps (before every paste).
  void Clear() {
    m_objects.clear();
    m_measures.clear();
    m_events.clear();
  }
  // Records the object made from the copied one. Measures are recorded by
  // AssociateMeasure only; an id already recorded keeps its first object.
  void Associate(ObjectId copied, CScoreObject* pasted) {
    if (!pasted || pasted->GetTag() == tags::kMeasure) return;
    m_objects.emplace(copied, pasted);
  }
  // An event the paste made and deleted again (its voices joined a chord
  // standing where it landed).
  void Forget(ObjectId copied) { m_objects.erase(copied); }
  // Null when nothing was made from that object.
  CScoreObject* Find(ObjectId copied) const {
    auto it = m_objects.find(copied);
    return it == m_objects.end() ? nullptr : it->second;
  }
  // The target measure that receives the copied measure's content from the
  // position on (a copied measure may be spread over target measures); a
  // position already recorded keeps its first measure.
  void AssociateMeasure(ObjectId copiedMeasure, MeasurePos from, CMeasure* target) {
    m_measures[copiedMeasure].emplace(from, target);
  }
  // The target measure recorded for the copied measure under the greatest
  // position not above the given one; null when the measure was not pasted
  // or every recorded position lies above.
  CMeasure* FindAt(ObjectId copiedMeasure, MeasurePos position) const {
    auto it = m_measures.find(copiedMeasure);
    if (it == m_measures.end()) return nullptr;
    auto at = it->second.upper_bound(position);
    return at == it->second.begin() ? nullptr : std::prev(at)->second;
  }
  // Every target measure that received content, each once.
  std::vector<CMeasure*> TargetMeasures() const {
    std::vector<CMeasure*> targets;
    for (const auto& [copied, byPosition] : m_measures)
      for (const auto& [from, target] : byPosition)
        if (target && std::find(targets.begin(), targets.end(), target) == targets.end())
          targets.push_back(target);
    return targets;
  }
  // Every object recorded, by the id of the copied object. An object the
  // paste deleted again (a clef repeating the one in effect) stays listed:
  // compare these pointers with live objects, never follow them.
  const std::map<ObjectId, CScoreObject*>& Objects() const { return m_objects; }

  // A pasted vertical event, by the measure it went into and its new id:
  // once the paste has placed its events (and the bars are spaced), each is
  // looked up again there, so that none is followed after it went.
  struct TPastedEvent {
    CMeasure* measure;
    ObjectId id;
    ObjectId copied;
  };
  void NotePastedEvent(CMeasure* measure, ObjectId id, ObjectId copied) {
    m_events.push_back({measure, id, copied});
  }
  const std::vector<TPastedEvent>& PastedEvents() const { return m_events; }

 private:
  std::map<ObjectId, CScoreObject*> m_objects;
  std::map<ObjectId, std::map<MeasurePos, CMeasure*>> m_measures;
  std::vector<TPastedEvent> m_events;
};
