/*
 * Lets rank 0's crawl have its folders listed by the worker ranks. List marks the folder the crawl
 * wants, then loops: it asks free ranks through Ask and pumps the coordinator until Take, the
 * kListed handler, has put that folder's listing in ready_. Take also keeps each entry's status
 * and kind for Stat and Inspect to hand out once. It queues followable subfolders in pending_, so
 * Ask can request them before the crawl gets there. A folder goes Pending, then Asked, then Ready,
 * and leaves state_ when List returns it. CrawlStarts raises generation_ so that answers for an
 * earlier crawl are ignored.
 */
#include "mpi/spread_folders.h"

#include <utility>

#include "mpi/messages.h"
#include "util/paths.h"

namespace quillet::mpi {
namespace {

// Listings asked for or waiting for the crawl, per worker rank: enough to
// keep every rank busy while the crawl on rank 0 catches up, few enough to
// hold little.
constexpr std::size_t kAheadPerWorker = 64;
// Listings one rank is asked for at once.
constexpr int kAskedPerWorker = 4;

// The answer for `path` a rank read ahead, taken out of `held`; none when
// there is none.
template <class T>
std::optional<Result<T>> TakeHeld(std::unordered_map<std::string, Result<T>>& held,
                                  const std::string& path) {
  const auto found = held.find(path);
  if (found == held.end()) return std::nullopt;
  // The answer is moved out and erased, so each read-ahead answer serves one call only; asking
  // again for the same path goes to the file system underneath.
  std::optional<Result<T>> answer(std::move(found->second));
  held.erase(found);
  return answer;
}

}  // namespace

SpreadFolders::SpreadFolders(std::unique_ptr<platform::FileSystem> base, Coordinator& coordinator)
    : base_(std::move(base)), coordinator_(coordinator), owner_(std::this_thread::get_id()) {
  // Listings arrive through Take while List pumps the coordinator.
  coordinator_.Handle(Tag::kListed,
                      [this](int rank, std::string_view bytes) { Take(rank, bytes); });
  fileCrawler::UseCrawlAhead(this);
}

SpreadFolders::~SpreadFolders() {
  // Both registrations hold `this`, so they are cleared before the members go.
  fileCrawler::UseCrawlAhead(nullptr);
  coordinator_.Handle(Tag::kListed, nullptr);
}

void SpreadFolders::CrawlStarts(const std::string& path, const std::string& include,
                                const std::string& exclude) {
  // Only the owner thread resets the read-ahead, so a crawl on another thread cannot clear rank
  // 0's state.
  if (std::this_thread::get_id() != owner_) return;
  // Every request and answer carries the generation, so an answer for an earlier crawl that
  // arrives late is dropped in Take.
  ++generation_;
  state_.clear();
  pending_.clear();
  wanted_.reset();
  asked_ = 0;
  ready_.clear();
  statuses_.clear();
  kinds_.clear();
  coordinator_.PostToAll(Tag::kCrawlStart, Encode(CrawlStart{generation_, path, include, exclude}),
                         false);
}

Result<platform::FileStatus> SpreadFolders::Stat(const std::string& path) const {
  if (std::this_thread::get_id() == owner_) {
    // The held maps are only read and written on the owner thread; other threads always go to
    // `base_`.
    if (std::optional<Result<platform::FileStatus>> status = TakeHeld(statuses_, path)) {
      return std::move(*status);
    }
  }
  return base_->Stat(path);
}

Result<platform::EntryKind> SpreadFolders::Inspect(const std::string& path) const {
  if (std::this_thread::get_id() == owner_) {
    if (std::optional<Result<platform::EntryKind>> kind = TakeHeld(kinds_, path)) {
      return std::move(*kind);
    }
  }
  return base_->Inspect(path);
}

platform::Listing SpreadFolders::List(const std::string& path) const {
  // There is no crawl yet, no rank to ask, or the wrong thread, so the listing is read locally.
  if (generation_ == 0 || coordinator_.Workers() == 0 || std::this_thread::get_id() != owner_) {
    return base_->List(path);
  }
  const auto state = state_.find(path);
  // A new folder becomes Pending and wanted. A Pending one, queued from its parent but not yet
  // asked for, is made wanted so that Ask sends it first. An Asked or Ready one is only waited
  // for.
  if (state == state_.end()) {
    state_.emplace(path, State::Pending);
    wanted_ = path;
  } else if (state->second == State::Pending) {
    wanted_ = path;
  }
  while (true) {
    // After a failure no answer may come, so the crawl gets the failure as its listing's error
    // instead of waiting.
    if (const MaybeError& failure = coordinator_.failure()) {
      platform::Listing stopped;
      stopped.error = failure;
      return stopped;
    }
    const auto ready = ready_.find(path);
    if (ready != ready_.end()) {
      platform::Listing listing = std::move(ready->second);
      ready_.erase(ready);
      // Forgetting the state lets a later List of the same path ask again.
      state_.erase(path);
      // Taking a listing frees room in the window, so more folders can be asked for ahead.
      Ask();
      return listing;
    }
    Ask();
    if (coordinator_.OwedInAll() == 0) {
      // Nobody works on it: read it here rather than wait for nothing.
      state_.erase(path);
      wanted_.reset();
      return base_->List(path);
    }
    // Pump may run Take, which can fill `ready_` for this path.
    coordinator_.Pump();
  }
}

void SpreadFolders::Ask() const {
  while (true) {
    int rank = 0;
    // This picks the rank owing the fewest listings among those under four, and the
    // lowest-numbered one on a tie. For example, with owed counts 4, 1, 1, rank 2 is picked.
    for (int r = 1; r <= coordinator_.Workers(); ++r) {
      if (coordinator_.Owed(r) < kAskedPerWorker &&
          (rank == 0 || coordinator_.Owed(r) < coordinator_.Owed(rank))) {
        rank = r;
      }
    }
    if (rank == 0) return;
    std::string folder;
    if (wanted_) {
      folder = std::move(*wanted_);
      wanted_.reset();
      // The wanted folder may already have been asked for ahead, so the loop goes on to the
      // folders ahead.
      if (state_[folder] != State::Pending) continue;
    } else {
      // Listings asked for plus those not yet taken stay under 64 per worker; with 3 workers, at
      // most 192.
      const std::size_t window = kAheadPerWorker * static_cast<std::size_t>(coordinator_.Workers());
      if (asked_ + ready_.size() >= window) return;
      while (!pending_.empty()) {
        // The back of `pending_` is the folder the crawl reaches next. Folders that are no longer
        // Pending, because they were already asked for as wanted, are thrown away.
        std::string next = std::move(pending_.back());
        pending_.pop_back();
        const auto state = state_.find(next);
        if (state != state_.end() && state->second == State::Pending) {
          folder = std::move(next);
          break;
        }
      }
      if (folder.empty()) return;
    }
    state_[folder] = State::Asked;
    ++asked_;
    coordinator_.Post(rank, Tag::kList, Encode(ListRequest{generation_, folder}), true);
    // Once a send has failed, no more is asked.
    if (coordinator_.failure()) return;
  }
}

void SpreadFolders::Take(int rank, std::string_view bytes) const {
  std::optional<Listed> listed = DecodeListed(bytes);
  if (!listed) {
    coordinator_.Fail(rank, "a message that could not be read");
    return;
  }
  if (listed->generation != generation_) return;  // an earlier crawl's
  const auto state = state_.find(listed->folder);
  // Folders never asked for, or answered twice, are ignored.
  if (state == state_.end() || state->second != State::Asked) return;
  state->second = State::Ready;
  --asked_;
  if (listed->error && listed->error->IsFatal()) {
    // The rank's own limits: named, as every fault of a rank is.
    listed->error->message = "rank " + std::to_string(rank) + ": " + listed->error->message;
  }
  platform::Listing listing;
  listing.error = std::move(listed->error);
  listing.entries.reserve(listed->entries.size());
  std::vector<std::string> follow;
  for (ListedEntry& e : listed->entries) {
    std::string path = paths::Join(listed->folder, e.entry.name);
    // Only included folders with a readable status are followed and read ahead.
    if (e.follow && e.status && e.status->ok()) follow.push_back(path);
    if (e.status) statuses_.insert_or_assign(path, std::move(*e.status));
    if (e.kind) kinds_.insert_or_assign(std::move(path), std::move(*e.kind));
    listing.entries.push_back(std::move(e.entry));
  }
  // The crawl goes into the first subfolder first: it is asked for first.
  for (auto it = follow.rbegin(); it != follow.rend(); ++it) {
    // A folder already known is not queued twice.
    if (state_.emplace(*it, State::Pending).second) pending_.push_back(std::move(*it));
  }
  ready_.insert_or_assign(listed->folder, std::move(listing));
}

}  // namespace quillet::mpi
