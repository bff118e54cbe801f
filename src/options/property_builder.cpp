/*
 * Builds the page, group, item and control tree of a set from a flat run of calls, each working on
 * the cursor the earlier ones left. Begin must come first, since without a target nothing is
 * built. A new page clears the current group, but an item needs only the target and may stay
 * without a group. The last item survives AddPage and AddGroup, so a control added straight after
 * them still joins the earlier item, under the new page's index.
 */
#include "options/property_builder.h"

void TPropertyBuilder::Begin(TPropertySet* target) {
  *this = TPropertyBuilder{};
  m_pTarget = target;
}

void TPropertyBuilder::AddPage(uint32_t labelId) {
  m_pPage = nullptr;
  m_pageIndex = -1;
  m_pGroup = nullptr;
  if (!m_pTarget) return;
  m_pageIndex = m_pageCounter++;
  m_pPage = m_pTarget->AddPage(m_pageIndex, labelId);
}

void TPropertyBuilder::AddGroup(uint32_t labelId, const CRect& rect) {
  m_pGroup = nullptr;
  if (!m_pPage) return;
  auto group = std::make_unique<TPropertyGroup>();
  group->page = m_pPage;
  group->labelId = labelId;
  group->rect = rect;
  m_pGroup = group.get();
  // The raw pointer was taken above because group is empty after this move.
  m_pPage->groups[m_groupCounter++] = std::move(group);
}

CPropertyItem* TPropertyBuilder::AddItem(std::unique_ptr<CPropertyItem> item, bool persistent) {
  m_pLastItem = nullptr;
  if (!m_pTarget) return nullptr;
  // Must precede the move into the set, which leaves item empty.
  if (persistent) item->LoadFromProfile(m_pTarget->GetProfileStore());
  item->SetGroup(m_pGroup);
  CPropertyItem* kept = m_pTarget->AddItem(std::move(item));
  if (!kept) return nullptr;
  if (m_pGroup) m_pGroup->items.emplace(kept->GetId(), kept);
  m_pLastItem = kept;
  return kept;
}

void TPropertyBuilder::AddControl(TPropertyControl control, int32_t linkMode) {
  if (!m_pLastItem) return;
  const bool radio = control.kind == nv::PropertyControlKind::kRadioButton;
  const int32_t itemId = m_pLastItem->GetId();
  if (linkMode == nv::kLinkEdit) {
    // Item id 0x100 with radio value 2 gives control id 0x102, so the buttons of one item differ
    // by their values.
    control.controlId = radio ? itemId + control.radioValue : itemId;
    m_pLastItem->SetEditKind(static_cast<int32_t>(control.kind));
  } else if (linkMode == nv::kLinkDisplay) {
    control.controlId = radio ? nv::kUnboundControlId : itemId + nv::kDisplayIdOffset;
  } else {
    control.controlId =
        control.kind == nv::PropertyControlKind::kStatic ? 0 : nv::kUnboundControlId;
  }
  control.pageIndex = m_pageIndex;
  m_pLastItem->AddControl(std::move(control));
}
