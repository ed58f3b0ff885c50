#pragma once

// What the tool reads of the operating system's file system, in one place:
// the path separator, file status, directory listing, reading files, the
// current and home directories (files are written through
// replace_file.h). Error texts have the form "<operation> <path>: <reason>".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/file_identity.h"

namespace quillet::platform {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// True for the platform's path separators ('/' everywhere, also '\\' on Windows).
bool IsSeparator(char c);

enum class FileType { Regular, Directory, Other };

// Status of a path, links followed.
struct FileStatus {
  FileType type = FileType::Other;
  std::int64_t modifiedSeconds = 0;  // seconds since the Unix epoch
  std::int64_t size = 0;
};

// What stands at a path itself, links not followed: its kind, a link's
// target text, a device's number.
struct EntryKind {
  enum class Type { Regular, Directory, Link, Fifo, Socket, CharDevice, BlockDevice, Other };
  Type type = Type::Other;
  std::string linkTarget;   // for a link: the text it holds
  std::uint32_t major = 0;  // for a device: its number
  std::uint32_t minor = 0;
  std::int64_t modifiedSeconds = 0;  // of the entry itself
};

// One directory entry as the listing reports it (links are not followed).
struct DirEntry {
  std::string name;
  bool isDirectory = false;
  // The listing itself shows a regular file (not a link, not a special
  // file), so no status read is needed to know it may be opened. False when
  // the listing cannot tell.
  bool isRegular = false;
};

// A directory listing: the entries read, and the error that ended it early
// (the entries read before the failure are kept; none if it could not open).
struct Listing {
  std::vector<DirEntry> entries;
  MaybeError error;
};

// One read request's outcome: n bytes delivered, and how the request ended.
struct ReadResult {
  enum class Status { Ok, EndOfFile, Failed };
  std::size_t count = 0;
  Status status = Status::Ok;
  std::string error;  // the error's text when status is Failed
};

// A file open for sequential reading; closed when destroyed.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to buffer.size() bytes. A request may deliver bytes and report
  // end of file or a failure at the same time.
  virtual ReadResult Read(std::span<std::byte> buffer) = 0;
  // The status the open file had when it was opened; none when the platform
  // did not read it then.
  virtual std::optional<FileStatus> Status() const { return std::nullopt; }
};

// A folder held open: its entries are listed, looked at and opened by name,
// relative to it, without looking the folder's path up again. Every call
// also gets the entry's whole path, for its messages (which read as those
// of the path-based calls below).
class Folder {
 public:
  virtual ~Folder() = default;
  // The folder's entries, as FileSystem::List gives them.
  virtual Listing List() const = 0;
  // The status of the entry `name` (links followed), as FileSystem::Stat.
  virtual Result<FileStatus> Stat(const std::string& name, const std::string& path) const = 0;
  // Opens the entry `name` for reading, as FileSystem::OpenRead.
  virtual Result<std::unique_ptr<InputFile>> OpenRead(const std::string& name,
                                                      const std::string& path) const = 0;
  // Opens the entry `name`, which a listing or a status read showed to be a
  // regular file, as OpenRead does but without reading its status first
  // (anything else found open is still refused). By default OpenRead.
  virtual Result<std::unique_ptr<InputFile>> OpenRegular(const std::string& name,
                                                         const std::string& path) const {
    return OpenRead(name, path);
  }
  // Opens the subfolder `name`; an error reads as a failed listing of it.
  virtual Result<std::shared_ptr<const Folder>> OpenFolder(const std::string& name,
                                                           const std::string& path) const = 0;
  // Which folder this is; none when it cannot tell.
  virtual std::optional<FileIdentity> Identity() const { return std::nullopt; }
};

// The reading side of the file system, behind an interface so that tests can
// stand in a fake for what a real disk cannot easily show.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Result<FileStatus> Stat(const std::string& path) const = 0;
  virtual Listing List(const std::string& path) const = 0;
  virtual Result<std::unique_ptr<InputFile>> OpenRead(const std::string& path) const = 0;
  // Opens `path`, which a listing or a status read showed to be a regular
  // file, as OpenRead does but without reading its status first (anything
  // else found open is still refused). By default OpenRead.
  virtual Result<std::unique_ptr<InputFile>> OpenRegular(const std::string& path) const {
    return OpenRead(path);
  }
  // What stands at `path` itself, links not followed. By default what the
  // status tells (no link is ever seen).
  virtual Result<EntryKind> Inspect(const std::string& path) const;
  // The folder at `path`, held open; an error reads as a failed listing of
  // it. By default a folder that goes through the path-based calls above.
  virtual Result<std::shared_ptr<const Folder>> OpenFolder(const std::string& path) const;
  // An error when the folder at `path` is no longer the one this file system
  // first opened there (it was replaced or moved away since); none when it
  // still is, or when that cannot be told. By default always none.
  virtual MaybeError CheckFolder(const std::string& path) const;
  // Whether the folder at `path` was found replaced or moved away so far
  // (by CheckFolder or on opening it again). By default never.
  virtual bool FoundReplaced(const std::string& path) const;
};

// A folder that goes through the path-based calls of `fs` (which must
// outlive it): where a file system holds no folders open.
std::shared_ptr<const Folder> PathFolder(const FileSystem& fs, std::string path);

// The machine's own file system.
const FileSystem& RealFileSystem();

// Reads the process's allowance of open descriptors again (where there is
// one): folders are held open only while less than half of it is in use.
// It is read once when first needed, and again on each call.
void ReadDescriptorAllowance();

// The status of a path (links followed), telling apart a path where nothing
// exists from one whose status cannot be read for another reason.
struct PathStatus {
  std::optional<FileStatus> status;  // set on success
  bool notExist = false;             // nothing exists at the path
  std::string error;                 // the failure's text otherwise
};
PathStatus StatPath(const std::string& path);

// Reads the whole content of `path`.
Result<std::string> ReadWholeFile(const std::string& path);

// The process's current directory.
Result<std::string> CurrentDirectory();

// The current user's home directory, when it can be found.
std::optional<std::string> HomeDirectory();

}  // namespace quillet::platform
