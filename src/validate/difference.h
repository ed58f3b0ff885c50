#pragma once

// One difference a validation finds, as the diff file and the JSON verdict
// both record it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::validate {

// What differs.
enum class DifferenceKind {
  ChangedFile,
  MissingFile,
  ExtraFile,
  MissingFolder,
  ExtraFolder,
  UnreadableFolder,
  FolderSignature,
  FileName,        // a single file validated under another path than it was signed with
  ReplacedFolder,  // a folder that was replaced or moved away while it was read again
};

// Every kind, in the order the counts list them.
inline constexpr std::array<DifferenceKind, 9> kDifferenceKinds = {
    DifferenceKind::ChangedFile,     DifferenceKind::MissingFile, DifferenceKind::ExtraFile,
    DifferenceKind::MissingFolder,   DifferenceKind::ExtraFolder, DifferenceKind::UnreadableFolder,
    DifferenceKind::FolderSignature, DifferenceKind::FileName,    DifferenceKind::ReplacedFolder};

// The kind's name for scripts: "changed file", "missing folder", "folder
// signature", "file name", …
std::string_view KindText(DifferenceKind kind);

// Whether the diff file writes the kind as a folder entry (a path and one
// word line) rather than a value entry (Expected and Obtained).
bool IsFolderEntry(DifferenceKind kind);

// One difference: its kind, where it is (the path as the diff file names it,
// before control characters are escaped) and the recorded and recomputed
// values, each absent where that side has none.
struct Difference {
  DifferenceKind kind = DifferenceKind::ChangedFile;
  std::string location;
  std::optional<std::string> expected;
  std::optional<std::string> obtained;
  bool operator==(const Difference&) const = default;
};

}  // namespace quillet::validate
