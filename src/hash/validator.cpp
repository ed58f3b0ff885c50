/*
 * Checks files and trees against a hash manifest by plugging a hash-specific validate::Family into
 * the shared validate::ValidateFile and ValidateDir. The family holds the caller's HMAC key, file
 * system and job count. The algorithm and sort order come from each manifest, not from the family.
 * RecomputeFile re-digests a single file, ResignTree re-signs a whole fresh record through
 * HashList, and folder signatures are never compared.
 */
#include "hash/validator.h"

#include "hash/digest.h"
#include "hash/signer.h"

namespace quillet::hash {
namespace {

// The hash family: folder signatures are not compared, and the name-mismatch
// line is printed only when verbose.
class HashFamily final : public validate::Family {
 public:
  HashFamily(std::string hmacSecret, const platform::FileSystem& fs, treesign::Jobs jobs)
      : hmacSecret_(std::move(hmacSecret)), fs_(fs), jobs_(jobs) {}

  FolderSignatures folderSignatures() const override { return FolderSignatures::Skip; }
  NameMismatchLine nameMismatchLine() const override { return NameMismatchLine::VerboseOnly; }

  // One file is digested with the manifest's algorithm and order and the caller's key. A read or
  // digest error comes back as the error half, with no signature text.
  validate::Recomputation RecomputeFile(const sigio::SignInfo& manifest, const std::string& path,
                                        Verbosity, diagnostics::Output&) override {
    treesign::FileSignature sig =
        CalcHash(manifest.Algorithm.Algorithm, hmacSecret_, path, manifest.Sort, fs_);
    if (sig.error) return {std::nullopt, sig.error};
    return {std::move(sig.text), std::nullopt};
  }

  MaybeError ResignTree(sigio::SignInfo& fresh, const sigio::SignInfo& manifest, Verbosity verbose,
                        diagnostics::Output& diagOutput) override {
    // The fresh record is filled in place with the manifest's algorithm and sort order, so its
    // signatures are comparable with the manifest's.
    MaybeError err = HashList(fresh, manifest.Algorithm.Algorithm, hmacSecret_, verbose,
                              manifest.Sort, diagOutput, fs_, jobs_);
    // Only a fatal error aborts validation. Any other error from HashList is dropped, and the
    // fresh record is left as HashList filled it.
    if (err && err->IsFatal()) return err;
    return std::nullopt;
  }

 private:
  std::string hmacSecret_;
  const platform::FileSystem& fs_;
  treesign::Jobs jobs_;
};

}  // namespace

validate::Verdict ValidateFile(const sigio::SignInfo& signingList, const std::string& passedInFile,
                               const std::string& hmacSecret, Verbosity verbose,
                               diagnostics::Output& diagOutput, const std::string& diff) {
  // A single file is re-signed with one job.
  HashFamily family(hmacSecret, platform::RealFileSystem(), 1);
  return validate::ValidateFile(family, signingList, passedInFile, verbose, diagOutput, diff);
}

validate::Verdict ValidateDir(const sigio::SignInfo& signingList, const std::string& passedInDir,
                              const std::string& hmacSecret, Verbosity verbose,
                              validate::RootCheck ignoreFirstFolderName,
                              OnListError continueOnError, diagnostics::Output& diagOutput,
                              const std::string& diff, treesign::Jobs jobs) {
  // The job count reaches HashList through the family's ResignTree.
  HashFamily family(hmacSecret, platform::RealFileSystem(), jobs);
  return validate::ValidateDir(family, signingList, passedInDir, verbose, ignoreFirstFolderName,
                               continueOnError, diagOutput, diff);
}

}  // namespace quillet::hash
