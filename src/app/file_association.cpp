/*
 * Registers a file type with the Linux desktop by writing two generated files, a MIME package and
 * a desktop entry, below the user's data folder. RegisterVazShellAssociation finds the running
 * program and its icon, and WriteShellAssociation turns the document string into both texts,
 * checking or escaping the values it puts in. A flag set by a real write travels back up, so the
 * databases are refreshed only after a change, and a repeated run with the same input writes
 * nothing.
 */
#include "app/file_association.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cctype>
#include <vector>

#include "app/resource_ids.h"
#include "platform/file_io.h"
#include "platform/program_paths.h"
#include "platform/string_table.h"

namespace {
namespace fs = std::filesystem;

// Fields of a document string.
constexpr size_t kFieldExtension = 4;
constexpr size_t kFieldTypeId = 5;
constexpr size_t kFieldTypeName = 6;

// Empty fields are kept, because fields are addressed by position: "a\n\nb" gives "a", "" and "b".
// Empty text gives one empty field.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    fields.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

std::string Field(const std::vector<std::string>& fields, size_t index) {
  return index < fields.size() ? fields[index] : std::string();
}

// The type id names the registered files, so it must be a plain file name.
bool IsPlainName(const std::string& text) {
  // "." and ".." pass the character test below, so they are refused by name. A slash fails that
  // test, which keeps the id inside the target folders.
  if (text.empty() || text == "." || text == "..") return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
      return false;
  return true;
}

// A line break in a value would end its line in the desktop entry and begin another key, so such
// text is refused, not escaped. UTF-8 bytes from 0x80 up pass thanks to the unsigned comparison.
bool HasControlChars(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A desktop-entry string value: backslashes doubled.
std::string DesktopString(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The program as the first, quoted argument of an Exec key. The quoting rule
// escapes ", `, $ and \ with a backslash, and the string rule then doubles
// every backslash; a literal % is written %%.
std::string ExecProgram(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    // The backslash of the quoting rule, already doubled for the string rule: a$b becomes a\\$b.
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    // Three here and the character itself below make four: the quoting rule turns one backslash
    // into two, the string rule two into four.
    if (c == '\\') out += "\\\\\\";
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// Writes the file only when its content differs.
bool WriteIfChanged(const fs::path& file, const std::string& content, bool* changed) {
  std::vector<uint8_t> old;
  // An unchanged file leaves `changed` as it was, so several calls can share one flag.
  if (nv::ReadWholeFile(file, old) && std::string(old.begin(), old.end()) == content) return true;
  std::error_code ec;
  // The error is not looked at here: without the folder the write below fails and reports it.
  fs::create_directories(file.parent_path(), ec);
  if (!nv::WriteFileAtomically(file, content.data(), content.size())) return false;
  if (changed) *changed = true;
  return true;
}

}  // namespace

namespace nv {

fs::path DataHomeFolder() {
  return UserDataFolder().parent_path();
}

bool WriteShellAssociation(const std::string& documentString, const fs::path& program,
                           const fs::path& icon, bool* changed) {
  if (changed) *changed = false;
  const std::vector<std::string> fields = SplitFields(documentString);
  const std::string typeId = Field(fields, kFieldTypeId);
  if (!IsPlainName(typeId)) return false;
  std::string typeName = Field(fields, kFieldTypeName);
  if (typeName.empty()) typeName = typeId;
  const std::string extension = Field(fields, kFieldExtension);
  const std::string programPath = program.string();
  const std::string iconPath = icon.string();
  if (HasControlChars(typeName) || HasControlChars(extension) || HasControlChars(programPath) ||
      HasControlChars(iconPath))
    return false;

  // The type, named by the type name, and its file name pattern when the
  // document string gives an extension.
  std::string mime =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
      std::string(kVazMimeType) + "\">\n    <comment>" + XmlEscape(typeName) + "</comment>\n";
  if (!extension.empty()) mime += "    <glob pattern=\"*" + XmlEscape(extension) + "\"/>\n";
  mime += "  </mime-type>\n</mime-info>\n";

  // The open command and the icon. The entry is kept out of the menus: it
  // only offers the program for these files.
  std::string appName = LoadResString(IDR_MAINFRAME);
  if (appName.empty() || HasControlChars(appName)) appName = "Notevander";
  std::string desktop = "[Desktop Entry]\nType=Application\nName=" + DesktopString(appName) +
                        "\nComment=" + DesktopString(typeName) +
                        "\nExec=" + ExecProgram(programPath) + " %f\n";
  if (!iconPath.empty()) desktop += "Icon=" + DesktopString(iconPath) + "\n";
  desktop += "MimeType=" + std::string(kVazMimeType) + ";\nNoDisplay=true\nTerminal=false\n";

  const fs::path home = DataHomeFolder();
  const std::string base = "notevander-" + typeId;
  // The package comes first, and its failure keeps the entry from being written. If only the entry
  // fails, the result is false while `changed` may be true.
  return WriteIfChanged(home / "mime" / "packages" / (base + ".xml"), mime, changed) &&
         WriteIfChanged(home / "applications" / (base + ".desktop"), desktop, changed);
}

int RefreshDesktopDatabases() {
  const fs::path home = DataHomeFolder();
  const std::pair<const char*, fs::path> tools[] = {
      {"update-mime-database", home / "mime"},
      {"update-desktop-database", home / "applications"},
  };
  int started = 0;
  for (const auto& [tool, folder] : tools) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty()) continue;
    // The folder travels as one argument of its own, so spaces in it need no quoting.
    if (QProcess::startDetached(program, {QString::fromStdString(folder.string())})) ++started;
  }
  return started;
}

}  // namespace nv

bool RegisterVazShellAssociation(uint32_t documentStringId, int iconIndex) {
  std::error_code ec;
  // On Linux this link names the running executable, so the entry starts this very program
  // wherever it is installed.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  fs::path icon = nv::ResourceFolder() / "icons" / (std::to_string(iconIndex) + ".png");
  // Without the image the path is cleared and the entry gets no Icon line. Otherwise it is made
  // absolute, since the desktop does not share this program's working directory.
  if (!fs::is_regular_file(icon, ec))
    icon.clear();
  else
    icon = fs::absolute(icon, ec);
  bool changed = false;
  const bool written =
      nv::WriteShellAssociation(nv::LoadResString(documentStringId), program, icon, &changed);
  // Tested apart from `written`, as the first file can be new although the second failed.
  if (changed) nv::RefreshDesktopDatabases();
  return written;
}
