#pragma once

// Unsigned records written out by hand, as the crawler would leave them, for
// tests that sign a tree without crawling one.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sigio/records.h"
#include "sigio/vocabulary.h"

namespace quillet::testing {

// A file record with the bare name `name` and nothing else.
inline sigio::SignFile CrawledFile(std::string name) {
  sigio::SignFile file;
  file.Path = std::move(name);
  return file;
}

// A directory record at `path` (the top's full path, else the path relative
// to the top) holding files named `fileNames` and the subdirectories `dirs`,
// with both lists present and its own file count set.
inline sigio::SignDir CrawledDir(std::string path, std::vector<std::string> fileNames,
                                 std::vector<sigio::SignDir> dirs = {}) {
  sigio::SignDir dir = sigio::NewSignDir();
  dir.Path = std::move(path);
  for (std::string& name : fileNames) dir.Files->push_back(CrawledFile(std::move(name)));
  dir.FileCount = static_cast<std::int64_t>(dir.Files->size());
  *dir.Dirs = std::move(dirs);
  return dir;
}

// A directory run over the tree `top`.
inline sigio::SignInfo CrawledTree(sigio::SignDir top) {
  sigio::SignInfo info;
  info.SignType = std::string(sigio::TargetText(sigio::Target::Directory));
  info.Dir = std::move(top);
  return info;
}

}  // namespace quillet::testing
