#ifndef _WIN32  // the Windows implementation is std_streams_windows.cpp
#include "platform/std_streams.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace quillet::platform {

namespace {

std::atomic<bool> gConsoleOnStderr{false};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

void WriteStdout(std::string_view bytes) { WriteAll(gConsoleOnStderr.load() ? 2 : 1, bytes); }
void WriteStderr(std::string_view bytes) { WriteAll(2, bytes); }
void MoveConsoleToStderr() { gConsoleOnStderr.store(true); }
bool WriteStdoutDocument(std::string_view bytes) { return WriteAll(1, bytes); }
bool WriteStderrDocument(std::string_view bytes) { return WriteAll(2, bytes); }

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

}  // namespace quillet::platform
#endif  // _WIN32
