#pragma once
// Undoable changes of the score's own settings. They address no path: each
// atom acts on the score it was built for, and its Execute never fails.
#include <memory>
#include <string>
#include <utility>

#include "history/score_atom_operation.h"
#include "history/value_atom.h"
#include "model/score.h"

// A score parameter (CScore::GetParam / SetParam); index 0 is the score's
// flag, other indexes change nothing.
class COpScoreParam : public CScoreAtomOperation {
 public:
  // Records the score's current value of `index` as the old value.
  COpScoreParam(CScore* score, int index, int value);

  // Keeps the score the atom was built for.
  void Bind(IScoreDocument* document) override { (void)document; }
  bool Execute() override;
  // Sets the old value back, taking the score's current value as its old one.
  std::unique_ptr<COperation> Invert() override;

  int GetIndex() const { return m_index; }
  int GetOldValue() const { return m_oldValue; }
  int GetNewValue() const { return m_newValue; }

 private:
  int m_index;
  int m_oldValue;
  int m_newValue;
};

// The score settings below follow one pattern: the atom keeps the score it
// was built for, the score's value then as the old value and the new value.
class COpScoreDefaultTempo : public TScoreSettingAtom<COpScoreDefaultTempo, CScore::TDefaultTempo> {
 public:
  COpScoreDefaultTempo(CScore* score, CScore::TDefaultTempo tempo)
      : TScoreSettingAtom(score, tempo) {}
  static CScore::TDefaultTempo Read(const CScore& score) { return score.GetDefaultTempo(); }
  static void Store(CScore& score, const CScore::TDefaultTempo& tempo);
};

// The 25 drum keys of percussion staves.
class COpScoreDrumSet : public TScoreSettingAtom<COpScoreDrumSet, TPercussionMap> {
 public:
  COpScoreDrumSet(CScore* score, const TPercussionMap& map) : TScoreSettingAtom(score, map) {}
  static TPercussionMap Read(const CScore& score) { return score.GetPercussionMap(); }
  static void Store(CScore& score, const TPercussionMap& map) { score.GetPercussionMap() = map; }
};

// The automatic drum-track plan and the id of the part it plays with (-1
// for none); a part that no longer exists counts as none.
struct TDrumTrackSetting {
  CAutoDrumTrackList plan;
  int64_t partId = -1;
  bool operator==(const TDrumTrackSetting&) const = default;
};
class COpScoreDrumTrack : public TScoreSettingAtom<COpScoreDrumTrack, TDrumTrackSetting> {
 public:
  COpScoreDrumTrack(CScore* score, TDrumTrackSetting setting)
      : TScoreSettingAtom(score, std::move(setting)) {}
  COpScoreDrumTrack(CScore* score, const CAutoDrumTrackList& plan, const CPart* part);
  static TDrumTrackSetting Read(const CScore& score);
  static void Store(CScore& score, const TDrumTrackSetting& setting);
};

class COpScoreTextStylesChange
    : public TScoreSettingAtom<COpScoreTextStylesChange, CETextStyleMgr> {
 public:
  COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& styles)
      : TScoreSettingAtom(score, styles) {}
  static CETextStyleMgr Read(const CScore& score) { return score.GetTextStyles(); }
  static void Store(CScore& score, const CETextStyleMgr& styles) { score.GetTextStyles() = styles; }
};

class COpScoreTitleComposer
    : public TScoreSettingAtom<COpScoreTitleComposer, std::pair<std::string, std::string>> {
 public:
  COpScoreTitleComposer(CScore* score, std::pair<std::string, std::string> texts)
      : TScoreSettingAtom(score, std::move(texts)) {}
  COpScoreTitleComposer(CScore* score, std::string title, std::string composer)
      : TScoreSettingAtom(score, {std::move(title), std::move(composer)}) {}
  static std::pair<std::string, std::string> Read(const CScore& score) {
    return {score.GetTitle(), score.GetComposer()};
  }
  static void Store(CScore& score, const std::pair<std::string, std::string>& texts);
};

// The instrument table.
class COpScoreVoicesChange : public TScoreSettingAtom<COpScoreVoicesChange, CInstrumentTemplates> {
 public:
  COpScoreVoicesChange(CScore* score, const CInstrumentTemplates& table)
      : TScoreSettingAtom(score, table) {}
  static CInstrumentTemplates Read(const CScore& score) { return score.GetInstrumentTable(); }
  static void Store(CScore& score, const CInstrumentTemplates& table) {
    score.CopyInstrumentTable(table);
  }
};
