#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/secrets.h"

namespace quillet::cli {

std::string EchoLine(const std::vector<std::string>& argv) {
  const std::vector<SecretSpan> secrets = SecretArguments(argv);
  auto secret = secrets.begin();
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line += ' ';
    if (secret != secrets.end() && secret->index == i) {
      line.append(argv[i], 0, secret->offset);
      line += kSecretMask;
      ++secret;
    } else {
      line += argv[i];
    }
  }
  // The same text given elsewhere (say, as another option's value) is the
  // secret too. The brackets are added afterwards, so that a secret beginning
  // or ending with one cannot take them along.
  if (!argv.empty()) {
    line = MaskSecrets(std::move(line), std::vector<std::string>(argv.begin() + 1, argv.end()));
  }
  return "[" + line + "]";
}

}  // namespace quillet::cli
