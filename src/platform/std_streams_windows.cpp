#ifdef _WIN32  // the POSIX implementation is std_streams.cpp
#include "platform/std_streams.h"
#include "platform/windows_detail.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace quillet::platform {

namespace {

std::atomic<bool> gConsoleOnStderr{false};

bool WriteAll(DWORD which, std::string_view bytes) {
  static std::once_flag consoleSetUp;
  std::call_once(consoleSetUp, [] { ::SetConsoleOutputCP(CP_UTF8); });
  HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  while (!bytes.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD done = 0;
    if (!::WriteFile(h, bytes.data(), want, &done, nullptr) || done == 0) return false;
    bytes.remove_prefix(done);
  }
  return true;
}

}  // namespace

void WriteStdout(std::string_view bytes) {
  WriteAll(gConsoleOnStderr.load() ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, bytes);
}
void WriteStderr(std::string_view bytes) { WriteAll(STD_ERROR_HANDLE, bytes); }
void MoveConsoleToStderr() { gConsoleOnStderr.store(true); }
bool WriteStdoutDocument(std::string_view bytes) { return WriteAll(STD_OUTPUT_HANDLE, bytes); }
bool WriteStderrDocument(std::string_view bytes) { return WriteAll(STD_ERROR_HANDLE, bytes); }

Result<std::string> ReadStandardInput() {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return std::string();
  std::string text;
  char buffer[65536];
  while (true) {
    DWORD got = 0;
    if (!::ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return text;
      return Error::Failure("read standard input: error " + std::to_string(err));
    }
    if (got == 0) return text;
    text.append(buffer, got);
  }
}

}  // namespace quillet::platform
#endif  // _WIN32
