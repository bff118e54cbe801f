/*
 * Runs the file type registration inside a scratch folder. The fixture points XDG_DATA_HOME and
 * PATH below that folder, so WriteShellAssociation puts its MIME package and desktop entry there,
 * and RefreshDesktopDatabases finds only the tools a test has planted. The fields of the document
 * string decide whether anything is written and what it says. The tests compare the resulting text
 * and watch the changed flag, which reports whether a call altered a file.
 */
#include "app/file_association.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using nv::test::ReadFileText;

// The document string of the score template.
const std::string kVazDocString = "\nVAZ\nVAZ\nVAZ Files (*.vaz)\n.vaz\nvazfile\nVAZ Score Format";

class FileAssociationTest : public nv::test::ScratchDirTest {
 protected:
  // Makes bin but leaves share alone, so a test can tell from its absence that nothing was
  // written.
  FileAssociationTest() : ScratchDirTest("file_association") {
    fs::create_directories(dir_ / "bin");
  }
  fs::path MimeFile() const {
    return dir_ / "share" / "mime" / "packages" / "notevander-vazfile.xml";
  }
  fs::path DesktopFile() const {
    return dir_ / "share" / "applications" / "notevander-vazfile.desktop";
  }

  // Relies on dir_ being set already: the base class is constructed before these members.
  nv::test::ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "share").string()};
  // Only the tools a test puts into its own folder are found.
  nv::test::ScopedEnv path_{"PATH", (dir_ / "bin").string()};
};

TEST_F(FileAssociationTest, WritesTheMimeTypeAndTheDesktopEntry) {
  bool changed = false;
  ASSERT_TRUE(nv::WriteShellAssociation(kVazDocString, "/opt/notevander/bin/notevander",
                                        "/opt/notevander/icons/1.png", &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(ReadFileText(MimeFile()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"application/x-notevander-vaz\">\n"
            "    <comment>VAZ Score Format</comment>\n"
            "    <glob pattern=\"*.vaz\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n");
  EXPECT_EQ(ReadFileText(DesktopFile()),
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
  // The Exec rule puts one backslash before a quote, dollar sign, backtick or backslash, and the
  // string escaping of desktop files then doubles each backslash. So a quote ends up behind two
  // backslashes, and a single backslash becomes four. The percent sign is doubled because a single
  // one starts a field code such as %f.
  ASSERT_TRUE(nv::WriteShellAssociation(kVazDocString, "/home/a b/\"x\"$`\\100%", "", &changed));
  const std::string desktop = ReadFileText(DesktopFile());
  EXPECT_NE(desktop.find("Exec=\"/home/a b/\\\\\"x\\\\\"\\\\$\\\\`\\\\\\\\100%%\" %f\n"),
            std::string::npos)
      << desktop;
  // An empty icon path leaves the key out instead of writing an empty one.
  EXPECT_EQ(desktop.find("Icon="), std::string::npos);
}

TEST_F(FileAssociationTest, DocumentStringFieldsDecideWhatIsRegistered) {
  // Starts as true, so the checks below prove that a refused call resets the flag.
  bool changed = true;
  // No file type id: nothing is registered.
  for (const char* doc : {"\nVAZ\nVAZ\nVAZ Files (*.vaz)\n.vaz", "\nVAZ\nVAZ\nF\n.vaz\n\nName",
                          "\nVAZ\nVAZ\nF\n.vaz\n../x\nName"}) {
    // The three strings lack the id field, leave it empty, or hold a path in it. The id becomes
    // part of both file names, so it must not lead out of their folders.
    EXPECT_FALSE(nv::WriteShellAssociation(doc, "/p", "", &changed)) << doc;
    EXPECT_FALSE(changed);
  }
  EXPECT_FALSE(fs::exists(dir_ / "share"));

  // No type name: the id names the type. No extension: no file pattern.
  ASSERT_TRUE(nv::WriteShellAssociation("\nVAZ\nVAZ\nF\n\nvazfile", "/p", "", &changed));
  const std::string mime = ReadFileText(MimeFile());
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
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // before it is run. Both scripts append to one log, in whichever order they finish.
    std::ofstream(script) << "#!/bin/sh\necho \"" << tool << " $1\" >> '" << log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  // The result counts the tools started, not those that have finished.
  EXPECT_EQ(nv::RefreshDesktopDatabases(), 2);
  // The tools run detached; wait for both to have written (the limit only
  // ends a failing wait: starting two shells may take long on a loaded
  // machine).
  std::string text;
  // Each tool writes one line, so two line ends mean both are done. The limit is 6000 waits of 10
  // ms, about a minute.
  for (int i = 0; i < 6000 && std::count(text.begin(), text.end(), '\n') < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = ReadFileText(log);
  }
  const std::string share = (dir_ / "share").string();
  EXPECT_NE(text.find("update-mime-database " + share + "/mime\n"), std::string::npos) << text;
  EXPECT_NE(text.find("update-desktop-database " + share + "/applications\n"), std::string::npos)
      << text;
}

}  // namespace
