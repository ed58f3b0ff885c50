#ifdef _WIN32  // the POSIX implementation is fs.cpp
// The file system on Windows, through the wide-character Win32 API. Paths
// arrive and leave as UTF-8; error texts are "<operation> <path>: <system
// message>". Permission bits have no Windows meaning: a file created without
// the owner's write bit gets the read-only attribute, any other is an
// ordinary writable file.

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/fs.h"
#include "platform/windows_detail.h"

namespace quillet::platform {
namespace {

using namespace detail;

// 100-nanosecond intervals between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr std::int64_t kEpochDifferenceTicks = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

std::int64_t FileTimeToUnixSeconds(const FILETIME& ft) {
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  const std::int64_t sinceEpoch = ticks - kEpochDifferenceTicks;
  // Floor division, so that instants before 1970 round down like time_t does.
  std::int64_t seconds = sinceEpoch / kTicksPerSecond;
  if (sinceEpoch % kTicksPerSecond < 0) --seconds;
  return seconds;
}

// Owns a Win32 handle.
// The status of a path with links followed, or the Win32 error code.
struct RawStatus {
  FileStatus status;
  DWORD error = ERROR_SUCCESS;
};

FileStatus FromAttributes(DWORD attributes, const FILETIME& modified, DWORD sizeHigh,
                          DWORD sizeLow) {
  FileStatus status;
  status.type =
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileType::Directory : FileType::Regular;
  status.modifiedSeconds = FileTimeToUnixSeconds(modified);
  status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow);
  return status;
}

// Status through an open handle: follows every kind of link, and tells
// devices and pipes apart from files on disk.
RawStatus StatThroughHandle(const std::wstring& wide) {
  RawStatus result;
  Handle h(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    result.error = ::GetLastError();
    return result;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(h.get()) != FILE_TYPE_DISK) {
    result.status.type = FileType::Other;
    return result;
  }
  if (!::GetFileInformationByHandle(h.get(), &info)) {
    result.error = ::GetLastError();
    return result;
  }
  result.status = FromAttributes(info.dwFileAttributes, info.ftLastWriteTime, info.nFileSizeHigh,
                                 info.nFileSizeLow);
  return result;
}

RawStatus RawStat(const std::string& path) {
  RawStatus result;
  std::wstring wide;
  if (!ToWinPath(path, wide)) {
    result.error = ::GetLastError();
    return result;
  }
  if (wide.empty()) {
    result.error = ERROR_PATH_NOT_FOUND;
    return result;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return StatThroughHandle(wide);
    result.status = FromAttributes(data.dwFileAttributes, data.ftLastWriteTime, data.nFileSizeHigh,
                                   data.nFileSizeLow);
    return result;
  }
  const DWORD err = ::GetLastError();
  if (err == ERROR_SHARING_VIOLATION) {
    // Files the system holds open exclusively (a page file) still show in
    // their directory's listing.
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(wide.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      ::FindClose(find);
      result.status = FromAttributes(found.dwFileAttributes, found.ftLastWriteTime,
                                     found.nFileSizeHigh, found.nFileSizeLow);
      return result;
    }
  }
  // Devices (NUL, CON, named pipes) have no attributes but can be opened.
  RawStatus viaHandle = StatThroughHandle(wide);
  if (viaHandle.error == ERROR_SUCCESS) return viaHandle;
  result.error = err;
  return result;
}

class WindowsInputFile final : public InputFile {
 public:
  WindowsInputFile(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}

  ReadResult Read(std::span<std::byte> buffer) override { return ReadFrom(buffer, nullptr); }

  std::optional<std::int64_t> Size() const override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(h_.get(), &size)) return std::nullopt;
    return static_cast<std::int64_t>(size.QuadPart);
  }

  // The handle is synchronous, so the system runs one request on it at a
  // time; each names its own offset.
  ReadResult ReadAt(std::span<std::byte> buffer, std::int64_t offset) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return ReadFrom(buffer, &at);
  }

 private:
  // One read request: from where the last one ended (`at` null), or from
  // the offset `at` names, which then ends at the first short read.
  ReadResult ReadFrom(std::span<std::byte> buffer, OVERLAPPED* at) {
    ReadResult r;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(h_.get(), buffer.data(), want, &got, at)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_HANDLE_EOF || (at == nullptr && err == ERROR_BROKEN_PIPE)) {
        r.status = ReadResult::Status::EndOfFile;
        return r;
      }
      r.count = got;
      r.status = ReadResult::Status::Failed;
      r.error = ErrorText("read", path_, err);
      return r;
    }
    r.count = got;
    const bool ended = at == nullptr ? got == 0 && !buffer.empty() : got < buffer.size();
    if (ended) r.status = ReadResult::Status::EndOfFile;
    return r;
  }

  Handle h_;
  std::string path_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  Result<FileStatus> Stat(const std::string& path) const override {
    RawStatus raw = RawStat(path);
    if (raw.error != ERROR_SUCCESS) return Error::Failure(ErrorText("stat", path, raw.error));
    return raw.status;
  }

  Listing List(const std::string& path) const override {
    Listing listing;
    std::wstring pattern;
    if (!ToWinPath(path, pattern)) {
      listing.error = Error::Failure(ErrorText("open", path, ::GetLastError()));
      return listing;
    }
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' &&
        pattern.back() != L':') {
      pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      // No match at all: an empty directory (a drive's root has no "." entry).
      if (err == ERROR_FILE_NOT_FOUND) {
        RawStatus raw = RawStat(path);
        if (raw.error == ERROR_SUCCESS && raw.status.type == FileType::Directory) return listing;
      }
      listing.error = Error::Failure(ErrorText("open", path, err));
      return listing;
    }
    while (true) {
      const std::wstring_view name(found.cFileName);
      if (name != L"." && name != L"..") {
        // Links are not followed: a symbolic link or junction to a directory
        // is listed as a non-directory, as the POSIX listing does.
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                          IsReparseTagNameSurrogate(found.dwReserved0);
        const bool isDir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link;
        listing.entries.push_back(DirEntry{WideToUtf8(name), isDir});
      }
      if (!::FindNextFileW(find, &found)) {
        const DWORD err = ::GetLastError();
        if (err != ERROR_NO_MORE_FILES) {
          listing.error = Error::Failure(ErrorText("readdirent", path, err));
        }
        break;
      }
    }
    ::FindClose(find);
    return listing;
  }

  Result<std::unique_ptr<InputFile>> OpenRead(const std::string& path) const override {
    std::wstring wide;
    if (!ToWinPath(path, wide)) return Error::Failure(ErrorText("open", path, ::GetLastError()));
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      // Without backup semantics a directory cannot be opened at all.
      if (err == ERROR_ACCESS_DENIED) {
        RawStatus raw = RawStat(path);
        if (raw.error == ERROR_SUCCESS && raw.status.type == FileType::Directory) {
          return Error::Failure("open " + path + ": not a regular file");
        }
      }
      return Error::Failure(ErrorText("open", path, err));
    }
    // A device or a pipe may never end or may block: only files on disk are read.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
      ::CloseHandle(h);
      return Error::Failure("open " + path + ": not a regular file");
    }
    return std::unique_ptr<InputFile>(new WindowsInputFile(h, path));
  }

  // A symbolic link or junction is told as a link; its target text is not
  // read here (a retargeted link on Windows shows only through what it
  // leads to).
  Result<EntryKind> Inspect(const std::string& path) const override {
    std::wstring wide;
    if (!ToWinPath(path, wide)) return Error::Failure(ErrorText("stat", path, ::GetLastError()));
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
      return FileSystem::Inspect(path);  // devices and pipes: what their status tells
    }
    EntryKind kind;
    kind.modifiedSeconds = FileTimeToUnixSeconds(data.ftLastWriteTime);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      kind.type = EntryKind::Type::Link;
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      kind.type = EntryKind::Type::Directory;
    } else {
      kind.type = EntryKind::Type::Regular;
    }
    return kind;
  }
};

}  // namespace

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

const FileSystem& RealFileSystem() {
  static const WindowsFileSystem fs;
  return fs;
}

void ReadDescriptorAllowance() {}

PathStatus StatPath(const std::string& path) {
  PathStatus result;
  RawStatus raw = RawStat(path);
  if (raw.error != ERROR_SUCCESS) {
    result.notExist = IsNotExistCode(raw.error);
    result.error = ErrorText("stat", path, raw.error);
    return result;
  }
  result.status = raw.status;
  return result;
}

Result<std::string> CurrentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return Error::Failure("getwd: " + SystemMessage(::GetLastError()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return WideToUtf8(buffer);
    }
    buffer.resize(n);  // n is the size needed, terminator included
  }
}

namespace {
std::optional<std::wstring> Environment(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(name, value.data(), size);
  if (n == 0 || n >= size) return std::nullopt;
  value.resize(n);
  return value;
}
}  // namespace

std::optional<std::string> HomeDirectory() {
  if (auto profile = Environment(L"USERPROFILE"); profile && !profile->empty()) {
    return WideToUtf8(*profile);
  }
  auto drive = Environment(L"HOMEDRIVE");
  auto path = Environment(L"HOMEPATH");
  if (drive && path && !(drive->empty() && path->empty())) return WideToUtf8(*drive + *path);
  return std::nullopt;
}

}  // namespace quillet::platform
#endif  // _WIN32
