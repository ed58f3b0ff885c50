#pragma once

// A file system that looks entries up relative to folders it holds open.

#include <memory>

#include "platform/fs.h"

namespace quillet::platform {

// The file system `base` (which must outlive it), with the folders of the
// paths asked for held open, the most recently used few at a time: the
// status, the listing and the opening of "<folder>/<name>" then look up one
// name in the open folder instead of the whole path from the root. The same
// results and messages as `base`, with one exception: a folder path is
// remembered as the folder first opened there, and once it is found to name
// another folder (a folder replaced, moved away, or swapped for a link while
// the run reads it) everything in it is refused with an error that says so,
// never read from the other folder. A folder moved away while it is held
// open is still the one first opened until CheckFolder is asked. Safe to use
// from several threads at once.
std::unique_ptr<FileSystem> CachingFolders(const FileSystem& base);

}  // namespace quillet::platform
