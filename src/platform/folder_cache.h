#pragma once

// A file system that looks entries up relative to folders it holds open.

#include <memory>

#include "platform/fs.h"

namespace quillet::platform {

// The file system `base` (which must outlive it), with the folders of the
// paths asked for held open, the most recently used few at a time: the
// status, the listing and the opening of "<folder>/<name>" then look up one
// name in the open folder instead of the whole path from the root. The same
// results and messages as `base` (a folder renamed or replaced while it is
// held open is still the one first opened). Safe to use from several
// threads at once.
std::unique_ptr<FileSystem> CachingFolders(const FileSystem& base);

}  // namespace quillet::platform
