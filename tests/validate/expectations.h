#pragma once

// What a validation case expects: the diff file's entries, the console
// lines and the verdict, written once for every family and order and made
// concrete for one of them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "validate/tree_model.h"
#include "validate/validation.h"

namespace quillet::validate::fixture {

// One entry of the diff file, or a folder signature entry.
struct Entry {
  enum class Kind { Bytes, Folder };
  enum class Obtained { Recomputed, Nothing, Given, EmptyFolder, NothingWhereTheWalkStops };
  Kind kind = Kind::Bytes;
  // Bytes: the entry's bytes, where "{content}" stands for the signature of
  // a file holding `content`. Folder: the folder's recorded Path.
  std::string text;
  // Folder: the signature the manifest holds when the case altered it.
  std::optional<std::string> expected;
  Obtained obtained = Obtained::Recomputed;
  std::string obtainedText;
  std::optional<FamilyKind> onlyFamily;
  std::optional<SortOrder> onlyOrder;
  // Folder: only where folder signatures are compared (CRC, keyed hash).
  bool onlyComparingFolders = false;

  // The same folder entry with the manifest side `signature`.
  Entry Expecting(std::string signature) const {
    Entry e = *this;
    e.expected = std::move(signature);
    return e;
  }
  // The same folder entry with the recomputed side the signature of a
  // folder that holds nothing.
  Entry ObtainingAnEmptyFolder() const {
    Entry e = *this;
    e.obtained = Obtained::EmptyFolder;
    return e;
  }
  // The same folder entry with the recomputed side `signature`.
  Entry Obtaining(std::string signature) const {
    Entry e = *this;
    e.obtained = Obtained::Given;
    e.obtainedText = std::move(signature);
    return e;
  }
};

inline Entry E(std::string bytes) {
  Entry e;
  e.text = std::move(bytes);
  return e;
}
// A folder signature entry (only where folder signatures are compared: the
// CRC family, a hash with a key): manifest and recomputed signature of the
// folder recorded as `path` ("/v" is the top).
inline Entry Folder(std::string path) {
  Entry e;
  e.kind = Entry::Kind::Folder;
  e.text = std::move(path);
  e.onlyComparingFolders = true;
  return e;
}
// A folder signature entry for a folder above a file that cannot be read:
// unsigned where the walk stops there (CRC), recomputed where it goes on
// (a keyed hash).
inline Entry Unsigned(std::string path) {
  Entry e = Folder(std::move(path));
  e.obtained = Entry::Obtained::NothingWhereTheWalkStops;
  return e;
}

// One console line.
struct Line {
  std::string text;  // "{content}" as in entries, "$diff" the diff file, "$alg" the algorithm
  Verbosity shownFrom = Verbosity::Quiet;
  std::optional<FamilyKind> onlyFamily;
  bool onlyComparingFolders = false;  // only where folder signatures are compared
};

inline Line Always(std::string text) {
  Line line;
  line.text = std::move(text);
  return line;
}
inline Line Verbose(std::string text) {
  Line line = Always(std::move(text));
  line.shownFrom = Verbosity::Verbose;
  return line;
}

template <class T>
T CrcOnly(T item) {
  item.onlyFamily = FamilyKind::Crc;
  return item;
}
template <class T>
T HashOnly(T item) {
  item.onlyFamily = FamilyKind::Hash;
  return item;
}
// Only where folder signatures are compared (the CRC family, a keyed hash).
template <class T>
T WhereFoldersAreCompared(T item) {
  item.onlyComparingFolders = true;
  return item;
}
inline Entry InDefaultOrderOnly(Entry entry) {
  entry.onlyOrder = SortOrder::Default;
  return entry;
}
inline Entry InZirOrderOnly(Entry entry) {
  entry.onlyOrder = SortOrder::Zir;
  return entry;
}

inline const Line kUsingDiff = Verbose("Using  $diff  for manifest.");
inline const Line kFilesDidNotMatch = Always("Files did not match");

// How a case ends.
struct Outcome {
  enum class Kind { Pass, Fail, FailWhereFoldersAreCompared, Fatal };
  Kind kind;
  std::string fatal;
};
inline const Outcome kPass{Outcome::Kind::Pass, ""};
inline const Outcome kFail{Outcome::Kind::Fail, ""};
// Fails where folder signatures are compared (CRC, a keyed hash), passes
// with a hash without a key.
inline const Outcome kFailWhereFoldersAreCompared{Outcome::Kind::FailWhereFoldersAreCompared, ""};
inline Outcome Fatal(std::string message) {
  return Outcome{Outcome::Kind::Fatal, std::move(message)};
}

// The diff file holds this before every validation.
inline constexpr const char* kStaleDiff = "stale entry\r\n";
// The diff file was not touched (it still holds kStaleDiff).
using Diff = std::optional<std::vector<Entry>>;
inline const Diff kUntouched = std::nullopt;
// The diff file holds exactly these entries.
inline Diff Entries(std::vector<Entry> entries) {
  return entries;
}

// Whether an entry or a line restricted to `family` belongs to `v`.
inline bool Applies(const std::optional<FamilyKind>& family, const Variant& v) {
  return !family || *family == v.kind;
}

// Replaces "{content}" by that content's signature, "$diff" and "$alg".
inline std::string Fill(std::string text, const Variant& v, const std::string& diff) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      out += v.FileSignature(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (text.compare(i, 5, "$diff") == 0) {
      out += diff;
      i += 5;
    } else if (text.compare(i, 4, "$alg") == 0) {
      out += v.algorithm;
      i += 4;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The diff file `entries` give for `v`; folder signatures come from the
// trees before and after the change unless the entry names them.
inline std::string Render(const std::vector<Entry>& entries, const Variant& v, const Tree& before,
                          const Tree& after, const std::string& diff) {
  std::string bytes;
  for (const Entry& e : entries) {
    if (!Applies(e.onlyFamily, v) || (e.onlyOrder && *e.onlyOrder != v.order)) continue;
    if (e.onlyComparingFolders && !v.ComparesFolders()) continue;
    if (e.kind == Entry::Kind::Bytes) {
      bytes += Fill(e.text, v, diff);
      continue;
    }
    const std::string folder = e.text == kRoot ? std::string() : e.text;
    const std::string expected = e.expected ? *e.expected : before.FolderSignature(folder, v);
    // A folder signature that could not be computed is the empty value.
    std::string obtained;
    if (e.obtained == Entry::Obtained::Recomputed)
      obtained = after.FolderSignature(folder, v);
    if (e.obtained == Entry::Obtained::Given) obtained = e.obtainedText;
    if (e.obtained == Entry::Obtained::EmptyFolder) obtained = v.FolderSignatureOver("");
    if (e.obtained == Entry::Obtained::NothingWhereTheWalkStops && v.kind == FamilyKind::Hash) {
      obtained = after.FolderSignature(folder, v);
      if (obtained == expected) continue;  // nothing below it changed for a walk that goes on
    }
    bytes += e.text + "\r\nExpected  " + expected + "\nObtained  " + obtained + "\n\r\n";
  }
  return bytes;
}

// The console lines a run of `v` at `verbosity` prints.
inline std::vector<std::string> Render(const std::vector<Line>& lines, const Variant& v,
                                       Verbosity verbosity, const std::string& diff) {
  std::vector<std::string> out;
  for (const Line& line : lines) {
    if (!Applies(line.onlyFamily, v)) continue;
    if (line.onlyComparingFolders && !v.ComparesFolders()) continue;
    if (line.shownFrom == Verbosity::Verbose && verbosity == Verbosity::Quiet) continue;
    out.push_back(Fill(line.text, v, diff));
  }
  return out;
}

// The progress lines of a verbose crawl and re-signing; their own tests
// check them (and the signing lines carry elapsed times).
inline bool IsWalkLine(const std::string& line) {
  for (std::string_view prefix :
       {"Starting file structure parsing.", "Included ", "Will not include ",
        "Starting sign on CRC Alg ", "Searching path: ", "Signing File ", "Signed File ",
        "ZIR sorting will be used"}) {
    if (line.starts_with(prefix)) return true;
  }
  return false;
}

inline const char* VerbosityName(Verbosity verbosity) {
  return verbosity == Verbosity::Verbose ? "verbose" : "quiet";
}

// Checks the verdict against the outcome a case expects for `v`.
inline void ExpectOutcome(const Verdict& verdict, const Outcome& want, const Variant& v) {
  switch (want.kind) {
    case Outcome::Kind::Pass:
      EXPECT_TRUE(verdict.passed);
      break;
    case Outcome::Kind::Fail:
      EXPECT_FALSE(verdict.passed);
      break;
    case Outcome::Kind::FailWhereFoldersAreCompared:
      EXPECT_EQ(verdict.passed, !v.ComparesFolders());
      break;
    case Outcome::Kind::Fatal:
      EXPECT_FALSE(verdict.passed);
      ASSERT_TRUE(verdict.fatal.has_value());
      EXPECT_TRUE(verdict.fatal->IsFatal());
      EXPECT_EQ(verdict.fatal->message, want.fatal);
      EXPECT_EQ(verdict.cause, "");
      return;
  }
  EXPECT_EQ(verdict.fatal, std::nullopt);
  // Every FAIL says why; a pass has nothing to explain.
  EXPECT_EQ(verdict.cause.empty(), verdict.passed) << verdict.cause;
}

}  // namespace quillet::validate::fixture
