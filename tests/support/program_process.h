#pragma once
// The real program started by a test: offscreen, with its settings (c),
// data (d), cache (k) and session (r) folders in the test's own folder, so
// that it never meets the user's settings or a program the user runs, and
// with the music font there, so that no warning waits for an answer. Its
// settings are a user's who turned off the task window at start and the
// notices about MIDI devices, so that no window waits for an answer before
// a test's own steps. The names are short: the session folder holds a
// socket, whose path must fit in about a hundred bytes.
#include <sys/stat.h>

#include <QProcessEnvironment>
#include <QString>
#include <filesystem>
#include <fstream>

#include "options/option_ids.h"
#include "platform/profile_store.h"

namespace nv::test {

inline QProcessEnvironment ScratchProgramEnvironment(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "d" / "fonts");
  std::filesystem::create_directories(dir / "c" / "Notevander");
  ::mkdir((dir / "r").c_str(), 0700);
  std::ofstream(dir / "d" / "fonts" / "emmentaler-20.otf") << "font";
  CProfileStore settings(dir / "c" / "Notevander" / "Notevander.conf");
  for (const int32_t option : {nv::opt::kShowTaskWindowOnStart, nv::opt::kShowMidiDeviceNotices})
    settings.WriteProfileInt(nv::kSettingsSection, OptionProfileName(option), 0);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  auto folder = [&](const char* name) { return QString::fromStdString((dir / name).string()); };
  env.insert("HOME", QString::fromStdString(dir.string()));
  env.insert("XDG_CONFIG_HOME", folder("c"));
  env.insert("XDG_DATA_HOME", folder("d"));
  env.insert("XDG_CACHE_HOME", folder("k"));
  env.insert("XDG_RUNTIME_DIR", folder("r"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

}  // namespace nv::test
