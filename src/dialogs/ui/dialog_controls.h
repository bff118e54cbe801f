#pragma once
// Fixed lists of choices in the dialogs' combo boxes.
#include <QComboBox>
#include <algorithm>
#include <initializer_list>

#include "platform/ui/dialog.h"

namespace nv::ui {

// The entries, with the chosen one (kept among them) selected.
inline void FillComboBox(CDialog& dialog, int id, std::initializer_list<const char*> entries,
                         int chosen) {
  auto* box = dialog.GetDlgItemAs<QComboBox>(id);
  if (!box) return;
  for (const char* entry : entries) box->addItem(QString::fromUtf8(entry));
  box->setCurrentIndex(std::clamp(chosen, 0, box->count() - 1));
}

// The chosen entry; the fallback without a box or a choice.
inline int ComboBoxChoice(const CDialog& dialog, int id, int fallback) {
  const auto* box = dialog.GetDlgItemAs<QComboBox>(id);
  return box && box->currentIndex() >= 0 ? box->currentIndex() : fallback;
}

}  // namespace nv::ui
