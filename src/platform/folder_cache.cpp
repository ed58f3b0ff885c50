#include "platform/folder_cache.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quillet::platform {
namespace {

// How many folders are held open at most.
constexpr std::size_t kHeld = 32;

class FolderCache final : public FileSystem {
 public:
  explicit FolderCache(const FileSystem& base) : base_(base) {}

  Result<FileStatus> Stat(const std::string& path) const override {
    const Split split = SplitPath(path);
    if (!split.ok) return base_.Stat(path);
    const std::shared_ptr<const Folder> folder = Held(split.folder);
    return folder ? folder->Stat(split.name, path) : base_.Stat(path);
  }

  Listing List(const std::string& path) const override {
    const Result<std::shared_ptr<const Folder>> folder = OpenFolder(path);
    if (!folder.ok()) {
      Listing listing;
      listing.error = folder.error();
      return listing;
    }
    return folder.value()->List();
  }

  Result<std::unique_ptr<InputFile>> OpenRead(const std::string& path) const override {
    const Split split = SplitPath(path);
    if (!split.ok) return base_.OpenRead(path);
    const std::shared_ptr<const Folder> folder = Held(split.folder);
    return folder ? folder->OpenRead(split.name, path) : base_.OpenRead(path);
  }

  Result<EntryKind> Inspect(const std::string& path) const override { return base_.Inspect(path); }

  Result<std::shared_ptr<const Folder>> OpenFolder(const std::string& path) const override {
    {
      std::lock_guard lock(mu_);
      if (std::shared_ptr<const Folder> held = Find(path)) return held;
    }
    Result<std::shared_ptr<const Folder>> opened = base_.OpenFolder(path);
    if (opened.ok()) Keep(path, opened.value());
    return opened;
  }

 private:
  struct Split {
    bool ok = false;
    std::string folder;
    std::string name;
  };

  // "<folder>/<name>" for a path with a separator before a non-empty last
  // name; not ok for any other path (it then goes to `base` as it is).
  static Split SplitPath(const std::string& path) {
    Split split;
    std::size_t slash = path.size();
    while (slash > 0 && !IsSeparator(path[slash - 1])) --slash;
    if (slash == 0 || slash == path.size()) return split;
    split.name = path.substr(slash);
    if (split.name == "." || split.name == "..") return split;
    std::size_t end = slash - 1;
    while (end > 0 && IsSeparator(path[end - 1])) --end;  // doubled separators
    split.folder = end == 0 ? path.substr(0, 1) : path.substr(0, end);
    split.ok = true;
    return split;
  }

  // The folder `path`, held open; none when it cannot be opened (the
  // path-based call then says why).
  std::shared_ptr<const Folder> Held(const std::string& path) const {
    Result<std::shared_ptr<const Folder>> folder = OpenFolder(path);
    return folder.ok() ? folder.value() : nullptr;
  }

  // The held folder `path`, moved to the front; none when it is not held.
  // Called with mu_ held.
  std::shared_ptr<const Folder> Find(const std::string& path) const {
    for (std::size_t i = 0; i < held_.size(); ++i) {
      if (held_[i].first != path) continue;
      if (i != 0) std::swap(held_[i], held_[0]);
      return held_[0].second;
    }
    return nullptr;
  }

  void Keep(const std::string& path, std::shared_ptr<const Folder> folder) const {
    std::lock_guard lock(mu_);
    if (Find(path)) return;
    if (held_.size() == kHeld) held_.pop_back();
    held_.insert(held_.begin(), {path, std::move(folder)});
  }

  const FileSystem& base_;
  mutable std::mutex mu_;
  mutable std::vector<std::pair<std::string, std::shared_ptr<const Folder>>> held_;
};

}  // namespace

std::unique_ptr<FileSystem> CachingFolders(const FileSystem& base) {
  return std::make_unique<FolderCache>(base);
}

}  // namespace quillet::platform
