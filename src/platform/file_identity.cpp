/*
 * On POSIX, a file's identity is the device and inode numbers from stat, with links followed.
 */
#ifndef _WIN32  // the Windows implementation is file_identity_windows.cpp
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace quillet::platform {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st;
  // Any stat failure, not only a missing entry, gives no identity.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace quillet::platform
#endif  // _WIN32
