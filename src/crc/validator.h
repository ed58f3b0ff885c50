/*
 * Declares the CRC entry points that check a single file or a directory tree against a signing
 * list and give back the shared validation verdict.
 */
#pragma once

// Validation of a file or tree against a CRC manifest.

#include <string>

#include "diagnostics/output.h"
#include "sigio/records.h"
#include "validate/validation.h"

namespace quillet::crc {

// `diff` is handed on unchanged to the shared file validation.
validate::Verdict ValidateFile(const sigio::SignInfo& signingList, const std::string& passedInFile,
                               Verbosity verbose, diagnostics::Output& diagOutput,
                               const std::string& diff);

// The root check and the list-error policy are handed on unchanged to the shared tree validation.
validate::Verdict ValidateDir(const sigio::SignInfo& signingList, const std::string& passedInDir,
                              Verbosity verbose, validate::RootCheck ignoreFirstFolderName,
                              OnListError continueOnError, diagnostics::Output& diagOutput,
                              const std::string& diff);

}  // namespace quillet::crc
