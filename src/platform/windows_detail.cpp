/*
 * Converts text between UTF-8 and UTF-16, turns Win32 error codes into message text and prepares
 * paths for the wide-character API, for the other Windows files of platform/. ToWinPath relies on
 * Utf8ToWide, and ErrorText relies on SystemMessage, which in turn relies on WideToUtf8.
 */
#ifdef _WIN32
#include "platform/windows_detail.h"

namespace quillet::platform::detail {

std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  // This takes two passes: the first call, given no buffer, returns the size needed in bytes, and
  // the second fills a string of exactly that size.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

bool Utf8ToWide(std::string_view text, std::wstring& out) {
  out.clear();
  if (text.empty()) return true;
  // With MB_ERR_INVALID_CHARS a bad byte sequence makes the call fail instead of becoming U+FFFD,
  // so an invalid name is refused rather than quietly changed.
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return false;
  out.resize(static_cast<std::size_t>(size));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), size);
  return true;
}

std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer),
      0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = WideToUtf8(std::wstring_view(buffer, length));
  if (buffer != nullptr) ::LocalFree(buffer);
  // System messages end in a carriage return and line feed, sometimes after a space. These are cut
  // so that the text fits on ErrorText's single line.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  // An unknown code 1234 gives "Win32 error 1234".
  if (text.empty()) text = "Win32 error " + std::to_string(code);
  return text;
}

std::string ErrorText(const char* op, const std::string& path, DWORD code) {
  std::string text = op;
  text += ' ';
  text += path;
  text += ": ";
  text += SystemMessage(code);
  return text;
}

bool IsNotExistCode(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

// Long absolute paths are resolved by the system first ("." and "..", '/'
// turned into '\\') and then prefixed.
bool ToWinPath(const std::string& path, std::wstring& out) {
  if (!Utf8ToWide(path, out)) return false;
  // MAX_PATH is 260, so paths of 248 wide characters or more take the long-path route below.
  constexpr std::size_t kShortEnough = MAX_PATH - 12;  // room for an 8.3 name in a directory
  if (out.size() < kShortEnough) return true;
  if (out.starts_with(L"\\\\?\\") || out.starts_with(L"\\\\.\\")) return true;
  const DWORD size = ::GetFullPathNameW(out.c_str(), 0, nullptr, nullptr);
  // A failed call, or a size that does not fit, keeps the unprefixed path.
  if (size == 0) return true;  // let the call itself report the problem
  std::wstring full(size, L'\0');
  const DWORD written = ::GetFullPathNameW(out.c_str(), size, full.data(), nullptr);
  if (written == 0 || written >= size) return true;
  full.resize(written);
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
    out = full;
  } else if (full.starts_with(L"\\\\")) {
    // The two leading backslashes are replaced: \\server\share\f becomes \\?\UNC\server\share\f.
    out = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    out = L"\\\\?\\" + full;
  }
  return true;
}

}  // namespace quillet::platform::detail
#endif  // _WIN32
