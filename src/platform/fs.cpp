#ifndef _WIN32  // the Windows implementation is fs_windows.cpp
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace quillet::platform {
namespace {

std::string ErrnoText(const char* op, const std::string& path, int err) {
  std::string text = op;
  text += ' ';
  text += path;
  text += ": ";
  text += std::strerror(err);
  return text;
}

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixInputFile() override { ::close(fd_); }

  ReadResult Read(std::span<std::byte> buffer) override {
    ReadResult r;
    while (true) {
      ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n < 0) {
        int err = errno;
        if (err == EINTR) continue;
        r.status = ReadResult::Status::Failed;
        r.error = ErrnoText("read", path_, err);
        return r;
      }
      r.count = static_cast<std::size_t>(n);
      if (n == 0 && !buffer.empty()) r.status = ReadResult::Status::EndOfFile;
      return r;
    }
  }

 private:
  int fd_;
  std::string path_;
};

class PosixFileSystem final : public FileSystem {
 public:
  Result<FileStatus> Stat(const std::string& path) const override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      int err = errno;
      return Error::Failure(ErrnoText("stat", path, err));
    }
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

  Listing List(const std::string& path) const override {
    Listing listing;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      int err = errno;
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
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool isDir = false;
      if (entry->d_type == DT_DIR) {
        isDir = true;
      } else if (entry->d_type == DT_UNKNOWN) {
        struct stat st;
        std::string full = path;
        if (full.empty() || full.back() != '/') full += '/';
        full += name;
        isDir = ::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      listing.entries.push_back(DirEntry{std::move(name), isDir});
    }
    ::closedir(dir);
    return listing;
  }

  // Only regular files are opened for reading: a FIFO would block the open
  // or the reads, a device such as /dev/zero never ends, and opening some
  // devices has effects of its own. The status is looked at before the open
  // (so such entries are normally not opened at all) and again on the open
  // descriptor (the entry may have been replaced in between). The open itself
  // never waits: O_NONBLOCK, cleared again once the file is known to be
  // regular.
  Result<std::unique_ptr<InputFile>> OpenRead(const std::string& path) const override {
    const auto notRegular = [&path] {
      return Error::Failure("open " + path + ": not a regular file");
    };
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return notRegular();

    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      int err = errno;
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
    // O_NONBLOCK stays: it changes nothing for reads of a regular file.
    return std::unique_ptr<InputFile>(new PosixInputFile(fd, path));
  }
};

}  // namespace

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

const FileSystem& RealFileSystem() {
  static const PosixFileSystem fs;
  return fs;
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
