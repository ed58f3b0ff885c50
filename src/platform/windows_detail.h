#pragma once
#ifdef _WIN32
// Pieces the Windows implementations of platform/ share, <windows.h> with
// its settings included; not for use outside platform/.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace quillet::platform::detail {

// UTF-16 to UTF-8.
std::string WideToUtf8(std::wstring_view wide);

// UTF-8 to UTF-16; false (with the thread's last error set) for text that is
// not valid UTF-8, which cannot name any file.
bool Utf8ToWide(std::string_view text, std::wstring& out);

// The system's text for a Win32 error code, without the trailing line end.
std::string SystemMessage(DWORD code);

// "<op> <path>: <system message>".
std::string ErrorText(const char* op, const std::string& path, DWORD code);

// Whether a Win32 error code says that nothing exists at a path.
bool IsNotExistCode(DWORD code);

// The path as the wide-character API wants it. Long absolute paths get the
// "\\?\" prefix, so that they are not cut at MAX_PATH.
bool ToWinPath(const std::string& path, std::wstring& out);

// An owned handle, closed when destroyed.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  // Closes the handle; false (with the last error set) if closing failed.
  bool Reset() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return true;
    return ::CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

}  // namespace quillet::platform::detail
#endif  // _WIN32
