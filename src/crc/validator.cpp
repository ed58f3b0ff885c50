/*
 * Adapts the CRC signer to the shared validation code in validate, which drives the comparison and
 * calls back into a CrcFamily for each recomputation. To check one file, the family looks up the
 * manifest's algorithm by name, builds that algorithm's table and signs the file with the
 * manifest's seed. To re-sign a tree, it first takes the manifest's sort order and then signs the
 * whole list. Each entry point builds a fresh family over the real file system.
 */
#include "crc/validator.h"

#include "crc/catalogue.h"
#include "crc/engine.h"
#include "crc/signer.h"

namespace quillet::crc {
namespace {

// The CRC family: folder signatures are compared, the name-mismatch line is
// always printed, and an unknown algorithm is reported in its own words.
class CrcFamily final : public validate::Family {
 public:
  CrcFamily(const platform::FileSystem& fs, treesign::Jobs jobs) : fs_(fs), jobs_(jobs) {}

  FolderSignatures folderSignatures() const override { return FolderSignatures::Compare; }
  NameMismatchLine nameMismatchLine() const override { return NameMismatchLine::Always; }

  // An unknown algorithm gives an empty Recomputation, with neither text nor error, because the
  // reason has already been written. A failed signing gives back only its error.
  validate::Recomputation RecomputeFile(const sigio::SignInfo& manifest, const std::string& path,
                                        Verbosity verbose,
                                        diagnostics::Output& diagOutput) override {
    const std::string& name = manifest.Algorithm.Algorithm;
    std::optional<CRCAlgorithm> row = findAlgorithm(name);
    if (!row) {
      diagOutput.Write({"Could not find algorithm: ", name});
      return {};
    }
    // The table is built from the found row on every call, before the verbose line and the signing
    // that uses it.
    const Table table = Table::NewTable(*row);
    if (IsVerbose(verbose)) diagOutput.Write({"Checking with CRC algorithm:", name});
    treesign::FileSignature sig =
        signFile(path, *row, manifest.Algorithm.SASSeed, diagOutput, table, fs_);
    if (sig.error) return {std::nullopt, sig.error};
    return {std::move(sig.text), std::nullopt};
  }

  MaybeError ResignTree(sigio::SignInfo& fresh, const sigio::SignInfo& manifest, Verbosity verbose,
                        diagnostics::Output& diagOutput) override {
    // The manifest's order must be set before SignList, because it decides how directory
    // signatures are combined. Without it, the recomputed folder signatures could differ from the
    // manifest's even when the files match.
    fresh.Sort = manifest.Sort;
    MaybeError err = SignList(fresh, manifest.Algorithm.Algorithm, verbose,
                              manifest.Algorithm.SASSeed, diagOutput, fs_, jobs_);
    // Only a fatal error ends validation here. A non-fatal one is dropped, and the caller goes on
    // to compare whatever `fresh` now holds.
    if (err && err->IsFatal()) return err;
    return std::nullopt;
  }

 private:
  const platform::FileSystem& fs_;
  treesign::Jobs jobs_;
};

}  // namespace

validate::Verdict ValidateFile(const sigio::SignInfo& signingList, const std::string& passedInFile,
                               Verbosity verbose, diagnostics::Output& diagOutput,
                               const std::string& diff) {
  // A single file is signed on one job.
  CrcFamily family(platform::RealFileSystem(), 1);
  return validate::ValidateFile(family, signingList, passedInFile, verbose, diagOutput, diff);
}

validate::Verdict ValidateDir(const sigio::SignInfo& signingList, const std::string& passedInDir,
                              Verbosity verbose, validate::RootCheck ignoreFirstFolderName,
                              OnListError continueOnError, diagnostics::Output& diagOutput,
                              const std::string& diff, treesign::Jobs jobs) {
  CrcFamily family(platform::RealFileSystem(), jobs);
  return validate::ValidateDir(family, signingList, passedInDir, verbose, ignoreFirstFolderName,
                               continueOnError, diagOutput, diff);
}

}  // namespace quillet::crc
