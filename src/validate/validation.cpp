#include "validate/validation.h"

#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "fileCrawler/crawler.h"
#include "platform/replace_file.h"
#include "sigio/vocabulary.h"
#include "treesign/crawl_and_sign.h"
#include "treesign/tree_signer.h"
#include "util/paths.h"
#include "util/printable.h"
#include "validate/diff_file.h"

namespace quillet::validate {
namespace {

using sigio::SignDir;
using sigio::SignFile;

// Every real signature text is non-empty: an empty recomputed text means the
// file could not be signed, and it must never count as a match.
std::optional<std::string_view> Obtained(std::string_view recomputed) {
  if (recomputed.empty()) return std::nullopt;
  return std::string_view(recomputed);
}

// Whether a recorded file and the file found again are the same. A file
// with content matches on its signature, never on an empty one (a file that
// could not be read). An entry without content matches while it is still
// the same entry without content: the same kind, and the same target for a
// link or a device. A manifest that did not record what such an entry was
// (it has an empty signature and no kind) matches any entry without content.
bool SameFile(const SignFile& recorded, const SignFile& found) {
  const std::string_view want = recorded.Signature.Signature;
  const std::string_view got = found.Signature.Signature;
  if (recorded.NoContent) return found.NoContent == recorded.NoContent && want.empty();
  if (found.NoContent) return want.empty();
  return !got.empty() && got == want;
}

// A file's value in a diff entry: its signature, or what an entry without
// content is ("link to /etc/ssl/certs").
std::string Shown(const SignFile& file) {
  if (file.NoContent) return sigio::Describe(*file.NoContent);
  return std::string(file.Signature.Signature.view());
}

// Index of the first element of each Path, for pairing without a quadratic search.
template <class T>
std::unordered_map<std::string_view, std::size_t> FirstByPath(const std::vector<T>& items) {
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) index.emplace(items[i].Path, i);
  return index;
}

// "1 changed file" / "2 changed files".
std::string Count(std::size_t n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what);
}

// The differences found, by kind.
struct Tally {
  std::size_t changedFiles = 0;
  std::size_t missingFiles = 0;
  std::size_t extraFiles = 0;
  std::size_t missingFolders = 0;
  std::size_t extraFolders = 0;
  std::size_t unreadableFolders = 0;
  std::size_t folderSignatures = 0;
  std::size_t replacedFolders = 0;

  // Counts one more difference of `kind`.
  void Add(DifferenceKind kind) {
    switch (kind) {
      case DifferenceKind::ChangedFile:
        ++changedFiles;
        break;
      case DifferenceKind::MissingFile:
        ++missingFiles;
        break;
      case DifferenceKind::ExtraFile:
        ++extraFiles;
        break;
      case DifferenceKind::MissingFolder:
        ++missingFolders;
        break;
      case DifferenceKind::ExtraFolder:
        ++extraFolders;
        break;
      case DifferenceKind::UnreadableFolder:
        ++unreadableFolders;
        break;
      case DifferenceKind::FolderSignature:
        ++folderSignatures;
        break;
      case DifferenceKind::ReplacedFolder:
        ++replacedFolders;
        break;
      case DifferenceKind::FileName:
        break;
    }
  }

  // One line that counts every kind (replaced folders only when there are).
  std::string Text() const {
    const std::string replaced =
        replacedFolders == 0
            ? std::string()
            : "; " + Count(replacedFolders,
                           replacedFolders == 1 ? "replaced folder" : "replaced folders");
    return Count(changedFiles, "changed, ") + Count(missingFiles, "missing and ") +
           Count(extraFiles, extraFiles == 1 ? "extra file; " : "extra files; ") +
           Count(missingFolders, "missing, ") + Count(extraFolders, "extra and ") +
           Count(unreadableFolders,
                 unreadableFolders == 1 ? "unreadable folder; " : "unreadable folders; ") +
           Count(folderSignatures, folderSignatures == 1 ? "differing folder signature"
                                                         : "differing folder signatures") +
           replaced;
  }
};

using FolderSignatures = family::Rules::FolderSignatures;

// How the comparison of two trees goes, with what stays the same on every level.
struct Walk {
  const family::Rules& rules;
  const std::string& rootDirectory;
  const runenv::Environment& env;
  const std::set<std::string>& unreadable;  // recomputed folders that could not be listed
  DiffFile& diff;
  Tally tally;
  std::vector<std::string> extraFiles;  // locations of the extra files, in the order found
  // With a key: which signatures it made (the files' only in the default
  // order), and of those compared where their content matched, how many
  // differ. Most of them differing points at a wrong key.
  bool keyedFiles = false;
  bool keyedFolders = false;
  std::size_t keyedCompared = 0;
  std::size_t keyedDiffering = 0;

  // Writes one difference to the diff file and counts it.
  void Record(DifferenceKind kind, std::string location, std::optional<std::string_view> expected,
              std::optional<std::string_view> obtained) {
    tally.Add(kind);
    diff.Add(Difference{kind, std::move(location),
                        expected ? std::optional<std::string>(*expected) : std::nullopt,
                        obtained ? std::optional<std::string>(*obtained) : std::nullopt});
  }

  // Compares one folder and everything below it. `contentMatched`, when
  // given, tells whether everything inside it matched, folder signatures
  // aside.
  bool Match(const SignDir& theDir, const SignDir& newDir, const std::string& location,
             bool* contentMatched = nullptr) {
    const bool verbose = env.verbose();
    diagnostics::Output& out = env.out;
    bool allMatched = true;
    bool folderDiffers = false;
    bool content = true;
    if (rules.folderSignatures == FolderSignatures::Compare) {
      const std::string_view want = theDir.Signature.Signature;
      const std::string_view got = newDir.Signature.Signature;
      if (got.empty() || want != got) {
        // A folder signature that could not be computed is written as the
        // empty value it is.
        Record(DifferenceKind::FolderSignature, theDir.Path, want, std::string_view(got));
        allMatched = false;
        folderDiffers = true;
      }
    }
    if (unreadable.contains(newDir.Path)) {
      if (verbose) {
        out.Write({"There is an unreadable folder in the signing process. Unreadable: ", location});
      }
      Record(DifferenceKind::UnreadableFolder, location, std::nullopt, std::nullopt);
      allMatched = false;
      content = false;
    }
    if (env.fs.FoundReplaced(location)) {
      if (verbose) {
        out.Write({"There is a replaced folder in the signing process. Replaced: ", location});
      }
      Record(DifferenceKind::ReplacedFolder, location, std::nullopt, std::nullopt);
      allMatched = false;
      content = false;
    }

    const auto& dirs = sigio::ListOf(theDir.Dirs);
    const auto& newDirs = sigio::ListOf(newDir.Dirs);
    const auto newDirIndex = FirstByPath(newDirs);
    sigio::EntryCursor<SignDir> dirEntries(dirs, theDir.EmptyDirs);
    while (const SignDir* entry = dirEntries.Next()) {
      const SignDir& sub = *entry;
      const std::string subLocation = paths::Join(rootDirectory, sub.Path);
      if (auto it = newDirIndex.find(sub.Path); it != newDirIndex.end()) {
        bool subContent = true;
        if (!Match(sub, newDirs[it->second], subLocation, &subContent)) allMatched = false;
        content = content && subContent;
      } else {
        if (verbose) {
          out.Write({"There is a missing folder from the signing process. Missing: ", subLocation});
        }
        Record(DifferenceKind::MissingFolder, subLocation, std::nullopt, std::nullopt);
        allMatched = false;
        content = false;
      }
    }
    auto dirIndex = FirstByPath(dirs);
    if (!theDir.EmptyDirs.empty()) dirIndex.emplace("", 0);  // entries that hold nothing
    for (const SignDir& sub : newDirs) {
      if (dirIndex.contains(sub.Path)) continue;
      const std::string subLocation = paths::Join(rootDirectory, sub.Path);
      if (verbose) {
        out.Write({"There is an extra folder from the signing process. Extra: ", subLocation});
      }
      Record(DifferenceKind::ExtraFolder, subLocation, std::nullopt, std::nullopt);
      allMatched = false;
      content = false;
    }

    const auto& files = sigio::ListOf(theDir.Files);
    const auto& newFiles = sigio::ListOf(newDir.Files);
    const auto newFileIndex = FirstByPath(newFiles);
    sigio::EntryCursor<SignFile> fileEntries(files, theDir.EmptyFiles);
    while (const SignFile* entry = fileEntries.Next()) {
      const SignFile& file = *entry;
      const std::string fileLocation = paths::Join(location, file.Path);
      const std::string_view want = file.Signature.Signature;
      if (auto it = newFileIndex.find(file.Path); it != newFileIndex.end()) {
        const SignFile& newFile = newFiles[it->second];
        const std::string_view got = newFile.Signature.Signature;
        const bool keyed = keyedFiles && !want.empty();
        keyedCompared += keyed ? 1 : 0;
        if (SameFile(file, newFile)) continue;
        if (verbose) {
          out.Write({"There is a mismatch file in the signing process.", fileLocation, " Got", got,
                     "wanted", want});
        }
        const std::string wantText = Shown(file);
        const std::string gotText = Shown(newFile);
        Record(DifferenceKind::ChangedFile, fileLocation, wantText, Obtained(gotText));
        keyedDiffering += keyed && !got.empty() ? 1 : 0;
      } else {
        if (verbose) {
          out.Write({"There is a missing file from the signing process. Missing: ", fileLocation});
        }
        Record(DifferenceKind::MissingFile, fileLocation, Shown(file), std::nullopt);
      }
      allMatched = false;
      content = false;
    }
    auto fileIndex = FirstByPath(files);
    if (!theDir.EmptyFiles.empty()) fileIndex.emplace("", 0);  // entries that hold nothing
    for (const SignFile& file : newFiles) {
      if (fileIndex.contains(file.Path)) continue;
      const std::string fileLocation = paths::Join(location, file.Path);
      if (verbose) {
        out.Write({"There is an extra file in the signing process. Extra: ", fileLocation});
      }
      const std::string gotText = Shown(file);
      Record(DifferenceKind::ExtraFile, fileLocation, std::nullopt, Obtained(gotText));
      extraFiles.push_back(fileLocation);
      allMatched = false;
      content = false;
    }
    if (keyedFolders && content) {
      ++keyedCompared;
      keyedDiffering += folderDiffers ? 1 : 0;
    }
    if (contentMatched != nullptr) *contentMatched = content;
    return allMatched;
  }
};

// Whether `location` is named as the temporary of an output file is:
// "<name>.quillet-unfinished-" and six letters.
bool IsLeftoverTemporary(const std::string& location) {
  const std::string name = paths::Base(location);
  const std::size_t at = name.rfind(platform::kUnfinishedMarker);
  return at != std::string::npos && at > 0 &&
         name.size() == at + platform::kUnfinishedMarker.size() + 6;
}

// Explains the files of this run that lie inside the validated tree and
// showed up as extra files there, and the temporaries a killed run left.
void NoteOwnFiles(const runenv::Environment& env, const std::vector<std::string>& extraFiles,
                  const std::vector<RunFile>& runFiles) {
  if (extraFiles.empty()) return;
  std::set<std::string> extra;
  for (const std::string& location : extraFiles) extra.insert(paths::Clean(location));
  for (const RunFile& own : runFiles) {
    if (own.path.empty() || !extra.contains(paths::Clean(own.path))) continue;
    env.Note(own.path + " is " + own.what +
             " and lies inside the validated tree, where it shows as an extra file; write it "
             "outside the tree");
  }
  for (const std::string& location : extraFiles) {
    if (!IsLeftoverTemporary(location)) continue;
    env.Note(location +
             " is the unfinished output file of a run that was killed while writing it; it "
             "shows as an extra file: remove it once no run is writing there");
  }
}

// Whether `list` was made with a key, and whether that key went into its
// file signatures (not in the ZIR order) and its folder signatures.
struct KeyedSignatures {
  bool files = false;
  bool folders = false;
};
KeyedSignatures KeyedIn(const sigio::SignInfo& list) {
  if (!list.Algorithm.UsedSecret ||
      sigio::FamilyKindOf(list.Algorithm.Type) != sigio::FamilyKind::Hash) {
    return {};
  }
  return {sigio::SortOrderOf(list.Sort) != sigio::SortOrder::Zir, true};
}

// The note for a validation with a key where most of the signatures that
// key made, over content that is otherwise unchanged, differ.
void NoteWrongKey(const runenv::Environment& env, std::size_t differing, std::size_t compared) {
  if (differing == 0 || differing * 2 <= compared) return;
  const std::string which = compared == 1 ? "the one signature made with the key differs"
                                          : std::to_string(differing) + " of the " +
                                                std::to_string(compared) +
                                                " signatures made with the key differ";
  env.Note(which +
           ": unless that much changed, the key given is likely not the one the "
           "manifest was made with");
}

// The verdict of a run that stops with the fatal error `fatal`.
Verdict Stopped(MaybeError fatal) {
  Verdict verdict;
  verdict.fatal = std::move(fatal);
  return verdict;
}

// The verdict once the comparison is over: the diff file put in place of
// the earlier one, the differences kept for the JSON verdict.
Verdict Finish(bool passed, DiffFile& file) {
  Verdict verdict;
  verdict.passed = passed;
  verdict.diffError = file.Close();
  verdict.compared = true;
  verdict.differences = file.Kept();
  return verdict;
}

// The verdict of a validation whose diff file could not be started.
Verdict NoDiffFile(const runenv::Environment& env, const std::string& diff) {
  Verdict verdict;
  FailFor(verdict, env, NoDiffFileCause(diff));
  return verdict;
}

Verdict compareSigningList(const family::Rules& rules, const sigio::SignInfo& signingList,
                           const sigio::SignInfo& newsigningList, const std::string& rootDirectory,
                           RootCheck rootCheck, const runenv::Environment& env,
                           const std::string& diff, const std::set<std::string>& unreadable,
                           const std::vector<RunFile>& runFiles, KeepDifferences keep) {
  std::optional<DiffFile> file = StartDiffFile(diff, env, keep);
  if (!file) return NoDiffFile(env, diff);
  // The same tree whatever separators or "." elements its path was given with.
  const std::string& wanted = signingList.Dir.Path;
  const std::string& got = newsigningList.Dir.Path;
  if (rootCheck == RootCheck::Compare && paths::Clean(wanted) != paths::Clean(got)) {
    if (env.verbose()) {
      env.out.Write({"Directory names do not match. Wanted", wanted, "got", got});
    }
    Verdict verdict = Finish(false, file.value());
    FailFor(verdict, env,
            "the manifest was made for the tree " + wanted + ", not " + got +
                "; add --ignoreFirst to validate a tree that was copied or moved");
    return verdict;
  }
  Walk walk{rules, rootDirectory, env, unreadable, file.value(), {}, {}};
  walk.keyedFiles = KeyedIn(signingList).files;
  walk.keyedFolders = KeyedIn(signingList).folders;
  const bool matched = walk.Match(signingList.Dir, newsigningList.Dir, rootDirectory);
  Verdict verdict = Finish(matched, file.value());
  if (!matched) {
    FailFor(verdict, env, walk.tally.Text() + "; " + WhereTheDifferencesAre(verdict, diff, false));
    NoteWrongKey(env, walk.keyedDiffering, walk.keyedCompared);
    NoteOwnFiles(env, walk.extraFiles, runFiles);
  }
  return verdict;
}

}  // namespace

void FailFor(Verdict& verdict, const runenv::Environment& env, const std::string& cause) {
  env.Note(cause);
  if (verdict.cause.empty()) verdict.cause = cause;
}

std::string WhereTheDifferencesAre(const Verdict& verdict, const std::string& diff, bool one) {
  if (verdict.diffError) {
    return std::string(one ? "the difference is" : "the differences are") +
           " in no file: the diff file " + DiffFileName(diff) + " could not be written";
  }
  return std::string(one ? "the difference is in " : "the differences are in ") +
         DiffFileName(diff);
}

Verdict NothingCompared(const runenv::Environment& env, const std::string& diff,
                        const std::string& cause) {
  Verdict verdict;
  FailFor(verdict, env, cause);
  env.Note("nothing was compared, so no diff file was written: " + DiffFileName(diff) +
           ", if there is one, is an earlier run's");
  return verdict;
}

Verdict ValidateFile(const sigio::SignInfo& signingList, const std::string& passedInFile,
                     family::Family& family, const runenv::Environment& env,
                     const std::string& diff, KeepDifferences keep) {
  const Verbosity verbose = env.verbosity;
  diagnostics::Output& diagOutput = env.out;
  std::optional<DiffFile> file = StartDiffFile(diff, env, keep);
  if (!file) return NoDiffFile(env, diff);
  const std::string& recordedPath = signingList.File.Path;
  if (passedInFile != recordedPath) {
    if (family.rules().nameMismatchLine == family::Rules::NameMismatchLine::Always ||
        IsVerbose(verbose)) {
      diagOutput.Write(
          {"ERROR - File Name did not match. Wanted", recordedPath, "got", passedInFile});
    }
    file.value().Add(
        Difference{DifferenceKind::FileName, recordedPath, recordedPath, passedInFile});
    Verdict verdict = Finish(false, file.value());
    FailFor(verdict, env,
            "the manifest was made for the file " + recordedPath + ", not " + passedInFile +
                "; a single file is validated under the path it was signed with");
    return verdict;
  }

  const std::string_view want = signingList.File.Signature.Signature;
  family::Recomputation again = family.RecomputeFile(recordedPath, verbose, diagOutput);
  if (again.error || !again.signature) {
    // A fatal stop leaves the earlier diff file as it was.
    if (again.error && again.error->IsFatal()) return Stopped(std::move(again.error));
    // Otherwise the file could not be checked: a changed file with nothing
    // obtained, as a file of a tree that cannot be read.
    if (again.error) diagOutput.Write({"There was an error signing file", again.error->message});
    file.value().Add(
        Difference{DifferenceKind::ChangedFile, recordedPath, std::string(want), std::nullopt});
    Verdict verdict = Finish(false, file.value());
    FailFor(verdict, env,
            (again.error ? "the file could not be signed again: " + again.error->message
                         : "the file could not be signed again with the manifest's algorithm " +
                               signingList.Algorithm.Algorithm) +
                "; " + WhereTheDifferencesAre(verdict, diff, true));
    return verdict;
  }

  const std::string& got = *again.signature;
  if (!got.empty() && got == want) {
    if (IsVerbose(verbose)) diagOutput.Write({"The files signature matched."});
    return Finish(true, file.value());
  }
  if (IsVerbose(verbose)) {
    diagOutput.Write({"The file:", recordedPath, signingList.Algorithm.Algorithm,
                      "signature did not match. Wanted:", want, " Got: ", got});
  }
  file.value().Add(Difference{DifferenceKind::ChangedFile, recordedPath, std::string(want),
                              got.empty() ? std::nullopt : std::optional<std::string>(got)});
  Verdict verdict = Finish(false, file.value());
  FailFor(verdict, env,
          "the file's signature changed; " + WhereTheDifferencesAre(verdict, diff, true));
  if (KeyedIn(signingList).files && !got.empty()) NoteWrongKey(env, 1, 1);
  return verdict;
}

Verdict ValidateDir(const sigio::SignInfo& signingList, const std::string& passedInDir,
                    family::Family& family, RootCheck rootCheck, const runenv::Environment& env,
                    const std::string& diff, const std::vector<RunFile>& runFiles,
                    KeepDifferences keep, const std::set<std::string>& leaveOut) {
  sigio::SignInfo newSigningInfo;
  newSigningInfo.Sort = signingList.Sort;
  const std::string& pathToUse = passedInDir.empty() ? signingList.Dir.Path : passedInDir;
  std::set<std::string> unreadable;
  fileCrawler::CrawlExtras extras;
  extras.unreadableFolders = &unreadable;
  extras.leaveOut = &leaveOut;
  treesign::CrawledAndSigned done =
      treesign::CrawlAndSign(newSigningInfo, pathToUse, signingList.Include, signingList.Exclude,
                             family, env, std::move(extras));
  if (const MaybeError& err = done.crawl) {
    env.out.Write({err->message});
    return NothingCompared(env, diff, "the tree could not be read: " + err->message);
  }
  // Re-signing is not looked at beyond a fatal error: whatever it left
  // unsigned keeps an empty signature, which never matches.
  if (MaybeError& err = done.sign; err && err->IsFatal()) return Stopped(std::move(err));
  Verdict compared = compareSigningList(family.rules(), signingList, newSigningInfo, passedInDir,
                                        rootCheck, env, diff, unreadable, runFiles, keep);
  if (!compared.passed) env.out.Write({"Files did not match"});
  return compared;
}

}  // namespace quillet::validate
