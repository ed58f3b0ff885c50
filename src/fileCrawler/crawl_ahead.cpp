/*
 * Holds the process's one crawl-start listener in an atomic pointer, which crawls on any thread
 * read.
 */
#include "fileCrawler/crawl_ahead.h"

#include <atomic>

namespace quillet::fileCrawler {
namespace {

std::atomic<CrawlAhead*> current{nullptr};

}  // namespace

void UseCrawlAhead(CrawlAhead* listener) {
  current.store(listener);
}

CrawlAhead* CurrentCrawlAhead() {
  return current.load();
}

}  // namespace quillet::fileCrawler
