#pragma once

// What signing one directory subtree gives back to the level above it.

#include <cstdint>
#include <string>
#include <utility>

#include "base/error.h"

namespace quillet::treesign {

// The result of signing one directory subtree.
struct DirSigReturn {
  std::string SignatureConcat;  // the text the directory's signature was computed over
  std::int64_t ByteCount = 0;
  std::int64_t TotalFiles = 0;
  std::int64_t TotalDir = 0;
  MaybeError Err;
};

// A walk result with the four values set and no error.
inline DirSigReturn NewDirSigReturn(std::string signatureConcat, std::int64_t byteCount,
                                    std::int64_t totalFiles, std::int64_t totalDir) {
  return DirSigReturn{std::move(signatureConcat), byteCount, totalFiles, totalDir, std::nullopt};
}

}  // namespace quillet::treesign
