#pragma once

// Validation written once for both signing families: single files, trees,
// and the diff report. The family built from the manifest supplies how
// signatures are recomputed and the few points where the families differ.

#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "family/family.h"
#include "runenv/environment.h"
#include "sigio/records.h"
#include "validate/diff_file.h"
#include "validate/difference.h"

namespace quillet::validate {

// Whether the top folders' paths are compared (--ignoreFirst skips it).
enum class RootCheck { Compare, Ignore };

// The outcome of a validation: passed or not, or a fatal error that the
// driver must turn into the fatal log; and, apart from the verdict, why the
// diff file could not be written when it could not (the earlier one then
// stays as it was).
struct Verdict {
  bool passed = false;
  // Why the validation failed, in one sentence (the note that says so);
  // empty when it passed or stopped with a fatal error.
  std::string cause;
  MaybeError fatal;
  MaybeError diffError;
  // Whether the comparison ran to its end and the diff file was closed.
  bool compared = false;
  // Every difference, in the diff file's order, when they were kept.
  std::vector<Difference> differences;
};

// Fails `verdict` for `cause`: notes it, and keeps it as the verdict's cause
// unless one was kept before.
void FailFor(Verdict& verdict, const runenv::Environment& env, const std::string& cause);

// Where the differences of a failed comparison went: "the differences are
// in <diff file>" ("the difference is" when `one`), or, when the diff file
// could not be written, that they are in no file.
std::string WhereTheDifferencesAre(const Verdict& verdict, const std::string& diff, bool one);

// The verdict of a validation that stops before it compares anything: FAIL
// for `cause`, with a note that the diff file `diff` was not written (the
// one there, if any, is an earlier run's).
Verdict NothingCompared(const runenv::Environment& env, const std::string& diff,
                        const std::string& cause);

// A file the run itself reads or writes, for the note that explains it when
// it lies inside the validated tree: its path (absolute and cleaned) and
// what it is ("this run's manifest", …).
struct RunFile {
  std::string path;
  std::string what;
};

// Checks one file against a file manifest with `family` (built from the
// manifest); writes the diff file `diff` ("diff.txt" when empty), and
// keeps its differences in the verdict when `keep` says so.
Verdict ValidateFile(const sigio::SignInfo& signingList, const std::string& passedInFile,
                     family::Family& family, const runenv::Environment& env,
                     const std::string& diff, KeepDifferences keep = KeepDifferences::No);

// Checks a tree against a directory manifest: re-crawls `passedInDir` with
// the manifest's filters, re-signs it with `family` (built from the
// manifest), pairs both trees and writes every difference to `diff`. A
// folder that cannot be listed is a difference of its own. Why a tree did
// not pass goes to the environment's notes: the differences counted by
// kind, root paths that differ, any of `runFiles` found as an extra file.
// The differences are kept in the verdict when `keep` says so.
// Files whose path (as the crawler makes it) is in `leaveOut` are left out
// of the tree read again: the paths the signing left out, this run's own.
Verdict ValidateDir(const sigio::SignInfo& signingList, const std::string& passedInDir,
                    family::Family& family, RootCheck rootCheck, const runenv::Environment& env,
                    const std::string& diff, const std::vector<RunFile>& runFiles = {},
                    KeepDifferences keep = KeepDifferences::No,
                    const std::set<std::string>& leaveOut = {});

}  // namespace quillet::validate
