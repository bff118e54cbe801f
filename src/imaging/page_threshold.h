#pragma once
// The program's threshold for a gray page that nobody chose a threshold
// for. Where the paper is lit evenly, the automatic threshold of the whole
// page. Where its brightness varies (a photograph lit from one side, a
// copier's dark band), one threshold cannot serve the whole page: the page
// is first divided by the brightness of its paper nearby, so that the
// paper comes out even, and then thresholded as a whole.
#include <cstdint>

#include "imaging/image.h"

namespace nv {

// How far the paper's brightness spreads over the page, in gray levels:
// the spread between the lightest and darkest of the patches' paper (a
// patch's paper being its median), the extreme patches left out.
// 0 for a page that is not gray.
int MeasurePaperSpread(const TImage* gray);
// The spread from which a page is thresholded against its paper nearby.
inline constexpr int kUnevenPaperSpread = 40;

// `target` made the bilevel form of the gray `source` (ink as set bits),
// by the automatic threshold or, on a page of uneven paper, against the
// paper nearby. The image codes of ThresholdToBilevel.
int ThresholdPageToBilevel(TImage* target, const TImage* source);
// The same for a page its caller drops afterwards: on uneven paper the page
// itself is evened out (its pixels change), so that a page read from a
// file is not copied into a second gray page of its size.
int ThresholdDroppedPageToBilevel(TImage* target, TImage* page);

}  // namespace nv
