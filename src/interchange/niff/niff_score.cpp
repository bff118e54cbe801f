/*
 * Grows the RIFX tree one LIST at a time and keeps beside it a table of plain pointers to the
 * page, system and staff lists, which the tree itself owns. NewPage, NewSystem and NewStaff each
 * add to both and make the new list the current one, clearing the levels below it, so a staff
 * needs a system and a system needs a page. Running out of memory gives null and sets the error
 * flag for good; an index out of range gives null alone.
 */
#include "interchange/niff/niff_score.h"

finscore::finscore(uint32_t formType) : finlist(formType, FourCC("RIFX")) {
  m_setup = NewList(this, FourCC("setp"));
  m_data = NewList(this, FourCC("data"));
}

finlist* finscore::NewList(finlist* parent, uint32_t listType) {
  if (!parent) return nullptr;
  try {
    return static_cast<finlist*>(parent->AddChild(std::make_unique<finlist>(listType)));
  } catch (const std::bad_alloc&) {
    m_error = true;
    return nullptr;
  }
}

finlist* finscore::NewPage() {
  try {
    // Room in the table comes first, so the push_back below cannot throw and leave a page in the
    // tree that the table does not know.
    m_pages.reserve(m_pages.size() + 1);
  } catch (const std::bad_alloc&) {
    m_error = true;
    return nullptr;
  }
  finlist* page = NewList(m_data, FourCC("page"));
  if (!page) return nullptr;
  m_pages.push_back(PageEntry{page, {}});
  m_page = int(m_pages.size()) - 1;
  m_system = m_staff = -1;
  return page;
}

finlist* finscore::NewSystem(int page) {
  if (page < 0) page = m_page;
  if (page < 0 || page >= int(m_pages.size())) return nullptr;
  PageEntry& entry = m_pages[size_t(page)];
  try {
    entry.systems.reserve(entry.systems.size() + 1);
  } catch (const std::bad_alloc&) {
    m_error = true;
    return nullptr;
  }
  finlist* system = NewList(entry.page, FourCC("syst"));
  if (!system) return nullptr;
  entry.systems.push_back(SystemEntry{system, {}});
  m_page = page;
  m_system = int(entry.systems.size()) - 1;
  m_staff = -1;
  return system;
}

finlist* finscore::NewStaff(int system, int page) {
  if (page < 0) page = m_page;
  if (page < 0 || page >= int(m_pages.size())) return nullptr;
  PageEntry& pageEntry = m_pages[size_t(page)];
  // The current system counts on the current page only: while page 1 is current, NewStaff(-1, 0)
  // gives null.
  if (system < 0) system = page == m_page ? m_system : -1;
  if (system < 0 || system >= int(pageEntry.systems.size())) return nullptr;
  SystemEntry& entry = pageEntry.systems[size_t(system)];
  try {
    entry.staves.reserve(entry.staves.size() + 1);
  } catch (const std::bad_alloc&) {
    m_error = true;
    return nullptr;
  }
  finlist* staff = NewList(entry.system, FourCC("staf"));
  if (!staff) return nullptr;
  entry.staves.push_back(staff);
  m_page = page;
  m_system = system;
  m_staff = int(entry.staves.size()) - 1;
  return staff;
}

finlist* finscore::CurrentStaff() const {
  if (m_page < 0 || m_system < 0 || m_staff < 0) return nullptr;
  return m_pages[size_t(m_page)].systems[size_t(m_system)].staves[size_t(m_staff)];
}

TNiffBytes finscore::WriteFile() const {
  TNiffBytes out;
  out.reserve(GetTotalSize());
  Write(out);
  return out;
}
