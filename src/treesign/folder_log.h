#pragma once

// The folders of a tree as a crawl lists them, handed from the crawl's
// thread to a walk and its signers while the crawl goes on.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fileCrawler/crawl_watcher.h"
#include "sigio/records.h"
#include "treesign/next_path.h"

namespace quillet::treesign {

// What the crawl has said so far, in order: each folder listed, each folder
// finished, and at last whether it ended with a tree to walk.
class FolderLog final : public fileCrawler::CrawlWatcher {
 public:
  struct Event {
    enum class Kind { Listed, Finished, Complete, Stopped };
    Kind kind;
    sigio::SignDir* dir = nullptr;  // for Listed and Finished
  };

  // From now on `wake` (none when empty) is called on the crawl's thread
  // after each event; once this returns, the one before is not called again.
  void OnAdded(std::function<void()> wake);

  void Listed(sigio::SignDir& dir) override { Add({Event::Kind::Listed, &dir}); }
  void Finished(sigio::SignDir& dir) override { Add({Event::Kind::Finished, &dir}); }
  // The crawl is over: with a whole tree to walk, or stopped (also when its
  // target turned out to be a single file). Called once, last.
  void End(bool complete) { Add({complete ? Event::Kind::Complete : Event::Kind::Stopped}); }

  // Event `at` (counted from 0), waiting for it when it has not come yet;
  // past the last one, the last one again.
  Event Wait(std::size_t at);
  // Returns once the crawl has ended.
  void WaitForEnd() { static_cast<void>(Wait(static_cast<std::size_t>(-1))); }
  // Event `at` when it has come (past the last one, the last one again).
  std::optional<Event> Peek(std::size_t at);

 private:
  void Add(Event event);
  // Whether event `at` can be given: it has come, or the crawl has ended.
  // Called with `mu_` held.
  bool Has(std::size_t at) const;

  std::mutex wakeMu_;  // held while `wake_` is called or replaced
  std::function<void()> wake_;
  std::mutex mu_;
  std::condition_variable added_;
  std::vector<Event> events_;
};

// The complete paths of the files with content a crawl has listed, in walk
// order (as WalkPaths makes them), one at a time as the log gives them.
class ListedPaths {
 public:
  ListedPaths(FolderLog& log, const std::string& rootDirectory)
      : log_(log), rootDirectory_(rootDirectory) {}

  // The next path; NotYet when the crawl has not listed it yet, End after
  // the last (or when the crawl stopped). Never waits.
  NextPath Take();

 private:
  FolderLog& log_;
  const std::string& rootDirectory_;
  std::size_t event_ = 0;                // the next event to read
  const sigio::SignDir* dir_ = nullptr;  // the folder whose files are given
  std::string location_;                 // its clean location
  std::size_t file_ = 0;                 // the next of its files
};

}  // namespace quillet::treesign
