#ifndef _WIN32  // Windows removes its temporaries in replace_file_windows.cpp
#include "platform/signal_cleanup.h"
#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <atomic>
#include <cstring>
#include <mutex>

namespace quillet::platform::detail {
namespace {

// The paths to remove right now, for the signal handler. Written only while
// a slot is not in use; the handler reads whole slots.
struct Slot {
  std::atomic<bool> used{false};
  char path[4352];
};
std::array<Slot, 16> gSlots;
std::mutex gSlotsMu;  // taken by the threads that claim and free slots, never by the handler

// The columns of standard error to blank out when a signal ends the process.
std::atomic<std::size_t> gEraseColumns{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free, "read inside a signal handler");

// Writes all of `bytes` to standard error with write(2) alone.
void WriteAllToStderr(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Blanks out the line on standard error, if one is drawn there.
void EraseLineForSignal() {
  std::size_t columns = gEraseColumns.load(std::memory_order_acquire);
  if (columns == 0) return;
  const int savedErrno = errno;
  char blanks[256];
  std::memset(blanks, ' ', sizeof blanks);
  WriteAllToStderr("\r", 1);
  while (columns > 0) {
    const std::size_t n = columns < sizeof blanks ? columns : sizeof blanks;
    WriteAllToStderr(blanks, n);
    columns -= n;
  }
  WriteAllToStderr("\r", 1);
  errno = savedErrno;
}

extern "C" void RemovePathsAndDie(int sig) {
  EraseLineForSignal();
  for (Slot& slot : gSlots) {
    if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallSignalCleanup() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction act {};
    act.sa_handler = RemovePathsAndDie;
    ::sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
  }
  struct sigaction old {};
  if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
  }
}

int RemoveOnSignal(const std::string& path) {
  if (path.size() >= sizeof(Slot::path)) return -1;
  std::lock_guard lock(gSlotsMu);
  for (std::size_t i = 0; i < gSlots.size(); ++i) {
    Slot& slot = gSlots[i];
    if (slot.used.load(std::memory_order_relaxed)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void KeepOnSignal(int slot) {
  if (slot < 0) return;
  std::lock_guard lock(gSlotsMu);
  gSlots[static_cast<std::size_t>(slot)].used.store(false, std::memory_order_release);
}

}  // namespace quillet::platform::detail

namespace quillet::platform {

void EraseOnSignal(std::size_t columns) {
  const std::size_t before = detail::gEraseColumns.exchange(columns, std::memory_order_acq_rel);
  if (before == 0 && columns > 0) detail::InstallSignalCleanup();
}

}  // namespace quillet::platform
#endif  // _WIN32
