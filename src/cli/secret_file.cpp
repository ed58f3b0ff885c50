/*
 * Replaces the chosen command's HashSecret with the contents of the file named by
 * --hashSecretFile; no file named leaves it as it was.
 */
#include <optional>
#include <string>

#include "cli/cli.h"
#include "platform/fs.h"

namespace quillet::cli {

std::optional<std::string> LoadSecretFile(Parsed& parsed) {
  const bool sign = parsed.command == Command::Sign;
  const std::string& path =
      sign ? parsed.cli.Sign.HashSecretFile : parsed.cli.Validate.HashSecretFile;
  if (path.empty()) return std::nullopt;
  Result<std::string> bytes = platform::ReadWholeFile(path);
  // The read error names the path and the reason, never the content.
  if (!bytes.ok()) return "--hashSecretFile: " + bytes.error().message;
  std::string key = std::move(bytes).value();
  // One line ending is dropped: "key\r\n" and "key\n" both give "key", while "key\n\n" keeps one
  // "\n".
  if (!key.empty() && key.back() == '\n') {
    key.pop_back();
    if (!key.empty() && key.back() == '\r') key.pop_back();
  }
  (sign ? parsed.cli.Sign.HashSecret : parsed.cli.Validate.HashSecret) = std::move(key);
  return std::nullopt;
}

}  // namespace quillet::cli
