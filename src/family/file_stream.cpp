#include "family/file_stream.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace quillet::family {
namespace {

// A reader that keeps answering with nothing would otherwise be asked forever.
constexpr int kMaxEmptyReads = 100;

// How many read buffers one file may use: the one being digested and the
// ones the reader thread fills ahead of it.
constexpr std::size_t kBuffers = 3;

// How many full reads are timed before deciding whether to read ahead, after
// a first one that is not timed (it may pay for the buffer's first use).
constexpr int kProbeReads = 2;

thread_local const std::atomic<bool>* tAbandon = nullptr;
// The counter of the innermost ReadCountScope on this thread.
thread_local std::atomic<std::int64_t>* tReadCount = nullptr;
// The innermost KnownFileScope on this thread.
thread_local KnownFileScope* tKnownFile = nullptr;

bool Abandoned() {
  return tAbandon != nullptr && tAbandon->load(std::memory_order_relaxed);
}

// The threads of this process reading a file now: callers of the stream
// functions, their range readers and their read-ahead threads.
std::atomic<int> gReaders{0};

// Reader seats held while it lives: counted in gReaders from its making
// to its end.
class ReaderSeats {
 public:
  // One seat, for the calling thread.
  ReaderSeats() : count_(1) { gReaders.fetch_add(1, std::memory_order_relaxed); }
  // Up to `want` more seats, as many as keep the readers at `jobs` or fewer.
  ReaderSeats(int want, int jobs) {
    int busy = gReaders.load(std::memory_order_relaxed);
    while (true) {
      count_ = std::max(0, std::min(want, jobs - busy));
      if (count_ == 0) return;
      if (gReaders.compare_exchange_weak(busy, busy + count_, std::memory_order_relaxed)) return;
    }
  }
  ~ReaderSeats() { gReaders.fetch_sub(count_, std::memory_order_relaxed); }
  ReaderSeats(const ReaderSeats&) = delete;
  ReaderSeats& operator=(const ReaderSeats&) = delete;

  int count() const { return count_; }

 private:
  int count_ = 0;
};

// Read buffers kept per thread: signing many small files neither allocates
// nor clears a buffer per file, and memory stays at kBuffers reads a thread.
class Buffers {
 public:
  std::byte* Get(std::size_t i) {
    if (!data_[i]) data_[i] = std::make_unique_for_overwrite<std::byte[]>(kReadChunk);
    return data_[i].get();
  }

 private:
  std::array<std::unique_ptr<std::byte[]>, kBuffers> data_;
};

thread_local Buffers tBuffers;

// Reads the rest of a file on its own thread, one read request per buffer,
// the buffers in turn, while the consumer digests the one it holds. The
// consumer starts out holding buffer 0 (the last read it made itself).
class ReadAhead {
 public:
  struct Slot {
    enum class State { Free, Filled, Held };
    State state = State::Free;
    std::byte* data = nullptr;
    platform::ReadResult result;
    bool outOfMemory = false;  // the read could not be made for want of memory
  };

  // Throws std::system_error when no thread can be started.
  ReadAhead(platform::InputFile& file, Buffers& buffers) : file_(file) {
    for (std::size_t i = 0; i < kBuffers; ++i) slots_[i].data = buffers.Get(i);
    slots_[0].state = Slot::State::Held;
    thread_ = std::thread([this] { Run(); });
    gReaders.fetch_add(1, std::memory_order_relaxed);
  }

  ~ReadAhead() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    gReaders.fetch_sub(1, std::memory_order_relaxed);
  }

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Hands back the buffer held so far and waits for the next read's result,
  // whose bytes stay valid until the next call. Throws std::bad_alloc on
  // this thread when the reader thread ran out of memory.
  const Slot& Next() {
    std::unique_lock lock(mu_);
    slots_[held_].state = Slot::State::Free;
    held_ = (held_ + 1) % kBuffers;
    changed_.notify_all();
    changed_.wait(lock, [&] { return slots_[held_].state == Slot::State::Filled; });
    slots_[held_].state = Slot::State::Held;
    if (slots_[held_].outOfMemory) throw std::bad_alloc();
    return slots_[held_];
  }

 private:
  // Reads until the end of the file, a failure or the stop. Memory that
  // runs out here is handed to the consumer, whose thread reports it: an
  // exception must never leave this thread.
  void Run() {
    std::size_t i = 1;
    try {
      ReadAll(i);
    } catch (const std::bad_alloc&) {
      {
        std::lock_guard lock(mu_);
        slots_[i].outOfMemory = true;
        slots_[i].state = Slot::State::Filled;
      }
      changed_.notify_all();
    }
  }

  // Fills the slots from `i` on, in turn; `i` is the slot being filled.
  void ReadAll(std::size_t& i) {
    for (;; i = (i + 1) % kBuffers) {
      std::byte* data = nullptr;
      {
        std::unique_lock lock(mu_);
        changed_.wait(lock, [&] { return stop_ || slots_[i].state == Slot::State::Free; });
        if (stop_) return;
        data = slots_[i].data;
      }
      platform::ReadResult r = file_.Read(std::span(data, kReadChunk));
      // After end of file or a failure the consumer stops asking.
      const bool last = r.status != platform::ReadResult::Status::Ok;
      {
        std::lock_guard lock(mu_);
        slots_[i].result = std::move(r);
        slots_[i].state = Slot::State::Filled;
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  platform::InputFile& file_;
  std::array<Slot, kBuffers> slots_;
  std::size_t held_ = 0;
  bool stop_ = false;
  std::mutex mu_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace

ReadCountScope::ReadCountScope(std::atomic<std::int64_t>* counter) : previous_(tReadCount) {
  tReadCount = counter;
}

ReadCountScope::~ReadCountScope() {
  tReadCount = previous_;
}

std::atomic<std::int64_t>* ReadCountScope::Current() {
  return tReadCount;
}

KnownFileScope::KnownFileScope() : previous_(tKnownFile) {
  tKnownFile = this;
}

KnownFileScope::~KnownFileScope() {
  tKnownFile = previous_;
}

KnownFileScope* KnownFileScope::Current() {
  return tKnownFile;
}

AbandonScope::AbandonScope(const std::atomic<bool>& abandon) : previous_(tAbandon) {
  tAbandon = &abandon;
}

AbandonScope::~AbandonScope() {
  tAbandon = previous_;
}

namespace {

// What one read request came to, as every read loop here judges it.
struct ReadTaken {
  std::optional<Error> error;  // the error that ends the read
  bool end = false;            // the end of the file came with it
};

// Hands the bytes `r` delivered (at `data`) to `consume` and counts them
// where the caller's ReadCountScope asked; a failure is the error (after
// data, fatal or not as `failureWithData` says), and so is the last of
// kMaxEmptyReads empty reads in a row (counted in `emptyReads`).
template <class Consume>
ReadTaken TakeRead(const platform::ReadResult& r, const std::byte* data, const std::string& path,
                   FailureWithData failureWithData, int& emptyReads,
                   std::atomic<std::int64_t>* readCount, const Consume& consume) {
  ReadTaken taken;
  if (r.count > 0) {
    emptyReads = 0;
    consume(std::span(reinterpret_cast<const std::uint8_t*>(data), r.count));
    if (readCount != nullptr) {
      readCount->fetch_add(static_cast<std::int64_t>(r.count), std::memory_order_relaxed);
    }
    if (r.status == platform::ReadResult::Status::Failed) {
      taken.error = failureWithData == FailureWithData::Fatal ? Error::Fatal(r.error)
                                                              : Error::Failure(r.error);
    }
  } else if (r.status == platform::ReadResult::Status::Failed) {
    taken.error = Error::Failure(r.error);
  } else if (r.status == platform::ReadResult::Status::Ok && ++emptyReads >= kMaxEmptyReads) {
    taken.error = Error::Failure("read " + path + ": no progress after " +
                                 std::to_string(kMaxEmptyReads) + " empty reads");
  }
  taken.end = r.status == platform::ReadResult::Status::EndOfFile;
  return taken;
}

// StreamFile on the file `path`, already open.
Result<std::int64_t> StreamOpened(platform::InputFile& file, const std::string& path,
                                  const std::function<void(std::span<const std::uint8_t>)>& consume,
                                  FailureWithData failureWithData, Overlap overlap) {
  using Clock = std::chrono::steady_clock;
  Buffers& buffers = tBuffers;
  std::optional<ReadAhead> ahead;
  // Full reads still to be seen before deciding whether to read ahead, and
  // the reading and digesting times of the timed ones so far.
  int toProbe = overlap == Overlap::Never ? 0 : overlap == Overlap::Always ? 1 : 1 + kProbeReads;
  Clock::duration reading{}, digesting{};
  bool startAhead = false;
  std::int64_t count = 0;
  int emptyReads = 0;
  while (true) {
    if (Abandoned()) return Error::Failure("read " + path + ": abandoned");
    if (startAhead) {
      startAhead = false;
      try {
        ahead.emplace(file, buffers);
      } catch (const std::system_error&) {
        // No thread to be had: keep reading here.
      }
    }
    platform::ReadResult own;
    const platform::ReadResult* r = &own;
    const std::byte* data = nullptr;
    Clock::time_point readStart, readEnd;
    if (ahead) {
      const ReadAhead::Slot& slot = ahead->Next();
      r = &slot.result;
      data = slot.data;
    } else {
      std::byte* buffer = buffers.Get(0);
      // Only the probing reads are timed: a small file reads no clock.
      const bool timed = toProbe > 0 && toProbe <= kProbeReads;
      if (timed) readStart = Clock::now();
      own = file.Read(std::span(buffer, kReadChunk));
      if (timed) readEnd = Clock::now();
      data = buffer;
    }

    ReadTaken taken = TakeRead(*r, data, path, failureWithData, emptyReads, tReadCount, consume);
    count += static_cast<std::int64_t>(r->count);
    if (taken.error) return std::move(*taken.error);
    if (taken.end) return count;

    if (toProbe > 0 && !ahead && r->count == kReadChunk) {
      if (toProbe <= kProbeReads) {
        reading += readEnd - readStart;
        digesting += Clock::now() - readEnd;
      }
      if (--toProbe == 0) startAhead = overlap == Overlap::Always || digesting > reading;
    }
  }
}

// The smallest range a split read gives one thread.
constexpr std::int64_t kMinRange = std::int64_t{16} << 20;

// The most ranges one file is split in. With ranges of at least kMinRange,
// that is 16 reads or more each, up to 17 ranges of whole reads rounded up
// all start inside the file.
constexpr std::int64_t kMostRanges = 16;

// A range's end that is the end of the file, wherever that is.
constexpr std::int64_t kToTheEnd = std::numeric_limits<std::int64_t>::max();

// How one range of a split read ended.
struct RangeEnd {
  enum class How { Whole, Short, Failed, Stopped };
  How how = How::Whole;
  std::int64_t fed = 0;
  std::optional<Error> error;  // when Failed
};

// What the ranges of one split read share.
struct SplitRead {
  platform::InputFile& file;
  const std::string& path;
  const std::function<void(std::size_t, std::span<const std::uint8_t>)>& consume;
  FailureWithData failureWithData;
  const std::atomic<bool>* abandon;      // the caller's AbandonScope flag, or null
  std::atomic<std::int64_t>* readCount;  // the caller's ReadCountScope counter, or null
  // The first range (by its place in the file) that failed or came up
  // short: the ranges after it need not go on.
  std::atomic<std::size_t> firstEnded{std::numeric_limits<std::size_t>::max()};

  void Ended(std::size_t range) {
    std::size_t seen = firstEnded.load(std::memory_order_relaxed);
    while (range < seen && !firstEnded.compare_exchange_weak(seen, range)) {
    }
  }

  // Reads range `index`, from `begin` to `end` (kToTheEnd: to the end of
  // the file), into `buffer` of kReadChunk bytes, with the same reads and
  // the same errors as StreamOpened would have there.
  RangeEnd Read(std::size_t index, std::int64_t begin, std::int64_t end, std::byte* buffer) {
    RangeEnd out;
    const auto fail = [&](Error error) {
      out.how = RangeEnd::How::Failed;
      out.error = std::move(error);
      Ended(index);
      return out;
    };
    std::int64_t at = begin;
    int emptyReads = 0;
    while (at < end) {
      if (abandon != nullptr && abandon->load(std::memory_order_relaxed)) {
        return fail(Error::Failure("read " + path + ": abandoned"));
      }
      if (firstEnded.load(std::memory_order_relaxed) < index) {
        out.how = RangeEnd::How::Stopped;
        return out;
      }
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kReadChunk, end - at));
      const platform::ReadResult r = file.ReadAt(std::span(buffer, want), at);
      ReadTaken taken =
          TakeRead(r, buffer, path, failureWithData, emptyReads, readCount,
                   [&](std::span<const std::uint8_t> piece) { consume(index, piece); });
      at += static_cast<std::int64_t>(r.count);
      out.fed += static_cast<std::int64_t>(r.count);
      if (taken.error) return fail(std::move(*taken.error));
      if (taken.end) break;
    }
    if (end != kToTheEnd && at < end) {
      out.how = RangeEnd::How::Short;
      Ended(index);
    }
    return out;
  }
};

// Opens `path` to stream it: inside a KnownFileScope as a file known to be
// regular, keeping its status there; elsewhere after a status read.
Result<std::unique_ptr<platform::InputFile>> OpenToStream(const platform::FileSystem& fs,
                                                          const std::string& path) {
  KnownFileScope* const known = tKnownFile;
  if (known == nullptr) return fs.OpenRead(path);
  known->SetOpened(std::nullopt);
  auto opened = fs.OpenRegular(path);
  if (opened.ok()) known->SetOpened(opened.value()->Status());
  return opened;
}

}  // namespace

Result<std::int64_t> StreamFile(const platform::FileSystem& fs, const std::string& path,
                                const std::function<void(std::span<const std::uint8_t>)>& consume,
                                FailureWithData failureWithData, Overlap overlap) {
  auto opened = OpenToStream(fs, path);
  if (!opened.ok()) return opened.error();
  const ReaderSeats seat;
  return StreamOpened(*opened.value(), path, consume, failureWithData, overlap);
}

Result<std::int64_t> StreamFileInRanges(
    const platform::FileSystem& fs, const std::string& path, unsigned jobs,
    const std::function<void(std::size_t)>& start,
    const std::function<void(std::size_t, std::span<const std::uint8_t>)>& consume,
    FailureWithData failureWithData) {
  auto opened = OpenToStream(fs, path);
  if (!opened.ok()) return opened.error();
  platform::InputFile& file = *opened.value();
  const ReaderSeats seat;
  const auto whole = [&](platform::InputFile& input) {
    start(1);
    return StreamOpened(
        input, path, [&](std::span<const std::uint8_t> piece) { consume(0, piece); },
        failureWithData, Overlap::WhenDigestIsSlower);
  };

  // The size the file had when it was just opened, when the open read it:
  // no second status read for each small file.
  const std::optional<platform::FileStatus> openedAs = file.Status();
  const std::optional<std::int64_t> size = openedAs ? openedAs->size : file.Size();
  const int most = static_cast<int>(std::min<std::int64_t>(
      {static_cast<std::int64_t>(jobs), size ? *size / kMinRange : 0, kMostRanges}));
  if (!size || *size < kSplitMin || most < 2) return whole(file);
  const ReaderSeats helperSeats(most - 1, static_cast<int>(jobs));
  const int helpers = helperSeats.count();
  if (helpers == 0) return whole(file);

  // Ranges of whole read requests, so that each request starts where the
  // whole read's would, the last one open to the end of the file.
  const std::size_t ranges = static_cast<std::size_t>(helpers) + 1;
  const std::int64_t chunks = (*size + kReadChunk - 1) / kReadChunk;
  const std::int64_t perRange = (chunks + static_cast<std::int64_t>(ranges) - 1) /
                                static_cast<std::int64_t>(ranges) * kReadChunk;
  start(ranges);
  SplitRead split{file, path, consume, failureWithData, tAbandon, tReadCount};
  std::vector<RangeEnd> ends(ranges);
  std::vector<std::exception_ptr> thrown(ranges);
  const auto run = [&](std::size_t i, std::byte* buffer) {
    const std::int64_t begin = static_cast<std::int64_t>(i) * perRange;
    ends[i] = split.Read(i, begin, i + 1 == ranges ? kToTheEnd : begin + perRange, buffer);
  };
  std::vector<std::thread> threads;
  std::vector<std::size_t> here = {0};  // ranges read on this thread
  for (std::size_t i = 1; i < ranges; ++i) {
    try {
      threads.emplace_back([&, i] {
        try {
          const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kReadChunk);
          run(i, buffer.get());
        } catch (...) {
          thrown[i] = std::current_exception();
          split.Ended(i);
        }
      });
    } catch (const std::system_error&) {
      here.push_back(i);  // no thread to be had: read it here after the first
    }
  }
  try {
    for (std::size_t i : here) run(i, tBuffers.Get(0));
  } catch (...) {
    thrown[0] = std::current_exception();
    split.Ended(0);
  }
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : thrown) {
    if (e) std::rethrow_exception(e);
  }

  std::int64_t fed = 0;
  for (const RangeEnd& end : ends) fed += end.fed;
  for (RangeEnd& end : ends) {
    if (end.how == RangeEnd::How::Failed) return std::move(*end.error);
    if (end.how == RangeEnd::How::Short) {
      // The file shrank while it was read: the ranges no longer follow each
      // other. It is read again whole, from a new open, as if never split.
      if (tReadCount != nullptr) tReadCount->fetch_sub(fed, std::memory_order_relaxed);
      auto again = fs.OpenRead(path);
      if (!again.ok()) return again.error();
      return whole(*again.value());
    }
  }
  return fed;
}

std::optional<std::int64_t> FileSizeOf(const platform::FileSystem& fs, const std::string& path) {
  const Result<platform::FileStatus> status = fs.Stat(path);
  if (!status.ok()) return std::nullopt;
  return status.value().size;
}

}  // namespace quillet::family
