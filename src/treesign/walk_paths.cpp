#include "treesign/walk_paths.h"

#include "util/paths.h"

namespace quillet::treesign {

std::string Location(const sigio::SignDir& dir, const std::string& rootDirectory) {
  return dir.Path == rootDirectory ? rootDirectory : paths::Join(rootDirectory, dir.Path);
}

WalkPaths::WalkPaths(const sigio::SignDir& top, const std::string& rootDirectory)
    : rootDirectory_(rootDirectory) {
  stack_.push_back(Frame{&top, Location(top, rootDirectory)});
}

std::optional<std::string> WalkPaths::Next() {
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    const auto& files = sigio::ListOf(frame.dir->Files);
    if (frame.file < files.size()) return paths::Join(frame.location, files[frame.file++].Path);
    const auto& dirs = sigio::ListOf(frame.dir->Dirs);
    if (frame.sub < dirs.size()) {
      const sigio::SignDir& sub = dirs[frame.sub++];
      stack_.push_back(Frame{&sub, Location(sub, rootDirectory_)});  // `frame` is not used past here
      continue;
    }
    stack_.pop_back();
  }
  return std::nullopt;
}

std::size_t CountFiles(const sigio::SignDir& top) {
  std::size_t count = 0;
  std::vector<const sigio::SignDir*> pending{&top};
  while (!pending.empty()) {
    const sigio::SignDir& dir = *pending.back();
    pending.pop_back();
    count += sigio::ListOf(dir.Files).size();
    for (const sigio::SignDir& sub : sigio::ListOf(dir.Dirs)) pending.push_back(&sub);
  }
  return count;
}

}  // namespace quillet::treesign
