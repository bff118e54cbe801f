#include "imaging/pdf_conversion.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/string_ids.h"
#include "platform/string_table.h"

extern char** environ;

namespace nv {
namespace {

// The program's exit status; -1 when it could not be started or ended by a
// signal.
int RunConversion(const std::filesystem::path& program, const std::string& pdf, const std::string& tiff,
                  const std::function<void()>& poll) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The library's page messages are of no use here.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string programText = program.string();
  std::string pdfText = pdf, tiffText = tiff;
  char* argv[] = {programText.data(), pdfText.data(), tiffText.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, programText.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return -1;
    if (poll) poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool FileExists(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return file.good();
}

bool ConvertPdfToTiff(const std::string& pdfPath, const std::string& tiffPath, const TPdfConversionHooks& hooks) {
  std::error_code error;
  // Absolute paths: a name that starts with "-" cannot pass for an option.
  const std::string pdf = std::filesystem::absolute(pdfPath, error).string();
  const std::string tiff = std::filesystem::absolute(tiffPath, error).string();
  if (FileExists(tiff)) {
    const ExistingTiffChoice choice = hooks.askExisting ? hooks.askExisting(tiff) : ExistingTiffChoice::kConvertAgain;
    if (choice == ExistingTiffChoice::kCancel) return false;
    if (choice == ExistingTiffChoice::kUseFile) return true;
    if (!std::filesystem::remove(tiff, error) || error) {
      if (hooks.report) hooks.report(LoadResString(IDS_PDF_CONVERSION_FAILED));
      return false;
    }
  }
  if (hooks.progress) hooks.progress(true, pdf, tiff);
  const int status = RunConversion(hooks.program, pdf, tiff, hooks.poll);
  if (hooks.progress) hooks.progress(false, pdf, tiff);
  if (status == 0) return true;
  if (hooks.report) hooks.report(LoadResString(IDS_PDF_CONVERSION_FAILED));
  return false;
}

}  // namespace nv
