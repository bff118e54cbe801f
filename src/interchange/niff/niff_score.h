#pragma once
// The root of a NIFF or FFIN file in memory and the factory of every object
// in it: the RIFX form with LIST "setp" and LIST "data", the page table that
// leads to each page's systems and each system's staves, and the current
// page, system and staff that chunks without a named parent go to.
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "interchange/niff/niff_catalogue.h"
#include "interchange/niff/niff_tables.h"

class finscore : public finlist {
 public:
  struct SystemEntry {
    finlist* system = nullptr;
    std::vector<finlist*> staves;
  };
  struct PageEntry {
    finlist* page = nullptr;
    std::vector<SystemEntry> systems;
  };

  // formType: FourCC("NIFF") or FourCC("FFIN").
  explicit finscore(uint32_t formType);

  finlist* NewList(finlist* parent, uint32_t listType);
  finlist* NewPartsList() { return NewList(m_setup, FourCC("prts")); }
  finlist* NewInfoList() { return NewList(m_setup, FourCC("INFO")); }
  finlist* NewFontsList() { return NewList(m_setup, FourCC("fnts")); }
  finlist* NewGroupList(finlist* parent) { return NewList(parent, FourCC("grup")); }
  finlist* NewPage();
  finlist* NewSystem(int page = -1);
  finlist* NewStaff(int system = -1, int page = -1);

  // A new chunk under the parent, or under the current staff when none is
  // given; the setup chunks always go to LIST "setp". Null when memory ran
  // out (the error flag is set) or there is nowhere to put it.
  template <class T>
  T* NewChunk(finlist* parent = nullptr) {
    if constexpr (kSetupOnly<T>) parent = m_setup;
    if (!parent) parent = CurrentStaff();
    if (!parent) return nullptr;
    try {
      return static_cast<T*>(parent->AddChild(std::make_unique<T>()));
    } catch (const std::bad_alloc&) {
      m_error = true;
      return nullptr;
    }
  }

  template <class T>
  T* NewTag(chunk* owner) {
    if (!owner) return nullptr;
    try {
      auto created = std::make_unique<T>();
      T* raw = created.get();
      return owner->AddTag(std::move(created)) ? raw : nullptr;
    } catch (const std::bad_alloc&) {
      m_error = true;
      return nullptr;
    }
  }

  // The whole file: "RIFX", size, form type, then the tree.
  TNiffBytes WriteFile() const;

  bool HasError() const { return m_error; }
  finlist* Setup() const { return m_setup; }
  finlist* Data() const { return m_data; }
  const std::vector<PageEntry>& Pages() const { return m_pages; }
  int CurrentPage() const { return m_page; }
  int CurrentSystem() const { return m_system; }
  int CurrentStaffIndex() const { return m_staff; }

 private:
  template <class T>
  static constexpr bool kSetupOnly =
      std::is_same_v<T, chk_FFINInfo> || std::is_same_v<T, chk_StringTbl> ||
      std::is_same_v<T, chk_LengthTbl> || std::is_same_v<T, chk_lLengthTbl>;

  finlist* CurrentStaff() const;

  finlist* m_setup = nullptr;
  finlist* m_data = nullptr;
  std::vector<PageEntry> m_pages;
  int m_page = -1;
  int m_system = -1;
  int m_staff = -1;
  bool m_error = false;
};
