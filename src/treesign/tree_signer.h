#pragma once

// The one tree walk that both signing families share. The differences
// between the families are explicit rules; how a file or a concatenation is
// signed comes from the family's Signer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/output.h"
#include "sigio/records.h"
#include "treesign/dir_sig_return.h"
#include "base/error.h"
#include "base/flags.h"

namespace quillet::treesign {

// What signing one file gave: the signature text and the bytes read, or an
// error (with an empty text and 0 bytes).
struct FileSignature {
  std::string text;
  std::int64_t bytes = 0;
  MaybeError error;
};

// A family's way of signing.
class Signer {
 public:
  virtual ~Signer() = default;
  // Signs the file at `path` (a complete path). A line that belongs to this
  // file's signing goes to `fileLines`, never elsewhere. With more than one
  // job, several files are signed at once on worker threads, each with its
  // own `fileLines`: this must be safe to call concurrently.
  virtual FileSignature SignFile(const std::string& path, diagnostics::Output& fileLines) = 0;
  // The directory signature over a concatenation text (walk thread only).
  virtual Result<std::string> SignConcat(std::string_view concat) = 0;
  // The size of the file at `path` before it is signed, when it can be told;
  // used only to show how far a walk has come (walk thread only).
  virtual std::optional<std::int64_t> SizeOf(const std::string& path) {
    static_cast<void>(path);
    return std::nullopt;
  }
};

// How many files may be signed at the same time. 1 signs them strictly one
// after another on the calling thread; more signs them on worker threads
// ahead of the walk, which still prints every line, error and stop in the
// same order and form as one job does.
using Jobs = unsigned;

// One job per hardware thread (at least one).
Jobs HardwareJobs();

// Where the two families' walks differ.
struct WalkRules {
  // A file of a tree that cannot be signed: the CRC family stops with
  // "Error signing file <name>"; the hash family keeps the empty signature
  // and size 0, writes one "ERROR - Could not sign file" line and goes on.
  enum class FileFailure { StopWithNamedError, KeepEmptyAndContinue };
  // A subdirectory's error: the CRC family replaces it by "Error parsing
  // directory <path>"; the hash family passes it up unchanged.
  enum class SubdirFailure { NameTheSubdirectory, PassUnchanged };
  // The verbose line after a file: with the elapsed time (CRC, written even
  // when signing failed) or with the signature (hash).
  enum class SignedLine { WithElapsedTime, WithSignature };

  FileFailure fileFailure;
  SubdirFailure subdirFailure;
  SignedLine signedLine;
};

// The rules of each family.
WalkRules CrcRules();
WalkRules HashRules();

// Signs the single file of `file` (its Path is the full path). On failure the
// record is left unsigned and the error returned.
MaybeError SignSingleFile(sigio::SignFile& file, const sigio::Algorithm& algorithmRef,
                          Verbosity verbose, diagnostics::Output& diagOutput, Signer& signer,
                          const WalkRules& rules);

// Signs `theDir` and everything below it in place: file signatures and
// sizes, directory signatures (default or "ZIR" order), byte totals and the
// file and directory totals. A fatal error always travels up unchanged.
// When `diagOutput` also is a WalkProgress (walk_progress.h), it hears the
// totals first, each finished file in walk order, and the end of the walk.
DirSigReturn ParseNSignFilesNDirectory(sigio::SignDir& theDir,
                                              const std::string& rootDirectory,
                                              const sigio::Algorithm& algorithmRef,
                                              Verbosity verbose, const std::string& sortType,
                                              diagnostics::Output& diagOutput, Signer& signer,
                                              const WalkRules& rules, Jobs jobs = 1);

// Signs a crawled record (single file or tree, by its SignType) whose
// Algorithm is already set; for a tree also counts the top directory and
// sets its Bytes.
MaybeError SignRecord(sigio::SignInfo& info, Verbosity verbose, const std::string& sortType,
                      diagnostics::Output& diagOutput, Signer& signer, const WalkRules& rules,
                      Jobs jobs = 1);

}  // namespace quillet::treesign
