#include "sigio/records.h"

#include <utility>

namespace quillet::sigio {

SignDir NewSignDir() {
  SignDir dir;
  dir.Files.emplace();
  dir.Dirs.emplace();
  return dir;
}

DirSigReturn NewDirSigReturn(std::string signatureConcat, std::int64_t byteCount,
                             std::int64_t totalFiles, std::int64_t totalDir) {
  DirSigReturn r;
  r.SignatureConcat = std::move(signatureConcat);
  r.ByteCount = byteCount;
  r.TotalFiles = totalFiles;
  r.TotalDir = totalDir;
  return r;
}

}  // namespace quillet::sigio
