#include "validate/validation.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "fileCrawler/crawler.h"
#include "treesign/tree_signer.h"
#include "util/paths.h"
#include "validate/diff_file.h"

namespace quillet::validate {
namespace {

using sigio::SignDir;
using sigio::SignFile;

// Every real signature text is non-empty: an empty recomputed text means the
// file could not be signed, and it must never count as a match.
std::optional<std::string_view> Obtained(const std::string& recomputed) {
  if (recomputed.empty()) return std::nullopt;
  return std::string_view(recomputed);
}

// Index of the first element of each Path, for pairing without a quadratic search.
template <class T>
std::unordered_map<std::string_view, std::size_t> FirstByPath(const std::vector<T>& items) {
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) index.emplace(items[i].Path, i);
  return index;
}

using FolderSignatures = family::Rules::FolderSignatures;

struct Walk {
  FolderSignatures folderSignatures;
  const std::string& rootDirectory;
  Verbosity verbose;
  diagnostics::Output& out;
  DiffFile& diff;

  bool Match(const SignDir& theDir, const SignDir& newDir, const std::string& location) {
    bool allMatched = true;
    if (folderSignatures == FolderSignatures::Compare) {
      const std::string& want = theDir.Signature.Signature;
      const std::string& got = newDir.Signature.Signature;
      if (got.empty() || want != got) {
        diff.ValueEntry(theDir.Path, want, Obtained(got));
        allMatched = false;
      }
    }

    const auto& dirs = sigio::ListOf(theDir.Dirs);
    const auto& newDirs = sigio::ListOf(newDir.Dirs);
    const auto newDirIndex = FirstByPath(newDirs);
    for (const SignDir& sub : dirs) {
      const std::string subLocation = paths::Join(rootDirectory, sub.Path);
      if (auto it = newDirIndex.find(sub.Path); it != newDirIndex.end()) {
        if (!Match(sub, newDirs[it->second], subLocation)) allMatched = false;
      } else {
        if (IsVerbose(verbose)) {
          out.Write({"There is a missing folder from the signing process. Missing: ", subLocation});
        }
        diff.FolderEntry(subLocation, DiffFile::FolderKind::Missing);
        allMatched = false;
      }
    }
    const auto dirIndex = FirstByPath(dirs);
    for (const SignDir& sub : newDirs) {
      if (dirIndex.contains(sub.Path)) continue;
      const std::string subLocation = paths::Join(rootDirectory, sub.Path);
      if (IsVerbose(verbose)) {
        out.Write({"There is an extra folder from the signing process. Extra: ", subLocation});
      }
      diff.FolderEntry(subLocation, DiffFile::FolderKind::Unexpected);
      allMatched = false;
    }

    const auto& files = sigio::ListOf(theDir.Files);
    const auto& newFiles = sigio::ListOf(newDir.Files);
    const auto newFileIndex = FirstByPath(newFiles);
    for (const SignFile& file : files) {
      const std::string fileLocation = paths::Join(location, file.Path);
      const std::string& want = file.Signature.Signature;
      if (auto it = newFileIndex.find(file.Path); it != newFileIndex.end()) {
        const std::string& got = newFiles[it->second].Signature.Signature;
        if (!got.empty() && got == want) continue;
        if (IsVerbose(verbose)) {
          out.Write({"There is a mismatch file in the signing process.", fileLocation, " Got", got,
                     "wanted", want});
        }
        diff.ValueEntry(fileLocation, want, Obtained(got));
      } else {
        if (IsVerbose(verbose)) {
          out.Write({"There is a missing file from the signing process. Missing: ", fileLocation});
        }
        diff.ValueEntry(fileLocation, want, std::nullopt);
      }
      allMatched = false;
    }
    const auto fileIndex = FirstByPath(files);
    for (const SignFile& file : newFiles) {
      if (fileIndex.contains(file.Path)) continue;
      const std::string fileLocation = paths::Join(location, file.Path);
      if (IsVerbose(verbose)) {
        out.Write({"There is an extra file in the signing process. Extra: ", fileLocation});
      }
      diff.ValueEntry(fileLocation, std::nullopt, Obtained(file.Signature.Signature));
      allMatched = false;
    }
    return allMatched;
  }
};

// Whether both trees matched, and why the diff file could not be written
// when it could not.
struct Comparison {
  bool matched = false;
  MaybeError diffError;
};

Comparison compareSigningList(FolderSignatures folderSignatures,
                              const sigio::SignInfo& signingList,
                              const sigio::SignInfo& newsigningList,
                              const std::string& rootDirectory, Verbosity verbose,
                              RootCheck rootCheck, diagnostics::Output& diagOutput,
                              const std::string& diff) {
  Result<DiffFile> file = DiffFile::Open(diff, verbose, diagOutput);
  if (!file.ok()) {
    diagOutput.Write({file.error().message});
    return Comparison{};
  }
  if (rootCheck == RootCheck::Compare && signingList.Dir.Path != newsigningList.Dir.Path) {
    if (IsVerbose(verbose)) {
      diagOutput.Write({"Directory names do not match. Wanted", signingList.Dir.Path, "got",
                        newsigningList.Dir.Path});
    }
    return Comparison{false, file.value().Close()};
  }
  Walk walk{folderSignatures, rootDirectory, verbose, diagOutput, file.value()};
  const bool matched = walk.Match(signingList.Dir, newsigningList.Dir, rootDirectory);
  return Comparison{matched, file.value().Close()};
}

}  // namespace

Verdict ValidateFile(const sigio::SignInfo& signingList, const std::string& passedInFile,
                     family::Family& family, const runenv::Environment& env,
                     const std::string& diff) {
  const Verbosity verbose = env.verbosity;
  diagnostics::Output& diagOutput = env.out;
  Result<DiffFile> file = DiffFile::Open(diff, verbose, diagOutput);
  if (!file.ok()) {
    diagOutput.Write({file.error().message});
    return Verdict{false, std::nullopt, std::nullopt};
  }
  const std::string& recordedPath = signingList.File.Path;
  if (passedInFile != recordedPath) {
    if (family.rules().nameMismatchLine == family::Rules::NameMismatchLine::Always ||
        IsVerbose(verbose)) {
      diagOutput.Write(
          {"ERROR - File Name did not match. Wanted", recordedPath, "got", passedInFile});
    }
    file.value().ValueEntry(recordedPath, recordedPath, passedInFile);
    return Verdict{false, std::nullopt, file.value().Close()};
  }

  family::Recomputation again = family.RecomputeFile(recordedPath, verbose, diagOutput);
  if (again.error) {
    // A fatal stop leaves the earlier diff file as it was.
    if (again.error->IsFatal()) return Verdict{false, again.error, std::nullopt};
    diagOutput.Write({"There was an error signing file", again.error->message});
    return Verdict{false, std::nullopt, file.value().Close()};
  }
  if (!again.signature) return Verdict{false, std::nullopt, file.value().Close()};

  const std::string& want = signingList.File.Signature.Signature;
  const std::string& got = *again.signature;
  if (!got.empty() && got == want) {
    if (IsVerbose(verbose)) diagOutput.Write({"The files signature matched."});
    return Verdict{true, std::nullopt, file.value().Close()};
  }
  if (IsVerbose(verbose)) {
    diagOutput.Write({"The file:", recordedPath, signingList.Algorithm.Algorithm,
                      "signature did not match. Wanted:", want, " Got: ", got});
  }
  file.value().ValueEntry(recordedPath, want, Obtained(got));
  return Verdict{false, std::nullopt, file.value().Close()};
}

Verdict ValidateDir(const sigio::SignInfo& signingList, const std::string& passedInDir,
                    family::Family& family, RootCheck rootCheck, const runenv::Environment& env,
                    const std::string& diff) {
  sigio::SignInfo newSigningInfo;
  newSigningInfo.Sort = signingList.Sort;
  const std::string& pathToUse = passedInDir.empty() ? signingList.Dir.Path : passedInDir;
  if (MaybeError err = fileCrawler::CreateNewList(newSigningInfo, pathToUse, signingList.Include,
                                                  signingList.Exclude, env)) {
    env.out.Write({err->message});
    return Verdict{false, std::nullopt, std::nullopt};
  }
  // Re-signing is not looked at beyond a fatal error: whatever it left
  // unsigned keeps an empty signature, which never matches.
  if (MaybeError err = treesign::SignRecord(newSigningInfo, family, env); err && err->IsFatal()) {
    return Verdict{false, err, std::nullopt};
  }
  Comparison compared = compareSigningList(family.rules().folderSignatures, signingList,
                                           newSigningInfo, passedInDir, env.verbosity, rootCheck,
                                           env.out, diff);
  if (compared.matched) return Verdict{true, std::nullopt, std::move(compared.diffError)};
  env.out.Write({"Files did not match"});
  return Verdict{false, std::nullopt, std::move(compared.diffError)};
}

}  // namespace quillet::validate
