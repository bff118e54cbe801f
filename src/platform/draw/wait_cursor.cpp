/*
 * Pushes a wait cursor onto Qt's override stack and pops it on destruction.
 */
#include "platform/draw/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

CWaitCursor::CWaitCursor() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  m_shown = true;
}

CWaitCursor::~CWaitCursor() {
  // Without a push, this would pop another holder's cursor.
  if (m_shown) QGuiApplication::restoreOverrideCursor();
}
