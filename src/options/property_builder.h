#pragma once
// Builds an option set in the order its table is written: a page, its
// groups, each group's items, each item's controls. Items go into the current
// group and the set; controls attach to the item added last.
#include <cstdint>
#include <memory>

#include "options/property_control.h"
#include "options/property_set.h"

class TPropertyBuilder {
 public:
  // Points the builder at a set (null: nothing is built) with every state
  // cleared: no page, no group, no last item, both counters at 0.
  void Begin(TPropertySet* target);
  TPropertySet* GetTarget() const { return m_pTarget; }

  // A new current page under the next page index.
  void AddPage(uint32_t labelId);
  // A new current group under the current page, with the next group index
  // (counted across the whole set). Without a page there is no group.
  void AddGroup(uint32_t labelId, const CRect& rect);
  // Files the item under the current group and into the set; a persistent
  // item first takes its value from the set's settings file. The item becomes
  // the last item. An id already in the set keeps its first item: the new one
  // is dropped and the controls that follow it are dropped with it.
  CPropertyItem* AddItem(std::unique_ptr<CPropertyItem> item, bool persistent);
  // Attaches the control to the last item (nothing without one), with the
  // control id its link mode gives and the current page's index.
  void AddControl(TPropertyControl control, int32_t linkMode);

  TPropertySetPage* GetCurrentPage() const { return m_pPage; }
  TPropertyGroup* GetCurrentGroup() const { return m_pGroup; }
  CPropertyItem* GetLastItem() const { return m_pLastItem; }

 private:
  TPropertySet* m_pTarget = nullptr;
  TPropertySetPage* m_pPage = nullptr;
  int32_t m_pageIndex = -1;
  int32_t m_pageCounter = 0;
  TPropertyGroup* m_pGroup = nullptr;
  int32_t m_groupCounter = 0;
  CPropertyItem* m_pLastItem = nullptr;
};
