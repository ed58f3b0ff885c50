#pragma once

// What rank 0 and the other ranks say to each other, as values, and their
// bytes. Rank 0 asks; every request but CrawlStart and End gets exactly one
// answer, in the order asked: the answer of its kind, or Failed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "family/file_signature.h"
#include "platform/fs.h"
#include "sigio/records.h"

namespace quillet::mpi {

// The kind of a message, as its MPI tag.
enum class Tag : int {
  kCrawlStart = 1,  // rank 0 → all: a crawl starts (no answer)
  kList,            // rank 0 → one: list a folder
  kListed,          // the folder's entries
  kFamily,          // rank 0 → all: sign with this algorithm from now on
  kFamilyReady,     // the check text of the family built
  kSign,            // rank 0 → one: sign these files
  kSigned,          // their signatures
  kFailed,          // a rank cannot do its share: why
  kEnd,             // rank 0 → all: the run ended with this status (no answer)
};

// A crawl of `root` starts, keeping what `include` and `exclude` keep.
struct CrawlStart {
  std::uint64_t generation = 0;
  std::string root;
  std::string include;
  std::string exclude;
};

// List the folder `folder` for the crawl `generation`.
struct ListRequest {
  std::uint64_t generation = 0;
  std::string folder;
};

// One entry of a listed folder with the status reads the crawl will ask for
// it: the status (links followed) of a folder the filters keep and of a file
// they keep whose listing does not show it regular, and what stands there
// itself when that status is not a regular file's.
struct ListedEntry {
  platform::DirEntry entry;
  std::optional<Result<platform::FileStatus>> status;
  std::optional<Result<platform::EntryKind>> kind;
  // A folder the filters keep: the crawl goes into it.
  bool follow = false;
};

// A folder's listing, its entries in the crawl's order (upper-cased names).
struct Listed {
  std::uint64_t generation = 0;
  std::string folder;
  MaybeError error;
  std::vector<ListedEntry> entries;
};

// Sign from now on with the algorithm `algorithm` in the order `sort` (with
// the key the rank read from its own key file), files of the tree at `root`.
struct FamilyRequest {
  sigio::Algorithm algorithm;
  std::string sort;
  std::string root;
};

// The family built: its signature of a fixed text, for rank 0 to compare
// with its own.
struct FamilyReady {
  std::string check;
};

// Sign these files, in this order.
struct SignRequest {
  std::uint64_t id = 0;
  std::vector<std::string> paths;
};

// One file's signing, with the lines its signing wrote and the status the
// file had when it was opened (when it was).
struct SignedEntry {
  family::FileSignature sig;
  std::int64_t elapsedNanoseconds = 0;
  std::vector<std::string> lines;
  std::optional<platform::FileStatus> opened;
};

// The signings of one request's files, in its order.
struct Signed {
  std::uint64_t id = 0;
  std::vector<SignedEntry> entries;
};

// Why a rank cannot do its share.
struct Failed {
  std::string cause;
};

// The run's exit status, for every rank.
struct End {
  int status = 0;
};

std::string Encode(const CrawlStart& m);
std::string Encode(const ListRequest& m);
std::string Encode(const Listed& m);
std::string Encode(const FamilyRequest& m);
std::string Encode(const FamilyReady& m);
std::string Encode(const SignRequest& m);
std::string Encode(const Signed& m);
std::string Encode(const Failed& m);
std::string Encode(const End& m);

// Each message from its bytes; none when the bytes are not a whole message
// of that kind.
std::optional<CrawlStart> DecodeCrawlStart(std::string_view bytes);
std::optional<ListRequest> DecodeListRequest(std::string_view bytes);
std::optional<Listed> DecodeListed(std::string_view bytes);
std::optional<FamilyRequest> DecodeFamilyRequest(std::string_view bytes);
std::optional<FamilyReady> DecodeFamilyReady(std::string_view bytes);
std::optional<SignRequest> DecodeSignRequest(std::string_view bytes);
std::optional<Signed> DecodeSigned(std::string_view bytes);
std::optional<Failed> DecodeFailed(std::string_view bytes);
std::optional<End> DecodeEnd(std::string_view bytes);

}  // namespace quillet::mpi
