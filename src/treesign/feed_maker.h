#pragma once

// Where the files of a tree are signed when a run hands them to other
// processes: one maker of feeds, put in place once for the whole process.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "family/family.h"
#include "runenv/environment.h"
#include "sigio/records.h"
#include "treesign/sign_pool.h"
#include "treesign/walk_paths.h"

namespace quillet::treesign {

// Makes the feed a tree walk takes its file signatures from.
class FeedMaker {
 public:
  virtual ~FeedMaker() = default;
  // A feed for the `count` files of the tree below `top` (at
  // `rootDirectory`), in walk order, signed as `algorithm` and `family` (the
  // walk's own, in `family.order()`) sign them; none to let the walk sign
  // them in this process. Each file whose signing ends adds one to
  // `finished` (when not null). Called on the walk's thread.
  virtual std::unique_ptr<FileFeed> Make(const sigio::SignDir& top,
                                         const std::string& rootDirectory,
                                         const sigio::Algorithm& algorithm, family::Family& family,
                                         std::size_t count, const runenv::Environment& env,
                                         std::atomic<std::int64_t>* finished) = 0;
};

// Puts `maker` (which must outlive every walk) in place for every later
// walk of the process; null takes it away again.
void UseFeedMaker(FeedMaker* maker);

// The maker in place; null when the walks sign their files themselves.
FeedMaker* CurrentFeedMaker();

}  // namespace quillet::treesign
