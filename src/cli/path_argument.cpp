#include "cli/path_argument.h"

#include "platform/fs.h"
#include "util/paths.h"

namespace quillet::cli {

std::string ResolvePathArgument(std::string_view path, const PathEnvironment& env) {
  if (path == "-" || paths::IsAbs(path)) return std::string(path);
  // "~/" everywhere, and "~" and a backslash where that separates path elements too.
  if (path.size() >= 2 && path[0] == '~' && platform::IsSeparator(path[1])) {
    if (!env.homeDir) return std::string(path);
    return paths::Join(*env.homeDir, path.substr(2));
  }
  if (!env.currentDir) return std::string(path);
  return paths::Abs(path, *env.currentDir);
}

}  // namespace quillet::cli
