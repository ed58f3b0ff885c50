#pragma once

// Turns the target path into the unsigned tree: one file record, or the
// directory tree filtered by the include and exclude lists, entries in
// upper-cased name order (ties broken by the names' own bytes).

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "fileCrawler/crawl_watcher.h"
#include "runenv/environment.h"
#include "sigio/records.h"

namespace quillet::fileCrawler {

// Fills `signingInfo` (SignType, Include, Exclude, File or Dir) for `path`,
// reading through the environment's file system and keeping or stopping at
// a folder it cannot list as its list-error policy says. Prints its progress
// and failure lines through the environment's output. Returns an error whose
// text the caller prints. When `unreadableFolders` is given, the recorded
// Path of every folder that stays in the tree although it could not be
// listed (whole or in part) goes into it. A file whose path (as the walk
// makes it: the target joined with the names below it) is in `leaveOut` is
// left out of the tree without a word: the run's own files.
MaybeError CreateNewList(sigio::SignInfo& signingInfo, const std::string& path,
                         const std::string& include, const std::string& exclude,
                         const runenv::Environment& env,
                         std::set<std::string>* unreadableFolders = nullptr,
                         const std::set<std::string>* leaveOut = nullptr);

// What a crawl may be given beyond its target and filters; every member may
// stay empty.
struct CrawlExtras {
  // As for CreateNewList.
  std::set<std::string>* unreadableFolders = nullptr;
  const std::set<std::string>* leaveOut = nullptr;
  // Asked about each file of a tree that the filters keep and that has
  // content, with its path as the walk makes it: true leaves the file out,
  // and its path relative to the top folder is added to `leftOut`.
  std::function<bool(const std::string& path)> leaveOutFile;
  std::vector<std::string>* leftOut = nullptr;
  // Hears of each folder of a tree as it is listed and as it is finished.
  CrawlWatcher* watcher = nullptr;
};

// CreateNewList with `extras`.
MaybeError Crawl(sigio::SignInfo& signingInfo, const std::string& path, const std::string& include,
                 const std::string& exclude, const runenv::Environment& env,
                 const CrawlExtras& extras);

}  // namespace quillet::fileCrawler
