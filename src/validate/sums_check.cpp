/*
 * Checks the files a checksum list names against their listed digests, in three passes over
 * vectors indexed like `listed`. The first pass resolves each path and uses Stat to mark it
 * missing, not a regular file, or to be read. DigestAll then recomputes digests, grouped by digest
 * name and spread over a pool when there are several jobs. The last pass records differences in
 * list order. The diff file is started before anything else and closed only after every difference
 * is added.
 */
#include "validate/sums_check.h"

#include <algorithm>
#include <optional>

#include "family/file_stream.h"
#include "sums/algorithms.h"
#include "treesign/sign_pool.h"
#include "util/paths.h"

namespace quillet::validate {
namespace {

// One listed file as it is found on disk.
struct Checked {
  std::string location;
  // Missing is the default, so a path whose Stat fails for any reason is reported as a missing
  // file.
  enum class State { Missing, NotAFile, ToRead } state = State::Missing;
  // Stays empty for NotAFile entries and for files that failed to sign; an empty value never
  // matches.
  std::string obtained;  // the recomputed digest; empty when none could be made
};

// How many files each job may be ahead of the check, as in a tree walk.
constexpr std::size_t kAheadPerJob = 32;

// Digests every file in `checked` whose state is ToRead, one family per
// digest name, on up to `env.jobs` threads. A fatal read error ends it.
MaybeError DigestAll(const std::vector<sums::ListedFile>& listed, std::vector<Checked>& checked,
                     const DigestFamilies& families, const runenv::Environment& env,
                     runenv::WalkProgress& progress) {
  // Grouping by digest name lets one family and one feed serve every file with that digest.
  std::vector<std::string> digests;  // in order of first appearance
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (checked[i].state != Checked::State::ToRead) continue;
    if (std::find(digests.begin(), digests.end(), listed[i].digest) == digests.end()) {
      digests.push_back(listed[i].digest);
    }
  }
  for (const std::string& digest : digests) {
    std::vector<std::size_t> indexes;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (checked[i].state != Checked::State::ToRead || listed[i].digest != digest) continue;
      indexes.push_back(i);
      paths.push_back(checked[i].location);
    }
    const std::unique_ptr<family::Family> family = families(digest);
    // A family that cannot sign ends the check before any file is read; the caller tells fatal
    // errors from non-fatal ones.
    if (MaybeError cannot = family->CanSign()) return cannot;
    std::optional<treesign::SignPool> pool;
    std::optional<treesign::InlineFeed> inlineFeed;
    treesign::FileFeed* feed = nullptr;
    // A pool only serves several files: with 4 jobs it may run 128 files ahead (4 × 32). Otherwise
    // each file is read inline.
    if (env.jobs > 1 && paths.size() > 1) {
      feed = &pool.emplace(*family, paths, env.jobs, std::size_t{env.jobs} * kAheadPerJob,
                           progress.FilesFinishedCounter());
    } else {
      feed = &inlineFeed.emplace(*family);
    }
    for (std::size_t k = 0; k < indexes.size(); ++k) {
      Checked& file = checked[indexes[k]];
      // The pool was given paths in this same order, so Next is asked for paths[k] in sequence,
      // and indexes[k] names the Checked it fills.
      treesign::SignedFile done = feed->Next(paths[k], env.out);
      if (done.sig.error) {
        if (done.sig.error->IsFatal()) return done.sig.error;
        // A non-fatal error leaves obtained empty, so the file later counts as changed with no
        // obtained value.
        env.out.Write({"ERROR - Could not sign file", file.location, done.sig.error->message});
      } else {
        file.obtained = sums::LowerHex(done.sig.text);
      }
      // A failed file still counts as finished in the progress, with zero bytes.
      progress.FileDone(done.sig.error ? 0 : done.sig.bytes);
    }
  }
  return std::nullopt;
}

std::string Files(std::size_t n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what);
}

}  // namespace

Verdict ValidateSums(const std::vector<sums::ListedFile>& listed, const std::string& listFolder,
                     const DigestFamilies& families, const runenv::Environment& env,
                     const std::string& diff, KeepDifferences keep) {
  std::optional<DiffFile> opened = StartDiffFile(diff, env, keep);
  if (!opened) {
    Verdict failed;
    FailFor(failed, env, NoDiffFileCause(diff));
    return failed;
  }
  DiffFile& file = *opened;

  std::vector<Checked> checked(listed.size());
  std::int64_t filesToRead = 0;
  std::int64_t bytesToRead = 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string& path = listed[i].path;
    Checked& c = checked[i];
    // || binds before ?:, so the path stays as it is when either test holds; listFolder "dl" with
    // "a/b.iso" gives Join("dl", "a/b.iso").
    c.location = listFolder.empty() || paths::IsAbs(path) ? path : paths::Join(listFolder, path);
    const Result<platform::FileStatus> status = env.fs.Stat(c.location);
    if (!status.ok()) continue;
    if (status.value().type != platform::FileType::Regular) {
      // Never opened: a FIFO or a device could block, a folder has no digest.
      c.state = Checked::State::NotAFile;
      continue;
    }
    c.state = Checked::State::ToRead;
    ++filesToRead;
    bytesToRead += status.value().size;
  }

  runenv::NoProgress nobody;
  runenv::WalkProgress& progress = env.progress ? *env.progress : nobody;
  progress.WalkStarts(filesToRead, bytesToRead);
  {
    const runenv::WalkEndsOnExit ends(progress);
    const family::ReadCountScope counting(progress.BytesReadCounter());
    if (MaybeError err = DigestAll(listed, checked, families, env, progress)) {
      if (err->IsFatal()) {
        Verdict stopped;
        stopped.fatal = std::move(err);
        return stopped;
      }
      // The DiffFile is dropped without Close, so the earlier diff file stays in place.
      env.out.Write({err->message});
      return NothingCompared(env, diff, "the listed files could not be checked: " + err->message);
    }
  }

  std::size_t changed = 0;
  std::size_t missing = 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const Checked& c = checked[i];
    const std::string& want = listed[i].hex;
    if (c.state == Checked::State::Missing) {
      if (env.verbose()) {
        env.out.Write({"There is a missing file from the signing process. Missing: ", c.location});
      }
      file.Add(Difference{DifferenceKind::MissingFile, c.location, want, std::nullopt});
      ++missing;
      continue;
    }
    // An empty obtained value never matches, even when the listed digest is empty too.
    if (!c.obtained.empty() && c.obtained == want) continue;
    if (env.verbose()) {
      env.out.Write({"There is a mismatch file in the signing process.", c.location, " Got",
                     c.obtained, "wanted", want});
    }
    file.Add(
        Difference{DifferenceKind::ChangedFile, c.location, want,
                   c.obtained.empty() ? std::nullopt : std::optional<std::string>(c.obtained)});
    ++changed;
  }

  Verdict verdict;
  verdict.passed = changed == 0 && missing == 0;
  // Close runs before Kept is read, and its error only goes into diffError; passed does not depend
  // on it.
  verdict.diffError = file.Close();
  verdict.compared = true;
  verdict.differences = file.Kept();
  if (!verdict.passed) {
    env.out.Write({"Files did not match"});
    // With 2 changed, 1 missing, 5 listed and no diff option, this reads "2 changed and 1 missing
    // of 5 listed files; the differences are in diff.txt".
    FailFor(verdict, env,
            Files(changed, "changed and ") + Files(missing, "missing of ") +
                Files(listed.size(), listed.size() == 1 ? "listed file" : "listed files") + "; " +
                WhereTheDifferencesAre(verdict, diff, false));
  }
  return verdict;
}

}  // namespace quillet::validate
