#include "app/ui/command_labels.h"

#include <QAction>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "platform/command_resources.h"
#include "platform/program_paths.h"

namespace {

constexpr const char* kOwnTheme = "Adwaita";

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

void SetStatusText(QAction& action, const nv::TCommandText& text) {
  action.setStatusTip(Q(text.name));
}

}  // namespace

QIcon CommandIcon(uint32_t command) {
  const nv::TCommandIconTable& table = nv::LoadCommandIconTable();
  const auto it = table.find(command);
  if (it == table.end()) return QIcon();
  const QString name = Q(it->second);
  if (name.endsWith(".svg"))
    return QIcon(Q((nv::ResourceFolder() / "icons" / it->second).string()));
  static const bool themeReady = [] {
    // Without a desktop (offscreen, plain X) Qt looks for no theme and in
    // no system folder; then, and where the desktop theme lacks an icon,
    // the icons come from the theme installed with the program.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
      if (const QString icons = data + "/icons"; !paths.contains(icons)) paths.push_back(icons);
    QIcon::setThemeSearchPaths(paths);
    // (hicolor, the last resort of every theme, holds no action icons.)
    const auto unset = [](const QString& theme) { return theme.isEmpty() || theme == "hicolor"; };
    if (unset(QIcon::themeName())) QIcon::setThemeName(kOwnTheme);
    if (unset(QIcon::fallbackThemeName())) QIcon::setFallbackThemeName(kOwnTheme);
    return true;
  }();
  (void)themeReady;
  return QIcon::fromTheme(name);
}

void LabelToolButton(QAction& action, uint32_t command) {
  const nv::TCommandText text = nv::LoadCommandText(command);
  action.setIcon(CommandIcon(command));
  action.setText(Q(text.toolTip));
  action.setToolTip(Q(text.toolTip));
  SetStatusText(action, text);
}

void LabelMenuItem(QAction& action, uint32_t command) {
  SetStatusText(action, nv::LoadCommandText(command));
  if (QIcon icon = CommandIcon(command); !icon.isNull()) action.setIcon(icon);
}
