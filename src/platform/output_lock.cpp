#ifndef _WIN32  // the Windows implementation is output_lock_windows.cpp
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "platform/output_lock_detail.h"
#include "platform/signal_cleanup.h"

namespace quillet::platform {
namespace {

// One lock file, open and locked.
struct Held {
  int fd = -1;
  std::string lockPath;
  int slot = -1;  // the signal cleanup's slot for the lock file
};

class PosixLocks final : public OutputLocks {
 public:
  explicit PosixLocks(std::vector<Held> held) : held_(std::move(held)) {}
  ~PosixLocks() override {
    // The name goes first, while the lock is still held: a run that then
    // gets this file's lock sees that its name is gone and makes a new one.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
      detail::KeepOnSignal(it->slot);
      ::unlink(it->lockPath.c_str());
      ::close(it->fd);
    }
  }
  PosixLocks(const PosixLocks&) = delete;
  PosixLocks& operator=(const PosixLocks&) = delete;

 private:
  std::vector<Held> held_;
};

// Whether what stands at `path` (followed) is a device, FIFO or socket.
bool IsSpecial(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// Locks the lock file of `output`: the held lock; nothing when it cannot be
// made or locked; an error when another process held it for `bound` since
// `start`. `waiting` is called when the wait starts, unless `noted` says it
// was.
Result<std::optional<Held>> LockOne(const LockedOutput& output,
                                    std::chrono::steady_clock::time_point start,
                                    std::chrono::milliseconds bound, bool& noted,
                                    const std::function<void(const std::string&)>& waiting) {
  const std::string lockPath = output.path + std::string(kLockSuffix);
  while (true) {
    const int fd =
        ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return std::optional<Held>();
    }
    struct stat mine;
    if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
      ::close(fd);
      return std::optional<Held>();
    }
    bool locked = false;
    while (!locked) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        locked = true;
        break;
      }
      const int err = errno;
      if (err == EINTR) continue;
      if (err != EWOULDBLOCK) break;  // no locks on this file system
      if (!noted) {
        noted = true;
        waiting(output.shown);
      }
      if (std::chrono::steady_clock::now() - start >= bound) {
        ::close(fd);
        return Error::Failure(detail::HeldTooLong(output, bound));
      }
      std::this_thread::sleep_for(detail::kLockRetry);
    }
    if (!locked) {
      ::close(fd);
      return std::optional<Held>();
    }
    // The run that held it may have removed the name as it let go; then this
    // lock guards nothing, and the name is made anew.
    struct stat there;
    if (::lstat(lockPath.c_str(), &there) != 0 || there.st_dev != mine.st_dev ||
        there.st_ino != mine.st_ino) {
      ::close(fd);
      continue;
    }
    return std::optional<Held>(Held{fd, lockPath, detail::RemoveOnSignal(lockPath)});
  }
}

}  // namespace

Result<std::unique_ptr<OutputLocks>> LockOutputs(
    std::vector<LockedOutput> outputs, std::chrono::milliseconds bound,
    const std::function<void(const std::string& shown)>& waiting) {
  detail::InstallSignalCleanup();
  std::vector<Held> held;
  for (const LockedOutput& output : detail::LockOrder(std::move(outputs))) {
    if (IsSpecial(output.path)) continue;
    bool noted = false;
    Result<std::optional<Held>> one =
        LockOne(output, std::chrono::steady_clock::now(), bound, noted, waiting);
    if (!one.ok()) {
      PosixLocks release(std::move(held));  // lets go of what was taken so far
      return one.error();
    }
    if (one.value()) held.push_back(std::move(*one.value()));
  }
  return std::unique_ptr<OutputLocks>(new PosixLocks(std::move(held)));
}

}  // namespace quillet::platform
#endif  // _WIN32
