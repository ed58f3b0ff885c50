#pragma once

// Hash signing of files and directory trees.

#include <string>

#include "diagnostics/output.h"
#include "platform/fs.h"
#include "sigio/records.h"
#include "treesign/tree_signer.h"
#include "base/error.h"
#include "base/flags.h"

namespace quillet::hash {

// Signs the crawled record with the digest `hash` (an HMAC when `hmacSecret`
// is not empty) in the order `sortType`. A name that selects no digest is an
// error that names it; a single file that cannot be read returns the error;
// inside a tree such a file keeps an empty signature and the walk goes on.
// `jobs` files may be signed at once; the lines and the outcome are the same
// for any number.
MaybeError HashList(sigio::SignInfo& hashingList, const std::string& hash,
                    const std::string& hmacSecret, Verbosity verbose, const std::string& sortType,
                    diagnostics::Output& diagOutput,
                    const platform::FileSystem& fs = platform::RealFileSystem(),
                    treesign::Jobs jobs = 1);

}  // namespace quillet::hash
