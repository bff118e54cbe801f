#include "app/ui/main_frame.h"

#include "app/resource_ids.h"
#include "platform/string_table.h"

CMainFrame::CMainFrame() {
  setWindowTitle(QString::fromStdString(nv::LoadResString(IDR_MAINFRAME)));
  resize(1024, 768);
}
