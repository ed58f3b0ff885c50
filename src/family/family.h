#pragma once

// An algorithm family as one object, built once at the edge of a run (from
// the command line to sign, from the manifest to validate): the algorithm,
// its seed or key and the order it combines signatures in, the rules where
// the families differ, and how it signs a file and a directory.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/flags.h"
#include "diagnostics/output.h"
#include "family/file_signature.h"
#include "sigio/records.h"
#include "sigio/vocabulary.h"

namespace quillet::family {

// Where the families behave differently.
struct Rules {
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
  // Whether a tree validation compares folder signatures (CRC) or only
  // pairs folders and files (hash).
  enum class FolderSignatures { Compare, Skip };
  // Whether the file-name mismatch line of a single-file validation is
  // always printed (CRC) or only when verbose (hash).
  enum class NameMismatchLine { Always, VerboseOnly };

  FileFailure fileFailure;
  SubdirFailure subdirFailure;
  SignedLine signedLine;
  FolderSignatures folderSignatures;
  NameMismatchLine nameMismatchLine;
};

// The CRC family's rules: stop at the first file that cannot be signed and
// name the subdirectory a failure came from; compare folder signatures;
// always say when a single file's name does not match.
inline constexpr Rules kCrcRules{Rules::FileFailure::StopWithNamedError,
                                 Rules::SubdirFailure::NameTheSubdirectory,
                                 Rules::SignedLine::WithElapsedTime,
                                 Rules::FolderSignatures::Compare, Rules::NameMismatchLine::Always};

// The hash family's rules: keep going past a file that cannot be signed
// (empty signature, size 0) and pass a subdirectory's error up unchanged;
// pair folders and files without comparing folder signatures; say that a
// single file's name does not match only when verbose.
inline constexpr Rules kHashRules{Rules::FileFailure::KeepEmptyAndContinue,
                                  Rules::SubdirFailure::PassUnchanged,
                                  Rules::SignedLine::WithSignature, Rules::FolderSignatures::Skip,
                                  Rules::NameMismatchLine::VerboseOnly};

// A single file's signature recomputed for validation: the text, or an
// error printed as "There was an error signing file" (a fatal one travels
// up), or neither when the family already printed why the file cannot be
// checked.
struct Recomputation {
  std::optional<std::string> signature;
  MaybeError error;
};

// One algorithm of one family, with its seed or key and order.
class Family {
 public:
  virtual ~Family() = default;

  // The family's rules.
  const Rules& rules() const { return rules_; }
  // The order directory signatures are combined in.
  sigio::SortOrder order() const { return order_; }

  // Nothing when the algorithm can sign; else the error that ends a signing
  // run before anything is signed.
  virtual MaybeError CanSign() const = 0;
  // The run's algorithm record, for a signing run whose reference is `sigRef`.
  virtual sigio::Algorithm AlgorithmRecord(std::string sigRef) const = 0;
  // The family's own verbose line when a signing run starts, if it has one.
  virtual void AnnounceSigning(Verbosity verbosity, diagnostics::Output& out) const;

  // Signs the file at `path` (a complete path). A line that belongs to this
  // file's signing goes to `fileLines`, never elsewhere. Several files may be
  // signed at once on worker threads, each with its own `fileLines`: this
  // must be safe to call concurrently.
  virtual FileSignature SignFile(const std::string& path, diagnostics::Output& fileLines) = 0;
  // The directory signature over a concatenation text (one thread only).
  virtual Result<std::string> SignConcat(std::string_view concat) = 0;
  // The signature of a single file recomputed for validation, with the
  // family's own lines.
  virtual Recomputation RecomputeFile(const std::string& path, Verbosity verbosity,
                                      diagnostics::Output& out) = 0;

 protected:
  Family(const Rules& rules, sigio::SortOrder order) : rules_(rules), order_(order) {}

 private:
  Rules rules_;
  sigio::SortOrder order_;
};

}  // namespace quillet::family
