/*
 * Builds the diff file's entries as text and streams them through a PieceBuffer into a replacement
 * file that only Close commits. Open or StartDiffFile creates it. Add routes each difference to
 * ValueEntry or FolderEntry by kind and may keep it. Close must come last: it flushes the buffer,
 * then commits or drops the file.
 */
#include "validate/diff_file.h"

#include "util/printable.h"
#include "util/tabwriter.h"

namespace quillet::validate {

Result<DiffFile> DiffFile::Open(const std::string& diff, Verbosity verbose,
                                diagnostics::Output& diagOutput, KeepDifferences keep) {
  std::string name = diff;
  if (name.empty()) {
    if (IsVerbose(verbose)) diagOutput.Write({"No diff file provided, using diff.txt."});
    name = DiffFileName(diff);
  } else if (IsVerbose(verbose)) {
    diagOutput.Write({"Using ", name, " for manifest."});
  }
  // The new content goes to a replacement file with mode 0600; the earlier diff file is untouched
  // until Commit.
  auto file = platform::StartReplacement(name, 0600);
  if (!file.ok()) return file.error();
  return DiffFile(std::move(file).value(), keep);
}

std::string DiffFileName(const std::string& diff) {
  return diff.empty() ? "diff.txt" : diff;
}

std::optional<DiffFile> StartDiffFile(const std::string& diff, const runenv::Environment& env,
                                      KeepDifferences keep) {
  Result<DiffFile> opened = DiffFile::Open(diff, env.verbosity, env.out, keep);
  if (!opened.ok()) {
    // The failure is printed here because Open prints nothing when it fails.
    env.out.Write({opened.error().message});
    return std::nullopt;
  }
  return std::move(opened).value();
}

std::string NoDiffFileCause(const std::string& diff) {
  return "no difference could be recorded: the diff file " + DiffFileName(diff) +
         " could not be created, so the validation fails";
}

void DiffFile::Add(Difference difference) {
  // The folder kinds here must stay the four that IsFolderEntry names; every other kind takes the
  // default value entry.
  switch (difference.kind) {
    case DifferenceKind::MissingFolder:
      FolderEntry(difference.location, FolderKind::Missing);
      break;
    case DifferenceKind::ExtraFolder:
      FolderEntry(difference.location, FolderKind::Unexpected);
      break;
    case DifferenceKind::UnreadableFolder:
      FolderEntry(difference.location, FolderKind::Unreadable);
      break;
    case DifferenceKind::ReplacedFolder:
      FolderEntry(difference.location, FolderKind::Replaced);
      break;
    default:
      ValueEntry(difference.location, difference.expected, difference.obtained);
      break;
  }
  // The difference is moved only after its entry has been built from it.
  if (keep_ == KeepDifferences::Yes) kept_.push_back(std::move(difference));
}

void DiffFile::ValueEntry(std::string_view path, std::optional<std::string_view> expected,
                          std::optional<std::string_view> obtained) {
  TabWriter writer(TabWriter::Settings{10, 5, 2, ' '});
  // Values are escaped like paths: a signature text read from an edited
  // manifest can hold anything, a line end or a tab included.
  const auto side = [&](std::string_view label, std::optional<std::string_view> value) {
    writer.Write(label);
    writer.Write("\t");
    // A missing side is written as a single space, so its line still has a value cell.
    writer.Write(value ? printable::EscapeControls(*value) : std::string(" "));
    writer.Write("\n");
  };
  side("Expected", expected);
  side("Obtained", obtained);
  std::string entry = printable::EscapeControls(path);
  entry += "\r\n";
  entry += writer.Flush();
  entry += "\r\n";
  pieces_.Append(entry);
}

void DiffFile::FolderEntry(std::string_view path, FolderKind kind) {
  std::string entry = printable::EscapeControls(path);
  entry += "\r\n";
  switch (kind) {
    case FolderKind::Missing:
      entry += "missing folder\r\n";
      break;
    case FolderKind::Unexpected:
      entry += "unexpected folder\r\n";
      break;
    case FolderKind::Unreadable:
      entry += "unreadable folder\r\n";
      break;
    case FolderKind::Replaced:
      entry += "replaced folder\r\n";
      break;
  }
  entry += "\r\n";
  pieces_.Append(entry);
}

MaybeError DiffFile::Close() {
  // After a failed write the file is lost already; it is said once, here.
  MaybeError writeError = pieces_.Finish();
  // A second Close finds no file and returns whatever Finish gives then.
  if (!file_) return writeError;
  // The file is moved out first, so on both the error path and the commit path this object no
  // longer holds it.
  std::unique_ptr<platform::ReplacementFile> file = std::move(file_);
  if (writeError) return writeError;  // dropping the file removes its temporary
  return file->Commit();
}

}  // namespace quillet::validate
