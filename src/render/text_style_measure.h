#pragma once
// Measures text blocks for layout in the fonts of the score's text styles
// at 100 %, on a device context; and the score's text preparation run with
// such a measure (before a relayout that must see texts that changed).
#include <vector>

#include "notation/text_measure.h"

class CDC;
class CETextStyleMgr;
class CScore;
class CSystem;

class CTextStyleMeasure : public ITextMeasure {
 public:
  CTextStyleMeasure(CDC& dc, const CETextStyleMgr& styles) : m_dc(dc), m_styles(styles) {}
  CSize MeasureBlock(const TTextBlock& block) const override;

 private:
  CDC& m_dc;
  const CETextStyleMgr& m_styles;
};

// A block measured as the layout measures it, on a measuring context of
// its own: for writers that lay texts out without a view.
CSize MeasureTextBlock(const CETextStyleMgr& styles, const TTextBlock& block);

// Every text and syllable of the score measured on a measuring context of
// its own (fonts measure as the window draws them).
void PrepareScoreLayout(CScore& score);
// The same for the texts and syllables of some bars of the score.
void PrepareBarsLayout(CScore& score, const std::vector<CSystem*>& bars);
