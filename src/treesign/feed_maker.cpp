/*
 * Holds the process's feed maker in one atomic pointer, so any thread may set or read it.
 */
#include "treesign/feed_maker.h"

namespace quillet::treesign {
namespace {

std::atomic<FeedMaker*> current{nullptr};

}  // namespace

void UseFeedMaker(FeedMaker* maker) {
  current.store(maker);
}

FeedMaker* CurrentFeedMaker() {
  return current.load();
}

}  // namespace quillet::treesign
