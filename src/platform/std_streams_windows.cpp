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

// The error of standard output's first failed write; 0 while none failed.
std::atomic<DWORD> gStdoutError{0};

// Writes all of `bytes` to the standard handle `which`; the error that
// stopped it, or 0.
DWORD WriteAll(DWORD which, std::string_view bytes) {
  static std::once_flag consoleSetUp;
  std::call_once(consoleSetUp, [] { ::SetConsoleOutputCP(CP_UTF8); });
  HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return 0;  // no stream at all: nothing to write to
  while (!bytes.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD done = 0;
    if (!::WriteFile(h, bytes.data(), want, &done, nullptr)) {
      const DWORD err = ::GetLastError();
      return err != 0 ? err : ERROR_WRITE_FAULT;
    }
    if (done == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(done);
  }
  return 0;
}

}  // namespace

void WriteStdout(std::string_view bytes) {
  if (gConsoleOnStderr.load()) {
    WriteAll(STD_ERROR_HANDLE, bytes);
    return;
  }
  if (gStdoutError.load(std::memory_order_relaxed) != 0) return;
  if (const DWORD err = WriteAll(STD_OUTPUT_HANDLE, bytes); err != 0) {
    DWORD none = 0;
    gStdoutError.compare_exchange_strong(none, err);
  }
}

void WriteStderr(std::string_view bytes) { WriteAll(STD_ERROR_HANDLE, bytes); }
void MoveConsoleToStderr() { gConsoleOnStderr.store(true); }
bool WriteStdoutDocument(std::string_view bytes) { return WriteAll(STD_OUTPUT_HANDLE, bytes) == 0; }
bool WriteStderrDocument(std::string_view bytes) { return WriteAll(STD_ERROR_HANDLE, bytes) == 0; }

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

// A closed pipe makes WriteFile fail; no signal ends the process.
void KeepRunningWhenOutputCloses() {}

std::optional<std::string> StdoutFailure() {
  const DWORD err = gStdoutError.load(std::memory_order_relaxed);
  if (err == 0) return std::nullopt;
  return detail::SystemMessage(err);
}

}  // namespace quillet::platform
#endif  // _WIN32
