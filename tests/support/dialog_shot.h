#pragma once
// Screenshots of windows for review: saved as NAME in the folder that
// NV_DIALOG_SHOTS names, and not at all without it.
#include <QWidget>
#include <cstdlib>
#include <filesystem>

namespace nv::test {

inline void SaveShot(QWidget& widget, const char* name) {
  if (const char* folder = std::getenv("NV_DIALOG_SHOTS"))
    widget.grab().save(QString::fromStdString((std::filesystem::path(folder) / name).string()));
}

}  // namespace nv::test
