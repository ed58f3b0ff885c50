/*
 * Spreads file signing over the worker ranks while the tree walk on rank 0 still receives results
 * in its own order. SpreadFeeds::Make sends the signing family to every worker and compares their
 * check signatures with rank 0's own. The SpreadFeed it returns hands paths out in batches and
 * keeps one slot per handed path in a queue. Take fills the slots from Signed answers in any
 * order, and Next returns the front slot once it is filled, pumping until then. The queue holds
 * handed_ - taken_ slots.
 */
#include "mpi/spread_feed.h"

#include <algorithm>
#include <chrono>

#include "mpi/messages.h"
#include "mpi/worker.h"
#include "sigio/vocabulary.h"

namespace quillet::mpi {
namespace {

constexpr std::int64_t kBatchBytes = std::int64_t{16} << 20;
constexpr std::size_t kMostPerBatch = 512;
constexpr std::size_t kFirstBatch = 4;  // before any file's size is known
// At most this many paths may be handed out but not yet returned by Next, which bounds the slot
// queue.
constexpr std::size_t kWindow = std::size_t{1} << 16;
// Each worker is given at most two unanswered batches at a time.
constexpr int kBatchesPerRank = 2;

}  // namespace

std::unique_ptr<treesign::FileFeed> SpreadFeeds::Make(const sigio::SignDir& top,
                                                      const std::string& rootDirectory,
                                                      const sigio::Algorithm& algorithm,
                                                      family::Family& family, std::size_t count,
                                                      const runenv::Environment& /*env*/,
                                                      std::atomic<std::int64_t>* finished) {
  const int workers = coordinator_.Workers();
  // With no workers no feed is made, which also keeps BatchSize from dividing by zero.
  if (workers == 0) return nullptr;
  // Indexed by rank; slot 0 stays empty because rank 0 does not answer.
  std::vector<std::optional<std::string>> checks(static_cast<std::size_t>(workers) + 1);
  coordinator_.Handle(Tag::kFamilyReady, [&](int rank, std::string_view bytes) {
    const std::optional<FamilyReady> ready = DecodeFamilyReady(bytes);
    if (!ready) {
      coordinator_.Fail(rank, "a message that could not be read");
      return;
    }
    checks[static_cast<std::size_t>(rank)] = ready->check;
  });
  FamilyRequest request;
  request.algorithm = algorithm;
  request.sort = sigio::SortOrderText(family.order());
  request.root = rootDirectory;
  coordinator_.PostToAll(Tag::kFamily, Encode(request), true);
  const auto answered = [&] {
    return std::all_of(checks.begin() + 1, checks.end(),
                       [](const auto& c) { return c.has_value(); });
  };
  // The loop stops once every worker has answered, a fault is recorded, or nothing more is owed,
  // as when a worker answered Failed.
  while (!answered() && !coordinator_.failure() && coordinator_.OwedInAll() > 0) {
    coordinator_.Pump();
  }
  // The handler refers to the local checks, so it must be removed before this function returns.
  coordinator_.Handle(Tag::kFamilyReady, nullptr);
  if (!coordinator_.failure()) {
    const Result<std::string> own = family.SignConcat(FamilyCheckText());
    // When rank 0 cannot sign, its error message becomes the expected text, so any worker check
    // that differs from it is reported.
    const std::string expected = own.ok() ? own.value() : own.error().message;
    for (int rank = 1; rank <= workers; ++rank) {
      const std::optional<std::string>& check = checks[static_cast<std::size_t>(rank)];
      if (check && *check != expected) {
        coordinator_.Fail(rank,
                          "it signs otherwise than rank 0 with the same algorithm (is its key "
                          "file another one?)");
        break;
      }
    }
  }
  // A feed is returned even after a fault; its Next then reports the failure for each file.
  return std::make_unique<SpreadFeed>(coordinator_, top, rootDirectory, count, finished);
}

SpreadFeed::SpreadFeed(Coordinator& coordinator, const sigio::SignDir& top,
                       const std::string& rootDirectory, std::size_t count,
                       std::atomic<std::int64_t>* finished)
    : coordinator_(coordinator),
      paths_(top, rootDirectory),
      count_(count),
      finished_(finished),
      batchesAt_(static_cast<std::size_t>(coordinator.Workers()) + 1, 0) {
  coordinator_.Handle(Tag::kSigned,
                      [this](int rank, std::string_view bytes) { Take(rank, bytes); });
}

SpreadFeed::~SpreadFeed() {
  while (!batches_.empty() && coordinator_.OwedInAll() > 0) coordinator_.Pump();
  // The handler captures this, so it is removed only after the loop above has let any outstanding
  // Signed answers reach Take.
  coordinator_.Handle(Tag::kSigned, nullptr);
}

std::size_t SpreadFeed::BatchSize() const {
  std::size_t size = kFirstBatch;
  if (filesDone_ > 0) {
    // For example, 64 MiB signed over 32 files gives 2 MiB per file and 16 MiB / 2 MiB = 8 files
    // per batch.
    const std::int64_t perFile = std::max<std::int64_t>(bytesDone_ / filesDone_, 1);
    size = static_cast<std::size_t>(std::clamp<std::int64_t>(
        kBatchBytes / perFile, 1, static_cast<std::int64_t>(kMostPerBatch)));
  }
  // Towards the end, every rank gets a share of what is left.
  const std::size_t left = count_ - handed_;
  // With 4 workers and 40 files left the share is 40 / 8 = 5, so a batch of 8 shrinks to 5; with
  // fewer files left than twice the workers, the share is 0 and the batch becomes 1.
  const std::size_t share = left / (2 * static_cast<std::size_t>(coordinator_.Workers()));
  return std::max<std::size_t>(std::min(size, share), 1);
}

void SpreadFeed::HandOut() {
  while (handed_ < count_ && handed_ - taken_ < kWindow && !coordinator_.failure()) {
    int rank = 0;
    // Picks the rank with the fewest unanswered batches below the limit, the lowest rank on ties;
    // when every rank is at the limit, nothing more is handed out for now.
    for (int r = 1; r <= coordinator_.Workers(); ++r) {
      const int out = batchesAt_[static_cast<std::size_t>(r)];
      if (out < kBatchesPerRank &&
          (rank == 0 || out < batchesAt_[static_cast<std::size_t>(rank)])) {
        rank = r;
      }
    }
    if (rank == 0) return;
    // The batch also never exceeds the files left or the room left in the window.
    const std::size_t size =
        std::min({BatchSize(), count_ - handed_, kWindow - (handed_ - taken_)});
    SignRequest request;
    request.id = nextId_++;
    request.paths.reserve(size);
    while (request.paths.size() < size) {
      std::optional<std::string> path = paths_.Next();
      if (!path) break;
      request.paths.push_back(std::move(*path));
    }
    if (request.paths.empty()) {
      count_ = handed_;  // the tree holds fewer files than counted
      return;
    }
    // first is the batch's position in handed order, which Take turns into a slot index.
    batches_[request.id] = Batch{handed_, request.paths.size(), rank};
    ++batchesAt_[static_cast<std::size_t>(rank)];
    handed_ += request.paths.size();
    for (const std::string& path : request.paths) slots_.push_back(Slot{path, std::nullopt});
    coordinator_.Post(rank, Tag::kSign, Encode(request), true);
  }
}

void SpreadFeed::Take(int rank, std::string_view bytes) {
  std::optional<Signed> done = DecodeSigned(bytes);
  if (!done) {
    coordinator_.Fail(rank, "a message that could not be read");
    return;
  }
  const auto found = batches_.find(done->id);
  if (found == batches_.end()) return;
  const Batch batch = found->second;
  batches_.erase(found);
  --batchesAt_[static_cast<std::size_t>(batch.rank)];
  // A mismatched answer is a fault, although its batch has already been taken off batches_ and
  // batchesAt_.
  if (batch.rank != rank || done->entries.size() != batch.count) {
    coordinator_.Fail(rank, "an answer that does not match what it was asked");
    return;
  }
  for (std::size_t k = 0; k < batch.count; ++k) {
    SignedEntry& entry = done->entries[k];
    bytesDone_ += entry.sig.bytes;
    ++filesDone_;
    if (finished_ != nullptr) finished_->fetch_add(1, std::memory_order_relaxed);
    // slots_ begins at path number taken_; for example, taken_ 10, first 12 and k 1 fill
    // slots_[3].
    slots_[batch.first + k - taken_].result = Result{std::move(entry), rank};
  }
}

treesign::SignedFile SpreadFeed::Next(const std::string& path, diagnostics::Output& out) {
  while (true) {
    if (const MaybeError& failure = coordinator_.failure()) {
      treesign::SignedFile stopped;
      stopped.sig.error = failure;
      return stopped;
    }
    // Handing out on every pass keeps the workers supplied as returned slots free room in the
    // window.
    HandOut();
    if (!slots_.empty() && slots_.front().path != path) {
      // The walk and the files handed out went apart: no signature may be
      // given to another file than the one signed.
      treesign::SignedFile astray;
      astray.sig.error = Error::Fatal("the walk asked for " + path + " where " +
                                      slots_.front().path + " was signed");
      return astray;
    }
    if (!slots_.empty() && slots_.front().result) {
      Result result = std::move(*slots_.front().result);
      slots_.pop_front();
      ++taken_;
      for (const std::string& line : result.entry.lines) out.Write({line});
      treesign::SignedFile done;
      done.sig = std::move(result.entry.sig);
      if (done.sig.error && done.sig.error->IsFatal()) {
        done.sig.error->message =
            "rank " + std::to_string(result.rank) + ": " + done.sig.error->message;
      }
      done.elapsed = std::chrono::nanoseconds(result.entry.elapsedNanoseconds);
      done.opened = result.entry.opened;
      return done;
    }
    // The front slot is missing or unfilled and no answer is owed, so waiting could never fill it.
    if (coordinator_.OwedInAll() == 0) {
      treesign::SignedFile lost;
      lost.sig.error = Error::Fatal("the walk asked for a file no rank was given");
      return lost;
    }
    coordinator_.Pump();
  }
}

}  // namespace quillet::mpi
