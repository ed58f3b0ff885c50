#pragma once

// Told about each folder of a crawl as soon as its record holds what a walk
// needs, so that the walk can start on it while the crawl goes on.

#include "sigio/records.h"

namespace quillet::fileCrawler {

// Hears the folders of one crawl, on the crawl's thread, in the order a walk
// takes them: each folder when it has been listed, then its subfolders in
// turn the same way, then the folder once more when it is finished.
class CrawlWatcher {
 public:
  virtual ~CrawlWatcher() = default;
  // `dir` has been listed: its Files and FileCount are final, and the record
  // stays where it is until the crawl's record is moved or destroyed. Its
  // subfolders are added to its Dirs from now on, without moving it or them.
  virtual void Listed(sigio::SignDir& dir) = 0;
  // No more subfolders will be added to `dir`: the crawl is done with it.
  virtual void Finished(sigio::SignDir& dir) = 0;
};

}  // namespace quillet::fileCrawler
