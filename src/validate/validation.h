#pragma once

// Validation written once for both signing families: single files, trees,
// and the diff report. The family built from the manifest supplies how
// signatures are recomputed and the few points where the families differ.

#include <string>

#include "base/error.h"
#include "family/family.h"
#include "runenv/environment.h"
#include "sigio/records.h"

namespace quillet::validate {

// Whether the top folders' paths are compared (--ignoreFirst skips it).
enum class RootCheck { Compare, Ignore };

// The outcome of a validation: passed or not, or a fatal error that the
// driver must turn into the fatal log; and, apart from the verdict, why the
// diff file could not be written when it could not (the earlier one then
// stays as it was).
struct Verdict {
  bool passed = false;
  MaybeError fatal;
  MaybeError diffError;
};

// Checks one file against a file manifest with `family` (built from the
// manifest); writes the diff file `diff` ("diff.txt" when empty).
Verdict ValidateFile(const sigio::SignInfo& signingList, const std::string& passedInFile,
                     family::Family& family, const runenv::Environment& env,
                     const std::string& diff);

// Checks a tree against a directory manifest: re-crawls `passedInDir` with
// the manifest's filters, re-signs it with `family` (built from the
// manifest), pairs both trees and writes every difference to `diff`.
Verdict ValidateDir(const sigio::SignInfo& signingList, const std::string& passedInDir,
                    family::Family& family, RootCheck rootCheck, const runenv::Environment& env,
                    const std::string& diff);

}  // namespace quillet::validate
