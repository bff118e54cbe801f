#pragma once
// Diagnostics of the imaging library. Functions answer 0 or a negative code
// (or a null pointer); what went wrong is told through two channels: leveled
// messages (only level 1, the verbosity, is kept) and errors. Both are kept
// per thread, as text for the user, and never written to a stream or allowed
// to end the process: a caller whose load or save failed takes the text and
// shows it.
#include <cstdarg>
#include <string>

namespace nv {

inline constexpr int kImagingVerbosity = 1;

// A message under a function name at a level (1 matters most).
void PrintMessage(const char* name, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void PrintMessageV(const char* name, int level, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
// An error under a function name.
void ReportError(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The messages and errors kept on this thread since the last call, one a
// line as "name: text", and forgets them.
std::string TakeImagingMessages();
void ClearImagingMessages();

}  // namespace nv
