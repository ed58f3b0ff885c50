#pragma once

#include <string>
#include <vector>

namespace quillet::testing {

// What a finished program printed and returned.
struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when it did not exit normally
};

// Runs `program` with `args` (argv[0] is `program` itself) in `cwd`, with no
// standard input, and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd);

}  // namespace quillet::testing
