#ifndef _WIN32  // Windows removes its temporaries in replace_file_windows.cpp
#include "platform/signal_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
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

extern "C" void RemovePathsAndDie(int sig) {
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
#endif  // _WIN32
