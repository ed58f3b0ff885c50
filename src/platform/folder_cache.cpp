#include "platform/folder_cache.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillet::platform {
namespace {

// How many folders are held open at most.
constexpr std::size_t kHeld = 32;

class FolderCache final : public FileSystem {
 public:
  explicit FolderCache(const FileSystem& base) : base_(base) { ReadDescriptorAllowance(); }

  Result<FileStatus> Stat(const std::string& path) const override {
    return InFolder(path, &Folder::Stat, &FileSystem::Stat);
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
    return InFolder(path, &Folder::OpenRead, &FileSystem::OpenRead);
  }

  Result<std::unique_ptr<InputFile>> OpenRegular(const std::string& path) const override {
    return InFolder(path, &Folder::OpenRegular, &FileSystem::OpenRegular);
  }

  Result<EntryKind> Inspect(const std::string& path) const override { return base_.Inspect(path); }

  Result<std::shared_ptr<const Folder>> OpenFolder(const std::string& path) const override {
    {
      std::lock_guard lock(mu_);
      if (std::shared_ptr<const Folder> held = Find(path)) return held;
      if (replaced_.contains(path)) return Replaced(path);
    }
    Result<std::shared_ptr<const Folder>> opened = base_.OpenFolder(path);
    if (!opened.ok()) return opened;
    if (!SameAsFirst(path, *opened.value())) return Replaced(path);
    Keep(path, opened.value());
    return opened;
  }

  MaybeError CheckFolder(const std::string& path) const override {
    {
      std::lock_guard lock(mu_);
      if (replaced_.contains(path)) return Replaced(path);
      if (!first_.contains(path)) return std::nullopt;
    }
    // Looked up by its path afresh: a held folder moved away is still open.
    const Result<std::shared_ptr<const Folder>> now = base_.OpenFolder(path);
    if (!now.ok()) {
      MarkReplaced(path);
      return Replaced(path);
    }
    if (!SameAsFirst(path, *now.value())) return Replaced(path);
    return std::nullopt;
  }

  bool FoundReplaced(const std::string& path) const override { return IsReplaced(path); }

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

  // What `inFolder` gives for the last name of `path` in its folder, held
  // open; what `whole` of the base gives for the whole path when the path
  // has no folder part or its folder cannot be opened, unless the folder was
  // found replaced, which is the error.
  template <class T>
  Result<T> InFolder(const std::string& path,
                     Result<T> (Folder::*inFolder)(const std::string&, const std::string&) const,
                     Result<T> (FileSystem::*whole)(const std::string&) const) const {
    const Split split = SplitPath(path);
    if (!split.ok) return (base_.*whole)(path);
    const Result<std::shared_ptr<const Folder>> folder = OpenFolder(split.folder);
    if (folder.ok()) return ((*folder.value()).*inFolder)(split.name, path);
    if (IsReplaced(split.folder)) return folder.error();
    return (base_.*whole)(path);
  }

  static Error Replaced(const std::string& path) {
    return Error::Failure("open " + path +
                          ": the folder was replaced or moved while the run read it");
  }

  bool IsReplaced(const std::string& path) const {
    std::lock_guard lock(mu_);
    return replaced_.contains(path);
  }

  // Whether `folder`, just opened at `path`, is the folder first opened
  // there (remembered now when it is the first). A different one marks the
  // path as replaced for the rest of the run. A folder that cannot tell
  // what it is passes.
  bool SameAsFirst(const std::string& path, const Folder& folder) const {
    const std::optional<FileIdentity> identity = folder.Identity();
    if (!identity) return true;
    {
      std::lock_guard lock(mu_);
      const auto [first, fresh] = first_.emplace(path, *identity);
      if (fresh || first->second == *identity) return true;
    }
    MarkReplaced(path);
    return false;
  }

  // Refuses the folder at `path` from now on, and lets go of it when held.
  void MarkReplaced(const std::string& path) const {
    std::lock_guard lock(mu_);
    replaced_.insert(path);
    std::erase_if(held_, [&path](const auto& held) { return held.first == path; });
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
  // What each folder path named when it was first opened, and the paths
  // found naming another folder since.
  mutable std::unordered_map<std::string, FileIdentity> first_;
  mutable std::unordered_set<std::string> replaced_;
};

}  // namespace

std::unique_ptr<FileSystem> CachingFolders(const FileSystem& base) {
  return std::make_unique<FolderCache>(base);
}

}  // namespace quillet::platform
