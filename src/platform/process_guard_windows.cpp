#ifdef _WIN32  // the POSIX implementation is process_guard.cpp
#include "platform/process_guard.h"
#include "platform/windows_detail.h"

namespace quillet::platform {

// Windows has no per-process switch against other processes of the same
// user; a crash at least shows no error-reporting dialog that offers to
// send a dump.
void KeepOutOfDumps() { ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX); }

}  // namespace quillet::platform
#endif  // _WIN32
