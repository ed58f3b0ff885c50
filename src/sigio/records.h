#pragma once

// The signed tree of one run and its parts. Plain values: lists own their
// elements and a record owns its nested records.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sigio/no_content.h"
#include "sigio/shared_text.h"
#include "sigio/sig_text.h"


namespace quillet::sigio {

// The signature of one file or directory. The reference and the algorithm's
// name are the same in every signature of a run: they are shared, not copied.
struct Signature {
  SharedText SigRef;      // the run's reference (a v4 UUID text)
  SharedText Algorithm;   // the algorithm name
  SigText Signature;      // the signature text
  bool operator==(const sigio::Signature&) const = default;
};

// One file. Path is the full path for a single-file target, the bare name
// inside a directory's Files. An entry without content by its kind keeps an
// empty signature and says what it is in NoContent.
struct SignFile {
  std::string Path;
  std::int64_t Bytes = 0;
  std::string Date;
  std::string Time;
  RareNoContent NoContent;
  sigio::Signature Signature;
  bool operator==(const SignFile&) const = default;
};

// Entries of a directory's Files or Dirs that hold nothing (every member
// empty, zero or absent, as "{}" or null decodes), as a manifest read back
// keeps them: `count` of them stand before the list's element `before`.
// Each would cost a whole record; a count costs nothing per entry. Only the
// manifest reader makes them.
struct EmptyEntries {
  std::size_t before = 0;
  std::uint64_t count = 0;
  bool operator==(const EmptyEntries&) const = default;
};

// One directory and everything below it. Path is the full path for the top
// directory and the path relative to it for every directory below. An absent
// list is written as null in the manifest, a present empty one as []. The
// entries of Files and Dirs that hold nothing are kept apart, in EmptyFiles
// and EmptyDirs: EntryCursor walks a list with them in their places.
struct SignDir {
  std::string Path;
  std::int64_t TotalFileCount = 0;
  std::int64_t TotalDirCount = 0;
  std::int64_t FileCount = 0;
  std::int64_t Bytes = 0;
  std::optional<std::vector<SignFile>> Files;
  std::optional<std::vector<SignDir>> Dirs;
  std::string Date;
  std::string Time;
  sigio::Signature Signature;
  std::vector<EmptyEntries> EmptyFiles;
  std::vector<EmptyEntries> EmptyDirs;
  bool operator==(const SignDir&) const = default;
};

// The algorithm of the whole run.
struct Algorithm {
  std::string SigRef;
  std::string Algorithm;  // the --crc or --hash name
  std::string Type;       // "CRC" or "HASH"
  bool UsedSecret = false;
  std::string SASSeed;
  bool operator==(const sigio::Algorithm&) const = default;
};

// The whole run. The manifest's last member, "Err", is never set by the
// program: it is written as null and must be null or missing when read.
struct SignInfo {
  std::string SignType;  // "file" or "directory"
  SignFile File;
  SignDir Dir;
  sigio::Algorithm Algorithm;
  std::string Sort;  // "Quillet" or "ZIR"
  std::string Include;
  std::string Exclude;
  // The paths, relative to the top directory, of the signing run's own
  // files that lay inside the tree and were left out of it.
  std::vector<std::string> LeftOut;
  bool Validated = false;
  bool operator==(const SignInfo&) const = default;
};

// The elements of a list, or no elements when the list is absent.
template <class T>
const std::vector<T>& ListOf(const std::optional<std::vector<T>>& list) {
  static const std::vector<T> kEmpty;
  return list ? *list : kEmpty;
}

// A directory record with empty texts, zero numbers and present, empty lists.
SignDir NewSignDir();

// Walks the entries of a list in document order, with its entries that hold
// nothing (`empty`, ordered by position) back in their places.
template <class T>
class EntryCursor {
 public:
  EntryCursor(const std::vector<T>& list, const std::vector<EmptyEntries>& empty)
      : list_(&list), empty_(&empty) {}

  // The next entry (a default record for one that holds nothing), or null
  // after the last.
  const T* Next() {
    while (run_ < empty_->size() && (*empty_)[run_].before == next_) {
      if (used_ < (*empty_)[run_].count) {
        ++used_;
        return &kEmpty;
      }
      ++run_;
      used_ = 0;
    }
    if (next_ < list_->size()) return &(*list_)[next_++];
    return nullptr;
  }

 private:
  static inline const T kEmpty{};
  const std::vector<T>* list_;
  const std::vector<EmptyEntries>* empty_;
  std::size_t next_ = 0;    // the list's next element
  std::size_t run_ = 0;     // the run of empty entries being given
  std::uint64_t used_ = 0;  // how many of that run were given
};

}  // namespace quillet::sigio
