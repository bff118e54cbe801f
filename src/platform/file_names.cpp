/*
 * Cuts path strings by text search alone, without asking the file system. The one-argument helpers
 * cut after the same last separator, so ExtractFolder and ExtractFileName joined give the path
 * back, and the extension helpers build on that file name.
 */
#include "platform/file_names.h"

#include <cctype>

namespace nv {

namespace {

size_t LastSeparator(const std::string& path) {
  return path.find_last_of("/\\");
}

}  // namespace

std::string ExtractFileName(const std::string& path) {
  const size_t at = LastSeparator(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string ExtractFolder(const std::string& path) {
  const size_t at = LastSeparator(path);
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string ExtractFolder(const std::string& path, bool withSeparator) {
  const size_t slash = path.rfind('\\');
  // Counts the characters to keep: in "C:\a\b" the backslash is at 4, so 5 with it or 4 without.
  // No backslash gives 0 or -1, both empty.
  const long n =
      (slash == std::string::npos ? -1L : static_cast<long>(slash)) + (withSeparator ? 1 : 0);
  return n > 0 ? path.substr(0, static_cast<size_t>(n)) : std::string();
}

bool HasPdfExtension(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "pdf";
}

std::string WithExtension(const std::string& path, const std::string& extension) {
  const size_t nameStart = path.size() - ExtractFileName(path).size();
  // The dot may lie in a folder: "a.b/c" has it at 1, before nameStart 4, so the whole path is the
  // stem.
  const size_t dot = path.rfind('.');
  const std::string stem = dot == std::string::npos || dot < nameStart ? path : path.substr(0, dot);
  return stem + "." + extension;
}

}  // namespace nv
