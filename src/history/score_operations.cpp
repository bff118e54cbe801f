#include "history/score_operations.h"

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

std::unique_ptr<COperation> COpScoreParam::Invert() {
  return std::make_unique<COpScoreParam>(GetScore(), m_index, m_oldValue);
}
