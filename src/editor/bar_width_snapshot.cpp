/*
 * Measures a part's lines and later stretches their bars to the new line widths. Capture has to
 * run before the operation that changes the layout, and Rescale after it on the same object. They
 * are linked by m_lines, whose bar counts tell Rescale at which bar each old line began.
 */
#include "editor/bar_width_snapshot.h"

#include "model/part.h"
#include "model/part_pages.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "platform/progress.h"

CBarWidthSnapshot::CBarWidthSnapshot(IProgress* progress, CPart& part)
    : m_pProgress(progress), m_part(part), m_pManager(part.GetSystemManager()) {}

void CBarWidthSnapshot::Capture() {
  m_lines.clear();
  m_part.Relayout();
  const IPartPages* pages = m_part.GetLayoutPages();
  if (!pages) return;
  for (const std::vector<CSystem*>& bars : pages->GetLineBars()) {
    TLineRecord& record = m_lines.emplace_back();
    record.lineWidth = bars.empty() ? 0 : pages->GetContentWidthOfBar(bars.front());
    for (const CSystem* bar : bars) record.barWidths.push_back(bar->GetCurrentWidth());
  }
}

int CBarWidthSnapshot::Rescale(COperationManager& manager) {
  if (m_pProgress) m_pProgress->PushRange(static_cast<int>(m_lines.size()));
  size_t b = 0;
  for (const TLineRecord& record : m_lines) {
    if (!m_pManager || b >= static_cast<size_t>(m_pManager->GetSystemCount())) break;
    // Laid out again for each record, because resizing the bars of the previous record can change
    // the line measured here.
    m_part.Relayout();
    const IPartPages* pages = m_part.GetLayoutPages();
    CSystem* first = m_pManager->GetSystem(static_cast<int>(b));
    const int32_t newWidth = pages && first ? pages->GetContentWidthOfBar(first) : 0;
    if (record.lineWidth != 0 && newWidth != 0) {
      // A line that went from 1000 to 1200 gives 1.2, so a bar of 250 becomes 300; fractions are
      // cut off.
      const double ratio = static_cast<double>(newWidth) / record.lineWidth;
      for (size_t k = 0; k < record.barWidths.size(); ++k) {
        CSystem* bar = m_pManager->GetSystem(static_cast<int>(b + k));
        if (!bar) break;
        bar->ResizeUndoable(manager, static_cast<int32_t>(record.barWidths[k] * ratio));
      }
    }
    // Advances for unscaled records too, or the later ones would be applied to the wrong bars.
    b += record.barWidths.size();
    if (m_pProgress) m_pProgress->Step();
  }
  if (m_pProgress) m_pProgress->PopRange();
  return static_cast<int>(m_lines.size());
}
