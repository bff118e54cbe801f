/*
 * Applies and reverts settings held by the score itself. COpScoreParam carries its own Execute and
 * Invert, while the other atoms supply only Read and Store, static functions that move one whole
 * value out of and into the score.
 */
#include "history/score_operations.h"

#include "model/part.h"
#include "model/score.h"

COpScoreParam::COpScoreParam(CScore* score, int index, int value)
    : m_index(index), m_oldValue(score ? score->GetParam(index) : 0), m_newValue(value) {
  SetScore(score);
}

bool COpScoreParam::Execute() {
  CScore* score = GetScore();
  if (!score) return false;
  score->SetParam(m_index, m_newValue);
  return true;
}

// The constructor reads the old value afresh. After a change from 0 to 1 has run, the inverse
// holds 1 as old and 0 as new, so inverting it in turn, once it has run, gives back the change to
// 1.
std::unique_ptr<COperation> COpScoreParam::Invert() {
  return std::make_unique<COpScoreParam>(GetScore(), m_index, m_oldValue);
}

void COpScoreDefaultTempo::Store(CScore& score, const CScore::TDefaultTempo& tempo) {
  score.SetDefaultTempo(tempo.noteValue, tempo.dotted, tempo.perMinute);
}

COpScoreDrumTrack::COpScoreDrumTrack(CScore* score, const CAutoDrumTrackList& plan,
                                     const CPart* part)
    : TScoreSettingAtom(score, {plan, part ? int64_t{part->GetId()} : -1}) {}

TDrumTrackSetting COpScoreDrumTrack::Read(const CScore& score) {
  const CPart* part = score.GetDrumTrackPart();
  return {score.GetDrumTrackPlan(), part ? int64_t{part->GetId()} : -1};
}

// The part is looked up by id at each store, so the setting never holds a pointer to a part that
// may since have been deleted.
void COpScoreDrumTrack::Store(CScore& score, const TDrumTrackSetting& setting) {
  CPart* part =
      setting.partId >= 0 ? score.FindPartById(static_cast<ObjectId>(setting.partId)) : nullptr;
  score.SetDrumTrackPlan(&setting.plan, part);
}

void COpScoreTitleComposer::Store(CScore& score, const std::pair<std::string, std::string>& texts) {
  score.SetTitle(texts.first);
  score.SetComposer(texts.second);
}
