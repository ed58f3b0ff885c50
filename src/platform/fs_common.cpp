/*
 * Supplies the parts of the file system that are the same on every platform: a Folder that
 * forwards each call to a FileSystem's path-based methods, the base-class defaults built on it,
 * and a whole-file reader. The default OpenFolder hands out such a forwarding folder, so no folder
 * is held open. Each nested folder is made by PathFolder again.
 */
#include "base/wipe.h"
#include "platform/fs.h"

// What the file system offers on top of the platform's own calls, the same on
// every platform.

namespace quillet::platform {

namespace {

// Ignores each entry name and uses the whole path the call also gets; it keeps a reference to the
// file system, which must outlive it.
class ByPath final : public Folder {
 public:
  ByPath(const FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  Listing List() const override { return fs_.List(path_); }
  Result<FileStatus> Stat(const std::string&, const std::string& path) const override {
    return fs_.Stat(path);
  }
  Result<std::unique_ptr<InputFile>> OpenRead(const std::string&,
                                              const std::string& path) const override {
    return fs_.OpenRead(path);
  }
  Result<std::unique_ptr<InputFile>> OpenRegular(const std::string&,
                                                 const std::string& path) const override {
    return fs_.OpenRegular(path);
  }
  Result<std::shared_ptr<const Folder>> OpenFolder(const std::string&,
                                                   const std::string& path) const override {
    // The subfolder is one more forwarding folder over the whole path, so opening it never fails.
    return PathFolder(fs_, path);
  }

 private:
  const FileSystem& fs_;
  std::string path_;
};

}  // namespace

std::shared_ptr<const Folder> PathFolder(const FileSystem& fs, std::string path) {
  return std::make_shared<ByPath>(fs, std::move(path));
}

Result<std::shared_ptr<const Folder>> FileSystem::OpenFolder(const std::string& path) const {
  return PathFolder(*this, path);
}

MaybeError FileSystem::CheckFolder(const std::string&) const {
  return std::nullopt;
}

bool FileSystem::FoundReplaced(const std::string&) const {
  return false;
}

// Maps only the three FileType values, so the default never reports a link or a device.
Result<EntryKind> FileSystem::Inspect(const std::string& path) const {
  const Result<FileStatus> status = Stat(path);
  if (!status.ok()) return status.error();
  EntryKind kind;
  kind.modifiedSeconds = status.value().modifiedSeconds;
  switch (status.value().type) {
    case FileType::Regular:
      kind.type = EntryKind::Type::Regular;
      break;
    case FileType::Directory:
      kind.type = EntryKind::Type::Directory;
      break;
    case FileType::Other:
      kind.type = EntryKind::Type::Other;
      break;
  }
  return kind;
}

Result<std::string> ReadWholeFile(const std::string& path) {
  auto opened = RealFileSystem().OpenRead(path);
  if (!opened.ok()) return opened.error();
  std::string content;
  // Each read request asks for up to 65536 bytes.
  std::string chunk(1 << 16, '\0');
  // What passed through the read buffer may be a key: it is wiped on the way out.
  struct WipeChunk {
    std::string& chunk;
    ~WipeChunk() { Wipe(chunk); }
  } wipe{chunk};
  while (true) {
    ReadResult r = opened.value()->Read(std::as_writable_bytes(std::span(chunk)));
    // Bytes are kept before the status is checked, since one request may deliver bytes and also
    // report end of file or failure; on failure the content gathered so far is dropped.
    content.append(chunk.data(), r.count);
    if (r.status == ReadResult::Status::Failed) return Error::Failure(r.error);
    if (r.status == ReadResult::Status::EndOfFile) return content;
  }
}

}  // namespace quillet::platform
