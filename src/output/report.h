#pragma once

// The signature report for people, written after every successful signing run.

#include <string>

#include "sigio/records.h"
#include "base/error.h"

namespace quillet::output {

// Writes the report of `signingInfo` to `outputPath` (created 0600 or
// truncated): the header block, the file table and the summary. Returns an
// error when the file cannot be opened (nothing is written then) or when
// writing or closing it fails (the report is then incomplete).
MaybeError CreateOutput(const std::string& outputPath, const sigio::SignInfo& signingInfo);

}  // namespace quillet::output
