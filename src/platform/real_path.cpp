/*
 * Resolves a path through POSIX realpath and reports a failure as an errno-based error.
 */
#ifndef _WIN32  // the Windows implementation is real_path_windows.cpp
#include "platform/real_path.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/errno_text.h"

namespace quillet::platform {

Result<std::string> ResolvedPath(const std::string& path) {
  // A null buffer makes realpath allocate the result, which the unique_ptr frees with std::free on
  // every return.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) return Error::Failure(ErrnoText("resolve", path, errno));
  return std::string(resolved.get());
}

}  // namespace quillet::platform
#endif  // _WIN32
