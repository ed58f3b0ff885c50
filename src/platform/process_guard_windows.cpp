#ifdef _WIN32  // the POSIX implementation is process_guard.cpp
#include "platform/process_guard.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace quillet::platform {

// Windows has no per-process switch against other processes of the same
// user; a crash at least shows no error-reporting dialog that offers to
// send a dump.
void KeepOutOfDumps() { ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX); }

}  // namespace quillet::platform
#endif  // _WIN32
