/*
 * Sizes text blocks for layout by building a font at scale 100 for each one. Width is the widest
 * line's extent, height the sum of line heights. The free functions create their own context,
 * which must outlive the measure since it holds only references.
 */
#include "render/text_style_measure.h"

#include "model/score.h"
#include "model/system.h"
#include "model/text_style_mgr.h"
#include "notation/text_chunk.h"
#include "platform/draw/dc.h"
#include "render/text_style_font.h"

CSize CTextStyleMeasure::MeasureBlock(const TTextBlock& block) const {
  // Tested up front because the font's constructor throws for a style outside the table.
  if (block.style < 0 || block.style >= m_styles.GetSize()) return {0, 0};
  CTextStyleFont font(&m_dc, block, m_styles, 100.0, false);
  return {font.GetMaxLineExtent(), font.GetBlockHeight()};
}

CSize MeasureTextBlock(const CETextStyleMgr& styles, const TTextBlock& block) {
  CDC dc(static_cast<QImage*>(nullptr));
  return CTextStyleMeasure(dc, styles).MeasureBlock(block);
}

void PrepareScoreLayout(CScore& score) {
  // Fonts measure the same without a surface to draw on.
  CDC dc(static_cast<QImage*>(nullptr));
  score.PrepareLayout(CTextStyleMeasure(dc, score.GetTextStyles()));
}

void PrepareBarsLayout(CScore& score, const std::vector<CSystem*>& bars) {
  CDC dc(static_cast<QImage*>(nullptr));
  const CTextStyleMeasure measure(dc, score.GetTextStyles());
  for (CSystem* bar : bars)
    if (bar) bar->LayoutTexts(measure);
}
