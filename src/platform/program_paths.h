#pragma once
// Where the program finds its shipped data and keeps the user's files.
// Shipped data lives in resources/; user data in the XDG folders, never in the
// program folder.
#include <filesystem>
#include <string>

namespace nv {

// Folder of the running executable.
std::filesystem::path ProgramFolder();
// A file of that name beside the running executable.
std::filesystem::path GetProgramFilePath(const std::string& name);
// Shipped data: $NOTEVANDER_RESOURCES when set, else "resources" next to the
// executable, else the source tree's resources folder.
std::filesystem::path ResourceFolder();
// $XDG_CONFIG_HOME/Notevander (default ~/.config/Notevander).
std::filesystem::path UserConfigFolder();
// $XDG_DATA_HOME/Notevander (default ~/.local/share/Notevander).
std::filesystem::path UserDataFolder();
// $XDG_CACHE_HOME/Notevander (default ~/.cache/Notevander): files the
// program may lose without harm to the user's own, such as autosave copies.
std::filesystem::path UserCacheFolder();
// The temporary folder ($TMPDIR or /tmp).
std::filesystem::path TempFolder();
// The user's folder for sockets and locks of this session: $XDG_RUNTIME_DIR,
// else a folder of the user's own in the temporary folder (made with mode
// 0700 when missing); empty when that folder is not safely the user's.
std::filesystem::path RuntimeFolder();
// The folder "notevander-<user id>" in `parent` (made with mode 0700 when
// missing); empty when it is not safely the user's: not a folder of the
// user's own, or open to others.
std::filesystem::path PrivateFolderIn(const std::filesystem::path& parent);

}  // namespace nv
