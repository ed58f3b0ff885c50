/*
 * Replaces files on Windows. The final name is checked, then a temporary is created beside it,
 * written, flushed, closed, checked again and moved over the final name. Each open temporary is
 * listed in one of eight shared slots guarded by gSlotsMu, so the console handler can delete
 * unfinished temporaries on an interrupt. A temporary that finds no free slot is still deleted on
 * every other way out. After Commit or any failure the handle is closed, and further writes fail.
 */
#ifdef _WIN32  // the POSIX implementation is replace_file.cpp
// Replacing a file on Windows: the temporary is created with CREATE_NEW
// beside the final name, flushed, and moved over the final name with a
// replace-existing, write-through move. A console interrupt (Ctrl-C,
// Ctrl-Break, closing the console) removes the temporaries first.

#include "platform/interrupt.h"
#include "platform/replace_file.h"
#include "platform/windows_detail.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>

namespace quillet::platform {
namespace {

using namespace detail;

struct Slot {
  std::atomic<bool> used{false};
  std::wstring path;
};
std::array<Slot, 8> gSlots;
std::mutex gSlotsMu;

// The columns of standard error to blank out on a console interrupt.
std::atomic<std::size_t> gEraseColumns{0};

// Console handlers run on a thread of their own, so the slots are read under gSlotsMu, and the
// line on standard error is blanked before any temporary is deleted.
BOOL WINAPI RemoveTemporaries(DWORD) {
  if (const std::size_t columns = gEraseColumns.load(); columns > 0) {
    const std::string blanks = "\r" + std::string(columns, ' ') + "\r";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), blanks.data(),
                static_cast<DWORD>(blanks.size()), &written, nullptr);
  }
  std::lock_guard lock(gSlotsMu);
  for (Slot& slot : gSlots) {
    if (slot.used.load()) ::DeleteFileW(slot.path.c_str());
  }
  return FALSE;  // the default handler ends the process
}

void InstallInterruptCleanup() {
  static std::once_flag once;
  std::call_once(once, [] { ::SetConsoleCtrlHandler(RemoveTemporaries, TRUE); });
}

int Register(const std::wstring& path) {
  std::lock_guard lock(gSlotsMu);
  for (std::size_t i = 0; i < gSlots.size(); ++i) {
    if (gSlots[i].used.load()) continue;
    gSlots[i].path = path;
    gSlots[i].used.store(true);
    return static_cast<int>(i);
  }
  return -1;
}

void Unregister(int index) {
  if (index < 0) return;
  std::lock_guard lock(gSlotsMu);
  gSlots[static_cast<std::size_t>(index)].used.store(false);
}

// Whether what stands at `path` may be replaced: nothing, or a file on disk
// (a link is replaced itself); not a folder or a device.
MaybeError CheckReplaceable(const std::string& path, const std::wstring& wide) {
  // Attributes that cannot be read are taken as nothing standing there, so creating or moving then
  // reports the real cause.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return Error::Failure("replace " + path + ": a folder, not a regular file; it is left as it is");
  }
  // Access 0 opens the entry without reading it. FILE_FLAG_OPEN_REPARSE_POINT opens a link rather
  // than its target, and FILE_FLAG_BACKUP_SEMANTICS lets a link to a folder open. A failed open is
  // not refused.
  Handle h(::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h.valid() && ::GetFileType(h.get()) != FILE_TYPE_DISK) {
    return Error::Failure("replace " + path + ": a device, not a regular file; it is left as it is");
  }
  return std::nullopt;
}

std::string RandomLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // random_device may throw, so the steady clock gives the seed instead. The counter and the
  // process id still make calls within one process, or in two processes started together, draw
  // differently.
  std::uint64_t seed = 0;
  try {
    std::random_device device;
    seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  static std::atomic<std::uint64_t> counter{0};
  std::mt19937_64 mix(seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                      ::GetCurrentProcessId());
  std::string letters(6, ' ');
  for (char& c : letters) c = kLetters[mix() % (sizeof kLetters - 1)];
  return letters;
}

class WindowsReplacementFile final : public ReplacementFile {
 public:
  WindowsReplacementFile(HANDLE h, std::string path, std::wstring wide, std::wstring temporary)
      : h_(h), path_(std::move(path)), wide_(std::move(wide)), temporary_(std::move(temporary)),
        slot_(Register(temporary_)) {}

  ~WindowsReplacementFile() override { Abandon(); }

  MaybeError Write(std::string_view bytes) override {
    if (!h_.valid()) return Error::Failure("write " + path_ + ": the file is already closed");
    while (!bytes.empty()) {
      // WriteFile counts in a DWORD, so each call writes at most 1 GiB. A short write leaves the
      // rest for the next pass.
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD done = 0;
      if (!::WriteFile(h_.get(), bytes.data(), want, &done, nullptr)) {
        return Error::Failure(ErrorText("write", path_, ::GetLastError()));
      }
      bytes.remove_prefix(done);
    }
    return std::nullopt;
  }

  MaybeError Commit() override {
    if (!h_.valid()) return Error::Failure("write " + path_ + ": the file is already closed");
    if (!::FlushFileBuffers(h_.get())) {
      // The error is read before Abandon, because its DeleteFileW may change the last error. Every
      // failed step abandons, so the final name keeps what it had and no temporary is left.
      const DWORD err = ::GetLastError();
      Abandon();
      return Error::Failure(ErrorText("write", path_, err));
    }
    // The handle is closed before the move because the temporary was opened without
    // FILE_SHARE_DELETE, which renaming an open file needs.
    if (!h_.Reset()) {
      const DWORD err = ::GetLastError();
      Abandon();
      return Error::Failure(ErrorText("close", path_, err));
    }
    // The final name is checked again, since a folder or device may have appeared there while the
    // bytes were written.
    if (MaybeError refused = CheckReplaceable(path_, wide_)) {
      Abandon();
      return refused;
    }
    if (!::MoveFileExW(temporary_.c_str(), wide_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD err = ::GetLastError();
      Abandon();
      return Error::Failure(ErrorText("replace", path_, err));
    }
    // After the move the temporary's name no longer exists, so clearing it keeps the destructor's
    // Abandon from deleting anything.
    Unregister(slot_);
    slot_ = -1;
    temporary_.clear();
    return std::nullopt;
  }

 private:
  // Can run more than once: it closes the handle, deletes the temporary only once and gives the
  // slot back.
  void Abandon() {
    h_.Reset();
    if (!temporary_.empty()) {
      ::DeleteFileW(temporary_.c_str());
      temporary_.clear();
    }
    Unregister(slot_);
    slot_ = -1;
  }

  Handle h_;
  std::string path_;
  std::wstring wide_;
  std::wstring temporary_;
  int slot_;
};

}  // namespace

void EraseOnSignal(std::size_t columns) {
  gEraseColumns.store(columns);
  if (columns > 0) InstallInterruptCleanup();
}

MaybeError CheckReplaceablePlace(const std::string& path) {
  if (OutputStreamOf(path) != OutputStream::File) return std::nullopt;
  std::wstring wide;
  if (!ToWinPath(path, wide)) return std::nullopt;  // creating it says why
  return CheckReplaceable(path, wide);
}

std::optional<std::string> ResolvedPlace(const std::string& path) {
  std::wstring wide;
  if (!ToWinPath(path, wide)) return std::nullopt;
  // 32768 is the longest path the wide API takes. A failed call, or a result that does not fit,
  // gives none.
  std::wstring full(32768, L'\0');
  const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(),
                                     nullptr);
  if (n == 0 || n >= full.size()) return std::nullopt;
  full.resize(n);
  return WideToUtf8(full);
}

Result<std::unique_ptr<ReplacementFile>> StartReplacementOnDisk(const std::string& path,
                                                                unsigned mode) {
  std::wstring wide;
  if (!ToWinPath(path, wide)) return Error::Failure(ErrorText("create", path, ::GetLastError()));
  if (MaybeError refused = CheckReplaceable(path, wide)) return *refused;
  InstallInterruptCleanup();
  // Of the permission bits only owner write (0200) is used: 0644 gives a normal file and 0444 a
  // read-only one.
  const DWORD attributes = (mode & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  // A clash on the temporary's name retries with new letters, 101 attempts in all (0 through 100).
  // Any other error ends the loop at once.
  for (int attempt = 0;; ++attempt) {
    std::wstring temporary;
    if (!ToWinPath(path + std::string(kUnfinishedMarker) + RandomLetters(), temporary)) {
      return Error::Failure(ErrorText("create", path, ::GetLastError()));
    }
    // CREATE_NEW never opens an existing entry, so nothing already placed at the temporary's name
    // is written through.
    HANDLE h = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_NEW, attributes, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      return std::unique_ptr<ReplacementFile>(
          new WindowsReplacementFile(h, path, std::move(wide), std::move(temporary)));
    }
    const DWORD err = ::GetLastError();
    if ((err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
    return Error::Failure(ErrorText("create", path, err));
  }
}

}  // namespace quillet::platform
#endif  // _WIN32
