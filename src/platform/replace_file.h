#pragma once

// Writing an output file by replacing it whole. The bytes go to a new
// temporary file beside the final name; only a complete, flushed file is
// renamed over the final name. Until then the previous file stays as it
// was, and an error, a failed write or a signal removes the temporary. The
// final name is never opened: a link standing there is replaced, never
// followed, and nothing at that name can make the program wait.

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillet::platform {

// A replacement in progress.
class ReplacementFile {
 public:
  // Removes the temporary when the replacement was not committed.
  virtual ~ReplacementFile() = default;
  // Appends bytes to the temporary.
  virtual MaybeError Write(std::string_view bytes) = 0;
  // Flushes the temporary to disk, renames it over the final name (checked
  // once more) and flushes the folder. On failure the final name keeps what
  // it had and the temporary is gone.
  virtual MaybeError Commit() = 0;
};

// Starts replacing `path`. Refused before anything is created, with an error
// naming the path: when what stands at `path` is neither a regular file nor
// a link (a FIFO, socket, device or folder), and when `path` lies in a
// sticky folder (such as /tmp) and belongs to another user than the one
// running (root included). The temporary is created
// exclusively, with permission bits `mode` (before the process's creation
// mask), as "<path>.quillet-unfinished-<six letters>".
Result<std::unique_ptr<ReplacementFile>> StartReplacement(const std::string& path, unsigned mode);

// Replaces `path` with `bytes` that way, from start to commit.
MaybeError ReplaceWholeFile(const std::string& path, std::string_view bytes, unsigned mode);

// The part of a temporary's name after the final name, up to its six
// random letters: what a user sees left over after the program was killed.
inline constexpr std::string_view kUnfinishedMarker = ".quillet-unfinished-";

}  // namespace quillet::platform
