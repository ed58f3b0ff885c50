#include "fileCrawler/crawler.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "fileCrawler/crawl_ahead.h"
#include "inclusionexclusion/inclusion_exclusion.h"
#include "sigio/vocabulary.h"
#include "util/paths.h"
#include "util/timefmt.h"
#include "util/unicode.h"

namespace quillet::fileCrawler {
namespace {

using inclusionexclusion::InclusionExclusion;

constexpr std::string_view kParseError = "ERROR - There was an error parsing";
constexpr std::string_view kEntryError = "There was an error with the file/directory requested.";

// What stays the same during one walk.
struct Walk {
  const std::string& root;
  const InclusionExclusion& filter;
  Verbosity verbose;
  OnListError onListError;
  diagnostics::Output& out;
  const platform::FileSystem& fs;
  const CrawlExtras& extras;
  MaybeError* fatal;  // set when the walk must stop the run
};

// Sorts items by the upper-case form of their names byte by byte; names
// equal in upper case keep a fixed order by their own bytes, whatever the
// listing order.
template <class Item, class NameOf>
void SortByUpperName(std::vector<Item>& items, NameOf nameOf) {
  std::vector<std::pair<std::string, Item>> keyed;
  keyed.reserve(items.size());
  for (Item& item : items) {
    std::string key = unicode::ToUpper(nameOf(item));
    keyed.emplace_back(std::move(key), std::move(item));
  }
  std::sort(keyed.begin(), keyed.end(), [&nameOf](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return nameOf(a.second) < nameOf(b.second);
  });
  items.clear();
  for (auto& [key, item] : keyed) items.push_back(std::move(item));
}

// An entry that has no content by its kind, as the records keep it: what it
// is and, for a link or a device, what it points to.
sigio::NoContent NoContentOf(const platform::EntryKind& entry) {
  using Type = platform::EntryKind::Type;
  switch (entry.type) {
    case Type::Link:
      return {std::string(sigio::kLinkKind), entry.linkTarget};
    case Type::Fifo:
      return {std::string(sigio::kFifoKind), {}};
    case Type::Socket:
      return {std::string(sigio::kSocketKind), {}};
    case Type::CharDevice:
    case Type::BlockDevice:
      return {std::string(entry.type == Type::CharDevice ? sigio::kCharDeviceKind
                                                         : sigio::kBlockDeviceKind),
              std::to_string(entry.major) + ":" + std::to_string(entry.minor)};
    case Type::Directory:
      return {std::string(sigio::kFolderKind), {}};
    case Type::Regular:
    case Type::Other:
      break;
  }
  return {std::string(sigio::kOtherKind), {}};
}

// Prints the two lines of an entry whose status cannot be read.
void ReportEntryFailure(const Walk& walk, const std::string& dirPath, const Error& error) {
  walk.out.Write({dirPath});
  walk.out.Write({kEntryError, error.message});
}

void ReportVerdict(const Walk& walk, bool included, const std::string& entryPath) {
  if (!IsVerbose(walk.verbose)) return;
  if (included) {
    walk.out.Write({"Included", entryPath, " for signing"});
  } else {
    walk.out.Write({"Will not include", entryPath, "because of include/exclude list."});
  }
}

// One directory on the walk: its record, and the subdirectories still to visit.
struct Frame {
  std::string path;                  // as the walk reached it
  std::string clean;                 // the same path as paths::Clean gives it
  sigio::SignDir* record = nullptr;  // in its parent's Dirs, or the top directory's
  bool top = false;
  std::vector<std::string> subdirs;  // sorted names
  std::size_t next = 0;
};

// Whether the file `name` (at `fileName`), which has content, is one the
// run leaves out after all; its path relative to the top is then noted.
bool LeftOutAfterAll(const Walk& walk, const Frame& frame, const std::string& name,
                     const std::string& fileName) {
  if (!walk.extras.leaveOutFile || !walk.extras.leaveOutFile(fileName)) return false;
  if (walk.extras.leftOut != nullptr) {
    walk.extras.leftOut->push_back(frame.top ? name : paths::Join(frame.record->Path, name));
  }
  return true;
}

// Lists the frame's directory, appends the files that take part to its record
// (whose Files and FileCount are then final) and keeps the sorted
// subdirectory names for later, with room for each in the record's Dirs.
// False after a reported failure that ends the walk.
bool ReadDirectory(const Walk& walk, Frame& frame) {
  platform::Listing listing = walk.fs.List(frame.path);
  if (listing.error && listing.error->IsFatal()) {
    // The run's own limits, not the folder's: nothing to keep going with.
    *walk.fatal = listing.error;
    return false;
  }
  if (listing.error) {
    const std::string& text = listing.error->message;
    if (walk.onListError == OnListError::Continue) {
      walk.out.Write({"ERROR parsing directory. ", text});
      walk.out.Write({text});
      if (walk.extras.unreadableFolders != nullptr) {
        walk.extras.unreadableFolders->insert(frame.record->Path);
      }
    } else {
      walk.out.Write({text});
      walk.out.Write({"ERROR parsing directory. ", text});
      return false;
    }
  }

  std::vector<platform::DirEntry> files;
  for (platform::DirEntry& entry : listing.entries) {
    if (entry.isDirectory) {
      frame.subdirs.push_back(std::move(entry.name));
    } else {
      files.push_back(std::move(entry));
    }
  }
  SortByUpperName(files,
                  [](const platform::DirEntry& entry) -> const std::string& { return entry.name; });
  SortByUpperName(frame.subdirs,
                  [](const std::string& name) -> const std::string& { return name; });

  std::vector<sigio::SignFile>& records = *frame.record->Files;
  records.reserve(files.size());
  for (platform::DirEntry& entry : files) {
    const std::string& name = entry.name;
    const std::string fileName = paths::JoinName(frame.clean, name);
    if (walk.extras.leaveOut != nullptr && walk.extras.leaveOut->contains(fileName)) continue;
    if (!walk.filter.IncludeFile(fileName)) {
      ReportVerdict(walk, false, fileName);
      continue;
    }
    sigio::SignFile file;
    file.Path = name;
    if (entry.isRegular) {
      // A regular file by its listing: no status read here. Its date comes
      // from the status it has when it is opened to be signed.
      if (LeftOutAfterAll(walk, frame, name, fileName)) continue;
      ReportVerdict(walk, true, fileName);
      records.push_back(std::move(file));
      continue;
    }
    const Result<platform::FileStatus> status = walk.fs.Stat(fileName);
    if (status.ok() && status.value().type == platform::FileType::Regular) {
      if (LeftOutAfterAll(walk, frame, name, fileName)) continue;
      timefmt::StampEntry(status.value().modifiedSeconds, file.Date, file.Time);
    } else {
      // Not a regular file once links are followed, or a link that leads
      // nowhere: an entry without content, never opened, recorded with
      // what it is. Only an entry that cannot be looked at itself stops
      // the walk.
      const Result<platform::EntryKind> entry = walk.fs.Inspect(fileName);
      const bool link = entry.ok() && entry.value().type == platform::EntryKind::Type::Link;
      if (!status.ok() && !link) {
        ReportEntryFailure(walk, frame.path, status.error());
        return false;
      }
      file.NoContent = entry.ok() ? NoContentOf(entry.value())
                                  : sigio::NoContent{std::string(sigio::kOtherKind), {}};
      timefmt::StampEntry(
          status.ok() ? status.value().modifiedSeconds : entry.value().modifiedSeconds, file.Date,
          file.Time);
    }
    ReportVerdict(walk, true, fileName);
    records.push_back(std::move(file));
  }
  // Room left by files left out is given back before anyone holds on to
  // the records.
  records.shrink_to_fit();
  frame.record->FileCount = static_cast<std::int64_t>(records.size());
  frame.record->Dirs->reserve(frame.subdirs.size());
  return true;
}

// Tells the watcher, when there is one, that the frame's folder is listed.
void Announce(const Walk& walk, const Frame& frame) {
  if (walk.extras.watcher != nullptr) walk.extras.watcher->Listed(*frame.record);
}

// Fills `signDir` with the tree below `path`, depth first: a directory's
// files before its subdirectories, each subdirectory finished before the
// next. A subdirectory's record is added to its parent's Dirs when it is
// reached, in the room its parent's listing made, so that no record moves
// while the crawl goes on. The walk keeps its own stack, so the depth of the
// tree is not limited by the thread's stack. False after a reported failure.
bool parseNAddDirectory(const std::string& path, sigio::SignDir& signDir, const Walk& walk) {
  std::vector<Frame> stack;
  // Ends a failed crawl. Without a watcher, the subfolder of the top that it
  // failed in (when it had been added) goes from the record: only finished
  // subtrees stay. A watcher may still be reading it, so it then stays.
  std::size_t topDirsBefore = 0;
  const auto failed = [&] {
    if (walk.extras.watcher == nullptr && signDir.Dirs->size() > topDirsBefore) {
      signDir.Dirs->pop_back();
    }
    return false;
  };
  {
    Frame top;
    top.path = path;
    top.clean = paths::Clean(path);
    top.record = &signDir;
    top.top = true;
    if (!ReadDirectory(walk, top)) return false;
    Announce(walk, top);
    stack.push_back(std::move(top));
  }
  while (!stack.empty()) {
    Frame& current = stack.back();
    if (stack.size() == 1) topDirsBefore = signDir.Dirs->size();
    if (current.next == current.subdirs.size()) {
      if (walk.extras.watcher != nullptr) walk.extras.watcher->Finished(*current.record);
      stack.pop_back();
      continue;
    }

    const std::string dirName = paths::JoinName(current.clean, current.subdirs[current.next++]);
    if (!walk.filter.IncludeDir(dirName)) {
      ReportVerdict(walk, false, dirName);
      continue;
    }
    const Result<platform::FileStatus> status = walk.fs.Stat(dirName);
    if (!status.ok()) {
      ReportEntryFailure(walk, current.path, status.error());
      return failed();
    }
    Result<std::string> relative = paths::Rel(walk.root, dirName);
    if (!relative.ok()) {
      ReportEntryFailure(walk, current.path, relative.error());
      return failed();
    }
    ReportVerdict(walk, true, dirName);

    Frame child;
    child.record = &current.record->Dirs->emplace_back(sigio::NewSignDir());
    child.record->Path = std::move(relative).value();
    timefmt::StampEntry(status.value().modifiedSeconds, child.record->Date, child.record->Time);
    child.path = dirName;
    child.clean = dirName;
    if (!ReadDirectory(walk, child)) return failed();
    Announce(walk, child);
    stack.push_back(std::move(child));  // `current` is not used past this point
  }
  return true;
}

}  // namespace

MaybeError CreateNewList(sigio::SignInfo& signingInfo, const std::string& path,
                         const std::string& include, const std::string& exclude,
                         const runenv::Environment& env, std::set<std::string>* unreadableFolders,
                         const std::set<std::string>* leaveOut) {
  CrawlExtras extras;
  extras.unreadableFolders = unreadableFolders;
  extras.leaveOut = leaveOut;
  return Crawl(signingInfo, path, include, exclude, env, extras);
}

MaybeError Crawl(sigio::SignInfo& signingInfo, const std::string& path, const std::string& include,
                 const std::string& exclude, const runenv::Environment& env,
                 const CrawlExtras& extras) {
  const Verbosity verbose = env.verbosity;
  diagnostics::Output& diagOutput = env.out;
  const platform::FileSystem& fs = env.fs;
  if (IsVerbose(verbose)) diagOutput.Write({"Starting file structure parsing."});
  signingInfo.Include = include;
  signingInfo.Exclude = exclude;
  const InclusionExclusion filter =
      inclusionexclusion::NewInclusionExclusion(include, exclude, IsVerbose(verbose));
  if (CrawlAhead* ahead = CurrentCrawlAhead()) ahead->CrawlStarts(path, include, exclude);

  const Result<platform::FileStatus> status = fs.Stat(path);
  if (!status.ok()) {
    diagOutput.Write({path});
    return status.error();
  }
  MaybeError fatal;
  const Walk walk{path, filter, verbose, env.onListError, diagOutput, fs, extras, &fatal};

  if (status.value().type == platform::FileType::Directory) {
    signingInfo.SignType = sigio::TargetText(sigio::Target::Directory);
    if (!filter.IncludeDir(path)) {
      return Error::Failure(
          "ERROR - The only directory set to be signed was also eliminated by the "
          "include/exclude");
    }
    ReportVerdict(walk, true, path);
    signingInfo.Dir = sigio::NewSignDir();
    signingInfo.Dir.Path = path;
    timefmt::StampEntry(status.value().modifiedSeconds, signingInfo.Dir.Date, signingInfo.Dir.Time);
    if (!parseNAddDirectory(path, signingInfo.Dir, walk)) {
      if (fatal) return fatal;
      return Error::Failure(std::string(kParseError));
    }
    return std::nullopt;
  }

  if (!filter.IncludeFile(path)) {
    return Error::Failure(
        "ERROR - The only file set to be signed was also eliminated by the include/exclude.");
  }
  ReportVerdict(walk, true, path);
  signingInfo.SignType = sigio::TargetText(sigio::Target::File);
  signingInfo.File.Path = path;
  timefmt::StampEntry(status.value().modifiedSeconds, signingInfo.File.Date, signingInfo.File.Time);
  return std::nullopt;
}

}  // namespace quillet::fileCrawler
