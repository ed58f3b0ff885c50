#pragma once

// Rank 0's file system during a crawl: the folders are listed, and their
// entries' status read, by the other ranks, ahead of the crawl and in the
// order it will ask for them; the crawl on rank 0 reads the answers as if
// it had read the disk itself. Everything else goes to the file system
// underneath.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "fileCrawler/crawl_ahead.h"
#include "mpi/coordinator.h"
#include "platform/fs.h"

namespace quillet::mpi {

class SpreadFolders final : public platform::FileSystem, public fileCrawler::CrawlAhead {
 public:
  // Reads through `base` what the other ranks do not read; sends through
  // `coordinator`, which must outlive it. Made on rank 0's main thread,
  // which alone may list folders through the ranks; a listing asked on
  // another thread, or before a crawl started, goes to `base`.
  SpreadFolders(std::unique_ptr<platform::FileSystem> base, Coordinator& coordinator);
  ~SpreadFolders() override;
  SpreadFolders(const SpreadFolders&) = delete;
  SpreadFolders& operator=(const SpreadFolders&) = delete;

  // The status a rank read for the crawl, once; else from `base`.
  Result<platform::FileStatus> Stat(const std::string& path) const override;
  // The listing a rank made, waiting for it when it is not in yet; with a
  // fatal error naming the rank when a rank failed.
  platform::Listing List(const std::string& path) const override;
  // What a rank found at the path for the crawl, once; else from `base`.
  Result<platform::EntryKind> Inspect(const std::string& path) const override;
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string& path) const override {
    return base_->OpenRead(path);
  }
  Result<std::unique_ptr<platform::InputFile>> OpenRegular(const std::string& path) const override {
    return base_->OpenRegular(path);
  }
  Result<std::shared_ptr<const platform::Folder>> OpenFolder(
      const std::string& path) const override {
    return base_->OpenFolder(path);
  }
  MaybeError CheckFolder(const std::string& path) const override {
    return base_->CheckFolder(path);
  }
  bool FoundReplaced(const std::string& path) const override { return base_->FoundReplaced(path); }

  // Forgets what was read ahead for an earlier crawl and tells the ranks
  // the new crawl's root and filters.
  void CrawlStarts(const std::string& path, const std::string& include,
                   const std::string& exclude) override;

 private:
  enum class State { Pending, Asked, Ready };

  // Asks free ranks for the wanted folder and for folders ahead of the crawl.
  void Ask() const;
  // Takes one rank's listing.
  void Take(int rank, std::string_view bytes) const;

  std::unique_ptr<platform::FileSystem> base_;
  Coordinator& coordinator_;
  const std::thread::id owner_;
  mutable std::uint64_t generation_ = 0;  // the crawl under way; 0 before the first
  mutable std::unordered_map<std::string, State> state_;
  mutable std::vector<std::string> pending_;   // folders to ask for, the next one last
  mutable std::optional<std::string> wanted_;  // the folder the crawl waits for
  mutable std::size_t asked_ = 0;
  mutable std::unordered_map<std::string, platform::Listing> ready_;
  mutable std::unordered_map<std::string, Result<platform::FileStatus>> statuses_;
  mutable std::unordered_map<std::string, Result<platform::EntryKind>> kinds_;
};

}  // namespace quillet::mpi
