#include "app/ui/color_dialog.h"

#include "app/shell_helpers.h"
#include "platform/message_box.h"
#include "platform/ui/color_ref.h"

namespace {

constexpr uint32_t kColorMask = 0x00FFFFFF;

// The dialog has no empty custom colour: an empty entry shows white.
QColor Shown(uint32_t entry) {
  return entry == nv::kNoCustomColor ? QColor(Qt::white) : ColorRefToQColor(entry);
}

}  // namespace

CNVColorDlg::CNVColorDlg(uint32_t initial, QWidget* parent) : QColorDialog(parent) {
  // The desktop's own dialog would not show the program's custom colours.
  setOption(QColorDialog::DontUseNativeDialog);
  initial &= kColorMask;
  nv::AddCustomColor(nv::CustomColors(), initial);
  PushCustomColors();
  setCurrentColor(ColorRefToQColor(initial));
}

void CNVColorDlg::PushCustomColors() {
  const nv::TCustomColors& colors = nv::CustomColors();
  for (int i = 0; i < static_cast<int>(colors.size()); ++i)
    setCustomColor(i, Shown(colors[static_cast<size_t>(i)]));
}

// Entries the user changed in the dialog replace the shared ones.
void CNVColorDlg::TakeCustomColors() {
  nv::TCustomColors& colors = nv::CustomColors();
  for (int i = 0; i < static_cast<int>(colors.size()); ++i) {
    const QColor shown = customColor(i);
    if (shown != Shown(colors[static_cast<size_t>(i)]))
      colors[static_cast<size_t>(i)] = QColorToColorRef(shown);
  }
}

int CNVColorDlg::DoModal() {
  const int result = exec() == QDialog::Accepted ? IDOK : IDCANCEL;
  if (result == IDOK) {
    TakeCustomColors();
    nv::AddCustomColor(nv::CustomColors(), GetColor());
  }
  return result;
}

uint32_t CNVColorDlg::GetColor() const {
  return QColorToColorRef(selectedColor().isValid() ? selectedColor() : currentColor());
}
