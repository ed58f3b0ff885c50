#pragma once

// Hash signing of files and directory trees.

#include <string>

#include "base/error.h"
#include "runenv/environment.h"
#include "sigio/records.h"
#include "sigio/vocabulary.h"

namespace quillet::hash {

// Signs the crawled record with the digest `hash` (an HMAC when `hmacSecret`
// is not empty) in the order `sortType`. A name that selects no digest is an
// error that names it; a single file that cannot be read returns the error;
// inside a tree such a file keeps an empty signature and the walk goes on.
// Reads through the environment's file system with its jobs.
MaybeError HashList(sigio::SignInfo& hashingList, const std::string& hash,
                    const std::string& hmacSecret, sigio::SortOrder sortType,
                    const runenv::Environment& env);

}  // namespace quillet::hash
