// pdfpages PDF TIFF: turns every page of the PDF into one page of a CCITT
// Group 4 TIFF at 350 dpi through the Ghostscript library. Both paths must
// be absolute, so that neither can pass for an option. The TIFF is written
// to a temporary file beside it and renamed over it only when the
// conversion succeeded: a failure never leaves a partial TIFF under the
// name. Exit status: 0 done, 1 the conversion failed, 2 wrong arguments,
// 3 the TIFF could not be put in place.
#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kExitConversionFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotPlaced = 3;

// Ghostscript reads "%d" and the like in the output name as the page
// number's format; a "%" of the path itself is doubled.
std::string EscapePercent(const std::string& path) {
  std::string escaped;
  for (const char c : path) {
    if (c == '%') escaped += '%';
    escaped += c;
  }
  return escaped;
}

// The library's own result: its quit code counts as success.
int RunGhostscript(std::vector<std::string> arguments) {
  void* instance = nullptr;
  if (const int code = gsapi_new_instance(&instance, nullptr); code < 0) return code;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  const int init = gsapi_init_with_args(instance, static_cast<int>(argv.size()), argv.data());
  const int exit = gsapi_exit(instance);
  gsapi_delete_instance(instance);
  return init == 0 || init == gs_error_Quit ? exit : init;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || argv[1][0] != '/' || argv[2][0] != '/') {
    std::fprintf(stderr, "usage: pdfpages /absolute/file.pdf /absolute/file.tif\n");
    return kExitUsage;
  }
  const std::filesystem::path target = argv[2];
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    std::perror("pdfpages: temporary file");
    return kExitNotPlaced;
  }
  // The TIFF gets the permissions a newly created file has.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);

  const int result = RunGhostscript({"Notevander", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg4", "-r350",
                                     "-sOutputFile=" + EscapePercent(temporary), argv[1]});
  if (result != 0) {
    std::fprintf(stderr, "pdfpages: conversion failed (%d)\n", result);
    std::remove(temporary.c_str());
    return kExitConversionFailed;
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::perror("pdfpages: rename");
    std::remove(temporary.c_str());
    return kExitNotPlaced;
  }
  return 0;
}
