#ifdef _WIN32  // the POSIX implementation is output_lock.cpp
#include <optional>
#include <thread>

#include "platform/output_lock_detail.h"
#include "platform/windows_detail.h"

namespace quillet::platform {
namespace {

using namespace detail;

// One lock file, open and locked.
struct Held {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring lockPath;
};

class WindowsLocks final : public OutputLocks {
 public:
  explicit WindowsLocks(std::vector<Held> held) : held_(std::move(held)) {}
  ~WindowsLocks() override {
    // The name goes first, while the lock is still held: a run that then
    // gets this file's lock sees that its name is gone and makes a new one.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
      ::DeleteFileW(it->lockPath.c_str());
      ::CloseHandle(it->handle);
    }
  }
  WindowsLocks(const WindowsLocks&) = delete;
  WindowsLocks& operator=(const WindowsLocks&) = delete;

 private:
  std::vector<Held> held_;
};

// The file a handle is open on: its volume and index.
std::optional<std::pair<DWORD, ULONGLONG>> IdentityOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
  return std::make_pair(info.dwVolumeSerialNumber,
                        (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

HANDLE OpenLockFile(const std::wstring& path, DWORD disposition) {
  return ::CreateFileW(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Locks the lock file of `output` as the POSIX side does: the held lock;
// nothing when it cannot be made or locked; an error when another process
// held it for `bound`.
Result<std::optional<Held>> LockOne(const LockedOutput& output, std::chrono::milliseconds bound,
                                    const std::function<void(const std::string&)>& waiting) {
  std::wstring lockPath;
  if (!ToWinPath(output.path + std::string(kLockSuffix), lockPath)) return std::optional<Held>();
  const auto start = std::chrono::steady_clock::now();
  bool noted = false;
  const auto wait = [&]() -> bool {
    if (!noted) {
      noted = true;
      waiting(output.shown);
    }
    if (std::chrono::steady_clock::now() - start >= bound) return false;
    std::this_thread::sleep_for(kLockRetry);
    return true;
  };
  while (true) {
    HANDLE h = OpenLockFile(lockPath, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
      // A lock file whose holder is removing it cannot be opened for a
      // moment; any other refusal lasts, and the output's writing says why.
      if (::GetLastError() == ERROR_ACCESS_DENIED &&
          std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
        std::this_thread::sleep_for(kLockRetry);
        continue;
      }
      return std::optional<Held>();
    }
    OVERLAPPED at{};
    bool locked = false;
    while (true) {
      if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        locked = true;
        break;
      }
      if (::GetLastError() != ERROR_LOCK_VIOLATION) break;
      if (!wait()) {
        ::CloseHandle(h);
        return Error::Failure(HeldTooLong(output, bound));
      }
    }
    if (!locked) {
      ::CloseHandle(h);
      return std::optional<Held>();
    }
    // Still the file at that name?
    HANDLE again = OpenLockFile(lockPath, OPEN_EXISTING);
    const bool same =
        again != INVALID_HANDLE_VALUE && IdentityOf(again) && IdentityOf(again) == IdentityOf(h);
    if (again != INVALID_HANDLE_VALUE) ::CloseHandle(again);
    if (!same) {
      ::CloseHandle(h);
      if (std::chrono::steady_clock::now() - start >= bound) {
        return Error::Failure(HeldTooLong(output, bound));
      }
      std::this_thread::sleep_for(kLockRetry);
      continue;
    }
    return std::optional<Held>(Held{h, std::move(lockPath)});
  }
}

}  // namespace

Result<std::unique_ptr<OutputLocks>> LockOutputs(
    std::vector<LockedOutput> outputs, std::chrono::milliseconds bound,
    const std::function<void(const std::string& shown)>& waiting) {
  std::vector<Held> held;
  for (const LockedOutput& output : LockOrder(std::move(outputs))) {
    const DWORD attributes = [&] {
      std::wstring wide;
      return ToWinPath(output.path, wide) ? ::GetFileAttributesW(wide.c_str())
                                          : INVALID_FILE_ATTRIBUTES;
    }();
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0)
      continue;
    if (output.shown == "NUL" || output.shown == "nul") continue;
    Result<std::optional<Held>> one = LockOne(output, bound, waiting);
    if (!one.ok()) {
      WindowsLocks release(std::move(held));  // lets go of what was taken so far
      return one.error();
    }
    if (one.value()) held.push_back(std::move(*one.value()));
  }
  return std::unique_ptr<OutputLocks>(new WindowsLocks(std::move(held)));
}

}  // namespace quillet::platform
#endif  // _WIN32
