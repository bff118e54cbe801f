#pragma once
// Pieces of file paths: the folder, the file name and its extension. Paths
// stored in files or typed on Windows use backslashes, paths of this system
// slashes; each helper says which separators it splits at.
#include <string>

namespace nv {

// The part after the last separator: the slash when it comes after the last
// backslash, else the backslash; the whole path without either.
std::string ExtractFileName(const std::string& path);
// The folder part of a path with its separator ("" when none); both
// separators count, so that paths written on Windows still split.
std::string ExtractFolder(const std::string& path);
// The part of a path before its last backslash, with the backslash when
// asked; empty for a bare name.
std::string ExtractFolder(const std::string& path, bool withSeparator);

// Whether a file's name ends in ".pdf", in any case.
bool HasPdfExtension(const std::string& path);
// The path with the text after the file name's last '.' replaced; a name
// without one gets the extension added.
std::string WithExtension(const std::string& path, const std::string& extension);

}  // namespace nv
