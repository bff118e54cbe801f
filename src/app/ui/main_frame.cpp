#include "app/ui/main_frame.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include "app/notevander4_app.h"
#include "app/resource_ids.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

QString Text(uint32_t id) { return QString::fromStdString(nv::LoadResString(id)); }

// The local files among dropped or pasted URLs.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile());
  return files;
}

}  // namespace

CMainFrame::CMainFrame() {
  setWindowTitle(QString::fromStdString(nv::LoadResString(IDR_MAINFRAME)));
  resize(1024, 768);
  BuildFileMenu();
}

void CMainFrame::BuildFileMenu() {
  m_fileMenu = menuBar()->addMenu(Text(IDS_MENU_FILE));
  QAction* open = m_fileMenu->addAction(Text(IDS_MENU_FILE_OPEN));
  open->setShortcut(QKeySequence::Open);
  connect(open, &QAction::triggered, this, [] {
    if (CNotevander4App* app = CNotevander4App::Get()) app->OnFileOpen();
  });
  // Save and Save As act on the active document.
  QAction* save = m_fileMenu->addAction(Text(IDS_MENU_FILE_SAVE));
  save->setShortcut(QKeySequence::Save);
  connect(save, &QAction::triggered, this, [] {
    if (CNotevander4App* app = CNotevander4App::Get()) app->OnFileSave();
  });
  QAction* saveAs = m_fileMenu->addAction(Text(IDS_MENU_FILE_SAVE_AS));
  connect(saveAs, &QAction::triggered, this, [] {
    if (CNotevander4App* app = CNotevander4App::Get()) app->OnFileSaveAs();
  });
  m_fileMenu->addSeparator();
  QAction* exit = m_fileMenu->addAction(Text(IDS_MENU_FILE_EXIT));
  exit->setShortcut(QKeySequence::Quit);
  connect(exit, &QAction::triggered, this, &QWidget::close);
  connect(m_fileMenu, &QMenu::aboutToShow, this, [this] { FillRecentFiles(); });
  FillRecentFiles();
}

// The recent files as "&1 path" .. "&4 path" above Exit.
void CMainFrame::FillRecentFiles() {
  qDeleteAll(m_recentActions);
  m_recentActions.clear();
  CNotevander4App* app = CNotevander4App::Get();
  const std::vector<std::string> files = app ? app->GetRecentFiles() : std::vector<std::string>();
  QAction* before = m_fileMenu->actions().last();
  for (size_t i = 0; i < files.size(); ++i) {
    const QString label = QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(files[i]));
    auto* action = new QAction(label, m_fileMenu);
    connect(action, &QAction::triggered, this, [i] {
      if (CNotevander4App* current = CNotevander4App::Get()) current->OpenRecentFile(i);
    });
    m_fileMenu->insertAction(before, action);
    m_recentActions.push_back(action);
  }
  if (!m_recentActions.isEmpty()) {
    auto* separator = new QAction(m_fileMenu);
    separator->setSeparator(true);
    m_fileMenu->insertAction(before, separator);
    m_recentActions.push_back(separator);
  }
}

void CMainFrame::BringToFront() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  CNotevander4App* app = CNotevander4App::Get();
  if (app && !app->SaveAllModified()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  event->acceptProposedAction();
  CNotevander4App* app = CNotevander4App::Get();
  if (!app) return;
  activateWindow();
  for (const QString& file : files) app->OpenDocumentFile(file.toStdString());
}
