// PDF pages to TIFF through the conversion program: a PDF made here becomes
// a Group 4 TIFF of its pages whatever its name; an existing TIFF can be
// taken as it is; a damaged PDF, a missing program, hostile PostScript and
// documents without end are told with their reason and leave nothing behind,
// neither beside the PDF nor in the temporary folder; a conversion ends when
// it is cancelled, killed, or when the program that started it ends.
#include "imaging/pdf_conversion.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/profile_spec.h"
#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/ui/image_dialogs.h"
#include "imaging/ui/image_doc_ui.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// PostScript that never ends, and one that shows pages without end.
constexpr const char* kEndlessLoop = "%!PS\n{} loop\n";
constexpr const char* kEndlessPages = "%!PS\n{ showpage } loop\n";

// A file of /proc (which tells no size) read whole.
std::string ProcText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pid of the conversion program this process runs, 0 while there is
// none.
pid_t RunningConverter() {
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::istringstream children(ProcText(task.path() / "children"));
    for (pid_t pid = 0; children >> pid;)
      if (ProcText("/proc/" + std::to_string(pid) + "/comm") == "pdfpages\n") return pid;
  }
  return 0;
}

class PdfConversion : public test::ScratchDirTest {
 protected:
  PdfConversion()
      : ScratchDirTest("pdf_conversion"), tmp_(dir_ / "tmp"), tmpEnv_("TMPDIR", tmp_.string()) {
    // The binary's one application object: its widget tests need QApplication.
    test::QtApp<QApplication>();
    fs::create_directories(tmp_);
    hooks_.program = NV_PDFPAGES;
    hooks_.report = [this](const std::string& message) { reports_.push_back(message); };
    hooks_.askExisting = [this](const std::string& tiff) {
      asked_ = tiff;
      return choice_;
    };
  }

  // An A4 PDF of `pages` pages, each with a black bar as high as its number.
  void WritePdf(const fs::path& path, int pages) {
    QPdfWriter writer(QString::fromStdString(path.string()));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
      if (page > 1) writer.newPage();
      painter.fillRect(100, 100, 300, 40 * page, Qt::black);
    }
  }

  void WriteText(const fs::path& path, const std::string& text) {
    ASSERT_TRUE(WriteFileAtomically(path, text.data(), text.size()));
  }

  bool Convert(const std::string& pdf, const std::string& tiff = "out.tif") {
    return ConvertPdfToTiff((dir_ / pdf).string(), (dir_ / tiff).string(), hooks_);
  }

  // The names in a folder (and below it), relative to it.
  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      names.insert(fs::relative(entry.path(), folder).string());
    return names;
  }
  // What is beside the inputs: the test's own folder without its temporary
  // folder.
  std::set<std::string> Beside() const {
    std::set<std::string> names = Names(dir_);
    for (auto it = names.begin(); it != names.end();)
      it = it->starts_with("tmp") ? names.erase(it) : std::next(it);
    return names;
  }

  const fs::path tmp_;
  test::ScopedEnv tmpEnv_;
  TPdfConversionHooks hooks_;
  ExistingTiffChoice choice_ = ExistingTiffChoice::kUseFile;
  std::string asked_;
  std::vector<std::string> reports_;
};

TEST_F(PdfConversion, PagesBecomeAGroup4TiffAt350Dpi) {
  // A folder whose name holds spaces and what Ghostscript would read as a
  // page-number format.
  const fs::path folder = dir_ / "my scans %d 100%";
  fs::create_directories(folder);
  WritePdf(folder / "score.pdf", 2);
  int polls = 0;
  hooks_.poll = [&] { return ++polls > 0; };
  ASSERT_TRUE(
      ConvertPdfToTiff((folder / "score.pdf").string(), (folder / "score.tif").string(), hooks_));
  EXPECT_TRUE(reports_.empty());
  EXPECT_GT(polls, 0);
  int code = 0;
  TShellPtr pages(OpenImageFile(folder / "score.tif", &code));
  ASSERT_TRUE(pages);
  EXPECT_EQ(code, kSaveTiffG4);
  ASSERT_EQ(GetShellCount(pages.get()), 2);
  for (int i = 0; i < 2; ++i) {
    const TImage* page = GetShellImage(pages.get(), i);
    EXPECT_EQ(GetImageBitCount(page), 1);
    EXPECT_NEAR(GetImageWidth(page), 2894, 3);
    EXPECT_NEAR(GetImageHeight(page), 4093, 3);
  }
  EXPECT_EQ(Names(folder), (std::set<std::string>{"score.pdf", "score.tif"}));
  EXPECT_TRUE(Names(tmp_).empty());
  EXPECT_TRUE(asked_.empty());

  // Converted again on request; kept as it is on request.
  choice_ = ExistingTiffChoice::kConvertAgain;
  ASSERT_TRUE(
      ConvertPdfToTiff((folder / "score.pdf").string(), (folder / "score.tif").string(), hooks_));
  EXPECT_EQ(asked_, (folder / "score.tif").string());
  EXPECT_EQ(Names(folder), (std::set<std::string>{"score.pdf", "score.tif"}));
}

// Names that a shell, Ghostscript's syntax or a temporary name made from
// them could trip over.
TEST_F(PdfConversion, AnyNameConverts) {
  WritePdf(dir_ / "plain.pdf", 1);
  const std::string longStem(244, 'n');
  for (const std::string stem : {"|pipe", "bad \xff\xfe bytes", "-dSAFER", "%s %d %%",
                                 "it's \"quoted\" $(x)", longStem.c_str()}) {
    SCOPED_TRACE(stem);
    fs::copy_file(dir_ / "plain.pdf", dir_ / (stem + ".pdf"));
    ASSERT_TRUE(Convert(stem + ".pdf", stem + ".tif")) << (reports_.empty() ? "" : reports_.back());
    int count = 0;
    EXPECT_EQ(CountImageFilePages(dir_ / (stem + ".tif"), &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Beside(), (std::set<std::string>{"plain.pdf", stem + ".pdf", stem + ".tif"}));
    fs::remove(dir_ / (stem + ".pdf"));
    fs::remove(dir_ / (stem + ".tif"));
  }
  EXPECT_TRUE(Names(tmp_).empty());
}

TEST_F(PdfConversion, AnExistingTiffIsUsedWithoutStartingTheProgram) {
  ASSERT_TRUE(WriteFileAtomically(dir_ / "old.tif", "II*\0", 4));
  hooks_.program = dir_ / "no such program";
  EXPECT_TRUE(Convert("old.pdf", "old.tif"));
  EXPECT_TRUE(reports_.empty());
  choice_ = ExistingTiffChoice::kCancel;
  EXPECT_FALSE(Convert("old.pdf", "old.tif"));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PdfConversion, FailuresAreToldWithTheirReasonAndLeaveNothing) {
  WritePdf(dir_ / "good.pdf", 1);
  WriteText(dir_ / "empty.pdf", "");
  // Ghostscript repairs much of a broken PDF; bytes that are no document
  // at all it refuses, a header followed by nothing it can use gives no page.
  WriteText(dir_ / "damaged.pdf", "<< /Type /Catalog ) ] } damaged");
  WriteText(dir_ / "header.pdf", "%PDF-1.4\ngarbage garbage\n");
  ASSERT_EQ(mkfifo((dir_ / "fifo.pdf").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.pdf");
  const std::set<std::string> inputs = Beside();
  struct Case {
    const char* pdf;
    fs::path program;
    std::string reason;
  };
  const fs::path missingProgram = dir_ / "missing" / "pdfpages";
  for (const Case& c : {Case{"empty.pdf", NV_PDFPAGES, "empty.pdf: the file is empty"},
                        Case{"damaged.pdf", NV_PDFPAGES, "Error"},
                        Case{"header.pdf", NV_PDFPAGES, "Ghostscript wrote no page"},
                        Case{"fifo.pdf", NV_PDFPAGES, "fifo.pdf: not a regular file"},
                        Case{"folder.pdf", NV_PDFPAGES, "folder.pdf: not a regular file"},
                        Case{"missing.pdf", NV_PDFPAGES, "missing.pdf: No such file or directory"},
                        Case{"good.pdf", missingProgram,
                             missingProgram.string() + ": No such file or directory"}}) {
    SCOPED_TRACE(c.pdf);
    hooks_.program = c.program;
    reports_.clear();
    EXPECT_FALSE(Convert(c.pdf));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_TRUE(reports_[0].starts_with(LoadResString(IDS_PDF_CONVERSION_FAILED) + "\n"))
        << reports_[0];
    EXPECT_NE(reports_[0].find(c.reason), std::string::npos) << reports_[0];
    EXPECT_EQ(Beside(), inputs);
    EXPECT_TRUE(Names(tmp_).empty());
  }
}

// PostScript in a file named .pdf tries to reach the temporary folder the
// program was given, and to send its pages elsewhere: each is refused, and
// the conversion fails with Ghostscript's reason.
TEST_F(PdfConversion, HostilePostScriptIsConfined) {
  WriteText(tmp_ / "victim.txt", "keep me");
  WriteText(tmp_ / "secret.txt", "secret");
  const std::string tmp = tmp_.string();
  struct Case {
    const char* name;
    std::string postScript;
  };
  const Case cases[] = {
      {"write", "(" + tmp + "/evil.txt) (w) file dup (evil) writestring closefile showpage"},
      {"delete", "(" + tmp + "/victim.txt) deletefile showpage"},
      {"read", "/Helvetica findfont 20 scalefont setfont 100 100 moveto (" + tmp +
                   "/secret.txt) (r) file 100 string readstring pop show showpage"},
      {"move the output",
       "<< /OutputFile (" + tmp +
           "/moved.tif) >> setpagedevice 0 0 moveto 99 99 lineto stroke showpage"},
      {"move the output into its own folder",
       "<< /OutputFile (TMPDIR) getenv pop (/moved.tif) concatstrings >> setpagedevice showpage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir_ / "hostile.pdf", "%!PS\n" + c.postScript + "\n");
    reports_.clear();
    EXPECT_FALSE(Convert("hostile.pdf"));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_GT(reports_[0].size(), LoadResString(IDS_PDF_CONVERSION_FAILED).size() + 1)
        << reports_[0];
    EXPECT_EQ(Beside(), (std::set<std::string>{"hostile.pdf"}));
    EXPECT_EQ(Names(tmp_), (std::set<std::string>{"victim.txt", "secret.txt"}));
    EXPECT_EQ(test::ReadFileText(tmp_ / "victim.txt"), "keep me");
  }
}

TEST_F(PdfConversion, DocumentsWithoutEndStopAtTheTimeLimit) {
  hooks_.timeLimitSeconds = 1;
  for (const char* postScript : {kEndlessLoop, kEndlessPages}) {
    SCOPED_TRACE(postScript);
    WriteText(dir_ / "endless.pdf", postScript);
    reports_.clear();
    EXPECT_FALSE(Convert("endless.pdf"));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0],
              LoadResString(IDS_PDF_CONVERSION_FAILED) + "\n" +
                  FormatPercentArgs(LoadResString(IDS_PDF_CONVERSION_TIMED_OUT), {"1"}));
    EXPECT_EQ(Beside(), (std::set<std::string>{"endless.pdf"}));
    EXPECT_TRUE(Names(tmp_).empty());
  }
}

TEST_F(PdfConversion, ACancelledOrKilledConversionLeavesNothing) {
  WriteText(dir_ / "endless.pdf", kEndlessLoop);
  struct Case {
    const char* name;
    std::function<bool()> poll;
    size_t reports;
  };
  // Killed outright once it runs: it has no chance to remove anything itself.
  auto killIt = [] {
    if (const pid_t pid = RunningConverter()) kill(pid, SIGKILL);
    return true;
  };
  for (const Case& c : {Case{"cancelled", [] { return false; }, 0}, Case{"killed", killIt, 1}}) {
    SCOPED_TRACE(c.name);
    hooks_.poll = c.poll;
    reports_.clear();
    EXPECT_FALSE(Convert("endless.pdf"));
    ASSERT_EQ(reports_.size(), c.reports);
    if (c.reports)
      EXPECT_EQ(reports_[0], LoadResString(IDS_PDF_CONVERSION_FAILED) + "\n" +
                                 LoadResString(IDS_PDF_CONVERSION_ENDED));
    EXPECT_EQ(Beside(), (std::set<std::string>{"endless.pdf"}));
    EXPECT_TRUE(Names(tmp_).empty());
    EXPECT_EQ(RunningConverter(), 0);
  }
}

// A program killed while it converts takes the conversion with it: the
// converter removes its own temporary files and ends.
TEST_F(PdfConversion, TheConversionEndsWithTheProgram) {
  WriteText(dir_ / "endless.pdf", kEndlessLoop);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t program = fork();
  if (program == 0) {
    close(fds[0]);
    bool told = false;
    hooks_.poll = [&] {
      if (const pid_t pid = RunningConverter(); pid && !told)
        told = write(fds[1], &pid, sizeof pid) == sizeof pid;
      return true;
    };
    Convert("endless.pdf");
    _exit(1);
  }
  close(fds[1]);
  pid_t converter = 0;
  ASSERT_EQ(read(fds[0], &converter, sizeof converter), static_cast<ssize_t>(sizeof converter));
  close(fds[0]);
  const int converterEnded = static_cast<int>(syscall(SYS_pidfd_open, converter, 0));
  ASSERT_GE(converterEnded, 0);
  kill(program, SIGKILL);
  ASSERT_EQ(waitpid(program, nullptr, 0), program);
  pollfd ended{converterEnded, POLLIN, 0};
  ASSERT_EQ(poll(&ended, 1, -1), 1);
  close(converterEnded);
  EXPECT_EQ(Beside(), (std::set<std::string>{"endless.pdf"}));
  // Only the killed program's own folder stays, emptied by the converter.
  for (const std::string& name : Names(tmp_)) {
    EXPECT_TRUE(name.starts_with("notevander-pdf.")) << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
  }
}

// The program's windows: the progress window cancels, the time limit comes
// from the settings.
TEST_F(PdfConversion, TheProgressWindowCancelsByItsCloseBoxAndEscape) {
  WriteText(dir_ / "endless.pdf", kEndlessLoop);
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "close box");
    CPDFtoTIFFDlg progress;
    TPdfConversionHooks hooks = CImageDocUi::ConversionHooks(progress);
    hooks.program = NV_PDFPAGES;
    test::MessageCapture messages;
    test::WhenModal<CPDFtoTIFFDlg>([escape](CPDFtoTIFFDlg& window) {
      if (escape) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &key);
      } else {
        window.close();
      }
    });
    EXPECT_FALSE(
        ConvertPdfToTiff((dir_ / "endless.pdf").string(), (dir_ / "endless.tif").string(), hooks));
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(Beside(), (std::set<std::string>{"endless.pdf"}));
    EXPECT_TRUE(Names(tmp_).empty());
  }
}

TEST_F(PdfConversion, TheTimeLimitIsASetting) {
  CPDFtoTIFFDlg progress;
  EXPECT_EQ(CImageDocUi::ConversionHooks(progress).timeLimitSeconds, kDefaultPdfConversionSeconds);
  const int before = GetProfileIntByString(IDS_PROFILE_PDF_CONVERSION_SECONDS);
  ASSERT_TRUE(WriteProfileIntByString(IDS_PROFILE_PDF_CONVERSION_SECONDS, 1));
  TPdfConversionHooks hooks = CImageDocUi::ConversionHooks(progress);
  WriteProfileIntByString(IDS_PROFILE_PDF_CONVERSION_SECONDS, before);
  EXPECT_EQ(hooks.timeLimitSeconds, 1);
  hooks.program = NV_PDFPAGES;
  WriteText(dir_ / "endless.pdf", kEndlessLoop);
  test::MessageCapture messages;
  EXPECT_FALSE(
      ConvertPdfToTiff((dir_ / "endless.pdf").string(), (dir_ / "endless.tif").string(), hooks));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].find(
                FormatPercentArgs(LoadResString(IDS_PDF_CONVERSION_TIMED_OUT), {"1"})),
            std::string::npos);
  EXPECT_EQ(Beside(), (std::set<std::string>{"endless.pdf"}));
}

}  // namespace
}  // namespace nv
