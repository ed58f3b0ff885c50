#ifdef _WIN32  // the POSIX implementation is console.cpp
#include "platform/console.h"
#include "platform/windows_detail.h"

namespace quillet::platform {

std::optional<int> StderrTerminalWidth() {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) return std::nullopt;  // redirected: not a console
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(handle, &info)) return 0;
  return static_cast<int>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace quillet::platform
#endif  // _WIN32
