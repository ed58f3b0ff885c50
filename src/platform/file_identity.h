#pragma once

// Telling whether two paths name the same file.

#include <cstdint>
#include <optional>
#include <string>

namespace quillet::platform {

// Which file a path names, links followed: the device (volume) and the file
// number on it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path`; none when nothing can be found there.
std::optional<FileIdentity> IdentityOf(const std::string& path);

}  // namespace quillet::platform
