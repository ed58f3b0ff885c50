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

std::atomic<bool> gConsoleOnStderr{false};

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
  if (gConsoleOnStderr.load()) {
    WriteAll(2, bytes);
    return;
  }
  if (gStdoutError.load(std::memory_order_relaxed) != 0) return;
  if (const int err = WriteAll(1, bytes); err != 0) {
    int none = 0;
    gStdoutError.compare_exchange_strong(none, err);
  }
}

void WriteStderr(std::string_view bytes) { WriteAll(2, bytes); }
void MoveConsoleToStderr() { gConsoleOnStderr.store(true); }
bool WriteStdoutDocument(std::string_view bytes) { return WriteAll(1, bytes) == 0; }
bool WriteStderrDocument(std::string_view bytes) { return WriteAll(2, bytes) == 0; }

Result<std::string> ReadStandardInput() {
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::Failure(std::string("read standard input: ") + std::strerror(errno));
    }
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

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
