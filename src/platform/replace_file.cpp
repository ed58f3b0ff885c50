#ifndef _WIN32  // the Windows implementation is replace_file_windows.cpp
#include "platform/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/errno_text.h"
#include "platform/interrupt.h"

namespace quillet::platform {
namespace {

// The temporaries that exist right now, for the signal handler to remove.
// Written only while a slot is not in use; the handler reads whole slots.
struct Slot {
  std::atomic<bool> used{false};
  char path[4352];
};
std::array<Slot, 8> gSlots;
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

extern "C" void RemoveTemporariesAndDie(int sig) {
  EraseLineForSignal();
  for (Slot& slot : gSlots) {
    if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Signals that end the process remove the temporaries first; a file-size
// limit makes writes fail (EFBIG) instead of ending the process, so that it
// is reported like a full disk. Dispositions someone else set (such as an
// ignored SIGHUP under nohup) are kept. Looked at on every replacement, so
// that a disposition put back to the default is covered again.
void InstallSignalCleanup() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction act {};
    act.sa_handler = RemoveTemporariesAndDie;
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

// Claims a slot for `path`; -1 when none is free or the path is too long
// (the temporary is then still removed on every other way out).
int Register(const std::string& path) {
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

void Unregister(int index) {
  if (index < 0) return;
  std::lock_guard lock(gSlotsMu);
  gSlots[static_cast<std::size_t>(index)].used.store(false, std::memory_order_release);
}

// The folder that holds `path`, for a status read or an open.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// What an entry that is not a regular file or a link is, for a message.
const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISDIR(mode)) return "a folder";
  return "a special file";
}

// Whether what stands at `path` may be replaced (see StartReplacement).
MaybeError CheckReplaceable(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;  // nothing there, or creating says why
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return Error::Failure("replace " + path + ": " + KindOf(st.st_mode) +
                          ", not a regular file; it is left as it is");
  }
  const std::string folder = FolderOf(path);
  struct stat dir;
  if (::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0) {
    // Whoever runs, root and the folder's owner included: another user may
    // have planted the entry to have it written.
    if (st.st_uid != ::geteuid()) {
      return Error::Failure("replace " + path + ": belongs to another user in the sticky folder " +
                            folder + "; it is left as it is");
    }
  }
  return std::nullopt;
}

// Six letters that nobody can guess ahead.
std::string RandomLetters() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint64_t seed = 0;
  try {
    std::random_device device;
    seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(::getpid()) << 40);
  }
  static std::atomic<std::uint64_t> counter{0};
  std::mt19937_64 mix(seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull));
  std::string letters(6, ' ');
  for (char& c : letters) c = kLetters[mix() % (sizeof kLetters - 1)];
  return letters;
}

class PosixReplacementFile final : public ReplacementFile {
 public:
  PosixReplacementFile(int fd, std::string path, std::string temporary)
      : fd_(fd),
        path_(std::move(path)),
        temporary_(std::move(temporary)),
        slot_(Register(temporary_)) {}

  ~PosixReplacementFile() override { Abandon(); }

  MaybeError Write(std::string_view bytes) override {
    if (fd_ < 0) return Error::Failure("write " + path_ + ": the file is already closed");
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        const int err = errno;
        if (err == EINTR) continue;
        return Error::Failure(ErrnoText("write", path_, err));
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
  }

  MaybeError Commit() override {
    if (fd_ < 0) return Error::Failure("write " + path_ + ": the file is already closed");
    if (::fsync(fd_) != 0) {
      const int err = errno;
      Abandon();
      return Error::Failure(ErrnoText("write", path_, err));
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int err = errno;
      Abandon();
      return Error::Failure(ErrnoText("close", path_, err));
    }
    if (MaybeError refused = CheckReplaceable(path_)) {
      Abandon();
      return refused;
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
      const int err = errno;
      Abandon();
      return Error::Failure(ErrnoText("replace", path_, err));
    }
    Unregister(slot_);
    slot_ = -1;
    temporary_.clear();
    // The new name lasts only once the folder is on disk too.
    const int dir = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return std::nullopt;
  }

 private:
  // Closes and removes the temporary, if there still is one.
  void Abandon() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (!temporary_.empty()) {
      ::unlink(temporary_.c_str());
      temporary_.clear();
    }
    Unregister(slot_);
    slot_ = -1;
  }

  int fd_;
  std::string path_;
  std::string temporary_;
  int slot_;
};

}  // namespace

void EraseOnSignal(std::size_t columns) {
  const std::size_t before = gEraseColumns.exchange(columns, std::memory_order_acq_rel);
  if (before == 0 && columns > 0) InstallSignalCleanup();
}

Result<std::unique_ptr<ReplacementFile>> StartReplacement(const std::string& path, unsigned mode) {
  if (MaybeError refused = CheckReplaceable(path)) return *refused;
  InstallSignalCleanup();
  for (int attempt = 0;; ++attempt) {
    std::string temporary = path;
    temporary += kUnfinishedMarker;
    temporary += RandomLetters();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd >= 0) {
      return std::unique_ptr<ReplacementFile>(
          new PosixReplacementFile(fd, path, std::move(temporary)));
    }
    const int err = errno;
    if (err == EINTR || (err == EEXIST && attempt < 100)) continue;
    return Error::Failure(ErrnoText("create", path, err));
  }
}

}  // namespace quillet::platform
#endif  // _WIN32
