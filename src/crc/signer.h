#pragma once

// CRC signing of files and directory trees.

#include <string>

#include "base/error.h"
#include "crc/crc_algorithm.h"
#include "crc/engine.h"
#include "diagnostics/output.h"
#include "family/file_signature.h"
#include "platform/fs.h"
#include "runenv/environment.h"
#include "sigio/records.h"

namespace quillet::crc {

// Upper-case hexadecimal with at least eight digits.
std::string SignatureText(std::uint64_t value);

// Signs the crawled record with the catalogue row named `crc`: sets the
// Algorithm record, every signature, size and total. Errors: "could not find
// crc algorithm", a single file's open/read error, "Error signing file
// <name>", "Error parsing directory <path>"; a fatal error for a read that
// failed after delivering data. Signs in the record's own Sort order, with
// the environment's file system and jobs.
MaybeError SignList(sigio::SignInfo& signingList, const std::string& crc,
                    const std::string& sasSeed, const runenv::Environment& env);

// Signs one file: the seeded SAS routine for "CRC-16/SAS", else the table
// engine. A large file is read in byte ranges on up to `jobs` threads while
// others are free (family::StreamFileInRanges), their registers joined into
// the one the whole file gives.
family::FileSignature signFile(const std::string& theFile, const CRCAlgorithm& algorithm,
                               const std::string& sasSeed, diagnostics::Output& diagOutput,
                               const Table& crcTable,
                               const platform::FileSystem& fs = platform::RealFileSystem(),
                               unsigned jobs = 1);

}  // namespace quillet::crc
