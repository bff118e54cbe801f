/*
 * Keeps one path in a function-local static, filled when a scope object is built and cleared when
 * it is destroyed.
 */
#include "imaging/recognition_start.h"

namespace {
std::string& StartPath() {
  static std::string path;
  return path;
}
}  // namespace

const std::string& nv::GetRecognitionStartPath() {
  return StartPath();
}

nv::CRecognitionStartScope::CRecognitionStartScope(const std::string& path) {
  StartPath() = path;
}

nv::CRecognitionStartScope::~CRecognitionStartScope() {
  StartPath().clear();
}
