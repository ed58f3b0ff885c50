#pragma once

// What signing one directory subtree gives back to the level above it.

#include <cstdint>

#include "base/error.h"

namespace quillet::treesign {

// The result of signing one directory subtree.
struct DirSigReturn {
  std::int64_t ByteCount = 0;
  std::int64_t TotalFiles = 0;
  std::int64_t TotalDir = 0;
  MaybeError Err;
};

// A walk result with the three counts set and no error.
inline DirSigReturn NewDirSigReturn(std::int64_t byteCount, std::int64_t totalFiles,
                                    std::int64_t totalDir) {
  return DirSigReturn{byteCount, totalFiles, totalDir, std::nullopt};
}

}  // namespace quillet::treesign
