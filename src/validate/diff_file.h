#pragma once

// The diff file: every difference a validation finds, as entries of two
// shapes. A value entry is the path + CRLF, "Expected" and "Obtained" lines
// laid out by a tab writer (a missing side shows a lone space), and CRLF; a
// folder entry is the path + CRLF, "missing folder" or "unexpected folder" +
// CRLF, and CRLF.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/output.h"
#include "platform/fs.h"
#include "base/error.h"
#include "base/flags.h"

namespace quillet::validate {

class DiffFile {
 public:
  enum class FolderKind { Missing, Unexpected };

  // Creates or empties the diff file (0600); an empty name means "diff.txt".
  // Prints the verbose line naming the file. On failure nothing is printed.
  static Result<DiffFile> Open(const std::string& diff, Verbosity verbose,
                               diagnostics::Output& diagOutput);

  // A value entry; std::nullopt stands for a side that has no value.
  void ValueEntry(std::string_view path, std::optional<std::string_view> expected,
                  std::optional<std::string_view> obtained);

  // A folder entry.
  void FolderEntry(std::string_view path, FolderKind kind);

 private:
  explicit DiffFile(std::unique_ptr<platform::OutputFile> file) : file_(std::move(file)) {}
  std::unique_ptr<platform::OutputFile> file_;
};

}  // namespace quillet::validate
