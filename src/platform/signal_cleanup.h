#pragma once
#ifndef _WIN32
// Files a POSIX process removes when a signal ends it: the temporaries of
// the files it replaces and the lock files of the outputs it holds. For the
// POSIX implementations in platform/ only.

#include <string>

namespace quillet::platform::detail {

// From now on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE, where nobody
// set another disposition, remove every registered path and then end the
// process as the signal would have; SIGXFSZ is ignored, so that a write
// beyond the file-size limit fails (EFBIG) like a full disk. Looked at on
// every call, so that a disposition put back to the default is covered
// again.
void InstallSignalCleanup();

// Registers `path` for removal by a signal; the slot to give back, or -1
// when none is free or the path is too long (it is then removed on every
// other way out only).
int RemoveOnSignal(const std::string& path);

// Gives back a slot RemoveOnSignal returned (-1 does nothing).
void KeepOnSignal(int slot);

}  // namespace quillet::platform::detail
#endif  // _WIN32
