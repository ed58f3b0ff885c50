#pragma once

// The complete paths of a tree's files in walk order, made one at a time.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sigio/records.h"

namespace quillet::treesign {

// The directory's path on disk: the root itself, or the root joined with
// the directory's path relative to it.
std::string Location(const sigio::SignDir& dir, const std::string& rootDirectory);

// The same path as Clean gives it: what a file's name is joined to.
std::string CleanLocation(const sigio::SignDir& dir, const std::string& rootDirectory);

// Every file's complete path in the order the walk signs them (a
// directory's own files, then each subdirectory's, depth first), made when
// asked for, so that they are never all held at once. Entries without
// content are never signed and not among them.
class WalkPaths {
 public:
  WalkPaths(const sigio::SignDir& top, const std::string& rootDirectory);

  // The next path; none after the last.
  std::optional<std::string> Next();

 private:
  struct Frame {
    const sigio::SignDir* dir;
    std::string location;
    std::size_t file = 0;
    std::size_t sub = 0;
  };
  const std::string& rootDirectory_;
  std::vector<Frame> stack_;
};

// Calls `visit(path, file)` for every file below `top` (itself included), in
// walk order, with the file's complete path.
void ForEachFile(const sigio::SignDir& top, const std::string& rootDirectory,
                 const std::function<void(const std::string&, const sigio::SignFile&)>& visit);

// Which files CountFiles counts: every one, or those with content to sign.
enum class Counted { Every, WithContent };

// How many files the tree below `top` (itself included) holds.
std::size_t CountFiles(const sigio::SignDir& top, Counted counted = Counted::Every);

}  // namespace quillet::treesign
