#pragma once

// Crawling a target and signing what the crawl records, the signing started
// while the crawl goes on when the run allows it.

#include <functional>
#include <string>

#include "base/error.h"
#include "family/family.h"
#include "fileCrawler/crawler.h"
#include "runenv/environment.h"
#include "sigio/records.h"

namespace quillet::treesign {

// How a crawl and its signing ended: the crawl's error (then nothing was
// signed as far as anyone can tell), else the signing's.
struct CrawledAndSigned {
  MaybeError crawl;
  MaybeError sign;
};

// fileCrawler::Crawl of `path` into `info` with `extras`, then, when it
// succeeds, SignRecord of `info` with `family`: the same record, lines,
// notes and errors. With more than one job, no verbose lines, no progress
// listener and no feed maker in place, the tree's files are signed while
// the crawl lists the folders after theirs; the signing's lines and notes
// are held until the crawl has ended, and dropped when it failed.
// `crawled` (when given) is called once the crawl has succeeded, before any
// line or note of the signing, with `info` as the crawl made it.
CrawledAndSigned CrawlAndSign(sigio::SignInfo& info, const std::string& path,
                              const std::string& include, const std::string& exclude,
                              family::Family& family, const runenv::Environment& env,
                              fileCrawler::CrawlExtras extras,
                              const std::function<void()>& crawled = {});

}  // namespace quillet::treesign
