#pragma once

// Validation against a checksum list (sha256sum, md5sum, rhash, a vendor's
// SHA256SUMS) instead of a manifest.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "family/family.h"
#include "runenv/environment.h"
#include "sums/list_reader.h"
#include "validate/diff_file.h"
#include "validate/validation.h"

namespace quillet::validate {

// The family that digests files with the named digest, unkeyed, its
// signature text being the digest in hexadecimal.
using DigestFamilies = std::function<std::unique_ptr<family::Family>(const std::string& digest)>;

// Checks every file of `listed`, each under its path joined to `listFolder`
// (an absolute path in the list stays as it is), with the family
// `families` makes for its digest; `env.jobs` files are read at once. A
// file whose digest differs, that is no regular file or that cannot be
// read is a changed file (with no obtained value when there is none); a
// file that is not there is a missing file. Writes the diff file `diff`
// ("diff.txt" when empty) in list order and keeps the differences in the
// verdict when `keep` says so.
Verdict ValidateSums(const std::vector<sums::ListedFile>& listed, const std::string& listFolder,
                     const DigestFamilies& families, const runenv::Environment& env,
                     const std::string& diff, KeepDifferences keep = KeepDifferences::No);

}  // namespace quillet::validate
