/*
 * Routes each message to one of two replaceable callbacks or to stderr. The shorter AfxMessageBox
 * overloads end in the one with a caption, and one mutex guards both callbacks.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/string_table.h"

namespace {

std::mutex gMutex;
MessageBoxHandler gHandler;
MessageBoxDialog gDialog;

}  // namespace

int DefaultMessageBoxAnswer(unsigned type) {
  const int button = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  // One row per button set, in the order of the MB_ values; short rows repeat their last button.
  // MB_YESNO with MB_DEFBUTTON2 reads row 4, column 1: IDNO.
  static constexpr int kAnswers[6][3] = {
      {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  const unsigned set = type & MB_TYPEMASK;
  return set < 6 ? kAnswers[set][button] : IDOK;
}

int AfxMessageBox(const std::string& text, unsigned type, const std::string& caption) {
  MessageBoxHandler handler;
  MessageBoxDialog dialog;
  {
    // The callbacks are copied under the lock and called after it, so one may show another box or
    // install a handler without deadlock.
    std::lock_guard lock(gMutex);
    handler = gHandler;
    dialog = gDialog;
  }
  if (handler) return handler(text, type);
  if (dialog) return dialog(text, caption, type);
  std::fprintf(stderr, "notevander: %s\n", text.c_str());
  return DefaultMessageBoxAnswer(type);
}

int AfxMessageBox(const std::string& text, unsigned type) {
  return AfxMessageBox(text, type, {});
}

int AfxMessageBox(unsigned id, unsigned type) {
  return AfxMessageBox(nv::LoadResString(id), type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(gMutex);
  std::swap(gHandler, handler);
  return handler;
}

MessageBoxDialog SetMessageBoxDialog(MessageBoxDialog dialog) {
  std::lock_guard lock(gMutex);
  std::swap(gDialog, dialog);
  return dialog;
}
