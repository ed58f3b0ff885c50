#pragma once

// The signature report for people, written after every successful signing run.

#include <memory>
#include <string>

#include "base/error.h"
#include "platform/replace_file.h"
#include "sigio/records.h"

namespace quillet::output {

// Writes the report of `signingInfo` as the new content of `outputPath`
// (replaced whole, mode 0600): the header block, the file table and the
// summary. Returns an error when the file cannot be replaced (what stands at
// the path is not a regular file, or belongs to another user in a sticky
// folder) or when writing it fails; the earlier report then stays as it was.
MaybeError CreateOutput(const std::string& outputPath, const sigio::SignInfo& signingInfo);

// CreateOutput in its steps: the replacement of `outputPath` started (the
// report's mode), the report written whole to it, and its commit.
Result<std::unique_ptr<platform::ReplacementFile>> StartOutput(const std::string& outputPath);
MaybeError WriteOutput(platform::ReplacementFile& file, const sigio::SignInfo& signingInfo);

}  // namespace quillet::output
