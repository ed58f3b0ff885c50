/*
 * Runs a rank other than 0. The Worker parses the same command line as rank 0 to get the key and
 * the number of jobs. Serve then takes messages from rank 0 one at a time and answers each through
 * Answer until the End arrives. A crawl start sets the filter, and list requests are answered by
 * ListForCrawl. A family request builds the family and answers with its signature of a fixed text.
 * Sign requests are answered by SignFiles. A setup failure does not stop the rank: it is sent back
 * as the answer to each later request.
 */
#include "mpi/worker.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "app/family_choice.h"
#include "base/wipe.h"
#include "cli/cli.h"
#include "mpi/transport.h"
#include "platform/folder_cache.h"
#include "treesign/sign_pool.h"
#include "util/paths.h"
#include "util/unicode.h"

namespace quillet::mpi {
namespace {

// Each rank's family signs this text, so rank 0 can see whether every rank signs alike.
constexpr std::string_view kCheckText = "quillet-mpi: the same family on every rank";

// What a worker keeps between requests.
class Worker {
 public:
  explicit Worker(const std::vector<std::string>& argv);
  // Serves requests until the End; returns its status.
  int Serve();

 private:
  // The answer to one request, or none for a request that wants none.
  std::optional<std::pair<Tag, std::string>> Answer(const Message& message);
  std::pair<Tag, std::string> Fail(std::string cause) {
    return {Tag::kFailed, Encode(Failed{std::move(cause)})};
  }
  std::pair<Tag, std::string> Unreadable() {
    return Fail("a message from rank 0 could not be read");
  }

  std::optional<std::string> setupFailure_;  // the command line or the key file
  std::string key_;
  runenv::Jobs jobs_ = 1;
  std::unique_ptr<platform::FileSystem> fs_;
  std::optional<inclusionexclusion::InclusionExclusion> filter_;
  // Set when a crawl start could not be read or its root could not be read; it answers every list
  // request until the next crawl start.
  std::optional<std::string> crawlFailure_;
  std::unique_ptr<family::Family> family_;
};

Worker::Worker(const std::vector<std::string>& argv)
    : fs_(platform::CachingFolders(platform::RealFileSystem())) {
  cli::PathEnvironment env;
  if (Result<std::string> cwd = platform::CurrentDirectory(); cwd.ok())
    env.currentDir = cwd.value();
  env.homeDir = platform::HomeDirectory();
  // The first argument is the program name and is not parsed as an option.
  const std::vector<std::string> args(argv.empty() ? argv.begin() : argv.begin() + 1, argv.end());
  cli::ParseResult parsed =
      cli::Parse(args, cli::ProgramName(argv.empty() ? "quillet-mpi" : argv.front()), env);
  auto* run = std::get_if<cli::Parsed>(&parsed);
  if (run == nullptr) {
    // Rank 0 reads the same command line and stops on it; should it not,
    // this rank cannot work.
    setupFailure_ = "the command line cannot be read on this rank";
    return;
  }
  if (std::optional<std::string> unreadable = cli::LoadSecretFile(*run)) {
    setupFailure_ = *unreadable;
    return;
  }
  // Only the key of the command being run is kept. Both secret fields of the parse are wiped so
  // that `key_` holds the one copy, and it is wiped at the End.
  key_ =
      run->command == cli::Command::Sign ? run->cli.Sign.HashSecret : run->cli.Validate.HashSecret;
  Wipe(run->cli.Sign.HashSecret);
  Wipe(run->cli.Validate.HashSecret);
  // A count of zero or less means one job per hardware thread.
  jobs_ = run->cli.Jobs > 0 ? run->cli.Jobs : runenv::HardwareJobs();
}

int Worker::Serve() {
  while (true) {
    // Only rank 0's messages are served, in the order they arrive.
    const Message message = Receive(0);
    if (message.tag == Tag::kEnd) {
      const std::optional<End> end = DecodeEnd(message.bytes);
      Wipe(key_);
      // An End that cannot be read ends the rank with status 1.
      return end ? end->status : 1;
    }
    std::optional<std::pair<Tag, std::string>> answer;
    try {
      answer = Answer(message);
    } catch (const std::bad_alloc&) {
      // Running out of memory on one request is answered as a failure, and the rank goes on
      // serving.
      answer = Fail("out of memory");
    }
    if (!answer) continue;
    // When the answer is too large to send, a short kFailed with the error goes instead.
    if (MaybeError err = SendNow(0, answer->first, answer->second)) {
      SendNow(0, Tag::kFailed, Encode(Failed{err->message}));
    }
  }
}

std::optional<std::pair<Tag, std::string>> Worker::Answer(const Message& message) {
  switch (message.tag) {
    case Tag::kCrawlStart: {
      const std::optional<CrawlStart> start = DecodeCrawlStart(message.bytes);
      if (!start) {
        // A crawl start has no answer, so its failure is kept for the list requests that follow.
        crawlFailure_ = "a message from rank 0 could not be read";
        return std::nullopt;
      }
      filter_ = inclusionexclusion::NewInclusionExclusion(start->include, start->exclude, false);
      crawlFailure_.reset();
      // A node that does not see the tree cannot list any of it.
      if (Result<platform::FileStatus> root = fs_->Stat(start->root); !root.ok()) {
        crawlFailure_ = "cannot read the tree: " + root.error().message;
      }
      return std::nullopt;
    }
    case Tag::kList: {
      const std::optional<ListRequest> request = DecodeListRequest(message.bytes);
      // The request is read first, then the setup and the crawl are checked, so the reply names
      // the earliest cause.
      if (!request) return Unreadable();
      if (setupFailure_) return Fail(*setupFailure_);
      if (crawlFailure_) return Fail(*crawlFailure_);
      if (!filter_) return Fail("asked to list a folder before a crawl started");
      Listed listed = ListForCrawl(*fs_, *filter_, request->folder);
      // The generation is sent back so rank 0 can drop listings from an earlier crawl.
      listed.generation = request->generation;
      return std::pair{Tag::kListed, Encode(listed)};
    }
    case Tag::kFamily: {
      const std::optional<FamilyRequest> request = DecodeFamilyRequest(message.bytes);
      if (!request) return Unreadable();
      if (setupFailure_) return Fail(*setupFailure_);
      // The old family is dropped first, so a failed build leaves none and later sign requests
      // fail.
      family_.reset();
      sigio::SignInfo described;
      described.Algorithm = request->algorithm;
      described.Sort = request->sort;
      family_ = app::FamilyForManifest(described, key_, *fs_);
      if (!family_) return Fail("cannot sign with the algorithm type " + request->algorithm.Type);
      if (Result<platform::FileStatus> root = fs_->Stat(request->root); !root.ok()) {
        family_.reset();
        return Fail("cannot read the tree: " + root.error().message);
      }
      Result<std::string> check = family_->SignConcat(kCheckText);
      return std::pair{Tag::kFamilyReady,
                       Encode(FamilyReady{check.ok() ? check.value() : check.error().message})};
    }
    case Tag::kSign: {
      const std::optional<SignRequest> request = DecodeSignRequest(message.bytes);
      if (!request) return Unreadable();
      if (setupFailure_) return Fail(*setupFailure_);
      if (!family_) return Fail("asked to sign before the algorithm was given");
      Signed done;
      done.id = request->id;
      done.entries = SignFiles(*family_, request->paths, jobs_);
      return std::pair{Tag::kSigned, Encode(done)};
    }
    default:
      return Unreadable();
  }
}

}  // namespace

std::string_view FamilyCheckText() {
  return kCheckText;
}

Listed ListForCrawl(const platform::FileSystem& fs,
                    const inclusionexclusion::InclusionExclusion& filter,
                    const std::string& folder) {
  platform::Listing listing = fs.List(folder);
  Listed listed;
  listed.folder = folder;
  listed.error = std::move(listing.error);
  // In the crawl's order: by upper-cased name, ties by the names' bytes.
  std::vector<std::pair<std::string, platform::DirEntry>> keyed;
  keyed.reserve(listing.entries.size());
  for (platform::DirEntry& entry : listing.entries) {
    std::string key = unicode::ToUpper(entry.name);
    keyed.emplace_back(std::move(key), std::move(entry));
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    // Names that differ only in case, such as "a" and "A", share the key "A"; the tie goes by
    // bytes, so "A" comes first.
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  listed.entries.reserve(keyed.size());
  for (auto& [key, entry] : keyed) {
    ListedEntry e;
    const std::string path = paths::Join(folder, entry.name);
    // Included folders are marked to follow and have their status read. Excluded folders are
    // listed bare.
    if (entry.isDirectory) {
      if (filter.IncludeDir(path)) {
        e.follow = true;
        e.status = fs.Stat(path);
      }
    } else if (filter.IncludeFile(path) && !entry.isRegular) {
      // A file the listing shows regular is dated when it is opened: the
      // crawl reads no status for it.
      e.status = fs.Stat(path);
      // When the status cannot be read or is not a regular file, the entry's kind is read as well.
      if (!e.status->ok() || e.status->value().type != platform::FileType::Regular) {
        e.kind = fs.Inspect(path);
      }
    }
    e.entry = std::move(entry);
    listed.entries.push_back(std::move(e));
  }
  return listed;
}

std::vector<SignedEntry> SignFiles(family::Family& family, const std::vector<std::string>& paths,
                                   runenv::Jobs jobs) {
  std::unique_ptr<treesign::FileFeed> feed;
  // The pool is used only with more than one job and more than one path; with 4 jobs its last
  // argument is 128.
  if (jobs > 1 && paths.size() > 1) {
    feed = std::make_unique<treesign::SignPool>(family, paths, jobs, std::size_t{jobs} * 32);
  } else {
    feed = std::make_unique<treesign::InlineFeed>(family, treesign::Opening::KnownRegular);
  }
  std::vector<SignedEntry> entries;
  entries.reserve(paths.size());
  // Exactly one entry per path, in the request's order, each with the lines written while signing
  // it.
  for (const std::string& path : paths) {
    diagnostics::LineBuffer lines;
    treesign::SignedFile done = feed->Next(path, lines);
    entries.push_back(SignedEntry{std::move(done.sig), done.elapsed.count(), std::move(lines.lines),
                                  done.opened});
  }
  return entries;
}

int ServeAsWorker(const std::vector<std::string>& argv) {
  Worker worker(argv);
  return worker.Serve();
}

}  // namespace quillet::mpi
