#pragma once

// Where a run's algorithm family is chosen: once, at the edge of the run.

#include <memory>
#include <string>

#include "cli/cli.h"
#include "family/family.h"
#include "platform/fs.h"
#include "sigio/records.h"
#include "sigio/vocabulary.h"

namespace quillet::app {

// The family of a signing run: the CRC named by --crc when one is named and
// --hash is "none", else the hash named by --hash (with --hashSecret), so
// that --hash wins and a run with neither option gets the CRC "none", which
// cannot sign. A CRC reads a large file on up to `jobs` threads.
std::unique_ptr<family::Family> FamilyForSigning(const cli::SignCmd& sign, sigio::SortOrder order,
                                                 const platform::FileSystem& fs, unsigned jobs = 1);

// The family a manifest names in its Algorithm record ("CRC" with its seed,
// "HASH" with `hmacSecret`), in the manifest's order; none for any other
// family name. A CRC reads a large file on up to `jobs` threads.
std::unique_ptr<family::Family> FamilyForManifest(const sigio::SignInfo& manifest,
                                                  const std::string& hmacSecret,
                                                  const platform::FileSystem& fs,
                                                  unsigned jobs = 1);

// The family that checks a checksum list's lines of the digest `digest`
// (MD5, SHA256, …): unkeyed, in the default order, whose file signature is
// the digest in lower-case hexadecimal.
std::unique_ptr<family::Family> FamilyForDigest(const std::string& digest,
                                                const platform::FileSystem& fs);

}  // namespace quillet::app
