#pragma once

// Writing an output file by replacing it whole. The bytes go to a new
// temporary file beside the final name; only a complete, flushed file is
// renamed over the final name. Until then the previous file stays as it
// was, and an error, a failed write or a signal removes the temporary. The
// final name is never opened: a link standing there is replaced, never
// followed, and nothing at that name can make the program wait.

#include <memory>
#include <optional>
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

// Starts replacing `path`. The null device and the standard streams (see
// OutputStreamOf) are not replaced: what is written goes to them as it
// comes, and Commit does nothing more. Refused before anything is created,
// with an error naming the path: when what stands at `path` is neither a
// regular file nor a link (a FIFO, socket, device or folder), or is a link
// to such an entry, and when `path` lies in a
// sticky folder (such as /tmp) and belongs to another user than the one
// running (root included). The temporary is created
// exclusively, with permission bits `mode` (before the process's creation
// mask), as "<path>.quillet-unfinished-<six letters>".
Result<std::unique_ptr<ReplacementFile>> StartReplacement(const std::string& path, unsigned mode);

// StartReplacement without the names of the standard streams: always a file.
Result<std::unique_ptr<ReplacementFile>> StartReplacementOnDisk(const std::string& path,
                                                                unsigned mode);

// Where an output name sends what is written to it.
enum class OutputStream { File, Discard, StandardOutput, StandardError };

// What `path` names as an output: the null device ("/dev/null"; "NUL" on
// Windows) discards, "/dev/stdout" and "/dev/fd/1" are standard output,
// "/dev/stderr" and "/dev/fd/2" standard error; any other name is a file.
OutputStream OutputStreamOf(const std::string& path);

// Whether `path` can be replaced as StartReplacement would, checked before a
// run does any work: nothing, or the error StartReplacement would give for
// what stands there, or for a folder that does not hold it, is no folder or
// cannot be written. Always fine for the null device and the standard
// streams.
MaybeError CheckReplaceablePlace(const std::string& path);

// `path` with its folder resolved as the system resolves it (links followed,
// made absolute), its last name kept as it is: the place a replacement
// lands. None when the folder cannot be resolved.
std::optional<std::string> ResolvedPlace(const std::string& path);

// Replaces `path` with `bytes` that way, from start to commit.
MaybeError ReplaceWholeFile(const std::string& path, std::string_view bytes, unsigned mode);

// The part of a temporary's name after the final name, up to its six
// random letters: what a user sees left over after the program was killed.
inline constexpr std::string_view kUnfinishedMarker = ".quillet-unfinished-";

}  // namespace quillet::platform
