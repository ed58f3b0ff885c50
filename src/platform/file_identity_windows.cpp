/*
 * On Windows, a file's identity is the volume serial number and the 64-bit file index, read from a
 * handle opened only to query them.
 */
#ifdef _WIN32  // the POSIX implementation is file_identity.cpp
#include "platform/file_identity.h"
#include "platform/windows_detail.h"

namespace quillet::platform {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  std::wstring wide;
  if (!detail::ToWinPath(path, wide)) return std::nullopt;
  // Access 0 asks for no data rights. Sharing every mode lets files others hold open be opened.
  // Backup semantics lets folders be opened as well.
  detail::Handle h(::CreateFileW(wide.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  // The index's high half is shifted above the low half.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace quillet::platform
#endif  // _WIN32
