#pragma once
// The file dialog the dialogs open to pick a file to read or to write.
#include <QFileDialog>
#include <string>

namespace nv::ui {

// The file the user picks (a new name is allowed when saving, and gets the
// suffix when typed without one); empty when cancelled.
inline std::string AskFileName(QWidget* parent, bool save, const QString& start,
                               const QString& filters, const QString& defaultSuffix) {
  QFileDialog dialog(parent, QString(), start, filters);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace nv::ui
