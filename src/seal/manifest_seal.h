#pragma once

// A manifest authenticated as a whole with the run's key: one top-level
// member, "Authentication", whose value is "HMAC-SHA256:" and 64 lower-case
// hexadecimal digits, an HMAC over every byte of the manifest as written
// with that value left empty (the line then reads `  "Authentication": "",`).
// The member stands right before "Validated", so the last two members stay
// "Validated" and "Err", and a reader that ignores unknown members reads the
// manifest as before. A top-level member is a line that begins with exactly
// two blanks and a quote; a string cannot hold a raw line feed, so the
// member's line cannot be imitated inside a value.
//
// The HMAC's key is not the run's key itself but one derived from it
// (HMAC-SHA-256 keyed with a fixed label, over the key): file signatures are
// HMACs with the run's key over contents anyone may have put in a tree, so
// they must never double as the manifest's authentication.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillet::seal {

// The member's name.
inline constexpr std::string_view kMember = "Authentication";

// Takes bytes in order; an error stops the writing.
using ByteSink = std::function<MaybeError(std::string_view bytes)>;

// Passes a manifest's bytes on to `next` with the authentication member
// added before "Validated". Holds back only the bytes from the start of the
// line that may be the "Validated" line, so memory stays small.
class Sealer {
 public:
  // `key` must outlive the sealer; it is not copied.
  Sealer(std::string_view key, ByteSink next);
  ~Sealer();
  Sealer(const Sealer&) = delete;
  Sealer& operator=(const Sealer&) = delete;
  // The next piece of the manifest.
  MaybeError Put(std::string_view piece);
  // Ends the manifest: writes the member and the held-back end. An error if
  // the manifest had no top-level "Validated" member.
  MaybeError Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What checking a manifest's authentication found.
enum class SealVerdict {
  Good,
  Absent,     // no authentication member: a manifest from before, or one made without a key
  Mismatch,   // edited, or made with another key
  Malformed,  // more than one member, or a value that is no HMAC this program makes
};

// Checks a manifest's authentication from its bytes, fed in order in pieces
// of any size; holds only the bytes of a line that may be the member's.
class SealChecker {
 public:
  // `key` is the run's key; it must outlive the checker.
  explicit SealChecker(std::string_view key);
  ~SealChecker();
  SealChecker(const SealChecker&) = delete;
  SealChecker& operator=(const SealChecker&) = delete;
  void Feed(std::string_view bytes);
  // The verdict, once every byte has been fed.
  SealVerdict Finish();
  // Whether the bytes fed so far hold an authentication member.
  bool Present() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole manifest `manifest` with its authentication member added, for
// tests and small manifests; an error as Sealer::Finish.
Result<std::string> SealBytes(std::string_view manifest, std::string_view key);

}  // namespace quillet::seal
