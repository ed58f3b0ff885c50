#pragma once

// Explanations for a signing run whose options do less than they seem to.

#include <set>
#include <string>

#include "cli/cli.h"
#include "runenv/environment.h"
#include "sigio/records.h"

namespace quillet::app {

// Before crawling: include or exclude entries that hold "*" or "?" other
// than a leading "*." (entries are names, not patterns); a key given with a
// CRC (no effect); a key with the ZIR order (file signatures unkeyed).
void NoteSignOptions(const cli::SignCmd& sign, const runenv::Environment& env);

// After crawling: an include list that selected no file.
void NoteNothingIncluded(const cli::SignCmd& sign, const sigio::SignInfo& crawled,
                         const runenv::Environment& env);

// After signing a tree: the entries without content it recorded (links
// that lead to no regular file, FIFOs, sockets, devices), counted in one
// note that names the first few.
void NoteEntriesWithoutContent(const sigio::SignInfo& signed_, const runenv::Environment& env);

// After signing: whether the manifest holds a regular file without its
// signature (it could not be read) or a folder that could not be listed
// (`unreadableFolders`, recorded paths). When it does, a note counts them,
// names the first few and says the manifest will fail validation; true.
bool NotePartialSigning(const sigio::SignInfo& signed_,
                        const std::set<std::string>& unreadableFolders,
                        const runenv::Environment& env);

// After a signing run that failed for want of an algorithm: how to name one.
void NoteNoAlgorithm(const cli::SignCmd& sign, const runenv::Environment& env);

}  // namespace quillet::app
