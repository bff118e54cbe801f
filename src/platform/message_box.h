#pragma once
// Message boxes (global names, as the code calling them expects). The
// application and UI layers report to the user through AfxMessageBox; the UI
// installs a handler that shows a real dialog. Without one (tools, tests,
// headless runs) the text goes to stderr and the default button is answered.
#include <functional>
#include <string>


// Button sets and icons (the values the resource texts and callers use).
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,  // the second button is the default (No, Cancel)
};
// Answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

using MessageBoxHandler = std::function<int(const std::string& text, unsigned type)>;

int AfxMessageBox(const std::string& text, unsigned type = MB_OK);
// Shows the string resource `id`.
int AfxMessageBox(unsigned id, unsigned type);

// Installs a handler; answers the previous one (empty for the default).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

