#include "output/report.h"

#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/replace_file.h"
#include "sigio/vocabulary.h"
#include "util/paths.h"
#include "util/piece_buffer.h"
#include "util/printable.h"
#include "util/tabwriter.h"
#include "util/timefmt.h"
#include "util/unicode.h"
#include "util/uniform_table.h"

namespace quillet::output {

namespace {

constexpr unsigned kReportMode = 0600;
constexpr const char* kBlockEnd = "\r\n\r\n";

TabWriter::Settings HeaderSettings() {
  return {10, 5, 2, ' '};
}
TabWriter::Settings TableSettings() {
  return {10, 5, 2, ' '};
}
TabWriter::Settings SummarySettings() {
  return {5, 5, 2, ' '};
}

// One header line: the label (ending in a tab), one space, the value.
void HeaderLine(TabWriter& writer, std::string_view label, std::string_view value) {
  std::string line(label);
  line += ' ';
  line += value;
  line += '\n';
  writer.Write(line);
}

// The rows of the file table in order: a directory's own files, then its
// sub-directories' rows, in pre-order and stored order. A directory's
// location is the root itself when its recorded path is the root, else the
// root joined with its relative path. Walks with its own stack, so a deep
// tree cannot exhaust the call stack. `row` gets each file and its name.
template <class Row>
void traverseAndPrintDir(const sigio::SignDir& theDir, const std::string& rootDirectory,
                         const Row& row) {
  std::vector<const sigio::SignDir*> pending{&theDir};
  while (!pending.empty()) {
    const sigio::SignDir& dir = *pending.back();
    pending.pop_back();
    const std::string location = dir.Path == rootDirectory ? paths::Clean(rootDirectory)
                                                           : paths::Join(rootDirectory, dir.Path);
    if (dir.Files) {
      for (const sigio::SignFile& file : *dir.Files) {
        row(file, paths::JoinName(location, file.Path));
      }
    }
    if (dir.Dirs) {
      for (auto it = dir.Dirs->rbegin(); it != dir.Dirs->rend(); ++it) pending.push_back(&*it);
    }
  }
}

// Every file of the run with the name its row shows.
template <class Row>
void EachFileRow(const sigio::SignInfo& info, bool singleFile, const std::string& root,
                 const Row& row) {
  if (singleFile) {
    row(info.File, info.File.Path);
  } else {
    traverseAndPrintDir(info.Dir, root, row);
  }
}

// The cells of a file's row before its name.
struct RowCells {
  std::string bytes;
  std::vector<std::string_view> cells;
  explicit RowCells(const sigio::SignFile& file) : bytes(std::to_string(file.Bytes)) {
    cells = {file.Date, file.Time, bytes, file.Signature.Signature};
  }
};

const std::vector<std::string_view> kHeading = {"Date", "Time", "Bytes", "Signature"};
const std::vector<std::string_view> kRule = {"----------", "--------", "-----------", "--------"};

// The file table, written in pieces as it is laid out: the column widths
// are measured over every row first, then the rows are written, so the
// table is never held whole.
MaybeError WriteTable(platform::ReplacementFile& file, const sigio::SignInfo& info, bool singleFile,
                      const std::string& root) {
  UniformTable table(TableSettings(), kHeading.size());
  table.Measure(kHeading);
  table.Measure(kRule);
  EachFileRow(info, singleFile, root, [&](const sigio::SignFile& f, const std::string&) {
    table.Measure(RowCells(f).cells);
  });

  PieceBuffer pieces(std::size_t{1} << 20,
                     [&file](std::string_view piece) { return file.Write(piece); });
  table.AppendLine(pieces.text(), kHeading, "Filename");
  table.AppendLine(pieces.text(), kRule, "--------");
  EachFileRow(info, singleFile, root, [&](const sigio::SignFile& f, const std::string& name) {
    table.AppendLine(pieces.text(), RowCells(f).cells, printable::EscapeControls(name));
    pieces.Spill();
  });
  return pieces.Finish();
}

std::string HeaderBlock(const sigio::SignInfo& info, const std::string& root) {
  const std::string& algorithm = info.Algorithm.Algorithm;
  TabWriter writer(HeaderSettings());
  HeaderLine(writer, "Brevant:\t", printable::EscapeControls(root));
  HeaderLine(writer, "Date:\t", timefmt::ReportStamp(platform::ToLocal(platform::Now().seconds)));
  HeaderLine(writer, "UTC Date:\t", timefmt::ReportStamp(platform::ToUtc(platform::Now().seconds)));
  HeaderLine(writer, "Type:\t", info.SignType);
  HeaderLine(writer, "Algorithm:\t", algorithm);
  HeaderLine(writer, "SasSeed:\t", algorithm == "CRC-16/SAS" ? info.Algorithm.SASSeed : "");
  if (unicode::ToUpper(algorithm).find("CRC") == std::string::npos) {
    HeaderLine(writer, "HashSecretUsed:\t", info.Algorithm.UsedSecret ? "true" : "false");
  }
  HeaderLine(writer, "Include:\t", info.Include);
  HeaderLine(writer, "Exclude:\t", info.Exclude);
  return writer.Flush();
}

std::string SummaryBlock(const sigio::SignInfo& info, bool singleFile) {
  TabWriter writer(SummarySettings());
  if (singleFile) {
    writer.Write("\tDirectories:\t=\t0\n");
    writer.Write("\tFiles:\t=\t1\n");
    writer.Write("\tBytes:\t=\t" + std::to_string(info.File.Bytes) + "\r\n");
    writer.Write("\tMeta :\t=\t" + info.File.Signature.Signature + "\r\n");
  } else {
    writer.Write("\tDirectories:\t=\t" + std::to_string(info.Dir.TotalDirCount) + "\r\n");
    writer.Write("\tFiles:\t=\t" + std::to_string(info.Dir.TotalFileCount) + "\r\n");
    writer.Write("\tBytes:\t=\t" + std::to_string(info.Dir.Bytes) + "\r\n");
    writer.Write("\tMeta :\t=\t" + info.Dir.Signature.Signature + "\r\n");
  }
  return writer.Flush();
}

// Writes the three blocks in order; stops at the first write failure.
MaybeError WriteBlocks(platform::ReplacementFile& file, const sigio::SignInfo& info) {
  const bool singleFile = sigio::TargetOf(info.SignType) == sigio::Target::File;
  const std::string& root = singleFile ? info.File.Path : info.Dir.Path;

  if (auto err = file.Write(HeaderBlock(info, root))) return err;
  if (auto err = file.Write(kBlockEnd)) return err;
  if (auto err = WriteTable(file, info, singleFile, root)) return err;
  if (auto err = file.Write(kBlockEnd)) return err;
  if (auto err = file.Write("Summary of " + printable::EscapeControls(root) + "\r\n")) return err;
  return file.Write(SummaryBlock(info, singleFile));
}

}  // namespace

Result<std::unique_ptr<platform::ReplacementFile>> StartOutput(const std::string& outputPath) {
  return platform::StartReplacement(outputPath, kReportMode);
}

MaybeError WriteOutput(platform::ReplacementFile& file, const sigio::SignInfo& signingInfo) {
  return WriteBlocks(file, signingInfo);
}

MaybeError CreateOutput(const std::string& outputPath, const sigio::SignInfo& signingInfo) {
  auto opened = StartOutput(outputPath);
  if (!opened.ok()) return opened.error();
  platform::ReplacementFile& file = *opened.value();
  // A report that cannot be written whole leaves the earlier one in place.
  if (auto err = WriteOutput(file, signingInfo)) return err;
  return file.Commit();
}

}  // namespace quillet::output
