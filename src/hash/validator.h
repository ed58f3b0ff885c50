#pragma once

// Validation of a file or tree against a hash manifest.

#include <string>

#include "diagnostics/output.h"
#include "sigio/records.h"
#include "validate/validation.h"

namespace quillet::hash {

validate::Verdict ValidateFile(const sigio::SignInfo& signingList, const std::string& passedInFile,
                               const std::string& hmacSecret, Verbosity verbose,
                               diagnostics::Output& diagOutput, const std::string& diff);

validate::Verdict ValidateDir(const sigio::SignInfo& signingList, const std::string& passedInDir,
                              const std::string& hmacSecret, Verbosity verbose,
                              validate::RootCheck ignoreFirstFolderName,
                              OnListError continueOnError, diagnostics::Output& diagOutput,
                              const std::string& diff);

}  // namespace quillet::hash
