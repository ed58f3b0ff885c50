#include "platform/replace_file.h"

// What replacing a file offers on top of the platform's own calls, the same
// on every platform.

namespace quillet::platform {

MaybeError ReplaceWholeFile(const std::string& path, std::string_view bytes, unsigned mode) {
  Result<std::unique_ptr<ReplacementFile>> file = StartReplacement(path, mode);
  if (!file.ok()) return file.error();
  if (MaybeError err = file.value()->Write(bytes)) return err;
  return file.value()->Commit();
}

}  // namespace quillet::platform
