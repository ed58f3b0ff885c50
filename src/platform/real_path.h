#pragma once

// A path as the system resolves it.

#include <string>

#include "base/error.h"

namespace quillet::platform {

// The absolute path the existing entry `path` names once every link in it
// is followed and every "." and ".." resolved by the system (so "lnk/.."
// is the folder above the link's target, not the current folder), or why it
// cannot be had (a part missing, no permission). Where the platform has no
// links to follow, the absolute form of `path`.
Result<std::string> ResolvedPath(const std::string& path);

}  // namespace quillet::platform
