#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/string_table.h"

namespace {

std::mutex gMutex;
MessageBoxHandler gHandler;

int DefaultAnswer(unsigned type) {
  switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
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

