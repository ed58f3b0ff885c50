#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/fs.h"

namespace quillet::testing {

// An in-memory file system for cases a real disk cannot easily show: reads
// that fail part-way (with or without data), listings that fail, vanished
// entries. Paths are used exactly as given. Open files tell their size and
// can be read at offsets, from several threads at once.
class FakeFileSystem final : public platform::FileSystem {
 public:
  struct File {
    std::string content;
    std::int64_t modifiedSeconds = 0;
    // When set, a read request that takes in this offset fails with
    // `readError`; the request still delivers the bytes before it when
    // `failWithData`.
    std::optional<std::size_t> failAt;
    bool failWithData = false;
    std::string readError = "read: input/output error";
    // The size the open file tells, when it is not the content's: a file
    // that grew or shrank after it was opened.
    std::optional<std::int64_t> shownSize;
    std::optional<std::string> openError;
    std::optional<std::string> statError;
  };
  struct Dir {
    std::int64_t modifiedSeconds = 0;
    std::optional<std::string> listError;
    std::optional<std::string> statError;
  };

  void AddFile(const std::string& path, File file) { files_[path] = std::move(file); }
  void AddDir(const std::string& path) { dirs_[path] = Dir(); }
  void AddDir(const std::string& path, Dir dir) { dirs_[path] = std::move(dir); }
  // Takes the file at `path` out (it must be there), to be added back changed
  // without copying its content.
  File Take(const std::string& path) {
    File file = std::move(files_.at(path));
    files_.erase(path);
    return file;
  }
  void Remove(const std::string& path) {
    files_.erase(path);
    dirs_.erase(path);
  }

  Result<platform::FileStatus> Stat(const std::string& path) const override;
  platform::Listing List(const std::string& path) const override;
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string& path) const override;

 private:
  std::map<std::string, File> files_;
  std::map<std::string, Dir> dirs_;
};

}  // namespace quillet::testing
