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

// CreateOutput up to the replacement's commit: the report written whole to
// the replacement returned, or the error that stopped it (the earlier report
// then stays as it was). Committing it puts it in place.
Result<std::unique_ptr<platform::ReplacementFile>> PrepareOutput(
    const std::string& outputPath, const sigio::SignInfo& signingInfo);

}  // namespace quillet::output
