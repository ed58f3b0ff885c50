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
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/errno_text.h"
#include "platform/signal_cleanup.h"

namespace quillet::platform {
namespace {

using detail::InstallSignalCleanup;

// The temporary at `path` is removed when a signal ends the process.
int Register(const std::string& path) {
  return detail::RemoveOnSignal(path);
}
void Unregister(int index) {
  detail::KeepOnSignal(index);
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
  // A link is replaced, not followed; but one that leads to a device, a FIFO,
  // a socket or a folder names that entry, never a file to be replaced.
  struct stat target;
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    return Error::Failure("replace " + path + ": a link to " + KindOf(target.st_mode) +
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
  // `slot` is the registration of `temporary` for removal by a signal.
  PosixReplacementFile(int fd, std::string path, std::string temporary, int slot)
      : fd_(fd), path_(std::move(path)), temporary_(std::move(temporary)), slot_(slot) {}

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

MaybeError CheckReplaceablePlace(const std::string& path) {
  if (OutputStreamOf(path) != OutputStream::File) return std::nullopt;
  if (MaybeError refused = CheckReplaceable(path)) return refused;
  const std::string folder = FolderOf(path);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    const int err = errno;
    return Error::Failure(ErrnoText("create", path, err));
  }
  if (!S_ISDIR(st.st_mode)) return Error::Failure(ErrnoText("create", path, ENOTDIR));
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const int err = errno;
    return Error::Failure(ErrnoText("create", path, err));
  }
  return std::nullopt;
}

std::optional<std::string> ResolvedPlace(const std::string& path) {
  char* folder = ::realpath(FolderOf(path).c_str(), nullptr);
  if (folder == nullptr) return std::nullopt;
  std::string resolved = folder;
  std::free(folder);
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    char* whole = ::realpath(path.c_str(), nullptr);
    if (whole == nullptr) return std::nullopt;
    resolved = whole;
    std::free(whole);
    return resolved;
  }
  if (resolved != "/") resolved += '/';
  return resolved + name;
}

Result<std::unique_ptr<ReplacementFile>> StartReplacementOnDisk(const std::string& path,
                                                                unsigned mode) {
  if (MaybeError refused = CheckReplaceable(path)) return *refused;
  InstallSignalCleanup();
  for (int attempt = 0;; ++attempt) {
    std::string temporary = path;
    temporary += kUnfinishedMarker;
    temporary += RandomLetters();
    // Registered before it exists: a signal that comes just after the
    // file is made still removes it.
    const int slot = Register(temporary);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd >= 0) {
      return std::unique_ptr<ReplacementFile>(
          new PosixReplacementFile(fd, path, std::move(temporary), slot));
    }
    const int err = errno;
    Unregister(slot);
    if (err == EINTR || (err == EEXIST && attempt < 100)) continue;
    return Error::Failure(ErrnoText("create", path, err));
  }
}

}  // namespace quillet::platform
#endif  // _WIN32
