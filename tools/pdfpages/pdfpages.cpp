// pdfpages PDF TIFF: turns every page of the PDF into one page of a CCITT
// Group 4 TIFF at 350 dpi through the Ghostscript library. Both paths must
// be absolute, so that neither can pass for an option.
//
// What a PDF may do is confined: Ghostscript runs with -dSAFER in an empty
// temporary folder of its own (TMPDIR, TEMP and TMP point there; it is made
// inside the inherited temporary folder and removed afterwards), and both
// files reach it as descriptors opened here (/proc/self/fd/N): no character
// of a name is read as Ghostscript syntax, a PDF that is not a regular file
// is refused before anything reads it, and output that PostScript moves to
// another file leaves the named one empty, which fails the conversion.
//
// The TIFF is an unnamed file in the target's folder until the conversion
// succeeded; only then is it linked under a short temporary name and renamed
// over the target: a failure, or the end of the process at any moment, never
// leaves a partial TIFF or a temporary file behind. SIGTERM, SIGINT and
// SIGHUP end a conversion (the private folder goes with it), and so does the
// end of the program that started this one, where it asked for that signal.
//
// Exit status: 0 done; 1 the conversion failed, the reason on stderr; 2 wrong
// arguments; 3 the TIFF could not be put in place.
#include <fcntl.h>
#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kExitConversionFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotPlaced = 3;

// The largest image file the program reads: a longer output (a PDF that
// shows pages without end) is cut off by a write error.
constexpr rlim_t kMaxOutputBytes = rlim_t{512} << 20;
// Ghostscript's messages kept for the reason of a failure.
constexpr size_t kMaxMessageBytes = 64 * 1024;
constexpr size_t kMaxReasonLines = 4;

// What the signal handler removes: the private temporary folder, opened, and
// its path; the output's temporary name while it has one.
int gPrivateFolderFd = -1;
char gPrivateFolder[PATH_MAX] = "";
char gLinkedOutput[PATH_MAX] = "";

// Empties and removes the private folder with system calls alone, so that a
// signal handler may do it. Ghostscript makes plain files there; PostScript
// cannot make folders.
void RemovePrivateFolder() {
  if (gPrivateFolderFd < 0) return;
  // Entries removed while the folder is read may hide others: a few passes.
  for (int pass = 0; pass < 3; ++pass) {
    lseek(gPrivateFolderFd, 0, SEEK_SET);
    alignas(8) char buffer[4096];
    for (long n; (n = syscall(SYS_getdents64, gPrivateFolderFd, buffer, sizeof buffer)) > 0;) {
      for (long at = 0; at < n;) {
        // struct linux_dirent64: inode (8 bytes), offset (8), record length
        // (2), type (1), name.
        uint16_t length = 0;
        std::memcpy(&length, buffer + at + 16, sizeof length);
        const char* name = buffer + at + 19;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
          unlinkat(gPrivateFolderFd, name, 0);
        at += length;
      }
    }
    if (rmdir(gPrivateFolder) == 0 || errno != ENOTEMPTY) break;
  }
  close(gPrivateFolderFd);
  gPrivateFolderFd = -1;
}

void RemoveTemporaries() {
  RemovePrivateFolder();
  if (gLinkedOutput[0]) unlink(gLinkedOutput);
}

void OnEndSignal(int signal) {
  RemoveTemporaries();
  _exit(128 + signal);
}

void InstallEndHandlers() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigfillset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

// An empty folder of this process's own inside the inherited temporary
// folder; Ghostscript is told of it alone.
bool MakePrivateFolder() {
  const char* inherited = std::getenv("TMPDIR");
  std::string pattern =
      std::string(inherited && *inherited ? inherited : "/tmp") + "/pdfpages.XXXXXX";
  if (!mkdtemp(pattern.data()) || pattern.size() >= sizeof gPrivateFolder) return false;
  std::snprintf(gPrivateFolder, sizeof gPrivateFolder, "%s", pattern.c_str());
  gPrivateFolderFd = open(gPrivateFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (gPrivateFolderFd < 0) {
    rmdir(gPrivateFolder);
    return false;
  }
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) setenv(name, gPrivateFolder, 1);
  return true;
}

std::string FdPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Everything Ghostscript says, kept for the reason of a failure; it reads no
// input.
struct TMessages {
  std::string text;
};

int GsInput(void*, char*, int) {
  return 0;
}
int GsOutput(void* handle, const char* text, int length) {
  auto* messages = static_cast<TMessages*>(handle);
  if (messages->text.size() < kMaxMessageBytes)
    messages->text.append(text, std::min<size_t>(static_cast<size_t>(length), kMaxMessageBytes));
  return length;
}

// The library's own result: its quit code counts as success.
int RunGhostscript(std::vector<std::string> arguments, TMessages& messages) {
  void* instance = nullptr;
  if (const int code = gsapi_new_instance(&instance, nullptr); code < 0) return code;
  gsapi_set_stdio_with_handle(instance, GsInput, GsOutput, GsOutput, &messages);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  const int init = gsapi_init_with_args(instance, static_cast<int>(argv.size()), argv.data());
  const int exit = gsapi_exit(instance);
  gsapi_delete_instance(instance);
  return init == 0 || init == gs_error_Quit ? exit : init;
}

// The lines of Ghostscript's messages that name an error, without their
// indentation and stars, each once.
std::vector<std::string> ErrorLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size() && lines.size() < kMaxReasonLines) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.find("Error") == std::string::npos) continue;
    const size_t first = line.find_first_not_of(" \t*");
    if (first == std::string::npos) continue;
    line = line.substr(first);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  }
  return lines;
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "pdfpages: %s\n", reason.c_str());
  RemoveTemporaries();
  return kExitConversionFailed;
}

int FailWithMessages(const std::string& reason, const TMessages& messages) {
  for (const std::string& line : ErrorLines(messages.text))
    std::fprintf(stderr, "pdfpages: %s\n", line.c_str());
  return Fail(reason);
}

// The output file: unnamed in the target's folder where the file system can
// do that, else under a short temporary name there (removed on failure and
// by the end signals). A name made from the target's could be too long.
int OpenOutput(const std::filesystem::path& folder, mode_t mode) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  const std::string pattern = (folder / ".pdfpages.XXXXXX").string();
  if (pattern.size() >= sizeof gLinkedOutput) return -1;
  std::snprintf(gLinkedOutput, sizeof gLinkedOutput, "%s", pattern.c_str());
  const int named = mkostemp(gLinkedOutput, O_CLOEXEC);
  if (named < 0) {
    gLinkedOutput[0] = '\0';
    return -1;
  }
  fchmod(named, mode);
  return named;
}

// Whether the output holds a TIFF: Ghostscript ends well without a page for
// an empty or unreadable document, and PostScript may send the pages to
// another file.
bool HoldsTiff(int fd) {
  struct stat status {};
  unsigned char head[4] = {};
  if (fstat(fd, &status) != 0 || status.st_size < 8 ||
      pread(fd, head, sizeof head, 0) != sizeof head)
    return false;
  return (head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42);
}

// Gives the finished output the target's name: an unnamed file is first
// linked under a short temporary name beside it.
bool PlaceOutput(int fd, const std::filesystem::path& target) {
  if (fsync(fd) != 0) return false;
  if (!gLinkedOutput[0]) {
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100 && !gLinkedOutput[0]; ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, ".pdfpages.%012llx",
                    static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
      const std::string path = (target.parent_path() / name).string();
      if (path.size() >= sizeof gLinkedOutput) return false;
      if (linkat(AT_FDCWD, FdPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        std::snprintf(gLinkedOutput, sizeof gLinkedOutput, "%s", path.c_str());
      else if (errno != EEXIST)
        return false;
    }
    if (!gLinkedOutput[0]) return false;
  }
  if (std::rename(gLinkedOutput, target.c_str()) != 0) return false;
  gLinkedOutput[0] = '\0';
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || argv[1][0] != '/' || argv[2][0] != '/') {
    std::fprintf(stderr, "usage: pdfpages /absolute/file.pdf /absolute/file.tif\n");
    return kExitUsage;
  }
  InstallEndHandlers();
  const std::filesystem::path target = argv[2];

  // Opened without waiting (a FIFO would block), then judged by what it is.
  const int pdf = open(argv[1], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (pdf < 0) return Fail(std::string(argv[1]) + ": " + std::strerror(errno));
  struct stat pdfStatus {};
  if (fstat(pdf, &pdfStatus) != 0 || !S_ISREG(pdfStatus.st_mode))
    return Fail(std::string(argv[1]) + ": not a regular file");
  if (pdfStatus.st_size == 0) return Fail(std::string(argv[1]) + ": the file is empty");
  fcntl(pdf, F_SETFL, fcntl(pdf, F_GETFL) & ~O_NONBLOCK);

  // The TIFF gets the permissions a newly created file has.
  const mode_t mask = umask(0);
  umask(mask);
  const int output = OpenOutput(target.parent_path(), 0666 & ~mask);
  if (output < 0) {
    std::fprintf(stderr, "pdfpages: %s: %s\n", target.parent_path().c_str(), std::strerror(errno));
    return kExitNotPlaced;
  }
  if (!MakePrivateFolder()) return Fail(std::string("temporary folder: ") + std::strerror(errno));

  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{kMaxOutputBytes, kMaxOutputBytes};
  setrlimit(RLIMIT_FSIZE, &limit);

  TMessages messages;
  const int result =
      RunGhostscript({"Notevander", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg4", "-r350",
                      "-sOutputFile=" + FdPath(output), FdPath(pdf)},
                     messages);
  RemovePrivateFolder();
  if (result != 0)
    return FailWithMessages("Ghostscript failed (" + std::to_string(result) + ")", messages);
  if (!HoldsTiff(output)) return FailWithMessages("Ghostscript wrote no page", messages);
  if (!PlaceOutput(output, target)) {
    std::fprintf(stderr, "pdfpages: %s: %s\n", target.c_str(), std::strerror(errno));
    RemoveTemporaries();
    return kExitNotPlaced;
  }
  return 0;
}
