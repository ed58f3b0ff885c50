#ifndef _WIN32  // the Windows implementation is console_windows.cpp
#include "platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace quillet::platform {

std::optional<int> StderrTerminalWidth() {
  if (::isatty(STDERR_FILENO) != 1) return std::nullopt;
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return static_cast<int>(size.ws_col);
}

}  // namespace quillet::platform
#endif  // _WIN32
