#pragma once
// System libraries the program can use at run time: whether one is
// installed, and one loaded for a while to call its entries.
#include <string>

namespace nv {

// True when the dynamic loader finds and loads the library by that name.
bool IsSharedLibraryAvailable(const std::string& name);

// A library loaded by bare name from the loader's own search path; it is
// unloaded when the object goes.
class CSharedLibrary {
 public:
  explicit CSharedLibrary(const std::string& name);
  ~CSharedLibrary();
  CSharedLibrary(const CSharedLibrary&) = delete;
  CSharedLibrary& operator=(const CSharedLibrary&) = delete;

  bool IsLoaded() const { return m_handle != nullptr; }
  // The address of an entry; null when the library or the entry is missing.
  void* FindEntry(const std::string& entry) const;

 private:
  void* m_handle = nullptr;
};

}  // namespace nv
