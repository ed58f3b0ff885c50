#pragma once

// The unsigned record the crawler makes of a path, for tests that sign or
// validate what a real crawl gives.

#include <gtest/gtest.h>

#include <string>

#include "base/flags.h"
#include "fileCrawler/crawler.h"
#include "platform/fs.h"
#include "sigio/records.h"
#include "sigio/vocabulary.h"
#include "support/capturing_output.h"
#include "support/environment.h"

namespace quillet::testing {

// The record of `path` on `fs`, crawled quietly with the filters `include`
// and `exclude` and marked for signing in `order`. A crawl that fails fails
// the test.
inline sigio::SignInfo Crawled(const std::string& path, const platform::FileSystem& fs,
                               sigio::SortOrder order = sigio::SortOrder::Default,
                               const std::string& include = "", const std::string& exclude = "") {
  sigio::SignInfo info;
  info.Sort = std::string(sigio::SortOrderText(order));
  CapturingOutput out;
  const MaybeError err = fileCrawler::CreateNewList(
      info, path, include, exclude, TestEnv(out, Verbosity::Quiet, OnListError::Continue, fs));
  EXPECT_EQ(err, std::nullopt) << "crawling " << path << ": " << err->message;
  return info;
}

}  // namespace quillet::testing
