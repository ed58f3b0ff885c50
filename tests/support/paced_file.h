#pragma once

// One file whose reads deliver as many bytes as the test says: for readers
// that must cope with short reads, empty reads and reads that never end.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/fs.h"

namespace quillet::testing {

// How a paced file tells its end: together with its last bytes, or by a
// further read that delivers nothing (as a real file does).
enum class EndOfFile { WithTheLastBytes, OnAnEmptyRead };

// A file system that opens the same file, `content`, at every path; status
// and listings are not served. Each read request delivers the next size of
// `pieces` in turn, capped by the request and by what is left; a size of 0
// gives an empty read that is neither an error nor the end; by default each
// read delivers all it asks for. From offset
// `stuckAt` on, every read delivers nothing and never the end. `reads`
// counts the read requests of every opened copy.
class PacedFileSystem final : public platform::FileSystem {
 public:
  std::string content;
  std::vector<std::size_t> pieces{std::numeric_limits<std::size_t>::max()};
  EndOfFile endOfFile = EndOfFile::OnAnEmptyRead;
  std::optional<std::size_t> stuckAt;
  mutable int reads = 0;

  Result<platform::FileStatus> Stat(const std::string& path) const override {
    return Error::Failure("stat " + path + ": not served by this file system");
  }
  platform::Listing List(const std::string&) const override { return {}; }
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string&) const override {
    return std::unique_ptr<platform::InputFile>(new Input(*this));
  }

 private:
  class Input final : public platform::InputFile {
   public:
    explicit Input(const PacedFileSystem& fs) : fs_(fs) {}

    platform::ReadResult Read(std::span<std::byte> buffer) override {
      ++fs_.reads;
      platform::ReadResult r;
      if (fs_.stuckAt && pos_ >= *fs_.stuckAt) return r;
      const std::size_t piece = fs_.pieces[turn_++ % fs_.pieces.size()];
      const bool nothingLeft = pos_ == fs_.content.size();
      std::size_t n = std::min({buffer.size(), fs_.content.size() - pos_, piece});
      if (fs_.stuckAt) n = std::min(n, *fs_.stuckAt - pos_);
      std::memcpy(buffer.data(), fs_.content.data() + pos_, n);
      pos_ += n;
      r.count = n;
      const bool atEnd = fs_.endOfFile == EndOfFile::WithTheLastBytes
                             ? pos_ == fs_.content.size()
                             : nothingLeft && !buffer.empty();
      if (atEnd && piece > 0) r.status = platform::ReadResult::Status::EndOfFile;
      return r;
    }

   private:
    const PacedFileSystem& fs_;
    std::size_t pos_ = 0;
    std::size_t turn_ = 0;
  };
};

}  // namespace quillet::testing
