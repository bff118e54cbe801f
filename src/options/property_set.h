#pragma once
// An option set: its items by option id, and the pages and groups of the
// options dialog that shows them. The set owns pages, groups and items; a
// group only lists the items filed under it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "options/property_dialog_hook.h"
#include "options/property_item.h"
#include "platform/geometry.h"

class CVazReader;
class CVazWriter;
class TPropertySet;
struct TPropertySetPage;
namespace nv {
class CProfileStore;
}

struct TPropertyGroup {
  TPropertySetPage* page = nullptr;
  uint32_t labelId = 0;  // caption of the group box
  // Pixels relative to the page origin of the dialog.
  CRect rect;
  // Ascending id, as the dialog lays them out; the set owns them.
  std::map<int32_t, CPropertyItem*> items;
};

struct TPropertySetPage {
  TPropertySet* set = nullptr;
  uint32_t labelId = 0;  // the page's name in the dialog's page list
  // By group index; indexes run across the whole set, not per page.
  std::map<int32_t, std::unique_ptr<TPropertyGroup>> groups;
};

class TPropertySet {
 public:
  using ItemMap = std::map<int32_t, std::unique_ptr<CPropertyItem>>;
  using PageMap = std::map<int32_t, std::unique_ptr<TPropertySetPage>>;

  // Saves go to the given settings file; the program's own when null.
  explicit TPropertySet(nv::CProfileStore* store = nullptr);
  ~TPropertySet();
  TPropertySet(const TPropertySet&) = delete;
  TPropertySet& operator=(const TPropertySet&) = delete;

  const std::string& GetTitle() const { return m_title; }
  void SetTitle(std::string title) { m_title = std::move(title); }

  const PageMap& GetPages() const { return m_pages; }
  const ItemMap& GetItems() const { return m_items; }
  CPropertyItem* FindItem(int32_t id) const;

  // A new page under the index (an existing one is kept and answered).
  TPropertySetPage* AddPage(int32_t index, uint32_t labelId);
  // Takes the item unless its id is already present; then the first item
  // stays, the new one is dropped and the answer is null.
  CPropertyItem* AddItem(std::unique_ptr<CPropertyItem> item);

  // Exchange on every item in ascending id.
  void ExchangeAll(bool apply);
  void SaveAllToProfile() const;
  void ResetAllEditsToDefault();

  // Prepares every edit copy from its value and runs the options dialog on
  // the set; IDOK or IDCANCEL (also when no dialog is installed).
  int RunDialog(const nv::PropertyCommandTarget& target = {});

  // The stream form: per item its id and body in ascending id, then an int32 0.
  void ReadVaz(CVazReader& reader);
  void WriteVaz(CVazWriter& writer) const;

  nv::CProfileStore& GetProfileStore() const;
  void SetProfileStore(nv::CProfileStore* store) { m_pStore = store; }

 private:
  std::string m_title;
  PageMap m_pages;
  ItemMap m_items;
  nv::CProfileStore* m_pStore;
};
