#include "sigio/records.h"

namespace quillet::sigio {

SignDir NewSignDir() {
  SignDir dir;
  dir.Files.emplace();
  dir.Dirs.emplace();
  return dir;
}

}  // namespace quillet::sigio
