#pragma once
// The program's main window, the parent of its message boxes and dialogs.
class QWidget;

// Null before the main window exists and after it has gone.
QWidget* AfxGetMainWnd();
void AfxSetMainWnd(QWidget* window);
