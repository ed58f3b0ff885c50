#ifndef _WIN32  // the Windows implementation is std_streams_windows.cpp
#include "platform/std_streams.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace quillet::platform {

namespace {

// The error of standard output's first failed write; 0 while none failed.
std::atomic<int> gStdoutError{0};

// Writes all of `bytes` to `fd`; the error that stopped it, or 0.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        // A stream someone left non-blocking: wait until it takes more.
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, -1);
        continue;
      }
      return err;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

void WriteStdout(std::string_view bytes) {
  if (gStdoutError.load(std::memory_order_relaxed) != 0) return;
  if (const int err = WriteAll(1, bytes); err != 0) {
    int none = 0;
    gStdoutError.compare_exchange_strong(none, err);
  }
}

void WriteStderr(std::string_view bytes) { WriteAll(2, bytes); }

void KeepRunningWhenOutputCloses() {
  ::signal(SIGPIPE, SIG_IGN);
}

std::optional<std::string> StdoutFailure() {
  const int err = gStdoutError.load(std::memory_order_relaxed);
  if (err == 0) return std::nullopt;
  return std::string(std::strerror(err));
}

}  // namespace quillet::platform
#endif  // _WIN32
