#pragma once

// The diff file: every difference a validation finds, as entries of two
// shapes. A value entry is the path + CRLF, "Expected" and "Obtained" lines
// laid out by a tab writer (a missing side shows a lone space), and CRLF; a
// folder entry is the path + CRLF, "missing folder", "unexpected folder" or
// "unreadable folder" + CRLF, and CRLF. Control characters in an entry's
// path and in its Expected and Obtained values are written as \xHH. The
// file is replaced whole when it is closed: until then, and when it cannot
// be written, the earlier diff file stays as it was.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/flags.h"
#include "diagnostics/output.h"
#include "platform/replace_file.h"
#include "runenv/environment.h"
#include "util/piece_buffer.h"
#include "validate/difference.h"

namespace quillet::validate {

// Whether the differences written to a diff file are also kept in memory,
// for the JSON verdict.
enum class KeepDifferences { No, Yes };

class DiffFile {
 public:
  enum class FolderKind { Missing, Unexpected, Unreadable, Replaced };

  // Starts the new diff file (0600); an empty name means DiffFileName's. Prints
  // the verbose line naming the file. On failure nothing is printed.
  static Result<DiffFile> Open(const std::string& diff, Verbosity verbose,
                               diagnostics::Output& diagOutput,
                               KeepDifferences keep = KeepDifferences::No);

  // Writes the difference's entry: a folder entry for a folder kind, a
  // value entry for every other kind. Kept too when the file was opened so.
  void Add(Difference difference);

  // The differences added so far, in order, when they are kept; none otherwise.
  const std::vector<Difference>& Kept() const { return kept_; }

  // Puts the entries written in place of the earlier diff file. The first
  // write error, or the error of replacing the file, when there was one:
  // the earlier diff file then stays.
  MaybeError Close();

 private:
  // Entries are written in pieces of about this many bytes.
  static constexpr std::size_t kPiece = 1 << 20;

  DiffFile(std::unique_ptr<platform::ReplacementFile> file, KeepDifferences keep)
      : file_(std::move(file)),
        // The file lives on the heap: the sink stays right when this object moves.
        pieces_(kPiece, [to = file_.get()](std::string_view piece) { return to->Write(piece); }),
        keep_(keep) {}
  // A value entry; std::nullopt stands for a side that has no value.
  void ValueEntry(std::string_view path, std::optional<std::string_view> expected,
                  std::optional<std::string_view> obtained);
  // A folder entry.
  void FolderEntry(std::string_view path, FolderKind kind);

  std::unique_ptr<platform::ReplacementFile> file_;
  PieceBuffer pieces_;  // entries not yet written; the first write error
  KeepDifferences keep_;
  std::vector<Difference> kept_;
};

// The file the diff file option `diff` names: "diff.txt" when it is empty.
std::string DiffFileName(const std::string& diff);

// Starts the diff file `diff` as DiffFile::Open does. When it cannot be
// started, prints the error and gives nothing.
std::optional<DiffFile> StartDiffFile(const std::string& diff, const runenv::Environment& env,
                                      KeepDifferences keep);

// Why a validation whose diff file `diff` could not be started fails.
std::string NoDiffFileCause(const std::string& diff);

}  // namespace quillet::validate
