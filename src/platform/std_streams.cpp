#ifndef _WIN32  // the Windows implementation is std_streams_windows.cpp
#include "platform/std_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quillet::platform {

namespace {
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}
}  // namespace

void WriteStdout(std::string_view bytes) { WriteAll(1, bytes); }
void WriteStderr(std::string_view bytes) { WriteAll(2, bytes); }

}  // namespace quillet::platform
#endif  // _WIN32
