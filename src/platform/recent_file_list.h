#pragma once
// The list of recently opened files, newest first, kept in the profile as
// the values "File1".."FileN" of its section.
#include <cstddef>
#include <string>
#include <vector>

namespace nv {

class CProfileStore;

class CRecentFileList {
 public:
  CRecentFileList(std::string section, size_t maxEntries);

  // Replaces the entries by the stored ones (empty values are skipped).
  void Load(const CProfileStore& store);
  // Writes every slot, empty ones as empty values.
  bool Save(CProfileStore& store) const;

  // Puts the path first; an equal entry moves up, the oldest beyond the
  // size drops out. Empty paths are ignored.
  void Add(const std::string& path);
  // Removes the entry at the index; nothing for an index out of range.
  void Remove(size_t index);

  // Add and remove on the list as the store holds it now, then save: two
  // programs may run at once, and the files one of them opened stay in the
  // list when the other adds its own.
  bool AddAndSave(CProfileStore& store, const std::string& path);
  bool RemoveAndSave(CProfileStore& store, const std::string& path);

  const std::vector<std::string>& GetEntries() const { return m_entries; }
  size_t GetMaxEntries() const { return m_maxEntries; }

 private:
  std::string m_section;
  size_t m_maxEntries;
  std::vector<std::string> m_entries;
};

}  // namespace nv
