#pragma once

// Validation written once for both signing families: single files, trees,
// and the diff report. A Family supplies how signatures are recomputed and
// the few points where the families differ.

#include <optional>
#include <string>

#include "diagnostics/output.h"
#include "platform/fs.h"
#include "sigio/records.h"
#include "base/error.h"
#include "base/flags.h"

namespace quillet::validate {

// Whether the top folders' paths are compared (--ignoreFirst skips it).
enum class RootCheck { Compare, Ignore };

// The outcome of a validation: passed or not, or a fatal error that the
// driver must turn into the fatal log.
struct Verdict {
  bool passed = false;
  MaybeError fatal;
};

// The recomputed signature of a single file: the text, or an error printed
// as "There was an error signing file" (a fatal one travels up), or neither
// when the family already printed why the file cannot be checked.
struct Recomputation {
  std::optional<std::string> signature;
  MaybeError error;
};

class Family {
 public:
  virtual ~Family() = default;

  // Whether folder signatures are compared (CRC) or not (hash).
  enum class FolderSignatures { Compare, Skip };
  // Whether the file-name mismatch line is always printed (CRC) or only
  // when verbose (hash).
  enum class NameMismatchLine { Always, VerboseOnly };

  virtual FolderSignatures folderSignatures() const = 0;
  virtual NameMismatchLine nameMismatchLine() const = 0;

  // Recomputes the signature of the manifest's single file at `path`.
  virtual Recomputation RecomputeFile(const sigio::SignInfo& manifest, const std::string& path,
                                      Verbosity verbose, diagnostics::Output& diagOutput) = 0;

  // Re-signs a freshly crawled tree with the manifest's algorithm, seed and
  // order. Only a fatal error is returned; other outcomes are not inspected.
  virtual MaybeError ResignTree(sigio::SignInfo& fresh, const sigio::SignInfo& manifest,
                                Verbosity verbose, diagnostics::Output& diagOutput) = 0;
};

// Checks one file against a file manifest; writes the diff file.
Verdict ValidateFile(Family& family, const sigio::SignInfo& signingList,
                     const std::string& passedInFile, Verbosity verbose,
                     diagnostics::Output& diagOutput, const std::string& diff);

// Checks a tree against a directory manifest: re-crawls with the manifest's
// filters, re-signs, pairs both trees and writes every difference.
Verdict ValidateDir(Family& family, const sigio::SignInfo& signingList,
                    const std::string& passedInDir, Verbosity verbose,
                    RootCheck ignoreFirstFolderName, OnListError continueOnError,
                    diagnostics::Output& diagOutput, const std::string& diff,
                    const platform::FileSystem& fs = platform::RealFileSystem());

}  // namespace quillet::validate
