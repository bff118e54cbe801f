#pragma once
// Registers the score file type with the desktop, the freedesktop way: a
// shared-mime-info package under $XDG_DATA_HOME/mime/packages and a desktop
// entry under $XDG_DATA_HOME/applications that opens such files with this
// program. Start-up registers every time; failures are silent to the user.
#include <cstdint>
#include <filesystem>
#include <string>

inline constexpr const char* kVazMimeType = "application/x-notevander-vaz";

// Registers the type described by a document string ("\n"-separated fields:
// 4 extension ".vaz", 5 file type id "vazfile", 6 file type name "VAZ Score
// Format", the id when missing) with this executable and the icon
// resources/icons/<iconIndex>.png when it is shipped. Nothing is registered
// when field 5 is missing or empty. When a file changed, the desktop's
// databases are refreshed with update-mime-database and
// update-desktop-database if they are on PATH. False when nothing or not
// everything was registered.
bool RegisterVazShellAssociation(uint32_t documentStringId, int iconIndex);

namespace nv {

// $XDG_DATA_HOME (default ~/.local/share).
std::filesystem::path DataHomeFolder();

// Writes the MIME package and the desktop entry for the document string under
// DataHomeFolder(), each only when its content differs; `changed` tells
// whether a file was written. Stops at the first failure.
bool WriteShellAssociation(const std::string& documentString, const std::filesystem::path& program,
                           const std::filesystem::path& icon, bool* changed);

// Starts update-mime-database and update-desktop-database on the user's
// folders when they are found on PATH, without a shell and without waiting.
// Answers how many were started.
int RefreshDesktopDatabases();

}  // namespace nv
