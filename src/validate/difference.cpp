/*
 * Maps each DifferenceKind to its name for scripts, and tells which kinds the diff file writes as
 * folder entries.
 */
#include "validate/difference.h"

namespace quillet::validate {

std::string_view KindText(DifferenceKind kind) {
  switch (kind) {
    case DifferenceKind::ChangedFile:
      return "changed file";
    case DifferenceKind::MissingFile:
      return "missing file";
    case DifferenceKind::ExtraFile:
      return "extra file";
    case DifferenceKind::MissingFolder:
      return "missing folder";
    case DifferenceKind::ExtraFolder:
      return "extra folder";
    case DifferenceKind::UnreadableFolder:
      return "unreadable folder";
    case DifferenceKind::FolderSignature:
      return "folder signature";
    case DifferenceKind::FileName:
      return "file name";
    case DifferenceKind::ReplacedFolder:
      return "replaced folder";
  }
  // Reached only by a value outside the enumerators, which gets the empty name.
  return "";
}

bool IsFolderEntry(DifferenceKind kind) {
  // These four are the kinds DiffFile::Add sends to FolderEntry; the two lists must change
  // together.
  return kind == DifferenceKind::MissingFolder || kind == DifferenceKind::ExtraFolder ||
         kind == DifferenceKind::UnreadableFolder || kind == DifferenceKind::ReplacedFolder;
}

}  // namespace quillet::validate
