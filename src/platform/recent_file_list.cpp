/*
 * Keeps paths newest first, without duplicates and at most m_maxEntries of them, in numbered
 * entries of one section of a CProfileStore. AddAndSave and RemoveAndSave reread the store before
 * changing the list, so that entries another program saved meanwhile are taken up.
 */
#include "platform/recent_file_list.h"

#include <algorithm>

#include "platform/profile_store.h"

namespace nv {
namespace {

std::string EntryName(size_t index) {
  return "File" + std::to_string(index + 1);
}

}  // namespace

CRecentFileList::CRecentFileList(std::string section, size_t maxEntries)
    : m_section(std::move(section)), m_maxEntries(maxEntries) {}

void CRecentFileList::Load(const CProfileStore& store) {
  m_entries.clear();
  for (size_t i = 0; i < m_maxEntries; ++i) {
    std::string path = store.GetProfileString(m_section, EntryName(i), {});
    // Empty and repeated slots close up: "a", "", "a", "b" load as a, b.
    if (!path.empty() && std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end())
      m_entries.push_back(std::move(path));
  }
}

bool CRecentFileList::Save(CProfileStore& store) const {
  bool written = true;
  // Every slot is written, even after one fails. Those beyond the list get an empty string, which
  // wipes what a longer list left there and which Load skips.
  for (size_t i = 0; i < m_maxEntries; ++i)
    written &= store.WriteProfileString(m_section, EntryName(i),
                                        i < m_entries.size() ? m_entries[i] : std::string());
  return written;
}

void CRecentFileList::Add(const std::string& path) {
  if (path.empty() || m_maxEntries == 0) return;
  std::erase(m_entries, path);
  m_entries.insert(m_entries.begin(), path);
  if (m_entries.size() > m_maxEntries) m_entries.resize(m_maxEntries);
}

void CRecentFileList::Remove(size_t index) {
  if (index < m_entries.size()) m_entries.erase(m_entries.begin() + static_cast<long>(index));
}

bool CRecentFileList::AddAndSave(CProfileStore& store, const std::string& path) {
  store.Refresh();
  Load(store);
  Add(path);
  return Save(store);
}

bool CRecentFileList::RemoveAndSave(CProfileStore& store, const std::string& path) {
  store.Refresh();
  Load(store);
  std::erase(m_entries, path);
  return Save(store);
}

}  // namespace nv
