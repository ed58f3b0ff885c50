#pragma once

// Validation of a file or tree against a hash manifest.

#include <string>

#include "diagnostics/output.h"
#include "sigio/records.h"
#include "treesign/tree_signer.h"
#include "validate/validation.h"

namespace quillet::hash {

// Checks one file against a file manifest.
validate::Verdict ValidateFile(const sigio::SignInfo& signingList, const std::string& passedInFile,
                               const std::string& hmacSecret, Verbosity verbose,
                               diagnostics::Output& diagOutput, const std::string& diff);

// Checks a tree against a directory manifest; `jobs` files are re-signed at
// once, with the same lines and verdict for any number.
validate::Verdict ValidateDir(const sigio::SignInfo& signingList, const std::string& passedInDir,
                              const std::string& hmacSecret, Verbosity verbose,
                              validate::RootCheck ignoreFirstFolderName,
                              OnListError continueOnError, diagnostics::Output& diagOutput,
                              const std::string& diff, treesign::Jobs jobs = 1);

}  // namespace quillet::hash
