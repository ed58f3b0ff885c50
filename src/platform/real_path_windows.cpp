#ifdef _WIN32  // the POSIX implementation is real_path.cpp
#include "platform/real_path.h"
#include "platform/windows_detail.h"

namespace quillet::platform {

using namespace detail;

// The absolute form of the path: links (junctions, symbolic links) are left
// as they are, "." and ".." are resolved by name.
Result<std::string> ResolvedPath(const std::string& path) {
  std::wstring wide;
  if (!Utf8ToWide(path, wide)) return Error::Failure(ErrorText("resolve", path, ::GetLastError()));
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return Error::Failure(ErrorText("resolve", path, ::GetLastError()));
  std::wstring full(size, L'\0');
  const DWORD n = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return Error::Failure(ErrorText("resolve", path, ::GetLastError()));
  full.resize(n);
  if (::GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return Error::Failure(ErrorText("resolve", path, ::GetLastError()));
  }
  return WideToUtf8(full);
}

}  // namespace quillet::platform
#endif  // _WIN32
