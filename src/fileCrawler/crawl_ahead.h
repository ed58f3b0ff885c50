#pragma once

// Told where a crawl starts and which entries it keeps, before it reads
// anything: a run whose file system reads folders ahead of the crawl (in
// other processes) learns there which folders and entries to read. One
// listener, put in place once for the whole process.

#include <string>

namespace quillet::fileCrawler {

// Hears each crawl start.
class CrawlAhead {
 public:
  virtual ~CrawlAhead() = default;
  // A crawl of `path` starts, keeping what the include and exclude lists
  // `include` and `exclude` keep. Called on the crawl's thread.
  virtual void CrawlStarts(const std::string& path, const std::string& include,
                           const std::string& exclude) = 0;
};

// Puts `listener` (which must outlive every crawl) in place for every later
// crawl of the process; null takes it away again.
void UseCrawlAhead(CrawlAhead* listener);

// The listener in place; null when there is none.
CrawlAhead* CurrentCrawlAhead();

}  // namespace quillet::fileCrawler
