/*
 * Gives a directory's location on disk and walks a signed tree's files in one fixed order: a
 * directory's own files, then each subdirectory in list order, depth first. WalkPaths makes paths
 * one at a time from a stack of frames and skips entries with NoContent. ForEachFile visits every
 * file, NoContent included, in the same order. CountFiles visits in another order, since a count
 * does not depend on it.
 */
#include "treesign/walk_paths.h"

#include "util/paths.h"

namespace quillet::treesign {

std::string Location(const sigio::SignDir& dir, const std::string& rootDirectory) {
  // The top directory's Path is the root itself, so it is returned as given rather than joined to
  // itself.
  return dir.Path == rootDirectory ? rootDirectory : paths::Join(rootDirectory, dir.Path);
}

std::string CleanLocation(const sigio::SignDir& dir, const std::string& rootDirectory) {
  // The cleaned root meets JoinName's rule that the folder be already clean, so file names can be
  // appended without cleaning again.
  return dir.Path == rootDirectory ? paths::Clean(rootDirectory)
                                   : paths::Join(rootDirectory, dir.Path);
}

WalkPaths::WalkPaths(const sigio::SignDir& top, const std::string& rootDirectory)
    : rootDirectory_(rootDirectory) {
  stack_.push_back(Frame{&top, CleanLocation(top, rootDirectory)});
}

std::optional<std::string> WalkPaths::Next() {
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    const auto& files = sigio::ListOf(frame.dir->Files);
    while (frame.file < files.size() && files[frame.file].NoContent) ++frame.file;
    if (frame.file < files.size()) {
      return paths::JoinName(frame.location, files[frame.file++].Path);
    }
    const auto& dirs = sigio::ListOf(frame.dir->Dirs);
    if (frame.sub < dirs.size()) {
      const sigio::SignDir& sub = dirs[frame.sub++];
      // push_back may reallocate the stack, which leaves `frame` dangling; `continue` reads the
      // new back frame again.
      stack_.push_back(
          Frame{&sub, CleanLocation(sub, rootDirectory_)});  // `frame` is not used past here
      continue;
    }
    // Popped only once all its files and subdirectories have been handed out.
    stack_.pop_back();
  }
  return std::nullopt;
}

void ForEachFile(const sigio::SignDir& top, const std::string& rootDirectory,
                 const std::function<void(const std::string&, const sigio::SignFile&)>& visit) {
  struct Frame {
    const sigio::SignDir* dir;
    std::size_t sub = 0;
  };
  // A directory's files are visited when it is first reached, at top or at its push, so they come
  // before any of its subdirectories' files.
  std::vector<Frame> stack{{&top}};
  const auto files = [&](const sigio::SignDir& dir) {
    const std::string location = CleanLocation(dir, rootDirectory);
    for (const sigio::SignFile& file : sigio::ListOf(dir.Files)) {
      visit(paths::JoinName(location, file.Path), file);
    }
  };
  files(top);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const auto& dirs = sigio::ListOf(frame.dir->Dirs);
    if (frame.sub == dirs.size()) {
      stack.pop_back();
      continue;
    }
    const sigio::SignDir& sub = dirs[frame.sub++];
    files(sub);
    stack.push_back({&sub});  // `frame` is not used past here
  }
}

std::size_t CountFiles(const sigio::SignDir& top, Counted counted) {
  std::size_t count = 0;
  std::vector<const sigio::SignDir*> pending{&top};
  while (!pending.empty()) {
    const sigio::SignDir& dir = *pending.back();
    pending.pop_back();
    for (const sigio::SignFile& file : sigio::ListOf(dir.Files)) {
      // Counted::Every also counts NoContent files, which WalkPaths skips.
      if (counted == Counted::Every || !file.NoContent) ++count;
    }
    for (const sigio::SignDir& sub : sigio::ListOf(dir.Dirs)) pending.push_back(&sub);
  }
  return count;
}

}  // namespace quillet::treesign
