#pragma once

// Turns the target path into the unsigned tree: one file record, or the
// directory tree filtered by the include and exclude lists, entries in
// upper-cased name order (ties broken by the names' own bytes).

#include <string>

#include "diagnostics/output.h"
#include "platform/fs.h"
#include "sigio/records.h"
#include "base/error.h"
#include "base/flags.h"

namespace quillet::fileCrawler {

// Fills `signingInfo` (SignType, Include, Exclude, File or Dir) for `path`.
// Prints its progress and failure lines through `diagOutput`. Returns an
// error whose text the caller prints.
MaybeError CreateNewList(sigio::SignInfo& signingInfo, const std::string& path,
                         const std::string& include, const std::string& exclude,
                         Verbosity verbose, OnListError continueOnError,
                         diagnostics::Output& diagOutput,
                         const platform::FileSystem& fs = platform::RealFileSystem());

}  // namespace quillet::fileCrawler
