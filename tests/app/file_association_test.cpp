#include "app/file_association.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/file_io.h"

namespace {
namespace fs = std::filesystem;

// The document string of the score template.
const std::string kVazDocString = "\nVAZ\nVAZ\nVAZ Files (*.vaz)\n.vaz\nvazfile\nVAZ Score Format";

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string ReadText(const fs::path& file) {
  std::vector<uint8_t> bytes;
  if (!nv::ReadWholeFile(file, bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

class FileAssociationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(NV_TEST_BINARY_DIR) / "file_association" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    data_.emplace("XDG_DATA_HOME", (dir_ / "share").string());
    // Only the tools a test puts into its own folder are found.
    path_.emplace("PATH", (dir_ / "bin").string());
  }
  void TearDown() override {
    path_.reset();
    data_.reset();
    fs::remove_all(dir_);
  }
  fs::path MimeFile() const {
    return dir_ / "share" / "mime" / "packages" / "notevander-vazfile.xml";
  }
  fs::path DesktopFile() const {
    return dir_ / "share" / "applications" / "notevander-vazfile.desktop";
  }

  fs::path dir_;
  std::optional<ScopedEnv> data_, path_;
};

TEST_F(FileAssociationTest, WritesTheMimeTypeAndTheDesktopEntry) {
  bool changed = false;
  ASSERT_TRUE(nv::WriteShellAssociation(kVazDocString, "/opt/notevander/bin/notevander",
                                        "/opt/notevander/icons/1.png", &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(ReadText(MimeFile()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"application/x-notevander-vaz\">\n"
            "    <comment>VAZ Score Format</comment>\n"
            "    <glob pattern=\"*.vaz\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n");
  EXPECT_EQ(ReadText(DesktopFile()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Notevander\n"
            "Comment=VAZ Score Format\n"
            "Exec=\"/opt/notevander/bin/notevander\" %f\n"
            "Icon=/opt/notevander/icons/1.png\n"
            "MimeType=application/x-notevander-vaz;\n"
            "NoDisplay=true\n"
            "Terminal=false\n");

  // Registering again at the next start changes nothing.
  ASSERT_TRUE(nv::WriteShellAssociation(kVazDocString, "/opt/notevander/bin/notevander",
                                        "/opt/notevander/icons/1.png", &changed));
  EXPECT_FALSE(changed);
}

TEST_F(FileAssociationTest, ProgramPathIsQuotedForTheExecKey) {
  bool changed = false;
  ASSERT_TRUE(nv::WriteShellAssociation(kVazDocString, "/home/a b/\"x\"$`\\100%", "", &changed));
  const std::string desktop = ReadText(DesktopFile());
  EXPECT_NE(desktop.find("Exec=\"/home/a b/\\\\\"x\\\\\"\\\\$\\\\`\\\\\\\\100%%\" %f\n"),
            std::string::npos)
      << desktop;
  EXPECT_EQ(desktop.find("Icon="), std::string::npos);
}

TEST_F(FileAssociationTest, DocumentStringFieldsDecideWhatIsRegistered) {
  bool changed = true;
  // No file type id: nothing is registered.
  for (const char* doc : {"\nVAZ\nVAZ\nVAZ Files (*.vaz)\n.vaz", "\nVAZ\nVAZ\nF\n.vaz\n\nName",
                          "\nVAZ\nVAZ\nF\n.vaz\n../x\nName"}) {
    EXPECT_FALSE(nv::WriteShellAssociation(doc, "/p", "", &changed)) << doc;
    EXPECT_FALSE(changed);
  }
  EXPECT_FALSE(fs::exists(dir_ / "share"));

  // No type name: the id names the type. No extension: no file pattern.
  ASSERT_TRUE(nv::WriteShellAssociation("\nVAZ\nVAZ\nF\n\nvazfile", "/p", "", &changed));
  const std::string mime = ReadText(MimeFile());
  EXPECT_NE(mime.find("<comment>vazfile</comment>"), std::string::npos) << mime;
  EXPECT_EQ(mime.find("<glob"), std::string::npos) << mime;
  EXPECT_TRUE(fs::exists(DesktopFile()));
}

TEST_F(FileAssociationTest, MissingDesktopToolsAreNotAFailure) {
  EXPECT_EQ(nv::RefreshDesktopDatabases(), 0);
}

TEST_F(FileAssociationTest, DesktopToolsFoundOnPathAreStarted) {
  const fs::path log = dir_ / "tool.log";
  for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
    const fs::path script = dir_ / "bin" / tool;
    std::ofstream(script) << "#!/bin/sh\necho \"" << tool << " $1\" >> '" << log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  EXPECT_EQ(nv::RefreshDesktopDatabases(), 2);
  // The tools run detached; wait for both to have written.
  std::string text;
  for (int i = 0; i < 500 && std::count(text.begin(), text.end(), '\n') < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = ReadText(log);
  }
  const std::string share = (dir_ / "share").string();
  EXPECT_NE(text.find("update-mime-database " + share + "/mime\n"), std::string::npos) << text;
  EXPECT_NE(text.find("update-desktop-database " + share + "/applications\n"), std::string::npos)
      << text;
}

}  // namespace
