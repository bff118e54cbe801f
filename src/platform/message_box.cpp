#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/string_table.h"

namespace {

std::mutex gMutex;
MessageBoxHandler gHandler;

int DefaultAnswer(unsigned type) {
  const bool second = (type & MB_DEFBUTTON2) != 0;
  switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return second ? IDNO : IDYES;
    case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
    default: return IDOK;
  }
}

}  // namespace

int AfxMessageBox(const std::string& text, unsigned type) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(gMutex);
    handler = gHandler;
  }
  if (handler) return handler(text, type);
  std::fprintf(stderr, "notevander: %s\n", text.c_str());
  return DefaultAnswer(type);
}

int AfxMessageBox(unsigned id, unsigned type) { return AfxMessageBox(nv::LoadResString(id), type); }

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(gMutex);
  std::swap(gHandler, handler);
  return handler;
}

