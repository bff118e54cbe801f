/*
 * Pairs the pages of a score's parts with pages of image files through a modal dialog filled from
 * the score. Each row carries its part and page index, and after OK those two numbers lead back to
 * the part to write. Changed rows mark the document modified. An unsplit window is then split if
 * the score has an image, and the views are told last.
 */
#include "app/ui/associate_images_command.h"

#include <algorithm>

#include "app/notevander4_doc.h"
#include "app/ui/child_frame.h"
#include "app/ui/score_view.h"
#include "model/part.h"
#include "model/score.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "recognition/control/ui/associate_dlg.h"
#include "render/page_breaking.h"

namespace {

// Image slots may outnumber laid-out pages, so the larger count wins: 3 laid-out pages and 5 slots
// give 5 rows.
int LayoutPageCount(const CPart& part) {
  const int laidOut = part.GetLayoutPages() ? part.GetLayoutPages()->GetPageCount() : 0;
  return std::max(laidOut, static_cast<int>(part.GetPageImages().GetSlotCount()));
}

bool HasAnyAssociation(const CScore& score) {
  for (const CPart* part : score.GetParts())
    for (size_t slot = 0; slot < part->GetPageImages().GetSlotCount(); ++slot)
      if (part->GetPageImages().Get(slot)) return true;
  return false;
}

}  // namespace

bool RunAssociateImagesCommand(CNotevander4View& view) {
  CNotevander4Doc& document = view.GetDocument();
  CScore* score = view.GetScore();
  IPropertiesOwner* settings = GetProgramOptions();
  if (!score || !settings) return false;
  CAssociateDlg dialog(*settings, &view);
  const std::vector<CPart*>& parts = score->GetParts();
  dialog.m_partCount = static_cast<int>(parts.size());
  for (size_t p = 0; p < parts.size(); ++p)
    for (int page = 0; page < LayoutPageCount(*parts[p]); ++page) {
      const CPartPageImage* image = parts[p]->GetPageImages().Get(static_cast<size_t>(page));
      const std::string name = image ? image->GetFileName() : std::string();
      // The score counts file pages from 0 and the dialog from 1, which leaves 0 to mean no image.
      const int32_t inFile = image ? image->GetPageIndex() + 1 : 0;
      // An association whose file is not at hand still shows its name.
      const int32_t pages = image ? std::max(1, image->GetPageCount()) : 0;
      dialog.m_scorePages.AddItem(name, inFile, pages, static_cast<int32_t>(p), page);
    }
  if (dialog.DoModal() != IDOK) return false;
  // Only what the user changed is written.
  for (int i = 0; i < dialog.m_scorePages.GetCount(); ++i) {
    const CImgItem& now = *dialog.m_scorePages.GetAt(i);
    CPart& part = *parts[static_cast<size_t>(now.partIndex)];
    const CPartPageImage* was = part.GetPageImages().Get(static_cast<size_t>(now.pageIndex));
    // A row whose page count is 0 has no file and is skipped. Stored index 2 was shown as 3, so 2
    // + 1 == 3 counts as unchanged.
    if (now.pageCount < 1 ||
        (was && was->GetFileName() == now.fileName && was->GetPageIndex() + 1 == now.page))
      continue;
    part.SetPageImage(static_cast<size_t>(now.pageIndex), now.fileName, now.page, std::string());
    document.SetModifiedFlag(true);
  }
  QWidget* parent = view.parentWidget();
  while (parent && !dynamic_cast<CEMFFrame*>(parent)) parent = parent->parentWidget();
  // Casting a null parent gives null, so a view outside such a frame is not split.
  if (auto* frame = dynamic_cast<CEMFFrame*>(parent);
      frame && frame->GetRowCount() == 1 && HasAnyAssociation(*score))
    frame->SplitRow(frame->height() / 2);
  document.UpdateAllViews(nullptr, kHintPageImagesChanged, nullptr);
  return true;
}
