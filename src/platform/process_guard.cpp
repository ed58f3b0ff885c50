#ifndef _WIN32  // the Windows implementation is process_guard_windows.cpp
#include "platform/process_guard.h"

#include <sys/resource.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace quillet::platform {

void KeepOutOfDumps() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
#if defined(__linux__)
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace quillet::platform
#endif  // _WIN32
