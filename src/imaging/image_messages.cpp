/*
 * Collects diagnostic text in one string per thread. Errors and messages within the verbosity both
 * end up in Keep, which formats them and adds a line; errors skip the level test. The text grows
 * until a caller takes or clears it, so an operation that wants only its own messages must clear
 * first.
 */
#include "imaging/image_messages.h"

#include <cstdio>
#include <vector>

namespace nv {
namespace {

// Recognition workers load and threshold their own pages at the same time:
// each thread keeps what its own calls said.
thread_local std::string tMessages;

void Keep(const char* name, const char* format, va_list args) {
  // The first vsnprintf only measures and uses up its argument list, so it gets a copy and the
  // second pass can still read args.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '.')) text.pop_back();
  if (!tMessages.empty()) tMessages += '\n';
  if (name && *name) tMessages += std::string(name) + ": ";
  tMessages += text;
}

}  // namespace

void PrintMessageV(const char* name, int level, const char* format, va_list args) {
  if (level > kImagingVerbosity) return;
  Keep(name, format, args);
}

void PrintMessage(const char* name, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintMessageV(name, level, format, args);
  va_end(args);
}

void ReportError(const char* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Keep(name, format, args);
  va_end(args);
}

std::string TakeImagingMessages() {
  std::string text;
  text.swap(tMessages);
  return text;
}

void ClearImagingMessages() {
  tMessages.clear();
}

}  // namespace nv
