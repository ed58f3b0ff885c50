#ifndef _WIN32  // the Windows implementation is fs_windows.cpp
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/errno_text.h"

namespace quillet::platform {
namespace {

// A regular file open for reading.
class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, std::string path, const FileStatus& status)
      : fd_(fd), path_(std::move(path)), status_(status) {}
  ~PosixInputFile() override { ::close(fd_); }

  std::optional<FileStatus> Status() const override { return status_; }

  ReadResult Read(std::span<std::byte> buffer) override {
    return Retrying(buffer, [&] { return ::read(fd_, buffer.data(), buffer.size()); });
  }

  std::optional<std::int64_t> Size() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
  }

  ReadResult ReadAt(std::span<std::byte> buffer, std::int64_t offset) override {
    return Retrying(buffer, [&] {
      return ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    });
  }

 private:
  // The result of `call` (a read into `buffer`), made again when a signal
  // interrupted it.
  template <class Call>
  ReadResult Retrying(std::span<std::byte> buffer, Call call) const {
    ReadResult r;
    while (true) {
      const ssize_t n = call();
      if (n < 0) {
        const int err = errno;
        if (err == EINTR) continue;
        r.status = ReadResult::Status::Failed;
        r.error = ErrnoText("read", path_, err);
        return r;
      }
      r.count = static_cast<std::size_t>(n);
      // A regular file gives fewer bytes than asked for only at its end:
      // that read says so, and no other read is needed to learn it.
      if (r.count < buffer.size()) r.status = ReadResult::Status::EndOfFile;
      return r;
    }
  }

  int fd_;
  std::string path_;
  FileStatus status_;
};

FileStatus FromStat(const struct stat& st) {
  FileStatus status;
  if (S_ISDIR(st.st_mode)) {
    status.type = FileType::Directory;
  } else if (S_ISREG(st.st_mode)) {
    status.type = FileType::Regular;
  } else {
    status.type = FileType::Other;
  }
  status.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  status.size = static_cast<std::int64_t>(st.st_size);
  return status;
}

// The status of `name` in the folder `dirfd` (AT_FDCWD: a path), links followed.
Result<FileStatus> StatAt(int dirfd, const char* name, const std::string& path) {
  struct stat st;
  if (::fstatat(dirfd, name, &st, 0) != 0) {
    int err = errno;
    return Error::Failure(ErrnoText("stat", path, err));
  }
  return FromStat(st);
}

// Whether a failed open ran out of descriptors.
bool OutOfDescriptors(int err) {
  return err == EMFILE || err == ENFILE;
}

// Calls `open` (an openat that gives a descriptor or -1 with errno set)
// until it gets a descriptor or fails for another reason than the process or
// the system having run out of descriptors: the files the run's other
// threads hold open are closed soon, and a limit the run itself hits must
// never pass for a file that cannot be read. Gives up after about ten
// seconds, with errno still EMFILE or ENFILE.
template <class Open>
int OpenWaitingForDescriptors(Open open) {
  int delayMs = 1;
  for (int waitedMs = 0;; waitedMs += delayMs, delayMs = std::min(delayMs * 2, 200)) {
    const int fd = open();
    if (fd >= 0 || !OutOfDescriptors(errno) || waitedMs >= 10000) return fd;
    const int err = errno;
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    errno = err;
  }
}

// The message of an open that ran out of descriptors for good: a limit of the
// run, not a property of the file, so it stops the run.
Error DescriptorShortage(const std::string& path, int err) {
  return Error::Fatal(ErrnoText("open", path, err) +
                      " (the run keeps too many files open for its descriptor limit: raise it "
                      "with ulimit -n or give fewer --jobs)");
}

// Whether OpenAt reads the entry's status before it opens it.
enum class StatFirst { Yes, No };

// Only regular files are opened for reading: a FIFO would block the open
// or the reads, a device such as /dev/zero never ends, and opening some
// devices has effects of its own. The status is looked at before the open
// (so such entries are normally not opened at all), unless the caller
// already knows the entry to be a regular file from its folder's listing or
// a status read, and always on the open descriptor (the entry may have been
// replaced in between). The open itself never waits: O_NONBLOCK, which
// changes nothing for reads of a regular file.
Result<std::unique_ptr<InputFile>> OpenAt(int dirfd, const char* name, const std::string& path,
                                          StatFirst statFirst = StatFirst::Yes) {
  const auto notRegular = [&path] {
    return Error::Failure("open " + path + ": not a regular file");
  };
  struct stat st;
  if (statFirst == StatFirst::Yes && ::fstatat(dirfd, name, &st, 0) == 0 && !S_ISREG(st.st_mode)) {
    return notRegular();
  }

  int fd = OpenWaitingForDescriptors(
      [&] { return ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) {
    int err = errno;
    if (OutOfDescriptors(err)) return DescriptorShortage(path, err);
    return Error::Failure(ErrnoText("open", path, err));
  }
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return Error::Failure(ErrnoText("stat", path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return notRegular();
  }
  return std::unique_ptr<InputFile>(new PosixInputFile(fd, path, FromStat(st)));
}

// Opens the folder `name` relative to `dirfd` (AT_FDCWD: the current
// folder); -1 and errno set when it cannot be.
int OpenFolderAt(int dirfd, const char* name) {
  return ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// What a listing tells of an entry from its type as the folder gives it;
// DT_UNKNOWN (file systems that do not say) costs a status read, links not
// followed.
void SetKind(DirEntry& entry, unsigned char type, int fd) {
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (::fstatat(fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    entry.isDirectory = S_ISDIR(st.st_mode);
    entry.isRegular = S_ISREG(st.st_mode);
    return;
  }
  entry.isDirectory = type == DT_DIR;
  entry.isRegular = type == DT_REG;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

#ifdef __linux__
// The entries of the folder freshly opened as `fd` (taken over and closed);
// `path` names it in messages. Read with getdents64 into a buffer of the
// thread's own: no directory stream to set up per folder.
Listing ListFd(int fd, const std::string& path) {
  Listing listing;
  thread_local std::unique_ptr<char[]> buffer;
  constexpr std::size_t kSize = 64 * 1024;
  if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kSize);
  while (true) {
    const ssize_t n = ::getdents64(fd, buffer.get(), kSize);
    if (n < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      listing.error = Error::Failure(ErrnoText(err == ENOTDIR ? "open" : "readdirent", path, err));
      break;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
      at += entry->d_reclen;
      if (IsDotOrDotDot(entry->d_name)) continue;
      DirEntry& listed = listing.entries.emplace_back();
      listed.name = entry->d_name;
      SetKind(listed, entry->d_type, fd);
    }
  }
  ::close(fd);
  return listing;
}
#else
// The entries of the folder freshly opened as `fd` (taken over and closed);
// `path` names it in messages.
Listing ListFd(int fd, const std::string& path) {
  Listing listing;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int err = errno;
    ::close(fd);
    listing.error = Error::Failure(ErrnoText("open", path, err));
    return listing;
  }
  while (true) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      int err = errno;
      if (err != 0) listing.error = Error::Failure(ErrnoText("readdirent", path, err));
      break;
    }
    if (IsDotOrDotDot(entry->d_name)) continue;
    DirEntry& listed = listing.entries.emplace_back();
    listed.name = entry->d_name;
    SetKind(listed, entry->d_type, ::dirfd(dir));
  }
  ::closedir(dir);
  return listing;
}
#endif

// The entries of the folder `name` relative to `dirfd`, through a fresh
// descriptor of its own; `path` names it in messages.
Listing ListAt(int dirfd, const char* name, const std::string& path) {
  const int fd = OpenWaitingForDescriptors([&] { return OpenFolderAt(dirfd, name); });
  if (fd < 0) {
    int err = errno;
    Listing listing;
    listing.error = OutOfDescriptors(err) ? DescriptorShortage(path, err)
                                          : Error::Failure(ErrnoText("open", path, err));
    return listing;
  }
  return ListFd(fd, path);
}

const FileSystem& Posix();
std::shared_ptr<const Folder> MakePosixFolder(int fd, std::string path);

// The process's descriptor allowance as last read (0: not read yet).
std::atomic<rlim_t> gAllowance{0};

rlim_t ReadAllowance() {
  struct rlimit limit;
  const rlim_t allowance = ::getrlimit(RLIMIT_NOFILE, &limit) != 0 ? 1 : limit.rlim_cur;
  gAllowance.store(allowance, std::memory_order_relaxed);
  return allowance;
}

// Whether a folder just opened as `fd` may be held open. Descriptors are
// handed out lowest first, so `fd` tells how many are in use: folders are
// held only while less than half the process's allowance is, which leaves
// the rest to the files being read, as if no folder were held. The
// allowance is read once, and again whenever a caching file system is made.
bool RoomToHold(int fd) {
  rlim_t allowance = gAllowance.load(std::memory_order_relaxed);
  if (allowance == 0) allowance = ReadAllowance();
  return allowance == RLIM_INFINITY || static_cast<rlim_t>(fd) < allowance / 2;
}

// The folder `path` opened as `fd` (or not opened, `err`), held open when
// there is room for it; `fs` reaches it by its path otherwise.
Result<std::shared_ptr<const Folder>> HoldFolder(const FileSystem& fs, int fd, int err,
                                                 const std::string& path) {
  if (fd >= 0 && RoomToHold(fd)) return std::shared_ptr<const Folder>(MakePosixFolder(fd, path));
  if (fd >= 0) {
    ::close(fd);
    return PathFolder(fs, path);
  }
  if (OutOfDescriptors(err)) return PathFolder(fs, path);
  return Error::Failure(ErrnoText("open", path, err));
}

// Whether `path` is longer than the machine takes as a whole path. An entry
// beyond that limit is refused as it would be by its whole path, even where
// the name alone, looked up in its open folder, could be reached: what a
// run can reach does not depend on which folders it happens to hold open.
bool BeyondPathLimit(const std::string& path) {
  return path.size() >= PATH_MAX;
}

// A folder held open as a descriptor.
class PosixFolder final : public Folder {
 public:
  PosixFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFolder() override { ::close(fd_); }

  // Listed through a fresh open of the folder, not a duplicate of the held
  // descriptor: a duplicate would share its reading position with every
  // other listing of the folder going on at the same time.
  Listing List() const override { return ListAt(fd_, ".", path_); }
  Result<FileStatus> Stat(const std::string& name, const std::string& path) const override {
    if (BeyondPathLimit(path)) return Posix().Stat(path);
    return StatAt(fd_, name.c_str(), path);
  }
  Result<std::unique_ptr<InputFile>> OpenRead(const std::string& name,
                                              const std::string& path) const override {
    if (BeyondPathLimit(path)) return Posix().OpenRead(path);
    return OpenAt(fd_, name.c_str(), path);
  }
  Result<std::unique_ptr<InputFile>> OpenRegular(const std::string& name,
                                                 const std::string& path) const override {
    if (BeyondPathLimit(path)) return Posix().OpenRegular(path);
    return OpenAt(fd_, name.c_str(), path, StatFirst::No);
  }
  Result<std::shared_ptr<const Folder>> OpenFolder(const std::string& name,
                                                   const std::string& path) const override {
    if (BeyondPathLimit(path)) return Posix().OpenFolder(path);
    const int fd = OpenFolderAt(fd_, name.c_str());
    return HoldFolder(Posix(), fd, errno, path);
  }
  std::optional<FileIdentity> Identity() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
  }

 private:
  int fd_;
  std::string path_;
};

std::shared_ptr<const Folder> MakePosixFolder(int fd, std::string path) {
  return std::make_shared<PosixFolder>(fd, std::move(path));
}

class PosixFileSystem final : public FileSystem {
 public:
  Result<FileStatus> Stat(const std::string& path) const override {
    return StatAt(AT_FDCWD, path.c_str(), path);
  }

  Listing List(const std::string& path) const override {
    return ListAt(AT_FDCWD, path.c_str(), path);
  }

  Result<std::unique_ptr<InputFile>> OpenRead(const std::string& path) const override {
    return OpenAt(AT_FDCWD, path.c_str(), path);
  }

  Result<std::unique_ptr<InputFile>> OpenRegular(const std::string& path) const override {
    return OpenAt(AT_FDCWD, path.c_str(), path, StatFirst::No);
  }

  Result<std::shared_ptr<const Folder>> OpenFolder(const std::string& path) const override {
    const int fd = OpenFolderAt(AT_FDCWD, path.c_str());
    return HoldFolder(*this, fd, errno, path);
  }

  Result<EntryKind> Inspect(const std::string& path) const override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      int err = errno;
      return Error::Failure(ErrnoText("stat", path, err));
    }
    EntryKind kind;
    kind.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    if (S_ISREG(st.st_mode)) {
      kind.type = EntryKind::Type::Regular;
    } else if (S_ISDIR(st.st_mode)) {
      kind.type = EntryKind::Type::Directory;
    } else if (S_ISLNK(st.st_mode)) {
      kind.type = EntryKind::Type::Link;
      std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
      while (true) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
          int err = errno;
          return Error::Failure(ErrnoText("readlink", path, err));
        }
        if (static_cast<std::size_t>(n) < target.size()) {
          target.resize(static_cast<std::size_t>(n));
          break;
        }
        target.resize(target.size() * 2);  // the link grew since its status was read
      }
      kind.linkTarget = std::move(target);
    } else if (S_ISFIFO(st.st_mode)) {
      kind.type = EntryKind::Type::Fifo;
    } else if (S_ISSOCK(st.st_mode)) {
      kind.type = EntryKind::Type::Socket;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      kind.type = S_ISCHR(st.st_mode) ? EntryKind::Type::CharDevice : EntryKind::Type::BlockDevice;
      kind.major = static_cast<std::uint32_t>(major(st.st_rdev));
      kind.minor = static_cast<std::uint32_t>(minor(st.st_rdev));
    }
    return kind;
  }
};

const FileSystem& Posix() {
  static const PosixFileSystem fs;
  return fs;
}

}  // namespace

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

const FileSystem& RealFileSystem() {
  return Posix();
}

void ReadDescriptorAllowance() {
  ReadAllowance();
}

PathStatus StatPath(const std::string& path) {
  PathStatus result;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    result.notExist = err == ENOENT;
    result.error = ErrnoText("stat", path, err);
    return result;
  }
  auto status = RealFileSystem().Stat(path);
  if (status.ok()) {
    result.status = status.value();
  } else {
    result.error = status.error().message;
  }
  return result;
}

Result<std::string> CurrentDirectory() {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    int err = errno;
    if (err != ERANGE) return Error::Failure(std::string("getwd: ") + std::strerror(err));
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::optional<std::string> HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (struct passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return std::string(pw->pw_dir);
  }
  return std::nullopt;
}

}  // namespace quillet::platform
#endif  // _WIN32
