#pragma once
// Whether a system library the program can use at run time is installed:
// the scanner access library (SANE) decides whether scanning is offered.
#include <string>

namespace nv {

// True when the dynamic loader finds and loads the library by that name.
bool IsSharedLibraryAvailable(const std::string& name);
// The scanner access library's run-time library.
bool IsScannerLibraryInstalled();

}  // namespace nv
