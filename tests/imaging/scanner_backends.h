#pragma once
// The scanner library reads its configuration folder once per process and
// keeps it, so every test of a binary shares one folder, named for the
// process (tests of one binary may run side by side), whose dll.conf each
// test writes: "test\n" makes the library's test device the only one.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace nv::test {

inline const std::filesystem::path& ScannerConfigFolder() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::path(NV_TEST_BINARY_DIR) / "sane-config" / std::to_string(::getpid());
    Folder() {
      std::filesystem::create_directories(path);
      setenv("SANE_CONFIG_DIR", path.c_str(), 1);
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

// The test device keeps buffers of its own (one at a cancel, some at a
// feeder's end). Its library, loaded for good before the first scan, stays
// mapped at exit, so the leak check knows them by its name. It lies in the
// backends' folder beside the scanner library.
inline void PinScannerTestBackend() {
  static void* const pinned = [] {
    Dl_info info{};
    void* entry = dlsym(RTLD_DEFAULT, "sane_init");
    if (!entry || !dladdr(entry, &info) || !info.dli_fname) return static_cast<void*>(nullptr);
    const std::filesystem::path library =
        std::filesystem::path(info.dli_fname).parent_path() / "sane" / "libsane-test.so.1";
    return dlopen(library.c_str(), RTLD_NOW);
  }();
  (void)pinned;
}

inline void WriteScannerBackends(const std::string& text) {
  std::ofstream(ScannerConfigFolder() / "dll.conf") << text;
}

}  // namespace nv::test
