#pragma once

// The one tree walk that both signing families share. The differences
// between the families are the family's rules; how a file or a
// concatenation is signed comes from the family itself.

#include <string>

#include "base/error.h"
#include "family/family.h"
#include "runenv/environment.h"
#include "sigio/records.h"
#include "treesign/dir_sig_return.h"

namespace quillet::treesign {

// Signs the single file of `file` (its Path is the full path). On failure the
// record is left unsigned and the error returned.
MaybeError SignSingleFile(sigio::SignFile& file, const sigio::Algorithm& algorithmRef,
                          family::Family& family, const runenv::Environment& env);

// Signs `theDir` and everything below it in place: file signatures and
// sizes, directory signatures (in the family's order), byte totals and the
// file and directory totals. A fatal error always travels up unchanged. The
// environment's progress listener, when there is one, hears the totals
// first, each finished file in walk order, and the end of the walk.
DirSigReturn ParseNSignFilesNDirectory(sigio::SignDir& theDir, const std::string& rootDirectory,
                                       const sigio::Algorithm& algorithmRef, family::Family& family,
                                       const runenv::Environment& env);

class FolderLog;

// Signs the tree below `top` as ParseNSignFilesNDirectory does, while the
// crawl that `log` follows is still making it: each folder when the log
// shows it listed, its subfolders as the log shows them, with `env.jobs`
// files signed at once. `log`'s first event, the top folder listed, has
// been read. Ends early, with an error, when the crawl stopped.
DirSigReturn SignListedTree(sigio::SignDir& top, const std::string& rootDirectory,
                            const sigio::Algorithm& algorithmRef, family::Family& family,
                            const runenv::Environment& env, FolderLog& log);

// Signs a crawled record (a single file or a tree, by its SignType) with
// `family`: fails before anything is set when the family cannot sign, else
// fills the record's Algorithm with a new run reference, then every
// signature, size and total; for a tree it also counts the top directory and
// sets its Bytes. `env.jobs` files may be signed at once; the lines and the
// outcome are the same for any number.
MaybeError SignRecord(sigio::SignInfo& info, family::Family& family,
                      const runenv::Environment& env);

}  // namespace quillet::treesign
