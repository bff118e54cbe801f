#pragma once
// Pages of a score drawn as a scanner hands them to recognition: bilevel,
// ink as set bits, at a resolution; optionally turned and worn as a scan
// wears them, with the truth of every symbol drawn on them.
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "truth_file.h"

class CScore;

namespace nv::recogkit {

// Page `page` (from 0) of part `part` (from 0) at `dpi`, a pixel darker than
// middle gray being ink; null (and the reason) for a page that does not
// exist. With `truth`, every symbol drawn is appended to it, numbered as
// page `page` + 1. With `endingLines`, an ending's bracket line runs over
// every bar it spans, as other engravers print it, not only over its
// hooks. With `degrees`, the drawn page is turned as TurnGrayPage turns it
// before the threshold, and the truth with it. Needs a QGuiApplication.
TImagePtr DrawBilevelPage(CScore& score, int part, int page, int dpi,
                          std::vector<TTruthSymbol>* truth = nullptr, std::string* error = nullptr,
                          bool endingLines = false, double degrees = 0);

// The gray page turned by `degrees` about its centre (counter-clockwise
// for a positive angle) as paper lying askew on a scanner's glass: sampled
// smoothly, so edges keep their gray, grown to hold every corner, paper
// white outside. Thresholded afterwards, the page has the steps a scan
// has, not those of a turn of pixels already thresholded.
QImage TurnGrayPage(const QImage& gray, double degrees);

// The bilevel page turned pixel by pixel by `degrees` about its centre
// (counter-clockwise for a positive angle), grown to hold every corner,
// outside white, for pages that have no gray to turn; the boxes of
// the truth's symbols of page number `pageNumber` are turned with it. Null
// when memory runs out.
TImagePtr TurnPage(const TImage* page, double degrees, std::vector<TTruthSymbol>* truth = nullptr,
                   int pageNumber = 0);

// Wear of a scan, as strong as `level` (0 none, up to kMaxDegradeLevel):
// the page blurred and thresholded again at a level the seed picks, which
// thickens or thins the strokes and roughens their edges, then specks of
// dust and thin lines broken in places. The same seed gives the same page.
inline constexpr int kMaxDegradeLevel = 3;
void DegradePage(TImage* page, int level, uint32_t seed);

}  // namespace nv::recogkit
