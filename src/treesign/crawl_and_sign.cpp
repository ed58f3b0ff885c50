#include "treesign/crawl_and_sign.h"

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "crypto/sigref.h"
#include "diagnostics/notes.h"
#include "diagnostics/output.h"
#include "sigio/vocabulary.h"
#include "treesign/feed_maker.h"
#include "treesign/folder_log.h"
#include "treesign/tree_signer.h"

namespace quillet::treesign {
namespace {

// How many bytes of lines and notes the walk may hold before it waits for
// the crawl to end: a tree of unreadable files must not hold a line per
// file in memory.
constexpr std::size_t kMostHeld = std::size_t{1} << 20;

// The signing's lines and notes while the crawl may still write its own:
// kept in order until the crawl has ended with a tree to walk, then written
// out and from then on passed straight on; dropped when it ended without
// one. Used on the walk's thread only, apart from CrawlEnded.
class HeldLines final : public diagnostics::Output, public diagnostics::Notes {
 public:
  // `first` (may be empty) is called before what is held goes out;
  // `waitForCrawl` returns once the crawl has ended.
  HeldLines(diagnostics::Output& out, diagnostics::Notes* notes, std::function<void()> first,
            std::function<void()> waitForCrawl)
      : out_(out),
        notes_(notes),
        first_(std::move(first)),
        waitForCrawl_(std::move(waitForCrawl)) {}

  void Write(std::initializer_list<std::string_view> pieces) override {
    if (MayPass()) {
      out_.Write(pieces);
    } else {
      Hold(false, diagnostics::JoinPieces(pieces));
    }
  }

  void Note(std::string_view text) override {
    if (MayPass()) {
      if (notes_ != nullptr) notes_->Note(text);
    } else {
      Hold(true, std::string(text));
    }
  }

  // The crawl has written its last line: with a tree to walk, what is held
  // may go out; else it is dropped. Called on the crawl's thread.
  void CrawlEnded(bool tree) { ended_.store(tree ? kRelease : kDrop, std::memory_order_release); }

  // Writes out what is held when the crawl ended with a tree.
  void Release() { static_cast<void>(MayPass()); }

 private:
  enum : int { kCrawling, kRelease, kDrop };

  void Hold(bool note, std::string text) {
    if (ended_.load(std::memory_order_acquire) == kDrop) return;  // never to be written
    heldBytes_ += text.size();
    held_.push_back({note, std::move(text)});
    if (heldBytes_ > kMostHeld) {
      waitForCrawl_();
      static_cast<void>(MayPass());
    }
  }

  bool MayPass() {
    if (passing_) return true;
    if (ended_.load(std::memory_order_acquire) != kRelease) return false;
    passing_ = true;
    if (first_) first_();
    for (auto& [note, text] : held_) {
      if (note) {
        if (notes_ != nullptr) notes_->Note(text);
      } else {
        out_.Write({text});
      }
    }
    held_.clear();
    held_.shrink_to_fit();
    heldBytes_ = 0;
    return true;
  }

  diagnostics::Output& out_;
  diagnostics::Notes* notes_;
  std::function<void()> first_;
  std::function<void()> waitForCrawl_;
  std::atomic<int> ended_{kCrawling};
  bool passing_ = false;
  std::size_t heldBytes_ = 0;
  std::vector<std::pair<bool, std::string>> held_;  // (is a note, its text)
};

// Whether the run may sign while it crawls: several jobs, and none of what
// needs the whole tree first (verbose lines in crawl order, the progress
// line's totals, another process's feed) nor a family that cannot sign.
bool MayOverlap(const family::Family& family, const runenv::Environment& env) {
  return env.jobs > 1 && !env.verbose() && env.progress == nullptr &&
         CurrentFeedMaker() == nullptr && !family.CanSign();
}

CrawledAndSigned OneAfterTheOther(sigio::SignInfo& info, const std::string& path,
                                  const std::string& include, const std::string& exclude,
                                  family::Family& family, const runenv::Environment& env,
                                  const fileCrawler::CrawlExtras& extras,
                                  const std::function<void()>& crawled) {
  CrawledAndSigned outcome;
  outcome.crawl = fileCrawler::Crawl(info, path, include, exclude, env, extras);
  if (outcome.crawl) return outcome;
  if (crawled) crawled();
  outcome.sign = SignRecord(info, family, env);
  return outcome;
}

// Joins the crawl's thread on every way out.
class JoinOnExit {
 public:
  explicit JoinOnExit(std::thread& thread) : thread_(thread) {}
  ~JoinOnExit() {
    if (thread_.joinable()) thread_.join();
  }
  JoinOnExit(const JoinOnExit&) = delete;
  JoinOnExit& operator=(const JoinOnExit&) = delete;

 private:
  std::thread& thread_;
};

}  // namespace

CrawledAndSigned CrawlAndSign(sigio::SignInfo& info, const std::string& path,
                              const std::string& include, const std::string& exclude,
                              family::Family& family, const runenv::Environment& env,
                              fileCrawler::CrawlExtras extras,
                              const std::function<void()>& crawled) {
  if (!MayOverlap(family, env)) {
    return OneAfterTheOther(info, path, include, exclude, family, env, extras, crawled);
  }

  FolderLog log;
  extras.watcher = &log;
  HeldLines held(env.out, env.notes, crawled, [&log] { log.WaitForEnd(); });
  MaybeError crawlError;
  std::exception_ptr crawlThrew;
  DirSigReturn walked;
  std::optional<sigio::Algorithm> algorithm;  // set when the walk started
  std::thread crawler;
  {
    const JoinOnExit joined(crawler);
    try {
      crawler = std::thread([&] {
        try {
          crawlError = fileCrawler::Crawl(info, path, include, exclude, env, extras);
        } catch (...) {
          crawlThrew = std::current_exception();
        }
        const bool tree = !crawlError && !crawlThrew &&
                          sigio::TargetOf(info.SignType) == sigio::Target::Directory;
        held.CrawlEnded(tree);
        log.End(tree);
      });
    } catch (const std::system_error&) {
      extras.watcher = nullptr;
      return OneAfterTheOther(info, path, include, exclude, family, env, extras, crawled);
    }
    const FolderLog::Event first = log.Wait(0);
    if (first.kind == FolderLog::Event::Kind::Listed) {
      // The record is read only where the log shows it complete.
      const runenv::Environment walkEnv{env.verbosity,
                                        env.onListError,
                                        env.jobs,
                                        held,
                                        env.fs,
                                        nullptr,
                                        env.notes ? &held : nullptr};
      algorithm = family.AlgorithmRecord(crypto::NewSigRef());
      family.AnnounceSigning(walkEnv.verbosity, walkEnv.out);
      walked = SignListedTree(*first.dir, first.dir->Path, *algorithm, family, walkEnv, log);
    }
  }
  // The crawl has ended and its thread is gone.
  if (crawlThrew) std::rethrow_exception(crawlThrew);
  CrawledAndSigned outcome;
  if (crawlError) {
    outcome.crawl = std::move(crawlError);
    return outcome;
  }
  if (!algorithm) {
    // A single file: nothing to overlap.
    if (crawled) crawled();
    outcome.sign = SignRecord(info, family, env);
    return outcome;
  }
  info.Algorithm = std::move(*algorithm);
  held.Release();
  if (walked.Err) {
    outcome.sign = std::move(walked.Err);
    return outcome;
  }
  info.Dir.TotalDirCount += 1;
  info.Dir.Bytes = walked.ByteCount;
  return outcome;
}

}  // namespace quillet::treesign
