#pragma once
// Message boxes (global names, as the code calling them expects). The
// application and UI layers report to the user through AfxMessageBox; the UI
// installs a dialog that shows a real box. A handler installed by a test or a
// tool sees every message first. Without either (tools, tests, headless runs)
// the text goes to stderr and the default button is answered.
#include <functional>
#include <string>

// Button sets (bits 0-3), icons (bits 4-7) and the default button.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONERROR = 0x10,
  MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON2 = 0x100,  // the second button is the default (No, Cancel)
  MB_DEFBUTTON3 = 0x200,
};
// Answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

using MessageBoxHandler = std::function<int(const std::string& text, unsigned type)>;
// The real box of the UI; an empty caption stands for the program's title.
using MessageBoxDialog =
    std::function<int(const std::string& text, const std::string& caption, unsigned type)>;

int AfxMessageBox(const std::string& text, unsigned type = MB_OK);
// Shows the string resource `id`.
int AfxMessageBox(unsigned id, unsigned type);
// A box with its own caption.
int AfxMessageBox(const std::string& text, unsigned type, const std::string& caption);

// Installs a handler that sees every message (tests, tools); answers the
// previous one (empty for none).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
// Installs the UI's box; answers the previous one.
MessageBoxDialog SetMessageBoxDialog(MessageBoxDialog dialog);

// The answer of the default button of a box of this type, as a box closed
// without the user's choice gives it.
int DefaultMessageBoxAnswer(unsigned type);
