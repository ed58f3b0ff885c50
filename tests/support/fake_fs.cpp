/*
 * Serves an in-memory file system from two ordered maps of path to record, one for files and one
 * for directories. Stat and OpenRead look a path up directly, while List finds a directory's
 * children by scanning both maps for the "dir/" prefix, so no tree is stored. Each opened file
 * keeps a reference to its record in the map, so that record must not be taken, removed or
 * replaced while the file is still in use.
 */
#include "support/fake_fs.h"

#include <algorithm>
#include <cstring>

namespace quillet::testing {
namespace {

// The direct children of `dir` among `paths` (by prefix "dir/").
template <class Map>
void Children(const Map& map, const std::string& dir, bool isDir, platform::Listing& out) {
  // For dir "t", the paths "t/a", "t/b/c" and "tx" give only "a". "tx" lacks the prefix, and the
  // rest of "t/b/c" still holds a slash.
  const std::string prefix = dir + "/";
  for (const auto& [path, _] : map) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = path.substr(prefix.size());
    if (rest.find('/') != std::string::npos) continue;
    out.entries.push_back(platform::DirEntry{rest, isDir});
  }
}

class FakeInputFile final : public platform::InputFile {
 public:
  explicit FakeInputFile(const FakeFileSystem::File& file) : file_(file) {}

  // Sequential reads go through ReadAt and advance by whatever count it gave, including the
  // partial count of a failed read.
  platform::ReadResult Read(std::span<std::byte> buffer) override {
    platform::ReadResult r = ReadAt(buffer, static_cast<std::int64_t>(pos_));
    pos_ += r.count;
    return r;
  }

  // shownSize lets the file report a size its content does not have.
  std::optional<std::int64_t> Size() const override {
    return file_.shownSize.value_or(static_cast<std::int64_t>(file_.content.size()));
  }

  // A request whose bytes take in failAt fails, delivering the bytes before
  // it when failWithData; requests wholly before or after it do not.
  platform::ReadResult ReadAt(std::span<std::byte> buffer, std::int64_t offset) override {
    platform::ReadResult r;
    const std::size_t end = file_.content.size();
    // Offsets past the content are clamped to its end, so reading there delivers nothing.
    const std::size_t at = std::min(static_cast<std::size_t>(offset), end);
    // With content of 10 bytes and failAt 4: a request of 8 bytes at 0 fails with 4 bytes or none,
    // one at 4 fails with none, and one at 5 reads normally. When failAt equals the content size,
    // a non-empty read at the end fails instead of reporting the end.
    if (file_.failAt && at <= *file_.failAt && at + buffer.size() > *file_.failAt) {
      const std::size_t n = file_.failWithData ? *file_.failAt - at : 0;
      std::memcpy(buffer.data(), file_.content.data() + at, n);
      r.count = n;
      r.status = platform::ReadResult::Status::Failed;
      r.error = file_.readError;
      return r;
    }
    const std::size_t n = std::min(buffer.size(), end - at);
    std::memcpy(buffer.data(), file_.content.data() + at, n);
    r.count = n;
    // A read that stops exactly at the end still succeeds; only the next, empty read reports the
    // end.
    if (n == 0 && !buffer.empty()) r.status = platform::ReadResult::Status::EndOfFile;
    return r;
  }

 private:
  const FakeFileSystem::File& file_;
  // Only Read uses pos_; ReadAt changes no state.
  std::size_t pos_ = 0;
};

}  // namespace

// A path present in both maps is reported as a file. The reported size is the content's length,
// whatever shownSize says.
Result<platform::FileStatus> FakeFileSystem::Stat(const std::string& path) const {
  if (auto it = files_.find(path); it != files_.end()) {
    if (it->second.statError) return Error::Failure(*it->second.statError);
    return platform::FileStatus{platform::FileType::Regular, it->second.modifiedSeconds,
                                static_cast<std::int64_t>(it->second.content.size())};
  }
  if (auto it = dirs_.find(path); it != dirs_.end()) {
    if (it->second.statError) return Error::Failure(*it->second.statError);
    return platform::FileStatus{platform::FileType::Directory, it->second.modifiedSeconds, 0};
  }
  return Error::Failure("stat " + path + ": No such file or directory");
}

// Files are listed before directories, each group in the map's sorted order.
platform::Listing FakeFileSystem::List(const std::string& path) const {
  platform::Listing listing;
  auto it = dirs_.find(path);
  if (it == dirs_.end()) {
    listing.error = Error::Failure("open " + path + ": No such file or directory");
    return listing;
  }
  if (it->second.listError) {
    listing.error = Error::Failure(*it->second.listError);
    return listing;
  }
  Children(files_, path, false, listing);
  Children(dirs_, path, true, listing);
  return listing;
}

// Directories cannot be opened: a directory's path is not found among the files.
Result<std::unique_ptr<platform::InputFile>> FakeFileSystem::OpenRead(
    const std::string& path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return Error::Failure("open " + path + ": No such file or directory");
  if (it->second.openError) return Error::Failure(*it->second.openError);
  return std::unique_ptr<platform::InputFile>(new FakeInputFile(it->second));
}

}  // namespace quillet::testing
