#pragma once
// What the score needs of the page layout, which lives in a layer above it:
// the laid-out pages a part owns, and the pass that fills them. The layout
// layer implements both and installs its pass at start-up; until one is
// installed a part has no laid-out pages.
#include <cstdint>
#include <memory>
#include <vector>

class CPart;
class CSystem;

// The pages of one laid-out part (owned by the part, refilled by every pass).
class IPartPages {
 public:
  virtual ~IPartPages() = default;
  virtual int GetPageCount() const = 0;
  // Width left for the bars of the line that holds the bar; 0 when no line
  // holds it.
  virtual int32_t GetContentWidthOfBar(const CSystem* bar) const = 0;
  // The bars of every line, line by line, top of the first page first.
  virtual std::vector<std::vector<CSystem*>> GetLineBars() const = 0;
};

// Changes bar widths while the layout pass breaks a part into lines.
class ILineResizer {
 public:
  virtual ~ILineResizer() = default;
  // The line that holds the bars firstBar..lastBar (indices in the part) is
  // about to be placed with contentWidth left for its bars. True when the
  // resizer changed widths from firstBar on: the pass then breaks the part
  // again from firstBar. It must not answer true for ever.
  virtual bool ResizeLine(int firstBar, int lastBar, int32_t contentWidth) = 0;
};

// The layout pass of a part.
class IPartLayouter {
 public:
  virtual ~IPartLayouter() = default;
  // Breaks the part's bars into lines and pages again; longView puts every
  // bar on one line.
  virtual void LayoutPart(CPart& part, bool longView) = 0;
  // As LayoutPart, offering each line to the resizer before it is placed.
  // The lines before a resized one stay as they are, so a whole part is
  // resized line by line in one pass over its bars.
  virtual void LayoutPartResizingLines(CPart& part, bool longView, ILineResizer& resizer) = 0;
};

namespace nv {
// The pass every part uses; null uninstalls it. Not owned.
void SetPartLayouter(IPartLayouter* layouter);
IPartLayouter* GetPartLayouter();
}  // namespace nv
