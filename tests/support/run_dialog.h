#pragma once
// Runs a dialog of the program once: `inside` acts on it while it shows,
// then OK or Cancel goes through the dialog's own handling (a dialog that
// `inside` closed stays closed).
#include <QTimer>
#include <functional>

#include "platform/message_box.h"
#include "platform/ui/dialog.h"

namespace nv::test {

inline int RunDialogOnce(CDialog& dialog, const std::function<void()>& inside, int button = IDOK) {
  QTimer::singleShot(0, &dialog, [&dialog, inside, button] {
    inside();
    if (!dialog.isVisible()) return;
    if (button == IDOK)
      static_cast<QDialog&>(dialog).accept();
    else
      static_cast<QDialog&>(dialog).reject();
  });
  return dialog.DoModal();
}

}  // namespace nv::test
