#include "treesign/tree_signer.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

#include "crypto/sigref.h"
#include "family/file_stream.h"
#include "sigio/vocabulary.h"
#include "treesign/feed_maker.h"
#include "treesign/folder_log.h"
#include "treesign/sign_pool.h"
#include "treesign/walk_paths.h"
#include "util/paths.h"
#include "util/timefmt.h"

namespace quillet::treesign {
namespace {

DirSigReturn Failed(Error error) {
  DirSigReturn r;
  r.Err = std::move(error);
  return r;
}

// The run's reference and algorithm name, made once and shared by every
// signature of the run.
sigio::Signature Stamp(const sigio::Algorithm& ref) {
  return sigio::Signature{ref.SigRef, ref.Algorithm, std::string()};
}

sigio::Signature MakeSignature(const sigio::Signature& stamp, std::string text) {
  return sigio::Signature{stamp.SigRef, stamp.Algorithm, std::move(text)};
}

// How many files the pool may sign ahead of the walk, per job. Only a few
// are being read at any time (one per job); the rest are finished results of
// a few dozen bytes, and a wide window lets the walk take them in runs.
constexpr std::size_t kAheadPerJob = 32;

using family::FileSignature;
using family::Rules;
using runenv::NoProgress;
using runenv::WalkEndsOnExit;
using runenv::WalkProgress;

// The bytes the files below `top` hold before signing, as far as known.
std::int64_t SizeBefore(const sigio::SignDir& top, const std::string& rootDirectory,
                        const platform::FileSystem& fs) {
  std::int64_t bytes = 0;
  WalkPaths paths(top, rootDirectory);
  while (std::optional<std::string> path = paths.Next()) {
    bytes += family::FileSizeOf(fs, *path).value_or(0);
  }
  return bytes;
}

// Signs one file with the verbose lines around it. Returns the signature.
FileSignature SignWithLines(const std::string& path, const runenv::Environment& env, FileFeed& feed,
                            const Rules& rules, std::optional<platform::FileStatus>& opened) {
  diagnostics::Output& out = env.out;
  if (env.verbose()) out.Write({"Signing File", path});
  SignedFile done = feed.Next(path, out);
  opened = done.opened;
  if (done.sig.error && done.sig.error->IsFatal()) return std::move(done.sig);
  if (rules.signedLine == Rules::SignedLine::WithElapsedTime) {
    // Written before the result is looked at, also when signing failed.
    if (env.verbose()) {
      out.Write({"Signed File", path, " - Elapsed-" + timefmt::Duration(done.elapsed)});
    }
  }
  return std::move(done.sig);
}

// What an unsorted directory's signature is computed over: the signature
// texts of every file below `dir` in walk order (its own files, then each
// subdirectory's in turn). Made from the records when it is needed, so no
// level holds its subtree's texts while the levels above are signed.

// How many bytes those texts hold.
std::size_t SubtreeTextSize(const sigio::SignDir& dir) {
  std::size_t size = 0;
  for (const sigio::SignFile& file : sigio::ListOf(dir.Files)) {
    size += file.Signature.Signature.size();
  }
  for (const sigio::SignDir& sub : sigio::ListOf(dir.Dirs)) size += SubtreeTextSize(sub);
  return size;
}

// Appends those texts to `concat`.
void AppendSubtreeTexts(const sigio::SignDir& dir, std::string& concat) {
  for (const sigio::SignFile& file : sigio::ListOf(dir.Files)) {
    concat += file.Signature.Signature.view();
  }
  for (const sigio::SignDir& sub : sigio::ListOf(dir.Dirs)) AppendSubtreeTexts(sub, concat);
}

// Where the walk finds the subfolders of a folder: in its finished record,
// or in the log of a crawl that is still going on.
class Subfolders {
 public:
  // From `log` (its event `at` next), or from the records when null.
  explicit Subfolders(FolderLog* log = nullptr, std::size_t at = 0) : log_(log), at_(at) {}

  // The subfolder of `parent` that follows the first `index` of them; null
  // after the last, or when the crawl stopped (Stopped then says so).
  sigio::SignDir* Next(sigio::SignDir& parent, std::size_t index) {
    if (log_ == nullptr) {
      if (!parent.Dirs || index >= parent.Dirs->size()) return nullptr;
      return &(*parent.Dirs)[index];
    }
    const FolderLog::Event event = log_->Wait(at_);
    switch (event.kind) {
      case FolderLog::Event::Kind::Listed:
        ++at_;
        return event.dir;
      case FolderLog::Event::Kind::Finished:
        assert(event.dir == &parent);
        ++at_;
        return nullptr;
      case FolderLog::Event::Kind::Complete:
      case FolderLog::Event::Kind::Stopped:
        break;
    }
    stopped_ = true;
    return nullptr;
  }

  bool Stopped() const { return stopped_; }

 private:
  FolderLog* log_;
  std::size_t at_;
  bool stopped_ = false;
};

// The walk over one directory, with what stays the same on every level.
// Walk recurses once per folder level, so the work of one level is done in
// helpers that are not inlined: the recursion's own frame stays small
// enough for the deepest tree the path limit allows, also under the
// sanitizers.
struct Walker {
  const std::string& rootDirectory;
  const sigio::Signature& stamp;
  family::Family& family;
  const runenv::Environment& env;
  FileFeed& feed;
  WalkProgress& progress;
  Subfolders& subfolders;

  DirSigReturn Walk(sigio::SignDir& theDir);

 private:
  // Signs the files of `theDir` (at `location`): the bytes they hold, or the
  // error that ends the walk.
  [[gnu::noinline]] Result<std::int64_t> SignOwnFiles(sigio::SignDir& theDir,
                                                      const std::string& location);
  // Sets the date of `file` (at `path`), which its folder's listing showed
  // to be a regular file and which has none yet, from the status it had
  // when it was opened, or from a status read when it could not be opened.
  void StampListedFile(sigio::SignFile& file, const std::string& path,
                       const std::optional<platform::FileStatus>& opened) const;
  // The directory's signature over its children's signatures, once they are done.
  [[gnu::noinline]] Result<std::string> DirectorySignature(sigio::SignDir& theDir);
};

Result<std::int64_t> Walker::SignOwnFiles(sigio::SignDir& theDir, const std::string& location) {
  const Rules& rules = family.rules();
  diagnostics::Output& diagOutput = env.out;
  std::int64_t ownBytes = 0;
  if (!theDir.Files) return ownBytes;
  std::vector<sigio::SignFile>& files = *theDir.Files;

  // The folder is looked up by its path when its files start and again when
  // they are done: one replaced or moved away in between (its files read
  // through a folder held open, or through a link put in its place) signs
  // none of them.
  const bool hasContent = std::any_of(files.begin(), files.end(),
                                      [](const sigio::SignFile& f) { return !f.NoContent; });
  MaybeError replaced = hasContent ? env.fs.CheckFolder(location) : std::nullopt;

  const std::string clean = location == rootDirectory ? paths::Clean(location) : location;
  for (sigio::SignFile& file : files) {
    const std::string path = paths::JoinName(clean, file.Path);
    if (file.NoContent) {
      // Never opened: an empty signature, no bytes.
      file.Bytes = 0;
      file.Signature = MakeSignature(stamp, std::string());
      continue;
    }
    std::optional<platform::FileStatus> opened;
    FileSignature sig = SignWithLines(path, env, feed, rules, opened);
    if (file.Date.empty() && (opened || sig.error)) StampListedFile(file, path, opened);
    if (replaced && !(sig.error && sig.error->IsFatal())) sig.error = replaced;
    if (sig.error) {
      if (sig.error->IsFatal()) return std::move(*sig.error);
      if (rules.fileFailure == Rules::FileFailure::StopWithNamedError) {
        env.Note("the signing stopped at " + path +
                 ", which could not be read: " + sig.error->message);
        return Error::Failure("Error signing file " + file.Path);
      }
      diagOutput.Write({"ERROR - Could not sign file", path, sig.error->message});
      sig.text.clear();
      sig.bytes = 0;
    }
    if (rules.signedLine == Rules::SignedLine::WithSignature && env.verbose()) {
      diagOutput.Write({"Signed File", path, sig.text});
    }
    file.Bytes = sig.bytes;
    ownBytes += sig.bytes;
    file.Signature = MakeSignature(stamp, std::move(sig.text));
    progress.FileDone(file.Bytes);
  }
  if (hasContent && !replaced) {
    if (MaybeError after = env.fs.CheckFolder(location)) {
      const auto first = std::find_if(files.begin(), files.end(),
                                      [](const sigio::SignFile& f) { return !f.NoContent; });
      if (rules.fileFailure == Rules::FileFailure::StopWithNamedError) {
        env.Note("the signing stopped at " + paths::Join(location, first->Path) +
                 ", which could not be read: " + after->message);
        return Error::Failure("Error signing file " + first->Path);
      }
      // What was read may be another folder's content: none of it is kept.
      for (sigio::SignFile& file : files) {
        if (file.NoContent || file.Signature.Signature.empty()) continue;  // said already
        diagOutput.Write(
            {"ERROR - Could not sign file", paths::Join(location, file.Path), after->message});
        ownBytes -= file.Bytes;
        file.Bytes = 0;
        file.Signature = MakeSignature(stamp, std::string());
      }
    }
  }
  return ownBytes;
}

void Walker::StampListedFile(sigio::SignFile& file, const std::string& path,
                             const std::optional<platform::FileStatus>& opened) const {
  std::optional<std::int64_t> modified;
  if (opened) {
    modified = opened->modifiedSeconds;
  } else if (const Result<platform::FileStatus> status = env.fs.Stat(path); status.ok()) {
    modified = status.value().modifiedSeconds;
  }
  // A file whose status cannot be read at all keeps no date; its signing
  // failed and says so.
  if (modified) timefmt::StampEntry(*modified, file.Date, file.Time);
}

Result<std::string> Walker::DirectorySignature(sigio::SignDir& theDir) {
  // Sorted, a directory's signature covers its own files' and its
  // subdirectories' signatures in byte order; unsorted, the signatures of
  // every file below it in walk order.
  const auto& files = sigio::ListOf(theDir.Files);
  const auto& dirs = sigio::ListOf(theDir.Dirs);
  std::string concat;
  if (family.order() == sigio::SortOrder::Zir) {
    if (env.verbose()) env.out.Write({"ZIR sorting will be used"});
    std::vector<std::string_view> sorted;
    sorted.reserve(files.size() + dirs.size());
    for (const sigio::SignFile& file : files) sorted.push_back(file.Signature.Signature);
    for (const sigio::SignDir& sub : dirs) sorted.push_back(sub.Signature.Signature);
    std::sort(sorted.begin(), sorted.end());
    std::size_t size = 0;
    for (std::string_view text : sorted) size += text.size();
    concat.reserve(size);
    for (std::string_view text : sorted) concat += text;
  } else {
    concat.reserve(SubtreeTextSize(theDir));
    AppendSubtreeTexts(theDir, concat);
  }
  return family.SignConcat(concat);
}

DirSigReturn Walker::Walk(sigio::SignDir& theDir) {
  const Rules& rules = family.rules();
  std::int64_t ownBytes = 0;
  {
    const std::string location = Location(theDir, rootDirectory);
    if (env.verbose()) env.out.Write({"Searching path:", location});
    Result<std::int64_t> own = SignOwnFiles(theDir, location);
    if (!own.ok()) return Failed(own.error());
    ownBytes = own.value();
  }

  std::int64_t totalFiles = static_cast<std::int64_t>(sigio::ListOf(theDir.Files).size());
  std::int64_t totalDirs = 0;
  std::int64_t bytesBelow = 0;
  {
    std::size_t index = 0;
    while (sigio::SignDir* next = subfolders.Next(theDir, index++)) {
      sigio::SignDir& sub = *next;
      DirSigReturn r = Walk(sub);
      if (r.Err) {
        if (r.Err->IsFatal() || rules.subdirFailure == Rules::SubdirFailure::PassUnchanged) {
          return Failed(std::move(*r.Err));
        }
        return Failed(Error::Failure("Error parsing directory " + sub.Path));
      }
      totalFiles += r.TotalFiles;
      totalDirs += r.TotalDir + 1;
      bytesBelow += r.ByteCount;
    }
    if (subfolders.Stopped()) return Failed(Error::Failure("the crawl stopped"));
  }
  theDir.TotalFileCount += totalFiles;
  theDir.TotalDirCount += totalDirs;

  Result<std::string> dirSig = DirectorySignature(theDir);
  if (!dirSig.ok()) return Failed(dirSig.error());
  theDir.Signature = MakeSignature(stamp, std::move(dirSig).value());
  theDir.Bytes = ownBytes + bytesBelow;
  return NewDirSigReturn(theDir.Bytes, totalFiles, totalDirs);
}

}  // namespace

MaybeError SignSingleFile(sigio::SignFile& file, const sigio::Algorithm& algorithmRef,
                          family::Family& family, const runenv::Environment& env) {
  InlineFeed feed(family);
  const Rules& rules = family.rules();
  std::optional<platform::FileStatus> opened;
  FileSignature sig = SignWithLines(file.Path, env, feed, rules, opened);
  if (sig.error) return sig.error;
  if (rules.signedLine == Rules::SignedLine::WithSignature && env.verbose()) {
    env.out.Write({"Signed File", file.Path, sig.text});
  }
  file.Bytes = sig.bytes;
  file.Signature = MakeSignature(Stamp(algorithmRef), std::move(sig.text));
  return std::nullopt;
}

DirSigReturn ParseNSignFilesNDirectory(sigio::SignDir& theDir, const std::string& rootDirectory,
                                       const sigio::Algorithm& algorithmRef, family::Family& family,
                                       const runenv::Environment& env) {
  const sigio::Signature stamp = Stamp(algorithmRef);
  WalkProgress* listener = env.progress;
  FeedMaker* const maker = CurrentFeedMaker();
  const std::size_t files =
      env.jobs > 1 || listener || maker != nullptr ? CountFiles(theDir, Counted::WithContent) : 0;
  NoProgress nobody;
  WalkProgress& progress = listener ? *listener : nobody;
  progress.WalkStarts(static_cast<std::int64_t>(files),
                      listener ? SizeBefore(theDir, rootDirectory, env.fs) : 0);
  const WalkEndsOnExit ends(progress);  // after the pool below has stopped its workers
  // Only the verbose lines of a family that shows it need each file's time.
  const Timing timing =
      env.verbose() && family.rules().signedLine == Rules::SignedLine::WithElapsedTime
          ? Timing::Measured
          : Timing::Skipped;
  const family::ReadCountScope counting(progress.BytesReadCounter());
  Subfolders inRecords;

  if (maker != nullptr && files > 0) {
    // Signed by other processes, when the maker takes them.
    if (std::unique_ptr<FileFeed> feed = maker->Make(theDir, rootDirectory, algorithmRef, family,
                                                     files, env, progress.FilesFinishedCounter())) {
      return Walker{rootDirectory, stamp, family, env, *feed, progress, inRecords}.Walk(theDir);
    }
  }
  if (env.jobs > 1 && files > 1) {
    // The pool makes each path when it starts the file, so the paths of a
    // large tree are never all held at once.
    WalkPaths paths(theDir, rootDirectory);
    SignPool pool(
        family, [&paths] { return paths.Next(); }, files, env.jobs,
        std::size_t{env.jobs} * kAheadPerJob, progress.FilesFinishedCounter(), timing);
    return Walker{rootDirectory, stamp, family, env, pool, progress, inRecords}.Walk(theDir);
  }
  InlineFeed feed(family, Opening::KnownRegular, timing);
  return Walker{rootDirectory, stamp, family, env, feed, progress, inRecords}.Walk(theDir);
}

DirSigReturn SignListedTree(sigio::SignDir& top, const std::string& rootDirectory,
                            const sigio::Algorithm& algorithmRef, family::Family& family,
                            const runenv::Environment& env, FolderLog& log) {
  const sigio::Signature stamp = Stamp(algorithmRef);
  NoProgress nobody;
  ListedPaths paths(log, rootDirectory);
  SignPool pool(
      family, [&paths] { return paths.Take(); }, env.jobs, std::size_t{env.jobs} * kAheadPerJob,
      nullptr, Timing::Skipped);
  // Unhooked before the pool goes: the crawl may outlast the walk.
  struct Unhook {
    FolderLog& log;
    ~Unhook() { log.OnAdded({}); }
  } unhook{log};
  log.OnAdded([&pool] { pool.Wake(); });
  pool.Wake();  // for what was listed before the hook
  Subfolders listed(&log, 1);
  return Walker{rootDirectory, stamp, family, env, pool, nobody, listed}.Walk(top);
}

MaybeError SignRecord(sigio::SignInfo& info, family::Family& family,
                      const runenv::Environment& env) {
  // Nothing to sign with: leave the record as it came.
  if (MaybeError cannot = family.CanSign()) return cannot;
  info.Algorithm = family.AlgorithmRecord(crypto::NewSigRef());
  family.AnnounceSigning(env.verbosity, env.out);

  if (sigio::TargetOf(info.SignType) == sigio::Target::File) {
    return SignSingleFile(info.File, info.Algorithm, family, env);
  }
  DirSigReturn r = ParseNSignFilesNDirectory(info.Dir, info.Dir.Path, info.Algorithm, family, env);
  if (r.Err) return r.Err;
  info.Dir.TotalDirCount += 1;
  info.Dir.Bytes = r.ByteCount;
  return std::nullopt;
}

}  // namespace quillet::treesign
