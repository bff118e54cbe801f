/*
 * Offers the actions that work on a whole chord library and ends with a code telling the caller
 * which one was done. The dialog holds a reference to the caller's library, so an import, reset or
 * clear takes effect there at once. A cancelled file question leaves the dialog open for another
 * choice.
 */
#include "dialogs/ui/guitar_chord_library_dlg.h"

#include <QLabel>
#include <array>
#include <utility>

#include "dialogs/ui/ask_file_name.h"
#include "dialogs/ui/guitar_chord_pictures.h"
#include "platform/message_box.h"

namespace {

constexpr char kChordLibraryFilter[] = "Guitar Chord Library (*.gcl *.GCL)";
constexpr int kLibraryExported = 1;
constexpr int kLibraryImported = 2;
constexpr int kLibraryReset = 3;
constexpr int kLibraryCleared = 4;
constexpr int kLibraryUnchanged = 0;
// Picture control and bitmap: export, import, reset, clear.
constexpr std::array<std::pair<int, int>, 4> kLibraryPictures = {
    {{1076, 137}, {1077, 136}, {1078, 138}, {1079, 139}}};

}  // namespace

CGuchAdvancedDlg::CGuchAdvancedDlg(CGuchLibrary& library, QWidget* parent)
    : CDialog(kTemplateId, parent), m_library(library) {
  // The default asks with a file dialog; SetFileQuestion can put another source of the path in its
  // place.
  m_askFile = [this](bool save) {
    return nv::ui::AskFileName(this, save, QString(), kChordLibraryFilter, "GCL");
  };
}

bool CGuchAdvancedDlg::OnInitDialog() {
  for (const auto& [id, bitmap] : kLibraryPictures) {
    auto* picture = ReplaceDlgItem(id, new QLabel(this));
    picture->setPixmap(GuitarChordBitmap(bitmap));
    picture->setAlignment(Qt::AlignCenter);
  }
  return true;
}

// A failed import or reset leaves the library as it was and says why; the
// dialog then ends as if nothing was done, so the library is not written
// back for it.
void CGuchAdvancedDlg::OnCommand(int id) {
  std::string message;
  switch (id) {
    case kExport: {
      const std::string path = m_askFile ? m_askFile(true) : std::string();
      if (path.empty()) return;
      if (!m_library.WriteFile(path, &message)) AfxMessageBox(message, MB_OK | MB_ICONWARNING);
      return EndDialog(kLibraryExported);
    }
    case kImport: {
      const std::string path = m_askFile ? m_askFile(false) : std::string();
      if (path.empty()) return;
      // A negative result means failure; zero or more counts as an import.
      if (m_library.ImportFile(path, &message) < 0) {
        if (!message.empty()) AfxMessageBox(message, MB_OK | MB_ICONWARNING);
        return EndDialog(kLibraryUnchanged);
      }
      return EndDialog(kLibraryImported);
    }
    case kReset:
      if (m_library.LoadFallback(&message) < 0) {
        if (!message.empty()) AfxMessageBox(message, MB_OK | MB_ICONWARNING);
        return EndDialog(kLibraryUnchanged);
      }
      return EndDialog(kLibraryReset);
    // An empty record list replaces the old one in memory; no file is touched here.
    case kClearAll: m_library.SetRecords({}); return EndDialog(kLibraryCleared);
    default: CDialog::OnCommand(id);
  }
}

// Closing must not fall through to the base class: the usual Windows values IDOK and IDCANCEL are
// 1 and 2, which the caller would read as exported and imported.
void CGuchAdvancedDlg::OnOK() {
  EndDialog(kLibraryUnchanged);
}

void CGuchAdvancedDlg::OnCancel() {
  EndDialog(kLibraryUnchanged);
}

int32_t RunGuitarChordLibraryManager(CGuchLibrary& library, QWidget* parent) {
  CGuchAdvancedDlg dialog(library, parent);
  return dialog.DoModal();
}
