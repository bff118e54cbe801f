#pragma once
// Whether a system library the program can use at run time is installed.
#include <string>

namespace nv {

// True when the dynamic loader finds and loads the library by that name.
bool IsSharedLibraryAvailable(const std::string& name);

}  // namespace nv
