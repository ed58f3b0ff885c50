#ifdef _WIN32  // the POSIX implementation is std_streams.cpp
#include "platform/std_streams.h"
#include "platform/windows_detail.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

namespace quillet::platform {

namespace {
void WriteAll(DWORD which, std::string_view bytes) {
  static std::once_flag consoleSetUp;
  std::call_once(consoleSetUp, [] { ::SetConsoleOutputCP(CP_UTF8); });
  HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD done = 0;
    if (!::WriteFile(h, bytes.data(), want, &done, nullptr) || done == 0) return;
    bytes.remove_prefix(done);
  }
}
}  // namespace

void WriteStdout(std::string_view bytes) { WriteAll(STD_OUTPUT_HANDLE, bytes); }
void WriteStderr(std::string_view bytes) { WriteAll(STD_ERROR_HANDLE, bytes); }

}  // namespace quillet::platform
#endif  // _WIN32
